// More pace rows (stop_pace_test.cpp tells the method): the inverse, the
// determinant, the Jacobi method's passes over the whole matrix, the
// network kernels, the criterion of the training and the trials of the
// placement by distances, Ward's scaling of the distances, the identity
// of the complex eigenvectors, the balancing of a complex matrix and the
// bit reversal of the Fourier transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "agglom.h"
#include "cart.h"
#include "distance.h"
#include "eispack.h"
#include "fft.h"
#include "jacobi.h"
#include "linalg_fixture.h"
#include "lu.h"
#include "nnet.h"
#include "nnfunc.h"
#include "stop_pace.h"
#include "xstop.h"

namespace zbl {
namespace {

using namespace linalg_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// matinv of order 1024 (at 768 the other loops ask more than the scan for
// the row scales demands): the layer copied and the inverse cleared (n^2
// elements each, a question per kStopBlock), the factorisation (LuLoops),
// then the solves with L and with U in blocks of 48 rows, each block asking
// before it and its update of the rows below (forward) or above (backward)
// asking before its one block of 1024 columns. The permuted identity is
// built from the cleared inverse in O(n).
PacedKernel Inverse() {
    constexpr std::int64_t n = 1024, blocks = n / 48;
    std::vector<PacedLoop> loops = {{"element of the layer copied", n * n, kStopBlock}};
    for (const PacedLoop& loop : LuLoops(n)) loops.push_back(loop);
    loops.push_back({"element of the inverse cleared", n * n, kStopBlock});
    loops.push_back({"block of rows solved with L", blocks, 1});
    loops.push_back({"update of the rows below a block", blocks - 1, 1});
    loops.push_back({"block of rows solved with U", blocks, 1});
    loops.push_back({"update of the rows above a block", blocks - 1, 1});
    return {"matinv, order " + std::to_string(n), loops, [] {
                const Matrix a = Random(static_cast<int>(n), static_cast<int>(n), 401u);
                Matrix inv(n * n), work(LuCopyWorkDoubles(n));
                StopCounter counter;
                EXPECT_EQ(matinv(a.data(), inv.data(), n, n, 0.0, work.data(), StopTest(&counter)),
                          kFinished);
                return counter.asked.load();
            }};
}

// matdet of order 768: the factorisation alone.
PacedKernel Determinant() {
    constexpr std::int64_t n = 768;
    return {"matdet, order " + std::to_string(n), LuLoops(n), [] {
                Matrix a = Random(static_cast<int>(n), static_cast<int>(n), 402u),
                       work(LuWorkDoubles(n));
                double det = 0.0;
                StopCounter counter;
                EXPECT_EQ(matdet(a.data(), n, n, &det, 0.0, work.data(), StopTest(&counter)),
                          kFinished);
                return counter.asked.load();
            }};
}

// JacobiEigen of a diagonal matrix of order 1200: no rotation, so the
// questions are those of the passes over the whole matrix. The work area
// (2 (n ld + 8) + 2 n doubles, ld = n here) is cleared a question per
// kStopBlock; column q is mirrored into row q (3 q elements, asked per
// column once more than kStopBlock were counted); the first sweep's sum
// of the upper triangle (q elements a column) finds it zero.
PacedKernel JacobiPasses() {
    constexpr std::int64_t n = 1200;
    return {"JacobiEigen, a diagonal matrix of order " + std::to_string(n),
            {{"element of the work area cleared", 2 * (n * n + 8) + 2 * n, kStopBlock},
             {"element mirrored", 3 * n * (n - 1) / 2, kStopBlock + 3 * n},
             {"element of the sum of the upper triangle", n * (n - 1) / 2, kStopBlock + n}},
            [] {
                Matrix a(n * n, 0.0);
                for (std::int64_t i = 0; i < n; ++i) a[i + i * n] = static_cast<double>(i + 1);
                Matrix values(n), vectors(n * n), work(JacobiWorkDoubles(n));
                StopCounter counter;
                EXPECT_EQ(JacobiEigen(a.data(), n, values.data(), vectors.data(), 0.0, work.data(),
                                      StopTest(&counter), 1),
                          kFinished);
                return counter.asked.load();
            }};
}

// NetworkOutputs of 16 rows through a network of one input, h hidden units
// and one output: the connections input -> hidden unit, then hidden unit ->
// output. A connection from hidden unit s scans back over the q connections
// before it for one from s (none: each hidden unit is the source of one
// connection) and asks once more than kStopBlock scanned were counted, so
// a question comes every kStopBlock + 2 h or sooner.
PacedKernel NetworkRows() {
    constexpr std::int64_t h = 1000, rows = 16, K = 2 * h, U = h + 2;
    // Scan lengths q = h .. 2h - 1 for every row.
    constexpr std::int64_t scanned = rows * h * (3 * h - 1) / 2;
    return {
        "NetworkOutputs, " + std::to_string(rows) + " rows, " + std::to_string(h) + " hidden units",
        {{"connection scanned back", scanned, kStopBlock + 2 * h}},
        [] {
            // w: K x 3 (source, target, weight), units from 1; u: U x 2
            // (kind: -1 input, 0 hidden, 1 output; activation 0).
            Matrix w(3 * K), u(2 * U, 0.0);
            for (std::int64_t j = 0; j < h; ++j) {
                w[j] = 1.0;
                w[K + j] = static_cast<double>(j + 2);
                w[h + j] = static_cast<double>(j + 2);
                w[K + h + j] = static_cast<double>(U);
            }
            for (std::int64_t q = 0; q < K; ++q) w[2 * K + q] = 0.001 * static_cast<double>(q);
            u[0] = -1.0;
            u[U - 1] = 1.0;
            const Matrix x = Random(static_cast<int>(rows), 1, 403u);
            std::string error;
            EXPECT_EQ(NetworkOutputCount(w.data(), K, u.data(), U, 1, &error), 1) << error;
            Matrix out(rows);
            StopCounter counter;
            EXPECT_FALSE(NetworkOutputs(w.data(), K, u.data(), U, x.data(), rows, 1, out.data(),
                                        StopTest(&counter))
                             .stopped());
            return counter.asked.load();
        }};
}

// A layered network of 30 inputs, 60 hidden and 8 output units (2348
// weights) with a training set of one case.
NetDefinition WideNetwork() {
    constexpr int inputs = 30, hidden = 60, outputs = 8;
    constexpr int units = 1 + inputs + hidden + outputs, firstOutput = 1 + inputs + hidden;
    NetDefinition d;
    d.ninputs = inputs;
    d.nhidden = hidden;
    d.noutputs = outputs;
    d.nsunits = units;
    d.nconn.assign(units + 1, 0);
    for (int j = 1 + inputs; j < units; ++j) {
        d.conn.push_back(0);
        const int from = j < firstOutput ? 1 : 1 + inputs;
        const int to = j < firstOutput ? 1 + inputs : firstOutput;
        for (int s = from; s < to; ++s) d.conn.push_back(s);
        d.nconn[j + 1] = static_cast<std::int64_t>(d.conn.size());
    }
    return d;
}

constexpr std::int64_t kWideWeights = 60 * 31 + 8 * 61;

void SetWideNetwork(NetState& net) {
    ASSERT_EQ(NetDefine(net, WideNetwork()), "");
    ASSERT_EQ(net.nweights, kWideWeights);
    const Matrix xy = Random(38, 1, 404u), w(1, 1.0);
    ASSERT_EQ(NetSetTraining(net, 1, xy.data(), xy.size(), w.data(), 1), "");
}

// NetTest of 4096 cases through the wide network: a case counts its
// weights, units and the bias (CaseWork) and its 30 inputs and 8 outputs,
// asked once more than kStopBlock were counted; the Hessian of the one
// training case is then written row by row (nw elements a row, asked the
// same way).
PacedKernel NetworkTest() {
    constexpr std::int64_t cases = 4096, nw = kWideWeights, caseWork = nw + 99 + 1 + 30 + 8;
    return {"NetTest, 4096 cases, " + std::to_string(nw) + " weights",
            {{"element of a case's prediction", cases * caseWork, kStopBlock + caseWork},
             {"element of the Hessian written", nw * nw, kStopBlock + nw}},
            [] {
                NetState net;
                SetWideNetwork(net);
                const Matrix xy = Random(static_cast<int>(cases), 30, 405u),
                             wts = Random(static_cast<int>(nw), 1, 406u);
                Matrix out(cases * 8), hess(nw * nw);
                std::string error;
                StopCounter counter;
                EXPECT_FALSE(NetTest(net, cases, 8, xy.data(), xy.size(), wts.data(), nw,
                                     out.data(), hess.data(), &error, StopTest(&counter))
                                 .stopped());
                EXPECT_EQ(error, "");
                return counter.asked.load();
            }};
}

// One iteration of the training of the wide network: the inverse Hessian
// (lower triangle, i + 1 elements in row i) set to the identity, the
// projected gradient (nw terms a row), and after the step (this start
// takes one, with a positive curvature d1) the product of the inverse
// Hessian with the change of the gradient (nw terms a row) and the update
// of its lower triangle, all asked per row once more than kStopBlock were
// counted.
PacedKernel NetworkTraining() {
    constexpr std::int64_t nw = kWideWeights;
    return {"NetTrain, one iteration, " + std::to_string(nw) + " weights",
            {{"element of the inverse Hessian reset", nw * (nw + 1) / 2, kStopBlock + nw},
             {"term of the projected gradient", nw * nw, kStopBlock + nw},
             {"term of the product with the change of the gradient", nw * nw, kStopBlock + nw},
             {"element of the inverse Hessian updated", nw * (nw + 1) / 2, kStopBlock + nw}},
            [] {
                NetState net;
                SetWideNetwork(net);
                Matrix b = Random(static_cast<int>(nw), 1, 407u);
                double fmin = 0.0;
                std::string error;
                StopCounter counter;
                EXPECT_FALSE(
                    NetTrain(net, nw, b.data(), &fmin, 1, &error, StopTest(&counter)).stopped());
                EXPECT_EQ(error, "");
                return counter.asked.load();
            }};
}

// The questions Ward's scaling of the distances of n random points asked:
// the largest k at which a stop at the k-th question leaves the last
// distance, the pass's last, unscaled (with unit weights it halves them).
std::int64_t WardScalingQuestions(std::int64_t n) {
    const Matrix x = Random(static_cast<int>(n), 2, 408u), ones(2, 1.0);
    Matrix d0(n * (n - 1) / 2);
    EXPECT_FALSE(PackedDistances(x.data(), n, 2, kDistEuclid, ones.data(), d0.data()).stopped());
    const auto unfinished = [&](std::int64_t k) {
        Matrix d = d0, w(n, 1.0);
        MergeSequence seq;
        StopCounter counter;
        counter.stopAt = k;
        EXPECT_EQ(
            Agglomerate(d.data(), w.data(), n, kLinkWard, 0.0, 2, nullptr, seq, StopTest(&counter)),
            kStopped);
        return d.back() == d0.back();
    };
    return LastQuestionBefore(unfinished);
}

// Ward's rule scales the n (n - 1) / 2 distances first, row by row (n - i
// pairs in row i), asking once more than kStopBlock pairs were counted.
PacedKernel WardScaling() {
    constexpr std::int64_t n = 2048;
    return {"Agglomerate, Ward's scaling of " + std::to_string(n) + " points",
            {{"distance scaled", n * (n - 1) / 2, kStopBlock + n}},
            [] { return WardScalingQuestions(n); }};
}

// The questions of ComplexGeneralEigen on the diagonal complex matrix of
// order n that came between the first and the last column of the identity
// that comlr2_ writes into the vectors: the largest k at which a stop at
// the k-th question leaves the last column unwritten, less the largest at
// which it leaves the first unwritten (the vectors start as NaN).
std::int64_t IdentityQuestions(std::int64_t n) {
    const auto unwritten = [n](std::int64_t k, std::int64_t at) {
        Matrix ar(n * n, 0.0), ai(n * n, 0.0);
        for (std::int64_t i = 0; i < n; ++i) ar[i + i * n] = static_cast<double>(i + 1);
        Matrix wr(n), wi(n), zr(n * n, kNaN), zi(n * n, kNaN), work(ComplexEigenWorkDoubles(n));
        StopCounter counter;
        counter.stopAt = k;
        EXPECT_EQ(ComplexGeneralEigen(n, ar.data(), ai.data(), wr.data(), wi.data(), zr.data(),
                                      zi.data(), work.data(), StopTest(&counter)),
                  kStopped);
        return std::isnan(zr[at]);
    };
    // The largest k at which unwritten(k, at) holds.
    const auto last = [&unwritten](std::int64_t at) {
        return LastQuestionBefore([&](std::int64_t k) { return unwritten(k, at); });
    };
    return last(n * n - 1) - last(0);
}

// comlr2_ sets the vectors to the identity column by column (2 n elements
// a column), asking once more than kStopBlock were counted.
PacedKernel ComplexIdentity() {
    constexpr std::int64_t n = 1024;
    return {"ComplexGeneralEigen, the identity of order " + std::to_string(n),
            {{"element of the identity", 2 * n * n, kStopBlock + 2 * n}},
            [] { return IdentityQuestions(n); }};
}

// PlaceByDistances of 40 points in 2 dimensions from the 39 distances of
// a chain: 688 trials (the scales 1, 0.99, ..., down to 0.001), each of
// n m normal draws and the criterion over the k pairs, and a question
// before every trial. With fewer than kStopBlock pairs the criterion asks
// nothing, so the trials' questions are all the count.
PacedKernel PlacementTrials() {
    constexpr std::int64_t n = 40, m = 2, k = n - 1, trials = 688;
    return {"PlaceByDistances, " + std::to_string(n) + " points",
            {{"trial of the search", trials, 1}},
            [] {
                std::vector<double> d(3 * k), p(n * m, 0.0), terms(k + 1);
                for (std::int64_t r = 0; r < k; ++r) {
                    d[r] = static_cast<double>(r + 1);
                    d[k + r] = static_cast<double>(r + 2);
                    d[2 * k + r] = 1.0;
                }
                RandomState random;
                StopCounter counter;
                EXPECT_EQ(PlaceByDistances(d.data(), k, p, n, m, random, terms.data(),
                                           StopTest(&counter)),
                          kFinished);
                return counter.asked.load();
            }};
}

// cbal_ of the complex matrix of order n whose elements are all 1: no row
// and no column isolates an eigenvalue and no scaling helps, so the search
// for isolating rows scans the n rows once (n elements counted a row), the
// search for isolating columns the n columns once (n a column) and the
// balancing makes one pass over the rows (a row and a column read, 4 n
// counted); one pacer asks once more than kStopBlock were counted.
PacedKernel Balancing() {
    constexpr std::int64_t n = 2048;
    return {"cbal_, the ones of order " + std::to_string(n),
            {{"element of a row searched for isolation", n * n, kStopBlock + n},
             {"element of a column searched for isolation", n * n, kStopBlock + n},
             {"element of a row and a column balanced (counted four times)", 4 * n * n,
              kStopBlock + 4 * n}},
            [] {
                Matrix ar(n * n, 1.0), ai(n * n, 0.0), scale(n);
                std::int64_t order = n, low = 0, igh = 0;
                StopCounter counter;
                EXPECT_EQ(cbal_(&order, &order, ar.data(), ai.data(), &low, &igh, scale.data(),
                                StopTest(&counter)),
                          kFinished);
                EXPECT_EQ(low, 1);
                EXPECT_EQ(igh, std::int64_t{n});
                return counter.asked.load();
            }};
}

// The questions of NetTrain's first evaluation of the criterion over the
// training set: the largest k at which a stop at the k-th question leaves
// fmin unwritten (the criterion is the first work of the training, and
// fmin is written as soon as it is done).
std::int64_t CriterionQuestions(std::int64_t cases) {
    NetState net;
    EXPECT_EQ(NetDefine(net, WideNetwork()), "");
    const Matrix xy = Random(static_cast<int>(cases), 38, 408u), w(cases, 1.0);
    EXPECT_EQ(NetSetTraining(net, cases, xy.data(), xy.size(), w.data(), cases), "");
    const Matrix b0 = Random(static_cast<int>(kWideWeights), 1, 409u);
    const auto unwritten = [&](std::int64_t k) {
        Matrix b = b0;
        double fmin = kNaN;
        std::string error;
        StopCounter counter;
        counter.stopAt = k;
        EXPECT_EQ(NetTrain(net, kWideWeights, b.data(), &fmin, 1, &error, StopTest(&counter)),
                  kStopped);
        return std::isnan(fmin);
    };
    return LastQuestionBefore(unwritten);
}

// The criterion runs a forward pass per training case (CaseWork: the
// weights, the units and the bias) and asks once more than kStopBlock
// were counted; the gradient after it asks per case too, so a criterion
// that lost its question hides among the gradient's questions in a count
// of the whole training.
PacedKernel NetworkCriterion() {
    constexpr std::int64_t cases = 2048, caseWork = kWideWeights + 99 + 1;
    return {"NetTrain, the criterion over " + std::to_string(cases) + " cases",
            {{"element of a case's forward pass", cases * caseWork, kStopBlock + caseWork}},
            [] { return CriterionQuestions(cases); }};
}

// The questions of FourierTransform's bit reversal of n = 2^levels complex
// values: the largest k at which a stop at the k-th question leaves in
// place the last value the reversal moves (that of the largest index whose
// reversed index is larger: the reversal moves it in its last block, and
// the butterflies after it change every value).
std::int64_t BitReversalQuestions(int levels) {
    const std::int64_t n = std::int64_t{1} << levels;
    const auto reversed = [levels](std::int64_t c) {
        std::int64_t r = 0;
        for (int b = 0; b < levels; ++b) r |= ((c >> b) & 1) << (levels - 1 - b);
        return r;
    };
    std::int64_t last = n - 1;
    while (reversed(last) <= last) --last;
    const Matrix input = Random(static_cast<int>(2 * n), 1, 333u);
    const auto unmoved = [&](std::int64_t k) {
        Matrix v = input, work(static_cast<std::size_t>(n));
        StopCounter counter;
        counter.stopAt = k;
        EXPECT_EQ(FourierTransform(v.data(), n, +1, work.data(), StopTest(&counter)), kStopped);
        return v[2 * last] == input[2 * last];
    };
    return LastQuestionBefore(unmoved);
}

// The bit reversal reorders the 2 n values asking every kStopBlock of them:
// the butterflies ask as often after it, so a reversal that lost its
// questions hides among theirs in a count of the whole transform.
PacedKernel FourierBitReversal() {
    constexpr int levels = 19;
    return {"FourierTransform, the bit reversal of 2^" + std::to_string(levels) + " values",
            {{"value reordered by the bit reversal", 2 * (std::int64_t{1} << levels), kStopBlock}},
            [] { return BitReversalQuestions(levels); }};
}

// The regression tree of n = 16 kStopBlock observations on one ordered
// variable x[i] = i, with y = 0 on the first half and 1 on the second and
// minsize n / 2 + 1: the root alone is searched, and its best cut (the
// halves, a sum of squares of 0) is refused, so the tree is one leaf of
// mean 1/2 and sum of squares n / 4. The root's two passes over y and the
// search's prefix and suffix moments ask per kStopBlock observations, its
// sort per run of kStopBlock sorted and per kStopBlock merged (4 passes of
// n, 16 runs being merged pairwise), and the scan of the n cut positions
// per kStopBlock of them: that scan is the one loop here whose questions
// are not also asked elsewhere, and the rest ask no more than their least.
PacedKernel CartScan() {
    constexpr std::int64_t n = 16 * kStopBlock;
    return {"GrowRegressionTree, one variable of " + std::to_string(n) + " observations",
            {{"observation summed for the root's mean", n, kStopBlock},
             {"observation's deviation squared for the root", n, kStopBlock},
             {"observation in a run sorted", n, kStopBlock},
             {"observation merged by the sort (4 passes)", 4 * n, kStopBlock},
             {"prefix moment summed", n, kStopBlock},
             {"suffix moment summed", n, kStopBlock},
             {"cut position scanned", n, kStopBlock}},
            [] {
                std::vector<double> x(n), y(n);
                for (std::int64_t i = 0; i < n; ++i) {
                    x[i] = static_cast<double>(i);
                    y[i] = i < n / 2 ? 0.0 : 1.0;
                }
                const double type = 1.0;  // ordered
                CartNodes nodes;
                CartSplit store;
                StopCounter counter;
                EXPECT_EQ(GrowRegressionTree(x.data(), n, 1, y.data(), &type, true, 2, n / 2 + 1,
                                             0.0, nodes, store, StopTest(&counter)),
                          kFinished);
                EXPECT_EQ(nodes.mean, std::vector<double>{0.5});
                EXPECT_EQ(nodes.ssr, std::vector<double>{static_cast<double>(n) / 4.0});
                EXPECT_EQ(nodes.vec.size(), 1u);
                EXPECT_TRUE(nodes.vec.size() == 1 && std::isnan(nodes.vec[0]));
                return counter.asked.load();
            }};
}

TEST(StopPace, MoreLoopsAskPerTheirAllowedWork) {
    ExpectPaced({Inverse(), Determinant(), JacobiPasses(), NetworkRows(), NetworkTest(),
                 NetworkTraining(), WardScaling(), ComplexIdentity(), FourierBitReversal(),
                 NetworkCriterion(), PlacementTrials(), Balancing(), CartScan()});
}

}  // namespace
}  // namespace zbl
