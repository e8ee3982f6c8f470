/*
 * Checks the order-statistic and covariance kernels on small column-major blocks held in plain
 * vectors and arrays. Thin wrappers with the kernels' own names assert that a run was not stopped
 * and hand back the value, so the tests read as plain function calls. The selection and median
 * kernels reorder their input in place, so tests that need the original data afterwards pass a
 * copy. Expected values come from a sorted copy, hand-worked numbers, R output, or a separate
 * two-pass covariance that skips rows by a keep mask.
 */
#include "descriptive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace zbl {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kernels without a stop test run to their end: their value, with the
// status checked.
double select(std::int64_t k, std::int64_t n, double* a) {
    double v = 0.0;
    // The zbl:: qualifier is needed: an unqualified call would find only this three-argument
    // wrapper, which hides the kernel of the same name.
    EXPECT_FALSE(zbl::select(k, n, a, &v).stopped());
    return v;
}

double ColumnMedian(double* a, std::int64_t n, bool lowerMiddle) {
    double m = 0.0;
    EXPECT_FALSE(zbl::ColumnMedian(a, n, lowerMiddle, &m).stopped());
    return m;
}

double ColumnMedianNaN(double* a, std::int64_t n, bool lowerMiddle) {
    double m = 0.0;
    EXPECT_FALSE(zbl::ColumnMedianNaN(a, n, lowerMiddle, &m).stopped());
    return m;
}

TEST(Select, EveryRankAgainstASortedCopy) {
    // Blocks with distinct values, ties, runs of one value, sorted and
    // reversed input: select(k) is the k-th element of the sorted copy and
    // leaves the block partitioned around position k - 1.
    std::mt19937 gen(7);
    std::vector<std::vector<double>> blocks = {
        {5},
        {2, 1},
        {3, 1, 2},
        {1, 1, 1, 1, 1, 1, 1},
        {2, 2, 1, 1, 2, 2, 1, 1, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
    };
    // Only five values are possible, so even the block of 11 must contain ties; the wide range
    // gives values that are practically all distinct.
    std::uniform_int_distribution<int> small(0, 4);
    std::uniform_real_distribution<double> wide(-1e3, 1e3);
    for (int len : {11, 50, 101}) {
        std::vector<double> a(len), b(len);
        for (int i = 0; i < len; ++i) {
            a[i] = small(gen);
            b[i] = wide(gen);
        }
        blocks.push_back(a);
        blocks.push_back(b);
    }
    for (const auto& block : blocks) {
        std::vector<double> sorted = block;
        std::sort(sorted.begin(), sorted.end());
        const std::int64_t n = static_cast<std::int64_t>(block.size());
        // k counts from 1, so rank k belongs at index k - 1. For {3, 1, 2} and k = 2 the value is
        // 2, with 1 before it and 3 after it.
        for (std::int64_t k = 1; k <= n; ++k) {
            // A fresh copy for each rank, since the previous call left its block partitioned and
            // would make the next one easier.
            std::vector<double> a = block;
            const double v = select(k, n, a.data());
            ASSERT_EQ(v, sorted[k - 1]) << "n " << n << " k " << k;
            EXPECT_EQ(a[k - 1], v);
            // Ties may fall on either side of the position, hence LE and GE rather than strict
            // comparisons.
            for (std::int64_t i = 0; i < k - 1; ++i) EXPECT_LE(a[i], v);
            for (std::int64_t i = k; i < n; ++i) EXPECT_GE(a[i], v);
            std::sort(a.begin(), a.end());
            EXPECT_EQ(a, sorted);  // only reordered
        }
    }
}

TEST(ColumnMedian, Cases) {
    // to100 runs from 100 down to 1 with middle values 50 and 51: mean 50.5, lower middle 50. to98
    // has middles 49 and 50, so 49.5 with either flag.
    std::vector<double> to100(100), to98(98);
    for (int i = 0; i < 100; ++i) to100[i] = 100 - i;
    for (int i = 0; i < 98; ++i) to98[i] = i + 1;
    struct Case {
        std::vector<double> column;
        bool lowerMiddle;
        double expected;  // hand-worked order statistics
    } cases[] =
        {
            {{4, 1, 3, 2}, false, 2.5},  {{3, 1, 2}, false, 2},
            {{3, 1, 2}, true, 2},        {{7}, false, 7},
            {{1, kNaN, 3}, false, kNaN}, {to100, false, 50.5},
            {to100, true, 50},   // lower middle from 100 values on
            {to98, true, 49.5},  // below 100 values the flag is ignored
            {to98, false, 49.5},
        };
    for (const auto& c : cases) {
        std::vector<double> a = c.column;
        const double m = ColumnMedian(a.data(), static_cast<std::int64_t>(a.size()), c.lowerMiddle);
        // NaN never equals itself, so it needs its own branch; the sorts below also require input
        // without NaN, which has no valid order under <.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(m));
        } else {
            EXPECT_EQ(m, c.expected) << "n " << a.size();
            // Sorting both sides compares contents regardless of order: the kernel may move values
            // but not lose or overwrite any.
            std::vector<double> s1 = a, s2 = c.column;
            std::sort(s1.begin(), s1.end());
            std::sort(s2.begin(), s2.end());
            EXPECT_EQ(s1, s2);
        }
    }
}

