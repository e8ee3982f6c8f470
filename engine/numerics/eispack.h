// Routines of EISPACK, the published library of eigensystem routines:
// CBAL, COMHES, COMLR2, COMBAK and CBABK2 for the eigenproblem of a complex
// general matrix, SVD (Golub and Reinsch) for the singular value
// decomposition, and the auxiliaries PYTHAG, CDIV, CSROOT and a sign
// function. These are the versions whose negligibility tests compare a sum
// with its larger term (tst1 + |x| against tst1), without a machine-precision
// constant.
//
// The published calling conventions are kept: every argument is passed by
// address; matrices are column-major with leading dimension nm, element
// (i, j) counted from 1 at offset (i-1) + (j-1)*nm; vectors and every index
// exchanged through the arguments (low, igh, int, the permutation entries of
// scale, ierr) count from 1. No routine keeps state between calls, prints or
// records an error; comlr2_ and svd_ report non-convergence through ierr
// only (the 1-based index of the value that failed, 0 on success). The
// routines that can run for long on large matrices (cbal_, comhes_,
// comlr2_, combak_, cbabk2_, svd_) take a stop test as a last argument,
// asked once per outer step or per 64 K elements of work (xstop.h:
// StopPacer), and return their status: when it says stop they end at once,
// stopped, with their outputs unfinished.
#pragma once

#include "xstop.h"
#include <cstdint>

namespace zbl {

// Balances the complex matrix (ar, ai) of order n in place by permutations
// and diagonal scaling (radix 16). Returns low and igh; scale(j) holds the
// index exchanged with j for j < low or j > igh, the scaling factor for
// low <= j <= igh. A row or column whose norm is not finite is not scaled.
KernelStatus cbal_(const std::int64_t* nm, const std::int64_t* n, double* ar, double* ai,
                   std::int64_t* low, std::int64_t* igh, double* scale, StopTest stop = {});

// Reduces rows and columns low..igh of (ar, ai) to upper Hessenberg form by
// stabilised elementary similarity transformations; the multipliers stay
// below the subdiagonal, int(m) receives the row exchanged with row m.
KernelStatus comhes_(const std::int64_t* nm, const std::int64_t* n, const std::int64_t* low,
                     const std::int64_t* igh, double* ar, double* ai, std::int64_t* intv,
                     StopTest stop = {});

// Eigenvalues (wr, wi) and eigenvectors (columns of zr, zi, not normalised)
// of the upper Hessenberg matrix (hr, hi) by the modified LR method, with the
// transformations of comhes_ (multipliers below the subdiagonal of hr and hi,
// and int) accumulated into the vectors. hr and hi are destroyed. At most
// 30*n iterations in all; then ierr = the index of the value that failed.
// The exceptional shift, which uses the elements (en-1, en-2), takes them as
// 0 when en is 2 (they lie outside the matrix).
KernelStatus comlr2_(const std::int64_t* nm, const std::int64_t* n, const std::int64_t* low,
                     const std::int64_t* igh, const std::int64_t* intv, double* hr, double* hi,
                     double* wr, double* wi, double* zr, double* zi, std::int64_t* ierr,
                     StopTest stop = {});

// Applies the transformations of comhes_ (recorded in ar, ai and int) to the
// first m columns of (zr, zi); nothing for m = 0.
KernelStatus combak_(const std::int64_t* nm, const std::int64_t* low, const std::int64_t* igh,
                     const double* ar, const double* ai, const std::int64_t* intv,
                     const std::int64_t* m, double* zr, double* zi, StopTest stop = {});

// Undoes the balancing of cbal_ on the first m columns of (zr, zi); nothing
// for m = 0.
KernelStatus cbabk2_(const std::int64_t* nm, const std::int64_t* n, const std::int64_t* low,
                     const std::int64_t* igh, const double* scale, const std::int64_t* m,
                     double* zr, double* zi, StopTest stop = {});

// Singular value decomposition a = u·diag(w)·v' of the m x n matrix a
// (m >= n); matu and matv (nonzero = yes) ask for u (m x n, leading
// dimension nm) and v (n x n, leading dimension nm). rv1: n doubles of
// scratch. a is not changed. The singular values are not sorted.
KernelStatus svd_(const std::int64_t* nm, const std::int64_t* m, const std::int64_t* n,
                  const double* a, double* w, const std::int64_t* matu, double* u,
                  const std::int64_t* matv, double* v, std::int64_t* ierr, double* rv1,
                  StopTest stop = {});

// sqrt(a² + b²) without destructive overflow or underflow; Inf when either
// is infinite, else NaN when either is NaN.
double pythag_(const double* a, const double* b);

// (cr, ci) = (ar + i·ai) / (br + i·bi); the results may share storage with
// the inputs. The divisor must not be 0 (the callers never pass 0).
void cdiv_(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
           double* ci);

// (yr, yi) = the square root of xr + i·xi, yr >= 0, yi of the sign of xi.
void csroot_(const double* xr, const double* xi, double* yr, double* yi);

// |a| when b >= 0 (also for b = -0), else -|a|.
double d_sign(const double* a, const double* b);

// Eigenvalues and eigenvectors of the general complex matrix (ar, ai) of
// order n (column-major, n x n; both destroyed): cbal_, comhes_, comlr2_ on
// the Hessenberg part alone (zeros below the subdiagonal, no interchanges),
// then combak_ with the reduction's multipliers and cbabk2_ for all n
// vectors. wr, wi: n doubles; zr, zi: n x n. The code is the ierr of
// comlr2_ (0 on success; the outputs are then unfinished); stopped when the
// stop test ended it. work: ComplexEigenWorkDoubles(n) doubles (the
// Hessenberg part and the balancing scales), taken by the caller through its
// memory budget; its contents on entry do not matter.
std::int64_t ComplexEigenWorkDoubles(std::int64_t n);
KernelStatus ComplexGeneralEigen(std::int64_t n, double* ar, double* ai, double* wr, double* wi,
                                 double* zr, double* zi, double* work, StopTest stop = {});

}  // namespace zbl
