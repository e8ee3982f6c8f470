// Grouped sums and products.
#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

class Reduce : public ErrorFixture {};

double RefSum(const std::vector<Member<double>>& m) {
    double a = 0.0;
    for (const auto& [i, v] : m) a = a + v;
    return a;
}
double RefMul(const std::vector<Member<double>>& m) {
    double a = 1.0;
    for (const auto& [i, v] : m) a = a * v;
    return a;
}

// Every dimension of every test shape, without groups and with two group
// arrays (few groups; a greatest group number beyond the extent, leaving
// many cells empty), against the line-by-line reference, bit for bit.
TEST_F(Reduce, MatchesLineByLineReferenceAlongEveryDimension) {
    Sweep(1, {0, 3, 9}, [](const SweepCase& c) {
        const ZblNumber<double> s = c.x.sum(c.dim, c.cond);
        EXPECT_EQ(ExtOf(s), c.Reduced());
        EXPECT_TRUE(SameValues(
            Values(s), RefGrouped<double, double>(c.xv, c.e, c.dim, c.groups, c.G, RefSum)));
        const ZblNumber<double> p = c.x.mul(c.dim, c.cond);
        EXPECT_EQ(ExtOf(p), c.Reduced());
        EXPECT_TRUE(SameValues(
            Values(p), RefGrouped<double, double>(c.xv, c.e, c.dim, c.groups, c.G, RefMul)));
    });
    EXPECT_FALSE(globalError.isSet);
}

// The order of additions within a line is increasing index: 1e16 + 1 + 1
// rounds each 1 away, 1 + 1 + 1e16 does not (closed forms).
TEST_F(Reduce, AddsInIncreasingIndexAlongEachDimension) {
    const ZblNumber<double> down = Col<double>({1e16, 1.0, 1.0});
    EXPECT_EQ(down.sum(0, nullptr)[0], 1e16);
    const ZblNumber<double> up = Col<double>({1.0, 1.0, 1e16});
    EXPECT_EQ(up.sum(0, nullptr)[0], 1e16 + 2.0);
    // The same along dimension 1 of a 2 x 3 matrix: row 0 large first,
    // row 1 large last.
    const ZblNumber<double> m = Make<double>({2, 3, 1, 1, 1, 1, 1, 1}, {1e16, 1, 1, 1, 1, 1e16});
    const ZblNumber<double> r = m.sum(1, nullptr);
    EXPECT_TRUE(SameValues(Values(r), {1e16, 1e16 + 2.0}));
}

// Closed forms: sum of 1..n is n(n+1)/2, product of 1..10 is 10!.
TEST_F(Reduce, ClosedForms) {
    std::vector<double> v(1000);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k + 1);
    EXPECT_EQ(Col(v).sum(0, nullptr)[0], 500500.0);
    std::vector<double> w(10);
    for (std::size_t k = 0; k < w.size(); ++k) w[k] = static_cast<double>(k + 1);
    EXPECT_EQ(Col(w).mul(0, nullptr)[0], 3628800.0);
    std::vector<zbllong> iv(100);
    for (std::size_t k = 0; k < iv.size(); ++k) iv[k] = static_cast<zbllong>(k + 1);
    EXPECT_EQ(Col(iv).sum(0, nullptr)[0], 5050);
}

