/*
 * Checks the pairwise distances, k-means and agglomerative clustering, partly against slow direct
 * implementations and partly on data small enough to work by hand. Data matrices are stored by
 * column, object and cluster numbers start at 1, and pair distances are packed as (1,2), (1,3),
 * ..., (2,3), .... Agglomeration takes such a packed vector and fills a merge sequence, from which
 * the partition and the tree coding are then derived. The kernels overwrite their arguments, so
 * tests that call them repeatedly renew the labels, distances or weights where a fresh start
 * matters.
 */
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "agglom.h"
#include "distance.h"
#include "kmeans.h"

namespace zbl {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values are drawn column by column from a seeded generator. The distribution's output may differ
// between standard libraries, so tests compare against a reference computed from the same data and
// not against stored numbers.
std::vector<double> RandomMatrix(std::int64_t n, std::int64_t p, unsigned seed, double lo = 0,
                                 double hi = 3) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> x(static_cast<std::size_t>(n * p));
    for (double& v : x) v = u(gen);
    return x;
}

// ---- distances: every measure against its formula written out directly ----

double Direct(const std::vector<double>& x, std::int64_t n, std::int64_t p, int m,
              const std::vector<double>& w, std::int64_t i, std::int64_t j) {
    // Column k starts at k * n, so row r of it is at k * n + r.
    auto X = [&](std::int64_t r, std::int64_t k) { return x[k * n + r]; };
    double W = 0, T = 0, ri = 0, rj = 0;
    std::vector<double> c(p, 0.0);
    // First pass: the weight total W, the sums ri and rj of the two rows, the column sums c and
    // the grand total T. c and T run over all n rows, so the chi-square measure of one pair
    // depends on the whole matrix.
    for (std::int64_t k = 0; k < p; ++k) {
        W += w[k];
        ri += X(i, k);
        rj += X(j, k);
        for (std::int64_t r = 0; r < n; ++r) c[k] += X(r, k), T += X(r, k);
    }
    double a2 = 0, b2 = 0, ab = 0, e = 0, l1 = 0, mx = 0, chi = 0, both = 0, one = 0;
    for (std::int64_t k = 0; k < p; ++k) {
        const double a = X(i, k), b = X(j, k);
        a2 += a * a, b2 += b * b, ab += a * b;
        e += w[k] * (a - b) * (a - b);
        l1 += w[k] * std::fabs(a - b);
        mx = std::max(mx, w[k] * std::fabs(a - b));
        chi += T * std::pow(a / ri - b / rj, 2) / c[k];
        // A value counts as present from 1 upwards, so 0.99 is absent. The last three measures
        // depend on the data through these two flags alone.
        const bool pa = a >= 1, pb = b >= 1;
        if (pa && pb) both += w[k];
        if (pa != pb) one += w[k];
    }
    switch (m) {
        case 1:
            return std::sqrt(e);
        case 2:
            return l1;
        case 3:
            return mx;
        case 4:
            // Two minus twice the cosine: 0 for parallel rows, 2 for orthogonal ones, 4 for
            // opposite ones. A zero row would give 0/0 here, so that case is tested separately
            // with fixed numbers.
            return 2 - 2 * ab / std::sqrt(a2 * b2);
        case 5:
            // The factors of T cancel, leaving ri * rj / (ri + rj) times the sum of squared
            // profile differences, each divided by its column sum.
            return chi * ri * rj / (T * T) / ((ri + rj) / T);
        case 6:
            // Mismatches count double against the agreements: with W = 2 and one = 1 this is 2/3,
            // where plain matching gives 1/2.
            return 2 * one / (W + one);
        case 7:
            // Columns absent from both rows drop out of the denominator.
            return one / (one + both);
        default:
            return one / W;
    }
}

