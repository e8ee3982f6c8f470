// Edge contracts of kernels that callers rely on: a NaN operand of the
// hypotenuse, and the end of the smoothing spline's search on a NaN score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "eispack.h"
#include "spline.h"
#include "xstop.h"

namespace zbl {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(KernelContracts, HypotenuseOfNaNIsNaNUnlessInfinite) {
    struct Case {
        double a, b, expected;  // NaN expected: the result is NaN
    };
    const Case cases[] = {
        {3, kNaN, kNaN},
        {kNaN, 3, kNaN},
        {0, kNaN, kNaN},
        {kNaN, kNaN, kNaN},
        {-1e308, kNaN, kNaN},
        // An infinite operand makes the length infinite, NaN or not (as
        // C's hypot).
        {kInf, kNaN, kInf},
        {kNaN, -kInf, kInf},
        {3, 4, 5},
    };
    for (const Case& c : cases) {
        const double r = pythag_(&c.a, &c.b);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(r)) << "pythag(" << c.a << ", " << c.b << ") = " << r;
        } else {
            EXPECT_DOUBLE_EQ(r, c.expected) << "pythag(" << c.a << ", " << c.b << ")";
        }
    }
}

// The automatic choice of alpha tries alpha = 1.1^-k while the score falls,
// asking its stop test before every trial: the questions count the trials.
// Returns the number of trials on 40 points with y[where] = bad (no bad
// value where < 0).
std::int64_t SplineTrials(int where, double bad, std::vector<double>* fit) {
    const int m = 40;
    std::vector<double> x(m), y(m), w(m, 1.0), g2(m);
    for (int i = 0; i < m; ++i) {
        x[static_cast<std::size_t>(i)] = i;
        y[static_cast<std::size_t>(i)] = 10.0 * std::sin(0.3 * i) + 0.01 * ((i * 7) % 5);
    }
    if (where >= 0) y[static_cast<std::size_t>(where)] = bad;
    StopCounter counter;
    EXPECT_FALSE(splad_(x.data(), y.data(), g2.data(), w.data(), m, StopTest(&counter)).stopped());
    if (fit != nullptr) *fit = y;
    return counter.asked.load();
}

TEST(KernelContracts, SplineSearchEndsOnANaNScore) {
    // Finite data: the score falls for a while, so several trials run.
    EXPECT_GT(SplineTrials(-1, 0, nullptr), 3);
    // An infinite or NaN value makes every score NaN: the search ends after
    // its first trial instead of running all 32,000 (minutes on 20,000
    // points), and the fit it keeps is that of the first trial, whose
    // values the data's NaN reach.
    for (const double bad : {kInf, -kInf, kNaN}) {
        std::vector<double> fit;
        EXPECT_EQ(SplineTrials(10, bad, &fit), 1) << bad;
        EXPECT_TRUE(std::isnan(fit[10])) << bad;
    }
}

}  // namespace
}  // namespace zbl