TEST_F(Reduce, GroupsAndSignedZeros) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::vector<zbllong> g;  // empty: no group array
        std::vector<double> sum, mul;
    };
    const std::vector<Case> cases = {
        {"groups 0 and 3 leave start values between", {2, 5}, {0, 3}, {2, 0, 0, 5}, {2, 1, 1, 5}},
        {"all-zero groups equal no groups", {2, 5, 7}, {0, 0, 0}, {14}, {70}},
        {"a NaN spoils only its group", {1, kNaN, 4, 2}, {0, 1, 0, 1}, {5, kNaN}, {4, kNaN}},
        {"negative zeros sum to +0, odd product -0", {-0.0, -0.0, -0.0}, {}, {0.0}, {-0.0}},
        {"infinities of both signs", {kInf, -kInf}, {}, {kNaN}, {-kInf}},
        {"zero times infinity", {0.0, kInf}, {}, {kInf}, {kNaN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZblNumber<double> x = Col(c.x);
        const ZblNumber<zbllong> g = c.g.empty() ? ZblNumber<zbllong>() : Col(c.g);
        const ZblNumber<zbllong>* gp = c.g.empty() ? nullptr : &g;
        EXPECT_TRUE(SameValues(Values(x.sum(0, gp)), c.sum));
        EXPECT_TRUE(SameValues(Values(x.mul(0, gp)), c.mul));
    }
    // Along an extent of 1 the sum gives x back with -0 turned into +0.
    const ZblNumber<double> row = Make<double>({1, 3, 1, 1, 1, 1, 1, 1}, {-0.0, kNaN, -2.5});
    EXPECT_TRUE(SameValues(Values(row.sum(0, nullptr)), {0.0, kNaN, -2.5}));
    EXPECT_TRUE(SameValues(Values(row.mul(0, nullptr)), {-0.0, kNaN, -2.5}));
    EXPECT_FALSE(globalError.isSet);
}

// Group numbers may exceed the extent along dim; the result is longer.
TEST_F(Reduce, GroupNumbersBeyondTheExtent) {
    const ZblNumber<double> x = Make<double>({2, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4});
    const ZblNumber<zbllong> g = Groups({2, 2, 1, 1, 1, 1, 1, 1}, {0, 5, 1, 1});
    // Along dim 1: row 0 has groups 0 and 1, row 1 groups 5 and 1.
    const ZblNumber<double> s = x.sum(1, &g);
    EXPECT_EQ(ExtOf(s), (Ext{2, 6, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(s), {1, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 2}));
}

// The integer instance computes in 32 bits, wrapping; an empty group sums
// to 0 and multiplies to 1.
TEST_F(Reduce, IntegerInstance) {
    const ZblNumber<zbllong> x = Col<zbllong>({INT32_MAX, 1, 7});
    const ZblNumber<zbllong> g = Col<zbllong>({0, 0, 2});
    EXPECT_TRUE(SameValues(Values(x.sum(0, &g)), {INT32_MIN, 0, 7}));
    EXPECT_TRUE(SameValues(Values(x.mul(0, &g)), {INT32_MAX, 1, 7}));
    EXPECT_TRUE(SameValues(Values(Col<zbllong>({65536, 65536}).mul(0, nullptr)), {0}));
}

TEST_F(Reduce, ArgumentErrors) {
    const ZblNumber<double> x = Make<double>({3, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    const ZblNumber<zbllong> col = Groups({3, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0});
    const ZblNumber<zbllong> layered = Groups({3, 2, 2, 1, 1, 1, 1, 1}, std::vector<zbllong>(12));
    const ZblNumber<zbllong> neg = Groups({3, 2, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 0, -1, 0});
    struct Case {
        std::function<ZblNumber<double>()> call;
        zbllong code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { return x.sum(8, nullptr); }, 10, "sum : dim out of range"},
        {[&] { return x.sum(-1, nullptr); }, 10, "sum : dim out of range"},
        {[&] { return x.mul(8, nullptr); }, 10, "mul : dim out of range"},
        {[&] { return x.sum(0, &col); }, 3, "sum: layer(x)<>layer(cond)"},
        {[&] { return x.mul(0, &layered); }, 3, "mul : layer(x)<>layer(cond)"},
        {[&] { return x.sum(1, &neg); }, 10, "sum : min(cond) < 0"},
        {[&] { return x.mul(0, &neg); }, 10, "mul : min(cond) < 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        globalError.Clear();
        const ZblNumber<double> r = c.call();
        EXPECT_TRUE(globalError.isSet);
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_TRUE(TextHas(c.text)) << globalError.text;
        EXPECT_EQ(ExtOf(r), (Ext{1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_NE(r.getptr(), nullptr);
    }
    // x and cond are unchanged.
    EXPECT_TRUE(SameValues(Values(x), {1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(SameValues(Values(neg), {0, 1, 2, 0, -1, 0}));
}

// P * G beyond 2^31 - 1 is refused before anything is allocated: 2 lines
// with G = 2^30 + 1, and one line with the greatest group number
// 2147483647 (G = 2^31 must not overflow).
TEST_F(Reduce, ResultTooLarge) {
    const ZblNumber<double> x = Make<double>({2, 1, 1, 1, 1, 1, 1, 1}, {1, 2});
    const ZblNumber<zbllong> g = Groups({2, 1, 1, 1, 1, 1, 1, 1}, {1 << 30, 0});
    ZblNumber<double> r = x.sum(1, &g);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_TRUE(TextHas("sum : result too large"));
    EXPECT_EQ(r.size(), 1);
    globalError.Clear();
    const ZblNumber<zbllong> big = Groups({2, 1, 1, 1, 1, 1, 1, 1}, {INT32_MAX, 0});
    r = x.mul(0, &big);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_TRUE(TextHas("mul : result too large"));
}

// An array without elements gives no error. With no lines at all (an
// extent 0 beside dim) the result is empty; nothing may divide by the line
// count 0. Lines without elements (extent 0 along dim) are empty groups:
// sums 0, products 1.
TEST_F(Reduce, EmptyArrays) {
    ZblNumber<double> x;
    x.setdim(ZblIndex(0, 3));
    const ZblNumber<double> r0 = x.sum(1, nullptr);
    EXPECT_FALSE(globalError.isSet);
    EXPECT_EQ(r0.getptr(), nullptr);
    EXPECT_EQ(ExtOf(r0), (Ext{0, 1, 1, 1, 1, 1, 1, 1}));
    ZblNumber<zbllong> g;
    g.setdim(ZblIndex(0, 3));
    EXPECT_EQ(x.mul(1, &g).size(), 0);
    EXPECT_FALSE(globalError.isSet);

    const ZblNumber<double> s = x.sum(0, &g);
    EXPECT_EQ(ExtOf(s), (Ext{1, 3, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(s), {0, 0, 0}));
    EXPECT_TRUE(SameValues(Values(x.mul(0, nullptr)), {1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(x.sumnan(0)), {0, 0, 0}));
    EXPECT_FALSE(globalError.isSet);
}

// A legal but huge G whose result cannot be allocated records error 1
// instead of ending the process. Run in a child process whose address
// space is limited.

TEST_F(Reduce, HugeGroupCountRecordsNoMemory) {
    ExpectRecordsNoMemory([] {
        const ZblNumber<double> x = Col<double>({1.0});
        const ZblNumber<zbllong> g = Col<zbllong>({INT32_MAX - 1});  // G = 2^31 - 1
        const ZblNumber<double> r = x.sum(0, &g);
        return globalError.code == 1 && r.size() == 1 &&
               std::strstr(globalError.text, "sum : no memory") != nullptr;
    });
}

}  // namespace
