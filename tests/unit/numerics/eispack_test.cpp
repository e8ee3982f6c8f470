#include "eispack.h"

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "linalg_fixture.h"

namespace zbl {
namespace {

using namespace linalg_test;
using cplx = std::complex<double>;

TEST(Eispack, Auxiliaries) {
    auto pyth = [](double a, double b) { return pythag_(&a, &b); };
    EXPECT_NEAR(pyth(3, 4), 5.0, 1e-15);
    EXPECT_EQ(pyth(0, 0), 0.0);
    EXPECT_NEAR(pyth(1e308, 1e308) / 1.4142135623730951e308, 1.0, 1e-15);
    EXPECT_NEAR(pyth(1e-300, 1e-300) / 1.4142135623730951e-300, 1.0, 1e-15);
    EXPECT_NEAR(pyth(-5, 12), 13.0, 1e-14);

    struct Root {
        double xr, xi, yr, yi;
    };
    for (const Root& c : {Root{-4, 0, 0, 2}, Root{0, -2, 1, -1}, Root{4, 0, 2, 0}, Root{3, 4, 2, 1},
                          Root{-3, -4, 1, -2}}) {
        double yr = 9, yi = 9;
        csroot_(&c.xr, &c.xi, &yr, &yi);
        EXPECT_NEAR(yr, c.yr, 1e-15) << c.xr << " " << c.xi;
        EXPECT_NEAR(yi, c.yi, 1e-15) << c.xr << " " << c.xi;
    }

    auto sign = [](double a, double b) { return d_sign(&a, &b); };
    EXPECT_EQ(sign(3, -0.0), 3.0);
    EXPECT_EQ(sign(-3, 2), 3.0);
    EXPECT_EQ(sign(3, -2), -3.0);

    // (1 + 2i) / (3 - 4i) = (-1 + 2i) / 5, results over the inputs.
    double ar = 1, ai = 2, br = 3, bi = -4;
    cdiv_(&ar, &ai, &br, &bi, &ar, &ai);
    EXPECT_NEAR(ar, -0.2, 1e-16);
    EXPECT_NEAR(ai, 0.4, 1e-16);
}

TEST(Eispack, BalancingIsolatesAndScales) {
    std::int64_t n = 3, low = 0, igh = 0;
    // Upper triangular: every eigenvalue isolated by the row search.
    Matrix ar = {1, 0, 0, 2, 3, 0, 4, 5, 6}, ai(9, 0.0);
    const Matrix before = ar;
    std::vector<double> scale(3, -1.0);
    EXPECT_FALSE(cbal_(&n, &n, ar.data(), ai.data(), &low, &igh, scale.data()).stopped());
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 1);
    EXPECT_EQ(scale, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ar, before);

    // Symmetric, no zero off the diagonal: nothing to scale.
    ar = {2, 1, 1, 1, 3, 1, 1, 1, 4};
    ai.assign(9, 0.0);
    EXPECT_FALSE(cbal_(&n, &n, ar.data(), ai.data(), &low, &igh, scale.data()).stopped());
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 3);
    EXPECT_EQ(scale, (std::vector<double>{1, 1, 1}));

    // Badly scaled: powers of 16 bring the row and column sums together.
    ar = {1, 1e-6, 1, 1e6, 1, 1, 1, 1, 1};
    EXPECT_FALSE(cbal_(&n, &n, ar.data(), ai.data(), &low, &igh, scale.data()).stopped());
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 3);
    for (double s : scale) EXPECT_EQ(std::log2(s), std::round(std::log2(s)));
    EXPECT_NE(scale[0], 1.0);
}

struct Eigen {
    std::vector<cplx> values;
    std::vector<cplx> vectors;  // n x n, column k for value k
};

Eigen Decompose(const std::vector<cplx>& a, int n) {
    Matrix ar(a.size()), ai(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        ar[k] = a[k].real();
        ai[k] = a[k].imag();
    }
    Matrix wr(n), wi(n), zr(a.size()), zi(a.size());
    Matrix work(ComplexEigenWorkDoubles(n), std::nan(""));  // read before written would show
    const std::int64_t ierr = ComplexGeneralEigen(n, ar.data(), ai.data(), wr.data(), wi.data(),
                                                  zr.data(), zi.data(), work.data())
                                  .code();
    EXPECT_EQ(ierr, 0);
    Eigen e;
    for (int k = 0; k < n; ++k) e.values.emplace_back(wr[k], wi[k]);
    for (std::size_t k = 0; k < a.size(); ++k) e.vectors.emplace_back(zr[k], zi[k]);
    return e;
}

