// The frame shared by every reduction along one dimension.
//
// A reduction along dimension dim sees the array as outer x n x inner
// elements: inner is the product of the extents below dim (the distance of
// neighbours along dim), n the extent along dim and outer the product of the
// extents above dim. A line is the n elements that share everything but the
// coordinate along dim. The kernels walk outer blocks one after the other
// and, inside a block, the n slabs of inner contiguous elements in
// increasing index along dim, keeping one accumulator per inner position (and
// group). Every accumulator therefore takes its elements in increasing index
// along dim, one rounding per step, as a line-by-line walk would, while the
// innermost loop runs over contiguous memory.
//
// With a group array (cond, the same eight extents, group numbers >= 0) the
// result has G = max(cond) + 1 cells along dim; cell g of a line lies g*inner
// elements after the line's first cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "xblock.h"
#include "xnumber.h"
#include "xstop.h"
#include "zblerror.h"
#include "zbltypes.h"

namespace zbl::reduce_detail {

// The error texts of one operation. Each opens with the operation's name.
// size is null for operations whose result is never larger than the array
// (no size check); shape and group are null for operations without groups.
struct OpText {
    const char* dim;     // dim outside 0..7, error 10
    const char* shape;   // cond of another shape, error 3
    const char* group;   // a negative group number, error 10
    const char* size;    // more than 2^31 - 1 result elements, error 10
    const char* memory;  // a block that cannot be allocated, error 1
};

// The reductions with error texts; TextOf gives an operation's texts from
// the one table of them (reduceframe.cpp).
enum class Op {
    kSum,
    kMul,
    kSumNan,
    kMulNan,
    kCumsum,
    kCummul,
    kCumsumNan,
    kCummulNan,
    kMax,
    kMin,
    kMaxInd,
    kMinInd,
    kMean,
    kVar,
    kMeanNan,
    kVarNan,
    kCount
};
const OpText& TextOf(Op op);

// Geometry of one reduction (see above). lines() is the number of lines P.
struct Frame {
    std::int64_t inner = 1;
    std::int64_t n = 1;
    std::int64_t outer = 1;
    std::int64_t groups = 1;  // G
    ZblIndex shape;           // the array's shape with G along dim
    std::int64_t lines() const { return inner * outer; }
};

enum class Prep {
    kRun,         // checks passed, the array has elements: run the kernel
    kEmptyLines,  // lines without elements (extent 0 along dim): every cell
                  // of the f.lines() * G result is an empty group
    kEmpty,       // no lines: the result is f.shape without a block
    kFailed,      // an error is recorded: return a one-element array
};

// Checks in this order: dimension, shape of cond, group range (one pass over
// cond, which hears the interrupt: kFailed with it recorded), then, when
// text.size is set, the result size P * G. Fills f. An array without
// elements gives kEmptyLines or kEmpty, never an error.
Prep Prepare(const ZblIndex& xshape, const void* xdata, const ZblNumber<zbllong>* cond, zbllong dim,
             const OpText& text, Frame& f);

// A block of n elements, not initialised, or null (xblock.h).
using zbl::TryNewBlock;

// A block for a result of n elements, not initialised (every kernel writes
// every element). A failure records error 1 with text.memory and gives null.
template <class R>
R* NewResultBlock(std::int64_t n, const OpText& text) {
    R* block = TryNewBlock<R>(n);
    if (block == nullptr) globalError.Set(kErrNoMemory, text.memory);
    return block;
}

// The array returned after an error: one element (all extents 1).
template <class R>
ZblNumber<R> FailedResult() {
    return ZblNumber<R>(ZblIndex());
}

// An array of the shape without a block.
template <class R>
ZblNumber<R> Blockless(const ZblIndex& shape) {
    ZblNumber<R> r;
    r.setdim(shape);
    return r;
}

// An array of the shape owning the block (allocated with new R[count]).
template <class R>
ZblNumber<R> Adopt(const ZblIndex& shape, R* block) {
    ZblNumber<R> r;
    r.setdim(shape);
    r.setptr(block);
    return r;
}

// The missing-value test of the reductions: NaN for doubles; integers have
// none.
inline bool IsMissing(double v) {
    return v != v;
}
inline bool IsMissing(zbllong) {
    return false;
}

// Runs body(lo, hi) over [0, m) in pieces of at most kStopBlock elements,
// each counted on pace before it runs, so that a long line or a wide slab
// hears stop as a run of short ones does: false when stop said stop (the
// pieces before it are done, the rest not). The loop of a piece has no
// question in it.
template <class F>
bool Paced(StopPacer& pace, std::int64_t m, F&& body) {
    for (std::int64_t lo = 0; lo < m; lo += kStopBlock) {
        const std::int64_t hi = std::min(m, lo + kStopBlock);
        if (pace.Ask(hi - lo)) return false;
        body(lo, hi);
    }
    return true;
}

// Walks the n slabs of inner elements of one outer block in increasing index
// along dim, in pieces counted on pace: body(i0, i1, j0, j1) does slabs
// i0..i1-1 at positions j0..j1-1. With inner 1 the pieces run along dim
// (j0 = 0, j1 = 1), else along one slab (i1 = i0 + 1). False when stop said
// stop.
template <class F>
bool PacedSlabs(StopPacer& pace, std::int64_t n, std::int64_t inner, F&& body) {
    if (inner == 1) {
        return Paced(pace, n, [&](std::int64_t lo, std::int64_t hi) { body(lo, hi, 0, 1); });
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (!Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) { body(i, i + 1, lo, hi); }))
            return false;
    }
    return true;
}

}  // namespace zbl::reduce_detail
