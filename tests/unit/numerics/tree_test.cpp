/*
 * Checks GrowRegressionTree against a slow recursive reference on random data and against small
 * trees worked by hand, then checks the points LayoutTree produces. Trees are flat arrays in
 * preorder: a node is followed by its whole left subtree, then its right one, and NaN in vec marks
 * a leaf. The reference fills its arrays in that same order, so the two results can be compared
 * entry by entry. The layout tests feed similar preorder codes and compare coordinates, breaks and
 * node indices.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cart.h"
#include "treelayout.h"

namespace zbl {
namespace {

// NaN compares unequal even to itself, so entries that may hold it are tested with isnan, not
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- regression trees ----

// A direct recursive implementation of the tree growth on ordered variables:
// for every node, every variable and every cut between distinct member
// values, the two sides' sums of squares by two passes; the first strictly
// smallest total wins.
struct RefTree {
    // Held by reference, so the caller's vectors must outlive this object. x is stored column by
    // column: variable j of observation i is x[j * n + i].
    const std::vector<double>& x;
    const std::vector<double>& y;
    std::int64_t n, p, minsize;
    // One entry per node in each vector, all indexed by the node's preorder position. vec is the
    // 1-based split variable, or NaN for a leaf; endpoint is the 1-based position of the last node
    // in the subtree.
    std::vector<double> vec, mean, ssr, nelem, endpoint;

    // idx must not be empty, because the mean divides by its size. The cuts in Grow ensure this:
    // each lies between two distinct member values, so both sides get at least one member.
    static void Moments(const std::vector<double>& y, const std::vector<std::int64_t>& idx,
                        double& m, double& ss) {
        m = 0, ss = 0;
        for (auto i : idx) m += y[i];
        m /= static_cast<double>(idx.size());
        for (auto i : idx) ss += (y[i] - m) * (y[i] - m);
    }

    void Grow(const std::vector<std::int64_t>& members) {
        double m, ss;
        Moments(y, members, m, ss);
        // The node is addressed by index, since the recursive calls append to these vectors and
        // may reallocate them.
        const std::size_t k = vec.size();
        // The node starts out as a leaf whose subtree ends at itself; vec and endpoint are
        // overwritten only if a split is accepted.
        vec.push_back(kNaN), mean.push_back(m), ssr.push_back(ss),
            nelem.push_back(static_cast<double>(members.size())), endpoint.push_back(k + 1.0);
        double best = 1e38;
        std::int64_t bestVar = -1;
        double bestCut = 0;
        // False for a constant response and also for a NaN sum, so both stay leaves.
        if (ss > 0) {
            for (std::int64_t j = 0; j < p; ++j) {
                std::vector<double> values;
                for (auto i : members) values.push_back(x[j * n + i]);
                std::sort(values.begin(), values.end());
                for (std::size_t v = 0; v + 1 < values.size(); ++v) {
                    // Cutting between equal values would not separate them. The cut is the lower
                    // of two distinct neighbours, and <= sends all its ties left.
                    if (values[v] == values[v + 1]) continue;
                    std::vector<std::int64_t> l, r;
                    for (auto i : members) (x[j * n + i] <= values[v] ? l : r).push_back(i);
                    double ml, sl, mr, sr;
                    Moments(y, l, ml, sl);
                    Moments(y, r, mr, sr);
                    // The strict comparison keeps the lowest variable, then the lowest cut, on
                    // equal totals. The split variables are compared exactly later, so this tie
                    // order matters.
                    if (sl + sr < best) best = sl + sr, bestVar = j, bestCut = values[v];
                }
            }
        }
        if (bestVar < 0) return;
        std::vector<std::int64_t> l, r;
        for (auto i : members) (x[bestVar * n + i] <= bestCut ? l : r).push_back(i);
        // minsize is applied only to the winning cut. If that cut leaves too small a side, the
        // node stays a leaf and no second-best cut is tried.
        if (static_cast<std::int64_t>(l.size()) < minsize ||
            static_cast<std::int64_t>(r.size()) < minsize)
            return;
        vec[k] = static_cast<double>(bestVar + 1);
        Grow(l);
        Grow(r);
        // Must follow both recursive calls, when vec ends with this subtree's last node. A root
        // with two leaves gets 3.
        endpoint[k] = static_cast<double>(vec.size());
    }
};

TEST(RegressionTree, MatchesExhaustiveSearchOnSmallData) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::int64_t n = 40, p = 3;
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(0, 10);
        std::vector<double> x(n * p), y(n);
        for (double& v : x) v = std::round(u(gen) * 4) / 4;  // ties in x
        for (std::int64_t i = 0; i < n; ++i) y[i] = std::sin(x[i]) * 3 + x[n + i] + u(gen) * 0.1;
        // A single 1 serves all three columns as ordered variables; the categorical test passes 0
        // instead.
        const std::vector<double> t(1, 1.0);
        for (std::int64_t minsize : {1, 3}) {
            CartNodes nodes;
            CartSplit store;
            EXPECT_FALSE(GrowRegressionTree(x.data(), n, p, y.data(), t.data(), true, 1, minsize,
                                            0.0, nodes, store)
                             .stopped());
            // Positional initialisation: the order must match the member declarations, with the
            // five empty lists being the result vectors.
            RefTree ref{x, y, n, p, minsize, {}, {}, {}, {}, {}};
            std::vector<std::int64_t> all(n);
            for (std::int64_t i = 0; i < n; ++i) all[i] = i;
            ref.Grow(all);
            // Fatal on mismatch, because the loop below indexes both trees with the reference's
            // size.
            ASSERT_EQ(nodes.vec.size(), ref.vec.size()) << seed;
            for (std::size_t k = 0; k < ref.vec.size(); ++k) {
                if (std::isnan(ref.vec[k])) {
                    EXPECT_TRUE(std::isnan(nodes.vec[k])) << k;
                } else {
                    EXPECT_EQ(nodes.vec[k], ref.vec[k]) << k;
                }
                // Means and sums of squares get a tolerance for rounding, while counts, split
                // variables and endpoints are small integers and must match exactly.
                EXPECT_NEAR(nodes.mean[k], ref.mean[k], 1e-12) << k;
                EXPECT_NEAR(nodes.ssr[k], ref.ssr[k], 1e-9) << k;
                EXPECT_EQ(nodes.nelem[k], ref.nelem[k]) << k;
                EXPECT_EQ(nodes.endpoint[k], ref.endpoint[k]) << k;
            }
            // The split store has an entry for every node, leaves included.
            EXPECT_EQ(store.length(), static_cast<std::int64_t>(ref.vec.size()));
        }
    }
}

TEST(RegressionTree, TwoObservationsAndEqualValues) {
    const std::vector<double> x = {1, 2}, y = {1, 2}, t = {1};
    CartNodes nodes;
    CartSplit store;
    EXPECT_FALSE(
        GrowRegressionTree(x.data(), 2, 1, y.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    ASSERT_EQ(nodes.vec.size(), 3u);
    EXPECT_EQ(nodes.vec[0], 1.0);
    EXPECT_TRUE(std::isnan(nodes.vec[1]) && std::isnan(nodes.vec[2]));
    EXPECT_EQ(nodes.mean, (std::vector<double>{1.5, 1, 2}));
    EXPECT_EQ(nodes.ssr, (std::vector<double>{0.5, 0, 0}));
    EXPECT_EQ(nodes.nelem, (std::vector<double>{2, 1, 1}));
    EXPECT_EQ(nodes.endpoint, (std::vector<double>{3, 2, 3}));
    // An ordered split stores the largest value that goes left, here 1, not the midpoint 1.5.
    EXPECT_EQ(store.left[0], std::vector<double>{1});
    // A leaf's entry is a NaN on the left and nothing on the right.
    EXPECT_TRUE(std::isnan(store.left[1][0]) && store.right[1].empty());

    // x = (1, 1, 2): equal values are never separated.
    const std::vector<double> x3 = {1, 1, 2}, y3 = {0, 5, 1};
    // nodes and store are reused from the previous call, so these checks also need each call to
    // replace the old results.
    EXPECT_FALSE(
        GrowRegressionTree(x3.data(), 3, 1, y3.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.nelem[1], 2.0);
    EXPECT_EQ(store.left[0], std::vector<double>{1});

    // A constant response is a single leaf; so is a node when minsize > n/2.
    const std::vector<double> c = {4, 4, 4};
    EXPECT_FALSE(
        GrowRegressionTree(x3.data(), 3, 1, c.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.vec.size(), 1u);
    EXPECT_EQ(nodes.endpoint[0], 1.0);
    // The only possible cut leaves 2 and 1 rows, and the side of 1 is below minsize 2.
    EXPECT_FALSE(
        GrowRegressionTree(x3.data(), 3, 1, y3.data(), t.data(), true, 1, 2, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.vec.size(), 1u);
    // A NaN response makes the node's totals NaN: a leaf.
    const std::vector<double> yn = {0, kNaN, 1};
    EXPECT_FALSE(
        GrowRegressionTree(x3.data(), 3, 1, yn.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.vec.size(), 1u);
}

TEST(RegressionTree, CategoricalSplitsByMeanWithValueLists) {
    // Categories 3 (mean 10), 1 (mean 0), 2 (mean 5): ordered by mean 1, 2, 3;
    // the best cut puts {1, 2} left. Values listed in order of first
    // occurrence per side; NaN predictors sort last and form their own
    // categories.
    const std::vector<double> x = {3, 1, 2, 1, 3, 2}, y = {10, 0, 1, 0, 10, 1}, t = {0};
    CartNodes nodes;
    CartSplit store;
    EXPECT_FALSE(
        GrowRegressionTree(x.data(), 6, 1, y.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.vec[0], 1.0);
    // The category means in y are 0, 1 and 10. Cutting after category 2 leaves 1 + 0, cutting
    // after category 1 leaves 0 + 81, so the first wins.
    EXPECT_EQ(store.left[0], (std::vector<double>{1, 2}));
    EXPECT_EQ(store.right[0], (std::vector<double>{3}));
    EXPECT_EQ(nodes.nelem[1], 4.0);
    // Categories of unequal sizes: merging them must weigh each side by its
    // count. Cuts after 1, 2, 3 (in mean order) leave 0 + 20, 64/3 + 8 and
    // 26 + 0, so {1} goes left.
    const std::vector<double> xu = {1, 1, 2, 2, 2, 2, 3, 4}, yu = {0, 0, 4, 4, 4, 4, 5, 9};
    EXPECT_FALSE(
        GrowRegressionTree(xu.data(), 8, 1, yu.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(store.left[0], (std::vector<double>{1}));
    EXPECT_EQ(store.right[0], (std::vector<double>{2, 3, 4}));
    // The right node holds 4, 4, 4, 4, 5, 9 with mean 5: 4 * 1 + 0 + 16 = 20.
    EXPECT_DOUBLE_EQ(nodes.ssr[2], 20.0);
    const std::vector<double> xn = {kNaN, 1, kNaN, 2}, yn = {5, 0, 6, 1};
    EXPECT_FALSE(
        GrowRegressionTree(xn.data(), 4, 1, yn.data(), t.data(), true, 1, 1, 0.0, nodes, store)
            .stopped());
    EXPECT_EQ(nodes.vec[0], 1.0);
    EXPECT_EQ(store.left[0], (std::vector<double>{1, 2}));
    // Two entries show that the NaN rows were not merged into one category. Only the size is
    // checked, as the values cannot compare equal.
    ASSERT_EQ(store.right[0].size(), 2u);
}

// ---- tree layout ----

TEST(TreeLayout, SquareAndTriangleConnectors) {
    // (2, 1, NaN, NaN, NaN), threshold 0, node midway between its children.
    const std::vector<double> code = {2, 1, kNaN, kNaN, kNaN};
    TreeLayoutSettings s;
    s.form = 1;
    TreeLayoutPoints out;
    ASSERT_TRUE(LayoutTree(code.data(), 5, s, out));
    // Five points per inner node: left child, up, across, down to the right child, then a NaN
    // break. The leaves sit at 0, 1 and 2, so the lower node is at 0.5, and its connector comes
    // before the root's.
    const std::vector<double> x = {0, 0, 1, 1, kNaN, 0.5, 0.5, 2, 2, kNaN};
    const std::vector<double> y = {0, 1, 1, 0, kNaN, 1, 2, 2, 0, kNaN};
    // The two child ends of a connector carry the child's 0-based position in code; corners and
    // breaks carry 0.
    const std::vector<double> idx = {2, 0, 0, 3, 0, 1, 0, 0, 4, 0};
    ASSERT_EQ(out.x.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) {
            EXPECT_TRUE(std::isnan(out.x[i]) && std::isnan(out.y[i])) << i;
        } else {
            EXPECT_EQ(out.x[i], x[i]) << i;
            EXPECT_EQ(out.y[i], y[i]) << i;
        }
    }
    EXPECT_EQ(out.index, idx);

    // (1, NaN, NaN) with triangles: (0, 0), (0.5, 1), (1, 0), break.
    const std::vector<double> small = {1, kNaN, kNaN};
    // Only the connector style changes; form stays 1 from above.
    s.triangle = true;
    TreeLayoutPoints tri;
    ASSERT_TRUE(LayoutTree(small.data(), 3, s, tri));
    EXPECT_EQ(tri.x.size(), 4u);
    EXPECT_EQ(tri.x[1], 0.5);
    EXPECT_EQ(tri.y[1], 1.0);
    EXPECT_EQ(tri.index[0], 1.0);
    EXPECT_EQ(tri.index[2], 2.0);
}

TEST(TreeLayout, IncompleteCodeSingleLeafAndDeepChains) {
    const std::vector<double> code = {1, kNaN};
    TreeLayoutSettings s;
    TreeLayoutPoints out;
    // Entry 1 is an inner node needing two children, but only one entry follows, so the layout is
    // refused.
    EXPECT_FALSE(LayoutTree(code.data(), 2, s, out));
    // GREATER with threshold 0: the first entry 1 is a leaf, no points.
    s.greater = true;
    TreeLayoutPoints none;
    EXPECT_TRUE(LayoutTree(code.data(), 2, s, none));
    EXPECT_TRUE(none.x.empty());
    // A left-deep chain of 200000 inner nodes lays out without recursion.
    const std::int64_t depth = 200000;
    // A binary tree with depth inner nodes has depth + 1 leaves. The loop fills the leading
    // entries with positive values, and the remaining NaNs are the leaves.
    std::vector<double> chain(static_cast<std::size_t>(2 * depth + 1), kNaN);
    for (std::int64_t i = 0; i < depth; ++i) chain[i] = static_cast<double>(depth - i);
    TreeLayoutSettings plain;
    TreeLayoutPoints deep;
    ASSERT_TRUE(LayoutTree(chain.data(), 2 * depth + 1, plain, deep));
    // Five points for each inner node, 1000000 in total.
    EXPECT_EQ(deep.x.size(), static_cast<std::size_t>(5 * depth));
}

}  // namespace
}  // namespace zbl
