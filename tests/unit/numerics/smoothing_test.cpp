// Smoothers and regression kernels against independent references: direct
// weighted means and least-squares fits computed here, the pool-adjacent-
// violators result, direct window medians, the published LOWESS and
// natural-spline routines as R computes them, and closed forms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "isoreg.h"
#include "kernels.h"
#include "kernsmooth.h"
#include "l1line.h"
#include "locpol.h"
#include "lowess.h"
#include "runlines.h"
#include "runmed.h"
#include "spline.h"

namespace zbl {
namespace {

using Vec = std::vector<double>;

// The fit with work areas of its own, filled with values that would show in
// the results if read before written.
void sisoreg(double* y, std::int64_t n) {
    // NaN spreads through any sum that reads an unwritten cell, and -1 is no valid count or index,
    // so a stale read shows up in the fit. The count area is twice the data length because the
    // routine takes one buffer of 2n integers.
    Vec sums(static_cast<std::size_t>(n), std::nan(""));
    std::vector<std::int64_t> counts(static_cast<std::size_t>(2 * n), -1);
    // The qualification is needed: inside this wrapper the plain name finds the wrapper itself and
    // hides the four-argument routine of the enclosing namespace.
    EXPECT_FALSE(zbl::sisoreg(y, n, sums.data(), counts.data()).stopped());
}
// NaN compares unequal to itself, so results that should be NaN are tested with std::isnan and not
// with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- kernel sums ----

// sum_j prod_k K((x_jk - e_ik) / h_k) w_jc / (n prod_k h_k), every pair.
Vec DirectKernelSums(const Vec& x, std::int64_t n, std::int64_t p, const Vec& h, const Vec& w,
                     std::int64_t q, const Vec& e, std::int64_t ne, double (*k)(double)) {
    // Matrices here are stored by column: estimation point i of response column c sits at r[i + c
    // * ne], and data row j of column c at x[j + c * n].
    Vec r(ne * q, 0.0);
    for (std::int64_t i = 0; i < ne; ++i) {
        // The divisor is n times the product of the bandwidths; 60 rows with h = (1.5, 2.5) give
        // 60 * 3.75 = 225. It is the same for each estimation point, since h does not vary with i.
        double f = static_cast<double>(n);
        for (std::int64_t c = 0; c < p; ++c) f *= h[c];
        for (std::int64_t j = 0; j < n; ++j) {
            double kv = 1.0;
            // The kernel value of a pair is the product over the p coordinates, so one coordinate
            // with kernel value 0 removes the pair from the sums of all q response columns.
            for (std::int64_t c = 0; c < p; ++c) kv *= k((x[j + c * n] - e[i + c * ne]) / h[c]);
            for (std::int64_t c = 0; c < q; ++c) r[i + c * ne] += kv * w[j + c * n] / f;
        }
    }
    return r;
}

// KernelSums gets rows ascending in the first coordinate, while the reference visits all 60 * 25 =
// 1500 pairs and needs no order. A pair wrongly skipped on the strength of the sorting would
// therefore show as a difference.
TEST(KernelSums, SortedDataAgainstEveryPair) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    const std::int64_t n = 60, p = 2, q = 2, ne = 25;
    Vec x(n * p), w(n * q), e(ne * p);
    for (auto& v : x) v = u(gen);
    // Weights between -5 and 5 let terms cancel, so both signs pass through the sums.
    for (auto& v : w) v = u(gen) - 5.0;
    for (auto& v : e) v = u(gen);
    // Ascending in the first column, carrying the rows along.
    std::vector<std::int64_t> o(n), oe(ne);
    std::iota(o.begin(), o.end(), 0);
    std::iota(oe.begin(), oe.end(), 0);
    // Sorting an index vector instead of x itself lets the same order be applied to the second
    // coordinate and to the weights. Sorting x alone would break the pairing of rows.
    std::sort(o.begin(), o.end(), [&](auto a, auto b) { return x[a] < x[b]; });
    std::sort(oe.begin(), oe.end(), [&](auto a, auto b) { return e[a] < e[b]; });
    Vec xs(n * p), ws(n * q), es(ne * p);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t c = 0; c < p; ++c) xs[i + c * n] = x[o[i] + c * n];
        for (std::int64_t c = 0; c < q; ++c) ws[i + c * n] = w[o[i] + c * n];
    }
    // The estimation points are reordered in the same way. The reference below also takes es, so
    // both results are in sorted order and can be compared entry by entry.
    for (std::int64_t i = 0; i < ne; ++i) {
        for (std::int64_t c = 0; c < p; ++c) es[i + c * ne] = e[oe[i] + c * ne];
    }
    const Vec h = {1.5, 2.5};
    // Each kernel gets a fresh zeroed r, so nothing carries over from the kernel before it.
    for (KernelFunction k : {suniform, striangle, sepanechnikov, squartic, striweight}) {
        Vec r(ne * q, 0.0);
        ASSERT_TRUE(KernelSums(xs.data(), n, p, h.data(), 1, ws.data(), q, es.data(), ne,
                               ProductKernel(k), r.data()));
        const Vec ref = DirectKernelSums(xs, n, p, h, ws, q, es, ne, k);
        for (std::int64_t i = 0; i < ne * q; ++i) EXPECT_NEAR(r[i], ref[i], 1e-13) << i;
    }
}

