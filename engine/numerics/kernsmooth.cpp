// Kernel sums over first-column windows, evaluated in batches.
#include "kernsmooth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zbl {

KernelBatch ProductKernel(double (*f)(double)) {
    // The closure keeps only the pointer f. The column stride stays n even when used is smaller,
    // so column k of pair r is found at r + k * n.
    return [f](const double* u, std::int64_t n, std::int64_t p, std::int64_t used, double* kv) {
        for (std::int64_t r = 0; r < used; ++r) kv[r] = f(u[r]);
        for (std::int64_t k = 1; k < p; ++k) {
            for (std::int64_t r = 0; r < used; ++r) kv[r] *= f(u[r + k * n]);
        }
        return true;
    };
}

bool KernelSums(const double* x, std::int64_t n, std::int64_t p, const double* h, std::int64_t rh,
                const double* w, std::int64_t q, const double* e, std::int64_t ne,
                const KernelBatch& kernel, double* result) {
    std::vector<double> u(static_cast<std::size_t>(n * p));
    std::vector<double> kv(static_cast<std::size_t>(n));
    std::vector<std::int64_t> pi(static_cast<std::size_t>(n)), pj(static_cast<std::size_t>(n));
    double hmax = h[0];
    for (std::int64_t r = 1; r < rh; ++r) hmax = std::max(hmax, h[r]);

    std::int64_t used = 0;
    const auto flush = [&]() {
        if (!kernel(u.data(), n, p, used, kv.data())) return false;
        for (std::int64_t r = 0; r < used; ++r) {
            for (std::int64_t c = 0; c < q; ++c) {
                result[pi[r] + c * ne] += w[pj[r] + c * n] * kv[r];
            }
        }
        used = 0;
        return true;
    };

    std::int64_t start = 0;
    for (std::int64_t i = 0; i < ne; ++i) {
        const std::int64_t hi = rh == 1 ? 0 : i;
        for (std::int64_t j = start; j < n; ++j) {
            // The scan start is shared by later points, so the window uses hmax: under a narrower
            // bandwidth of its own, one point could drop a row that a wider later point needs. For
            // x = (0, 1, 2), e = (0.5, 2) and hmax = 1 the first point takes rows 0 and 1; the
            // second moves start to 1 and takes rows 1 and 2.
            const double dist = (x[j] - e[i]) / hmax;
            if (dist < -1.0) {
                ++start;
                continue;
            }
            if (dist > 1.0) break;
            for (std::int64_t k = 0; k < p; ++k) {
                u[used + k * n] = (x[j + k * n] - e[i + k * ne]) / h[hi + k * rh];
            }
            pi[used] = i;
            pj[used] = j;
            // A full batch is flushed at once, which sets used back to 0 and keeps the next write
            // inside the n-row buffers. The pairs of one point may therefore be split over
            // batches, and the division by f has to wait until the last flush.
            if (++used == n && !flush()) return false;
        }
    }
    if (used > 0 && !flush()) return false;

    for (std::int64_t i = 0; i < ne; ++i) {
        const std::int64_t hi = rh == 1 ? 0 : i;
        double f = static_cast<double>(n);
        for (std::int64_t k = 0; k < p; ++k) f *= h[hi + k * rh];
        for (std::int64_t c = 0; c < q; ++c) result[i + c * ne] /= f;
    }
    return true;
}

}  // namespace zbl