TEST(Distance, EveryMeasureMatchesItsFormula) {
    const std::int64_t n = 6, p = 4;
    // The lower bound 0.1 keeps row sums, column sums and norms above 0, while the range on both
    // sides of 1 yields present and absent values.
    const std::vector<double> x = RandomMatrix(n, p, 3, 0.1, 3.0);
    const std::vector<double> w = {1.0, 0.5, 2.0, 1.5};
    // Measures 4 and 5 do not use w in the reference, so the kernel gets unit weights for them;
    // the other six get the uneven ones.
    for (int m = 1; m <= 8; ++m) {
        std::vector<double> d(n * (n - 1) / 2);
        EXPECT_FALSE(
            PackedDistances(x.data(), n, p, m,
                            (m == 4 || m == 5) ? std::vector<double>(p, 1.0).data() : w.data(),
                            d.data())
                .stopped());
        // q follows the packing order, with j running fastest: for six rows, pair (0,1) is at 0
        // and (1,2) at 5.
        std::size_t q = 0;
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = i + 1; j < n; ++j, ++q)
                EXPECT_NEAR(
                    d[q],
                    Direct(x, n, p, m, (m == 4 || m == 5) ? std::vector<double>(p, 1.0) : w, i, j),
                    1e-12)
                    << "measure " << m << " pair " << i << "," << j;
    }
}

TEST(Distance, EdgeCases) {
    // Rows (0, 0), (0, 0), (1, 0.99), (1, 0): a zero row against any row has
    // cosine distance 4; no present value gives Tanimoto 1; 0.99 is absent.
    const std::vector<double> x = {0, 0, 1, 1, 0, 0, 0.99, 0};
    const std::vector<double> w = {1, 1};
    // Four rows make six pairs: d[0] is rows 0 and 1, d[1] rows 0 and 2, d[5] rows 2 and 3.
    std::vector<double> d(6);
    EXPECT_FALSE(PackedDistances(x.data(), 4, 2, kDistCosine, w.data(), d.data()).stopped());
    EXPECT_EQ(d[0], 4.0);
    EXPECT_EQ(d[1], 4.0);
    EXPECT_FALSE(PackedDistances(x.data(), 4, 2, kDistTanimoto, w.data(), d.data()).stopped());
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[5], 0.0);  // (1, 0.99) and (1, 0): both present in column 1 only
    EXPECT_FALSE(PackedDistances(x.data(), 4, 2, kDistMatching, w.data(), d.data()).stopped());
    EXPECT_EQ(d[1], 0.5);  // (0, 0) against (1, .99): one mismatch of two
    // Weights 2 and 0: the city block counts only the first column, twice.
    const std::vector<double> w20 = {2, 0};
    EXPECT_FALSE(PackedDistances(x.data(), 4, 2, kDistCityBlock, w20.data(), d.data()).stopped());
    EXPECT_EQ(d[1], 2.0);
    // A NaN term never raises the maximum.
    const std::vector<double> y = {0, 1, kNaN, 5};
    // By column, y holds the rows (0, NaN) and (1, 5), so the differences are 1 and NaN and the
    // maximum stays 1.
    EXPECT_FALSE(PackedDistances(y.data(), 2, 2, kDistMaximum, w.data(), d.data()).stopped());
    EXPECT_EQ(d[0], 1.0);
}

// ---- k-means ----

double Criterion(const std::vector<double>& x, std::int64_t n, std::int64_t p,
                 const std::vector<std::int32_t>& g, std::int64_t k) {
    // Sum of squared deviations from the cluster means, with each object counted once; it fits the
    // kernel's aim here because the test uses unit weights. Objects with a label outside 1..k add
    // nothing.
    double total = 0;
    for (std::int64_t c = 1; c <= k; ++c) {
        for (std::int64_t j = 0; j < p; ++j) {
            double s = 0, cnt = 0;
            for (std::int64_t i = 0; i < n; ++i)
                if (g[i] == c) s += x[j * n + i], ++cnt;
            // An empty cluster has no mean and contributes nothing.
            if (cnt == 0) continue;
            for (std::int64_t i = 0; i < n; ++i)
                if (g[i] == c) total += std::pow(x[j * n + i] - s / cnt, 2);
        }
    }
    return total;
}

