#include "lu.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "linalg_fixture.h"

namespace zbl {
namespace {

using namespace linalg_test;

// A work area of the size a kernel asks for, filled with NaN so that an
// element read before written shows in the results.
std::vector<double> Work(std::int64_t doubles) {
    return std::vector<double>(static_cast<std::size_t>(doubles), std::nan(""));
}

Matrix Inverse(Matrix a, int n, int m, double zero = 0.0) {
    EXPECT_FALSE(matinv(a.data(), n, m, zero, Work(LuCopyWorkDoubles(n)).data()).stopped());
    return a;
}

double Det(Matrix a, int n, int m, double zero = 0.0) {
    double d = 0.0;
    EXPECT_FALSE(matdet(a.data(), n, m, &d, zero, Work(LuWorkDoubles(n)).data()).stopped());
    return d;
}

struct Factors {
    Matrix l, u;
    std::vector<std::int64_t> perm;
};

Factors Lu(Matrix a, int n, int m) {
    Factors f{Matrix(a.size()), Matrix(a.size()), std::vector<std::int64_t>(n, -7)};
    EXPECT_FALSE(matlu(a.data(), n, m, f.l.data(), f.u.data(), f.perm.data(), 0.0,
                       Work(LuCopyWorkDoubles(n)).data())
                     .stopped());
    return f;
}

// Rows of l·u picked by perm (1-based) give back a.
Matrix Reassemble(const Factors& f, int n) {
    const Matrix lu = Mul(f.l, f.u, n, n, n);
    Matrix out(lu.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) At(out, n, i, j) = At(lu, n, f.perm[i] - 1, j);
    return out;
}

// (H_n^-1)(i, j), 1-based: (-1)^(i+j) (i+j-1) C(n+i-1, n-j) C(n+j-1, n-i) C(i+j-2, i-1)^2.
double Binom(int n, int k) {
    double r = 1.0;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}
double HilbertInverse(int n, int i, int j) {
    const double c = Binom(i + j - 2, i - 1);
    const double v = (i + j - 1) * Binom(n + i - 1, n - j) * Binom(n + j - 1, n - i) * c * c;
    return (i + j) % 2 == 0 ? v : -v;
}

TEST(Lu, SmallCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Matrix a;  // column-major
        int n, m;
        Matrix inv;
        double det;
    };
    const Case cases[] = {
        {.what = "diagonal", .a = {2, 0, 0, 4}, .n = 2, .m = 2, .inv = {0.5, 0, 0, 0.25}, .det = 8},
        {.what = "one exchange", .a = {0, 1, 1, 0}, .n = 2, .m = 2, .inv = {0, 1, 1, 0}, .det = -1},
        {.what = "1 x 1", .a = {5}, .n = 1, .m = 1, .inv = {0.2}, .det = 5},
        {.what = "1 x 1 of 4", .a = {4}, .n = 1, .m = 1, .inv = {0.25}, .det = 4},
        // R: solve(matrix(c(1,2,3,4,5,6,7,8,10), 3, byrow=TRUE)), det() = -3
        {.what = "3 x 3",
         .a = {1, 4, 7, 2, 5, 8, 3, 6, 10},
         .n = 3,
         .m = 3,
         .inv = {-2.0 / 3, -2.0 / 3, 1, -4.0 / 3, 11.0 / 3, -2, 1, -2, 1},
         .det = -3},
        {.what = "rows (1, 2), (2, 4)",
         .a = {1, 2, 2, 4},
         .n = 2,
         .m = 2,
         .inv = {nan, nan, nan, nan},
         .det = 0},
        {.what = "zero row",
         .a = {1, 0, 2, 0},
         .n = 2,
         .m = 2,
         .inv = {nan, nan, nan, nan},
         .det = 0},
        {.what = "2 x 3",
         .a = {1, 2, 3, 4, 5, 6},
         .n = 2,
         .m = 3,
         .inv = Matrix(6, nan),
         .det = nan},
    };
    for (const auto& c : cases) {
        const Matrix inv = Inverse(c.a, c.n, c.m);
        ASSERT_EQ(inv.size(), c.inv.size()) << c.what;
        for (std::size_t k = 0; k < inv.size(); ++k) {
            if (std::isnan(c.inv[k])) {
                EXPECT_TRUE(std::isnan(inv[k])) << c.what << " element " << k;
            } else {
                EXPECT_NEAR(inv[k], c.inv[k], 1e-14) << c.what << " element " << k;
            }
        }
        const double det = Det(c.a, c.n, c.m);
        if (std::isnan(c.det)) {
            EXPECT_TRUE(std::isnan(det)) << c.what;
        } else {
            EXPECT_NEAR(det, c.det, 1e-13) << c.what;
            if (c.det == 0.0) {
                EXPECT_FALSE(std::signbit(det)) << c.what << ": -0";
            }
        }
    }
}

TEST(Lu, FactorsAndPermutation) {
    // ((0, 1), (1, 0)): L = U = I, permutation (2, 1).
    Factors f = Lu({0, 1, 1, 0}, 2, 2);
    EXPECT_EQ(f.l, (Matrix{1, 0, 0, 1}));
    EXPECT_EQ(f.u, (Matrix{1, 0, 0, 1}));
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{2, 1}));

    // 1 x 1 (5): L = 1, U = 5, permutation 1.
    f = Lu({5}, 1, 1);
    EXPECT_EQ(f.l, (Matrix{1}));
    EXPECT_EQ(f.u, (Matrix{5}));
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{1}));

    // Equal scaled candidates (rows (1, 2) and (2, 3): 1/2 and 2/3 of the
    // row maxima are 0.5 and 0.667; rows (1, 1) and (2, 2) tie at 1): the
    // later row is the pivot.
    f = Lu({1, 2, 1, 2}, 2, 2);  // rows (1, 1), (2, 2): singular after the tie
    EXPECT_TRUE(std::isnan(f.l[0]));
    f = Lu({1, 2, 1, 3}, 2, 2);  // rows (1, 1), (2, 3): scaled 1 and 2/3
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{1, 2}));
    f = Lu({2, 1, 2, 1.5}, 2, 2);  // rows (2, 2), (1, 1.5): scaled 1 and 2/3
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{1, 2}));
    f = Lu({1, 3, 2, 6.5}, 2, 2);  // rows (1, 2), (3, 6.5): scaled 0.5 and 3/6.5
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{1, 2}));
    f = Lu({1, 3, 2, 6}, 2, 2);  // rows (1, 2), (3, 6): tie at 0.5, row 2 wins; then singular
    EXPECT_TRUE(std::isnan(f.u[0]));
    f = Lu({1, 2, 2, 1}, 2, 2);  // rows (1, 2), (2, 1): tie at 0.5, row 2 is the pivot
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{2, 1}));
    EXPECT_DOUBLE_EQ(f.u[0], 2.0);

    // Identity: L = U = I, permutation 1..n.
    f = Lu(Identity(4), 4, 4);
    EXPECT_EQ(f.l, Identity(4));
    EXPECT_EQ(f.u, Identity(4));
    EXPECT_EQ(f.perm, (std::vector<std::int64_t>{1, 2, 3, 4}));

    // Non-square and singular layers: L, U NaN and the permutation zero.
    for (const auto& [a, n, m] :
         {std::tuple{Matrix{1, 2, 3, 4, 5, 6}, 2, 3}, std::tuple{Matrix{1, 2, 2, 4}, 2, 2}}) {
        f = Lu(a, n, m);
        for (double x : f.l) EXPECT_TRUE(std::isnan(x));
        for (double x : f.u) EXPECT_TRUE(std::isnan(x));
        for (std::int64_t p : f.perm) EXPECT_EQ(p, 0);
    }
}

