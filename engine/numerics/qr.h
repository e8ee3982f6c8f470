// Householder QR decomposition with optional column pivoting in the compact
// form of LINPACK's DQRDC (Dongarra, Bunch, Moler and Stewart, LINPACK
// Users' Guide, chapter 9), 0-based, and the factors Q and R written out
// from that form.
//
// Compact form of an n x p matrix x, m = min(n, p): x(i, j), i <= j, holds
// the upper trapezoidal R; below the diagonal of column l < m lie the
// components l+1..n-1 of the Householder vector v_l of step l, and qraux[l]
// holds its component l (between 1 and 2 after a reflection, 0 when step l
// made none). H_l = I - v_l v_l' / v_l[l] acts on rows l..n-1, and
// Q = H_0 H_1 ... H_(m-1) with Q R = x with its columns permuted.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// DQRDC on x (n x p, column-major, leading dimension ldx >= n), replaced by
// the compact form. qraux: p doubles, written (positions whose norm the
// pivoting never computes are 0). jpvt: p entries; with job != 0 they direct
// the pivoting on entry (> 0: initial column, 0: free column, < 0: final
// column), the free columns being ordered by decreasing remaining norm; on
// return jpvt[k] is the 0-based index in x of the column now in position k.
// job = 0: no pivoting, jpvt is only written. stop is asked before every
// reflection, and before a column's norm or its update by a reflection once
// more than 64 K terms were counted: stopped when it said stop (x and qraux
// then unfinished).
KernelStatus sqrdc(double* x, std::int64_t ldx, std::int64_t n, std::int64_t p, double* qraux,
                   std::int64_t* jpvt, std::int64_t job, StopTest stop = {});

// q (n x n, column-major) = Q of the compact form qr (n x p) with qraux (at
// least min(n, p) entries); a reflection whose |qraux[l]| is not above tol is
// taken as none. stop is asked every 64 K elements of the identity, before
// every reflection, and before a column's update by a reflection once more
// than 64 K terms were counted: stopped when it said stop (q then
// unfinished).
KernelStatus qrQ(const double* qr, const double* qraux, std::int64_t n, std::int64_t p, double* q,
                 double tol, StopTest stop = {});

// r (n x p) = the upper trapezoid of qr (n x p), zeros below the diagonal.
void qrR(const double* qr, std::int64_t n, std::int64_t p, double* r);

}  // namespace zbl
