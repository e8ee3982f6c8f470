// Root-free Cholesky decomposition A = U' D U of a symmetric band matrix
// (Martin and Wilkinson's symmetric band decomposition, without square
// roots), worked on the dense n x n layout of the result.
//
// u is n x n, column-major. On entry its diagonal and the b - 1 diagonals
// above it hold A (A(i, j) for j - b < i <= j); every other element above the
// diagonal must be 0. On return d(j) stands at (j, j) and U(i, j) at (i, j)
// for j - b < i < j, U unit upper triangular with band width b; the places
// above the band stay 0 and the elements below the diagonal are never read
// or written. There is no pivoting and no test of definiteness: a zero d(j)
// makes later entries infinite or NaN, a negative one stays in the result.
//
// Bands of up to 32 diagonals are worked column by column (each sum taken
// from the largest row down, as the band store of the smoothing routines
// did). Wider bands are worked in blocks of rows on the worker pool; their
// sums are ordered otherwise, so the factors differ from the column loop's
// only by rounding, and they are the same bit for bit for every number of
// threads.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// b >= 1 (a band wider than n gives the factors of b = n). threads: the most
// threads to use; 0 for as many as the pool allows (when the band is large).
// Wide bands ask stop before every step of 64 rows and in every run and
// strip of 64 columns of a step; stopped when it said stop (u then holds no
// result). The column loop of narrow bands, at most n·32² steps, never asks.
KernelStatus CholeskyBandFactor(double* u, std::int64_t n, std::int64_t b, int threads = 0,
                                StopTest stop = {});

}  // namespace zbl
