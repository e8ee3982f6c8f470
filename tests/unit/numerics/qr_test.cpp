#include "qr.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "cholband.h"
#include "linalg_fixture.h"

namespace zbl {
namespace {

using namespace linalg_test;

struct Qr {
    Matrix x, qraux, q, r;
    std::vector<std::int64_t> jpvt;
};

// jpvt empty: no pivoting.
Qr Decompose(const Matrix& a, int n, int p, std::vector<std::int64_t> jpvt = {}) {
    Qr d{a, Matrix(p, -1.0), Matrix(static_cast<std::size_t>(n) * n), Matrix(a.size()), jpvt};
    const std::int64_t job = jpvt.empty() ? 0 : 1;
    if (d.jpvt.empty()) d.jpvt.assign(p, 0);
    EXPECT_FALSE(sqrdc(d.x.data(), n, n, p, d.qraux.data(), d.jpvt.data(), job).stopped());
    EXPECT_FALSE(qrQ(d.x.data(), d.qraux.data(), n, p, d.q.data(), 1e-12).stopped());
    qrR(d.x.data(), n, p, d.r.data());
    return d;
}

// Q R = x with its columns in the order of jpvt; Q orthogonal; R upper.
void CheckQr(const Matrix& a, int n, int p, const Qr& d, double tol, const char* what) {
    Matrix permuted(a.size());
    for (int k = 0; k < p; ++k)
        for (int i = 0; i < n; ++i) permuted[i + k * n] = a[i + d.jpvt[k] * n];
    EXPECT_LT(RelDiff(Mul(d.q, d.r, n, n, p), permuted), tol) << what << ": Q R";
    EXPECT_LT(RelDiff(Mul(Transpose(d.q, n, n), d.q, n, n, n), Identity(n)), tol)
        << what << ": Q'Q";
    for (int j = 0; j < p; ++j)
        for (int i = j + 1; i < n; ++i) EXPECT_EQ(d.r[i + j * n], 0.0) << what;
}

TEST(Qr, SmallCases) {
    // (3, 4)': qrx (-5, 0.8)', qraux 1.6, q rows (-0.6, -0.8), (-0.8, 0.6), r (-5, 0)'.
    const Qr d = Decompose({3, 4}, 2, 1);
    EXPECT_NEAR(d.x[0], -5.0, 1e-15);
    EXPECT_NEAR(d.x[1], 0.8, 1e-15);
    EXPECT_NEAR(d.qraux[0], 1.6, 1e-15);
    EXPECT_EQ(d.jpvt, (std::vector<std::int64_t>{0}));
    EXPECT_LT(RelDiff(d.q, {-0.6, -0.8, -0.8, 0.6}), 1e-15);
    EXPECT_LT(RelDiff(d.r, {-5, 0}), 1e-15);

    // R's diagonal has the sign opposite to the pivot column's lead.
    const Qr neg = Decompose({-3, 4}, 2, 1);
    EXPECT_NEAR(neg.x[0], 5.0, 1e-15);

    // Pivoting on the largest norm; of two equal norms the left one.
    const Matrix a = {1, 0, 0, 0, 3, 0, 0, 0, 2};  // norms 1, 3, 2
    EXPECT_EQ(Decompose(a, 3, 3, {0, 0, 0}).jpvt, (std::vector<std::int64_t>{1, 2, 0}));
    const Matrix tie = {0, 2, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(Decompose(tie, 3, 3, {0, 0, 0}).jpvt, (std::vector<std::int64_t>{0, 1, 2}));
    // Initial and final columns stay at the ends.
    EXPECT_EQ(Decompose(a, 3, 3, {-1, 0, 1}).jpvt, (std::vector<std::int64_t>{2, 1, 0}));
    // Without pivoting the order is kept and the positions beyond the
    // steps hold 0.
    const Qr wide = Decompose(Random(2, 4, 5u), 2, 4);
    EXPECT_EQ(wide.jpvt, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(wide.qraux[2], 0.0);
    EXPECT_EQ(wide.qraux[3], 0.0);

    // A zero column makes no reflection.
    const Qr zero = Decompose({0, 0, 0, 1, 2, 3}, 3, 2);
    EXPECT_EQ(zero.qraux[0], 0.0);
    CheckQr({0, 0, 0, 1, 2, 3}, 3, 2, zero, 1e-15, "zero column");
}

TEST(Qr, Identities) {
    struct Shape {
        int n, p;
    };
    for (const Shape s : {Shape{1, 1}, Shape{4, 4}, Shape{10, 3}, Shape{3, 7}, Shape{30, 30}}) {
        const Matrix a = Random(s.n, s.p, 40u + s.n * s.p);
        CheckQr(a, s.n, s.p, Decompose(a, s.n, s.p), 1e-13, "plain");
        const Qr piv = Decompose(a, s.n, s.p, std::vector<std::int64_t>(s.p, 0));
        CheckQr(a, s.n, s.p, piv, 1e-13, "pivoted");
        // The diagonal of R falls in magnitude under pivoting.
        for (int k = 1; k < std::min(s.n, s.p); ++k)
            EXPECT_LE(std::fabs(piv.r[k + k * s.n]),
                      std::fabs(piv.r[(k - 1) + (k - 1) * s.n]) * (1 + 1e-12));
    }
    CheckQr(Hilbert(10), 10, 10, Decompose(Hilbert(10), 10, 10), 1e-13, "Hilbert");
}

// The band's diagonals of a (n x n) on a zeroed n x n block: the input of
// CholeskyBandFactor.
Matrix BandOf(const Matrix& a, int n, int b) {
    Matrix u(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - b + 1); i <= j; ++i) At(u, n, i, j) = At(a, n, i, j);
    return u;
}

// The column loop of the root-free band decomposition on the band store
// (a[j*b + k] = A(j - k, j)), written out plainly as the reference.
Matrix ReferenceFactors(const Matrix& a, int n, int b) {
    Matrix s(static_cast<std::size_t>(n) * b, 0.0);
    for (int k = 0; k < b; ++k)
        for (int j = k; j < n; ++j) s[j * b + k] = At(a, n, j - k, j);
    for (int j = 1; j < n; ++j) {
        for (int k = b - 1; k >= 1; --k) {
            if (j < k) continue;
            double t = 0.0;
            for (int l = k + 1; l <= b - 1 && j - l >= 0; ++l)
                t += s[j * b + l] * s[(j - l) * b] * s[(j - k) * b + l - k];
            s[j * b + k] = (s[j * b + k] - t) / s[(j - k) * b];
        }
        double t = 0.0;
        for (int l = 1; l <= b - 1 && j - l >= 0; ++l)
            t += s[j * b + l] * s[j * b + l] * s[(j - l) * b];
        s[j * b] -= t;
    }
    Matrix u(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < b; ++k)
        for (int j = k; j < n; ++j) At(u, n, j - k, j) = s[j * b + k];
    return u;
}

// U' D U from the factors f (d on the diagonal, U above).
Matrix Recompose(const Matrix& f, int n) {
    Matrix u = Identity(n), du(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) At(u, n, i, j) = At(f, n, i, j);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) At(du, n, i, j) = At(f, n, i, i) * At(u, n, i, j);
    return Mul(Transpose(u, n, n), du, n, n, n);
}

// A symmetric positive definite matrix with band width b.
Matrix BandedSpd(int n, int b, unsigned seed) {
    Matrix a(static_cast<std::size_t>(n) * n, 0.0);
    const Matrix r = Random(n, n, seed);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) < b) At(a, n, i, j) = 0.5 * (At(r, n, i, j) + At(r, n, j, i));
    for (int i = 0; i < n; ++i) At(a, n, i, i) += 2.0 * b;
    return a;
}