TEST(ColumnMedianNaN, SkipsMissingValues) {
    std::vector<double> a = {kNaN, 5, kNaN};
    EXPECT_EQ(ColumnMedianNaN(a.data(), 3, false), 5);
    EXPECT_EQ(a[0], 5);  // numbers first
    EXPECT_TRUE(std::isnan(a[1]) && std::isnan(a[2]));

    // The four numbers 4, 1, 3, 2 remain, and their middle pair 2 and 3 averages to 2.5.
    std::vector<double> b = {4, kNaN, 1, 3, kNaN, 2};
    EXPECT_EQ(ColumnMedianNaN(b.data(), 6, false), 2.5);
    std::vector<double> c = {kNaN, kNaN};
    EXPECT_TRUE(std::isnan(ColumnMedianNaN(c.data(), 2, false)));
}

// Two-pass covariance of two columns over the rows that keep[i] admits,
// written out independently of the kernel.
double Reference(const std::vector<double>& a, const std::vector<double>& b,
                 const std::vector<bool>& keep) {
    double sa = 0, sb = 0;
    int c = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (keep[i]) sa += a[i], sb += b[i], ++c;
    // The divisor is c - 1, so fewer than two kept rows have no covariance.
    if (c < 2) return kNaN;
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (keep[i]) s += (a[i] - sa / c) * (b[i] - sb / c);
    return s / (c - 1);
}

TEST(Covariance, LayerWithAndWithoutFlags) {
    // R: x <- matrix(c(1,2,4,7, 3,1,4,1, 2,7,1,8), 4, 3); cov(x)
    const double x[] = {1, 2, 4, 7, 3, 1, 4, 1, 2, 7, 1, 8};
    const double rcov[] = {7.0,
                           -1.1666666666666667,
                           4.333333333333333,
                           -1.1666666666666667,
                           2.25,
                           -5.166666666666667,
                           4.333333333333333,
                           -5.166666666666667,
                           12.333333333333334};
    double out[9];
    EXPECT_FALSE(CovarianceLayer(x, 4, 3, nullptr, out).stopped());
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], rcov[k], 1e-14) << k;

    // Row 2 of column 1 flagged: R: cov(x[-2, 1], x[-2, ]) gives 9, -3, 9 for
    // the entries (1, j); the other entries keep every row.
    std::int32_t flags[12] = {};
    // Column-major index 1 is row 2 of column 1. Without that row column 1 is 1, 4, 7 with mean 4,
    // so its variance is (9 + 0 + 9) / 2 = 9.
    flags[1] = 1;
    EXPECT_FALSE(CovarianceLayer(x, 4, 3, flags, out).stopped());
    const double expected[] = {
        9, -3, 9, -3, 2.25, -5.166666666666667, 9, -5.166666666666667, 12.333333333333334};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], expected[k], 1e-14) << k;

    // Every row of column 3 flagged: NaN in its row and column.
    std::int32_t col3[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_FALSE(CovarianceLayer(x, 4, 3, col3, out).stopped());
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(std::isnan(out[a + 3 * b]), a == 2 || b == 2) << a << "," << b;

    // One row: NaN everywhere.
    EXPECT_FALSE(CovarianceLayer(x, 1, 1, nullptr, out).stopped());
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Covariance, NaNRowsLeftOutPairByPair) {
    const std::vector<double> c0 = {1, kNaN, 4, 7, 2}, c1 = {3, 1, kNaN, 1, 5},
                              c2 = {2, 7, 1, 8, 0};
    // Columns are laid end to end, giving the 5 x 3 column-major layer the kernel reads.
    std::vector<double> x;
    for (const auto* c : {&c0, &c1, &c2}) x.insert(x.end(), c->begin(), c->end());
    double out[9];
    EXPECT_FALSE(CovarianceLayerNaN(x.data(), 5, 3, out).stopped());
    const std::vector<const std::vector<double>*> cols = {&c0, &c1, &c2};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            // The mask is rebuilt for each pair: columns 0 and 1 share rows 0, 3 and 4, while
            // columns 0 and 2 also keep row 2. Dropping incomplete rows once for the whole layer
            // would give different results.
            std::vector<bool> keep(5);
            for (int i = 0; i < 5; ++i)
                keep[i] = !std::isnan((*cols[a])[i]) && !std::isnan((*cols[b])[i]);
            EXPECT_NEAR(out[a + 3 * b], Reference(*cols[a], *cols[b], keep), 1e-14);
        }
    }
}

}  // namespace
}  // namespace zbl
