// Isotonic regression: the non-decreasing least-squares fit of a series with
// equal weights.
//
// Pool-adjacent-violators on a stack of blocks (Barlow, Bartholomew, Bremner
// and Brunk, Statistical Inference under Order Restrictions, 1972): each new
// value opens a block, and while the last block's mean is strictly above
// the new block's they are pooled into one block carrying the summed values
// and counts. O(n) time. A NaN never violates (comparisons with it are
// false), so blocks are never pooled across it.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Replaces y[0..n-1] by its isotonic fit, asking stop every 64 K elements;
// stopped when it said stop (y then holds the values in part). The blocks'
// sums go to sums (n elements), their counts and first indices to counts
// (2n elements): work areas that the caller takes through its memory budget.
KernelStatus sisoreg(double* y, std::int64_t n, double* sums, std::int64_t* counts,
                     StopTest stop = {});

}  // namespace zbl
