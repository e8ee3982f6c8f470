/*
 * Fills a selection's positions by counting up from 0 or copying an array.
 */
#include "xselect.h"

#include <numeric>

namespace zbl {

ZblSelection::ZblSelection(zbllong n) {
    // A negative n would convert to a huge unsigned size below.
    if (n <= 0) return;
    pos_.resize(static_cast<zblulong>(n));
    std::iota(pos_.begin(), pos_.end(), zbllong{0});
}

ZblSelection::ZblSelection(zbllong n, const zbllong* p) {
    if (n <= 0 || p == nullptr) return;
    pos_.assign(p, p + n);
}

}  // namespace zbl
