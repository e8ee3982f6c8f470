// The stop test of the long kernels: a run is counted for its questions, then
// stopped at each question in turn; every stop must end the kernel with its
// stopped status, whichever loop asked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "agglom.h"
#include "cart.h"
#include "cholband.h"
#include "descriptive.h"
#include "distance.h"
#include "eispack.h"
#include "jacobi.h"
#include "linalg_fixture.h"
#include "locpol.h"
#include "lowess.h"
#include "lu.h"
#include "matmulkernel.h"
#include "qr.h"
#include "runmed.h"
#include "sortasking.h"
#include "xstop.h"

namespace zbl {
namespace {

using namespace linalg_test;

struct StoppableKernel {
    std::string name;
    // Runs the kernel on fresh data with the stop test; true when the
    // kernel reported that it was stopped.
    std::function<bool(StopTest)> run;
};

// Status of svd_ on a 12 x 8 matrix, u and v wanted: four loops ask (the
// reduction, both accumulations and the QR steps).
KernelStatus SvdStatus(StopTest stop) {
    const std::int64_t m = 12, n = 8, yes = 1;
    const Matrix a = Random(12, 8, 11u);
    Matrix w(8), u(12 * 8), v(12 * 8), rv1(8);
    std::int64_t ierr = 99;
    return svd_(&m, &m, &n, a.data(), w.data(), &yes, u.data(), &yes, v.data(), &ierr, rv1.data(),
                stop);
}

// Status of comlr2_ on an upper Hessenberg complex matrix of order 10 taken
// as it is (no reduction to undo).
KernelStatus Comlr2Status(StopTest stop) {
    const std::int64_t n = 10, low = 1, igh = 10;
    Matrix hr = Random(10, 10, 21u), hi = Random(10, 10, 22u);
    for (int j = 0; j < 10; ++j) {
        for (int i = j + 2; i < 10; ++i) At(hr, 10, i, j) = At(hi, 10, i, j) = 0.0;
    }
    std::vector<std::int64_t> intv(10);
    for (int i = 0; i < 10; ++i) intv[static_cast<std::size_t>(i)] = i + 1;
    Matrix wr(10), wi(10), zr(100), zi(100);
    std::int64_t ierr = 99;
    return comlr2_(&n, &n, &low, &igh, intv.data(), hr.data(), hi.data(), wr.data(), wi.data(),
                   zr.data(), zi.data(), &ierr, stop);
}

std::vector<StoppableKernel> Kernels() {
    std::vector<StoppableKernel> kernels{
        {"svd_", [](StopTest stop) { return SvdStatus(stop) == kStopped; }},
        {"comlr2_", [](StopTest stop) { return Comlr2Status(stop) == kStopped; }},
        {"ComplexGeneralEigen",
         [](StopTest stop) {
             Matrix ar = Random(9, 9, 31u), ai = Random(9, 9, 32u);
             Matrix wr(9), wi(9), zr(81), zi(81), work(ComplexEigenWorkDoubles(9));
             return ComplexGeneralEigen(9, ar.data(), ai.data(), wr.data(), wi.data(), zr.data(),
                                        zi.data(), work.data(), stop) == kStopped;
         }},
        // Order 60: the balancing, the back-substitution, the products with
        // the transformations and their undoing ask per 64 K elements too.
        {"ComplexGeneralEigen, order 60",
         [](StopTest stop) {
             Matrix ar = Random(60, 60, 33u), ai = Random(60, 60, 34u);
             Matrix wr(60), wi(60), zr(3600), zi(3600), work(ComplexEigenWorkDoubles(60));
             return ComplexGeneralEigen(60, ar.data(), ai.data(), wr.data(), wi.data(), zr.data(),
                                        zi.data(), work.data(), stop) == kStopped;
         }},
        // Order 150: four panels of the factorisation, four blocks each way
        // in the inverse.
        {"ludcmp",
         [](StopTest stop) {
             Matrix a = Random(150, 150, 41u);
             std::vector<std::int64_t> piv(150);
             double d = 0.0;
             std::vector<double> work(LuWorkDoubles(150));
             return ludcmp(a.data(), 150, piv.data(), &d, 0.0, work.data(), stop) == kStopped;
         }},
        {"matinv",
         [](StopTest stop) {
             const Matrix a = Random(150, 150, 42u);
             Matrix inverse(150 * 150);
             std::vector<double> work(LuCopyWorkDoubles(150));
             return matinv(a.data(), inverse.data(), 150, 150, 0.0, work.data(), stop).stopped();
         }},
        {"matlu",
         [](StopTest stop) {
             Matrix a = Random(150, 150, 43u), l(150 * 150), u(150 * 150);
             std::vector<std::int64_t> perm(150);
             std::vector<double> work(LuCopyWorkDoubles(150));
             return matlu(a.data(), 150, 150, l.data(), u.data(), perm.data(), 0.0, work.data(),
                          stop)
                 .stopped();
         }},
        {"matdet",
         [](StopTest stop) {
             Matrix a = Random(150, 150, 44u);
             double det = 0.0;
             std::vector<double> work(LuWorkDoubles(150));
             const bool finished =
                 !matdet(a.data(), 150, 150, &det, 0.0, work.data(), stop).stopped();
             if (!finished && !std::isnan(det)) ADD_FAILURE() << "matdet: a value after a stop";
             return !finished;
         }},
        {"slowess",
         [](StopTest stop) {
             std::vector<double> x(60), y(60), fit(60);
             for (int i = 0; i < 60; ++i) {
                 x[static_cast<std::size_t>(i)] = i;
                 y[static_cast<std::size_t>(i)] = (i * 37) % 11;
             }
             return slowess(x.data(), y.data(), 60, 0.3, 2, 0.0, fit.data(), stop).stopped();
         }},
        {"PackedDistances",
         [](StopTest stop) {
             const Matrix x = Random(30, 4, 51u);
             const std::vector<double> w(4, 1.0);
             std::vector<double> d(30 * 29 / 2);
             return PackedDistances(x.data(), 30, 4, kDistEuclid, w.data(), d.data(), stop)
                 .stopped();
         }},
        {"Agglomerate",
         [](StopTest stop) {
             const Matrix x = Random(20, 3, 52u);
             const std::vector<double> ones(3, 1.0);
             std::vector<double> d(20 * 19 / 2), w(20, 1.0), snapshot(20 * 19 / 2);
             EXPECT_FALSE(
                 PackedDistances(x.data(), 20, 3, kDistEuclid, ones.data(), d.data()).stopped());
             MergeSequence seq;
             return Agglomerate(d.data(), w.data(), 20, kLinkAverage, 0.0, 3, snapshot.data(), seq,
                                stop) == kStopped;
         }},
        {"sqrdc",
         [](StopTest stop) {
             Matrix x = Random(40, 25, 71u), qraux(25);
             std::vector<std::int64_t> jpvt(25, 0);
             return sqrdc(x.data(), 40, 40, 25, qraux.data(), jpvt.data(), 1, stop).stopped();
         }},
        {"qrQ",
         [](StopTest stop) {
             Matrix x = Random(40, 25, 72u), qraux(25), q(40 * 40);
             std::vector<std::int64_t> jpvt(25, 0);
             EXPECT_FALSE(sqrdc(x.data(), 40, 40, 25, qraux.data(), jpvt.data(), 0).stopped());
             return qrQ(x.data(), qraux.data(), 40, 25, q.data(), 1e-12, stop).stopped();
         }},
        {"CovarianceLayer",
         [](StopTest stop) {
             const Matrix x = Random(30, 12, 81u);
             Matrix out(144);
             return CovarianceLayer(x.data(), 30, 12, nullptr, out.data(), stop).stopped();
         }},
        {"CovarianceLayer flags",
         [](StopTest stop) {
             const Matrix x = Random(30, 12, 82u);
             std::vector<std::int32_t> flags(360, 0);
             flags[7] = 1;
             Matrix out(144);
             return CovarianceLayer(x.data(), 30, 12, flags.data(), out.data(), stop).stopped();
         }},
        {"CovarianceLayerNaN",
         [](StopTest stop) {
             const Matrix x = Random(30, 12, 83u);
             Matrix out(144);
             return CovarianceLayerNaN(x.data(), 30, 12, out.data(), stop).stopped();
         }},
        {"LocalPolynomial",
         [](StopTest stop) {
             std::vector<double> x(30), y(30), g(10), r(10 * 3);
             for (int i = 0; i < 30; ++i) {
                 x[static_cast<std::size_t>(i)] = i;
                 y[static_cast<std::size_t>(i)] = (i * 13) % 7;
             }
             for (int i = 0; i < 10; ++i) g[static_cast<std::size_t>(i)] = 3 * i + 0.5;
             const double h = 6;
             return LocalPolynomial(x.data(), nullptr, g.data(), y.data(), &h, 30, 10, 1, 0, 1, 1,
                                    true, 0.0, r.data(), stop)
                 .stopped();
         }},
        {"JacobiEigen",
         [](StopTest stop) {
             const Matrix a = RandomSymmetric(30, 61u);
             Matrix values(30), vectors(900), work(JacobiWorkDoubles(30));
             return JacobiEigen(a.data(), 30, values.data(), vectors.data(), 0.0, work.data(),
                                stop) == kStopped;
         }},
        // Order 200, full band, one thread: four steps of 64 rows, each
        // with its runs and strips of 64 columns.
        {"CholeskyBandFactor",
         [](StopTest stop) {
             Matrix u = RandomSymmetric(200, 91u);
             for (int i = 0; i < 200; ++i) At(u, 200, i, i) += 200.0;
             return CholeskyBandFactor(u.data(), 200, 200, 1, stop).stopped();
         }},
        // Three window steps past two strides; then a window longer than
        // a sort run, whose sort asks.
        {"runmed, long series",
         [](StopTest stop) {
             const Matrix y = Random(2 * 65536 + 40, 1, 92u);
             Matrix m(y.size());
             return runmed(static_cast<std::int64_t>(y.size()), 5, y.data(), m.data(), stop)
                 .stopped();
         }},
        {"runmed, long window",
         [](StopTest stop) {
             const Matrix y = Random(3 * 65536, 1, 93u);
             Matrix m(y.size());
             return runmed(static_cast<std::int64_t>(y.size()), 2 * 65536 + 1, y.data(), m.data(),
                           stop)
                 .stopped();
         }},
        // A tree of 150 observations (a question per searched node), and
        // a root whose sorts are longer than a sort run.
        {"GrowRegressionTree",
         [](StopTest stop) {
             const Matrix x = Random(150, 2, 94u), y = Random(150, 1, 95u);
             const double t = 1.0;
             CartNodes nodes;
             CartSplit store;
             return GrowRegressionTree(x.data(), 150, 2, y.data(), &t, true, 20, 5, 0.0, nodes,
                                       store, stop)
                 .stopped();
         }},
        {"GrowRegressionTree, long sorts",
         [](StopTest stop) {
             const Matrix x = Random(70000, 1, 96u), y = Random(70000, 1, 97u);
             const double t = 1.0;
             CartNodes nodes;
             CartSplit store;
             return GrowRegressionTree(x.data(), 70000, 1, y.data(), &t, true, 60000, 1, 0.0, nodes,
                                       store, stop)
                 .stopped();
         }},
        {"SortAsking",
         [](StopTest stop) {
             Matrix v = Random(5 * 65536 + 7, 1, 98u);
             Matrix buffer(v.size());
             return SortAsking(v.data(), static_cast<std::int64_t>(v.size()), std::less<>(), stop,
                               buffer.data())
                 .stopped();
         }},
    };
    // The matrix product on one thread with each instruction set (one not
    // available here runs the portable kernel): 300 x 260 times 260 x 80 is
    // two blocks of the inner index, each with three packed blocks of rows
    // (the portable kernel: two runs of columns in each).
    for (const MatMulIsa isa : {MatMulIsa::kPortable, MatMulIsa::kAvx2, MatMulIsa::kAvx512}) {
        kernels.push_back(
            {std::string("MatMulKernelWith isa ").append(std::to_string(static_cast<int>(isa))),
             [isa](StopTest stop) {
                 const Matrix a = Random(300, 260, 99u), b = Random(260, 80, 100u);
                 Matrix c(300 * 80);
                 return MatMulKernelWith(isa, 1, a.data(), b.data(), c.data(), 300, 260, 80, stop)
                     .stopped();
             }});
    }
    return kernels;
}

TEST(KernelStop, EveryQuestionStopsTheKernel) {
    for (const StoppableKernel& k : Kernels()) {
        StopCounter counter;
        EXPECT_FALSE(k.run(StopTest(&counter))) << k.name << ": stopped without being told";
        const std::int64_t questions = counter.asked.load();
        EXPECT_GE(questions, 2) << k.name << ": asks too rarely";
        for (std::int64_t at = 1; at <= questions; ++at) {
            StopCounter stopper;
            stopper.stopAt = at;
            EXPECT_TRUE(k.run(StopTest(&stopper)))
                << k.name << ": told to stop at question " << at << " of " << questions;
            // It ends at the question that said stop; a caller may ask once
            // more to tell.
            EXPECT_LE(stopper.asked.load(), at + 1) << k.name << ": asked on after stop at " << at;
        }
    }
}

}  // namespace
}  // namespace zbl
