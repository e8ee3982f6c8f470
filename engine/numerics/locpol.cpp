// Local linear and quadratic regression over a moving window.
#include "locpol.h"

#include <algorithm>
#include <vector>

#include "cast.h"
#include "lu.h"

namespace zbl {

double p_quartic(int d, const double* u) {
    double k = 1.0;
    for (int j = 0; j < d; ++j) {
        const double s = u[j] * u[j];
        // Needed because (1 - s)^2 grows again beyond the window: u = 2 would give 0.9375 * 9
        // instead of 0.
        if (s > 1.0) return 0.0;
        k *= 0.9375 * (1.0 - s) * (1.0 - s);
    }
    return k;
}

std::int64_t LocalPolynomialTerms(std::int64_t d, int p, bool full) {
    // For d = 2 and p = 1 the full design has 3 + 3 = 6 terms and the squares-only one 3 + 2 = 5.
    // The product d * (d + 1) is even, so the division is exact.
    return full ? (d + 1) + p * d * (d + 1) / 2 : d + 1 + p * d;
}

KernelStatus LocalPolynomial(const double* X, const double* XD, const double* XG, const double* Y,
                             const double* H, std::int64_t n, std::int64_t m, std::int64_t d,
                             std::int64_t e, std::int64_t q, int p, bool full, double zero,
                             double* R, StopTest stop) {
    // kOut counts the coefficients handed back, K the columns fitted. The XD columns come last in
    // the design, so cutting at kOut drops exactly them.
    const std::int64_t kOut = LocalPolynomialTerms(d, p, full);
    const std::int64_t K = kOut + (full ? 0 : e);
    std::vector<double> z(static_cast<std::size_t>(K));
    std::vector<double> s(static_cast<std::size_t>(K * K));
    std::vector<double> t(static_cast<std::size_t>(q * K));
    std::vector<double> coef(static_cast<std::size_t>(q * K));
    std::vector<double> u(static_cast<std::size_t>(d));
    std::vector<double> inverseWork(static_cast<std::size_t>(LuCopyWorkDoubles(K)));
    std::int64_t start = 0;
    // A wide window holds every row: the rows ask too, each counted as the
    // K (K + q) products it adds to the normal equations.
    StopPacer pace(stop);
    const std::int64_t rowCost = K * (K + q);
    for (std::int64_t g = 0; g < m; ++g) {
        if (stop()) return kStopped;
        const double* xg = XG + g * d;
        // The inversion works in s, so it must be cleared before the sums of the next grid point,
        // as must t.
        std::fill(s.begin(), s.end(), 0.0);
        std::fill(t.begin(), t.end(), 0.0);
        for (std::int64_t i = start; i < n; ++i) {
            if (pace.Ask(rowCost)) return kStopped;
            const double* xi = X + i * d;
            // The design takes raw differences and only the weight uses the scaled u, so the
            // slopes are in the units of X. At the grid point the differences vanish, which makes
            // coefficient 0 the fitted value there (with the XD columns at 0).
            z[0] = 1.0;
            z[1] = xi[0] - xg[0];
            u[0] = z[1] / H[0];
            // With x and the grid ascending and H the same at each grid point, a row below this
            // window is below the later ones too. Such rows come first in the scan, so counting
            // them moves start just past them.
            if (u[0] < -1.0) {
                ++start;
                continue;
            }
            if (u[0] > 1.0) break;
            for (std::int64_t j = 1; j < d; ++j) {
                z[j + 1] = xi[j] - xg[j];
                u[j] = z[j + 1] / H[j];
            }
            const double w = p_quartic(static_cast<int>(d), u.data());
            std::int64_t col = d + 1;
            if (p == 1) {
                if (full) {
                    for (std::int64_t j = 0; j < d; ++j) {
                        // For d = 2 the columns from 3 on are z1 * z1, z1 * z2, z2 * z2; callers
                        // find the coefficients in this order.
                        for (std::int64_t k = j; k < d; ++k) z[col++] = z[j + 1] * z[k + 1];
                    }
                } else {
                    for (std::int64_t j = 0; j < d; ++j) z[col++] = z[j + 1] * z[j + 1];
                }
            }
            if (!full) {
                for (std::int64_t c = 0; c < e; ++c) z[col++] = XD[i * e + c];
            }
            // Upper triangle of Z'WZ (column-major, S(j, k) at j + k K) and Z'Wy.
            for (std::int64_t k = 0; k < K; ++k) {
                const double zw = z[k] * w;
                for (std::int64_t j = 0; j <= k; ++j) s[j + k * K] += z[j] * zw;
                for (std::int64_t c = 0; c < q; ++c) t[c + k * q] += zw * Y[i * q + c];
            }
        }
        for (std::int64_t k = 0; k < K; ++k) {
            // Only entries with j <= k were summed; the mirror copy completes the symmetric matrix
            // before it is inverted.
            for (std::int64_t j = 0; j < k; ++j) s[k + j * K] = s[j + k * K];
        }
        (void)matinv(s.data(), K, K, zero, inverseWork.data());  // no stop test: it runs to its end
        // coef(c, k) = sum_j T(c, j) Sinv(j, k).
        for (std::int64_t c = 0; c < q; ++c) {
            for (std::int64_t k = 0; k < K; ++k) {
                double v = 0.0;
                for (std::int64_t j = 0; j < K; ++j) v += t[c + j * q] * s[j + k * K];
                coef[c + k * q] = v;
            }
        }
        for (std::int64_t c = 0; c < q; ++c) {
            // With m = 10 and kOut = 3, coefficient 1 of response 1 at grid point 4 goes to 30 +
            // 10 + 4 = 44.
            for (std::int64_t k = 0; k < kOut; ++k) R[c * m * kOut + k * m + g] = coef[c + k * q];
        }
    }
    return kFinished;
}

KernelStatus loclin1(const double* X, const double* XG, const double* Y, const double* H,
                     const double* parameters, double zero, double* R, StopTest stop) {
    const auto v = [parameters](int i) { return std::int64_t{DoubleToLong(parameters[i])}; };
    // Passing e = 0 goes with the null XD, which the full design does not read.
    return LocalPolynomial(X, nullptr, XG, Y, H, v(0), v(1), v(2), 0, v(3), static_cast<int>(v(4)),
                           true, zero, R, stop);
}

KernelStatus loclin2(const double* X, const double* XD, const double* XG, const double* Y,
                     const double* H, const double* parameters, double zero, double* R,
                     StopTest stop) {
    const auto v = [parameters](int i) { return std::int64_t{DoubleToLong(parameters[i])}; };
    // Entry 3 is e here but q in loclin1, so q and p sit one place later and the two parameter
    // blocks cannot be exchanged.
    return LocalPolynomial(X, XD, XG, Y, H, v(0), v(1), v(2), v(3), v(4), static_cast<int>(v(5)),
                           false, zero, R, stop);
}

}  // namespace zbl