TEST(KMeans, EveryVariantStopsAndNeverWorsensTheCriterion) {
    const std::int64_t n = 60, p = 2, k = 3;
    const std::vector<double> x = RandomMatrix(n, p, 7, 0, 10);
    const std::vector<double> m(n, 1.0), w(p, 1.0);
    for (std::int64_t control : {0, 100, 10000, 10005, -1, -5, 20000, 20003, -20000, -20002}) {
        std::vector<std::int32_t> g(n);
        // Labels cycle 1, 2, 3 regardless of position, a poor start that leaves room for moves. It
        // is rebuilt for each control value so that all variants begin alike.
        for (std::int64_t i = 0; i < n; ++i) g[i] = static_cast<std::int32_t>(i % k + 1);
        const double before = Criterion(x, n, p, g, k);
        std::vector<double> V(k * p), S(k), M(k * p);
        EXPECT_FALSE(KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), w.data(), M.data(), n,
                            p, k, control)
                         .stopped());
        const double after = Criterion(x, n, p, g, k);
        // Equality is allowed, as a variant may find nothing to move; the slack absorbs rounding
        // in the two sums.
        EXPECT_LE(after, before + 1e-9) << control;
        // Reported statistics agree with the partition.
        for (std::int64_t c = 1; c <= k; ++c) {
            double cnt = 0, sum = 0;
            // x[i] reads the first column only, which matches M[c - 1], the first column of the k
            // by p matrix of centres.
            for (std::int64_t i = 0; i < n; ++i)
                if (g[i] == c) ++cnt, sum += x[i];
            // Unit weights add up to whole numbers, so the comparison can be exact.
            EXPECT_EQ(S[c - 1], cnt) << control;
            // An emptied cluster reports a NaN centre, which would fail a comparison.
            if (cnt > 0) {
                EXPECT_NEAR(M[c - 1], sum / cnt, 1e-12) << control;
            }
        }
    }
}

TEST(KMeans, LocalOptimumIsKeptWithExactStatistics) {
    // Two tight groups: no move; means and variances (divisor the weight).
    const std::vector<double> x = {0, 1, 2, 10, 11};
    std::vector<std::int32_t> g = {1, 1, 1, 2, 2};
    const std::vector<double> m(5, 1.0), w(1, 1.0);
    std::vector<double> V(2), S(2), M(2);
    EXPECT_FALSE(
        KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), w.data(), M.data(), 5, 1, 2, 100)
            .stopped());
    EXPECT_EQ(g, (std::vector<std::int32_t>{1, 1, 1, 2, 2}));
    EXPECT_NEAR(M[0], 1.0, 1e-15);
    EXPECT_NEAR(M[1], 10.5, 1e-15);
    // Squared deviations 1, 0, 1 over weight 3 give 2/3; in the second group 0.25 + 0.25 over 2
    // gives 0.25. A divisor of weight minus 1 would give 1 and 0.5.
    EXPECT_NEAR(V[0], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(V[1], 0.25, 1e-15);
    EXPECT_EQ(S[0], 3.0);
    EXPECT_EQ(S[1], 2.0);
}

TEST(KMeans, ClassificationJoinsNearestCentreTiesToHigherCluster) {
    // Labels 1, 1, 2, 2, 0: centres 1 and 5; the object at 3 is equally near
    // both and goes to cluster 2; the one at 1.5 would go to cluster 1.
    const std::vector<double> x = {0, 2, 4, 6, 3};
    // Label 0 marks an object that belongs to no cluster yet, so it has no share in the starting
    // centres.
    std::vector<std::int32_t> g = {1, 1, 2, 2, 0};
    const std::vector<double> m(5, 1.0), w(1, 1.0);
    std::vector<double> V(2), S(2), M(2);
    EXPECT_FALSE(
        KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), w.data(), M.data(), 5, 1, 2, 30000)
            .stopped());
    EXPECT_EQ(g[4], 2);
    const std::vector<double> y = {0, 2, 4, 6, 1.5};
    // The first call has written a cluster into g[4], so the labels are set back before the
    // second.
    g = {1, 1, 2, 2, 0};
    EXPECT_FALSE(
        KMeans(g.data(), y.data(), m.data(), V.data(), S.data(), w.data(), M.data(), 5, 1, 2, 30000)
            .stopped());
    EXPECT_EQ(g[4], 1);
}

