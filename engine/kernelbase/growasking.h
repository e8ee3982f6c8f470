// Work vectors made a stop block at a time.
//
// A std::vector of n elements (its resize, its copy from a range) writes all
// of them at once, and that first touch of fresh memory pays the page
// faults of the whole block between two questions: a good part of a second
// per hundred megabytes on a loaded machine. These helpers reserve the room
// first (which touches nothing) and make the elements kStopBlock at a time,
// with a question of the stop test before every block but the first. On
// false (stop said stop) the vector holds the blocks made so far.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "xstop.h"

namespace zbl {

// v = n copies of value.
template <class T>
bool AssignAsking(std::vector<T>& v, std::int64_t n, StopTest stop, const T& value = T()) {
    v.clear();
    v.reserve(static_cast<std::size_t>(n));
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && stop()) return false;
        v.resize(static_cast<std::size_t>(std::min(n, lo + kStopBlock)), value);
    }
    return true;
}

// v = from[0..n-1].
template <class T>
bool CopyAsking(std::vector<T>& v, const T* from, std::int64_t n, StopTest stop) {
    v.clear();
    v.reserve(static_cast<std::size_t>(n));
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && stop()) return false;
        v.insert(v.end(), from + lo, from + std::min(n, lo + kStopBlock));
    }
    return true;
}

}  // namespace zbl