TEST(KernelSums, BatchesOfNRowsAndAStoppingKernel) {
    // 4 data rows, 6 estimation points all inside every window: 24 pairs in
    // 6 batches of 4; the sums equal the direct ones.
    const Vec x = {0, 0.1, 0.2, 0.3}, w = {1, 1, 1, 1}, e = {0, 0.05, 0.1, 0.15, 0.2, 0.3};
    // With h = 10 the largest scaled distance is 0.3 / 10 = 0.03, so no pair can drop out and the
    // number of batches is fixed by the 4 * 6 pairs alone.
    const Vec h = {10};
    int batches = 0;
    // The wrapper counts calls through the captured reference and hands the work to the real
    // product kernel, so the sums can still be checked against the direct ones.
    const KernelBatch counting = [&](const double* u, std::int64_t n, std::int64_t p,
                                     std::int64_t used, double* kv) {
        ++batches;
        return ProductKernel(squartic)(u, n, p, used, kv);
    };
    Vec r(6, 0.0);
    ASSERT_TRUE(
        KernelSums(x.data(), 4, 1, h.data(), 1, w.data(), 1, e.data(), 6, counting, r.data()));
    EXPECT_EQ(batches, 6);
    const Vec ref = DirectKernelSums(x, 4, 1, h, w, 1, e, 6, squartic);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], ref[i], 1e-15);

    // A batch kernel that returns false asks for a stop, and KernelSums must pass that on as its
    // own false result. The contents of the output are then not examined.
    const KernelBatch stop = [](const double*, std::int64_t, std::int64_t, std::int64_t, double*) {
        return false;
    };
    Vec none(6, 0.0);
    EXPECT_FALSE(
        KernelSums(x.data(), 4, 1, h.data(), 1, w.data(), 1, e.data(), 6, stop, none.data()));
}

// ---- running lines ----

TEST(RunningLines, AgainstTheLeastSquaresLineOfEachWindow) {
    // The reference recomputes each window from scratch with centred sums, so it carries no
    // rounding from one window to the next.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::int64_t n = 40;
    Vec x(n), y(n);
    for (std::int64_t i = 0; i < n; ++i) {
        // The jitter is at most 0.3 either way, so neighbours stay at least 0.4 apart and x is
        // strictly ascending, as a window of consecutive indices requires.
        x[i] = 1e6 + i + 0.3 * u(gen);  // offset x: no cancellation allowed
        y[i] = 2.0 * (x[i] - 1e6) + u(gen);
    }
    // The widths are odd so that a window has a centre. Width 1 has no spread in x, and 39 of 40
    // points leaves just two distinct windows, centred at 19 and 20.
    for (std::int64_t k : {1, 3, 7, 39}) {
        Vec fit(n);
        EXPECT_FALSE(s_knn(x.data(), y.data(), n, k, fit.data()).stopped());
        const std::int64_t h = k / 2;
        for (std::int64_t i = 0; i < n; ++i) {
            // Near the ends the window keeps its full width and stops moving; the points there are
            // read off the line of the nearest full window. For n = 40 and k = 7 the centre runs
            // from 3 to 36, so i = 0 uses rows 0 to 6.
            const std::int64_t c = std::clamp(i, h, n - 1 - h);  // the window's centre
            double mx = 0, my = 0;
            for (std::int64_t j = c - h; j <= c + h; ++j) {
                mx += x[j] / k;
                my += y[j] / k;
            }
            double sxx = 0, sxy = 0;
            for (std::int64_t j = c - h; j <= c + h; ++j) {
                sxx += (x[j] - mx) * (x[j] - mx);
                sxy += (x[j] - mx) * (y[j] - my);
            }
            // For k = 1 sxx is 0 and the slope is taken as 0, which makes the fit y itself.
            const double b = sxx > 0 ? sxy / sxx : 0.0;
            // Doubles near 1e6 are about 1.2e-10 apart, and that error in x passes into the
            // slopes, hence a tolerance far wider than in the tests with small x.
            EXPECT_NEAR(fit[i], my + b * (x[i] - mx), 1e-7) << "k " << k << " i " << i;
        }
    }
}

// With k = 3 the NaN at index 3 lies in the windows centred at 2, 3 and 4. A running sum that had
// taken it in could not get rid of it by subtraction, so the points after index 4 must come from
// sums free of it.
TEST(RunningLines, ANaNSpoilsOnlyTheWindowsThatHoldIt) {
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Vec y = {2, 4, 6, kNaN, 10, 12, 14, 16, 18, 20};
    Vec fit(10);
    EXPECT_FALSE(s_knn(x.data(), y.data(), 10, 3, fit.data()).stopped());
    for (int i = 0; i < 10; ++i) {
        if (i >= 2 && i <= 4) {
            EXPECT_TRUE(std::isnan(fit[i])) << i;
        } else if (i > 4) {
            // The finite data lie on y = 2x, so a window without the NaN must give exactly that
            // line back.
            EXPECT_NEAR(fit[i], 2 * x[i], 1e-12) << i;
        }
    }
}

// With slope 0 the fit is the mean of the clamped window: the first two points share (1 + 2 + 3) /
// 3 = 2, the middle one gets 3, and the last two share (3 + 4 + 10) / 3 = 17/3.
TEST(RunningLines, TiedXGiveTheWindowMean) {
    // Large tied x: the slope is 0 exactly, not rounding noise.
    const Vec x = {1e9, 1e9, 1e9, 1e9, 1e9};
    const Vec y = {1, 2, 3, 4, 10};
    Vec fit(5);
    EXPECT_FALSE(s_knn(x.data(), y.data(), 5, 3, fit.data()).stopped());
    const Vec expected = {2, 2, 3, 17.0 / 3, 17.0 / 3};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(fit[i], expected[i], 1e-12) << i;
    // On a straight line the fit is y; k = 1 gives y too.
    const Vec lx = {1, 2, 4, 5, 9}, ly = {3, 5, 9, 11, 19};
    // The points satisfy y = 2x + 1 at uneven spacing. For k = 5 the window is the whole series
    // for each point, so the ends depend on the line being evaluated away from the centre.
    for (std::int64_t k : {1, 3, 5}) {
        EXPECT_FALSE(s_knn(lx.data(), ly.data(), 5, k, fit.data()).stopped());
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(fit[i], ly[i], 1e-12);
    }
}

// ---- isotonic regression ----

