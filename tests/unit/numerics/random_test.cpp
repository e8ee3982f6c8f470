#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zbl {
namespace {

constexpr double kSysM = 62748517.0;

// Every test starts from the state of a fresh process.
class Random : public ::testing::Test {
  protected:
    void ResetRandomState() { st = RandomState{}; }
    RandomState st;
};

TEST_F(Random, SystemGeneratorSequences) {
    // R: s <- (27132*s + 7) %% 62748517 from s = 0, and from s = 12345
    const double fromZero[] = {7, 189931, 7829505, 26399622};
    for (double v : fromZero) EXPECT_EQ(uniformrandom(st), v / kSysM);

    ASSERT_TRUE(initrandom(st, 12345));
    EXPECT_EQ(uniformrandom(st), 21201962 / kSysM);
    EXPECT_EQ(uniformrandom(st), 35977652 / kSysM);
}

TEST_F(Random, StatesAreIndependent) {
    // Draws and seeds on one state leave another where it was: every
    // generator reads only the state it is given.
    RandomState other;
    ASSERT_TRUE(initrandom(other, 12345));
    double block[4];
    for (int kind : {1, 3, 6, 25}) ASSERT_TRUE(FillRandom(other, kind, block, 4, 0.0));
    EXPECT_EQ(uniformrandom(st), 7 / kSysM);
    EXPECT_NEAR(ran1(st), 0.27427201522210759, 1e-15);
}

TEST_F(Random, SeedsThatGiveTheSameState) {
    struct Case {
        double seed;
        double firstState;  // (27132 * floor(|seed| mod 62748517) + 7) mod 62748517
    } cases[] = {
        {.seed = 1, .firstState = 27139},
        {.seed = -1, .firstState = 27139},
        {.seed = 62748517.0 + 1, .firstState = 27139},
        {.seed = 2.7, .firstState = 2 * 27132 + 7},
        {.seed = 0, .firstState = 7},
        {.seed = 12345.9, .firstState = 21201962},
        {.seed = -12345, .firstState = 21201962},
        {.seed = 12345 + 62748517.0, .firstState = 21201962},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(initrandom(st, c.seed));
        EXPECT_EQ(uniformrandom(st), c.firstState / kSysM) << "seed " << c.seed;
    }
}

TEST_F(Random, NonFiniteSeedKeepsTheState) {
    ASSERT_TRUE(initrandom(st, 5));
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf}) {
        EXPECT_FALSE(initrandom(st, bad));
        EXPECT_FALSE(SeedRandom(st, 1, bad));
        EXPECT_FALSE(SeedRandom(st, 6, bad));
        EXPECT_FALSE(SeedRandom(st, 3, bad));
    }
    // Still the state of seed 5, and draws stay finite (no endless loop).
    EXPECT_EQ(uniformrandom(st), (27132.0 * 5 + 7) / kSysM);
    const double z = normalrandom(st);
    EXPECT_TRUE(std::isfinite(z));
}

TEST_F(Random, NormalPairsAndTheirCache) {
    // R: polar method over the system generator from state 0 (u2*f first,
    // then u1*f of the same accepted pair).
    const double expected[] = {-0.2129314355209353, -1.007795878501186, 1.9502451815487998,
                               -1.3051787735562164};
    for (double e : expected) EXPECT_NEAR(normalrandom(st), e, 1e-15);

    // A uniform draw between two normal draws uses the shared state and
    // leaves the cached deviate in place.
    ResetRandomState();
    const double first = normalrandom(st);
    const double u = uniformrandom(st);
    const double second = normalrandom(st);
    EXPECT_NEAR(first, expected[0], 1e-15);
    EXPECT_NEAR(second, expected[1], 1e-15);
    EXPECT_GE(u, 0.0);

    // Seeding drops the cached deviate: the next draw starts a new pair.
    ResetRandomState();
    normalrandom(st);
    ASSERT_TRUE(SeedRandom(st, 6, 0));
    EXPECT_NEAR(normalrandom(st), expected[0], 1e-15);
    ASSERT_TRUE(initrandom(st, 0));
    EXPECT_NEAR(normalrandom(st), expected[0], 1e-15);
}