TEST(KMeans, EmptiedClusterEndsWithNaNStatisticsAndWeightZero) {
    // Batch nearest centre: cluster 2 = {1.5, 8.5} (centre 5) loses both its
    // objects in one pass, to the centres 1 and 9; it is then empty, takes no
    // one, and reports weight 0 with NaN centre and variance.
    const std::vector<double> x = {0, 2, 8, 10, 1.5, 8.5};
    std::vector<std::int32_t> g = {1, 1, 3, 3, 2, 2};
    const std::vector<double> m(6, 1.0), w(1, 1.0);
    std::vector<double> V(3), S(3), M(3);
    EXPECT_FALSE(
        KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), w.data(), M.data(), 6, 1, 3, -1)
            .stopped());
    // 1.5 is 0.5 away from centre 1 but 3.5 from its own centre 5, and 8.5 is likewise 0.5 from
    // centre 9, so both leave.
    EXPECT_EQ(g, (std::vector<std::int32_t>{1, 1, 3, 3, 1, 3}));
    EXPECT_EQ(S[1], 0.0);
    EXPECT_TRUE(std::isnan(M[1]));
    EXPECT_TRUE(std::isnan(V[1]));
    EXPECT_EQ(S[0], 3.0);
    // Zero object weights are accepted and give finite statistics.
    const std::vector<double> y = {0, 0.2, 0.4, 9};
    // The zero weight sits beside an object of weight 1, so cluster 1 starts with a positive total
    // to divide by.
    const std::vector<double> m0 = {1, 0, 1, 1};
    g = {1, 1, 2, 2};
    std::vector<double> V2(2), S2(2), M2(2);
    EXPECT_FALSE(KMeans(g.data(), y.data(), m0.data(), V2.data(), S2.data(), w.data(), M2.data(), 4,
                        1, 2, 100)
                     .stopped());
    EXPECT_TRUE(std::isfinite(V2[0]) && std::isfinite(V2[1]));
}

// ---- hierarchical clustering ----

// A direct implementation of the merging: full scan in row order, update by
// the Lance-Williams formula of each method; no row minima.
void ReferenceMerges(std::vector<double> d, std::vector<double> w, std::int64_t n, int method,
                     double alpha, std::vector<std::int32_t>& A, std::vector<std::int32_t>& B,
                     std::vector<double>& H) {
    // The packed vector holds each pair once with i < j, hence the swap. The result is a
    // reference, so updates write into the vector; i and j must differ.
    auto at = [&](std::int64_t i, std::int64_t j) -> double& {
        if (i > j) std::swap(i, j);
        return d[PackedIndex(i, j, n)];
    };
    // Ward works on distances scaled by wi * wj / (wi + wj), which for unit weights is one half.
    // This must precede the first search, since heights are taken from the scaled values.
    if (method == 7)
        for (std::int64_t i = 1; i <= n; ++i)
            for (std::int64_t j = i + 1; j <= n; ++j)
                at(i, j) = at(i, j) * w[i - 1] * w[j - 1] / (w[i - 1] + w[j - 1]);
    // Index 0 is unused because objects are numbered from 1.
    std::vector<bool> act(n + 1, true);
    for (std::int64_t s = 1; s < n; ++s) {
        double best = DBL_MAX;
        std::int64_t a = 0, b = 0;
        // The negated test lets an equal distance replace the candidate, so the last of several
        // tied pairs in row order wins. A NaN on either side also replaces it, since comparisons
        // with NaN are false.
        for (std::int64_t i = 1; i <= n; ++i)
            for (std::int64_t j = i + 1; j <= n; ++j)
                if (act[i] && act[j] && !(at(i, j) - best > 0)) best = at(i, j), a = i, b = j;
        // The loop gives a < b, so the merged cluster keeps the smaller number and b retires.
        A.push_back(a), B.push_back(b), H.push_back(best);
        act[b] = false;
        // The update formulas need the weights from before the merge, so they are saved before w[a
        // - 1] takes the sum.
        const double wa = w[a - 1], wb = w[b - 1];
        w[a - 1] = wa + wb;
        for (std::int64_t k = 1; k <= n; ++k) {
            if (!act[k] || k == a) continue;
            // Both old distances are read before at(a, k) is overwritten. Row b still holds valid
            // values, as a retired cluster is no longer updated.
            const double x = at(a, k), y = at(b, k), h = best, wk = w[k - 1];
            double v;
            switch (method) {
                case 1:
                    v = std::min(x, y);
                    break;
                case 2:
                    v = std::max(x, y);
                    break;
                case 3:
                    v = (x + y) / 2;
                    break;
                case 4:
                    // This is the weighted formula of method 6 with wa = wb, where wa * wb / (wa +
                    // wb)^2 becomes 1/4.
                    v = (x + y) / 2 - h / 4;
                    break;
                case 5:
                    v = (wa * x + wb * y) / (wa + wb);
                    break;
                case 6:
                    v = (wa * x + wb * y) / (wa + wb) - wa * wb * h / ((wa + wb) * (wa + wb));
                    break;
                case 7:
                    v = ((wa + wk) * x + (wb + wk) * y - wk * h) / (wa + wb + wk);
                    break;
                default:
                    // With the test's alpha of -0.15 this is 0.575 * (x + y) - 0.15 * h; alpha = 0
                    // would reduce it to method 3.
                    v = (1 - alpha) / 2 * (x + y) + alpha * h;
                    break;
            }
            at(a, k) = v;
        }
    }
}

