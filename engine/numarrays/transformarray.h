// Fourier and wavelet transforms of numeric arrays: the shape tests and the
// marshalling around the kernels of fft.h and wavelet.h.
//
// Each function tests its arguments in a fixed order and records the first
// failure in globalError (error 3 for shapes, error 10 for ranges, with the
// operation's own text); it then returns false (or null) and leaves its
// output arrays as they were. On success every output gets a new shape and a
// new block. The inputs are never changed.
#pragma once

#include <memory>

#include "xnumber.h"
#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

// Discrete Fourier transform of every n x 2 layer of x (real parts in column
// 1, imaginary parts in column 2, n a power of two), positive exponent, no
// scaling; the result has x's shape.
std::unique_ptr<ZblReal<double>> FftOf(const ZblReal<double>& x);
// The inverse: negative exponent, divided by n.
std::unique_ptr<ZblReal<double>> InvFftOf(const ZblReal<double>& x);

// Periodic wavelet transform of every n x 1 layer of x down to l[0] smooth
// coefficients with the filter column h: a receives the father table (l x 2
// per layer: index, coefficient / sqrt(n)), b the mother table ((n - l) x 3
// per layer: level, position, coefficient / sqrt(n)).
bool FwtOf(const ZblReal<double>& x, const ZblArray<zbllong>& l, const ZblReal<double>& h,
           ZblReal<double>& a, ZblReal<double>& b);
// The signal of length n[0] rebuilt from the tables a and b (any row order;
// rows that name no coefficient are ignored), one column per layer of a.
bool InvFwtOf(ZblReal<double>& out, const ZblReal<double>& a, const ZblReal<double>& b,
              const ZblArray<zbllong>& n, const ZblArray<zbllong>& l, const ZblReal<double>& h);
// The raw coefficient vector of every n x 1 layer of x, and its inverse.
bool DwtOf(const ZblReal<double>& x, const ZblArray<zbllong>& l, const ZblReal<double>& h,
           ZblReal<double>& out);
bool InvDwtOf(const ZblReal<double>& d, ZblReal<double>& out, const ZblArray<zbllong>& l,
              const ZblReal<double>& h);

// Translation-invariant transform of the column x into an n x depth table,
// its inverse (x the table), and the coefficient vector of the signal shifted
// circularly by param[1] places (x the table, param = (depth, shift)).
bool FwtinOf(const ZblReal<double>& x, const ZblArray<zbllong>& depth, const ZblReal<double>& h,
             ZblReal<double>& out);
bool InvFwtinOf(const ZblReal<double>& x, const ZblArray<zbllong>& depth, const ZblReal<double>& h,
                ZblReal<double>& out);
bool FwtinShiftOf(const ZblReal<double>& x, const ZblArray<zbllong>& param, ZblReal<double>& out);

// Two-dimensional transform of the square matrix x (n a power of two) with
// the filter column h, coarsest level `level` and k + 1 levels per stage; and
// its inverse.
bool Fwt2Of(const ZblReal<double>& x, ZblReal<double>& out, const ZblReal<double>& h, zbllong level,
            zbllong k);
bool InvFwt2Of(const ZblReal<double>& x, ZblReal<double>& out, const ZblReal<double>& h,
               zbllong level, zbllong k);

}  // namespace zbl