TEST(Lu, IdentitiesOnRandomMatrices) {
    // Sizes around the panel width of the blocked factorisation.
    for (int n : {1, 2, 3, 7, 47, 48, 49, 97, 150}) {
        const Matrix a = Random(n, n, 1000u + n);
        const Matrix inv = Inverse(a, n, n);
        EXPECT_LT(RelDiff(Mul(a, inv, n, n, n), Identity(n)), 1e-10) << "A inv(A), n = " << n;
        EXPECT_LT(RelDiff(Mul(inv, a, n, n, n), Identity(n)), 1e-10) << "inv(A) A, n = " << n;

        const Factors f = Lu(a, n, n);
        EXPECT_LT(RelDiff(Reassemble(f, n), a), 1e-12) << "P A = L U, n = " << n;
        double pivots = 1.0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(At(f.l, n, i, i), 1.0);
            for (int j = i + 1; j < n; ++j) EXPECT_EQ(At(f.l, n, i, j), 0.0);
            for (int j = 0; j < i; ++j) EXPECT_EQ(At(f.u, n, i, j), 0.0);
            pivots *= At(f.u, n, i, i);
        }
        // The parity is the sign of the permutation.
        std::vector<std::int64_t> p = f.perm;
        double sign = 1.0;
        for (int i = 0; i < n; ++i) {
            while (p[i] != i + 1) {
                std::swap(p[i], p[p[i] - 1]);
                sign = -sign;
            }
        }
        const double det = Det(a, n, n);
        EXPECT_NEAR(det, sign * pivots, 1e-12 * std::fabs(det)) << "det, n = " << n;

        // lubksb solves A x = b.
        Matrix lu = a;
        std::vector<std::int64_t> piv(n);
        double d = 0.0;
        ASSERT_EQ(ludcmp(lu.data(), n, piv.data(), &d, 0.0, Work(LuWorkDoubles(n)).data()).code(),
                  0);
        Matrix x = Random(n, 1, 7u);
        const Matrix b = Mul(a, x, n, n, 1);
        Matrix sol = b;
        lubksb(lu.data(), n, piv.data(), sol.data());
        EXPECT_LT(RelDiff(sol, x), 1e-10) << "solve, n = " << n;
    }
}