TEST(Agglom, EveryMethodMatchesADirectImplementation) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::int64_t n = 25;
        std::vector<double> d = RandomMatrix(n * (n - 1) / 2, 1, seed, 0, 10);
        // Rounding down leaves whole numbers below 10 for 300 pairs, so the order in which equal
        // distances are taken decides the merges and must agree with the reference.
        if (seed % 2 == 0)  // many ties
            for (double& v : d) v = std::floor(v);
        std::vector<double> w = RandomMatrix(n, 1, seed + 100, 0.5, 2);
        for (int method = 1; method <= 8; ++method) {
            std::vector<std::int32_t> A, B;
            std::vector<double> H;
            ReferenceMerges(d, w, n, method, -0.15, A, B, H);
            // Agglomerate works in place, so each method gets its own copies; the reference takes
            // its vectors by value.
            std::vector<double> dd = d, ww = w;
            MergeSequence seq;
            ASSERT_EQ(Agglomerate(dd.data(), ww.data(), n, method, -0.15, 2, nullptr, seq).code(),
                      0);
            // n objects give n - 1 merges. The pairs must agree exactly at each step, since one
            // different choice would change the distances of all following steps.
            for (std::int64_t s = 0; s + 1 < n; ++s) {
                EXPECT_EQ(seq.a[s], A[s])
                    << "method " << method << " seed " << seed << " step " << s;
                EXPECT_EQ(seq.b[s], B[s])
                    << "method " << method << " seed " << seed << " step " << s;
                // Heights may differ by rounding, as the kernel need not evaluate its updates in
                // the same order. The bound is relative for large heights and absolute below 1.
                EXPECT_NEAR(seq.h[s], H[s], 1e-12 * std::max(1.0, std::fabs(H[s]))) << method;
            }
        }
    }
}

TEST(Agglom, ThreeObjectHeightsPerMethod) {
    // d(1,2) = 1, d(1,3) = 4, d(2,3) = 2: (1,2) at 1, then (1,3) at the
    // method's update of 4 and 2.
    const struct {
        int method;
        double second;
    } cases[] = {{kLinkSingle, 2}, {kLinkComplete, 4}, {kLinkMean, 3}, {kLinkMedian, 2.75}};
    // From 4 and 2, the mean is 3 and the median method subtracts a quarter of the first height: 3
    // - 1/4 = 2.75. All these numbers are exact in binary, which permits EXPECT_EQ.
    for (const auto& c : cases) {
        std::vector<double> d = {1, 4, 2}, w = {1, 1, 1};
        MergeSequence seq;
        ASSERT_EQ(Agglomerate(d.data(), w.data(), 3, c.method, 0, 2, nullptr, seq).code(), 0);
        EXPECT_EQ(seq.a[0], 1);
        EXPECT_EQ(seq.b[0], 2);
        EXPECT_EQ(seq.h[0], 1.0);
        EXPECT_EQ(seq.a[1], 1);
        EXPECT_EQ(seq.b[1], 3);
        EXPECT_EQ(seq.h[1], c.second) << c.method;
    }
    // Ward with unit weights: the first height is half the smallest distance.
    std::vector<double> d = {1, 4, 2}, w = {1, 1, 1};
    MergeSequence seq;
    EXPECT_FALSE(Agglomerate(d.data(), w.data(), 3, kLinkWard, 0, 2, nullptr, seq).stopped());
    EXPECT_EQ(seq.h[0], 0.5);
}

