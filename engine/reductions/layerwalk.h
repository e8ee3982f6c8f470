// Walking the layers of a result whose operands repeat cyclically.
//
// A layer is the rows x cols block of the elements that share their
// coordinates in dimensions 2..7. The result's layers are visited in storage
// order (dimension 2 fastest); an operand with fewer layers in a dimension
// is read at the coordinate taken modulo its own extent there, so an extent
// of 1 repeats and a shorter extent cycles.
#pragma once

#include <cstdint>

#include "xindex.h"
#include "zbltypes.h"

namespace zbl::reduce_detail {

// Coordinates of one layer position (entries 0 and 1 unused, 0).
struct LayerPos {
    zbllong c[ZblIndex::kDims] = {};
};

// Number of layers of a shape: the product of its extents 2..7, or
// kMaxElements + 1 once it exceeds the engine's element limit.
inline std::int64_t LayerCount(const ZblIndex& s) {
    std::int64_t n = 1;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        n *= s(d);
        if (n > kMaxElements) return kMaxElements + 1;
    }
    return n;
}

// Offset of the first element of the layer of op that stands at position p.
inline std::int64_t LayerStart(const ZblIndex& op, const LayerPos& p) {
    std::int64_t off = 0, stride = std::int64_t{op(0)} * op(1);
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        const zbllong e = op(d);
        if (e > 1) off += (p.c[d] % e) * stride;
        stride *= e;
    }
    return off;
}

// Advances p over the layers of shape; false after the last one.
inline bool NextLayer(const ZblIndex& shape, LayerPos& p) {
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (++p.c[d] < shape(d)) return true;
        p.c[d] = 0;
    }
    return false;
}

}  // namespace zbl::reduce_detail
