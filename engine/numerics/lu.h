// LU decomposition, inverse and determinant of square layers.
//
// Crout's method with implicit-scaling partial pivoting (Press, Teukolsky,
// Vetterling and Flannery, Numerical Recipes, ludcmp and lubksb), 0-based.
// Every row is scaled by the reciprocal of its largest absolute entry; the
// pivot of column j is the row i >= j with the largest scaled |a(i, j)|, a
// tie going to the later row. A row whose largest entry is zero, or a zero
// pivot, makes the matrix singular; zero is judged under the caller's
// tolerance zero (IsZeroWithin, zerotest.h: 0 for an exact test). No small value
// replaces a zero pivot.
//
// Layers are n x m blocks of doubles in column-major order (element (i, j)
// at i + j*n). The layer kernels take the arguments of the layer drivers of
// the array class (layernpnp, layernpnp1, layernpnp2) followed by the
// tolerance; they record no error: a layer that is not square or is singular
// shows as NaN in the results.
//
// Large matrices are factored in panels whose trailing update runs through
// the matrix product kernel (matmulkernel.h); the pivots chosen are those of the
// column-by-column method, the sums are formed in another order.
//
// The factorisation and the inverse ask their stop test (xstop.h) before
// every panel or block of rows (O(n^2) work each), and the scaling pass,
// copies and fills per block of 64 K elements. When it says stop they end
// at once and return kStopped, their outputs unfinished (matlu: NaN, or the
// factors in part).
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Factors a (n x n, overwritten) into L U of the row-permuted matrix: U on
// and above the diagonal, the multipliers of the unit lower L below it.
// piv[j] receives the 0-based row exchanged with row j at step j (j itself
// without exchange); *d the parity (+1 or -1) of the exchanges. Code 0 on
// success, 1 when the matrix is singular (a is then partly transformed and
// piv is written only for the columns reached); stopped when stop said stop.
//
// The kernels work in a caller's work area (its contents on entry do not
// matter), which the caller takes through its memory budget: ludcmp and
// matdet LuWorkDoubles(n) doubles (the row scales and the packed operands of
// the trailing updates), matinv and matlu LuCopyWorkDoubles(n) (a copy of
// the layer besides).
std::int64_t LuWorkDoubles(std::int64_t n);
std::int64_t LuCopyWorkDoubles(std::int64_t n);
KernelStatus ludcmp(double* a, std::int64_t n, std::int64_t* piv, double* d, double zero,
                    double* work, StopTest stop = {});

// Solves A x = b with the factors of ludcmp; x replaces b (n elements).
void lubksb(const double* a, std::int64_t n, const std::int64_t* piv, double* b);

// dst (n x m) = the inverse of src; all NaN when n != m or src is singular.
// src and dst may be the same layer; dst is only written (it may be fresh
// memory). Stopped when stop said stop.
KernelStatus matinv(const double* src, double* dst, std::int64_t n, std::int64_t m, double zero,
                    double* work, StopTest stop = {});
// Replaces the layer by its inverse, as above.
KernelStatus matinv(double* layer, std::int64_t n, std::int64_t m, double zero, double* work,
                    StopTest stop = {});

// Fills l and u (n x m each) with the unit lower and the upper factor of the
// layer (read only) and perm (n entries) with the 1-based row permutation:
// row i of the layer equals row perm[i] of l·u. When n != m or the layer is
// singular, l and u are all NaN and perm holds zeros. Stopped when stop
// said stop.
KernelStatus matlu(const double* layer, std::int64_t n, std::int64_t m, double* l, double* u,
                   std::int64_t* perm, double zero, double* work, StopTest stop = {});

// *result = the determinant of the layer (used as scratch): the parity times
// the product of the pivots. A singular layer gives 0 (with a tolerance set
// above 0, the product meets a pivot below it and may be tiny instead); a
// layer that is not square gives NaN. Stopped when stop said stop (the
// result is then NaN).
KernelStatus matdet(double* layer, std::int64_t n, std::int64_t m, double* result, double zero,
                    double* work, StopTest stop = {});

}  // namespace zbl