TEST(Lu, HilbertMatrices) {
    // The exact inverse has the closed form above; the error grows with the
    // condition number (about 5e5 for n = 5, 1.5e10 for n = 8, 1.6e13 for
    // n = 10).
    struct Case {
        int n;
        double det;  // 1 / prod: R det() of outer(1:n, 1:n, function(i, j) 1/(i+j-1))
        double tol;  // relative, for the inverse and the determinant
    };
    const Case cases[] = {
        {.n = 1, .det = 1.0, .tol = 1e-15},
        {.n = 2, .det = 1.0 / 12, .tol = 1e-14},
        {.n = 3, .det = 1.0 / 2160, .tol = 1e-12},
        {.n = 5, .det = 1.0 / 266716800000.0, .tol = 1e-9},
        {.n = 8, .det = 2.7370501354463325e-33, .tol = 1e-5},
        {.n = 10, .det = 2.1644052646213843e-53, .tol = 1e-2},
    };
    for (const auto& c : cases) {
        const int n = c.n;
        const Matrix h = Hilbert(n);
        const Matrix inv = Inverse(h, n, n);
        Matrix exact(inv.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) At(exact, n, i, j) = HilbertInverse(n, i + 1, j + 1);
        EXPECT_LT(RelDiff(inv, exact), c.tol) << "n = " << n;
        EXPECT_NEAR(Det(h, n, n), c.det, c.tol * c.det) << "n = " << n;
    }
}

TEST(Lu, ZeroToleranceMakesTinyPivotsSingular) {
    // With a tolerance, inv gives NaN while det keeps the tiny product.
    const Matrix a = {1, 1, 1, 1 + 1e-12};
    const Matrix inv = Inverse(a, 2, 2, 1e-9);
    const double det = Det(a, 2, 2, 1e-9);
    EXPECT_TRUE(std::isnan(inv[0]));
    EXPECT_NEAR(det, 1e-12, 1e-15);
    EXPECT_FALSE(std::isnan(Inverse(a, 2, 2)[0]));
}

}  // namespace
}  // namespace zbl
