// Kernel weights (closed forms, unit integrals) and contour segments of a
// triangle (worked by hand).
#include "kernels.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zbl {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(KernelWeights, ValuesOnAndOffTheSupport) {
    struct Row {
        double (*k)(double);
        double u, expected;
    };
    const Row rows[] = {
        {striangle, 0.5, 0.5},      {sepanechnikov, 0.0, 0.75}, {squartic, 0.5, 0.52734375},
        {striweight, 1.0, 0.0},     {suniform, -1.0, 0.5},      {suniform, 1.0000001, 0.0},
        {striweight, 0.0, 1.09375}, {squartic, -1.0, 0.0},      {striangle, -2.0, 0.0},
        {sepanechnikov, 1.5, 0.0},  {suniform, 1.0, 0.5},       {striangle, -0.25, 0.75},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.k(r.u), r.expected) << r.u;
}

TEST(KernelWeights, EachIntegratesToOneAndNaNGetsNoWeight) {
    for (KernelFunction k : {suniform, striangle, sepanechnikov, squartic, striweight}) {
        // Composite Simpson over [-1, 1]; exact for these polynomials of
        // degree <= 6 up to the kink of the triangle at 0, a grid point.
        const int m = 2000;
        const double step = 2.0 / m;
        double s = k(-1.0) + k(1.0);
        for (int i = 1; i < m; ++i) s += (i % 2 == 1 ? 4.0 : 2.0) * k(-1.0 + i * step);
        // The uniform kernel's ends are 0.5 inside; Simpson weighs them as such.
        EXPECT_NEAR(s * step / 3.0, 1.0, 1e-9);
        EXPECT_TRUE(std::isnan(k(kNaN)));
    }
}

TEST(KernelWeights, ByName) {
    EXPECT_EQ(KernelByName("uni"), &suniform);
    EXPECT_EQ(KernelByName("trian"), &striangle);
    EXPECT_EQ(KernelByName("epa"), &sepanechnikov);
    EXPECT_EQ(KernelByName("qua"), &squartic);
    EXPECT_EQ(KernelByName("tri"), &striweight);
    EXPECT_EQ(KernelByName("Uni"), nullptr);
    EXPECT_EQ(KernelByName("quartic"), nullptr);
    EXPECT_EQ(KernelByName(nullptr), nullptr);
}

TEST(ContourTriangle, Segments) {
    struct Row {
        double z1, z2, z3, c;
        int points;
        double xs[6], ys[6];
    };
    // Vertices (0,0), (1,0), (0,1).
    const Row rows[] = {
        {0, 1, 2, 0.5, 2, {0.5, 0}, {0, 0.25}},
        {1, 1, 2, 1, 2, {0, 1}, {0, 0}},  // the edge 1-2 on the level
        {1, 2, 3, 1, 0, {}, {}},          // touches vertex 1 only
        {2, 2, 2, 2, 6, {0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0}},
        // A NaN vertex: the one crossing on the edge 2-3 is an odd count, dropped.
        {kNaN, 1, 2, 1.5, 0, {}, {}},
    };
    for (const Row& r : rows) {
        double xs[12] = {}, ys[12] = {};
        std::int64_t n = 3;  // appends after what is there
        triangle(r.z1, r.z2, r.z3, 0, 1, 0, 0, 0, 1, r.c, xs, ys, &n);
        ASSERT_EQ(n, 3 + r.points) << r.z1 << r.z2 << r.z3;
        for (int i = 0; i < r.points; ++i) {
            EXPECT_DOUBLE_EQ(xs[3 + i], r.xs[i]) << i;
            EXPECT_DOUBLE_EQ(ys[3 + i], r.ys[i]) << i;
        }
    }
}

}  // namespace
}  // namespace zbl