TEST(Isotonic, PoolAdjacentViolators) {
    // A value below the block before it is merged with that block, and the mean may force further
    // merging backwards. In the ten-value row 5, 4, 4, 0 pool to 13 / 4 = 3.25, still above the
    // earlier block's 2, and 6, 7, 5 pool to 6.
    struct Row {
        Vec y, fit;
    };
    const Row rows[] = {
        {{1, 3, 2, 4}, {1, 2.5, 2.5, 4}},
        {{3, 1, 2}, {2, 2, 2}},
        {{1, 2, 2, 5}, {1, 2, 2, 5}},
        {{4, 3, 2, 1}, {2.5, 2.5, 2.5, 2.5}},
        // R: isoreg(c(3,1,2,5,4,4,0,6,7,5))$yf
        {{3, 1, 2, 5, 4, 4, 0, 6, 7, 5}, {2, 2, 2, 3.25, 3.25, 3.25, 3.25, 6, 6, 6}},
        {{7}, {7}},
    };
    for (const Row& r : rows) {
        // The routine writes the fit over its input, so it works on a copy and the constant table
        // stays intact.
        Vec y = r.y;
        sisoreg(y.data(), static_cast<std::int64_t>(y.size()));
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], r.fit[i], 1e-14) << i;
    }
}

TEST(Isotonic, LongRandomSeriesIsMonotoneWithBlockMeans) {
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    const std::int64_t n = 2000;
    Vec y(n), fit(n);
    // The trend climbs by only 20 over the series while the noise has standard deviation 3, so
    // neighbours are often out of order and blocks merge over long stretches.
    for (std::int64_t i = 0; i < n; ++i) y[i] = 0.01 * i + noise(gen);
    // y must stay as drawn, because the block means below are taken from the data and not from the
    // fit.
    fit = y;
    sisoreg(fit.data(), n);
    // Non-decreasing, and every run of equal fitted values holds the mean
    // of its data (the characterisation of the isotonic fit).
    for (std::int64_t i = 1; i < n; ++i) ASSERT_LE(fit[i - 1], fit[i]);
    // The loop moves from one run of equal fitted values to the next. Exact equality serves to
    // find a run because the members of a pooled block should hold the same double, not merely
    // close ones.
    for (std::int64_t i = 0; i < n;) {
        std::int64_t j = i;
        double s = 0;
        while (j < n && fit[j] == fit[i]) s += y[j++];
        EXPECT_NEAR(fit[i], s / (j - i), 1e-9);
        i = j;
    }
}

// ---- running medians ----

double WindowMedian(const Vec& y, std::int64_t from, std::int64_t k) {
    // The window is copied before sorting so that y keeps its order for the next window. k is odd
    // here, so w[k / 2] is the one middle element.
    Vec w(y.begin() + from, y.begin() + from + k);
    std::sort(w.begin(), w.end());
    return w[k / 2];
}

TEST(RunningMedian, AgainstTheMedianOfEachWindow) {
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> small(0, 6);  // many ties
    std::normal_distribution<double> wide(0.0, 100.0);
    // The first series takes integers from 0 to 6, so equal values constantly enter and leave the
    // window; the second has practically no ties and a wide range.
    for (int series = 0; series < 2; ++series) {
        const std::int64_t n = 301;
        Vec y(n);
        for (auto& v : y) v = series == 0 ? small(gen) : wide(gen);
        // At k = 301 = n there is a single window, and each output must be the median of the whole
        // series. At k = 1 the output is the input.
        for (std::int64_t k : {1, 3, 5, 11, 51, 301}) {
            Vec m(n);
            EXPECT_FALSE(runmed(n, k, y.data(), m.data()).stopped());
            const std::int64_t h = k / 2;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t c = std::clamp(i, h, n - 1 - h);
                // Exact equality is right: the median of an odd window is one of the data values,
                // so no arithmetic rounds it.
                ASSERT_EQ(m[i], WindowMedian(y, c - h, k)) << "k " << k << " i " << i;
            }
        }
    }
}

// In the first row the windows {1, 5, 2}, {5, 2, 8} and {2, 8, 3} have medians 2, 5 and 3, and the
// first and last are repeated at the ends, giving 2, 2, 5, 3, 3.
TEST(RunningMedian, PublishedCases) {
    struct Row {
        Vec y;
        std::int64_t k;
        Vec m;
    };
    const Row rows[] = {
        {{1, 5, 2, 8, 3}, 3, {2, 2, 5, 3, 3}},
        {{-100, 1, 2, 3, 4}, 3, {1, 1, 2, 3, 3}},
        // R: runmed(c(5,3,8,1,9,2,7,4,6,0), 5, endrule="constant")
        {{5, 3, 8, 1, 9, 2, 7, 4, 6, 0}, 5, {5, 5, 5, 3, 7, 4, 6, 4, 4, 4}},
        {{4, 4, 4, 4}, 3, {4, 4, 4, 4}},
    };
    for (const Row& r : rows) {
        Vec m(r.y.size());
        EXPECT_FALSE(
            runmed(static_cast<std::int64_t>(r.y.size()), r.k, r.y.data(), m.data()).stopped());
        EXPECT_EQ(m, r.m);
    }
}

TEST(RunningMedian, NaNAndOversizedWindowsStayInRange) {
    // A NaN cannot be ordered (the callers refuse it); the heap stays in its
    // array whatever the comparisons say. A window above n is clipped.
    Vec y = {3, kNaN, 1, 4, kNaN, 5, 9, 2, 6, kNaN, 5, 3};
    Vec m(y.size());
    // No values are asserted for this input, since a median among unordered elements has no
    // defined answer; what counts is that the run completes without reporting a stop.
    EXPECT_FALSE(runmed(static_cast<std::int64_t>(y.size()), 5, y.data(), m.data()).stopped());
    Vec z = {1, 2, 3};
    Vec mz(3);
    // The window of 9 becomes 3, the length of the series, so all three outputs are the median of
    // 1, 2, 3.
    EXPECT_FALSE(runmed(3, 9, z.data(), mz.data()).stopped());
    EXPECT_EQ(mz, (Vec{2, 2, 2}));
}

