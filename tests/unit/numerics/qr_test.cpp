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
    std::vector<zbllong> jpvt;
};

// jpvt empty: no pivoting.
Qr Decompose(const Matrix& a, int n, int p, std::vector<zbllong> jpvt = {}) {
    Qr d{a, Matrix(p, -1.0), Matrix(static_cast<std::size_t>(n) * n), Matrix(a.size()), jpvt};
    const zbllong job = jpvt.empty() ? 0 : 1;
    if (d.jpvt.empty()) d.jpvt.assign(p, 0);
    sqrdc(d.x.data(), n, n, p, d.qraux.data(), d.jpvt.data(), job);
    qrQ(d.x.data(), d.qraux.data(), n, p, d.q.data(), 1e-12);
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
    EXPECT_EQ(d.jpvt, (std::vector<zbllong>{0}));
    EXPECT_LT(RelDiff(d.q, {-0.6, -0.8, -0.8, 0.6}), 1e-15);
    EXPECT_LT(RelDiff(d.r, {-5, 0}), 1e-15);

    // R's diagonal has the sign opposite to the pivot column's lead.
    const Qr neg = Decompose({-3, 4}, 2, 1);
    EXPECT_NEAR(neg.x[0], 5.0, 1e-15);

    // Pivoting on the largest norm; of two equal norms the left one.
    const Matrix a = {1, 0, 0, 0, 3, 0, 0, 0, 2};  // norms 1, 3, 2
    EXPECT_EQ(Decompose(a, 3, 3, {0, 0, 0}).jpvt, (std::vector<zbllong>{1, 2, 0}));
    const Matrix tie = {0, 2, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(Decompose(tie, 3, 3, {0, 0, 0}).jpvt, (std::vector<zbllong>{0, 1, 2}));
    // Initial and final columns stay at the ends.
    EXPECT_EQ(Decompose(a, 3, 3, {-1, 0, 1}).jpvt, (std::vector<zbllong>{2, 1, 0}));
    // Without pivoting the order is kept and the positions beyond the
    // steps hold 0.
    const Qr wide = Decompose(Random(2, 4, 5u), 2, 4);
    EXPECT_EQ(wide.jpvt, (std::vector<zbllong>{0, 1, 2, 3}));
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
        const Qr piv = Decompose(a, s.n, s.p, std::vector<zbllong>(s.p, 0));
        CheckQr(a, s.n, s.p, piv, 1e-13, "pivoted");
        // The diagonal of R falls in magnitude under pivoting.
        for (int k = 1; k < std::min(s.n, s.p); ++k)
            EXPECT_LE(std::fabs(piv.r[k + k * s.n]),
                      std::fabs(piv.r[(k - 1) + (k - 1) * s.n]) * (1 + 1e-12));
    }
    CheckQr(Hilbert(10), 10, 10, Decompose(Hilbert(10), 10, 10), 1e-13, "Hilbert");
}

// Band store of the upper triangle of a (n x n), band width b.
Matrix Band(const Matrix& a, int n, int b) {
    Matrix s(static_cast<std::size_t>(n) * b, 0.0);
    for (int k = 0; k < b; ++k)
        for (int j = k; j < n; ++j) s[j * b + k] = At(a, n, j - k, j);
    return s;
}

TEST(CholeskyBand, Factors) {
    // Tridiagonal: d(0) = x(0, 0), u(j) = x(j-1, j)/d(j-1), d(j) = x(j, j) - u(j)² d(j-1).
    const Matrix tri = {4, 1, 0, 1, 5, 2, 0, 2, 6};
    Matrix s = Band(tri, 3, 2);
    CholeskyBand(s.data(), 3, 2);
    const double d0 = 4, u1 = 1 / d0, d1 = 5 - u1 * u1 * d0, u2 = 2 / d1, d2 = 6 - u2 * u2 * d1;
    EXPECT_LT(RelDiff(s, {d0, 0, d1, u1, d2, u2}), 1e-15);

    // Band width 1: the diagonal unchanged; 1 x 1 unchanged.
    s = Band(tri, 3, 1);
    CholeskyBand(s.data(), 3, 1);
    EXPECT_EQ(s, (Matrix{4, 5, 6}));
    s = {7};
    CholeskyBand(s.data(), 1, 1);
    EXPECT_EQ(s, (Matrix{7}));

    // U' D U = A for a banded positive definite matrix, every band width up
    // to n.
    const int n = 9;
    for (int b = 1; b <= n; ++b) {
        Matrix a(n * n, 0.0);
        const Matrix r = Random(n, n, 77u + b);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (std::abs(i - j) < b) At(a, n, i, j) = 0.5 * (At(r, n, i, j) + At(r, n, j, i));
        for (int i = 0; i < n; ++i) At(a, n, i, i) += 2.0 * b;
        s = Band(a, n, b);
        CholeskyBand(s.data(), n, b);
        Matrix u = Identity(n), du(n * n, 0.0);
        for (int k = 1; k < b; ++k)
            for (int j = k; j < n; ++j) At(u, n, j - k, j) = s[j * b + k];
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) At(du, n, i, j) = s[i * b] * At(u, n, i, j);
        EXPECT_LT(RelDiff(Mul(Transpose(u, n, n), du, n, n, n), a), 1e-13) << "b = " << b;
    }

    // Hilbert matrices (positive definite, ill-conditioned), full band.
    for (int h : {2, 5, 10}) {
        const Matrix a = Hilbert(h);
        s = Band(a, h, h);
        CholeskyBand(s.data(), h, h);
        Matrix u = Identity(h), du(static_cast<std::size_t>(h) * h, 0.0);
        for (int k = 1; k < h; ++k)
            for (int j = k; j < h; ++j) At(u, h, j - k, j) = s[j * h + k];
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < h; ++i) At(du, h, i, j) = s[i * h] * At(u, h, i, j);
        EXPECT_LT(RelDiff(Mul(Transpose(u, h, h), du, h, h, h), a), 1e-14) << "Hilbert " << h;
        for (int j = 0; j < h; ++j) EXPECT_GT(s[j * h], 0.0) << "Hilbert " << h;
    }
}

}  // namespace
}  // namespace zbl