TEST(Agglom, InfiniteDistancesOnlyStopAndNaNIsTakenAsSmallest) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> d = {1, inf, inf}, w = {1, 1, 1};
    MergeSequence seq;
    // Objects 1 and 2 can merge at 1, but the distance to object 3 remains infinite, so there is
    // no finite candidate for the second merge.
    EXPECT_EQ(Agglomerate(d.data(), w.data(), 3, kLinkSingle, 0, 2, nullptr, seq).code(), 1);
    // A NaN replaces the candidate and every later pair replaces it: (2,3).
    std::vector<double> e = {1, kNaN, 5}, v = {1, 1, 1};
    ASSERT_EQ(Agglomerate(e.data(), v.data(), 3, kLinkSingle, 0, 2, nullptr, seq).code(), 0);
    // The scan holds 1, then NaN because NaN - 1 > 0 is false, then 5 because 5 - NaN > 0 is
    // false, which leaves the pair (2,3).
    EXPECT_EQ(seq.a[0], 2);
    EXPECT_EQ(seq.b[0], 3);
}

// A raised stop flag ends the merges and the exchange passes at once.
TEST(Cluster, StopTestEndsAgglomerationAndKMeans) {
    InterruptFlag flag{1};
    std::vector<double> d = {1, 4, 2}, w = {1, 1, 1};
    MergeSequence seq;
    EXPECT_EQ(Agglomerate(d.data(), w.data(), 3, kLinkSingle, 0, 2, nullptr, seq, StopTest(&flag)),
              kStopped);
    const std::vector<double> x = {0, 1, 10, 11, 12}, m(5, 1.0), one(1, 1.0);
    std::vector<std::int32_t> g = {1, 2, 1, 2, 2};
    std::vector<double> V(2), S(2), M(2);
    EXPECT_EQ(KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), one.data(), M.data(), 5, 1,
                     2, 100, StopTest(&flag)),
              kStopped);
    // With the flag lowered, the same StopTest construction lets the run finish. It starts from
    // the labels the stopped call left in g.
    flag = 0;
    EXPECT_EQ(KMeans(g.data(), x.data(), m.data(), V.data(), S.data(), one.data(), M.data(), 5, 1,
                     2, 100, StopTest(&flag))
                  .code(),
              0);
    // The two groups on the line, whatever their numbers.
    EXPECT_TRUE(g[0] == g[1] && g[2] == g[3] && g[3] == g[4] && g[0] != g[2]);

    // Within a pass the test is asked per block of distances: of 300,000
    // objects in 50 clusters (1.5*10^7 distances a pass), a stop at the
    // second question ends the first pass early, and the objects of its
    // second half keep their (arbitrary) first clusters.
    const std::int64_t big = 300000, clusters = 50;
    std::vector<double> xs(big), ms(big, 1.0), ws(1, 1.0);
    std::vector<std::int32_t> gs(big);
    for (std::int64_t i = 0; i < big; ++i) {
        // 7919 shares no factor with 300,000, so the positions are a permutation of 0 to 299,999
        // without ties.
        xs[i] = static_cast<double>((i * 7919) % big);
        // 31 shares no factor with 50, so each cluster starts with 6,000 objects scattered over
        // the line, and a pass that ran on would move many of them.
        gs[i] = static_cast<std::int32_t>(1 + (i * 31) % clusters);
    }
    const std::vector<std::int32_t> first = gs;
    std::vector<double> Vs(clusters), Ss(clusters), Ms(clusters);
    StopCounter counter;
    counter.stopAt = 2;
    EXPECT_EQ(KMeans(gs.data(), xs.data(), ms.data(), Vs.data(), Ss.data(), ws.data(), Ms.data(),
                     big, 1, clusters, 100, StopTest(&counter)),
              kStopped);
    // An exact count: once told to stop, the kernel must not ask again.
    EXPECT_EQ(counter.asked.load(), 2);
    std::int64_t moved = 0;
    // Counts the changed labels; the comparison adds 1 for each object that moved.
    for (std::int64_t i = big / 2; i < big; ++i) moved += gs[i] != first[i];
    EXPECT_EQ(moved, 0);
}

