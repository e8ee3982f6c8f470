// The pace of the stop questions: a stoppable kernel runs on an input whose
// work is known with a counting stop test, and must ask at least once per
// the largest work its loops may do between two questions. A loop that
// loses its question makes the count fall on any machine, however fast,
// where a timing would only see a gap grow with the input.
//
// Each row names the loops it paces with their unit of work, the units the
// run does at least and the most units allowed between two questions; it
// must ask sum(units / perQuestion - 1) times (a loop may begin without a
// question: its first piece of work is free). The inputs are chosen so
// that the paced loops do most of the asking: without their questions the
// count falls below that sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "agglom.h"
#include "autoreg.h"
#include "cholband.h"
#include "descriptive.h"
#include "distance.h"
#include "eispack.h"
#include "fft.h"
#include "isoreg.h"
#include "kmeans.h"
#include "l1line.h"
#include "linalg_fixture.h"
#include "locpol.h"
#include "lowess.h"
#include "lu.h"
#include "qr.h"
#include "runlines.h"
#include "runmed.h"
#include "sortasking.h"
#include "spline.h"
#include "stop_pace.h"
#include "wavelet.h"
#include "xstop.h"

namespace zbl {
namespace {

using namespace linalg_test;

// Levels of the heaps of a running median of window k, ceil(log2 k): a
// window step sifts through at most this many and reads the median, so
// runmed asks every kStopBlock / (levels + 1) steps or more often.
std::int64_t HeapLevels(std::int64_t k) {
    std::int64_t levels = 0;
    while ((std::int64_t{1} << levels) < k) ++levels;
    return levels;
}

std::int64_t RunmedQuestions(std::int64_t n, std::int64_t k) {
    const Matrix y = Random(static_cast<int>(n), 1, 301u);
    Matrix m(y.size());
    StopCounter counter;
    EXPECT_FALSE(runmed(n, k, y.data(), m.data(), StopTest(&counter)).stopped());
    return counter.asked.load();
}

PacedKernel Runmed(std::int64_t n, std::int64_t k) {
    const std::int64_t steps = n - k;
    return {"runmed, n " + std::to_string(n) + ", window " + std::to_string(k),
            {{"element scanned for the bound", n, kStopBlock},
             {"window step", steps, kStopBlock / (HeapLevels(k) + 1)}},
            [n, k] { return RunmedQuestions(n, k); }};
}

// The questions of svd_ on an n x n matrix, u and v wanted or not.
std::int64_t SvdQuestions(const Matrix& a, int n, bool wanted) {
    const std::int64_t order = n, want = wanted ? 1 : 0;
    Matrix copy = a, w(static_cast<std::size_t>(n)), u(copy.size()), v(copy.size()),
           rv1(static_cast<std::size_t>(n));
    std::int64_t ierr = 99;
    StopCounter counter;
    EXPECT_FALSE(svd_(&order, &order, &order, copy.data(), w.data(), &want, u.data(), &want,
                      v.data(), &ierr, rv1.data(), StopTest(&counter))
                     .stopped());
    EXPECT_EQ(ierr, 0);
    return counter.asked.load();
}

// The questions of the QR sweeps of svd_: those of a random matrix less
// those of the same matrix with its first column scaled by 1e30. Both ask
// alike in the reduction and the accumulations (they ask by shape, every
// column and row having a nonzero part), but beside the one huge singular
// value every superdiagonal of the second is negligible, so its sweeps do
// nothing. A random matrix needs a sweep over the whole unsplit band for
// every singular value: at least n (n - 1) / 2 rotations.
PacedKernel Svd(int n, bool wanted) {
    return {std::string("svd_, order ") + std::to_string(n) + (wanted ? ", u and v" : ", values"),
            {{"rotation of a QR sweep", std::int64_t{n} * (n - 1) / 2, 32}},
            [n, wanted] {
                const Matrix random = Random(n, n, 302u);
                Matrix split = random;
                for (int i = 0; i < n; ++i) At(split, n, i, 0) *= 1e30;
                return SvdQuestions(random, n, wanted) - SvdQuestions(split, n, wanted);
            },
            // The sweeps alone, as many as the values need.
            true};
}

// The Householder reduction of svd_ to bidiagonal form, counted on the
// matrix of Svd above whose sweeps do nothing (values only: no
// accumulations). Step i's right transformation updates n - i rows of
// n - i elements, strided, each row counted eight times, and asks once
// more than kStopBlock were counted: 8 (n - 1) n (2 n - 1) / 6 over the
// steps. The rest of the run (the left transformations, the steps' own
// questions) asked 1450 times at order 400, the right transformations
// 2547 times: without theirs the count falls well below the demand.
PacedKernel SvdReduction(int n) {
    const std::int64_t t = n;
    return {"svd_, the reduction of order " + std::to_string(n),
            {{"element of a right transformation (counted eight times)",
              8 * (t - 1) * t * (2 * t - 1) / 6, kStopBlock + 8 * t}},
            [n] {
                Matrix split = Random(n, n, 302u);
                for (int i = 0; i < n; ++i) At(split, n, i, 0) *= 1e30;
                return SvdQuestions(split, n, false);
            }};
}

// Knots 0, 1, 2, ... (the spacings all 1) with random values.
struct SplineData {
    Matrix x, y, w;
};
SplineData SplineKnots(std::int64_t m, unsigned seed) {
    SplineData d{Matrix(static_cast<std::size_t>(m)), Random(static_cast<int>(m), 1, seed),
                 Matrix(static_cast<std::size_t>(m), 1.0)};
    for (std::int64_t i = 0; i < m; ++i) d.x[i] = static_cast<double>(i);
    return d;
}

// The smoothing spline's phases, each a loop over the knots (the factor,
// the substitutions and the fit in their published order), and the work
// vectors, set a question per kStopBlock elements: the spacings, the
// second differences, the band (three per row), gamma, the factor's d, l
// (two per row) and z, and the copy of y.
PacedKernel Splsm(std::int64_t m) {
    const std::vector<std::string> loops = {"spacing",
                                            "second difference",
                                            "row of the band",
                                            "row of the factorisation",
                                            "row of the forward substitution",
                                            "row of the scaling by the pivots",
                                            "row of the back substitution",
                                            "fitted value",
                                            "second derivative",
                                            "element of the spacings",
                                            "element of the second differences",
                                            "element of gamma",
                                            "element of the work vector d",
                                            "element of the work vector z",
                                            "element of the copy of y"};
    PacedKernel k{"splsm_, " + std::to_string(m) + " knots", {}, [m] {
                      SplineData d = SplineKnots(m, 307u);
                      Matrix g2(d.x.size());
                      StopCounter counter;
                      EXPECT_FALSE(splsm_(d.x.data(), d.y.data(), g2.data(), d.w.data(), m, 0.5,
                                          StopTest(&counter))
                                       .stopped());
                      return counter.asked.load();
                  }};
    // Every loop runs over m - 2 knots or more.
    for (const std::string& unit : loops) k.loops.push_back({unit, m - 2, kStopBlock});
    k.loops.push_back({"element of the band", 3 * (m - 2), kStopBlock});
    k.loops.push_back({"element of the work vector l", 2 * (m - 2), kStopBlock});
    return k;
}

// The Fourier transform of n = 2^levels complex values: the bit reversal
// asks every kStopBlock values, and each of the levels stages of
// butterflies asks before every kStopBlock values of its pass over all 2n,
// the last ones (a block of butterflies longer than kStopBlock values) too.
// Every loop asks before its first block as well, and the recurrence of
// the last stages' twiddle factors (n - 1 factors in all) asks per
// kStopBlock of them: about levels + n / kStopBlock questions beyond the
// loops' demand, fewer than one loop's own from 2^21 values on.
PacedKernel Fourier(int levels) {
    const std::int64_t n = std::int64_t{1} << levels;
    PacedKernel k{
        "FourierTransform, " + std::to_string(n) + " values",
        {{"value reordered by the bit reversal", 2 * n, kStopBlock}},
        [n] {
            Matrix v = Random(static_cast<int>(2 * n), 1, 309u), work(n);
            StopCounter counter;
            EXPECT_FALSE(
                FourierTransform(v.data(), n, +1, work.data(), StopTest(&counter)).stopped());
            return counter.asked.load();
        }};
    for (int stage = 1; stage <= levels; ++stage)
        k.loops.push_back({"value of butterfly stage " + std::to_string(stage), 2 * n, kStopBlock});
    return k;
}

// The inverse transform is the transform of the other sign, which asks as
// the forward one does (by shape alone), and then divides the 2n values by
// n asking every kStopBlock of them: its questions less the transform's
// are the division's.
PacedKernel FourierDivision(int levels) {
    const std::int64_t n = std::int64_t{1} << levels;
    return {
        "InverseFourierTransform, the division of " + std::to_string(n) + " values",
        {{"value divided by n", 2 * n, kStopBlock}},
        [n] {
            const Matrix input = Random(static_cast<int>(2 * n), 1, 309u);
            Matrix v = input, w = input, work(n);
            StopCounter inverse, transform;
            EXPECT_FALSE(
                InverseFourierTransform(v.data(), n, work.data(), StopTest(&inverse)).stopped());
            EXPECT_FALSE(
                FourierTransform(w.data(), n, -1, work.data(), StopTest(&transform)).stopped());
            // The inverse is the other sign's transform divided by n.
            for (std::int64_t i = 0; i < 2 * n; ++i)
                if (v[i] != w[i] / static_cast<double>(n)) {
                    ADD_FAILURE() << "value " << i << " not divided by n";
                    break;
                }
            return inverse.asked.load() - transform.asked.load();
        }};
}

// The covariances of p columns of n rows: a pair of columns is n terms, and
// the pairs ask as they go, once more than kStopBlock terms were counted,
// so a question comes every kStopBlock + n terms or sooner. Columns of
// 2^14 rows make a column's pairs longer than a block: a question per
// column would be too rare. kind: 0 plain, 1 with flags, 2 over the NaNs.
PacedKernel Covariance(int kind) {
    constexpr std::int64_t n = std::int64_t{1} << 14, p = 16;
    static const char* const names[] = {"CovarianceLayer", "CovarianceLayer, flags",
                                        "CovarianceLayerNaN"};
    return {names[kind], {{"term of a column pair", n * p * (p + 1) / 2, kStopBlock + n}}, [kind] {
                Matrix x = Random(static_cast<int>(n), static_cast<int>(p), 310u), out(p * p);
                std::vector<std::int32_t> flags(x.size(), 0);
                flags[5] = 1;
                if (kind == 2) x[5] = std::numeric_limits<double>::quiet_NaN();
                StopCounter counter;
                const StopTest stop(&counter);
                const KernelStatus status =
                    kind == 2 ? CovarianceLayerNaN(x.data(), n, p, out.data(), stop)
                              : CovarianceLayer(x.data(), n, p, kind == 1 ? flags.data() : nullptr,
                                                out.data(), stop);
                EXPECT_FALSE(status.stopped());
                return counter.asked.load();
            }};
}

// The distances of n rows of p columns: every pair is p terms, asked as
// they go (a question every kStopBlock + p terms or sooner). Few long rows,
// so that a question per row would be too rare.
PacedKernel Distances(int measure, const std::string& name) {
    constexpr std::int64_t n = 20, p = std::int64_t{1} << 16;
    return {"PackedDistances, " + name,
            {{"term of a row pair", n * (n - 1) / 2 * p, kStopBlock + p}},
            [measure] {
                const Matrix x = Random(static_cast<int>(n), static_cast<int>(p), 311u);
                const Matrix w(p, 1.0);
                Matrix d(n * (n - 1) / 2);
                StopCounter counter;
                EXPECT_FALSE(
                    PackedDistances(x.data(), n, p, measure, w.data(), d.data(), StopTest(&counter))
                        .stopped());
                return counter.asked.load();
            }};
}

// The Householder QR of a tall n x p matrix, its questions with the given
// directions of the pivoting: 0 every column free, 1 every column initial.
std::int64_t SqrdcQuestions(std::int64_t n, std::int64_t p, std::int64_t direction) {
    Matrix x = Random(static_cast<int>(n), static_cast<int>(p), 312u), qraux(p);
    std::vector<std::int64_t> jpvt(p, direction);
    StopCounter counter;
    EXPECT_FALSE(
        sqrdc(x.data(), n, n, p, qraux.data(), jpvt.data(), 1, StopTest(&counter)).stopped());
    return counter.asked.load();
}

// sqrdc on a random n x p matrix with 2^16 rows. The norms of the free
// columns (n p elements) ask per column once more than kStopBlock elements
// were counted (every kStopBlock + n or sooner): their questions are those
// of all columns free less those of all columns initial (no norms; the
// reflections ask alike, by shape). Reflection l is applied to the p - l -
// 1 later columns, n - l terms each, and asks the same way.
std::vector<PacedKernel> QrDecomposition() {
    constexpr std::int64_t n = std::int64_t{1} << 16, p = 16;
    std::int64_t reflected = 0;
    for (std::int64_t l = 0; l < p; ++l) reflected += (p - l - 1) * (n - l);
    const std::string shape = std::to_string(n) + " x " + std::to_string(p);
    return {{"sqrdc, " + shape + ", the norms of the free columns",
             {{"element of the column norms", n * p, kStopBlock + n}},
             [] { return SqrdcQuestions(n, p, 0) - SqrdcQuestions(n, p, 1); }},
            {"sqrdc, " + shape + ", initial columns",
             {{"term of a reflected column", reflected, kStopBlock + n}},
             [] { return SqrdcQuestions(n, p, 1); }}};
}

// Q (n x n) of the compact QR of an n x p matrix: the identity (n^2
// elements, asked per kStopBlock), then the p reflections on the columns
// right of their own, each column n - l - 1 terms (asked every kStopBlock
// + n terms or sooner).
PacedKernel QrQ() {
    constexpr std::int64_t n = 1024, p = 8;
    std::int64_t reflected = 0;
    for (std::int64_t l = 0; l + 1 < p; ++l) reflected += (n - l - 1) * (n - l - 1);
    return {"qrQ, " + std::to_string(n) + " x " + std::to_string(p),
            {{"element of the identity", n * n, kStopBlock},
             {"term of the last reflection", (n - p + 1) * (n - p + 1), kStopBlock + n},
             {"term of a reflection on the later columns", reflected, kStopBlock + n}},
            [] {
                Matrix x = Random(static_cast<int>(n), static_cast<int>(p), 313u), qraux(p),
                       q(n * n);
                std::vector<std::int64_t> jpvt(p, 0);
                EXPECT_FALSE(sqrdc(x.data(), n, n, p, qraux.data(), jpvt.data(), 0).stopped());
                StopCounter counter;
                EXPECT_FALSE(
                    qrQ(x.data(), qraux.data(), n, p, q.data(), 0.0, StopTest(&counter)).stopped());
                return counter.asked.load();
            }};
}

// The transfers of k-means: a pass weighs every object against the k
// clusters and asks once more than kStopBlock distances were counted (a
// question every kStopBlock + k distances or sooner). The pass ends early
// only after n objects in a row without a move: it weighs n - 1 objects at
// least.
PacedKernel Kmeans() {
    constexpr std::int64_t n = std::int64_t{1} << 18, k = 4;
    return {"KMeans, " + std::to_string(n) + " objects, " + std::to_string(k) + " clusters",
            {{"distance of an object to a cluster", (n - 1) * k, kStopBlock + k}},
            [] {
                const Matrix x = Random(static_cast<int>(n), 1, 314u), m(n, 1.0), w(1, 1.0);
                std::vector<std::int32_t> labels(n);
                for (std::int64_t i = 0; i < n; ++i)
                    labels[i] = static_cast<std::int32_t>(1 + i % k);
                Matrix V(k), S(k), M(k);
                StopCounter counter;
                EXPECT_FALSE(KMeans(labels.data(), x.data(), m.data(), V.data(), S.data(), w.data(),
                                    M.data(), n, 1, k, 10000, StopTest(&counter))
                                 .stopped());
                return counter.asked.load();
            },
            // The transfers alone (nothing else asks), as many passes as
            // the objects move.
            true};
}

// The series kernels that ask every kStopBlock elements of one pass.
std::vector<PacedKernel> Series() {
    constexpr std::int64_t n = std::int64_t{1} << 20;
    return {
        // Order 2: a value costs two products.
        {"AutoregressiveSeries, order 2",
         {{"value of the recurrence", n - 2, kStopBlock}},
         [] {
             Matrix y = Random(static_cast<int>(n), 1, 315u);
             const double s[] = {0.0, 0.0}, alpha[] = {0.5, -0.25};
             StopCounter counter;
             EXPECT_FALSE(
                 AutoregressiveSeries(y.data(), n, 1, s, 1, alpha, 1, 2, StopTest(&counter))
                     .stopped());
             return counter.asked.load();
         }},
        // Window 5: a step adds and removes one point (a recomputation of
        // the window every 5 steps doubles that at most).
        {"s_knn, window 5",
         {{"window step", n - 5, kStopBlock}},
         [] {
             const Matrix x = Random(static_cast<int>(n), 1, 316u),
                          y = Random(static_cast<int>(n), 1, 317u);
             Matrix fit(n);
             StopCounter counter;
             EXPECT_FALSE(
                 s_knn(x.data(), y.data(), n, 5, fit.data(), StopTest(&counter)).stopped());
             return counter.asked.load();
         }},
        // A decreasing series pools into one block spanning the whole of y,
        // written in pieces of kStopBlock values that ask once more than
        // kStopBlock were counted: every second piece.
        {"sisoreg, one pooled block",
         {{"value pushed and pooled", n, kStopBlock},
          {"value of the fit written", n, 2 * kStopBlock}},
         [] {
             Matrix y(n), sums(n);
             for (std::int64_t i = 0; i < n; ++i) y[i] = static_cast<double>(n - i);
             std::vector<std::int64_t> counts(2 * n);
             StopCounter counter;
             EXPECT_FALSE(
                 sisoreg(y.data(), n, sums.data(), counts.data(), StopTest(&counter)).stopped());
             EXPECT_EQ(y[0], y[n - 1]);
             return counter.asked.load();
         }},
    };
}

// The distances of the points 1, 4, 9, ..., n^2 on a line: by single
// linkage cluster 1 absorbs the next point at every step, so no row
// minimum but the absorbing cluster's is scanned anew; nanFirst makes the
// first distance NaN, and every merge step then scans all pairs. The
// snapshot of all distances is taken before the first merge when asked.
std::int64_t AgglomerateQuestions(std::int64_t n, bool nanFirst, bool snapshot) {
    Matrix x(n);
    for (std::int64_t i = 0; i < n; ++i) x[i] = static_cast<double>((i + 1) * (i + 1));
    const Matrix ones(1, 1.0);
    Matrix d(n * (n - 1) / 2), w(n, 1.0);
    EXPECT_FALSE(PackedDistances(x.data(), n, 1, kDistEuclid, ones.data(), d.data()).stopped());
    if (nanFirst) d[0] = std::numeric_limits<double>::quiet_NaN();
    Matrix before(snapshot ? d.size() : 0);
    MergeSequence seq;
    StopCounter counter;
    EXPECT_EQ(Agglomerate(d.data(), w.data(), n, kLinkSingle, 0.0, snapshot ? n : 2,
                          snapshot ? before.data() : nullptr, seq, StopTest(&counter)),
              kFinished);
    return counter.asked.load();
}

// Agglomerate: the scan for NaN asks every kStopBlock distances, and the
// quadratic scans per row once more than kStopBlock pairs were counted
// (a question every kStopBlock + n pairs or sooner); a merge step asks.
std::vector<PacedKernel> Agglomerations() {
    constexpr std::int64_t n = 2048, m = 768;
    return {{"Agglomerate, " + std::to_string(n) + " points, no NaN",
             {{"distance scanned for NaN", n * (n - 1) / 2, kStopBlock},
              {"pair of the first row minima", n * (n - 1) / 2, kStopBlock + n},
              {"pair of the snapshot", n * (n - 1) / 2, kStopBlock + n},
              {"merge step", n - 1, 1}},
             [] { return AgglomerateQuestions(n, false, true); }},
            // Step s scans the pairs of its n - s + 1 clusters.
            {"Agglomerate, " + std::to_string(m) + " points, a NaN",
             {{"pair of a merge step's scan", (m + 1) * m * (m - 1) / 6, kStopBlock + m}},
             [] { return AgglomerateQuestions(m, true, false); }}};
}

// Local linear fits (d = 1, q = 1: K = 2 columns) of n sorted rows at m
// grid points with a window wider than the data: every grid point scans all
// n rows. A row adds K (K + q) = 6 products to the normal equations; the
// rows ask once more than kStopBlock products were counted, so a question
// comes every kStopBlock / 6 + 1 rows or sooner.
PacedKernel LocalLinear() {
    constexpr std::int64_t n = std::int64_t{1} << 17, m = 8;
    return {"LocalPolynomial, linear, " + std::to_string(n) + " rows, window over all",
            {{"row of a window", n * m, kStopBlock / 6 + 1}},
            [] {
                Matrix x(n), g(m), r(m * 2);
                const Matrix y = Random(static_cast<int>(n), 1, 318u);
                for (std::int64_t i = 0; i < n; ++i) x[i] = static_cast<double>(i) / n;
                for (std::int64_t i = 0; i < m; ++i) g[i] = (i + 0.5) / m;
                const double h = 10.0;
                StopCounter counter;
                EXPECT_FALSE(LocalPolynomial(x.data(), nullptr, g.data(), y.data(), &h, n, m, 1, 0,
                                             1, 0, true, 0.0, r.data(), StopTest(&counter))
                                 .stopped());
                return counter.asked.load();
            }};
}

// A five-band store of n rows, diagonally dominant (the layout of the
// spline's systems: row j holds a(j-2, j), a(j-1, j), a(j, j)).
Matrix FiveBand(std::int64_t n) {
    Matrix a(3 * n, 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
        a[3 * j + 2] = 4.0;
        if (j >= 1) a[3 * j + 1] = 1.0;
        if (j >= 2) a[3 * j] = 0.5;
    }
    return a;
}

// The band kernels of the spline on n = 2^19 + 2 rows: the work vectors
// (AssignAsking) and the loops over the rows ask every kStopBlock elements
// or rows (Stops: the kStopBlock-th step but the first).
std::vector<PacedKernel> SplineBand() {
    constexpr std::int64_t n = (std::int64_t{1} << 19) + 2, m = n + 2;
    const std::vector<PacedLoop> factor = {{"element of the work vector d", n, kStopBlock},
                                           {"element of the work vector l", 2 * n, kStopBlock},
                                           {"row of the factorisation", n - 2, kStopBlock}};
    PacedKernel solve{
        "eqn, " + std::to_string(n) + " rows", factor, [] {
            const Matrix a = FiveBand(n), b = Random(static_cast<int>(n), 1, 319u);
            Matrix x(n);
            StopCounter counter;
            EXPECT_FALSE(eqn(a.data(), b.data(), x.data(), n, StopTest(&counter)).stopped());
            return counter.asked.load();
        }};
    solve.loops.push_back({"element of the work vector z", n, kStopBlock});
    solve.loops.push_back({"row of the forward substitution", n - 2, kStopBlock});
    solve.loops.push_back({"row of the scaling by the pivots", n, kStopBlock});
    solve.loops.push_back({"row of the back substitution", n - 2, kStopBlock});
    // trace: the five diagonals of the inverse (diagonal), then the sum
    // over the m = n + 2 points.
    PacedKernel traced{
        "trace, " + std::to_string(m) + " points", factor, [] {
            const Matrix b = FiveBand(n), h(m - 1, 1.0), w(m, 1.0);
            double value = 0.0;
            StopCounter counter;
            EXPECT_FALSE(
                trace(b.data(), h.data(), w.data(), m, &value, StopTest(&counter)).stopped());
            return counter.asked.load();
        }};
    traced.loops.push_back({"element of the store s", 3 * n, kStopBlock});
    traced.loops.push_back({"element of the store cleared", 3 * n, kStopBlock});
    traced.loops.push_back({"row of the inverse band", n - 2, kStopBlock});
    traced.loops.push_back({"point of the sum", m, kStopBlock});
    return {solve, traced};
}

// The spline through m = 2^20 + 4 knots 0, 1, 2, ... (spline_: fifteen
// loops, each needing more questions than the fifteen first pieces of work
// they may do without one), its values at 2^19 points (splint_), and the
// untying of m values in pairs.
std::vector<PacedKernel> SplineSeries() {
    constexpr std::int64_t m = (std::int64_t{1} << 20) + 4, n = m - 2;
    PacedKernel interpolate{
        "spline_, " + std::to_string(m) + " knots",
        {{"element of the spacings", m - 1, kStopBlock},
         {"spacing", m - 1, kStopBlock},
         {"element of the second differences", n, kStopBlock},
         {"second difference", n, kStopBlock},
         {"element of the band", 3 * n, kStopBlock},
         {"row of the band", n, kStopBlock},
         {"element of gamma", n, kStopBlock},
         {"element of the work vector d", n, kStopBlock},
         {"element of the work vector l", 2 * n, kStopBlock},
         {"element of the work vector z", n, kStopBlock},
         {"row of the factorisation", n - 2, kStopBlock},
         {"row of the forward substitution", n - 2, kStopBlock},
         {"row of the scaling by the pivots", n, kStopBlock},
         {"row of the back substitution", n - 2, kStopBlock},
         {"second derivative", m - 2, kStopBlock}},
        [] {
            SplineData d = SplineKnots(m, 320u);
            Matrix g2(m);
            StopCounter counter;
            EXPECT_FALSE(
                spline_(d.x.data(), d.y.data(), g2.data(), m, StopTest(&counter)).stopped());
            return counter.asked.load();
        }};
    constexpr std::int64_t points = std::int64_t{1} << 19;
    PacedKernel evaluate{"splint_, " + std::to_string(points) + " points",
                         {{"point evaluated", points, kStopBlock}},
                         [] {
                             SplineData d = SplineKnots(1024, 321u);
                             const Matrix g2 = Random(1024, 1, 322u);
                             Matrix xs = Random(static_cast<int>(points), 1, 323u), out(points);
                             for (double& v : xs) v *= 1023.0;
                             StopCounter counter;
                             EXPECT_FALSE(splint_(d.x.data(), d.y.data(), g2.data(), 1024,
                                                  xs.data(), out.data(), points, StopTest(&counter))
                                              .stopped());
                             return counter.asked.load();
                         }};
    // untie copies runs of equal values from the end, asking before a run
    // once kStopBlock values were copied since the last question.
    PacedKernel repeat{
        "untie, " + std::to_string(m) + " values in pairs",
        {{"count summed", m, kStopBlock}, {"value copied", 2 * m, kStopBlock + 2}},
        [] {
            Matrix v = Random(static_cast<int>(2 * m), 1, 324u), t(m, 2.0);
            std::int64_t total = 0;
            StopCounter counter;
            EXPECT_FALSE(untie(v.data(), t.data(), m, &total, StopTest(&counter)).stopped());
            EXPECT_EQ(total, 2 * m);
            return counter.asked.load();
        }};
    return {interpolate, evaluate, repeat};
}

// LOWESS of n points 0, 1, 2, ... with an interpolation distance wider
// than the data: each pass fits the first and the last point only and
// interpolates the n - 2 between them (a scan of the skipped points, then
// the interpolation), both asking every kStopBlock points. One robustness
// pass: the residuals of both passes, the absolute residuals and the
// weights ask every kStopBlock points; the sort of the absolute residuals
// (SortAsking) asks before each of its n / kSortRun runs and every kSortRun
// elements merged in its log2(n / kSortRun) = 4 merge passes (random
// values: the tails a merge copies without a comparison are a few elements,
// and the count of merged elements runs on from pass to pass).
PacedKernel Lowess() {
    constexpr std::int64_t n = std::int64_t{1} << 20;
    return {"slowess, " + std::to_string(n) + " points, skip over all",
            {{"point scanned past the skip, pass 1", n - 1, kStopBlock},
             {"point interpolated, pass 1", n - 2, kStopBlock},
             {"point scanned past the skip, pass 2", n - 1, kStopBlock},
             {"point interpolated, pass 2", n - 2, kStopBlock},
             {"residual, pass 1", n, kStopBlock},
             {"residual, pass 2", n, kStopBlock},
             {"absolute residual", n, kStopBlock},
             {"element of a sorted run", n, kSortRun},
             {"element merged, merge pass 1", n, kSortRun},
             {"element merged, merge pass 2", n, kSortRun},
             {"element merged, merge pass 3", n, kSortRun},
             {"element merged, merge pass 4", n, kSortRun},
             {"robustness weight", n, kStopBlock}},
            [] {
                Matrix x(n), fit(n);
                const Matrix y = Random(static_cast<int>(n), 1, 325u);
                for (std::int64_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
                StopCounter counter;
                EXPECT_FALSE(
                    slowess(x.data(), y.data(), n, 0.0, 1, 2.0 * n, fit.data(), StopTest(&counter))
                        .stopped());
                return counter.asked.load();
            }};
}

// The LU factorisation of order 768 (LuLoops).
PacedKernel Lu() {
    constexpr std::int64_t n = 768;
    return {"ludcmp, order " + std::to_string(n), LuLoops(n), [] {
                Matrix a = Random(static_cast<int>(n), static_cast<int>(n), 326u);
                std::vector<std::int64_t> piv(n);
                Matrix work(LuWorkDoubles(n));
                double d = 0.0;
                StopCounter counter;
                EXPECT_EQ(ludcmp(a.data(), n, piv.data(), &d, 0.0, work.data(), StopTest(&counter)),
                          kFinished);
                return counter.asked.load();
            }};
}

// matlu of order 768: L and U filled with NaN and the layer copied, n^2
// elements each a question per kStopBlock; the factorisation as above;
// then L and U written from the factors, three columns of n per column,
// asked once more than kStopBlock elements were counted.
PacedKernel LuFactors() {
    constexpr std::int64_t n = 768;
    std::vector<PacedLoop> loops = {{"element of L filled", n * n, kStopBlock},
                                    {"element of U filled", n * n, kStopBlock},
                                    {"element of the layer copied", n * n, kStopBlock}};
    for (const PacedLoop& loop : LuLoops(n)) loops.push_back(loop);
    loops.push_back({"element of L and U written", 3 * n * n, kStopBlock + 3 * n});
    return {"matlu, order " + std::to_string(n), loops, [] {
                const Matrix a = Random(static_cast<int>(n), static_cast<int>(n), 333u);
                Matrix l(n * n), u(n * n), work(LuCopyWorkDoubles(n));
                std::vector<std::int64_t> perm(n);
                StopCounter counter;
                EXPECT_EQ(matlu(a.data(), n, n, l.data(), u.data(), perm.data(), 0.0, work.data(),
                                StopTest(&counter)),
                          kFinished);
                return counter.asked.load();
            }};
}

// The Haar filter, whose two taps make the work of a filter output 2.
const double kHaarTaps[] = {0.7071067811865476, 0.7071067811865476};

// The wavelet pyramids on n = 2^20 values with the Haar filter, down to and
// up from one smooth value. Their loops count the filter taps they are
// about to apply (kStopBlock outputs or fewer at a time, two taps each)
// and ask once kStopBlock were counted, so a question comes every
// kStopBlock outputs or sooner; the work areas are cleared and the sums
// formed kStopBlock elements at a time.
std::vector<PacedKernel> Wavelets() {
    constexpr std::int64_t n = std::int64_t{1} << 20;
    // The inverse from l = 1: at every l the mother and father filters of
    // 2 l outputs each, the sum of the details into n accumulators, and,
    // unless 2 l > n / 2, the father filter of the 4 l accumulators.
    std::int64_t filtered = 0, accumulated = 0;
    for (std::int64_t l = 1;; l *= 2) {
        filtered += 4 * l;
        accumulated += n;
        if (2 * l > n / 2) break;
        filtered += 4 * l;
    }
    return {{"WaveletForward, Haar, " + std::to_string(n) + " values",
             {{"element of the work area cleared", 2 * n, kStopBlock},
              {"output pair of an analysis step", n - 1, kStopBlock}},
             [] {
                 Matrix x = Random(static_cast<int>(n), 1, 327u), work(kWaveletForwardWork * n);
                 StopCounter counter;
                 EXPECT_FALSE(
                     WaveletForward(x.data(), n, 1, {kHaarTaps, 2}, work.data(), StopTest(&counter))
                         .stopped());
                 return counter.asked.load();
             }},
            {"WaveletInverse, Haar, " + std::to_string(n) + " values",
             {{"element of the work area cleared", 4 * n, kStopBlock},
              {"output of a synthesis filter", filtered, kStopBlock},
              {"detail added to an accumulator", accumulated, kStopBlock},
              {"value of the final sum", n, kStopBlock}},
             [] {
                 Matrix x = Random(static_cast<int>(n), 1, 328u), work(kWaveletInverseWork * n);
                 StopCounter counter;
                 EXPECT_FALSE(
                     WaveletInverse(x.data(), n, 1, {kHaarTaps, 2}, work.data(), StopTest(&counter))
                         .stopped());
                 return counter.asked.load();
             }}};
}

// The band Cholesky factor of order 512 with the full band, on one thread:
// 8 steps of 64 rows, each asking before it; step k (0-based) solves the
// 7 - k runs of 64 columns right of its block and updates as many strips
// of 64 columns, each run and strip asking before it (a run or strip is
// 64 x 64 x at most 512 products).
PacedKernel CholeskyBand() {
    constexpr int n = 512;
    constexpr std::int64_t steps = n / 64, blocks = steps * (steps - 1) / 2;
    return {"CholeskyBandFactor, order 512, full band",
            {{"step of 64 rows", steps, 1},
             {"run of 64 columns solved", blocks, 1},
             {"strip of 64 columns updated", blocks, 1}},
            [] {
                Matrix u = RandomSymmetric(n, 329u);
                for (int i = 0; i < n; ++i) At(u, n, i, i) += n;
                StopCounter counter;
                EXPECT_FALSE(CholeskyBandFactor(u.data(), n, n, 1, StopTest(&counter)).stopped());
                return counter.asked.load();
            }};
}

// The questions of select for the median of n values (the k-th smallest,
// k = (n + 1) / 2) on a copy of a.
std::int64_t SelectQuestions(const Matrix& a, std::int64_t n) {
    Matrix copy(a.begin(), a.begin() + n);
    double value = 0.0;
    StopCounter counter;
    EXPECT_FALSE(select((n + 1) / 2, n, copy.data(), &value, StopTest(&counter)).stopped());
    return counter.asked.load();
}

// The column medians before their selection: ColumnMedian scans the n
// values for NaN, ColumnMedianNaN moves the NaNs to the end (n steps of
// two indices that meet), both asking every kStopBlock values. Their
// questions are those of the whole median less those of select on the
// numbers as the scan or the move leaves them (odd counts: one selection).
std::vector<PacedKernel> ColumnMedians() {
    constexpr std::int64_t n = (std::int64_t{1} << 20) + 1, half = std::int64_t{1} << 20;
    return {
        {"ColumnMedian, the scan for NaN",
         {{"value scanned", n, kStopBlock}},
         [] {
             const Matrix a = Random(static_cast<int>(n), 1, 330u);
             Matrix b = a;
             double median = 0.0;
             StopCounter counter;
             EXPECT_FALSE(ColumnMedian(b.data(), n, true, &median, StopTest(&counter)).stopped());
             return counter.asked.load() - SelectQuestions(a, n);
         }},
        // Numbers first, then as many NaNs and one more: nothing to swap,
        // every index passed once.
        {"ColumnMedianNaN, the NaNs moved", {{"index passed", 2 * half + 1, kStopBlock}}, [] {
             Matrix a = Random(static_cast<int>(2 * half + 1), 1, 331u);
             for (std::int64_t i = half - 1; i < 2 * half + 1; ++i)
                 a[i] = std::numeric_limits<double>::quiet_NaN();
             Matrix b = a;
             double median = 0.0;
             StopCounter counter;
             EXPECT_FALSE(ColumnMedianNaN(b.data(), 2 * half + 1, true, &median, StopTest(&counter))
                              .stopped());
             return counter.asked.load() - SelectQuestions(a, half - 1);
         }}};
}

// The questions of CovarianceLayer on n rows of p random columns, plain or
// with flags that exclude nothing.
std::int64_t CovarianceQuestions(std::int64_t n, std::int64_t p, bool flagged) {
    const Matrix x = Random(static_cast<int>(n), static_cast<int>(p), 332u);
    Matrix out(p * p);
    const std::vector<std::int32_t> flags(x.size(), 0);
    StopCounter counter;
    EXPECT_FALSE(CovarianceLayer(x.data(), n, p, flagged ? flags.data() : nullptr, out.data(),
                                 StopTest(&counter))
                     .stopped());
    return counter.asked.load();
}

// The plain covariances first form the column means (n terms a column,
// asked per column once more than kStopBlock terms were counted); the
// flagged ones form the means per pair instead. Their pairs ask alike, so
// the plain run's questions less the flagged run's are the means'.
PacedKernel CovarianceMeans() {
    constexpr std::int64_t n = std::int64_t{1} << 14, p = 40;
    return {"CovarianceLayer, the column means",
            {{"term of a column mean", n * p, kStopBlock + n}},
            [] { return CovarianceQuestions(n, p, false) - CovarianceQuestions(n, p, true); }};
}

// The questions of sumxr's residuals alone: the largest k at which a stop
// at the k-th question leaves a residual unwritten (the work starts as
// NaN; the median after the residuals moves them but writes no NaN).
// The residual loop asks before each of its blocks of kStopBlock, and the
// median and the sign sum after it ask as often, so in a count of the
// whole sum a residual loop that lost its question hides among theirs.
PacedKernel SumxrResiduals() {
    constexpr std::int64_t n = std::int64_t{1} << 21;
    return {"sumxr, the residuals of " + std::to_string(n), {{"residual", n, kStopBlock}}, [] {
                const Matrix x = Random(static_cast<int>(n), 1, 305u),
                             y = Random(static_cast<int>(n), 1, 306u);
                const auto unwritten = [&](std::int64_t k) {
                    Matrix work(x.size(), std::numeric_limits<double>::quiet_NaN());
                    double a = 0.0, f = 0.0;
                    StopCounter counter;
                    counter.stopAt = k;
                    EXPECT_TRUE(
                        sumxr(x.data(), y.data(), n, 0.3, work.data(), &a, &f, StopTest(&counter))
                            .stopped());
                    bool any = false;
                    for (const double v : work) any |= std::isnan(v);
                    return any;
                };
                return LastQuestionBefore(unwritten);
            }};
}

// select's first partition of n values scans them in one long run of the
// i-scan or of the j-scan, with a[0] = 0 and the pivot p (the median of
// a[0], a[mid], a[n - 1]) chosen so that every other value lies on one side
// of it: random values in [1, 2) under p = 10, with a[n - 1] = 11 bounding
// the i-scan, which rises over all of them to n - 1; or random values in
// [4, 5) over p = 2, with a[n - 1] = 3, which the j-scan falls over down to
// a[3] = 1 below p. The partition's end writes a value that nothing later
// moves (p into a[n - 2]; 1, swapped to a[2], into a[1]): the largest k at which
// a stop at the k-th question leaves it unwritten is the count of the
// questions before that end, the partition's own (one as it starts) and
// those of its long scan. The two scans count what they pass together, so
// in a count of the whole selection either could lose its questions
// unseen beside the other's and the later partitions'.
PacedKernel SelectScan(bool iScan) {
    const std::int64_t n = (std::int64_t{1} << 21) + 1, mid = (n - 1) / 2;
    return {std::string("select, the ") + (iScan ? "i-scan" : "j-scan") + " of a first partition",
            {{std::string("value passed by the ") + (iScan ? "i-scan" : "j-scan"),
              iScan ? n - 3 : n - 5, kStopBlock}},
            [n, mid, iScan] {
                Matrix input = Random(static_cast<int>(n), 1, 304u);
                for (double& v : input) v = (iScan ? 1.5 : 4.5) + 0.5 * v;
                input[0] = 0.0;
                input[mid] = iScan ? 10.0 : 2.0;
                input[n - 1] = iScan ? 11.0 : 3.0;
                if (!iScan) input[3] = 1.0;
                const std::int64_t at = iScan ? n - 2 : 1;
                const double written = iScan ? 10.0 : 1.0;
                // The whole selection finds the median.
                Matrix a = input, sorted = input;
                std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
                double median = 0.0;
                EXPECT_FALSE(select(n / 2 + 1, n, a.data(), &median).stopped());
                EXPECT_EQ(median, sorted[n / 2]);
                return LastQuestionBefore([&](std::int64_t k) {
                    a = input;
                    StopCounter counter;
                    counter.stopAt = k;
                    static_cast<void>(select(n / 2 + 1, n, a.data(), &median, StopTest(&counter)));
                    return a[at] != written;
                });
            }};
}

// The questions of sumxr's sign sum alone: those of the whole sum less the
// largest k at which a stop at the k-th question leaves the median a
// unwritten (NaN). The residuals (SumxrResiduals) and the median before it
// ask as often, so in a count of the whole sum a sign sum that lost its
// questions hides among theirs.
PacedKernel SumxrSignSum() {
    constexpr std::int64_t n = (std::int64_t{1} << 21) + 1;
    return {"sumxr, the sign sum of " + std::to_string(n),
            {{"term of the sign sum", n, kStopBlock}},
            [] {
                const Matrix x = Random(static_cast<int>(n), 1, 305u),
                             y = Random(static_cast<int>(n), 1, 306u);
                Matrix work(x.size());
                const auto run = [&](StopCounter& counter, double* a) {
                    double f = 0.0;
                    *a = std::numeric_limits<double>::quiet_NaN();
                    return sumxr(x.data(), y.data(), n, 0.3, work.data(), a, &f,
                                 StopTest(&counter));
                };
                StopCounter whole;
                double a = 0.0;
                EXPECT_FALSE(run(whole, &a).stopped());
                const std::int64_t beforeSum = LastQuestionBefore([&](std::int64_t k) {
                    StopCounter counter;
                    counter.stopAt = k;
                    static_cast<void>(run(counter, &a));
                    return std::isnan(a);
                });
                return whole.asked.load() - beforeSum;
            }};
}

std::vector<PacedKernel> Kernels() {
    // An odd length (no scan for the lower middle) past 32 blocks.
    const std::int64_t n = (std::int64_t{1} << 21) + 1;
    return {
        Runmed(std::int64_t{1} << 20, 5),
        Runmed(std::int64_t{1} << 20, 1023),
        SelectScan(true),
        SelectScan(false),
        SumxrSignSum(),
        SumxrResiduals(),
        Splsm((std::int64_t{1} << 21) + 1024),
        // The ties of the spline: n points in pairs of equal abscissae.
        {"tie, pairs of points",
         {{"point grouped", n, kStopBlock}},
         [n] {
             Matrix x(static_cast<std::size_t>(n)), y = Random(static_cast<int>(n), 1, 308u),
                                                    w(x.size(), 1.0), t(x.size());
             for (std::int64_t i = 0; i < n; ++i) x[i] = static_cast<double>(i / 2);
             std::int64_t m = 0;
             StopCounter counter;
             EXPECT_FALSE(
                 tie(x.data(), y.data(), w.data(), t.data(), n, &m, StopTest(&counter)).stopped());
             EXPECT_EQ(m, (n + 1) / 2);
             return counter.asked.load();
         }},
        Svd(200, false),
        Svd(200, true),
        SvdReduction(400),
        // Stages 1 to 15 ask per kStopBlock values of many blocks, stages
        // 16 to 21 within blocks of butterflies longer than kStopBlock
        // values, the last one a single block over all 2n.
        Fourier(21),
        FourierDivision(20),
        Covariance(0),
        Covariance(1),
        Covariance(2),
        CovarianceMeans(),
        Distances(kDistEuclid, "Euclidean"),
        Distances(kDistChiSquare, "chi-square"),
        QrQ(),
        Kmeans(),
        LocalLinear(),
        Lowess(),
        Lu(),
        LuFactors(),
        CholeskyBand(),
    };
}

TEST(StopPace, EveryLoopAsksPerItsAllowedWork) {
    std::vector<PacedKernel> kernels = Kernels();
    for (PacedKernel& k : Series()) kernels.push_back(std::move(k));
    for (PacedKernel& k : QrDecomposition()) kernels.push_back(std::move(k));
    for (PacedKernel& k : Agglomerations()) kernels.push_back(std::move(k));
    for (PacedKernel& k : SplineBand()) kernels.push_back(std::move(k));
    for (PacedKernel& k : SplineSeries()) kernels.push_back(std::move(k));
    for (PacedKernel& k : Wavelets()) kernels.push_back(std::move(k));
    for (PacedKernel& k : ColumnMedians()) kernels.push_back(std::move(k));
    ExpectPaced(kernels);
}

}  // namespace
}  // namespace zbl
