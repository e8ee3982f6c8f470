// What the array adapters of the numerical kernels share: recording a failed
// test and handing a computed block to an output array.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "xreal.h"
#include "zblerror.h"

namespace zbl {

// The one argument test of the array adapters: true when ok; otherwise
// records code with text in globalError (the first failure is kept) and
// gives false, for
//     if (!Check(n >= 3, kErrParameter, "kmeans: rows(x)<3")) return false;
// A failure decided elsewhere is recorded by Check(false, code, text).
inline bool Check(bool ok, zbllong code, std::string_view text) {
    if (!ok) globalError.Set(code, std::string(text).c_str());
    return ok;
}
// The same with the code alone, no text.
inline bool Check(bool ok, zbllong code) {
    if (!ok) globalError.Set(code);
    return ok;
}

// One array of a layer test: its shape (null: an optional argument not
// given, skipped) and the text recorded when one of its extents is not 1.
struct LayerTest {
    const ZblIndex* shape;
    std::string_view text;
};

// Every extent from dimension `from` (0-based; the third by default) on is
// 1, tested dimension by dimension and within a dimension in the order
// given; the first failure records code with that array's text.
inline bool SingleLayers(std::initializer_list<LayerTest> arrays, zbllong code, unsigned from = 2) {
    for (unsigned d = from; d < ZblIndex::kDims; ++d) {
        for (const LayerTest& a : arrays)
            if (a.shape != nullptr && !Check((*a.shape)(d) == 1, code, a.text)) return false;
    }
    return true;
}

// The shape of an optional argument, or null.
template <class T>
const ZblIndex* ShapeOf(const ZblArray<T>* a) {
    return a != nullptr ? &a->shape() : nullptr;
}

// Gives out the shape and a new block holding the values (as many as the
// shape counts; the caller has checked the shape's size).
inline void HandValues(ZblReal<double>& out, const ZblIndex& shape,
                       const std::vector<double>& values) {
    double* block = new double[values.size()];
    std::copy(values.begin(), values.end(), block);
    out.setdim(shape);
    out.setptr(block);
}

}  // namespace zbl
