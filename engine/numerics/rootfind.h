// Safeguarded Newton iteration for quantiles: solves h(u) = 0 for an
// increasing function h of u = ln x, keeping a bracket and halving it
// (a geometric mean in x) whenever a Newton step leaves it or fails.
//
// Quantile kernels write h as the log-ratio of the wanted tail to the
// computed tail, which is nearly linear in ln x for the laws here, so that
// Newton converges in a few steps even far out in a tail. Header-only so
// that the function object inlines.
#pragma once

#include <cmath>
#include <limits>

namespace zbl {

// h(u, &slope) returns h at u and stores dh/du in slope. u0 is the start.
// A Newton step shorter than newtonTol ends the iteration: convergence is
// quadratic, so the error left is about the square of that step. A bracket
// narrower than bracketTol (relative to max(1, |u|)) ends it too; after
// maxIter steps the bracket's midpoint is returned. NaN when h gives NaN.
// Infinite values of h are taken as signs only (the step then halves the
// bracket or widens the search).
template <class H>
double SolveIncreasingLog(H h, double u0, double newtonTol = 1e-7, double bracketTol = 1e-14,
                          int maxIter = 200) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double lo = -kInf, hi = kInf;
    double u = u0;
    double widen = 1.0;
    for (int iter = 0; iter < maxIter; ++iter) {
        double slope = 0.0;
        const double v = h(u, &slope);
        if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
        if (v == 0.0) return u;
        if (v < 0.0) {
            lo = u;
        } else {
            hi = u;
        }
        double next = u - v / slope;
        const bool newtonOk =
            std::isfinite(v) && std::isfinite(slope) && slope > 0.0 && next > lo && next < hi;
        if (newtonOk && std::fabs(next - u) <= newtonTol) return next;
        if (!newtonOk) {
            if (std::isfinite(lo) && std::isfinite(hi)) {
                next = 0.5 * (lo + hi);
            } else if (std::isfinite(lo)) {
                next = lo + widen;
                widen *= 2.0;
            } else {
                next = hi - widen;
                widen *= 2.0;
            }
        }
        const double scale = std::fmax(1.0, std::fabs(u));
        if (std::isfinite(lo) && std::isfinite(hi) && hi - lo <= bracketTol * scale) return next;
        if (std::fabs(next - u) <= bracketTol * scale) return next;
        u = next;
    }
    if (std::isfinite(lo) && std::isfinite(hi)) return 0.5 * (lo + hi);
    return u;
}

}  // namespace zbl
