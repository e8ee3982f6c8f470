/*
 * Compares the special and elementary functions of special.h with closed forms, with reference
 * values marked as coming from R, and with edge inputs such as zeros, poles, infinities and NaN.
 * Most tests walk a local table of cases and apply one tolerance rule to every row, while limits
 * and domain errors are asserted one by one. RelNear supplies the relative comparison, and
 * ExpectTails builds on it for functions that return a lower and an upper tail together. The tests
 * share only constants and helpers, so they can run in any order.
 */
#include "special.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

namespace zbl {
namespace {

struct LogGammaCase {
    double x;
    double expected;  // closed form
    double tol;       // relative
};

// The expected value is the log of the absolute value of Gamma: Gamma(-1/2) is negative, so its
// plain logarithm would not exist, while Gamma(-3/2) = 4 sqrt(pi) / 3 is positive.
TEST(LogGamma, ClosedForms) {
    const double pi = std::numbers::pi;
    const LogGammaCase cases[] = {
        {.x = 1.0, .expected = 0.0, .tol = 1e-15},
        {.x = 2.0, .expected = 0.0, .tol = 1e-15},
        {.x = 0.5, .expected = 0.5 * std::log(pi), .tol = 1e-14},    // Gamma(1/2) = sqrt(pi)
        {.x = 5.0, .expected = std::log(24.0), .tol = 1e-14},        // 4!
        {.x = 11.0, .expected = std::log(3628800.0), .tol = 1e-14},  // 10!
        {.x = 1.5, .expected = std::log(std::sqrt(pi) / 2.0), .tol = 1e-13},
        {.x = -0.5,
         .expected = std::log(2.0 * std::sqrt(pi)),
         .tol = 1e-13},  // |Gamma(-1/2)| = 2 sqrt(pi)
        {.x = -1.5, .expected = std::log(4.0 * std::sqrt(pi) / 3.0), .tol = 1e-13},
        {.x = 171.0, .expected = 706.57306224578734715, .tol = 1e-14},  // log(170!)
    };
    for (const auto& c : cases) {
        const double got = LogGamma(c.x);
        // The bound is relative for large results and absolute below 1. At x = 171 it is about
        // 7.1e-12, and at x = 1, where the expected value is 0, it stays at 1e-15 instead of
        // shrinking to zero.
        EXPECT_NEAR(got, c.expected, c.tol * std::max(1.0, std::fabs(c.expected))) << "x = " << c.x;
    }
}

// Zero and the negative integers must give plus infinity, not NaN. LogGammaPositive below follows
// a different rule for the same kind of input.
TEST(LogGamma, PolesAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(LogGamma(0.0), inf);
    EXPECT_EQ(LogGamma(-3.0), inf);
    EXPECT_EQ(LogGamma(inf), inf);
    EXPECT_TRUE(std::isnan(LogGamma(std::numeric_limits<double>::quiet_NaN())));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative closeness, exact equality for zeros and infinities.
::testing::AssertionResult RelNear(double got, double want, double tol) {
    // Equality has to come first: for two equal infinities the difference is NaN and the test
    // below would fail. For a wanted 0 the bound below is 0, so no error is tolerated.
    if (got == want) return ::testing::AssertionSuccess();
    // A NaN on either side makes both comparisons false and ends in failure, which is why callers
    // check NaN results with std::isnan instead.
    if (std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (rel "
                                         << std::fabs(got - want) / std::fabs(want) << ")";
}

TEST(LogGammaPositive, EngineEdgeRules) {
    // Exact comparison: at 1 and 2 not even a rounding error is accepted, unlike the 1e-15 that
    // the LogGamma table allows.
    EXPECT_EQ(LogGammaPositive(1.0), 0.0);
    EXPECT_EQ(LogGammaPositive(2.0), 0.0);
    EXPECT_NEAR(LogGammaPositive(0.5), 0.5723649429247001, 1e-15);  // ln sqrt(pi)
    EXPECT_TRUE(std::isnan(LogGammaPositive(0.0)));                 // no pole value: NaN
    EXPECT_TRUE(std::isnan(LogGammaPositive(-2.5)));                // no reflection
    EXPECT_TRUE(std::isnan(LogGammaPositive(-kInf)));
    EXPECT_TRUE(std::isnan(LogGammaPositive(kNaN)));
    EXPECT_EQ(LogGammaPositive(kInf), kInf);
}

TEST(LogBeta, MatchesR) {
    struct Case {
        double a, b, want;
    };
    // The last row is the hard one: log-gamma of 1e6 is about 1.28e7, where neighbouring doubles
    // lie about 1.9e-9 apart, so simply subtracting log-gamma values could not be relied on to
    // meet 1e-13.
    const Case cases[] = {
        {0.5, 0.5, 1.1447298858494004},       // R: lbeta(0.5, 0.5) = ln pi
        {1, 1, 0},                            // R: lbeta(1, 1)
        {2.5, 7, -4.8253993383142486},        // R: lbeta(2.5, 7)
        {10, 300, -44.384438469632371},       // R: lbeta(10, 300)
        {10000, 30000, -22496.948166341113},  // R: lbeta(10000, 30000)
        {0.1, 1e+06, 0.8711616409377847},     // R: lbeta(0.1, 1e+06)
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(LogBeta(c.a, c.b), c.want, 1e-13 * std::max(1.0, std::fabs(c.want)))
            << c.a << ", " << c.b;
        // Swapping the arguments must give the identical double, so the order of a and b may not
        // influence rounding.
        EXPECT_EQ(LogBeta(c.a, c.b), LogBeta(c.b, c.a));
    }
    EXPECT_EQ(LogBeta(0.0, 2.0), kInf);
    EXPECT_TRUE(std::isnan(LogBeta(-1.0, 2.0)));
    EXPECT_TRUE(std::isnan(LogBeta(kNaN, 2.0)));
}

// The factors cannot be evaluated separately here: 1000^1000 and Gamma(1001) overflow a double and
// e^-1000 underflows to 0, although the term itself is about 0.0126.
TEST(PoissonTerm, LargeArgumentsKeepPrecision) {
    // lambda^x e^-lambda / Gamma(x + 1); R: dpois(1000, 1000), dgamma(50, shape = 50.5)
    EXPECT_TRUE(RelNear(PoissonTerm(1000, 1000), 0.012614611348721503, 1e-13));
    EXPECT_TRUE(RelNear(PoissonTerm(49.5, 50), 0.056465992650952486, 1e-13));
    // With lambda = 0 the term is 1 at x = 0, taking 0^0 as 1, and 0 for a positive x.
    EXPECT_EQ(PoissonTerm(0.0, 0.0), 1.0);
    EXPECT_EQ(PoissonTerm(3.0, 0.0), 0.0);
    EXPECT_TRUE(std::isnan(PoissonTerm(-1.0, 2.0)));
}

// Both tails of the incomplete gamma and beta: the smaller one to a relative
// 1e-12, the larger (1 minus the smaller) to an absolute 1e-15.
void ExpectTails(double lower, double upper, double wantLower, double wantUpper) {
    // The wanted values, not the computed ones, choose the branch, so a wrong result cannot pick
    // its own tolerance.
    if (wantLower <= wantUpper) {
        EXPECT_TRUE(RelNear(lower, wantLower, 1e-12));
        EXPECT_NEAR(upper, wantUpper, 2e-15);
    } else {
        // For a = 0.5, x = 30 the upper tail is about 9.5e-15. An absolute 2e-15 would let it be
        // off by a fifth, while the relative bound holds it to about 9.5e-27.
        EXPECT_TRUE(RelNear(upper, wantUpper, 1e-12));
        EXPECT_NEAR(lower, wantLower, 2e-15);
    }
}

TEST(IncompleteGamma, BothTailsMatchR) {
    struct Case {
        double a, x, lower, upper;
    };
    const Case cases[] = {
        {0.5, 0.01, 0.1124629160182849, 0.88753708398171505},       // R: pgamma(0.01, 0.5)
        {0.5, 30, 0.99999999999999056, 9.4857375710738494e-15},     // R: pgamma(30, 0.5)
        {3, 2, 0.3233235838169366, 0.6766764161830634},             // R: pgamma(2, 3)
        {3, 40, 0.99999999999999645, 3.572865928700227e-15},        // R: pgamma(40, 3)
        {100, 90, 0.15822098918643021, 0.84177901081356976},        // R: pgamma(90, 100)
        {100, 150, 0.99999407545966457, 5.9245403354839159e-06},    // R: pgamma(150, 100)
        {10000, 9800, 0.022207543813969697, 0.97779245618603028},   // R: pgamma(9800, 10000)
        {0.01, 0.5, 0.99437324380603287, 0.0056267561939671836},    // R: pgamma(0.5, 0.01)
        {2.5, 1e-05, 9.5152606531127629e-14, 0.99999999999990485},  // R: pgamma(1e-05, 2.5)
    };
    for (const auto& c : cases) {
        // Failures inside ExpectTails are reported at the helper's own lines, so the trace is what
        // identifies the row.
        SCOPED_TRACE(::testing::Message() << "a = " << c.a << ", x = " << c.x);
        double p = 0, q = 0;
        ASSERT_TRUE(IncompleteGamma(c.a, c.x, &p, &q));
        ExpectTails(p, q, c.lower, c.upper);
    }
}

TEST(IncompleteGamma, DomainAndLimits) {
    double p = 0, q = 0;
    EXPECT_TRUE(IncompleteGamma(2.0, 0.0, &p, &q));
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
    EXPECT_TRUE(IncompleteGamma(2.0, kInf, &p, &q));
    EXPECT_EQ(p, 1.0);
    for (const auto& [a, x] :
         {std::pair{0.0, 1.0}, {-1.0, 1.0}, {2.0, -1.0}, {kNaN, 1.0}, {1.0, kNaN}}) {
        // A rejected call must also overwrite both outputs with NaN, so values left from an
        // earlier successful call cannot be mistaken for a result.
        EXPECT_FALSE(IncompleteGamma(a, x, &p, &q));
        EXPECT_TRUE(std::isnan(p) && std::isnan(q));
    }
    // P(1, x) = 1 - e^-x; the upper tail e^-x far out.
    EXPECT_TRUE(IncompleteGamma(1.0, 700.0, &p, &q));
    // e^-700 is about 9.9e-305, still a normal double, but 1 - p would give 0, so the upper tail
    // has to be computed directly.
    EXPECT_TRUE(RelNear(q, std::exp(-700.0), 1e-13));
}

TEST(IncompleteBeta, BothTailsMatchR) {
    struct Case {
        double x, a, b, lower, upper;
    };
    // Where a tail is listed as 1, the other one is far below the spacing of doubles near 1, so
    // only the small tail, checked relatively, tells anything about accuracy.
    const Case cases[] = {
        {0.3, 2, 3, 0.34829999999999989, 0.65170000000000017},           // R: pbeta(0.3, 2, 3)
        {0.999, 2, 3, 0.99999999600299994, 3.9970000000000225e-09},      // R: pbeta(0.999, 2, 3)
        {1e-08, 0.5, 0.5, 6.3661977342861426e-05, 0.99993633802265713},  // R: pbeta(1e-08, .5, .5)
        {0.5, 300, 200, 3.5434802643925456e-06, 0.99999645651973568},    // R: pbeta(0.5, 300, 200)
        {0.9, 0.1, 10, 0.9999999999985647, 1.4353678916809387e-12},      // R: pbeta(0.9, 0.1, 10)
        {0.2, 50, 0.5, 9.9942678613369446e-37, 1},                       // R: pbeta(0.2, 50, 0.5)
        {0.9999, 5, 5, 1, 1.2595800539961534e-18},                       // R: pbeta(0.9999, 5, 5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << c.x << ", a = " << c.a << ", b = " << c.b);
        double lo = 0, up = 0;
        // The caller passes the complement 1 - x as the second argument, next to x itself.
        ASSERT_TRUE(IncompleteBeta(c.x, 1.0 - c.x, c.a, c.b, &lo, &up));
        ExpectTails(lo, up, c.lower, c.upper);
    }
}

TEST(IncompleteBeta, DomainAndIdentities) {
    double lo = 0, up = 0;
    // I_x(1, 1) = x; I_x(a, 1) = x^a
    ASSERT_TRUE(IncompleteBeta(0.37, 0.63, 1.0, 1.0, &lo, &up));
    EXPECT_NEAR(lo, 0.37, 1e-15);
    // Here x^a is 0.5^3 = 0.125.
    ASSERT_TRUE(IncompleteBeta(0.5, 0.5, 3.0, 1.0, &lo, &up));
    EXPECT_NEAR(lo, 0.125, 1e-15);
    ASSERT_TRUE(IncompleteBeta(0.0, 1.0, 2.0, 3.0, &lo, &up));
    EXPECT_EQ(lo, 0.0);
    ASSERT_TRUE(IncompleteBeta(1.0, 0.0, 2.0, 3.0, &lo, &up));
    EXPECT_EQ(lo, 1.0);
    // Columns are x, a, b, with exactly one invalid entry per row, so each rejection can be traced
    // to a single argument.
    const double bad[][3] = {{-0.1, 2, 3}, {1.1, 2, 3},  {0.5, 0, 3},
                             {0.5, 2, -1}, {kNaN, 2, 3}, {0.5, kNaN, 3}};
    for (const auto& b : bad) {
        EXPECT_FALSE(IncompleteBeta(b[0], 1.0 - b[0], b[1], b[2], &lo, &up));
        EXPECT_TRUE(std::isnan(lo) && std::isnan(up));
    }
}

TEST(ErrorFunctions, ValuesAndInfinities) {
    struct Case {
        double x, erf, erfc;
    };
    const Case cases[] = {
        // R: 2 * pnorm(x * sqrt(2)) - 1 and 2 * pnorm(-x * sqrt(2))
        {-3, -0.99997790950300136, 1.9999779095030015},
        {0.5, 0.52049987781304652, 0.47950012218695348},
        {1, 0.84270079294971478, 0.15729920705028513},
        {5, 0.99999999999846256, 1.5374597944280319e-12},
        {20, 1, 5.395865611607742e-176},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Erf(c.x), c.erf, 1e-15) << c.x;
        EXPECT_NEAR(Erf(-c.x), -c.erf, 1e-15) << c.x;  // odd
        // erfc(20) is about 5.4e-176, and any absolute tolerance like the one for Erf would accept
        // 0 in its place.
        EXPECT_TRUE(RelNear(Erfc(c.x), c.erfc, 1e-13)) << c.x;
    }
    EXPECT_EQ(Erf(0.0), 0.0);
    EXPECT_EQ(Erf(kInf), 1.0);
    EXPECT_EQ(Erf(-kInf), -1.0);
    EXPECT_EQ(Erfc(kInf), 0.0);
    EXPECT_EQ(Erfc(-kInf), 2.0);
    EXPECT_TRUE(std::isnan(Erf(kNaN)));
    EXPECT_TRUE(std::isnan(Erfc(kNaN)));
}

TEST(ElementaryFunctions, DomainEdges) {
    const double pi = std::numbers::pi;
    struct Case {
        double (*f)(double);
        const char* name;
        double x, want;  // NaN: want NaN
    };
    // Several rows defeat the textbook formulas. For asinh(-1e10), x + sqrt(x*x + 1) rounds to 0
    // and its log would be minus infinity; for log1p(1e-20), 1 + x rounds to 1 and the log would
    // be 0.
    const Case cases[] = {
        {Acos, "acos", -1.0, pi},
        {Acos, "acos", 1.5, kNaN},
        {Acos, "acos", -kInf, kNaN},
        {Acosh, "acosh", 1.0, 0.0},
        {Acosh, "acosh", 0.5, kNaN},
        {Acosh, "acosh", -kInf, kNaN},
        {Acosh, "acosh", kInf, kInf},
        {Acosh, "acosh", 1e300,
         std::log(2.0) + 300 * std::log(10.0)},  // ln(2x): no overflow of x*x
        {Asinh, "asinh", -kInf, -kInf},
        {Asinh, "asinh", kInf, kInf},
        {Asinh, "asinh", -1e10, -(std::log(2.0) + 10 * std::log(10.0))},  // odd, no cancellation
        {Asinh, "asinh", 1e-20, 1e-20},
        {Atanh, "atanh", 1.0, kInf},
        {Atanh, "atanh", -1.0, -kInf},
        {Atanh, "atanh", 2.0, kNaN},
        {Atanh, "atanh", -kInf, kNaN},
        {Atanh, "atanh", 0.5, 0.54930614433405489},  // R: atanh(0.5)
        {Log1p, "log1p", -1.0, -kInf},
        {Log1p, "log1p", -2.0, kNaN},
        {Log1p, "log1p", 1e-20, 1e-20},  // full precision near 0
        {Log1p, "log1p", kInf, kInf},
    };
    for (const auto& c : cases) {
        const double got = c.f(c.x);
        // A NaN in the want column marks an input outside the function's domain and needs its own
        // branch, since NaN never compares equal.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << "(" << c.x << ") = " << got;
        } else {
            EXPECT_TRUE(RelNear(got, c.want, 1e-15)) << c.name << "(" << c.x << ")";
        }
    }
    // NaN input is checked apart from the table and must come back as NaN from each function.
    for (auto f : {Acos, Acosh, Asinh, Atanh, Log1p}) EXPECT_TRUE(std::isnan(f(kNaN)));
}

}  // namespace
}  // namespace zbl
