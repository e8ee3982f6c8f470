#include "special.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace zbl {
namespace {

struct LogGammaCase {
    double x;
    double expected;  // closed form
    double tol;       // relative
};

TEST(LogGamma, ClosedForms) {
    const double pi = std::numbers::pi;
    const LogGammaCase cases[] = {
        {.x = 1.0, .expected = 0.0, .tol = 1e-15},
        {.x = 2.0, .expected = 0.0, .tol = 1e-15},
        {.x = 0.5, .expected = 0.5 * std::log(pi), .tol = 1e-14},           // Gamma(1/2) = sqrt(pi)
        {.x = 5.0, .expected = std::log(24.0), .tol = 1e-14},               // 4!
        {.x = 11.0, .expected = std::log(3628800.0), .tol = 1e-14},         // 10!
        {.x = 1.5, .expected = std::log(std::sqrt(pi) / 2.0), .tol = 1e-13},
        {.x = -0.5, .expected = std::log(2.0 * std::sqrt(pi)), .tol = 1e-13},  // |Gamma(-1/2)| = 2 sqrt(pi)
        {.x = -1.5, .expected = std::log(4.0 * std::sqrt(pi) / 3.0), .tol = 1e-13},
        {.x = 171.0, .expected = 706.57306224578734715, .tol = 1e-14},      // log(170!)
    };
    for (const auto& c : cases) {
        const double got = LogGamma(c.x);
        EXPECT_NEAR(got, c.expected, c.tol * std::max(1.0, std::fabs(c.expected))) << "x = " << c.x;
    }
}

TEST(LogGamma, PolesAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(LogGamma(0.0), inf);
    EXPECT_EQ(LogGamma(-3.0), inf);
    EXPECT_EQ(LogGamma(inf), inf);
    EXPECT_TRUE(std::isnan(LogGamma(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace zbl