TEST(Agglom, SnapshotPartitionAndTreeCoding) {
    // Objects on a line at 0, 1, 5, 6, 20.
    const std::vector<double> pos = {0, 1, 5, 6, 20};
    const std::int64_t n = 5;
    std::vector<double> d;
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = i + 1; j < n; ++j) d.push_back(std::fabs(pos[i] - pos[j]));
    // Three remaining clusters have three pair distances, which sets the size of snap. The 3
    // passed to Agglomerate asks for the snapshot at that stage.
    std::vector<double> w(n, 1.0), snap(3);
    MergeSequence seq;
    // Single linkage takes the closest members: 5 - 1 = 4 between the pairs, 20 - 1 = 19 and 20 -
    // 6 = 14 to the last object.
    ASSERT_EQ(Agglomerate(d.data(), w.data(), n, kLinkSingle, 0, 3, snap.data(), seq).code(), 0);
    // Three clusters {1,2}, {3,4}, {5}: single-link distances 4, 19, 14.
    EXPECT_EQ(snap, (std::vector<double>{4, 19, 14}));
    std::vector<std::int32_t> g(n);
    Partition(seq, n, 3, g.data());
    EXPECT_EQ(g, (std::vector<std::int32_t>{1, 1, 2, 2, 3}));
    // One more merge, at height 4, joins the two pairs; object 5 stays alone and its label drops
    // from 3 to 2.
    Partition(seq, n, 2, g.data());
    EXPECT_EQ(g, (std::vector<std::int32_t>{1, 1, 1, 1, 2}));

    // The coding example: merges (1,2) at 1, then (1,3) at 2.
    const std::int32_t a[] = {1, 1}, b[] = {2, 3};
    const double h[] = {1, 2};
    // Six rows by two columns, stored by column. The first column begins with the heights from the
    // last merge back, 2 and then 1.
    std::vector<double> code(12);
    TreeCoding(a, b, h, 2, 3, code.data());
    const std::vector<double> col2(code.begin() + 6, code.end());
    EXPECT_EQ(code[0], 2.0);
    EXPECT_EQ(code[1], 1.0);
    // NaN is unequal to itself, so the padding needs isnan and cannot be part of a vector
    // comparison like the one for the second column.
    for (int r = 2; r < 6; ++r) EXPECT_TRUE(std::isnan(code[r])) << r;
    EXPECT_EQ(col2, (std::vector<double>{0, 0, 1, 2, 3, 0}));
}

TEST(Agglom, DecreasingHeightsAreRaised) {
    // Median linkage can lower a height; the partition raises it and all
    // later heights by 1 + 2^-20 so that the order of merges is kept.
    MergeSequence seq;
    // Four objects make three merges; the fourth entry is padding and must still be 0 afterwards.
    seq.a = {1, 1, 1, 0};
    seq.b = {2, 3, 4, 0};
    seq.h = {2.0, 1.5, 3.0, 0.0};
    std::vector<std::int32_t> g(4);
    Partition(seq, 4, 2, g.data());
    EXPECT_EQ(seq.h[1], 1.5 * 1.0000009536743164);
    // 3.0 was already in order after 2.0, yet it takes the same factor because it follows the
    // lowered height.
    EXPECT_EQ(seq.h[2], 3.0 * 1.0000009536743164);
    EXPECT_EQ(seq.h[3], 0.0);
}

}  // namespace
}  // namespace zbl
