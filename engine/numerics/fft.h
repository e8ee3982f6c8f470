// Fast Fourier transform of complex sequences stored as interleaved
// (real, imaginary) pairs of doubles.
// Iterative radix-2 Danielson-Lanczos transform in the form of Numerical
// Recipes (four1): bit reversal, then butterflies whose twiddle factors
// follow the trigonometric recurrence (two sine calls per stage).
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// True for 1, 2, 4, ..., 2^30; false for 0, negative counts and every other
// number.
bool IsPowerOfTwo(std::int64_t n) noexcept;

// Transforms the n complex values at v (2n doubles: re0, im0, re1, im1, ...)
// in place: X_k = sum_j x_j exp(sign * 2 pi i j k / n), sign = +1 or -1, no
// scaling. n must be a power of two; n = 1 leaves v as it is. The twiddle
// factors go to the caller's work area of n doubles (its contents on entry do
// not matter), which the caller takes through its memory budget. stop is
// asked every 64 K values; stopped when it said stop (v then holds no
// transform).
KernelStatus FourierTransform(double* v, std::int64_t n, int sign, double* work,
                              StopTest stop = {});

// The inverse: the transform with sign -1, then every value divided by n.
KernelStatus InverseFourierTransform(double* v, std::int64_t n, double* work, StopTest stop = {});

}  // namespace zbl
