// Means, variances, covariances, medians, sequences and random fills of
// ZblReal<double>, against references written out in the tests.
#include <cmath>
#include <cstring>
#include <vector>

#include "enginerandom.h"
#include "random.h"
#include "reduce_helpers.h"
#include "xreal.h"

namespace zbl::testing_reduce {
namespace {

using Members = std::vector<Member<double>>;

// Two-pass references over the members of one line and group, in
// increasing index.
double RefMean(const Members& m) {
    // The results are later compared bit for bit, so the order of the additions matters: another
    // order could round differently, or overflow where this one does not.
    double s = 0;
    for (const auto& e : m) s += e.second;
    return s / static_cast<double>(m.size());  // 0 / 0 for an empty group
}
double RefVar(const Members& m) {
    // The guard has to come before the division: for an empty group m.size() - 1 would wrap around
    // as an unsigned number and the result would be 0 instead of NaN.
    if (m.size() < 2) return kNaN;
    const double mean = RefMean(m);
    double s = 0;
    for (const auto& e : m) s += (e.second - mean) * (e.second - mean);
    return s / static_cast<double>(m.size() - 1);
}

// Values are given column by column, and Make reports a failure if their number differs from the
// product of the extents.
ZblReal<double> Real(const Ext& e, const std::vector<double>& v) {
    return ZblReal<double>(Make<double>(e, v));
}

class Moments : public ErrorFixture {};

TEST_F(Moments, MeanAndVarAlongEveryDimensionAndByGroups) {
    unsigned seed = 1;
    for (const Ext& e : TestShapes()) {
        for (int dim = 0; dim < 8; ++dim) {
            for (bool specials : {false, true}) {
                for (zbllong G : {0, 1, 3, 7}) {  // 0: no group array
                    // Each combination of shape, dimension, specials and G advances the seed, so
                    // it gets its own data. The same seed also draws the groups and decides on the
                    // gap below, which keeps a failing case repeatable.
                    const std::vector<double> v = RandomDoubles(Count(e), ++seed, specials);
                    const ZblReal<double> x = Real(e, v);
                    std::vector<zbllong> g;
                    ZblNumber<zbllong> cond;
                    if (G > 0) {
                        // In one draw of three a group number is skipped, so
                        // empty groups occur along with one-element ones.
                        const bool gap = G >= 3 && seed % 3 == 0;
                        // With a gap the draw stops at G - 3. For G = 3 all elements start in
                        // group 0, then the first one moves to group 2 and group 1 stays empty.
                        g = RandomGroups(Count(e), seed, gap ? G - 2 : G);
                        if (gap) g[0] = G - 1;  // group G - 2 is empty
                        cond = Groups(e, g);
                    }
                    const ZblNumber<zbllong>* c = G > 0 ? &cond : nullptr;
                    // The extent follows the greatest group number that occurs, not G: five
                    // elements drawn with G = 7 may reach only 4, and the result then has 5 cells
                    // along dim.
                    zbllong groups = 1;
                    for (zbllong k : g) groups = std::max(groups, k + 1);

                    const ZblReal<double> m = x.mean(dim, c);
                    const ZblReal<double> s = x.var(dim, c);
                    // A refused call returns a one-element array, so an error is ruled out before
                    // shapes and values are compared.
                    ASSERT_FALSE(globalError.isSet);
                    Ext re = e;
                    re[dim] = groups;
                    EXPECT_EQ(ExtOf(m), re);
                    EXPECT_EQ(ExtOf(s), re);
                    // The reference takes the groups as a plain vector and the methods take them
                    // as an array; both pointers are null together when G is 0.
                    const std::vector<zbllong>* gp = G > 0 ? &g : nullptr;
                    const std::function<double(const Members&)> mean = RefMean, var = RefVar;
                    EXPECT_TRUE(SameValues(Values(m),
                                           RefGrouped<double, double>(v, e, dim, gp, groups, mean)))
                        << "mean dim " << dim << " G " << G;
                    EXPECT_TRUE(SameValues(Values(s),
                                           RefGrouped<double, double>(v, e, dim, gp, groups, var)))
                        << "var dim " << dim << " G " << G;
                }
            }
        }
    }
}

TEST_F(Moments, NaNSkippingFormsAlongEveryDimension) {
    // The NaN members are dropped before the plain reference runs, so the divisor is the count of
    // the numbers left. A line of NaN alone becomes an empty group and gives 0 / 0, which is NaN.
    const std::function<double(const Members&)> mean = [](const Members& m) {
        Members numbers;
        for (const auto& e : m)
            if (!std::isnan(e.second)) numbers.push_back(e);
        return RefMean(numbers);
    };
    // Mean and divisor both come from the remaining numbers, and fewer than two of them give NaN.
    const std::function<double(const Members&)> var = [](const Members& m) {
        Members numbers;
        for (const auto& e : m)
            if (!std::isnan(e.second)) numbers.push_back(e);
        return RefVar(numbers);
    };
    unsigned seed = 500;
    for (const Ext& e : TestShapes()) {
        for (int dim = 0; dim < 8; ++dim) {
            const std::vector<double> v = RandomDoubles(Count(e), ++seed, true);
            const ZblReal<double> x = Real(e, v);
            EXPECT_TRUE(SameValues(Values(x.meannan(dim)),
                                   RefGrouped<double, double>(v, e, dim, nullptr, 1, mean)))
                << "meannan dim " << dim;
            EXPECT_TRUE(SameValues(Values(x.varnan(dim)),
                                   RefGrouped<double, double>(v, e, dim, nullptr, 1, var)))
                << "varnan dim " << dim;
        }
    }
    // The numbers 1 and 3 have mean 4 / 2 = 2 and variance (1 + 1) / 1 = 2.
    const ZblReal<double> a = ZblReal<double>(Col<double>({1, kNaN, 3}));
    EXPECT_TRUE(SameValues(Values(a.meannan(0)), {2.0}));
    EXPECT_TRUE(SameValues(Values(a.varnan(0)), {2.0}));
    const ZblReal<double> b = ZblReal<double>(Col<double>({kNaN, kNaN}));
    EXPECT_TRUE(SameValues(Values(b.meannan(0)), {kNaN}));
    const ZblReal<double> c = ZblReal<double>(Col<double>({1, kNaN}));
    EXPECT_TRUE(SameValues(Values(c.varnan(0)), {kNaN}));
    // This array is not const because medianNaN reorders it: the single number starts in the
    // middle and is expected at index 0 afterwards.
    ZblReal<double> d = ZblReal<double>(Col<double>({kNaN, 5, kNaN}));
    EXPECT_TRUE(SameValues(Values(d.medianNaN(0)), {5.0}));
    EXPECT_EQ(d[0], 5.0);
    // covnan: the rows where both values are numbers, pair by pair.
    const ZblReal<double> m = Real({3, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 2, kNaN, 8});
    // (1, 3) against (2, 8): ((-1)(-3) + (1)(3)) / 1 = 6.
    EXPECT_TRUE(SameValues(Values(m.covnan()), {1.0, 6.0, 6.0, 18.0}));

    a.meannan(8);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_TRUE(TextHas("meannan : dim out of range"));
    globalError.Clear();
    a.varnan(-1);
    EXPECT_TRUE(TextHas("varnan : dim out of range"));
}

TEST_F(Moments, HandWorkedGroups) {
    const ZblReal<double> x = ZblReal<double>(Col<double>({1, 2, 3, 4}));
    struct Case {
        std::vector<zbllong> groups;
        std::vector<double> mean, var;
    } cases[] = {
        {{0, 1, 0, 1}, {2, 3}, {2, 2}},
        {{0, 2, 0, 2}, {2, kNaN, 3}, {2, kNaN, 2}},              // group 1 empty: NaN, not -0
        {{0, 1, 0, 3}, {2, 2, kNaN, 4}, {2, kNaN, kNaN, kNaN}},  // one-element groups: NaN
    };
    for (const auto& c : cases) {
        const ZblNumber<zbllong> g = Col<zbllong>(c.groups);
        EXPECT_TRUE(SameValues(Values(x.mean(0, &g)), c.mean));
        EXPECT_TRUE(SameValues(Values(x.var(0, &g)), c.var));
    }
    // The mean is 2.5 and the squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5, divided by
    // 4 - 1.
    EXPECT_TRUE(SameValues(Values(x.var(0, nullptr)), {5.0 / 3}));
    // A single row: NaN in every column.
    const ZblReal<double> row = Real({1, 3, 1, 1, 1, 1, 1, 1}, {1, 2, 3});
    EXPECT_TRUE(SameValues(Values(row.var(0, nullptr)), {kNaN, kNaN, kNaN}));
    EXPECT_TRUE(SameValues(Values(row.mean(1, nullptr)), {2.0}));
}

TEST_F(Moments, Errors) {
    const ZblReal<double> x = Real({4, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8});
    const ZblNumber<zbllong> wrongShape = Col<zbllong>({0, 1, 0, 1});
    // One negative number among valid ones is enough for the refusal.
    const ZblNumber<zbllong> negative = Groups({4, 2, 1, 1, 1, 1, 1, 1}, {0, 1, 0, -1, 0, 0, 0, 0});
    struct Case {
        zbllong dim;
        const ZblNumber<zbllong>* cond;
        zbllong code;
        const char* mean;
        const char* var;
    } cases[] = {
        {8, nullptr, 10, "mean : dim out of range", "var : dim out of range"},
        {-1, nullptr, 10, "mean : dim out of range", "var : dim out of range"},
        {0, &wrongShape, 3, "mean : layer(x)<>layer(cond)", "var : layer(x)<>layer(cond)"},
        {0, &negative, 10, "mean : min(cond) < 0", "var : min(cond) < 0"},
    };
    for (const auto& c : cases) {
        // Both methods follow the same rules, and their messages differ only in the name at the
        // front, so one table serves both.
        for (bool variance : {false, true}) {
            globalError.Clear();
            const ZblReal<double> r = variance ? x.var(c.dim, c.cond) : x.mean(c.dim, c.cond);
            EXPECT_EQ(globalError.code, c.code);
            EXPECT_TRUE(TextHas(variance ? c.var : c.mean)) << globalError.text;
            EXPECT_EQ(r.size(), 1);
        }
    }
    // Result size: P x G above 2^31 - 1.
    globalError.Clear();
    // Group 2000000000 asks for 2000000001 cells along dimension 0. That number still fits below
    // 2^31 - 1, but times the two columns it is 4000000002, so it is the product that has to be
    // checked.
    const ZblReal<double> y = Real({1, 2, 1, 1, 1, 1, 1, 1}, {1, 2});
    const ZblNumber<zbllong> huge = Groups({1, 2, 1, 1, 1, 1, 1, 1}, {0, 2000000000});
    y.mean(0, &huge);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_TRUE(TextHas("mean : result too large"));
}

TEST_F(Moments, CovariancePerLayer) {
    // Two layers of 4 x 3; the first as in R: cov(matrix(c(1,2,4,7, 3,1,4,1,
    // 2,7,1,8), 4, 3)), the second its double (covariances times 4).
    std::vector<double> v = {1, 2, 4, 7, 3, 1, 4, 1, 2, 7, 1, 8};
    for (int k = 0; k < 12; ++k) v.push_back(2 * v[k]);
    const ZblReal<double> x = Real({4, 3, 2, 1, 1, 1, 1, 1}, v);
    // The matrix is symmetric and listed by columns. Its first entry is the variance of 1, 2, 4,
    // 7: the mean is 3.5, the squared deviations add up to 21, and 21 / 3 = 7.
    const std::vector<double> r1 = {7.0,
                                    -1.1666666666666667,
                                    4.333333333333333,
                                    -1.1666666666666667,
                                    2.25,
                                    -5.166666666666667,
                                    4.333333333333333,
                                    -5.166666666666667,
                                    12.333333333333334};
    const ZblReal<double> c = x.cov(nullptr);
    ASSERT_EQ(ExtOf(c), (Ext{3, 3, 2, 1, 1, 1, 1, 1}));
    // The second layer starts at offset 3 * 3 = 9. The tolerance allows for rounding in the sums,
    // and it is wider for the second layer because its values are four times as large.
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(c[k], r1[k], 1e-13);
        EXPECT_NEAR(c[9 + k], 4 * r1[k], 1e-12);
    }
    // Flags of another shape.
    const ZblNumber<zbllong> wrong = Groups({4, 3, 1, 1, 1, 1, 1, 1}, std::vector<zbllong>(12));
    x.cov(&wrong);
    EXPECT_EQ(globalError.code, 3);
    EXPECT_TRUE(TextHas("cov : layer(x)<>layer(cond)"));
    // n x 1: the sample variance.
    globalError.Clear();
    const ZblReal<double> col = ZblReal<double>(Col<double>({1, 2, 3, 4}));
    EXPECT_TRUE(SameValues(Values(col.cov(nullptr)), {5.0 / 3}));
}

TEST_F(Moments, MedianPerColumn) {
    // Not const, since median reorders the columns in place. Sorted, the first column is 1, 2, 3,
    // 4 with median (2 + 3) / 2 = 2.5, and a single NaN makes the median of the third column NaN.
    ZblReal<double> x = Real({4, 3, 1, 1, 1, 1, 1, 1}, {4, 1, 3, 2, 3, 1, 2, 9, 1, kNaN, 3, 4});
    const ZblReal<double> m = x.median(0);
    EXPECT_EQ(ExtOf(m), (Ext{1, 3, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(m), {2.5, 2.5, kNaN}));
    // The columns were reordered, not changed.
    std::vector<double> first(x.getptr(), x.getptr() + 4);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<double>{1, 2, 3, 4}));

