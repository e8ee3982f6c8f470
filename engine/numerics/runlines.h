// Running-lines smoother: at every point the least-squares line through the
// K consecutive points centred on it (in the order given), evaluated there.
//
// K = k with its lowest bit set and h = k / 2; points 0..h take the first
// window's line, points n-h..n-1 the last window's. The window's means and
// centred co-moments are updated by Welford's add and remove steps (Welford
// 1962; Chan, Golub and LeVeque 1983), and recomputed from the window itself
// every K steps, so the work is O(n) and offset or large x does not cancel
// away the slope. A window whose centred sum of squares of x lies within
// the rounding noise of its mean (K (1000 eps mean)^2: tied x) gets slope 0,
// the horizontal line at the mean of its y.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Writes n fitted values into fit; requires 1 <= k <= n. stop is asked every
// 64 K points; stopped when it said stop.
KernelStatus s_knn(const double* x, const double* y, std::int64_t n, std::int64_t k, double* fit,
                   StopTest stop = {});

}  // namespace zbl