// ---- L1 line ----

double AbsoluteDeviation(const Vec& x, const Vec& y, double a, double b) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) s += std::fabs(y[i] - a - b * x[i]);
    return s;
}

TEST(L1Line, ReachesTheMinimumOfThePairLines) {
    // An L1 line passes through two data points: the best of all pair lines
    // is the minimum, which the search reaches within its 0.01 sb tolerance.
    std::mt19937 gen(13);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    // Cauchy noise has no finite variance, so a few points lie far off the line, where the
    // least-squares line and the L1 line differ clearly.
    std::cauchy_distribution<double> heavy(0.0, 1.0);
    const std::int64_t n = 25;
    Vec x(n), y(n), work(n);
    for (std::int64_t i = 0; i < n; ++i) {
        x[i] = u(gen);
        y[i] = 1.0 - 0.5 * x[i] + heavy(gen);
    }
    // The 25 points give 300 pairs. For each the line is fixed by slope b and intercept y[i] - b *
    // x[i], and its total absolute deviation over all points is compared with the best so far.
    double best = std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = i + 1; j < n; ++j) {
            // Two points with equal x define a vertical line, which has no slope and would divide
            // by zero.
            if (x[i] == x[j]) continue;
            const double b = (y[j] - y[i]) / (x[j] - x[i]);
            best = std::min(best, AbsoluteDeviation(x, y, y[i] - b * x[i], b));
        }
    }
    double a, b;
    EXPECT_FALSE(l1sline(x.data(), y.data(), n, work.data(), &a, &b).stopped());
    // The bound is one-sided: no line can beat the best pair line except by rounding, so only an
    // excess needs to be limited.
    EXPECT_LE(AbsoluteDeviation(x, y, a, b), best * (1 + 1e-3));
}

TEST(L1Line, ExactLinesOutliersAndTwoPoints) {
    Vec work(10);
    double a, b;
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Vec y(10);
    for (int i = 0; i < 10; ++i) y[i] = 2 * x[i] + 1;
    EXPECT_FALSE(l1sline(x.data(), y.data(), 10, work.data(), &a, &b).stopped());
    EXPECT_NEAR(b, 2, 1e-12);
    EXPECT_NEAR(a, 1, 1e-12);
    // One gross outlier: the least-squares slope is about 6.31, the L1 slope 2.
    y[9] = 100;
    // lseline is needed for more than its slope: its third output sb sets the tolerance of the L1
    // slope check below.
    double a0, b0, sb;
    lseline(x.data(), y.data(), 10, &a0, &b0, &sb);
    // Sums for the outlier data are Sx = 55, Sy = 199, Sxy = 1615 and Sxx = 385, so D = 10 * 385 -
    // 55 * 55 = 825 and the slope is (16150 - 10945) / 825 = 6.309.
    EXPECT_NEAR(b0, 6.3090909090909, 1e-9);  // (n Sxy - Sx Sy) / D by hand
    EXPECT_FALSE(l1sline(x.data(), y.data(), 10, work.data(), &a, &b).stopped());
    EXPECT_NEAR(b, 2, 0.01 * sb);
    EXPECT_NEAR(a, 1, 0.1);
    // Two points fix the line: the slope is (8 - 2) / (3 - 1) = 3 and the intercept 2 - 3 * 1 =
    // -1.
    const Vec x2 = {1, 3}, y2 = {2, 8};
    EXPECT_FALSE(l1sline(x2.data(), y2.data(), 2, work.data(), &a, &b).stopped());
    EXPECT_NEAR(b, 3, 1e-9);
    EXPECT_NEAR(a, -1, 1e-9);
    // All x equal: no line.
    const Vec x3 = {2, 2, 2}, y3 = {1, 2, 3};
    // The degenerate input is reported through a NaN slope, while the call itself still ends
    // normally and does not count as stopped.
    EXPECT_FALSE(l1sline(x3.data(), y3.data(), 3, work.data(), &a, &b).stopped());
    EXPECT_TRUE(std::isnan(b));
}

TEST(L1Line, MedianOrdersNaNLast) {
    Vec v = {3, kNaN, 1, 2};
    EXPECT_EQ(MedianInPlace(v.data(), 4), 2.5);  // 1, 2, 3, NaN: the middle of 2 and 3
    // NaN counts as an element of the column: sorted, this is 1, NaN, NaN, whose middle is NaN.
    // Dropping the NaN first would give 1.
    Vec u = {kNaN, 1, kNaN};
    EXPECT_TRUE(std::isnan(MedianInPlace(u.data(), 3)));
    Vec w = {5, 1, 4, 2, 3};
    EXPECT_EQ(MedianInPlace(w.data(), 5), 3);
    Vec z = {4, 1, 3, 2};
    EXPECT_EQ(MedianInPlace(z.data(), 4), 2.5);
}

