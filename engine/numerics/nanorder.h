// The order of doubles used by the numerical sorts and selections: numbers
// ascending, NaN after every number (a strict weak order, so std::sort and
// std::nth_element stay defined when data hold NaN).
#pragma once

#include <cmath>

namespace zbl {

// p before q: p a number and q NaN, or both numbers and p < q.
inline bool NaNLast(double p, double q) {
    if (std::isnan(p)) return false;
    if (std::isnan(q)) return true;
    return p < q;
}

}  // namespace zbl
