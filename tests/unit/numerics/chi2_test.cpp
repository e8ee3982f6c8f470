/*
 * Checks the normal quantile, log-gamma, normal tail, incomplete gamma and chi-square quantile
 * routines against reference values and at the edges of their domains. The routines report through
 * a fault argument: 0 for success, a positive number for a refusal. They build on each other, as
 * ppchi2 takes the log-gamma of half the degrees of freedom from its caller, who gets it from
 * alngam. Tolerances therefore follow the accuracy of the routine beneath, not that of double.
 */
#include "chi2.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "special.h"

namespace zbl {
namespace {

TEST(As241, NormalQuantileToSixteenDigits) {
    struct Case {
        double p, want;
    };
    const Case cases[] = {
        {1e-300, -37.047096299361201},  // R: qnorm(1e-300)
        {1e-20, -9.2623400897984052},   // R: qnorm(1e-20)
        {0.02, -2.0537489106318225},    // R: qnorm(0.02)
        {0.3, -0.52440051270804067},    // R: qnorm(0.3)
        {0.9, 1.2815515655446008},      // R: qnorm(0.9)
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that the routine itself stores the 0.
        int fault = -1;
        // The tolerance is relative, so the far tail at -37 and the value near -0.5 are held to
        // the same number of digits.
        EXPECT_NEAR(ppnd16(c.p, &fault), c.want, 1e-15 * std::fabs(c.want)) << c.p;
        EXPECT_EQ(fault, 0);
    }
    int fault = 0;
    ppnd16(0.0, &fault);
    EXPECT_EQ(fault, 1);
    ppnd16(1.0, &fault);
    EXPECT_EQ(fault, 1);
}

TEST(As245, LogGammaToItsPublishedAccuracy) {
    for (double x : {1e-8, 0.3, 1.0, 1.49, 1.5, 2.7, 3.99, 4.0, 7.5, 11.99, 12.0, 100.0, 6e6}) {
        int fault = -1;
        // Relative above 1 and absolute below it: log-gamma is 0 at x = 1, where a purely relative
        // bound would demand an exact match.
        EXPECT_NEAR(alngam(x, &fault), LogGamma(x), 2e-9 * std::fmax(1.0, std::fabs(LogGamma(x))))
            << x;
        EXPECT_EQ(fault, 0);
    }
    int fault = 0;
    alngam(0.0, &fault);
    EXPECT_EQ(fault, 1);
    // A huge argument has its own fault, 2, distinct from the 1 for a nonpositive one.
    alngam(1e306, &fault);
    EXPECT_EQ(fault, 2);
}

TEST(As66AndAs239, TailAreasAndIncompleteGamma) {
    // R: pnorm(c(-8, -1.5, 0.5, 5))
    EXPECT_NEAR(alnorm(-8.0, false), 6.2209605742717849e-16, 1e-22);
    EXPECT_NEAR(alnorm(-1.5, false), 0.066807201268858071, 1e-9);
    EXPECT_NEAR(alnorm(0.5, false), 0.69146246127401301, 1e-9);
    EXPECT_NEAR(alnorm(5.0, false), 0.99999971334842808, 1e-9);
    EXPECT_NEAR(alnorm(1.5, true), 0.066807201268858071, 1e-9);
    // R: pgamma(c(0.5, 3, 30), c(2.5, 3, 20)), to the accuracy of the AS 245
    // log-gamma beneath; the shape above 1000 takes the normal
    // approximation, R: pgamma(1100, 1000).
    int fault = -1;
    EXPECT_NEAR(gammad(0.5, 2.5, &fault), 0.03743422675270363, 1e-9);
    EXPECT_NEAR(gammad(3.0, 3.0, &fault), 0.57680991887315658, 1e-9);
    EXPECT_NEAR(gammad(30.0, 20.0, &fault), 0.97812653155860918, 1e-9);
    EXPECT_EQ(fault, 0);
    EXPECT_NEAR(gammad(1100.0, 1000.0, &fault), 0.99894067674607001, 1e-5);
    // x = 0 is a valid argument with area exactly 0; a negative x or a zero shape is refused
    // below.
    EXPECT_EQ(gammad(0.0, 3.0, &fault), 0.0);
    gammad(-1.0, 3.0, &fault);
    EXPECT_EQ(fault, 1);
    gammad(1.0, 0.0, &fault);
    EXPECT_EQ(fault, 1);
}

TEST(As91, PublishedValuesAndRefusals) {
    struct Case {
        double p, v, want;
    };
    const Case cases[] = {
        {0.95, 1.0, 3.841459},  // published tables
        {0.95, 10.0, 18.307038},
        {0.5, 2.0, 1.386294},  // 2 ln 2
    };
    for (const auto& c : cases) {
        int fault = -1;
        int gf = 0;
        EXPECT_NEAR(ppchi2(c.p, c.v, alngam(c.v / 2, &gf), &fault), c.want, 1e-6 * c.want);
        EXPECT_EQ(fault, 0);
    }
    // Outside [2e-6, 0.999998] the routine refuses: -1 with fault 1; the
    // engine's quantile then solves instead of passing -1 on.
    int fault = 0;
    int gf = 0;
    EXPECT_EQ(ppchi2(1e-7, 3.0, alngam(1.5, &gf), &fault), -1.0);
    EXPECT_EQ(fault, 1);
    EXPECT_EQ(ppchi2(0.5, 0.0, 0.0, &fault), -1.0);
    // Here p is acceptable and the zero degrees of freedom are at fault, hence 2 instead of 1.
    EXPECT_EQ(fault, 2);
    EXPECT_GT(ChiSquareQuantile(3.0, 1e-7), 0.0);
    EXPECT_GT(ChiSquareQuantile(3.0, 0.9999999), 0.0);
}

}  // namespace
}  // namespace zbl
