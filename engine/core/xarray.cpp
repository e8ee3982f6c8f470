#include "xarray.h"

#include "zblerror.h"

namespace zbl {
namespace xarray_detail {

void RecordAccessRefused() {
    globalError.Set(kErrRange, "Access refused");
}

bool CheckBlockShapeGeneral(const ZblIndex& shape, const char* op) {
    if (shape.total64() <= 0) {
        // An empty shape (or one whose negative extents give a negative
        // count) has no block to make.
        globalError.Set(kErrNoMemory);
        return false;
    }
    return shape.checksize(op);
}

bool ShapeUsableGeneral(const ZblIndex& shape) {
    const zbllong* e = shape.extents();
    for (int d = 0; d < ZblIndex::kDims; ++d)
        if (e[d] < 1) return false;
    return !shape.toobig();
}

}  // namespace xarray_detail

// The array templates are used with these element types throughout the
// engine; instantiating them here checks every member once.
template class ZblArray<double>;
template class ZblArray<zbllong>;
template class ZblArray<zblstring>;
template class ZblArray<zblmask>;

}  // namespace zbl