// First draws of the four shuffled generators. References computed once with
// R from the published recurrences (ran0 over the 15-bit generator
// s = 214013 s + 2531011 mod 2^32, output floor(s / 65536) mod 32768).
TEST_F(Random, ShuffledGeneratorSequences) {
    struct Case {
        const char* name;
        double (*seeded)(RandomState&, std::int32_t*);
        double (*plain)(RandomState&);
        std::int32_t seed;
        std::vector<double> draws;
    } cases[] = {
        {"ran0 seed -1",
         ran0,
         ran0,
         -1,
         {0.63336181640625, 0.876739501953125, 0.89892578125, 0.79315185546875, 0.486175537109375}},
        {"ran1 seed -1",
         ran1,
         ran1,
         -1,
         {0.3900425101203423, 0.17114841363267583, 0.64238390409006163, 0.86885223997850136,
          0.17056704265937289}},
        {"ran2 seed -1",
         ran2,
         ran2,
         -1,
         {0.22098245859738805, 0.16709218864885683, 0.56018766849900214, 0.22864745632155736,
          0.45925142677077135}},
        {"ran3 seed -1",
         ran3,
         ran3,
         -1,
         {0.298227348, 0.71511916800000008, 0.033021107000000001, 0.8743936000000001,
          0.53419442400000006}},
        // First use without seeding initialises from 0.
        {"ran0 first use", nullptr, ran0, 0, {0.92205810546875, 0.75732421875, 0.923095703125}},
        {"ran1 first use",
         nullptr,
         ran1,
         0,
         {0.27427201522210759, 0.56906085668968209, 0.32530293731755466}},
        {"ran2 first use",
         nullptr,
         ran2,
         0,
         {0.48037813802037743, 0.050771331536010642, 0.086319106473862955}},
        {"ran3 first use",
         nullptr,
         ran3,
         0,
         {0.53392385000000009, 0.32300880300000001, 0.40110397800000003}},
    };
    for (const auto& c : cases) {
        ResetRandomState();
        std::size_t k = 0;
        if (c.seeded != nullptr) {
            std::int32_t s = c.seed;
            EXPECT_NEAR(c.seeded(st, &s), c.draws[k++], 1e-15) << c.name;
        }
        for (; k < c.draws.size(); ++k) EXPECT_NEAR(c.plain(st), c.draws[k], 1e-15) << c.name;
    }
}

TEST_F(Random, SeedingEntryPointsRewriteTheSeed) {
    std::int32_t s = -7;
    ran0(st, &s);
    EXPECT_EQ(s, 1);
    s = -7;
    ran1(st, &s);
    EXPECT_EQ(s, 1);
    s = -7;
    ran3(st, &s);
    EXPECT_EQ(s, 1);
    s = -7;
    ran2(st, &s);
    EXPECT_GT(s, 0);  // the running value
    EXPECT_LT(s, 714025);

    // A seed of magnitude below 1 does not restart a generator in use (it
    // only draws one value); a negative one does.
    ResetRandomState();
    double first[4];
    for (double& v : first) v = ran1(st);
    ResetRandomState();
    EXPECT_EQ(ran1(st), first[0]);
    EXPECT_EQ(ran1(st), first[1]);
    ASSERT_TRUE(SeedRandom(st, 3, 0.5));  // -0.5 truncates to 0: the third draw
    EXPECT_EQ(ran1(st), first[3]);
    ASSERT_TRUE(SeedRandom(st, 3, 7));  // -7: a restart
    const double restarted = ran1(st);
    std::int32_t s7 = -7;
    ResetRandomState();
    ran1(st, &s7);
    EXPECT_EQ(ran1(st), restarted);

    // The largest seeds saturate at -2^31 without overflow.
    ResetRandomState();
    for (int kind = 2; kind <= 5; ++kind) {
        ASSERT_TRUE(SeedRandom(st, kind, 1e300));
        double x = 0;
        ASSERT_TRUE(FillRandom(st, kind, &x, 1, 0.0));
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
}

TEST_F(Random, FillRandomKinds) {
    // Kind 1 fills in order with successive system draws.
    double block[6];
    ASSERT_TRUE(FillRandom(st, 1, block, 6, 0.0));
    ResetRandomState();
    for (double v : block) EXPECT_EQ(v, uniformrandom(st));

    // Every kind with a generator fills; the others leave the block alone.
    for (int kind = -1; kind <= 27; ++kind) {
        double x[3] = {-5, -5, -5};
        const bool known = FillRandom(st, kind, x, 3, 0.0);
        EXPECT_EQ(known, IsRandomKind(kind)) << kind;
        if (!known) {
            EXPECT_EQ(x[0], -5) << kind;
            EXPECT_TRUE(SeedRandom(st, kind, 3));  // nothing to seed, no failure
        } else {
            for (double v : x) EXPECT_TRUE(std::isfinite(v)) << kind;
        }
    }
}

TEST_F(Random, ExponentialNeverTakesTheLogOfZero) {
    // State 20025778 steps to (27132 * 20025778 + 7) mod 62748517 = 0 (the
    // inverse of 27132 modulo 62748517 times -7): the next draw is exactly 0,
    // which expdev skips.
    ASSERT_TRUE(initrandom(st, 20025778));
    const double e = expdev_base(st, uniformrandom, 0.0);
    EXPECT_TRUE(std::isfinite(e));
    ASSERT_TRUE(initrandom(st, 20025778));
    EXPECT_EQ(uniformrandom(st), 0.0);
}

// Kolmogorov-Smirnov statistic of the draws against a distribution function.
double KolmogorovSmirnov(std::vector<double> x, const std::function<double(double)>& cdf) {
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = cdf(x[i]);
        d = std::max({d, (i + 1) / n - f, f - i / n});
    }
    return d;
}