TEST(CholeskyBand, SmallCases) {
    // Tridiagonal: d(0) = x(0, 0), u(j) = x(j-1, j)/d(j-1), d(j) = x(j, j) - u(j)² d(j-1).
    const Matrix tri = {4, 1, 0, 1, 5, 2, 0, 2, 6};
    Matrix s = BandOf(tri, 3, 2);
    EXPECT_FALSE(CholeskyBandFactor(s.data(), 3, 2).stopped());
    const double d0 = 4, u1 = 1 / d0, d1 = 5 - u1 * u1 * d0, u2 = 2 / d1, d2 = 6 - u2 * u2 * d1;
    EXPECT_LT(RelDiff(s, {d0, 0, 0, u1, d1, 0, 0, u2, d2}), 1e-15);

    // Band width 1: the diagonal unchanged; 1 x 1 unchanged; a band wider
    // than n as wide as n.
    s = BandOf(tri, 3, 1);
    EXPECT_FALSE(CholeskyBandFactor(s.data(), 3, 1).stopped());
    EXPECT_EQ(s, (Matrix{4, 0, 0, 0, 5, 0, 0, 0, 6}));
    s = {7};
    EXPECT_FALSE(CholeskyBandFactor(s.data(), 1, 1).stopped());
    EXPECT_EQ(s, (Matrix{7}));
    s = BandOf(tri, 3, 3);
    Matrix wide = s;
    EXPECT_FALSE(CholeskyBandFactor(s.data(), 3, 3).stopped());
    EXPECT_FALSE(CholeskyBandFactor(wide.data(), 3, 9).stopped());
    EXPECT_EQ(s, wide);

    // Hilbert matrices (positive definite, ill-conditioned), full band.
    for (int h : {2, 5, 10}) {
        const Matrix a = Hilbert(h);
        s = BandOf(a, h, h);
        EXPECT_FALSE(CholeskyBandFactor(s.data(), h, h).stopped());
        EXPECT_LT(RelDiff(Recompose(s, h), a), 1e-14) << "Hilbert " << h;
        for (int j = 0; j < h; ++j) EXPECT_GT(At(s, h, j, j), 0.0) << "Hilbert " << h;
    }
}

