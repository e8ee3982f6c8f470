// Matrices and plain reference loops shared by the linear-algebra kernel
// tests: column-major n x m blocks, naive products and residual norms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zbl::linalg_test {

using Matrix = std::vector<double>;  // column-major, extents carried by the caller

inline double& At(Matrix& a, int n, int i, int j) {
    return a[static_cast<std::size_t>(i + j * n)];
}
inline double At(const Matrix& a, int n, int i, int j) {
    return a[static_cast<std::size_t>(i + j * n)];
}

// Entries uniform in [-1, 1), reproducible from the seed.
inline Matrix Random(int rows, int cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix a(static_cast<std::size_t>(rows) * cols);
    for (double& x : a) x = u(gen);
    return a;
}

// A random symmetric matrix (both triangles set).
inline Matrix RandomSymmetric(int n, unsigned seed) {
    Matrix a = Random(n, n, seed);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) At(a, n, j, i) = At(a, n, i, j);
    return a;
}

// H(i, j) = 1/(i + j + 1), 0-based.
inline Matrix Hilbert(int n) {
    Matrix a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) At(a, n, i, j) = 1.0 / (i + j + 1);
    return a;
}

inline Matrix Identity(int n) {
    Matrix a(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) At(a, n, i, i) = 1.0;
    return a;
}

// a (r x k) times b (k x c), the plain triple loop.
inline Matrix Mul(const Matrix& a, const Matrix& b, int r, int k, int c) {
    Matrix out(static_cast<std::size_t>(r) * c, 0.0);
    for (int j = 0; j < c; ++j)
        for (int l = 0; l < k; ++l)
            for (int i = 0; i < r; ++i) out[i + j * r] += a[i + l * r] * b[l + j * k];
    return out;
}

inline Matrix Transpose(const Matrix& a, int r, int c) {
    Matrix t(a.size());
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < r; ++i) t[j + i * c] = a[i + j * r];
    return t;
}

inline double MaxAbs(const Matrix& a) {
    double m = 0.0;
    for (double x : a) m = std::max(m, std::fabs(x));
    return m;
}

// max |a - b| / max(1, max |b|): the relative residual of an identity.
inline double RelDiff(const Matrix& a, const Matrix& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m / std::max(1.0, MaxAbs(b));
}

}  // namespace zbl::linalg_test
