// What the array adapters of the numerical kernels share: recording a failed
// test and handing a computed block to an output array.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "xblock.h"
#include "xinterrupt.h"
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
// shape counts; the caller has checked the shape's size). The block is taken
// through the memory budget and filled a stop block at a time: false after
// error 1 or an interrupt, out unchanged.
[[nodiscard]] inline bool HandValues(ZblReal<double>& out, const ZblIndex& shape,
                                     const std::vector<double>& values) {
    const auto n = static_cast<std::int64_t>(values.size());
    std::unique_ptr<double[]> block(n == 0 ? new double[0] : TryNewBlock<double>(n));
    if (!Check(block != nullptr, kErrNoMemory, "no memory for the result")) return false;
    if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            std::copy(values.data() + lo, values.data() + hi, block.get() + lo);
        })) {
        return false;
    }
    out.setdim(shape);
    out.setptr(block.release());
    return true;
}

// Copies n values from src to dst in blocks, the interrupt asked between
// them: false when it stopped the copy (error 4000 recorded).
[[nodiscard]] inline bool CopyHearingInterrupt(const double* src, std::int64_t n, double* dst) {
    return BlocksHearingInterrupt(n, [src, dst](std::int64_t lo, std::int64_t hi) {
        std::copy(src + lo, src + hi, dst + lo);
    });
}

// A block of count doubles (zeros) taken through the memory budget, for a
// result to be computed in place and handed over by HandBlock, or for a work
// area. Null after error 1.
inline std::unique_ptr<double[]> NewValues(std::int64_t count, const char* message) {
    return NewWorkBlock<double>(count, message);
}

// Gives out the shape and the block, which out then owns.
inline void HandBlock(ZblReal<double>& out, const ZblIndex& shape,
                      std::unique_ptr<double[]>& block) {
    out.setdim(shape);
    out.setptr(block.release());
}

}  // namespace zbl
