// Extremes along one dimension and their positions.
#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

class Extreme : public ErrorFixture {};

// References: the largest (smallest) non-NaN member, the first one of equal
// values; NaN when there is none. Its index along dim is 1-based; a group
// of NaN only gives its first member, an empty group 0.
template <bool kMax>
Member<double> RefPick(const std::vector<Member<double>>& m) {
    Member<double> best{-1, kNaN};
    for (const auto& [i, v] : m) {
        if (std::isnan(v)) continue;
        if (best.first < 0 || (kMax ? v > best.second : v < best.second)) best = {i, v};
    }
    if (best.first < 0 && !m.empty()) best.first = m.front().first;
    return best;
}

// Every dimension of every test shape, with and without groups, against
// the line-by-line reference. The data hold NaN, both infinities, the
// largest finite doubles and repeated values.
TEST_F(Extreme, MatchesLineByLineReferenceAlongEveryDimension) {
    Sweep(300, {0, 3, 8}, [](const SweepCase& c) {
        const ZblNumber<double> mx = c.x.maximum(c.dim, c.cond);
        EXPECT_EQ(ExtOf(mx), c.Reduced());
        EXPECT_TRUE(SameValues(Values(mx), RefGrouped<double, double>(
                                               c.xv, c.e, c.dim, c.groups, c.G, [](const auto& m) {
                                                   return RefPick<true>(m).second;
                                               })));
        EXPECT_TRUE(SameValues(
            Values(c.x.minimum(c.dim, c.cond)),
            RefGrouped<double, double>(c.xv, c.e, c.dim, c.groups, c.G,
                                       [](const auto& m) { return RefPick<false>(m).second; })));
        const ZblNumber<zbllong> ix = c.x.maxind(c.dim, c.cond);
        EXPECT_EQ(ExtOf(ix), c.Reduced());
        EXPECT_TRUE(SameValues(
            Values(ix),
            RefGrouped<double, zbllong>(c.xv, c.e, c.dim, c.groups, c.G, [](const auto& m) {
                return static_cast<zbllong>(RefPick<true>(m).first + 1);
            })));
        EXPECT_TRUE(SameValues(
            Values(c.x.minind(c.dim, c.cond)),
            RefGrouped<double, zbllong>(c.xv, c.e, c.dim, c.groups, c.G, [](const auto& m) {
                return static_cast<zbllong>(RefPick<false>(m).first + 1);
            })));
    });
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Extreme, ColumnCases) {
    struct Case {
        const char* what;
        std::vector<double> x;
        double max, min;
        zbllong maxind, minind;
    };
    const std::vector<Case> cases = {
        {"ties keep the first", {3, kNaN, 7, 7}, 7, 3, 3, 1},
        {"a leading NaN is passed over", {kNaN, 2, 5}, 5, 2, 3, 2},
        {"a NaN inside is passed over", {2, kNaN, 5}, 5, 2, 3, 1},
        {"NaN only: first index", {kNaN, kNaN, kNaN}, kNaN, kNaN, 1, 1},
        {"all -Inf", {-kInf, -kInf}, -kInf, -kInf, 1, 1},
        {"all +Inf", {kInf, kInf}, kInf, kInf, 1, 1},
        {"all lowest finite", {-kMaxD, -kMaxD}, -kMaxD, -kMaxD, 1, 1},
        {"all greatest finite", {kMaxD, kMaxD}, kMaxD, kMaxD, 1, 1},
        {"-Inf after NaN", {kNaN, -kInf, -kInf}, -kInf, -kInf, 2, 2},
        {"+Inf and 1", {kInf, 1}, kInf, 1, 1, 2},
        {"signed zeros tie: the first stays", {-0.0, 0.0}, -0.0, -0.0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZblNumber<double> x = Col(c.x);
        EXPECT_TRUE(SameValues(Values(x.maximum(0, nullptr)), {c.max}));
        EXPECT_TRUE(SameValues(Values(x.minimum(0, nullptr)), {c.min}));
        EXPECT_TRUE(SameValues(Values(x.maxind(0, nullptr)), {c.maxind}));
        EXPECT_TRUE(SameValues(Values(x.minind(0, nullptr)), {c.minind}));
    }
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Extreme, GroupedMatrices) {
    // One column with an empty group 1.
    const ZblNumber<double> c = Col<double>({1, 5, 2, 8});
    const ZblNumber<zbllong> cg = Col<zbllong>({0, 2, 0, 2});
    EXPECT_TRUE(SameValues(Values(c.maximum(0, &cg)), {2, kNaN, 8}));
    EXPECT_TRUE(SameValues(Values(c.minimum(0, &cg)), {1, kNaN, 5}));
    EXPECT_TRUE(SameValues(Values(c.maxind(0, &cg)), {3, 0, 4}));
    EXPECT_TRUE(SameValues(Values(c.minind(0, &cg)), {1, 0, 2}));

    // 4 x 2 with different groups per column: each column keeps its own
    // groups, only the empty cells are NaN.
    const Ext e{4, 2, 1, 1, 1, 1, 1, 1};
    const ZblNumber<double> m = Make<double>(e, {1, 5, 2, 8, 4, 3, 9, 0});
    const ZblNumber<zbllong> mg = Groups(e, {0, 2, 0, 2, 1, 1, 0, 0});
    const ZblNumber<double> mx = m.maximum(0, &mg);
    EXPECT_EQ(ExtOf(mx), (Ext{3, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(mx), {2, kNaN, 8, 9, 4, kNaN}));
    EXPECT_TRUE(SameValues(Values(m.maxind(0, &mg)), {3, 0, 4, 3, 1, 0}));

    // Along dimension 1 the indices are column numbers.
    const ZblNumber<double> r = Make<double>({2, 3, 1, 1, 1, 1, 1, 1}, {1, 4, 9, 4, 9, 0});
    const ZblNumber<zbllong> ri = r.maxind(1, nullptr);
    EXPECT_EQ(ExtOf(ri), (Ext{2, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(ri), {2, 1}));
    EXPECT_TRUE(SameValues(Values(r.minind(1, nullptr)), {1, 3}));

    // The group of interleaved members reports its row in the column.
    const ZblNumber<double> il = Col<double>({0, 7, 0, 9, 0});
    const ZblNumber<zbllong> ilg = Col<zbllong>({0, 1, 0, 1, 0});
    EXPECT_TRUE(SameValues(Values(il.maxind(0, &ilg)), {1, 4}));
    EXPECT_FALSE(globalError.isSet);
}

// Along an extent of 1 every element is its own group: the maximum and
// minimum give x back (infinities and the largest finite values included),
// the indices 1.
TEST_F(Extreme, ExtentOne) {
    const std::vector<double> v = {kNaN, -kInf, kInf, -kMaxD, 2.5, -0.0};
    const ZblNumber<double> x = Make<double>({1, 6, 1, 1, 1, 1, 1, 1}, v);
    EXPECT_TRUE(SameValues(Values(x.maximum(0, nullptr)), v));
    EXPECT_TRUE(SameValues(Values(x.minimum(0, nullptr)), v));
    EXPECT_TRUE(SameValues(Values(x.maxind(0, nullptr)), std::vector<zbllong>(6, 1)));
    EXPECT_TRUE(SameValues(Values(x.minind(0, nullptr)), std::vector<zbllong>(6, 1)));
}

// The integer instances: the extreme values of the type are numbers like
// any other; an empty group gives -1 from maximum and minimum, 0 from the
// index forms.
TEST_F(Extreme, IntegerInstance) {
    const ZblNumber<zbllong> x = Col<zbllong>({INT32_MIN, INT32_MIN, -2147483647, 5, INT32_MAX});
    const ZblNumber<zbllong> g = Col<zbllong>({0, 0, 1, 3, 3});
    EXPECT_TRUE(SameValues(Values(x.maximum(0, &g)), {INT32_MIN, -2147483647, -1, INT32_MAX}));
    EXPECT_TRUE(SameValues(Values(x.minimum(0, &g)), {INT32_MIN, -2147483647, -1, 5}));
    EXPECT_TRUE(SameValues(Values(x.maxind(0, &g)), {1, 3, 0, 5}));
    EXPECT_TRUE(SameValues(Values(x.minind(0, &g)), {1, 3, 0, 4}));
    const ZblNumber<zbllong> m = Make<zbllong>({2, 3, 1, 1, 1, 1, 1, 1}, {1, 4, 9, 4, 9, 0});
    EXPECT_TRUE(SameValues(Values(m.maximum(1, nullptr)), {9, 4}));
    EXPECT_TRUE(SameValues(Values(m.minind(1, nullptr)), {1, 3}));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Extreme, ArgumentErrors) {
    const ZblNumber<double> x = Make<double>({3, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    const ZblNumber<zbllong> col = Groups({3, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0});
    const ZblNumber<zbllong> neg = Groups({3, 2, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 0, -1, 0});
    const ZblNumber<zbllong> big = Groups({3, 2, 1, 1, 1, 1, 1, 1}, {0, 1, INT32_MAX, 0, 0, 0});
    struct Case {
        std::function<std::int64_t()> call;  // the result's element count
        zbllong code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { return x.maximum(8, nullptr).size(); }, 10, "max : dim out of range"},
        {[&] { return x.minimum(-1, nullptr).size(); }, 10, "min : dim out of range"},
        {[&] { return x.maxind(8, nullptr).size(); }, 10, "maxind : dim out of range"},
        {[&] { return x.minind(-1, nullptr).size(); }, 10, "minind : dim out of range"},
        {[&] { return x.maximum(0, &col).size(); }, 3, "max : layer(x)<>layer(cond)"},
        {[&] { return x.minind(0, &col).size(); }, 3, "minind : layer(x)<>layer(cond)"},
        {[&] { return x.maxind(0, &neg).size(); }, 10, "maxind : min(cond) < 0"},
        {[&] { return x.minimum(1, &neg).size(); }, 10, "min : min(cond) < 0"},
        {[&] { return x.maximum(0, &big).size(); }, 10, "max : result too large"},
        {[&] { return x.minind(1, &big).size(); }, 10, "minind : result too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        globalError.Clear();
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_TRUE(TextHas(c.text)) << globalError.text;
    }
}

// No lines: an empty result. Lines without elements: empty groups (NaN,
// index 0).
TEST_F(Extreme, EmptyArrays) {
    ZblNumber<double> x;
    x.setdim(ZblIndex(3, 0));
    const ZblNumber<zbllong> r = x.maxind(0, nullptr);
    EXPECT_FALSE(globalError.isSet);
    EXPECT_EQ(r.getptr(), nullptr);
    EXPECT_EQ(ExtOf(r), (Ext{1, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(x.minimum(1, nullptr)), {kNaN, kNaN, kNaN}));
    EXPECT_TRUE(SameValues(Values(x.maxind(1, nullptr)), {0, 0, 0}));
    ZblNumber<zbllong> xi;
    xi.setdim(ZblIndex(2, 0));
    EXPECT_TRUE(SameValues(Values(xi.maximum(1, nullptr)), {-1, -1}));
    EXPECT_FALSE(globalError.isSet);
}

// extreme(): the object becomes the minimum or maximum of x along dim, from
// the element with index 0, replaced only when strictly better (a NaN there
// stays); x may be the object itself.
TEST_F(Extreme, ExtremeMember) {
    const Ext e{2, 3, 2, 1, 1, 1, 1, 1};
    const std::vector<double> v = {1, kNaN, 7, 2, -3, 5, 4, 8, 0, -1, 6, 9};
    const ZblNumber<double> x = Make<double>(e, v);
    struct Case {
        int dim, which;
        Ext shape;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {1, 1, {2, 1, 2, 1, 1, 1, 1, 1}, {7, kNaN, 6, 9}},
        {1, 0, {2, 1, 2, 1, 1, 1, 1, 1}, {-3, kNaN, 0, -1}},
        {0, 1, {1, 3, 2, 1, 1, 1, 1, 1}, {1, 7, 5, 8, 0, 9}},
        {2, 0, {2, 3, 1, 1, 1, 1, 1, 1}, {1, kNaN, 0, -1, -3, 5}},
        {5, 1, e, v},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dim " << c.dim << " which " << c.which);
        ZblNumber<double> target = Col<double>({42});
        const ZblNumber<double> r = target.extreme(x, c.dim, c.which);
        EXPECT_EQ(ExtOf(target), c.shape);
        EXPECT_TRUE(SameValues(Values(target), c.want));
        EXPECT_TRUE(SameValues(Values(r), c.want));
        // The object reduced in place: it is read before its block goes.
        ZblNumber<double> self = x;
        self.extreme(self, c.dim, c.which);
        EXPECT_TRUE(SameValues(Values(self), c.want));
    }
    EXPECT_FALSE(globalError.isSet);
    ZblNumber<double> t = Col<double>({1});
    t.extreme(x, 8, 1);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_TRUE(SameValues(Values(t), {1}));
}

}  // namespace
