// Running lines over windows of K points with updated centred moments.
#include "runlines.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zbl {

namespace {

// Means and centred co-moments of the points in a window.
struct WindowMoments {
    double count = 0.0;
    double mx = 0.0, my = 0.0;
    double cxx = 0.0, cxy = 0.0;

    void Add(double x, double y) {
        count += 1.0;
        const double dx = x - mx;
        const double dy = y - my;
        mx += dx / count;
        my += dy / count;
        cxx += dx * (x - mx);
        cxy += dx * (y - my);
    }
    void Remove(double x, double y) {
        count -= 1.0;
        if (count <= 0.0) {
            *this = WindowMoments{};
            return;
        }
        const double dx = x - mx;
        const double dy = y - my;
        mx -= dx / count;
        my -= dy / count;
        cxx -= dx * (x - mx);
        cxy -= dx * (y - my);
    }
    // Exact two-pass moments of points [lo, hi).
    void Recompute(const double* x, const double* y, std::int64_t lo, std::int64_t hi) {
        count = static_cast<double>(hi - lo);
        double sx = 0.0, sy = 0.0;
        for (std::int64_t i = lo; i < hi; ++i) {
            sx += x[i];
            sy += y[i];
        }
        mx = sx / count;
        my = sy / count;
        cxx = 0.0;
        cxy = 0.0;
        for (std::int64_t i = lo; i < hi; ++i) {
            const double dx = x[i] - mx;
            cxx += dx * dx;
            cxy += dx * (y[i] - my);
        }
    }
    // The window's line at v.
    double Line(double v) const {
        // Rounding leaves each centred difference off by about eps |mx|;
        // a spread within a thousand times that is no spread (tied x).
        const double noise = 1e3 * std::numeric_limits<double>::epsilon() * mx;
        double beta = 0.0;
        if (cxx > count * noise * noise) beta = cxy / cxx;
        return my + beta * (v - mx);
    }
};

}  // namespace

KernelStatus s_knn(const double* x, const double* y, std::int64_t n, std::int64_t k, double* fit,
                   StopTest stop) {
    if (n < 1 || k < 1) return kFinished;
    const std::int64_t kk = static_cast<std::int64_t>(k) | 1;
    const std::int64_t h = k / 2;
    const std::int64_t K = kk < n ? kk : n;
    WindowMoments w;
    w.Recompute(x, y, 0, K);
    for (std::int64_t i = 0; i <= h && i < n; ++i) fit[i] = w.Line(x[i]);
    std::int64_t sinceRecompute = 0;
    for (std::int64_t i = h + 1; i < n - h; ++i) {
        if ((i - h - 1) % kStopBlock == 0 && stop()) return kStopped;
        // The window of i holds points i-h..i+h.
        // A value that is not finite cannot be removed by an update: the
        // window it leaves is recomputed, so it spoils only its own windows.
        const bool leavingFinite = std::isfinite(x[i - h - 1]) && std::isfinite(y[i - h - 1]);
        if (++sinceRecompute >= K || !leavingFinite) {
            w.Recompute(x, y, i - h, i + h + 1);
            sinceRecompute = 0;
        } else {
            w.Remove(x[i - h - 1], y[i - h - 1]);
            w.Add(x[i + h], y[i + h]);
        }
        fit[i] = w.Line(x[i]);
    }
    for (std::int64_t i = n - h > h + 1 ? n - h : h + 1; i < n; ++i) fit[i] = w.Line(x[i]);
    return kFinished;
}

}  // namespace zbl
