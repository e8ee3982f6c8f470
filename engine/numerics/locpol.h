// Local polynomial regression with a quartic product kernel.
//
// Fan and Gijbels, Local Polynomial Modelling and Its Applications (1996):
// at every grid point the weighted least-squares fit of a linear (p = 0) or
// quadratic (p = 1) polynomial in the raw coordinate differences x - xg,
// with weights prod_j 15/16 (1 - u_j^2)^2, u_j = (x_j - xg_j) / h_j. The
// normal equations (Z'WZ) b = Z'Wy are inverted with the LU inverse of lu.h,
// under the caller's zero tolerance (0 for an exact test).
//
// The observations are scanned in a window of the first coordinate: a scan
// start that only moves forward skips the rows below every later window and
// each scan ends at the first row above its window, so x and the grid must
// be sorted ascending by their first column (the callers sort); a grid point
// costs work in proportion to the rows near it.
//
// Blocks are row-major: X[i*d + j], XG[g*d + j], Y[i*q + c], XD[i*e + c].
// The result R has m x K' x q values, R[c*m*K' + k*m + g] coefficient k of
// response c at grid point g. A grid point whose normal equations cannot be
// inverted (no row in its window, all weights 0) gets NaN coefficients.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Quartic product kernel of d scaled differences (0 as soon as some u_j^2
// exceeds 1; NaN gives NaN).
double p_quartic(int d, const double* u);

// Number of returned coefficients: full == true: (d + 1) + p d (d + 1) / 2
// (all squares and cross products); false: d + 1 + p d (squares only).
std::int64_t LocalPolynomialTerms(std::int64_t d, int p, bool full);

// The fits at m grid points of n observations in d coordinates with q
// responses. full selects the cross products; XD (e columns, may be null
// with e = 0) enters the squares-only design as further columns whose
// coefficients are fitted but not returned. stop is asked before every grid
// point, and before a row of its window once more than 64 K products were
// counted (K (K + q) per row, K the columns of the design): stopped when it
// said stop (R then unfinished).
KernelStatus LocalPolynomial(const double* X, const double* XD, const double* XG, const double* Y,
                             const double* H, std::int64_t n, std::int64_t m, std::int64_t d,
                             std::int64_t e, std::int64_t q, int p, bool full, double zero,
                             double* R, StopTest stop = {});

// The two designs with their parameter blocks (values truncated toward
// zero): loclin1 the full polynomial, parameters (n, m, d, q, p); loclin2
// squares only with XD, parameters (n, m, d, e, q, p).
KernelStatus loclin1(const double* X, const double* XG, const double* Y, const double* H,
                     const double* parameters, double zero, double* R, StopTest stop = {});
KernelStatus loclin2(const double* X, const double* XD, const double* XG, const double* Y,
                     const double* H, const double* parameters, double zero, double* R,
                     StopTest stop = {});

}  // namespace zbl
