// LOWESS: locally weighted straight-line smoothing with robustness passes.
//
// Cleveland, Robust locally weighted regression and smoothing scatterplots,
// JASA 74 (1979), and his published routines lowess, lowest: at every x the
// weighted least-squares line through its q = max(2, min(n, floor(f n)))
// nearest neighbours with tricube weights; points within `skip` of the last
// fitted point are interpolated linearly (tied x copy the fit); after each
// pass the residuals give bisquare robustness weights scaled by six times
// their median absolute value. Residuals within 64 eps (|y| + |fit|) of 0
// count as 0 there, so rounding noise of an exact fit gets no weight 0.
//
// x must be ascending (the callers sort); n >= 1.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Smooths y against x into smooth with the span f, `iterations` robustness
// passes and the interpolation distance skip. f must not be NaN. stop is
// asked before every local fit (each takes up to n steps), every 64 K
// points interpolated or scanned past the skip, and per block of the passes
// over the points and of the weights' sort: stopped when it said stop,
// smooth then unfinished.
KernelStatus slowess(const double* x, const double* y, std::int64_t n, double span,
                     std::int64_t iterations, double skip, double* smooth, StopTest stop = {});
// The doubles slowess holds of its own per point (robustness weights,
// residuals and the buffer of the weights' sort), for the caller to ask its
// memory budget for first.
inline constexpr std::int64_t kLowessWorkPerPoint = 3;

// One fitted value at xs from the neighbourhood left..right (0-based): true
// and *ys set when the weights have a positive sum, else false with *ys
// untouched. w holds n doubles of scratch; robustWeights is read when
// useWeights.
bool lowest(const double* x, const double* y, std::int64_t n, double xs, double* ys,
            std::int64_t left, std::int64_t right, double* w, bool useWeights,
            const double* robustWeights);

}  // namespace zbl