// The median of the fully sorted column (NaN last) for columns of either
// parity, with ties and with NaN before, at and after the middle, across
// more than one block of the selection's questions.
TEST(L1Line, MedianIsTheMiddleOfTheSortedColumn) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        std::int64_t n;
        double nanShare;  // of the elements
        bool ties;        // values from 8 levels only
    };
    // The sizes around 131072 and 200000 go far beyond a small column, in both parities. Shares
    // near one half, such as 0.49999 and 0.51, put the border between numbers and NaN close to the
    // middle, where an error of one position changes the answer.
    const Case cases[] = {{1, 0, false},        {2, 0, false},        {7, 0.3, false},
                          {8, 0.5, true},       {9, 0.6, false},      {200001, 0, false},
                          {200000, 0, true},    {150001, 0.2, false}, {150000, 0.49999, true},
                          {131073, 0.51, false}};
    for (const Case& c : cases) {
        Vec v(static_cast<std::size_t>(c.n));
        for (double& e : v) {
            // The first draw decides on NaN; a share of 0 never triggers, as draws are not below
            // 0. With ties the value is floor(8u), an integer from 0 to 7.
            e = unit(gen) < c.nanShare ? kNaN : (c.ties ? std::floor(8 * unit(gen)) : unit(gen));
        }
        // The sorted reference must be copied before MedianInPlace runs, because that function may
        // rearrange v.
        Vec sorted = v;
        // Plain < is not a strict weak ordering when NaN is present, and std::sort requires one.
        // This comparison treats all NaN as equal to each other and larger than any number.
        std::sort(sorted.begin(), sorted.end(),
                  [](double p, double q) { return !std::isnan(p) && (std::isnan(q) || p < q); });
        const std::int64_t mid = c.n / 2;
        // For even n a NaN in either middle position makes the average NaN, so a column whose
        // upper middle element is NaN has a NaN median.
        const double expected = c.n % 2 == 1 ? sorted[mid] : 0.5 * (sorted[mid - 1] + sorted[mid]);
        const double got = MedianInPlace(v.data(), c.n);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.n;
        } else {
            EXPECT_EQ(got, expected) << c.n;
        }
    }
}

// ---- LOWESS ----

// The published algorithm's local fit without robustness weights, written
// out: tricube weights over the q nearest neighbours, the weighted
// least-squares line at x_i.
Vec DirectLowessPass(const Vec& x, const Vec& y, double f) {
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    // The neighbour count is floor(f * n), held between 2 and n: for 12 points f = 0.3 gives 3,
    // 0.5 gives 6 and 0.8 gives 9.
    const std::int64_t q = std::max<std::int64_t>(2, std::min<std::int64_t>(n, std::floor(f * n)));
    Vec fit(n);
    for (std::int64_t i = 0; i < n; ++i) {
        Vec d(n);
        for (std::int64_t j = 0; j < n; ++j) d[j] = std::fabs(x[j] - x[i]);
        Vec sorted = d;
        std::sort(sorted.begin(), sorted.end());
        // h is the distance to the q-th nearest point, counting x_i itself at distance 0. At x = 1
        // with q = 3 the distances start 0, 1, 2.5, so h = 2.5.
        const double h = sorted[q - 1];
        double sw = 0, sx = 0, sy = 0;
        Vec w(n, 0.0);
        for (std::int64_t j = 0; j < n; ++j) {
            // Points beyond 0.999 h get no weight, so the q-th neighbour itself drops out; within
            // 0.001 h the weight is set to 1. For a distance of 1 and h = 2.5, r = 0.4 and the
            // weight is (1 - 0.064)^3, about 0.82.
            if (d[j] <= 0.999 * h) {
                const double r = d[j] / h;
                w[j] = d[j] <= 0.001 * h ? 1.0 : std::pow(1 - r * r * r, 3);
            }
            sw += w[j];
            sx += w[j] * x[j];
            sy += w[j] * y[j];
        }
        const double mx = sx / sw, my = sy / sw;
        double sxx = 0, sxy = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            sxx += w[j] * (x[j] - mx) * (x[j] - mx);
            sxy += w[j] * (x[j] - mx) * (y[j] - my);
        }
        // If the weight rests on a single x, sxx is 0 and the fit falls back to the weighted mean.
        fit[i] = my + (sxx > 0 ? sxy / sxx : 0.0) * (x[i] - mx);
    }
    return fit;
}

TEST(Lowess, OnePassAgainstTheDirectSteps) {
    const Vec x = {1, 2, 3.5, 4, 5, 7, 8, 9, 11, 12, 13.5, 15};
    const Vec y = {2, 4, 3, 6, 5, 7, 9, 8, 11, 10, 13, 12};
    for (double f : {0.3, 0.5, 0.8}) {
        Vec fit(x.size());
        // With no robustness passes, the one fit depends on distances alone, which is what the
        // direct version computes.
        EXPECT_FALSE(slowess(x.data(), y.data(), 12, f, 0, 0.0, fit.data()).stopped());
        const Vec ref = DirectLowessPass(x, y, f);
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(fit[i], ref[i], 1e-12) << f << " " << i;
    }
}

TEST(Lowess, RobustnessPassAgainstR) {
    // R: lowess(1:12, c(2,4,3,6,5,20,7,9,8,11,10,12), f=0.4, iter=1, delta=0)$y
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Vec y = {2, 4, 3, 6, 5, 20, 7, 9, 8, 11, 10, 12};
    const Vec r = {2.3481486226188126, 3.1409714130803108, 4.151279048025148,
                   5.2050984936268829, 5.0000000000000062, 6,
                   6.999999999999992,  8.3634252226241852, 9.1512790480251471,
                   9.8487209519748529, 10.859028586919688, 11.651851377381169};
    Vec fit(12);
    // The value 20 at x = 6 stands far above its neighbours. One robustness pass takes its
    // influence away, so the expected fit there is 6, in line with 5 and 7 beside it.
    EXPECT_FALSE(slowess(x.data(), y.data(), 12, 0.4, 1, 0.0, fit.data()).stopped());
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(fit[i], r[i], 1e-12) << i;
    // Ties share the fit; R: lowess(c(1,2,2,4,5,7,8,9,11,12),
    // c(2,4,3,6,5,7,9,8,11,10), f=0.5, iter=0, delta=0)$y
    const Vec tx = {1, 2, 2, 4, 5, 7, 8, 9, 11, 12}, ty = {2, 4, 3, 6, 5, 7, 9, 8, 11, 10};
    const Vec tr = {2.0719787161966572, 3.436704469193951,  3.436704469193951,  5.0948313466316364,
                    5.7339818631255266, 7.2093857352675146, 8.0384243640010951, 8.863614821379052,
                    10.019962479928438, 10.604646179296171};
    Vec tfit(10);
    EXPECT_FALSE(slowess(tx.data(), ty.data(), 10, 0.5, 0, 0.0, tfit.data()).stopped());
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(tfit[i], tr[i], 1e-12) << i;
    // Three tied x share one fit, the mean of their y; a zero median
    // residual leaves the other points their own values.
    // R: lowess(c(0,1,1,1,2,3), c(0,1,5,3,0,1), 0.3, iter = 1, delta = 0)$y
    const Vec ux = {0, 1, 1, 1, 2, 3}, uy = {0, 1, 5, 3, 0, 1};
    // Here floor(0.3 * 6) = 1 is raised to 2 neighbours. At x = 0 the second one lies at distance
    // h and gets weight 0, so the point keeps its own y. The tied points get (1 + 5 + 3) / 3 = 3;
    // the absolute residuals are 0, 0, 0, 0, 2, 2, with median 0.
    Vec ufit(6);
    EXPECT_FALSE(slowess(ux.data(), uy.data(), 6, 0.3, 1, 0.0, ufit.data()).stopped());
    EXPECT_EQ(ufit, (Vec{0, 3, 3, 3, 0, 1}));
}