TEST_F(Random, DistributionChecks) {
    constexpr std::int64_t n = 100000;
    // 1% critical value of the KS statistic for large n: 1.628 / sqrt(n).
    const double ksCritical = 1.628 / std::sqrt(static_cast<double>(n));
    const auto uniformCdf = [](double x) { return std::clamp(x, 0.0, 1.0); };
    const auto normalCdf = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    const auto expCdf = [](double x) { return x <= 0 ? 0.0 : -std::expm1(-x); };
    struct Case {
        int kind;
        double mean, variance;
        std::function<double(double)> cdf;
    } cases[] = {
        {1, 0.5, 1.0 / 12, uniformCdf}, {2, 0.5, 1.0 / 12, uniformCdf},
        {3, 0.5, 1.0 / 12, uniformCdf}, {4, 0.5, 1.0 / 12, uniformCdf},
        {5, 0.5, 1.0 / 12, uniformCdf}, {6, 0.0, 1.0, normalCdf},
        {11, 1.0, 1.0, expCdf},         {13, 1.0, 1.0, expCdf},
        {21, 0.0, 1.0, normalCdf},      {25, 0.0, 1.0, normalCdf},
    };
    for (const auto& c : cases) {
        ResetRandomState();
        std::vector<double> x(n);
        ASSERT_TRUE(FillRandom(st, c.kind, x.data(), n, 0.0));
        double sum = 0;
        for (double v : x) sum += v;
        const double mean = sum / n;
        double ss = 0;
        for (double v : x) ss += (v - mean) * (v - mean);
        const double var = ss / (n - 1);
        // Four standard errors of the mean and of the variance (the
        // variance's from the fourth moment of the law: uniform 1/80,
        // normal 3, exponential 9).
        const double se = std::sqrt(c.variance / n);
        EXPECT_NEAR(mean, c.mean, 4 * se) << "kind " << c.kind;
        const double m4 = c.kind <= 5 ? 1.0 / 80 : (c.kind == 11 || c.kind == 13 ? 9.0 : 3.0);
        EXPECT_NEAR(var, c.variance, 4 * std::sqrt((m4 - c.variance * c.variance) / n))
            << "kind " << c.kind;
        EXPECT_LT(KolmogorovSmirnov(x, c.cdf), ksCritical) << "kind " << c.kind;
        if (c.kind <= 5) {
            EXPECT_GE(*std::min_element(x.begin(), x.end()), 0.0);
            EXPECT_LT(*std::max_element(x.begin(), x.end()), 1.0);
        }
    }
}

}  // namespace
}  // namespace zbl