    std::vector<double> hundred(100);
    for (int i = 0; i < 100; ++i) hundred[i] = i + 1;
    // For an even count the argument selects the rule: 0 averages the middle values 50 and 51,
    // while 1 takes the lower one. The second call works on the array as the first one left it,
    // which does not alter the median.
    ZblReal<double> h = ZblReal<double>(Col<double>(hundred));
    EXPECT_TRUE(SameValues(Values(h.median(0)), {50.5}));
    EXPECT_TRUE(SameValues(Values(h.median(1)), {50.0}));
}

TEST_F(Moments, SequencesAgainstClosedForms) {
    const ZblReal<double> start = ZblReal<double>(Col<double>({1}));
    const ZblReal<double> step = ZblReal<double>(Col<double>({0.1}));
    const ZblReal<double> a = start.aseq(1001, &step);
    ASSERT_EQ(ExtOf(a), (Ext{1001, 1, 1, 1, 1, 1, 1, 1}));
    // start + i * step from i: element 1000 is 1 + 1000 * 0.1, not a sum of
    // a thousand steps.
    for (int i = 0; i <= 1000; ++i) EXPECT_EQ(a[i], 1.0 + i * 0.1) << i;

    const ZblReal<double> two = ZblReal<double>(Col<double>({2}));
    const ZblReal<double> three = ZblReal<double>(Col<double>({3}));
    const ZblReal<double> g = two.mseq(20, &three);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(g[i], 2 * std::pow(3.0, i)) << i;  // exact below 2^53
    const ZblReal<double> zero = ZblReal<double>(Col<double>({0}));
    // The first element is the start value itself, even with factor 0; from the second on the
    // product is 0.
    EXPECT_TRUE(SameValues(Values(two.mseq(4, &zero)), {2, 0, 0, 0}));
    EXPECT_TRUE(SameValues(Values(two.aseq(1, &three)), {2}));

    for (zbllong n : {0, -3, static_cast<zbllong>(INT32_MIN)}) {
        globalError.Clear();
        EXPECT_EQ(two.aseq(n, &three).size(), 1);
        EXPECT_EQ(globalError.code, 1014);
        EXPECT_TRUE(TextHas("aseq : n has to be a positive integer"));
        // Without this the record of the refused aseq call would still stand when the mseq text is
        // checked.
        globalError.Clear();
        two.mseq(n, &three);
        EXPECT_TRUE(TextHas("mseq : n has to be a positive integer"));
    }
}

