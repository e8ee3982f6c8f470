// Linear algebra of numeric arrays: the shape tests and the layer loops
// around the kernels of lu.h, jacobi.h, eispack.h, qr.h and cholband.h.
//
// A layer is one rows x columns slice (extents 0 and 1); the inverse, the
// determinant, the LU factors and the symmetric eigen decomposition work on
// every layer in storage order. Functions that can fail test their inputs in
// a fixed order and record the first failure in globalError (error 3 for
// shapes, error 9 when an iteration does not converge, with the operation's
// own text) and return false, leaving their outputs as they were unless said
// otherwise. On success every output gets a new shape and a new block. The
// inputs are never changed.
#pragma once

#include <memory>

#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

// A copy of x with every layer replaced by its inverse; a layer that is not
// square or is singular becomes all NaN. Null with error 1 when the result
// is refused, null with the interrupt recorded when it was stopped.
std::unique_ptr<ZblReal<double>> InvOf(const ZblReal<double>& x);

// A column of one determinant per layer ((number of layers) x 1): NaN for a
// layer that is not square, 0 for a singular one. Null with the interrupt
// recorded when it was stopped.
std::unique_ptr<ZblReal<double>> DetOf(const ZblReal<double>& x);

// l and u take x's shape, index x's shape with extent 1 set to 1. Per layer:
// the unit lower and the upper factor and the 1-based row numbers with row i
// of the layer equal to row index(i) of l·u. A layer that is not square or
// is singular gives NaN in all three. Records nothing.
void LuOf(const ZblReal<double>& x, ZblReal<double>& l, ZblReal<double>& u, ZblReal<double>& index);

// Cyclic Jacobi on every layer (diagonal and upper triangle read). vectors
// takes x's shape, values x's shape with extent 1 set to 1. Rows other than
// columns: error 3 "eigsm : cols(x) <> rows(x)", outputs unchanged. A layer
// unfinished after 50 sweeps records error 9 without text; the outputs are
// then set, that layer holding the estimates reached. An interrupt stops
// the rotations: error 4000, outputs unchanged.
bool EigsmOf(const ZblReal<double>& x, ZblReal<double>& vectors, ZblReal<double>& values);

// Eigenvalues and eigenvectors of the general complex matrix re + i·im (im
// null: zero), one layer each. Outputs: the vectors' real and imaginary
// parts (n x n), the values' real and imaginary parts (n x 1); eigenvectors
// are not normalised. Error 3 for the shape faults, error 9
// "eiggn : eigenvalue computation does not converge".
bool EiggnOf(const ZblReal<double>& re, const ZblReal<double>* im, ZblReal<double>& vre,
             ZblReal<double>& vim, ZblReal<double>& wre, ZblReal<double>& wim);

// x = u·diag(l)·v' for one m x n layer with m >= n: u m x n, l n x 1 (not
// sorted, all >= 0), v n x n. Error 3 "svd : layer(x) larger than 1", error 3
// "svd : rows(x) > cols(x) or cols(x)/rows(x) less than 1", error 9
// "svd : decomposition failed".
bool SvdOf(const ZblReal<double>& x, ZblReal<double>& u, ZblReal<double>& l, ZblReal<double>& v);

// The root-free band Cholesky factors of the first layer of x (n x n; only
// the diagonal and the b - 1 diagonals above it are read) as an n x n array:
// d(j) on the diagonal, U(j - k, j) above it within the band, 0 elsewhere.
// 1 <= b is the caller's to test; b > n is taken as n (the same factors).
// An interrupt during the factors records error 4000 and gives null.
std::unique_ptr<ZblReal<double>> CholBandOf(const ZblReal<double>& x, zbllong b);

// Householder QR of the first layer of x (n x p, both >= 1) in LINPACK's
// compact form. codes: null for no pivoting, else at least p pivot codes
// (> 0 initial, 0 free, < 0 final column). qrx receives the compact matrix
// (n x p), qraux p x 1 (0 beyond the steps where no norm was computed), jpvt
// p x 1 with element c = the 1-based position that column c took.
void QrOf(const ZblReal<double>& x, const zbllong* codes, ZblReal<double>& qrx,
          ZblReal<double>& qraux, ZblReal<double>& jpvt);

// Q (n x n) and R (n x p) written out from the compact form qrx (first
// layer, n x p) and qraux (at least min(n, p) elements; the caller tests).
void QrMatOf(const ZblReal<double>& qrx, const ZblReal<double>& qraux, ZblReal<double>& q,
             ZblReal<double>& r);

}  // namespace zbl