TEST(Lowess, EdgeCases) {
    Vec one = {7}, out(1);
    EXPECT_FALSE(slowess(one.data(), one.data(), 1, 0.5, 1, 0.0, out.data()).stopped());
    EXPECT_EQ(out[0], 7);
    // A straight line is reproduced, also with a span below 2 points.
    const Vec x = {0, 1, 2, 3, 4, 5}, y = {1, 3, 5, 7, 9, 11};
    Vec fit(6);
    // A span of 0.01 gives floor(0.06) = 0 neighbours and must be raised to 2, while 1.0 uses all
    // six points. Residuals are zero up to rounding, so the robustness pass also meets a residual
    // scale near 0.
    for (double f : {0.01, 0.5, 1.0}) {
        EXPECT_FALSE(slowess(x.data(), y.data(), 6, f, 1, 0.0, fit.data()).stopped());
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(fit[i], y[i], 1e-12);
    }
}

// ---- local polynomials ----

TEST(LocalPolynomial, OneDimensionAgainstWeightedLeastSquares) {
    // R: coef(lm(y ~ I(x-g) [+ I((x-g)^2)], weights = 15/16 (1 - ((x-g)/1.2)^2)^2)),
    // x = c(0.3, 1.2, 0.7, 2.5, 1.9, 3.1, 2.2, 0.1, 1.5, 2.8) sorted here.
    Vec x = {0.3, 1.2, 0.7, 2.5, 1.9, 3.1, 2.2, 0.1, 1.5, 2.8};
    Vec y = {0.2, 1.1, 0.5, 0.4, 1.0, -0.1, 0.9, 0.15, 1.2, 0.2};
    std::vector<int> o(10);
    std::iota(o.begin(), o.end(), 0);
    // The data are passed in ascending x, with y carried along through the index vector.
    std::sort(o.begin(), o.end(), [&](int a, int b) { return x[a] < x[b]; });
    Vec xs(10), ys(10);
    for (int i = 0; i < 10; ++i) {
        xs[i] = x[o[i]];
        ys[i] = y[o[i]];
    }
    const Vec g = {0.5, 1.5, 2.5}, h = {1.2};
    // Each row belongs to one grid point. The columns are level and slope, and in p1 also the
    // coefficient of (x - g)^2 itself, which is half the second derivative.
    const double p0[3][2] = {{0.40595144325481675, 0.83196729725761198},
                             {1.0089871577331422, 0.01236603229078369},
                             {0.47695226775219424, -0.94937268792953977}};
    const double p1[3][3] = {{0.35606457596097996, 0.71397711973073497, 0.33375014688963223},
                             {1.1811320630057769, 0.10055704998797725, -0.8757917130014975},
                             {0.50146261771362755, -0.96735850615538288, -0.15099245796825228}};
    // With a single regressor there are no cross products, so both settings of the flag must give
    // the same coefficients.
    for (bool full : {true, false}) {
        Vec r0(3 * 2), r1(3 * 3);
        EXPECT_FALSE(LocalPolynomial(xs.data(), nullptr, g.data(), ys.data(), h.data(), 10, 3, 1, 0,
                                     1, 0, full, 0.0, r0.data())
                         .stopped());
        EXPECT_FALSE(LocalPolynomial(xs.data(), nullptr, g.data(), ys.data(), h.data(), 10, 3, 1, 0,
                                     1, 1, full, 0.0, r1.data())
                         .stopped());
        for (int gi = 0; gi < 3; ++gi) {
            // Results are stored by term: coefficient k of grid point gi is at k * 3 + gi, so the
            // three levels come first, then the three slopes.
            for (int k = 0; k < 2; ++k) EXPECT_NEAR(r0[k * 3 + gi], p0[gi][k], 1e-12);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(r1[k * 3 + gi], p1[gi][k], 1e-12);
        }
    }
}

