// A sort that asks its stop test between pieces of the work.
//
// Runs of kSortRun elements are sorted one by one, then merged pairwise back
// and forth between the elements and a buffer as large, with a question
// after every kSortRun elements merged. Elements whose comparison costs k
// times a number's (texts read from afar and compared byte by byte) are
// sorted in runs of kSortRun / k, asking as often per element merged. The
// buffer is the caller's (a work
// area it took through the memory budget, or one it holds anyway), so that
// a sort of many millions of elements makes no block of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "xstop.h"

namespace zbl {

inline constexpr std::int64_t kSortRun = kStopBlock;

// The elements of buffer SortAsking needs for n elements in runs of run:
// n above one run, else none.
constexpr std::int64_t SortBufferSize(std::int64_t n, std::int64_t run = kSortRun) {
    return n > run ? n : 0;
}

// Sorts the n elements at a by less, in runs of run elements (at least 1;
// kSortRun but for costly comparisons), asking per run sorted and per run of
// elements merged; buffer holds SortBufferSize(n, run) elements (null when
// that is 0), whose values it leaves unspecified. Stopped when stop said
// stop (a then holds the elements only in part). less must be a total
// order, so that the result is the one std::sort gives.
template <class T, class Less>
KernelStatus SortAsking(T* a, std::int64_t n, Less less, StopTest stop, T* buffer,
                        std::int64_t run = kSortRun) {
    for (std::int64_t lo = 0; lo < n; lo += run) {
        if (n > run && stop()) return kStopped;
        std::sort(a + lo, a + std::min(n, lo + run), less);
    }
    if (n <= run) return kFinished;
    T* from = a;
    T* to = buffer;
    std::int64_t sinceAsked = 0;
    // Copies [src, end) to dst as merged elements, asking as the merge does
    // (a presorted input is copied more than merged): the end of the copy,
    // or null when stop said stop.
    const auto copyAsking = [&](const T* src, const T* end, T* dst) -> T* {
        while (src < end) {
            const std::int64_t k = std::min<std::int64_t>(end - src, run - sinceAsked);
            dst = std::copy(src, src + k, dst);
            src += k;
            sinceAsked += k;
            if (sinceAsked == run) {
                sinceAsked = 0;
                if (stop()) return nullptr;
            }
        }
        return dst;
    };
    for (std::int64_t width = run; width < n; width *= 2) {
        for (std::int64_t lo = 0; lo < n; lo += 2 * width) {
            const std::int64_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
                if (++sinceAsked == run) {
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
