#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "autoreg.h"
#include "contour.h"

namespace zbl {
namespace {

// The level lines of f over the n x n grid on [0, 1]^2.
template <class F>
PlanePoints Grid(int n, double level, F f) {
    PlanePoints pts;
    const double h = 1.0 / (n - 1);
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const double u0 = i * h, u1 = (i + 1) * h, w0 = j * h, w1 = (j + 1) * h;
            LevelInCell(u0, u1, w0, w1, f(u0, w0), f(u1, w0), f(u1, w1), f(u0, w1), level, pts);
        }
    return pts;
}

TEST(Contour, PlaneLevelLinesAreExact) {
    // On a plane, linear interpolation is exact: every point has x + 2y = 1.
    const PlanePoints pts = Grid(9, 1.0, [](double x, double y) { return x + 2 * y; });
    ASSERT_GT(pts.u.size(), 0u);
    ASSERT_EQ(pts.u.size() % 2, 0u);
    for (std::size_t i = 0; i < pts.u.size(); ++i)
        EXPECT_NEAR(pts.u[i] + 2 * pts.w[i], 1.0, 1e-14) << i;
}

TEST(Contour, ParaboloidLevelLineFollowsTheCircle) {
    // x^2 + y^2 = 0.25 on a 41 x 41 grid: the points lie within the
    // interpolation error (of order h^2) of the circle of radius 0.5, and the
    // segments cover its quarter in the unit square: total length near pi/4.
    const int n = 41;
    const PlanePoints pts = Grid(n, 0.25, [](double x, double y) { return x * x + y * y; });
    const double h = 1.0 / (n - 1);
    double length = 0.0;
    for (std::size_t i = 0; i < pts.u.size(); ++i) {
        EXPECT_NEAR(std::hypot(pts.u[i], pts.w[i]), 0.5, h * h) << i;
        if (i % 2 == 1) length += std::hypot(pts.u[i] - pts.u[i - 1], pts.w[i] - pts.w[i - 1]);
    }
    EXPECT_NEAR(length, 3.141592653589793 / 4, 0.01);
}

TEST(Contour, CellExampleAndLevelThroughAVertex) {
    // The cell with values a = 0, b = 1, c = 2, d = 1 at level 0.5.
    PlanePoints pts;
    LevelInCell(0, 1, 0, 1, 0, 1, 2, 1, 0.5, pts);
    EXPECT_EQ(pts.u, (std::vector<double>{0.25, 0.5, 0, 0.25}));
    EXPECT_EQ(pts.w, (std::vector<double>{0.25, 0, 0.5, 0.25}));
    // A vertex on the level is met once per triangle: pairs only.
    PlanePoints v;
    LevelInCell(0, 1, 0, 1, 1, 0, 1, 2, 1.0, v);
    EXPECT_EQ(v.u.size() % 2, 0u);
    // NaN values make no points.
    PlanePoints none;
    LevelInCell(0, 1, 0, 1, std::nan(""), std::nan(""), std::nan(""), std::nan(""), 0.0, none);
    EXPECT_TRUE(none.u.empty());
}

TEST(Autoregression, MatchesTheRecursion) {
    // Three series of 6 values, order 2, coefficient and start columns reused
    // in turn (two coefficient columns, one start column).
    const std::int64_t n = 6, m = 3, p = 2;
    std::vector<double> x(n * m);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(1.0 + i);
    const std::vector<double> s = {0.3, -0.2};
    const std::vector<double> alpha = {0.5, -0.25, 0.1, 0.7};
    std::vector<double> y = x;
    EXPECT_FALSE(AutoregressiveSeries(y.data(), n, m, s.data(), 1, alpha.data(), 2, p).stopped());
    for (std::int64_t j = 0; j < m; ++j) {
        const double* a = alpha.data() + (j % 2) * p;
        std::vector<double> ref(n);
        ref[0] = s[0], ref[1] = s[1];
        for (std::int64_t t = 2; t < n; ++t)
            ref[t] = a[0] * ref[t - 1] + a[1] * ref[t - 2] + x[j * n + t];
        for (std::int64_t t = 0; t < n; ++t)
            EXPECT_DOUBLE_EQ(y[j * n + t], ref[t]) << j << " " << t;
    }
    // p = n: only the start values.
    std::vector<double> z = {9, 9};
    EXPECT_FALSE(AutoregressiveSeries(z.data(), 2, 1, s.data(), 1, alpha.data(), 1, 2).stopped());
    EXPECT_EQ(z, s);
}

}  // namespace
}  // namespace zbl