TEST_F(Moments, RandomFillAndSeeding) {
    // The generator state is shared by the whole process. It is reset before the fill and again
    // before the replay, so both draw the same numbers, one per element in index order.
    EngineRandom() = RandomState{};
    ZblReal<double> x(2, 3);
    x.random(1);
    EngineRandom() = RandomState{};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(x[k], uniformrandom(EngineRandom())) << k;

    // A kind without a generator: error 13, the array unchanged.
    const std::vector<double> before = Values(x);
    x.random(7);
    EXPECT_EQ(globalError.code, 13);
    EXPECT_TRUE(TextHas("random : unknown kind"));
    EXPECT_TRUE(SameValues(Values(x), before));

    // A NaN seed: error 1014, the state kept.
    globalError.Clear();
    x.randomize(1, 5);
    x.randomize(1, std::nan(""));
    EXPECT_EQ(globalError.code, 1014);
    // The expected value is one generator step from state 5: 27132 * 5 + 7 = 135667, already below
    // the modulus 62748517. Had the refused NaN seed altered the state, this draw would differ.
    EXPECT_EQ(uniformrandom(EngineRandom()), (27132.0 * 5 + 7) / 62748517.0);
    // Puts the shared state back to its default, so that tests running later in the same process
    // do not depend on this one.
    EngineRandom() = RandomState{};
}

}  // namespace
}  // namespace zbl::testing_reduce
