#include "jacobi.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "linalg_fixture.h"

namespace zbl {
namespace {

using namespace linalg_test;

struct Result {
    Matrix values, vectors;
    int status;
};

Result Jacobi(const Matrix& a, int n) {
    Result r{Matrix(n), Matrix(static_cast<std::size_t>(n) * n), -1};
    r.status = JacobiEigen(a.data(), n, r.values.data(), r.vectors.data());
    return r;
}

TEST(Jacobi, SmallCases) {
    const double s2 = std::sqrt(2.0);
    // Diagonal (3, 1), off-diagonal 1: 2 + sqrt 2 first, then 2 - sqrt 2.
    Result r = Jacobi({3, 1, 1, 1}, 2);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.values[0], 2 + s2, 1e-15);
    EXPECT_NEAR(r.values[1], 2 - s2, 1e-15);
    // Diagonal 2, off-diagonal 1: values 1, 3; vectors (0.7071, -0.7071), (0.7071, 0.7071).
    r = Jacobi({2, 1, 1, 2}, 2);
    EXPECT_NEAR(r.values[0], 1.0, 1e-15);
    EXPECT_NEAR(r.values[1], 3.0, 1e-15);
    const Matrix v = {1 / s2, -1 / s2, 1 / s2, 1 / s2};
    EXPECT_LT(RelDiff(r.vectors, v), 1e-15);
    // Only the upper triangle is read: rows (2, 1), (5, 2) give the same.
    const Result lower = Jacobi({2, 5, 1, 2}, 2);
    EXPECT_EQ(lower.values, r.values);
    EXPECT_EQ(lower.vectors, r.vectors);
    // Diagonal matrices need no rotation; 1 x 1 gives its element.
    r = Jacobi({4, 0, 0, 0, -2, 0, 0, 0, 7}, 3);
    EXPECT_EQ(r.values, (Matrix{4, -2, 7}));
    EXPECT_EQ(r.vectors, Identity(3));
    r = Jacobi({-3.5}, 1);
    EXPECT_EQ(r.values, (Matrix{-3.5}));
    EXPECT_EQ(r.vectors, (Matrix{1}));
    // R: eigen(matrix(c(4,1,2, 1,3,0, 2,0,5), 3))$values
    r = Jacobi({4, 1, 2, 1, 3, 0, 2, 0, 5}, 3);
    std::vector<double> sorted = r.values;
    std::sort(sorted.rbegin(), sorted.rend());
    EXPECT_NEAR(sorted[0], 6.6690790882822881, 1e-14);
    EXPECT_NEAR(sorted[1], 3.4760236029181351, 1e-14);
    EXPECT_NEAR(sorted[2], 1.8548973087995770, 1e-14);
}

TEST(Jacobi, Identities) {
    // A V = V diag(values), V'V = I, the trace kept.
    auto check = [](const Matrix& a, int n, double tol, const char* what) {
        const Result r = Jacobi(a, n);
        ASSERT_EQ(r.status, 0) << what;
        Matrix vl = r.vectors;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i) vl[i + k * n] *= r.values[k];
        EXPECT_LT(RelDiff(Mul(a, r.vectors, n, n, n), vl), tol) << what << ": A V = V L, n = " << n;
        EXPECT_LT(RelDiff(Mul(Transpose(r.vectors, n, n), r.vectors, n, n, n), Identity(n)), tol)
            << what << ": V'V, n = " << n;
        double trace = 0.0, sum = 0.0;
        for (int i = 0; i < n; ++i) {
            trace += At(a, n, i, i);
            sum += r.values[i];
        }
        EXPECT_NEAR(sum, trace, tol * std::max(1.0, std::fabs(trace))) << what;
    };
    for (int n : {2, 3, 6, 17, 50}) check(RandomSymmetric(n, 11u * n), n, 1e-12, "random");
    for (int n : {2, 5, 10}) check(Hilbert(n), n, 1e-12, "Hilbert");
    // Repeated eigenvalues: J - I (values n - 1 once, -1 n - 1 times).
    Matrix ones(36, 1.0);
    for (int i = 0; i < 6; ++i) At(ones, 6, i, i) = 0.0;
    check(ones, 6, 1e-13, "ones");
}

TEST(Jacobi, NaNDoesNotConverge) {
    const Result r = Jacobi({1, 0, std::nan(""), 1}, 2);
    EXPECT_EQ(r.status, 1);
    // Infinite off-diagonal entries end too (after a rotation that leaves
    // the values infinite or NaN).
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {inf, -inf}) {
        const Result r = Jacobi({1, 0, bad, 1}, 2);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << bad;
        EXPECT_FALSE(std::isfinite(r.values[0]) && std::isfinite(r.values[1])) << bad;
    }
}

TEST(Jacobi, StopTestEndsTheSweeps) {
    const int n = 4;
    const Matrix a = Random(n, n, 11u);
    Matrix values(n), vectors(n * n);
    volatile std::sig_atomic_t flag = 1;
    EXPECT_EQ(JacobiEigen(a.data(), n, values.data(), vectors.data(), StopTest(&flag)), kStopped);
    flag = 0;
    EXPECT_EQ(JacobiEigen(a.data(), n, values.data(), vectors.data(), StopTest(&flag)), 0);
    EXPECT_EQ(values, Jacobi(a, n).values);
}

}  // namespace
}  // namespace zbl
