#include "finv.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace zbl {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Finv, ClosedFormsAndFailureValues) {
    for (double p : {0.1, 0.5, 0.9}) {
        const double t = std::tan(kPi * p / 2.0);
        EXPECT_NEAR(finv(1, 1, p), t * t, 1e-9 * t * t) << p;
        const double y = std::pow(1.0 - p, 1.0 / 5.0);
        EXPECT_NEAR(finv(2, 10, p), 10.0 * (1.0 - y) / (2.0 * y), 1e-12) << p;
        const double z = std::pow(p, 2.0 / 5.0);
        EXPECT_NEAR(finv(5, 2, p), 2.0 * z / (5.0 * (1.0 - z)), 1e-12) << p;
    }
    EXPECT_EQ(finv(3, 4, 0.0), 0.0);
    EXPECT_EQ(finv(3, 4, 1.0), -1.0);
    EXPECT_EQ(finv(3, 4, -0.2), -1.0);
    EXPECT_EQ(finv(0, 5, 0.5), -1.0);
    // An ordinary case: R: qf(0.9, 5, 10) = 2.5216...; the single-precision
    // incomplete beta limits the inversion.
    EXPECT_NEAR(finv(5, 10, 0.9), 2.5216406658263665, 1e-6);  // R: qf(0.9, 5, 10)
}

TEST(FinvParts, BetaHelpers) {
    EXPECT_NEAR(dlbeta(1.0, 1.0), 0.0, 1e-12);
    EXPECT_NEAR(dlbeta(0.5, 0.5), std::log(kPi), 1e-10);
    EXPECT_NEAR(dlbeta(1.0, 0.5), std::log(2.0), 1e-12);
    EXPECT_NEAR(dlbeta(30.5, 3.0), std::lgamma(30.5) + std::lgamma(3.0) - std::lgamma(33.5), 1e-12);
    // Above 60 the routine takes Stirling's forms, good to about 1/(12 A).
    EXPECT_NEAR(dlbeta(70.5, 3.0), std::lgamma(70.5) + std::lgamma(3.0) - std::lgamma(73.5), 1e-4);
    EXPECT_NEAR(dlbeta(80.0, 90.5), std::lgamma(80.0) + std::lgamma(90.5) - std::lgamma(170.5),
                2e-3);
    for (double x : {0.1, 0.5, 0.85}) EXPECT_NEAR(betadens(x, 1.0, 1.0), 1.0, 1e-12) << x;
    // Beta(2.5, 1.5) density: x^1.5 (1-x)^0.5 / B(2.5, 1.5), B = pi / 16.
    EXPECT_NEAR(betadens(0.3, 2.5, 1.5), std::pow(0.3, 1.5) * std::sqrt(0.7) * 16.0 / kPi, 1e-9);
    // I_x(1, 1) = x below 0.8 (roles kept) and from 0.8 on (roles exchanged).
    for (double x : {0.1, 0.5, 0.79, 0.8, 0.95}) EXPECT_NEAR(dbetai(x, 1.0, 1.0), x, 1e-7) << x;
    EXPECT_NEAR(dbetai(0.3, 2.0, 3.0), 0.3483, 2e-7);  // R: pbeta(0.3, 2, 3)
}

TEST(FinvParts, BinvKeepsAnExactSolution) {
    // I_x(1, 1) = x: started at the solution, d is 0 and nothing moves.
    EXPECT_EQ(binv(1.0, 1.0, 0.3, 0.3), 0.3);
    // From a nearby start it converges to the solution of dbetai.
    const double x = binv(2.0, 3.0, 0.25, dbetai(0.3, 2.0, 3.0));
    EXPECT_NEAR(x, 0.3, 1e-6);
}

}  // namespace
}  // namespace zbl
