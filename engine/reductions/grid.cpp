// Regular grids: every point of a p-dimensional grid with origins x, steps h
// and n_j points in dimension j, one point per row, the first dimension
// fastest (fillgrid.h); coordinate j of a point is c_j * h_j + x_j.
//
// Layers: n has one layer; x and h repeat cyclically in each layer
// dimension where one of them has a single layer, and must have equal
// extents where both have several (error 3 "grid : layer(x)<>layer(h)").
// Result layer k is the grid of the origins and steps at that position.
#include <cstdint>
#include <vector>

#include "fillgrid.h"
#include "layerwalk.h"
#include "reduceframe.h"
#include "xinterrupt.h"
#include "xnumber.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

using reduce_detail::FailedResult;
using reduce_detail::LayerCount;
using reduce_detail::LayerPos;
using reduce_detail::LayerStart;
using reduce_detail::NextLayer;
using reduce_detail::TryNewBlock;

template <class T>
ZblNumber<T> ZblNumber<T>::grid(const ZblNumber& h, const ZblNumber<zbllong>& n) const {
    const ZblNumber& x = *this;
    const zbllong p = x.dimension(0);
    auto fail = [](zbllong code, const char* text) {
        globalError.Set(code, text);
        return FailedResult<T>();
    };
    if (p != h.dimension(0)) return fail(kErrNotConformable, "grid : rows(x)<>rows(h)");
    if (p != n.dimension(0)) return fail(kErrNotConformable, "grid : rows(x)<>rows(n)");
    if (x.dimension(1) != 1) return fail(kErrRange, "grid : expected cols(x) = 1");
    if (h.dimension(1) != 1) return fail(kErrRange, "grid : expected cols(h) = 1");
    if (n.dimension(1) != 1) return fail(kErrRange, "grid : expected cols(n) = 1");
    if (!x.hasdata() || !h.hasdata() || !n.hasdata())
        return fail(kErrRange, "grid : n has to be positive");
    const zbllong* nv = n.getptr();
    const std::int64_t nn = n.shape().total64();
    for (std::int64_t i = 0; i < nn; ++i)
        if (nv[i] < 1) return fail(kErrRange, "grid : n has to be positive");
    ZblIndex shape = x.shape();
    shape.setdim(0, 1);
    shape.setdim(1, p);
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (n.dimension(d) != 1) return fail(kErrRange, "grid : expected layer(n) = 1");
        const zbllong ex = x.dimension(d), eh = h.dimension(d);
        if (ex > 1 && eh > 1 && ex != eh)
            return fail(kErrNotConformable, "grid : layer(x)<>layer(h)");
        shape.setdim(d, ex > 1 ? ex : eh);
    }
    std::int64_t points = 1;
    for (zbllong j = 0; j < p; ++j) {
        if (kMaxElements / nv[j] < points) return fail(kErrRange, "grid : grid to large");
        points *= nv[j];
    }
    const std::int64_t layers = LayerCount(shape);
    const std::int64_t per = std::int64_t{p} * layers;  // elements of the shape with extent 0 at 1
    if (per > kMaxElements || points > kMaxElements / per)
        return fail(kErrRange, "grid : grid to large");
    shape.setdim(0, static_cast<zbllong>(points));

    T* block = TryNewBlock<T>(points * per);
    if (block == nullptr) return fail(kErrNoMemory, "grid : no memory for the result");
    LayerPos pos;
    std::int64_t layer = 0;
    const StopTest stop = InterruptStop();
    do {
        if (fillgrid<T>(block + layer * points * p, p, nv, x.getptr() + LayerStart(x.shape(), pos),
                        h.getptr() + LayerStart(h.shape(), pos), stop)
                .stopped()) {
            delete[] block;
            RecordInterrupt();
            return FailedResult<T>();
        }
        ++layer;
    } while (NextLayer(shape, pos));
    ZblNumber<T> r;
    r.setdim(shape);
    r.setptr(block);
    return r;
}

template ZblNumber<double> ZblNumber<double>::grid(const ZblNumber&,
                                                   const ZblNumber<zbllong>&) const;

}  // namespace zbl
