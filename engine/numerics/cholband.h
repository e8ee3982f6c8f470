// Root-free Cholesky decomposition A = U' D U of a symmetric band matrix
// (Martin and Wilkinson's symmetric band decomposition, without square
// roots), in the band store of the smoothing-spline routines.
//
// Band store of a symmetric n x n matrix with band width b (the number of
// diagonals kept on and above the main one): a[j*b + k] holds A(j - k, j),
// k = 0..b-1, j = 0..n-1; places with j - k < 0 lie outside the matrix.
// On return a[j*b] = d(j) and a[j*b + k] = U(j - k, j) for k >= 1, U unit
// upper triangular with band width b. There is no pivoting and no test of
// definiteness: a zero d(j) makes later entries infinite or NaN, a negative
// one stays in the result.
#pragma once

#include "zbltypes.h"

namespace zbl {

// a: n*b doubles (b >= 1, b <= n; the caller clamps a wider band, which
// gives the same factors). The places outside the matrix are set to 0.
void CholeskyBand(double* a, zbllong n, zbllong b);

}  // namespace zbl
