// Selections: the 0-based positions that a subscript chooses along one
// dimension.
//
// A subscript over several dimensions (x[i, j]) uses one selection per
// dimension. A dimension without a subscript gets the selection of all its
// positions; a dimension with one gets the subscript's values minus 1.
// Positions may repeat and come in any order; they are tested against the
// extents by the operations that use them, not here.
#pragma once

#include <utility>
#include <vector>

#include "xindex.h"
#include "zbltypes.h"

namespace zbl {

class ZblSelection {
  public:
    // One position, 0.
    ZblSelection() : pos_(1, 0) {}
    // Positions 0, 1, ..., n-1: every position of a dimension of extent n.
    // A negative n gives an empty selection.
    explicit ZblSelection(zbllong n);
    // A copy of the n positions at p (n of 0 or less, or a null p: empty).
    ZblSelection(zbllong n, const zbllong* p);
    // Takes the positions over.
    explicit ZblSelection(std::vector<zbllong>&& positions) noexcept : pos_(std::move(positions)) {}

    // Copies hold their own positions.
    ZblSelection(const ZblSelection&) = default;
    ZblSelection(ZblSelection&&) noexcept = default;
    ZblSelection& operator=(const ZblSelection&) = default;
    ZblSelection& operator=(ZblSelection&&) noexcept = default;

    // Position i, for reading and writing. An index outside 0..len()-1
    // yields a scratch position that belongs to no selection.
    zbllong& operator[](zbllong i) noexcept {
        if (static_cast<zblulong>(i) < pos_.size()) return pos_[static_cast<zblulong>(i)];
        scratch_ = 0;
        return scratch_;
    }
    zbllong operator[](zbllong i) const noexcept {
        return static_cast<zblulong>(i) < pos_.size() ? pos_[static_cast<zblulong>(i)] : 0;
    }

    // Number of positions.
    zbllong len() const noexcept { return static_cast<zbllong>(pos_.size()); }
    // The positions, for reading in element loops (null when empty).
    const zbllong* ptr() const noexcept { return pos_.empty() ? nullptr : pos_.data(); }

  private:
    std::vector<zbllong> pos_;
    static inline zbllong scratch_ = 0;
};

}  // namespace zbl
