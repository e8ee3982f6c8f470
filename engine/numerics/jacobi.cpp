// Cyclic Jacobi method for symmetric matrices (Numerical Recipes, jacobi),
// with the eigenvalue estimates updated by every rotation.
#include "jacobi.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "xnan.h"

namespace zbl {

namespace {

// (g, h) <- (g - s·(h + g·tau), h + s·(g - h·tau)) for the pairs (a[j], b[j]),
// j = from..to-1.
void Rotate(double* a, double* b, std::int64_t from, std::int64_t to, double s, double tau) {
    for (std::int64_t j = from; j < to; ++j) {
        const double g = a[j];
        const double h = b[j];
        a[j] = g - s * (h + g * tau);
        b[j] = h + s * (g - h * tau);
    }
}

}  // namespace

int JacobiEigen(const double* layer, zbllong n, double* values, double* vectors, StopTest stop) {
    using i64 = std::int64_t;
    const i64 nn = n;
    if (nn <= 0) return 0;
    // The working matrix is kept full and symmetric, so that every rotation
    // reads and writes the two columns p and q (contiguous) and mirrors them
    // into rows p and q; the pairs rotated are those of the upper triangle.
    std::vector<double> s(static_cast<std::size_t>(nn * nn), 0.0);
    for (i64 q = 0; q < nn; ++q) {
        for (i64 p = 0; p < q; ++p) {
            s[p + q * nn] = layer[p + q * nn];
            s[q + p * nn] = layer[p + q * nn];
        }
    }
    std::vector<double> b(static_cast<std::size_t>(nn)), z(static_cast<std::size_t>(nn), 0.0);
    double* d = values;
    double* v = vectors;
    for (i64 i = 0; i < nn * nn; ++i) v[i] = 0.0;
    for (i64 i = 0; i < nn; ++i) {
        v[i + i * nn] = 1.0;
        b[i] = d[i] = layer[i + i * nn];
    }
    const double nsq = static_cast<double>(nn) * static_cast<double>(nn);

    for (int sweep = 0; sweep < kJacobiMaxSweeps; ++sweep) {
        double sm = 0.0;
        for (i64 q = 1; q < nn; ++q) {
            const double* sq = s.data() + q * nn;
            for (i64 p = 0; p < q; ++p) sm += std::fabs(sq[p]);
        }
        if (isZero(sm)) return 0;
        const double tresh = sweep < 3 ? 0.2 * sm / nsq : 0.0;
        for (i64 p = 0; p < nn - 1; ++p) {
            for (i64 q = p + 1; q < nn; ++q) {
                // Each rotation costs O(n), dwarfing the test.
                if (stop()) return kStopped;
                double* sp = s.data() + p * nn;
                double* sq = s.data() + q * nn;
                const double apq = sq[p];
                const double g = 100.0 * std::fabs(apq);
                if (sweep >= 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    sq[p] = sp[q] = 0.0;
                    continue;
                }
                if (!(std::fabs(apq) > tresh)) continue;
                double h = d[q] - d[p];
                double t;
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = apq / h;
                } else {
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double sn = t * c;
                const double tau = sn / (1.0 + c);
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                sq[p] = sp[q] = 0.0;
                // Every j but p and q, in three runs that vectorise.
                Rotate(sp, sq, 0, p, sn, tau);
                Rotate(sp, sq, p + 1, q, sn, tau);
                Rotate(sp, sq, q + 1, nn, sn, tau);
                for (i64 j = 0; j < nn; ++j) {
                    if (j == p || j == q) continue;
                    s[p + j * nn] = sp[j];
                    s[q + j * nn] = sq[j];
                }
                Rotate(v + p * nn, v + q * nn, 0, nn, sn, tau);
            }
        }
    }
    for (i64 i = 0; i < nn; ++i) {
        d[i] = b[i] + z[i];
        z[i] = 0.0;
    }
    return 1;
}

}  // namespace zbl
