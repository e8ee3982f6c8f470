// Smoothing and regression of numeric arrays: the shape tests, sorting and
// column or layer loops around the kernels of kernsmooth.h, runlines.h,
// isoreg.h, runmed.h, l1line.h, lowess.h, locpol.h and spline.h.
//
// Each function tests its inputs in a fixed order and records the first
// failure in globalError with the operation's own text, then returns null;
// otherwise it returns a new array. The inputs are never changed. Methods
// that need data ascending in x sort copies (stably, NaN last) and put the
// results back in the callers' order, so unsorted input gives the same
// answer as sorted input.
#pragma once

#include <functional>
#include <memory>

#include "kernsmooth.h"
#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

using RealResult = std::unique_ptr<ZblReal<double>>;

// Kernel sums (kernsmooth.h) over every result layer. Error 3 for the shape
// faults ("sker : cols(x)<>cols(bandwidth)", "sker : rows(weight)<>rows(x)",
// "sker : rows(bandwidth) not conformable", "sker : cols(x)<>cols(xest)",
// "sker: layer(bandwidth)<>1", "sker: layer(weight)<>1"), error 10
// "sker : bandwidth must be > 0" for a bandwidth that is not > 0. After the
// checks makeKernel is called once; an empty KernelBatch from it, or a batch
// that answers false, stops the computation (the error is the caller's).
// e may be null (the rows of x).
RealResult SkerOf(const ZblReal<double>& x, const ZblReal<double>& h, const ZblReal<double>& w,
                  const ZblReal<double>* e, const std::function<KernelBatch()>& makeKernel);

// Running lines of y on x with window k (single columns of equal length):
// errors 3 "sknn: k is not scalar", "sknn: rows(x)<>rows(y)",
// "sknn: layer_i(x)<>1", "sknn: layer_i(y)<>1"; 19 "sknn: odd k expected";
// 19 "sknn: k < 1"; 5 "sknn: k > rows(x)".
RealResult SknnOf(const ZblReal<double>& x, const ZblReal<double>& y, zbllong k, zbllong kElements);

// Isotonic fit of every column of every layer.
RealResult IsoregOf(const ZblReal<double>& y);

// Running medians down every column of x with the window of k (one row,
// x's extent or 1 beyond): errors 3 "rmed: rows(k)<>1",
// "rmed: layer(x)<>layer(k)", "rmed: k has to be an positive odd number",
// 5 "rmed: k > rows(x)", 3 "rmed: NaN in x".
RealResult RmedOf(const ZblReal<double>& x, const ZblNumber<zbllong>& k);

// L1 line of every column pair: 2 rows, intercept and slope. Errors 3
// "l1line: rows(x)<>rows(y)", "l1line: layer(x)<>layer(y)". All x equal
// gives NaN.
RealResult L1lineOf(const ZblReal<double>& x, const ZblReal<double>& y);

// LOWESS of every column pair with the span of f (null: 0.5) and one
// robustness pass. Errors 3 "lowess: rows(x)<>rows(y)", "lowess: rows(f)<>1",
// "lowess: layer(x)<>layer(y)", "lowess: layer(x)<>layer(f)",
// "lowess: layer(y)<>layer(f)", "lowess: NaN in x", 13 "lowess: span is NaN".
RealResult LowessOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>* f);

// Local polynomial fits (locpol.h) over the first layer of each argument:
// full (locpol) or squares only with the optional xd (locpoldis). Errors
// 3007 with the texts "x and y are not conformable!", "x and h are not
// conformable!", "xg and h are not conformable!" (full), "xd and x are not
// conformable!", "xg and x are not conformable!" (squares only),
// "local linear=0, quadratic=1", "h must be > 0".
RealResult LocpolOf(const ZblReal<double>& x, const ZblReal<double>* xd, const ZblReal<double>& xg,
                    const ZblReal<double>& y, const ZblReal<double>& h, const ZblReal<double>& p,
                    bool full);
// The two drivers by name: locpolfit (full) and locpoldisfit (xd may be null).
RealResult locpolfit(const ZblReal<double>& x, const ZblReal<double>& xg, const ZblReal<double>& y,
                     const ZblReal<double>& h, const ZblReal<double>& p);
RealResult locpoldisfit(const ZblReal<double>& x, const ZblReal<double>* xd,
                        const ZblReal<double>& xg, const ZblReal<double>& y,
                        const ZblReal<double>& h, const ZblReal<double>& p);

// The natural spline through (first column of) x, y with weights w (null:
// 1) and parameter alpha (0 interpolating, > 0 smoothing, < 0 automatic),
// at the points xs (null: x): nout x 1. Errors 3 "spline: rows(y) <> rows(x)",
// "spline: rows(w) <> rows(x)", 1014 "spline: alpha is NaN",
// "spline: x or y holds NaN", "spline: weights must be > 0", 1011
// "spline: number of distinct points of x must be > 3".
RealResult SplineOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>* xs,
                    double alpha, const ZblReal<double>* w);

}  // namespace zbl
