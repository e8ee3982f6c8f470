// Running median of odd window length over a series.
//
// Turlach's double-heap method (as in Haerdle and Steiger, Optimal median
// smoothing, Applied Statistics 44, 1995): the window is held in one array
// around a median cell, a max-heap of the smaller values below it and a
// min-heap of the larger ones above it, both padded with sentinels -B and +B
// (B the largest absolute value of the series). Each step puts the entering
// value into the cell of the leaving one and restores the order with a few
// sifts, O(log K) per step. Every sift is bounded by the heap size, so no
// value, however it compares, is moved outside the array. The medians are
// those of windows of K = 2h + 1 values; the first h + 1 points take the
// median of the first window, the last h that of the last window.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Writes the n running medians of y with window k (odd, 1 <= k <= n) into m.
// The series must hold no NaN (a NaN cannot be placed in the order; the
// results around it are then meaningless, but every access stays in range).
// A k outside 1..n is taken as the largest odd number not above n. Stopped
// when stop said stop (asked per block of the scan, copy, sort and placing
// of the first window, of the fills of the ends, and every 65,536 / (levels
// of the heaps + 1) steps); m then holds no result.
KernelStatus runmed(std::int64_t n, std::int64_t k, const double* y, double* m, StopTest stop = {});
// The most doubles runmed holds of its own (the double heap of the window,
// its slots and positions, and the first window sorted with its scratch),
// for the caller to ask its memory budget for first.
inline std::int64_t RunmedWorkDoubles(std::int64_t n, std::int64_t k) {
    const std::int64_t window = k < 1 || k > n ? n : k;
    return 9 * window + 8;
}

}  // namespace zbl