// max over k of |A v_k - lambda_k v_k| / (|A| |v_k|), maximum norms.
double EigenResidual(const std::vector<cplx>& a, int n, const Eigen& e) {
    double anorm = 0.0;
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) row += std::abs(a[i + j * n]);
        anorm = std::max(anorm, row);
    }
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
        double vnorm = 0.0, res = 0.0;
        for (int i = 0; i < n; ++i) vnorm = std::max(vnorm, std::abs(e.vectors[i + k * n]));
        for (int i = 0; i < n; ++i) {
            cplx s = 0.0;
            for (int j = 0; j < n; ++j) s += a[i + j * n] * e.vectors[j + k * n];
            res = std::max(res, std::abs(s - e.values[k] * e.vectors[i + k * n]));
        }
        EXPECT_GT(vnorm, 0.0) << "vector " << k;
        worst = std::max(worst, res / (std::max(anorm, 1e-300) * vnorm));
    }
    return worst;
}

std::vector<cplx> Real(const Matrix& m) {
    return std::vector<cplx>(m.begin(), m.end());
}

TEST(Eispack, GeneralEigenSmallCases) {
    // 1 x 1: the element and the vector 1.
    Eigen e = Decompose({cplx(2, -3)}, 1);
    EXPECT_EQ(e.values[0], cplx(2, -3));
    EXPECT_EQ(e.vectors[0], cplx(1, 0));

    // Upper triangular rows (1, 1), (0, 2): values 1, 2; vectors (1, 0), (1, 1).
    e = Decompose(Real({1, 0, 1, 2}), 2);
    EXPECT_NEAR(std::abs(e.values[0] - 1.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e.values[1] - 2.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e.vectors[0] - 1.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e.vectors[1]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e.vectors[2] - 1.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(e.vectors[3] - 1.0), 0.0, 1e-15);

    // Rotation rows (0, -1), (1, 0): values +i and -i.
    e = Decompose(Real({0, 1, -1, 0}), 2);
    EXPECT_NEAR(e.values[0].real(), 0.0, 1e-15);
    EXPECT_NEAR(e.values[1].real(), 0.0, 1e-15);
    EXPECT_NEAR(std::fabs(e.values[0].imag()), 1.0, 1e-15);
    EXPECT_NEAR(e.values[0].imag() + e.values[1].imag(), 0.0, 1e-15);
    EXPECT_LT(EigenResidual(Real({0, 1, -1, 0}), 2, e), 1e-14);

    // Diagonal: the diagonal, no imaginary parts.
    e = Decompose(Real({3, 0, 0, 0, -1, 0, 0, 0, 7}), 3);
    std::vector<double> re;
    for (const cplx& v : e.values) {
        re.push_back(v.real());
        EXPECT_EQ(v.imag(), 0.0);
    }
    std::sort(re.begin(), re.end());
    EXPECT_EQ(re, (std::vector<double>{-1, 3, 7}));
}

TEST(Eispack, GeneralEigenAgainstReference) {
    // R: eigen(matrix(c(4,-2,1,3, 1,5,-1,2, 0,2,6,1, 2,-1,1,7), 4, byrow=TRUE))$values
    const Matrix a = Transpose({4, -2, 1, 3, 1, 5, -1, 2, 0, 2, 6, 1, 2, -1, 1, 7}, 4, 4);
    const Eigen e = Decompose(Real(a), 4);
    const cplx expected[] = {{8.5196230981808387, 0},
                             {5.4279914154412801, 2.280088110888717},
                             {5.4279914154412801, -2.280088110888717},
                             {2.6243940709365963, 0}};
    for (const cplx& x : expected) {
        double best = 1e300;
        for (const cplx& v : e.values) best = std::min(best, std::abs(v - x));
        EXPECT_LT(best, 1e-12) << x;
    }
    EXPECT_LT(EigenResidual(Real(a), 4, e), 1e-13);
}

TEST(Eispack, GeneralEigenIdentities) {
    // Random real and complex matrices, a badly scaled one, matrices with
    // isolated roots, defective and cyclic ones: A v = lambda v for every pair.
    // The LR method uses elementary (not orthogonal) transformations, so the
    // random cases keep residuals near 1e-11 rather than 1e-15.
    for (int n : {2, 3, 5, 8, 20, 40}) {
        const Matrix re = Random(n, n, 50u + n);
        EXPECT_LT(EigenResidual(Real(re), n, Decompose(Real(re), n)), 1e-10) << "real n = " << n;
        const Matrix im = Random(n, n, 90u + n);
        std::vector<cplx> c(re.size());
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = cplx(re[k], im[k]);
        EXPECT_LT(EigenResidual(c, n, Decompose(c, n)), 1e-10) << "complex n = " << n;
    }
    const Matrix scaled = {1, 1e-5, 1e-8, 1e5, 2, 1e-3, 1e8, 1e3, 3};
    EXPECT_LT(EigenResidual(Real(scaled), 3, Decompose(Real(scaled), 3)), 1e-12);
    // Rows 2 and 4 isolate roots; the rest is full.
    const Matrix isolated = Transpose({1, 2, 3, 4, 0, 5, 0, 0, 6, 7, 8, 9, 0, 0, 0, 11}, 4, 4);
    EXPECT_LT(EigenResidual(Real(isolated), 4, Decompose(Real(isolated), 4)), 1e-12);
    // The same with the isolated root 10 equal to a root of the full part
    // (a defective pair): the back substitution meets a zero denominator and
    // scales the whole column of that root down, its diagonal included.
    const Matrix coincident = Transpose({1, 2, 3, 4, 0, 5, 0, 0, 6, 7, 8, 9, 0, 0, 0, 10}, 4, 4);
    EXPECT_LT(EigenResidual(Real(coincident), 4, Decompose(Real(coincident), 4)), 1e-12);
    for (int n : {2, 3, 4, 6}) {
        Matrix cyc(static_cast<std::size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) At(cyc, n, (i + 1) % n, i) = 1.0;
        EXPECT_LT(EigenResidual(Real(cyc), n, Decompose(Real(cyc), n)), 1e-12) << "cyclic " << n;
    }
    const Matrix hilbert = Hilbert(6);
    EXPECT_LT(EigenResidual(Real(hilbert), 6, Decompose(Real(hilbert), 6)), 1e-12);
}

struct Svd {
    Matrix u, w, v;
    std::int64_t ierr;
};

Svd Decompose(const Matrix& a, int m, int n) {
    Svd s{Matrix(static_cast<std::size_t>(m) * n), Matrix(n),
          Matrix(static_cast<std::size_t>(m) * n), -1};
    Matrix rv1(m);
    const std::int64_t nm = m, mm = m, nn = n, yes = 1;
    const Matrix copy = a;
    EXPECT_FALSE(svd_(&nm, &mm, &nn, a.data(), s.w.data(), &yes, s.u.data(), &yes, s.v.data(),
                      &s.ierr, rv1.data())
                     .stopped());
    EXPECT_EQ(a, copy);
    // v has leading dimension m: keep its n x n part.
    Matrix v(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v[i + j * n] = s.v[i + j * m];
    s.v = v;
    return s;
}

void CheckSvd(const Matrix& a, int m, int n, double tol, const char* what) {
    const Svd s = Decompose(a, m, n);
    ASSERT_EQ(s.ierr, 0) << what;
    for (double x : s.w) EXPECT_GE(x, 0.0) << what;
    Matrix us = s.u;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) us[i + j * m] *= s.w[j];
    EXPECT_LT(RelDiff(Mul(us, Transpose(s.v, n, n), m, n, n), a), tol) << what << ": U S V'";
    EXPECT_LT(RelDiff(Mul(Transpose(s.u, m, n), s.u, n, m, n), Identity(n)), tol)
        << what << ": U'U";
    EXPECT_LT(RelDiff(Mul(Transpose(s.v, n, n), s.v, n, n, n), Identity(n)), tol)
        << what << ": V'V";
}

TEST(Eispack, SingularValueDecomposition) {
    // R: svd(matrix(c(1,2, 3,4, 5,6), 3, byrow=TRUE))$d
    const Matrix x = {1, 3, 5, 2, 4, 6};
    Svd s = Decompose(x, 3, 2);
    std::vector<double> w = s.w;
    std::sort(w.rbegin(), w.rend());
    EXPECT_NEAR(w[0], 9.52551809156510743, 1e-14);
    EXPECT_NEAR(w[1], 0.51430058065864426, 1e-14);
    CheckSvd(x, 3, 2, 1e-14, "3 x 2");

    // A zero column gives a singular value 0; a zero matrix only zeros.
    CheckSvd({1, 2, 3, 0, 0, 0}, 3, 2, 1e-14, "zero column");
    s = Decompose({1, 2, 3, 0, 0, 0}, 3, 2);
    EXPECT_EQ(std::min(s.w[0], s.w[1]), 0.0);
    s = Decompose(Matrix(6, 0.0), 3, 2);
    EXPECT_EQ(s.w, (Matrix{0, 0}));
    // A column of negative values: singular values stay non-negative.
    CheckSvd({-1, -2, -3}, 3, 1, 1e-15, "3 x 1");
    CheckSvd({-4}, 1, 1, 1e-15, "1 x 1");

    for (const auto& [m, n] :
         {std::pair{5, 5}, std::pair{10, 3}, std::pair{40, 25}, std::pair{60, 60}})
        CheckSvd(Random(m, n, 300u + m + n), m, n, 1e-12, "random");
    CheckSvd(Hilbert(10), 10, 10, 1e-12, "Hilbert 10");
    // Rank one.
    CheckSvd(Mul(Random(6, 1, 1u), Transpose(Random(4, 1, 2u), 4, 1), 6, 1, 4), 6, 4, 1e-13,
             "rank one");
}

}  // namespace
}  // namespace zbl
