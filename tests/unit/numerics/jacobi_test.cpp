/*
 * Checks the Jacobi eigenvalue kernel for symmetric matrices in four ways: small cases with known
 * answers, the identities an eigendecomposition must satisfy, equality of bits with a plain
 * sequential loop, and the status returned for NaN, infinite input or a raised stop flag. Matrices
 * are column-major, and only the diagonal and the upper triangle count as input. Most tests go
 * through a helper that bundles values, vectors and status; those that vary threads or the stop
 * test call the work-area wrapper directly.
 */
#include "jacobi.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "linalg_fixture.h"
#include "zerotest.h"

namespace zbl {
namespace {

using namespace linalg_test;

// The method with a work area of the size it asks for, filled with NaN so
// that an element read before written shows in the results.
KernelStatus JacobiEigen(const double* layer, std::int64_t n, double* values, double* vectors,
                         double zero, StopTest stop = {}, int threads = 0) {
    Matrix work(static_cast<std::size_t>(JacobiWorkDoubles(n)), std::nan(""));
    return zbl::JacobiEigen(layer, n, values, vectors, zero, work.data(), stop, threads);
}

// Column k of vectors belongs to values[k], in whatever order the rotations leave them. Status is
// 0 on convergence and 1 when the sweeps run out.
struct Result {
    Matrix values, vectors;
    int status;
};

Result Jacobi(const Matrix& a, int n) {
    Result r{Matrix(n), Matrix(static_cast<std::size_t>(n) * n), -1};
    r.status =
        static_cast<int>(JacobiEigen(a.data(), n, r.values.data(), r.vectors.data(), 0.0).code());
    return r;
}

// The rotation loop as first written (one rotation at a time on a full
// column-major copy, mirrored after each rotation): the blocked, threaded
// kernel must give the same values and vectors bit for bit, since it applies
// the same rotations to every element in the same order.
int ReferenceJacobi(const double* layer, int n, double* d, double* v) {
    std::vector<double> s(static_cast<std::size_t>(n) * n, 0.0);
    // The diagonal of s stays 0 and is not used: the current diagonal lives in d, and the loops
    // below step around it.
    for (int q = 0; q < n; ++q)
        for (int p = 0; p < q; ++p) s[p + q * n] = s[q + p * n] = layer[p + q * n];
    // b keeps the starting diagonal and z sums the changes to it; they matter only if the sweeps
    // run out.
    std::vector<double> b(n), z(n, 0.0);
    for (int i = 0; i < n * n; ++i) v[i] = 0.0;
    for (int i = 0; i < n; ++i) {
        v[i + i * n] = 1.0;
        b[i] = d[i] = layer[i + i * n];
    }
    // With tau = sn / (1 + c), sn * tau equals 1 - c, so these lines are x' = c x - sn y and y' =
    // c y + sn x written as small corrections. Rearranging them would change the rounding and with
    // it the bits compared below.
    auto rotate = [](double* x, double* y, int from, int to, double sn, double tau) {
        for (int j = from; j < to; ++j) {
            const double g = x[j], h = y[j];
            x[j] = g - sn * (h + g * tau);
            y[j] = h + sn * (g - h * tau);
        }
    };
    const double nsq = static_cast<double>(n) * n;
    for (int sweep = 0; sweep < kJacobiMaxSweeps; ++sweep) {
        double sm = 0.0;
        for (int q = 1; q < n; ++q)
            for (int p = 0; p < q; ++p) sm += std::fabs(s[p + q * n]);
        if (IsZeroWithin(sm, 0.0)) return 0;
        // The first three sweeps rotate only the larger elements: n = 3 with three off-diagonal
        // ones gives sm = 3 and a threshold of 0.6 / 9, about 0.067. Later sweeps take anything
        // nonzero.
        const double tresh = sweep < 3 ? 0.2 * sm / nsq : 0.0;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                double* sp = s.data() + p * n;
                double* sq = s.data() + q * n;
                const double apq = sq[p];
                const double g = 100.0 * std::fabs(apq);
                // From the fifth sweep on, an element too small to alter either diagonal entry
                // even when multiplied by 100 is cleared without a rotation: beside diagonals of
                // 1, 1e-19 gives g = 1e-17, which is lost in the sum.
                if (sweep >= 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    sq[p] = sp[q] = 0.0;
                    continue;
                }
                // The negated comparison also skips a NaN element, and at threshold 0 it skips an
                // exact zero, which would otherwise be a divisor below.
                if (!(std::fabs(apq) > tresh)) continue;
                double h = d[q] - d[p];
                double t;
                // When h dwarfs the element, t = 1 / (2 theta) is accurate enough, and theta is
                // not squared, which could overflow.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = apq / h;
                } else {
                    // This picks the smaller root of t^2 + 2 theta t - 1 = 0, so the angle is at
                    // most 45 degrees. For diagonal (3, 1) and element 1, h = -2, theta = -1 and t
                    // = -0.4142.
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double sn = t * c;
                const double tau = sn / (1.0 + c);
                // h now becomes the amount moved from d[p] to d[q], which keeps the trace. In the
                // same example it is -0.4142, giving 3.4142 and 0.5858.
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                sq[p] = sp[q] = 0.0;
                // The three ranges leave out rows p and q, whose entries are already set: the
                // diagonal in d and the pivot pair to zero.
                rotate(sp, sq, 0, p, sn, tau);
                rotate(sp, sq, p + 1, q, sn, tau);
                rotate(sp, sq, q + 1, n, sn, tau);
                // Copying the two columns back into rows p and q keeps s symmetric, since later
                // rotations read whole columns.
                for (int j = 0; j < n; ++j) {
                    if (j == p || j == q) continue;
                    s[p + j * n] = sp[j];
                    s[q + j * n] = sq[j];
                }
                rotate(v + p * n, v + q * n, 0, n, sn, tau);
            }
        }
    }
    // Without convergence the values are rebuilt as start plus summed changes, which may round
    // differently from the running d; the kernel has to do the same to match in the NaN case.
    for (int i = 0; i < n; ++i) d[i] = b[i] + z[i];
    return 1;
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
    // Equal diagonals give theta = 0 and t = 1, so the identity turns into columns (c, -sn) and
    // (sn, c) with both 0.7071. The signs follow from the rotation, so they can be compared
    // directly.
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
    // The values come back unsorted: the first case above gave the larger one first, the second
    // the smaller.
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

TEST(Jacobi, SameBitsAsOneRotationAtATime) {
    // Sizes around the kernel's blocks, a matrix with repeated eigenvalues
    // (many exact zeros and ties), one with a NaN (50 sweeps without
    // convergence), every thread count.
    Matrix ones(40 * 40, 1.0);
    Matrix nan = RandomSymmetric(9, 5u);
    At(nan, 9, 2, 6) = At(nan, 9, 6, 2) = std::nan("");
    struct Case {
        Matrix a;
        int n;
    };
    const Case cases[] = {{RandomSymmetric(3, 1u), 3},
                          {RandomSymmetric(16, 7u), 16},
                          {RandomSymmetric(17, 8u), 17},
                          {RandomSymmetric(31, 2u), 31},
                          {RandomSymmetric(33, 3u), 33},
                          {RandomSymmetric(97, 4u), 97},
                          {RandomSymmetric(260, 6u), 260},
                          {Hilbert(12), 12},
                          {ones, 40},
                          {nan, 9}};
    for (const Case& c : cases) {
        const int n = c.n;
        Matrix wantValues(n), wantVectors(static_cast<std::size_t>(n) * n);
        const int want = ReferenceJacobi(c.a.data(), n, wantValues.data(), wantVectors.data());
        for (int threads : {1, 2, 3, 8}) {
            // Fresh buffers for each thread count keep an earlier result from hiding an element
            // that was not written.
            Matrix values(n), vectors(static_cast<std::size_t>(n) * n);
            const std::int64_t status =
                JacobiEigen(c.a.data(), n, values.data(), vectors.data(), 0.0, StopTest(), threads)
                    .code();
            EXPECT_EQ(status, want) << "n = " << n << ", threads " << threads;
            // memcmp accepts a NaN with the same bits, which == would reject, and tells -0.0 from
            // 0.0, which == would not.
            EXPECT_EQ(std::memcmp(values.data(), wantValues.data(), n * sizeof(double)), 0)
                << "n = " << n << ", threads " << threads;
            EXPECT_EQ(
                std::memcmp(vectors.data(), wantVectors.data(), vectors.size() * sizeof(double)), 0)
                << "n = " << n << ", threads " << threads;
        }
    }
}

TEST(Jacobi, NaNDoesNotConverge) {
    // In column-major order the third element is row 0, column 1, so the NaN lies in the triangle
    // that is read.
    const Result r = Jacobi({1, 0, std::nan(""), 1}, 2);
    EXPECT_EQ(r.status, 1);
    // Infinite off-diagonal entries end too (after a rotation that leaves
    // the values infinite or NaN).
    const double inf = std::numeric_limits<double>::infinity();
    // In the reference loop an infinite element makes the threshold infinite too, so three sweeps
    // skip it. The fourth has threshold 0 and rotates with t = 1, leaving one value at inf and the
    // other at -inf.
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
    // The flag is raised before the call, so the kernel must report the stop instead of a result.
    InterruptFlag flag{1};
    EXPECT_EQ(JacobiEigen(a.data(), n, values.data(), vectors.data(), 0.0, StopTest(&flag)),
              kStopped);
    flag = 0;
    EXPECT_EQ(JacobiEigen(a.data(), n, values.data(), vectors.data(), 0.0, StopTest(&flag)).code(),
              0);
    // A stop test that does not fire must leave the values exactly as in a run without one.
    EXPECT_EQ(values, Jacobi(a, n).values);
}

}  // namespace
}  // namespace zbl
