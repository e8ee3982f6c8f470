// A sort that asks its stop test between pieces of the work.
//
// Runs of kSortRun elements are sorted one by one, then merged pairwise back
// and forth between the elements and a buffer as large, with a question
// after every kSortRun elements merged. The buffer is the caller's (a work
// area it took through the memory budget, or one it holds anyway), so that
// a sort of many millions of elements makes no block of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "xstop.h"

namespace zbl {

inline constexpr std::int64_t kSortRun = kStopBlock;

// The elements of buffer SortAsking needs for n elements: n above one run,
// else none.
constexpr std::int64_t SortBufferSize(std::int64_t n) {
    return n > kSortRun ? n : 0;
}

// Sorts the n elements at a by less; buffer holds SortBufferSize(n) elements
// (null when that is 0), whose values it leaves unspecified. Stopped when
// stop said stop (a then holds the elements only in part). less must be a
// total order, so that the result is the one std::sort gives.
template <class T, class Less>
KernelStatus SortAsking(T* a, std::int64_t n, Less less, StopTest stop, T* buffer) {
    for (std::int64_t lo = 0; lo < n; lo += kSortRun) {
        if (n > kSortRun && stop()) return kStopped;
        std::sort(a + lo, a + std::min(n, lo + kSortRun), less);
    }
    if (n <= kSortRun) return kFinished;
    T* from = a;
    T* to = buffer;
    std::int64_t sinceAsked = 0;
    // Copies [src, end) to dst as merged elements, asking as the merge does
    // (a presorted input is copied more than merged): the end of the copy,
    // or null when stop said stop.
    const auto copyAsking = [&](const T* src, const T* end, T* dst) -> T* {
        while (src < end) {
            const std::int64_t k = std::min<std::int64_t>(end - src, kSortRun - sinceAsked);
            dst = std::copy(src, src + k, dst);
            src += k;
            sinceAsked += k;
            if (sinceAsked == kSortRun) {
                sinceAsked = 0;
                if (stop()) return nullptr;
            }
        }
        return dst;
    };
    for (std::int64_t width = kSortRun; width < n; width *= 2) {
        for (std::int64_t lo = 0; lo < n; lo += 2 * width) {
            const std::int64_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
                if (++sinceAsked == kSortRun) {
                    sinceAsked = 0;
                    if (stop()) return kStopped;
                }
            }
            T* rest = copyAsking(from + i, from + mid, to + k);
            if (rest == nullptr || copyAsking(from + j, from + hi, rest) == nullptr)
                return kStopped;
        }
        std::swap(from, to);
    }
    if (from != a && copyAsking(from, from + n, a) == nullptr) return kStopped;
    return kFinished;
}

}  // namespace zbl
