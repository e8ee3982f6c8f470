// The stop test of the kernels behind the transform, smoothing, median and
// series commands: a run is counted for its questions, then stopped at each
// question in turn; every stop must end the kernel with a stopped status,
// whichever loop asked, and an unstopped run must give the result of a run
// without a stop test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "autoreg.h"
#include "descriptive.h"
#include "fft.h"
#include "isoreg.h"
#include "l1line.h"
#include "linalg_fixture.h"
#include "nnfunc.h"
#include "runlines.h"
#include "spline.h"
#include "wavelet.h"
#include "xstop.h"

namespace zbl {
namespace {

using namespace linalg_test;

// 131,089 is also odd, which matters to the two median entries below.
constexpr std::int64_t kLong = 2 * 65536 + 17;  // two pieces and a part

// One kernel with its inputs and work space wrapped up, so that the test can run it any number of
// times without knowing its signature.
struct StoppableKernel {
    std::string name;
    // Runs the kernel on fresh data with the stop test; true when the run
    // reported that it was stopped. *out receives its output.
    std::function<bool(StopTest, Matrix* out)> run;
};

// Orthonormal filters: the squared coefficients of each sum to 1. They live at namespace scope and
// so outlast the lambdas that use them.
const double kHaar[] = {0.7071067811865476, 0.7071067811865476};
const double kD4[] = {0.48296291314453416, 0.8365163037378079, 0.22414386804201339,
                      -0.12940952255126037};

// Each entry draws its data from fixed seeds inside the lambda, so repeated runs see identical
// input, even for kernels that overwrite it. The filters are captured by value because the lambdas
// are called after this function has returned.
std::vector<StoppableKernel> Kernels() {
    const WaveletFilter haar{kHaar, 2}, d4{kD4, 4};
    return {
        {"sisoreg",
         [](StopTest stop, Matrix* out) {
             *out = Random(kLong, 1, 1u);
             Matrix sums(kLong);
             // Two counters for each observation, unlike the sums, which need one.
             std::vector<std::int64_t> counts(2 * kLong);
             return sisoreg(out->data(), kLong, sums.data(), counts.data(), stop).stopped();
         }},
        {"l1sline",
         [](StopTest stop, Matrix* out) {
             const Matrix x = Random(kLong, 1, 2u), y = Random(kLong, 1, 3u);
             Matrix work(kLong);
             out->assign(2, 0.0);
             return l1sline(x.data(), y.data(), kLong, work.data(), &(*out)[0], &(*out)[1], stop)
                 .stopped();
         }},
        {"FourierTransform",
         [](StopTest stop, Matrix* out) {
             *out = Random(2 * 65536, 1, 4u);
             Matrix work(65536);
             return FourierTransform(out->data(), 65536, +1, work.data(), stop).stopped();
         }},
        {"InverseFourierTransform",
         [](StopTest stop, Matrix* out) {
             *out = Random(2 * 65536, 1, 5u);
             Matrix work(65536);
             return InverseFourierTransform(out->data(), 65536, work.data(), stop).stopped();
         }},
        {"WaveletForward",
         [d4](StopTest stop, Matrix* out) {
             *out = Random(65536, 1, 6u);
             // The work space is sized by the kernel's own constant, so the test follows if that
             // need changes. Too small a buffer would be overrun, as the kernel receives a bare
             // pointer without a length.
             Matrix work(kWaveletForwardWork * 65536);
             return WaveletForward(out->data(), 65536, 2, d4, work.data(), stop).stopped();
         }},
        {"WaveletInverse",
         [d4](StopTest stop, Matrix* out) {
             *out = Random(65536, 1, 7u);
             Matrix work(kWaveletInverseWork * 65536);
             return WaveletInverse(out->data(), 65536, 2, d4, work.data(), stop).stopped();
         }},
        {"Wavelet2DForward",
         [haar](StopTest stop, Matrix* out) {
             *out = Random(256, 256, 8u);
             // The work space scales with the side of 256, not with the 65,536 elements of the
             // matrix.
             Matrix work(kWavelet2DForwardWork * 256);
             return Wavelet2DForward(out->data(), 256, 1, 0, haar, work.data(), stop).stopped();
         }},
        {"Wavelet2DInverse",
         [haar](StopTest stop, Matrix* out) {
             *out = Random(256, 256, 9u);
             Matrix work(kWavelet2DInverseWork * 256);
             return Wavelet2DInverse(out->data(), 256, 1, 0, haar, work.data(), stop).stopped();
         }},
        {"WaveletTIForward",
         [haar](StopTest stop, Matrix* out) {
             const Matrix x = Random(65536, 1, 10u);
             // The translation-invariant transform writes a separate table, 65,536 rows by 4
             // columns, and leaves x alone; the inverse below reads a table of that shape back
             // into one column.
             out->assign(65536 * 4, 0.0);
             Matrix work(kWaveletTIForwardWork * 65536);
             return WaveletTIForward(x.data(), out->data(), 65536, 4, haar, work.data(), stop)
                 .stopped();
         }},
        {"WaveletTIInverse",
         [haar](StopTest stop, Matrix* out) {
             const Matrix table = Random(65536, 4, 11u);
             out->assign(65536, 0.0);
             Matrix work(kWaveletTIInverseWork * 65536);
             return WaveletTIInverse(table.data(), 65536, 4, out->data(), haar, work.data(), stop)
                 .stopped();
         }},
        {"WaveletTIRetrieve",
         [](StopTest stop, Matrix* out) {
             const Matrix table = Random(4 * 65536, 3, 21u);
             out->assign(4 * 65536, 0.0);
             return WaveletTIRetrieve(table.data(), 5, 4 * 65536, 3, out->data(), stop).stopped();
         }},
        {"splint_",
         [](StopTest stop, Matrix* out) {
             Matrix x(100), y = Random(100, 1, 12u), g2 = Random(100, 1, 13u);
             // The knots are 0, 1, ..., 99 in ascending order, and the evaluation points are
             // stretched by 99, the length of that range.
             for (int i = 0; i < 100; ++i) x[static_cast<std::size_t>(i)] = i;
             Matrix xs = Random(kLong, 1, 14u);
             for (double& v : xs) v *= 99.0;
             out->assign(kLong, 0.0);
             return splint_(x.data(), y.data(), g2.data(), 100, xs.data(), out->data(), kLong, stop)
                 .stopped();
         }},
        {"ColumnMedian",
         [](StopTest stop, Matrix* out) {
             // kLong + 1 is even, so the median rests on two middle values; the NaN variant below
             // takes the odd length. The data is a local copy because the kernel gets a writable
             // pointer.
             Matrix a = Random(kLong + 1, 1, 15u);
             out->assign(1, 0.0);
             return ColumnMedian(a.data(), kLong + 1, false, out->data(), stop).stopped();
         }},
        {"ColumnMedianNaN",
         [](StopTest stop, Matrix* out) {
             Matrix a = Random(kLong, 1, 16u);
             // One NaN gives this variant something to handle that the plain median is not given.
             a[5] = std::nan("");
             out->assign(1, 0.0);
             return ColumnMedianNaN(a.data(), kLong, false, out->data(), stop).stopped();
         }},
        {"AutoregressiveSeries",
         [](StopTest stop, Matrix* out) {
             *out = Random(kLong, 2, 17u);
             const double s[] = {0.1, 0.2}, alpha[] = {0.5, -0.2};
             return AutoregressiveSeries(out->data(), kLong, 2, s, 1, alpha, 1, 2, stop).stopped();
         }},
        {"s_knn",
         [](StopTest stop, Matrix* out) {
             Matrix x = Random(kLong, 1, 18u), y = Random(kLong, 1, 19u);
             // Adding the index gives x a rising trend along the rows instead of a random order.
             for (std::int64_t i = 0; i < kLong; ++i) x[static_cast<std::size_t>(i)] += i;
             out->assign(kLong, 0.0);
             return s_knn(x.data(), y.data(), kLong, 7, out->data(), stop).stopped();
         }},
        // The network's error text stays empty, stopped or not.
        {"NetworkOutputs",
         [](StopTest stop, Matrix* out) {
             // Units 1 and 2 input, 3 output: out = logistic(x1 + 2 x2).
             const double w[] = {1, 2, 3, 3, 1, 2};
             // Stored by column, w has the rows (1, 3, 1) and (2, 3, 2): from unit, to unit,
             // weight. The rows of u are (-1, 0), (-1, 0) and (1, 1), with -1 marking the two
             // inputs and 1 the output.
             const double u[] = {-1, -1, 1, 0, 0, 1};
             const Matrix x = Random(50000, 2, 20u);
             std::string e;
             // One output unit means one result per row, which is why out needs just 50,000
             // elements. A failed expectation here is recorded but does not end the run.
             EXPECT_EQ(NetworkOutputCount(w, 2, u, 3, 2, &e), 1);
             EXPECT_EQ(e, "");
             out->assign(50000, 0.0);
             return NetworkOutputs(w, 2, u, 3, x.data(), 50000, 2, out->data(), stop).stopped();
         }},
    };
}

// The full run counts the questions, and that count drives the stopped runs. It relies on a kernel
// asking equally often for the same input; otherwise a late stop might not be reached.
TEST(CommandKernelStop, EveryQuestionStopsTheKernel) {
    for (const StoppableKernel& k : Kernels()) {
        Matrix plain, counted;
        // The baseline: a default StopTest must let the kernel finish.
        EXPECT_FALSE(k.run(StopTest(), &plain)) << k.name << ": stopped without a stop test";
        StopCounter counter;
        EXPECT_FALSE(k.run(StopTest(&counter), &counted)) << k.name << ": stopped untold";
        // The questions change nothing of the result.
        EXPECT_EQ(counted, plain) << k.name;
        const std::int64_t questions = counter.asked.load();
        // With a single question, a stop partway through the work would go untested.
        EXPECT_GE(questions, 2) << k.name << ": asks too rarely";
        for (std::int64_t at = 1; at <= questions; ++at) {
            // A fresh counter for each run, since the questions of an earlier one would otherwise
            // count towards stopAt.
            StopCounter stopper;
            stopper.stopAt = at;
            Matrix out;
            // Only the status is checked; the output of a stopped run may be partial and is not
            // compared.
            EXPECT_TRUE(k.run(StopTest(&stopper), &out))
                << k.name << ": told to stop at question " << at << " of " << questions;
            // It ends at the question that said stop.
            EXPECT_EQ(stopper.asked.load(), at) << k.name << ": asked on after stop at " << at;
        }
    }
}

}  // namespace
}  // namespace zbl
