// Sums, products and their running forms that pass over NaN.
#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

// Checks the four methods that pass over NaN, sumnan, mulnan, cumsumnan and cummulnan, on random
// arrays through Sweep and then on small tables. The reductions leave one cell per line and start
// from 0 or 1, so a line without numbers gives that start value. The running forms keep the shape
// of the input and leave a NaN where it stood, carrying the running value past it. Comparison is
// bit for bit apart from NaN, so the sign of a zero counts.
class NanReduce : public ErrorFixture {};

// Every dimension of every test shape against the reference, which simply
// leaves the NaN elements out of each line.
TEST_F(NanReduce, MatchesReferenceAlongEveryDimension) {
    // These methods take no group array, so the only group count is 0 and each line reduces to a
    // single cell.
    Sweep(200, {0}, [](const SweepCase& c) {
        const ZblNumber<double> s = c.x.sumnan(c.dim);
        EXPECT_EQ(ExtOf(s), c.Reduced());
        EXPECT_TRUE(SameValues(
            Values(s), RefGrouped<double, double>(c.xv, c.e, c.dim, nullptr, 1, [](const auto& m) {
                double a = 0.0;
                for (const auto& [i, v] : m)
                    if (!std::isnan(v)) a = a + v;
                return a;
            })));
        EXPECT_TRUE(
            SameValues(Values(c.x.mulnan(c.dim)),
                       RefGrouped<double, double>(c.xv, c.e, c.dim, nullptr, 1, [](const auto& m) {
                           double a = 1.0;
                           for (const auto& [i, v] : m)
                               if (!std::isnan(v)) a = a * v;
                           return a;
                       })));
        const ZblNumber<double> cs = c.x.cumsumnan(c.dim);
        EXPECT_EQ(ExtOf(cs), c.e);
        EXPECT_TRUE(
            SameValues(Values(cs), RefRunning<double>(c.xv, c.e, c.dim, nullptr, 0.0, Add, true)));
        EXPECT_TRUE(SameValues(Values(c.x.cummulnan(c.dim)),
                               RefRunning<double>(c.xv, c.e, c.dim, nullptr, 1.0, Mul, true)));
    });
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(NanReduce, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<double> x;
        double sumnan, mulnan;
        std::vector<double> cumsumnan, cummulnan;
    };
    // Only a NaN in the input is skipped; one that arises on the way stays, as with infinity minus
    // infinity or 0 times infinity. For the zeros, 0 + -0 is +0, while the products go 1 * -0 = -0
    // and then -0 * -0 = +0.
    const std::vector<Case> cases = {
        {"NaN in the middle", {1, kNaN, 3}, 4, 3, {1, kNaN, 4}, {1, kNaN, 3}},
        {"all NaN", {kNaN, kNaN}, 0, 1, {kNaN, kNaN}, {kNaN, kNaN}},
        {"leading NaN", {kNaN, 2, 3}, 5, 6, {kNaN, 2, 5}, {kNaN, 2, 6}},
        {"infinities are numbers", {kInf, -kInf}, kNaN, -kInf, {kInf, kNaN}, {kInf, -kInf}},
        {"zero times infinity", {0, kNaN, kInf}, kInf, kNaN, {0, kNaN, kInf}, {0, kNaN, kNaN}},
        {"negative zeros", {-0.0, -0.0}, 0.0, 0.0, {0.0, 0.0}, {-0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZblNumber<double> x = Col(c.x);
        EXPECT_TRUE(SameValues(Values(x.sumnan(0)), {c.sumnan}));
        EXPECT_TRUE(SameValues(Values(x.mulnan(0)), {c.mulnan}));
        EXPECT_TRUE(SameValues(Values(x.cumsumnan(0)), c.cumsumnan));
        EXPECT_TRUE(SameValues(Values(x.cummulnan(0)), c.cummulnan));
    }
    // Integers are never missing: the same results as the plain forms.
    const ZblNumber<zbllong> i = Make<zbllong>({2, 2, 1, 1, 1, 1, 1, 1}, {-1, 3, 4, -1});
    EXPECT_TRUE(SameValues(Values(i.sumnan(1)), Values(i.sum(1, nullptr))));
    EXPECT_TRUE(SameValues(Values(i.cummulnan(0)), Values(i.cummul(0, nullptr))));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(NanReduce, DimensionErrors) {
    const ZblNumber<double> x = Col<double>({1, 2});
    struct Case {
        std::function<ZblNumber<double>()> call;
        const char* text;
    };
    // 8 and -1 lie just outside the valid dimensions 0 to 7, one on either side.
    const std::vector<Case> cases = {
        {[&] { return x.sumnan(8); }, "sumnan : dim out of range"},
        {[&] { return x.mulnan(-1); }, "mulnan : dim out of range"},
        {[&] { return x.cumsumnan(8); }, "cumsumnan : dim out of range"},
        {[&] { return x.cummulnan(-1); }, "cummulnan : dim out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing first ties the code and text checked below to this call alone.
        globalError.Clear();
        const ZblNumber<double> r = c.call();
        EXPECT_EQ(globalError.code, 10);
        EXPECT_TRUE(TextHas(c.text)) << globalError.text;
        EXPECT_EQ(r.size(), 1);
    }
}

}  // namespace
