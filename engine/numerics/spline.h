// Natural cubic smoothing splines in value and second-derivative form.
//
// Reinsch, Smoothing by spline functions, Numerische Mathematik 10 (1967);
// Green and Silverman, Nonparametric Regression and Generalized Linear
// Models (1994), chapter 2: with knot spacings h, the tridiagonal R and the
// m x (m-2) second-difference matrix Q, the interpolating spline solves
// R g = Q'y, the smoothing spline with parameter alpha solves
// (R + alpha Q'W^-1 Q) g = Q'y and takes yhat = y - alpha W^-1 Q g. The
// symmetric five-band systems are solved by a root-free Cholesky
// factorisation L D L'. The automatic alpha divides alpha by 1.1 from 1
// while the generalized cross-validation score falls; its trace comes from
// the band of the inverse by the recursion of Hutchinson and de Hoog (1985).
//
// Five-band store: N rows of 3 doubles (flat, row-major): row i holds
// A(i, i-2), A(i, i-1), A(i, i). Factor store: N rows of 2 doubles:
// L(i, i-2), L(i, i-1). Nothing here records an error; a zero pivot or
// weight gives infinite or NaN values.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// The stoppable routines ask stop at the heads of their loops, once per
// kStopBlock points (the first block of a loop asks nothing), and make
// their work vectors a block at a time between questions: stopped when it
// said stop (their outputs then unfinished, but for splad_, which leaves y
// and g2 as they were). The routines without a stop test run to their end.

// Groups runs of points whose abscissae are not greater than the run's first
// (equal abscissae for sorted x) in place: x the first abscissa, y the plain
// mean of the ordinates, w the summed weights (w may be null), t the counts
// (as doubles). A NaN abscissa ends a run. The number m of groups is
// returned, or stored in *m.
KernelStatus tie(double* x, double* y, double* w, double* t, std::int64_t n, std::int64_t* m,
                 StopTest stop);
std::int64_t tie(double* x, double* y, double* w, double* t, std::int64_t n);
std::int64_t tie(double* x, double* y, double* t, std::int64_t n);

// Replaces v[0..m-1] by the sequence in which v[k] is repeated t[k] times; v
// has room for the sum of the counts, which is returned, or stored in *total.
KernelStatus untie(double* v, const double* t, std::int64_t m, std::int64_t* total, StopTest stop);
std::int64_t untie(double* v, const double* t, std::int64_t m);

// A = L D L' of the five-band store a (N rows): d N doubles, l N x 2.
KernelStatus cholesky_5(const double* a, double* d, double* l, std::int64_t n, StopTest stop = {});
// Solves A x = b for the five-band store a (N rows).
KernelStatus eqn(const double* a, const double* b, double* x, std::int64_t n, StopTest stop = {});
// The five central diagonals of A^-1 in the layout of the store (N >= 2).
KernelStatus diagonal(const double* a, std::int64_t n, double* s, StopTest stop = {});
// *value = sum over i of (Q B^-1 Q')(i, i) / w[i] for the band store b of
// m - 2 rows (m >= 4), spacings h (m - 1) and weights w (m).
KernelStatus trace(const double* b, const double* h, const double* w, std::int64_t m, double* value,
                   StopTest stop = {});

// Second derivatives g2 (m) of the interpolating natural spline (m >= 3).
KernelStatus spline_(const double* x, const double* y, double* g2, std::int64_t m, StopTest stop);
void spline_(const double* x, const double* y, double* g2, std::int64_t m);
// Smoothing spline with alpha > 0: g2, and y replaced by the fitted values.
KernelStatus splsm_(const double* x, double* y, double* g2, const double* w, std::int64_t m,
                    double alpha, StopTest stop);
void splsm_(const double* x, double* y, double* g2, const double* w, std::int64_t m, double alpha);
// The same with alpha chosen by generalized cross-validation (m >= 4).
// stop is asked before every trial alpha and in its loops: stopped when it
// said stop (y and g2 then as they were).
KernelStatus splad_(const double* x, double* y, double* g2, const double* w, std::int64_t m,
                    StopTest stop = {});
// out[j] = the spline (knots x, values y, second derivatives g2, m >= 2) at
// xs[j]; points outside the knots use the end intervals' cubics, a NaN point
// gives NaN. Each point is found by binary search, in any order. stop is
// asked every 64 K points; stopped when it said stop.
KernelStatus splint_(const double* x, const double* y, const double* g2, std::int64_t m,
                     const double* xs, double* out, std::int64_t nout, StopTest stop = {});

// The most doubles per point that splinec, splsm_ and splad_ hold at once
// of their own (spacings, differences, the band and its factors, the fits of
// the search), for the caller to ask its memory budget for first.
inline constexpr std::int64_t kSplineWorkPerPoint = 16;

// The interpolating spline over points with possibly repeated abscissae:
// groups (unweighted), solves on the groups and spreads x, g2 and y back
// over the points. Fewer than 4 groups change nothing.
KernelStatus splinec(double* x, double* y, double* g2, std::int64_t n, StopTest stop = {});

}  // namespace zbl
