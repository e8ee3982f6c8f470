#include "reduceframe.h"

#include <algorithm>
#include <iterator>

#include "xinterrupt.h"

namespace zbl::reduce_detail {

namespace {

// The texts of a grouped reduction, of its NaN-skipping form (no groups) and
// of the running forms of both (no size check: the result has the array's
// shape).
#define ZBL_GROUPED(op)                                                                 \
    {                                                                                   \
        op " : dim out of range", op " : layer(x)<>layer(cond)", op " : min(cond) < 0", \
            op " : result too large", op " : no memory for the result"                  \
    }
#define ZBL_SKIPPING(op)                                                      \
    {                                                                         \
        op " : dim out of range", nullptr, nullptr, op " : result too large", \
            op " : no memory for the result"                                  \
    }
#define ZBL_RUNNING(op)                                                                          \
    {                                                                                            \
        op " : dim out of range", op " : layer(x)<>layer(cond)", op " : min(cond) < 0", nullptr, \
            op " : no memory"                                                                    \
    }
#define ZBL_RUNNING_SKIPPING(op) \
    { op " : dim out of range", nullptr, nullptr, nullptr, op " : no memory" }

// In the order of Op. sum names its shape error "sum: ...", as it always has.
constexpr OpText kTexts[] = {
    {"sum : dim out of range", "sum: layer(x)<>layer(cond)", "sum : min(cond) < 0",
     "sum : result too large", "sum : no memory for the result"},
    ZBL_GROUPED("mul"),
    ZBL_SKIPPING("sumnan"),
    ZBL_SKIPPING("mulnan"),
    ZBL_RUNNING("cumsum"),
    ZBL_RUNNING("cummul"),
    ZBL_RUNNING_SKIPPING("cumsumnan"),
    ZBL_RUNNING_SKIPPING("cummulnan"),
    ZBL_GROUPED("max"),
    ZBL_GROUPED("min"),
    ZBL_GROUPED("maxind"),
    ZBL_GROUPED("minind"),
    ZBL_GROUPED("mean"),
    ZBL_GROUPED("var"),
    ZBL_SKIPPING("meannan"),
    ZBL_SKIPPING("varnan"),
};
static_assert(std::size(kTexts) == static_cast<std::size_t>(Op::kCount));

#undef ZBL_GROUPED
#undef ZBL_SKIPPING
#undef ZBL_RUNNING
#undef ZBL_RUNNING_SKIPPING

}  // namespace

const OpText& TextOf(Op op) {
    return kTexts[static_cast<std::size_t>(op)];
}

Prep Prepare(const ZblIndex& xshape, const void* xdata, const ZblNumber<zbllong>* cond, zbllong dim,
             const OpText& text, Frame& f) {
    if (dim < 0 || dim >= ZblIndex::kDims) {
        globalError.Set(kErrRange, text.dim);
        return Prep::kFailed;
    }
    const unsigned d = static_cast<unsigned>(dim);
    bool readable = xdata != nullptr && xarray_detail::ShapeUsable(xshape);

    // Group range: the least and the greatest group number over the whole
    // group array; without one (or without elements) both are 0.
    std::int64_t greatest = 0;
    if (cond != nullptr) {
        for (unsigned k = 0; k < ZblIndex::kDims; ++k) {
            if (cond->dimension(k) != xshape(k)) {
                globalError.Set(kErrNotConformable, text.shape);
                return Prep::kFailed;
            }
        }
        const zbllong* c = cond->getptr();
        if (c == nullptr || !xarray_detail::ShapeUsable(cond->shape())) {
            readable = false;  // no group numbers to read
        } else {
            const zbllong count = cond->size();
            zbllong lo = c[0], hi = c[0];
            const bool whole = BlocksHearingInterrupt(count, [&](std::int64_t b, std::int64_t e) {
                zbllong l = lo, h = hi;  // locals: c cannot alias them
                for (std::int64_t k = b; k < e; ++k) {
                    l = std::min(l, c[k]);
                    h = std::max(h, c[k]);
                }
                lo = l;
                hi = h;
            });
            if (!whole) return Prep::kFailed;  // the interrupt is recorded
            if (lo < 0) {
                globalError.Set(kErrRange, text.group);
                return Prep::kFailed;
            }
            greatest = hi;
        }
    }
    f.groups = greatest + 1;  // in 64 bits: 2147483647 + 1 does not overflow

    // The result shape: G along dim. Without the size check (running forms)
    // the result has x's shape and this one is not used; G can then exceed
    // the 32-bit range, by one at most.
    f.shape = xshape;
    f.shape.setdim(d, f.groups > kMaxElements ? 1 : static_cast<zbllong>(f.groups));

    // Geometry. Without elements it is only used when the lines themselves
    // are empty (extent 0 along dim, every other extent at least 1).
    const zbllong* e = xshape.extents();
    bool linesExist = true;
    for (unsigned k = 0; k < ZblIndex::kDims; ++k)
        if (k != d && e[k] < 1) linesExist = false;
    // Products saturate just above the element limit (no 64-bit overflow:
    // both factors stay below 2^32).
    const auto product = [&](unsigned from, unsigned to) {
        std::int64_t p = 1;
        for (unsigned k = from; k < to; ++k) p = std::min(p * e[k], kMaxElements + 1);
        return p;
    };
    f.inner = linesExist ? product(0, d) : 0;
    f.outer = linesExist ? product(d + 1, ZblIndex::kDims) : 0;
    f.n = readable ? e[d] : 0;
    Prep result = Prep::kRun;
    if (!readable) {
        const bool emptyLines = linesExist && e[d] == 0 && f.lines() <= kMaxElements;
        if (!emptyLines) return Prep::kEmpty;
        result = Prep::kEmptyLines;
    }

    // P * G fits in 64 bits (P < 2^31, G <= 2^31) and P >= 1 here, so
    // there is no division by an empty line count.
    if (text.size != nullptr && f.lines() * f.groups > kMaxElements) {
        globalError.Set(kErrRange, text.size);
        return Prep::kFailed;
    }
    return result;
}

}  // namespace zbl::reduce_detail