TEST(LocalPolynomial, TwoDimensionsCrossProductsAndSquares) {
    // R: the lm of the data below with columns x, z, x^2, xz, z^2 (locpol) or
    // x, z, x^2, z^2 (locpoldis), product quartic weights, h = (0.6, 0.8).
    Vec x = {0.1, 0.5, 0.9, 0.2, 0.7, 0.4, 0.8, 0.3, 0.6, 0.55, 0.45, 0.35};
    Vec z = {0.3, 0.8, 0.2, 0.6, 0.9, 0.1, 0.5, 0.4, 0.7, 0.25, 0.65, 0.95};
    const std::int64_t n = 12;
    std::vector<int> o(n);
    std::iota(o.begin(), o.end(), 0);
    // Rows are ordered by the first coordinate alone; z and the response follow it through the
    // index vector.
    std::sort(o.begin(), o.end(), [&](int a, int b) { return x[a] < x[b]; });
    Vec X(2 * n), Y(n);
    for (std::int64_t i = 0; i < n; ++i) {
        // Here the two coordinates of a row are adjacent, unlike the column storage used for
        // KernelSums. G has the same layout: its grid points are (0.4, 0.5) and (0.6, 0.4).
        X[2 * i] = x[o[i]];
        X[2 * i + 1] = z[o[i]];
        Y[i] = x[o[i]] + 2 * z[o[i]] + 0.1 * std::sin(7 * x[o[i]] * z[o[i]]);
    }
    const Vec G = {0.4, 0.5, 0.6, 0.4}, H = {0.6, 0.8};
    const double full[2][6] = {{1.4849484488552964, 0.96641454234818958, 2.0195375847086248,
                                -0.28757845787150932, -0.81756043819950319, -0.26277980123402278},
                               {1.4825835576276474, 0.94094145784908656, 1.911197506672587,
                                -0.30478855068639255, -0.88833002979466091, -0.30752306666409374}};
    const double dis[2][5] = {{1.4844750868048397, 0.98394337209182847, 1.9740488458498151,
                               -0.41697531735372789, -0.29517204808815567},
                              {1.470631811861292, 0.95215609237870591, 1.9826747876138153,
                               0.0061569997624853386, -0.31364996196869127}};
    Vec rf(2 * 6), rd(2 * 5);
    // The term counts are 1 level + 2 slopes + 2 squares, plus 1 cross product in the full form.
    // They are asserted first because rf and rd are sized for exactly 6 and 5 terms per grid
    // point.
    ASSERT_EQ(LocalPolynomialTerms(2, 1, true), 6);
    ASSERT_EQ(LocalPolynomialTerms(2, 1, false), 5);
    EXPECT_FALSE(LocalPolynomial(X.data(), nullptr, G.data(), Y.data(), H.data(), n, 2, 2, 0, 1, 1,
                                 true, 0.0, rf.data())
                     .stopped());
    EXPECT_FALSE(LocalPolynomial(X.data(), nullptr, G.data(), Y.data(), H.data(), n, 2, 2, 0, 1, 1,
                                 false, 0.0, rd.data())
                     .stopped());
    for (int g = 0; g < 2; ++g) {
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(rf[k * 2 + g], full[g][k], 1e-10) << g << k;
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(rd[k * 2 + g], dis[g][k], 1e-10) << g << k;
    }
}

TEST(LocalPolynomial, EmptyWindowsAreNaNAndFurtherRegressorsEnterTheFit) {
    const Vec x = {0, 1, 2, 3, 10, 11, 12, 13};
    // The grid point 6.5 is 3.5 away from its nearest data, 3 and 10, so a bandwidth of 2 leaves
    // its window empty. The other two windows each hold four rows on y = 3 + 2x, with levels 6 and
    // 26.
    Vec y(8);
    for (int i = 0; i < 8; ++i) y[i] = 3 + 2 * x[i];
    const Vec g = {1.5, 6.5, 11.5}, h = {2};
    Vec r(3 * 2);
    EXPECT_FALSE(LocalPolynomial(x.data(), nullptr, g.data(), y.data(), h.data(), 8, 3, 1, 0, 1, 0,
                                 true, 0.0, r.data())
                     .stopped());
    EXPECT_NEAR(r[0], 6, 1e-12);    // level at 1.5
    EXPECT_NEAR(r[3], 2, 1e-12);    // slope
    EXPECT_TRUE(std::isnan(r[1]));  // no row within 2 of 6.5
    // With three grid points, r[4] is the slope belonging to 6.5: an empty window turns each of
    // its coefficients into NaN, not just the level.
    EXPECT_TRUE(std::isnan(r[4]));
    EXPECT_NEAR(r[2], 26, 1e-12);
    // y = 1 + x + 5 xd: with xd as a further column the level and slope are
    // those of 1 + x alone.
    const Vec xd = {0, 1, 0, 1, 1, 0, 1, 0};
    Vec y2(8);
    for (int i = 0; i < 8; ++i) y2[i] = 1 + x[i] + 5 * xd[i];
    EXPECT_FALSE(LocalPolynomial(x.data(), xd.data(), g.data(), y2.data(), h.data(), 8, 3, 1, 1, 1,
                                 0, false, 0.0, r.data())
                     .stopped());
    EXPECT_NEAR(r[0], 2.5, 1e-10);
    EXPECT_NEAR(r[3], 1, 1e-10);
}

// ---- smoothing spline ----

TEST(Spline, InterpolationAgainstTheNaturalSpline) {
    // R: splinefun(c(0,1,2.5,3,4.5,6), c(1,0,2,1.5,-1,0.5), method="natural")
    const Vec x = {0, 1, 2.5, 3, 4.5, 6}, y = {1, 0, 2, 1.5, -1, 0.5};
    Vec g2(6);
    // spline_ must run before splint_: it fills g2 with the second derivatives at the knots, which
    // the evaluation then takes together with x and y. A natural spline has zero second derivative
    // at both ends.
    spline_(x.data(), y.data(), g2.data(), 6);
    EXPECT_EQ(g2[0], 0);
    EXPECT_EQ(g2[5], 0);
    // The last three points are knots, where the spline must return the data values 1, 2 and 0.5;
    // 0 and 6 also test the two ends of the range.
    const Vec at = {0.5, 1.7, 2.75, 4, 5.9, 0, 2.5, 6};
    const Vec ref = {0.23291233283803869,
                     0.99407011171647108,
                     1.8506376919266962,
                     -0.42020252049969731,
                     0.32411292719167961,
                     1,
                     2,
                     0.5};
    // Unordered points and a NaN, by binary search.
    Vec pts = {at[4], at[0], at[3], at[1], at[2], at[5], at[6], at[7], kNaN};
    Vec out(pts.size());
    EXPECT_FALSE(splint_(x.data(), y.data(), g2.data(), 6, pts.data(), out.data(), 9).stopped());
    const Vec expect = {ref[4], ref[0], ref[3], ref[1], ref[2], ref[5], ref[6], ref[7]};
    // The NaN in ninth place has no reference value and is checked separately below.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expect[i], 1e-13) << i;
    EXPECT_TRUE(std::isnan(out[8]));
}