// Narrow and blocked bands (the blocks are 64 rows): U' D U = A, the column
// loop's factors (bit for bit up to 32 diagonals, to rounding beyond), zeros
// above the band, nothing below the diagonal touched, and the same bits on
// one thread and on eight.
TEST(CholeskyBand, BandsAgreeWithTheColumnLoop) {
    struct Case {
        int n, b;
    };
    for (const Case c : {Case{9, 4}, Case{200, 32}, Case{200, 33}, Case{150, 64}, Case{300, 65},
                         Case{300, 150}, Case{257, 257}, Case{130, 500}}) {
        const int n = c.n, b = std::min(c.b, c.n);
        const Matrix a = BandedSpd(n, b, 11u + static_cast<unsigned>(c.n + c.b));
        Matrix one = BandOf(a, n, b);
        for (int j = 0; j < n; ++j)
            for (int i = j + 1; i < n; ++i) At(one, n, i, j) = -99.0;  // never read or written
        Matrix many = one;
        EXPECT_FALSE(CholeskyBandFactor(one.data(), n, c.b, 1).stopped());
        EXPECT_FALSE(CholeskyBandFactor(many.data(), n, c.b, 8).stopped());
        EXPECT_EQ(one, many) << n << " " << c.b;
        Matrix f = one;
        for (int j = 0; j < n; ++j)
            for (int i = j + 1; i < n; ++i) {
                EXPECT_EQ(At(one, n, i, j), -99.0) << n << " " << c.b;
                At(f, n, i, j) = 0.0;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j - b; ++i) EXPECT_EQ(At(f, n, i, j), 0.0) << n << " " << c.b;
        EXPECT_LT(RelDiff(Recompose(f, n), a), 1e-13) << n << " " << c.b;
        const Matrix ref = ReferenceFactors(a, n, b);
        if (b <= 32) {
            EXPECT_EQ(f, ref) << n << " " << c.b;
        } else {
            EXPECT_LT(RelDiff(f, ref), 1e-13) << n << " " << c.b;
        }
    }
}

}  // namespace
}  // namespace zbl
