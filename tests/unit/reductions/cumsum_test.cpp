// Running sums and products, by groups.
#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

class CumSum : public ErrorFixture {};

// Every dimension of every test shape, with and without groups, against the
// line-by-line reference, bit for bit.
TEST_F(CumSum, MatchesLineByLineReferenceAlongEveryDimension) {
    Sweep(100, {0, 2, 7}, [](const SweepCase& c) {
        const ZblNumber<double> s = c.x.cumsum(c.dim, c.cond);
        EXPECT_EQ(ExtOf(s), c.e);
        EXPECT_TRUE(
            SameValues(Values(s), RefRunning<double>(c.xv, c.e, c.dim, c.groups, 0.0, Add, false)));
        const ZblNumber<double> p = c.x.cummul(c.dim, c.cond);
        EXPECT_EQ(ExtOf(p), c.e);
        EXPECT_TRUE(
            SameValues(Values(p), RefRunning<double>(c.xv, c.e, c.dim, c.groups, 1.0, Mul, false)));
    });
    EXPECT_FALSE(globalError.isSet);
}

// Lines are worked in tiles whose width depends on G: many lines per tile
// for few groups, one line at a time for many. A wide matrix reduced along
// dimension 1 (inner extent 150: two full tiles and a partial one) with
// group counts on both sides of the tile budget.
TEST_F(CumSum, GroupTilesOfEveryWidth) {
    const Ext e{150, 6, 1, 1, 1, 1, 1, 1};
    const std::vector<double> xv = RandomDoubles(Count(e), 7, false);
    const ZblNumber<double> x = Make(e, xv);
    for (zbllong G : {1, 3, 600, 40000, 100000}) {
        SCOPED_TRACE(G);
        std::vector<zbllong> gv = RandomGroups(Count(e), 8, G);
        gv[0] = G - 1;  // the greatest group number occurs
        const ZblNumber<zbllong> cond = Groups(e, gv);
        EXPECT_TRUE(SameValues(Values(x.cumsum(1, &cond)),
                               RefRunning<double>(xv, e, 1, &gv, 0.0, Add, false)));
        EXPECT_TRUE(SameValues(Values(x.cummul(0, &cond)),
                               RefRunning<double>(xv, e, 0, &gv, 1.0, Mul, false)));
    }
}

// Running values are reset only where a line touches them: 10^5 lines
// with a greatest group number of 10^6 stay one pass over x (a reset of all
// groups per line would be 10^11 stores).
TEST_F(CumSum, ManyGroupsAndManyLines) {
    const Ext e{2, 100000, 1, 1, 1, 1, 1, 1};
    std::vector<double> xv(static_cast<std::size_t>(Count(e)));
    std::vector<zbllong> gv(xv.size());
    for (std::size_t k = 0; k < xv.size(); ++k) {
        xv[k] = static_cast<double>(k % 7);
        gv[k] = static_cast<zbllong>((k * 7919) % 1000001);
    }
    const ZblNumber<double> x = Make(e, xv);
    const ZblNumber<zbllong> cond = Groups(e, gv);
    const ZblNumber<double> s = x.cumsum(0, &cond);
    EXPECT_TRUE(SameValues(Values(s), RefRunning<double>(xv, e, 0, &gv, 0.0, Add, false)));
}

TEST_F(CumSum, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::vector<zbllong> g;  // empty: no group array
        std::vector<double> cumsum, cummul;
    };
    const std::vector<Case> cases = {
        {"plain column", {1, 2, 3}, {}, {1, 3, 6}, {1, 2, 6}},
        {"groups 0 1 0", {1, 2, 3}, {0, 1, 0}, {1, 2, 4}, {1, 2, 3}},
        {"all-zero groups equal no groups", {1, 2, 3}, {0, 0, 0}, {1, 3, 6}, {1, 2, 6}},
        {"leading -0", {-0.0, 2}, {}, {0.0, 2}, {-0.0, -0.0}},
        {"NaN spoils the rest of its group",
         {1, kNaN, 2, 3},
         {0, 0, 1, 0},
         {1, kNaN, 2, kNaN},
         {1, kNaN, 2, kNaN}},
        {"groups far beyond the extent", {4, 5, 6}, {1000, 0, 1000}, {4, 5, 10}, {4, 5, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZblNumber<double> x = Col(c.x);
        const ZblNumber<zbllong> g = c.g.empty() ? ZblNumber<zbllong>() : Col(c.g);
        const ZblNumber<zbllong>* gp = c.g.empty() ? nullptr : &g;
        const ZblNumber<double> s = x.cumsum(0, gp);
        EXPECT_EQ(ExtOf(s), ExtOf(x));
        EXPECT_TRUE(SameValues(Values(s), c.cumsum));
        EXPECT_TRUE(SameValues(Values(x.cummul(0, gp)), c.cummul));
    }
    // Integers wrap.
    const ZblNumber<zbllong> i = Col<zbllong>({INT32_MAX, 1, 2});
    EXPECT_TRUE(SameValues(Values(i.cumsum(0, nullptr)), {INT32_MAX, INT32_MIN, INT32_MIN + 2}));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(CumSum, ArgumentErrors) {
    const ZblNumber<double> x = Make<double>({3, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    const ZblNumber<zbllong> col = Groups({3, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0});
    const ZblNumber<zbllong> neg = Groups({3, 2, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 0, -1, 0});
    struct Case {
        std::function<ZblNumber<double>()> call;
        zbllong code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { return x.cumsum(8, nullptr); }, 10, "cumsum : dim out of range"},
        {[&] { return x.cummul(-1, nullptr); }, 10, "cummul : dim out of range"},
        {[&] { return x.cumsum(0, &col); }, 3, "cumsum : layer(x)<>layer(cond)"},
        {[&] { return x.cummul(0, &col); }, 3, "cummul : layer(x)<>layer(cond)"},
        {[&] { return x.cumsum(1, &neg); }, 10, "cumsum : min(cond) < 0"},
        {[&] { return x.cummul(0, &neg); }, 10, "cummul : min(cond) < 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        globalError.Clear();
        const ZblNumber<double> r = c.call();
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_TRUE(TextHas(c.text)) << globalError.text;
        EXPECT_EQ(ExtOf(r), (Ext{1, 1, 1, 1, 1, 1, 1, 1}));
    }
    EXPECT_TRUE(SameValues(Values(x), {1, 2, 3, 4, 5, 6}));
}

TEST_F(CumSum, EmptyArray) {
    ZblNumber<double> x;
    x.setdim(ZblIndex(4, 0));
    for (int d : {0, 1}) {
        const ZblNumber<double> r = x.cumsum(d, nullptr);
        EXPECT_FALSE(globalError.isSet);
        EXPECT_EQ(r.getptr(), nullptr);
        EXPECT_EQ(ExtOf(r), (Ext{4, 0, 1, 1, 1, 1, 1, 1}));
    }
}

// The largest legal group number (G = 2^31, no size check for running
// forms) needs 2^31 running values; when they cannot be had, error 1 is
// recorded instead of ending the process.
TEST_F(CumSum, HugeGroupCountRecordsNoMemory) {
    ExpectRecordsNoMemory([] {
        const ZblNumber<double> x = Col<double>({1.0, 2.0});
        const ZblNumber<zbllong> g = Col<zbllong>({INT32_MAX, 0});
        const ZblNumber<double> r = x.cummul(0, &g);
        return globalError.code == 1 && r.size() == 1 &&
               std::strstr(globalError.text, "cummul : no memory") != nullptr;
    });
}

}  // namespace