TEST(Spline, SmoothingSolvesThePenalisedEquations) {
    // For the fit yhat and second derivatives g: Q'yhat = R g (g the
    // interior values) and yhat = y - alpha W^-1 Q g.
    const Vec x = {0, 1, 2.5, 3, 4.5, 6, 7}, y0 = {1, 0, 2, 1.5, -1, 0.5, 2};
    const Vec w = {1, 2, 1, 0.5, 1, 3, 1};
    const std::int64_t m = 7;
    for (double alpha : {0.1, 1.0, 25.0}) {
        // splsm_ replaces y by the fit, so y0 keeps the data for the second set of equations.
        Vec y = y0, g2(m);
        splsm_(x.data(), y.data(), g2.data(), w.data(), m, alpha);
        Vec h(m - 1);
        for (int i = 0; i + 1 < m; ++i) h[i] = x[i + 1] - x[i];
        // One equation for each interior knot j + 1: the change in the slope of the fit across the
        // knot must equal the weighted sum of the three second derivatives around it. This ties g2
        // to the fit without using alpha.
        for (int j = 0; j + 2 < m; ++j) {
            const double qy = (y[j + 2] - y[j + 1]) / h[j + 1] - (y[j + 1] - y[j]) / h[j];
            const double rg =
                h[j] / 6 * g2[j] + (h[j] + h[j + 1]) / 3 * g2[j + 1] + h[j + 1] / 6 * g2[j + 2];
            EXPECT_NEAR(qy, rg, 1e-12) << alpha << " " << j;
        }
        for (int i = 0; i < m; ++i) {
            // (Q g)[i] with g2 = 0 at both ends.
            double qg = 0;
            // A knot has a term for each interval it borders, and the end knots have one neighbour
            // only, which the two conditions respect. At i = 0 the sum reduces to g2[1] / h[0].
            if (i >= 1) qg += g2[i - 1] / h[i - 1] - g2[i] / h[i - 1];
            if (i + 1 < m) qg += g2[i + 1] / h[i] - g2[i] / h[i];
            // The correction is divided by the weight, so for equal qg the knot with weight 0.5
            // moves six times as far from its data as the one with weight 3.
            EXPECT_NEAR(y[i], y0[i] - alpha * qg / w[i], 1e-12) << alpha << " " << i;
        }
    }
}

TEST(Spline, LargeAlphaGivesTheLeastSquaresLine) {
    // R: coef(lm(c(1,0,2,1.5,-1,0.5) ~ c(0,1,2.5,3,4.5,6)))
    const Vec x = {0, 1, 2.5, 3, 4.5, 6}, w(6, 1.0);
    Vec y = {1, 0, 2, 1.5, -1, 0.5}, g2(6);
    // A penalty this large forces the second derivatives towards 0, leaving a straight line; what
    // remains of the curvature shrinks about as 1 / alpha, which the 1e-7 tolerance allows for.
    splsm_(x.data(), y.data(), g2.data(), w.data(), 6, 1e9);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(y[i], 1.0547945205479456 - 0.13698630136986306 * x[i], 1e-7) << i;
    }
}

TEST(Spline, TiesAndAutomaticChoice) {
    Vec x = {1, 1, 2, 3, 3, 3, 4}, y = {1, 3, 5, 6, 7, 8, 2}, w = {1, 1, 1, 1, 1, 1, 1}, t(7);
    // tie compacts the arrays in place to one entry per distinct x, with y averaged and the
    // weights added: 6, 7, 8 at x = 3 become y = 7 with weight 3. t records what untie needs to
    // undo this.
    const std::int64_t m = tie(x.data(), y.data(), w.data(), t.data(), 7);
    ASSERT_EQ(m, 4);
    EXPECT_EQ((Vec{x[0], x[1], x[2], x[3]}), (Vec{1, 2, 3, 4}));
    EXPECT_NEAR(y[0], 2, 1e-15);
    EXPECT_NEAR(y[2], 7, 1e-15);
    EXPECT_EQ((Vec{w[0], w[1], w[2], w[3]}), (Vec{2, 1, 3, 1}));
    // Only the first four entries are input; the rest is room for the expanded result. Since the
    // expansion is in place, writing from the front would overwrite 20 with the second 10 before
    // it was read.
    Vec v = {10, 20, 30, 40, 0, 0, 0};
    EXPECT_EQ(untie(v.data(), t.data(), 4), 7);
    EXPECT_EQ(v, (Vec{10, 10, 20, 30, 30, 30, 40}));
    // The automatic fit is one of the fits with alpha = 1.1^-k: its
    // equations hold for that alpha, so Q'yhat = R g as above.
    const Vec xs = {0, 1, 2, 3, 4, 5, 6, 7}, ys = {0, 1.2, 1.9, 3.2, 3.8, 5.1, 6.2, 6.8},
              ws(8, 1.0);
    Vec fit = ys, g2(8);
    EXPECT_FALSE(splad_(xs.data(), fit.data(), g2.data(), ws.data(), 8).stopped());
    // These equations do not contain alpha, so the test need not know which one was chosen. With
    // unit spacing the factors are 1/6, 2/3 and 1/6.
    for (int j = 0; j + 2 < 8; ++j) {
        const double qy = (fit[j + 2] - fit[j + 1]) - (fit[j + 1] - fit[j]);
        const double rg = g2[j] / 6 + 2.0 / 3 * g2[j + 1] + g2[j + 2] / 6;
        EXPECT_NEAR(qy, rg, 1e-12);
    }
}

}  // namespace
}  // namespace zbl
