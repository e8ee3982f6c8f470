// The points of a regular p-dimensional grid, one per row.
//
// fillgrid(out, p, count, origin, step) writes K = count[0] * ... *
// count[p-1] rows and p columns in column-major order (element (r, j) at
// r + K*j): row r is the r-th combination of counters 0 <= c_j < count_j in
// odometer order, c_0 fastest, and its coordinate j is c_j * step_j +
// origin_j (for doubles the product first, then the origin added). Nothing
// is checked: the caller guarantees counts >= 1 and a block of K * p
// elements; a count below 1 writes nothing. For integers the coordinate is
// computed in 64 bits and stored modulo 2^32 (never undefined).
//
// The columns are written in storage order, and stop is asked once per
// kStopBlock elements written; stopped when it said stop (the block then
// holds a part of the grid).
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "xstop.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
KernelStatus fillgrid(T* out, zbllong p, const zbllong* count, const T* origin, const T* step,
                      StopTest stop = {}) {
    std::int64_t total = 1;
    for (zbllong j = 0; j < p; ++j) {
        if (count[j] < 1) return kFinished;
        total *= count[j];
    }
    StopPacer pacer(stop);
    // Column j repeats each of its count_j values stride_j times (stride_j:
    // the product of the counts below j), the whole pattern over and over.
    std::int64_t stride = 1;
    for (zbllong j = 0; j < p; ++j) {
        T* col = out + total * j;
        const std::int64_t period = stride * count[j];
        for (std::int64_t base = 0; base < total; base += period) {
            for (zbllong c = 0; c < count[j]; ++c) {
                T v;
                if constexpr (std::is_floating_point_v<T>) {
                    v = static_cast<T>(c) * step[j] + origin[j];
                } else {
                    v = static_cast<T>(std::int64_t{c} * step[j] + origin[j]);
                }
                T* run = col + base + c * stride;
                for (std::int64_t lo = 0; lo < stride; lo += kStopBlock) {
                    const std::int64_t hi = std::min(stride, lo + kStopBlock);
                    if (pacer.Ask(hi - lo)) return kStopped;
                    std::fill(run + lo, run + hi, v);
                }
            }
        }
        stride = period;
    }
    return kFinished;
}

}  // namespace zbl
