// Selections, selection assignment, joining, filling and indexing of
// ZblArray<T>. Included at the end of xarray.h; not for direct use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "xarray.h"

namespace zbl {
namespace xarray_detail {

// A grid of positions, one list per dimension: the points are all
// combinations, dimension 0 fastest. A null list stands for the positions
// 0..len-1.
struct Grid {
    const zbllong* list[ZblIndex::kDims];
    zbllong len[ZblIndex::kDims];
    std::int64_t stride[ZblIndex::kDims];

    std::int64_t Pos(int d, zbllong i) const { return list[d] != nullptr ? list[d][i] : i; }
};

// Calls f(offset) for every point of the grid in column-major order of the
// grid, offset being the sum over d of the point's position d times stride d.
// Every len must be at least 1. No division; one carry per row. stop is
// asked once per kStopBlock points (a long row in pieces): stopped when it
// said stop.
template <class Stop, class F>
KernelStatus WalkGrid(const Grid& g, Stop stop, F f) {
    constexpr int D = ZblIndex::kDims;
    zbllong idx[D] = {};
    std::int64_t base = 0;  // contribution of dimensions 1..7
    for (int d = 1; d < D; ++d) base += g.Pos(d, 0) * g.stride[d];
    const zbllong* l0 = g.list[0];
    const zbllong n0 = g.len[0];
    const std::int64_t s0 = g.stride[0];
    std::int64_t unasked = 0;  // points visited since stop was asked
    for (;;) {
        for (std::int64_t lo = 0; lo < n0; lo += kStopBlock) {
            const std::int64_t hi = std::min<std::int64_t>(n0, lo + kStopBlock);
            if (unasked >= kStopBlock) {
                unasked = 0;
                if (stop()) return kStopped;
            }
            unasked += hi - lo;
            if (l0 != nullptr) {
                for (std::int64_t i = lo; i < hi; ++i) f(base + l0[i] * s0);
            } else {
                for (std::int64_t i = lo; i < hi; ++i) f(base + i * s0);
            }
        }
        int d = 1;
        for (; d < D; ++d) {
            base -= g.Pos(d, idx[d]) * g.stride[d];
            if (++idx[d] < g.len[d]) {
                base += g.Pos(d, idx[d]) * g.stride[d];
                break;
            }
            idx[d] = 0;
            base += g.Pos(d, 0) * g.stride[d];
        }
        if (d == D) break;
    }
    return kFinished;
}

// A stop test that never stops, known as such at compile time: the walks
// of in-place writes that no interrupt may cut keep no question at all.
struct NeverStop {
    constexpr bool operator()() const noexcept { return false; }
};

// Column-major strides of a shape whose count fits the engine's limit.
inline void Strides(const ZblIndex& shape, std::int64_t* stride) {
    std::int64_t s = 1;
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        stride[d] = s;
        s *= shape(static_cast<unsigned>(d));
    }
}

// True when every position of list (n entries) lies in 0..extent-1.
inline bool ListInside(const zbllong* list, zbllong n, zbllong extent) {
    for (zbllong i = 0; i < n; ++i)
        if (list[i] < 0 || list[i] >= extent) return false;
    return true;
}

// The stop test of loops that honour DeferInterrupt: the interrupt's, or
// one that never stops while a DeferInterrupt lives.
inline StopTest LoopStop() {
    return interruptDeferred != 0 ? StopTest() : InterruptStop();
}

// Calls f(kt, ks) for every offset kt of shape t in increasing order, ks
// being the offset in shape s of the same position taken modulo s's extents
// (s is tiled where it is shorter and cut where it is longer). Both shapes
// need every extent at least 1. No division per element. stop is asked once
// per kStopBlock offsets (a long row in pieces): stopped when it said stop,
// the offsets before it done, the rest not.
template <class F>
KernelStatus ForEachCyclic(const ZblIndex& t, const ZblIndex& s, StopTest stop, F f) {
    constexpr int D = ZblIndex::kDims;
    const zbllong* te = t.extents();
    const zbllong* se = s.extents();
    std::int64_t ss[D];
    Strides(s, ss);
    zbllong pt[D] = {}, ps[D] = {};
    std::int64_t kt = 0, os = 0;
    const zbllong t0 = te[0], s0 = se[0];
    std::int64_t unasked = 0;  // offsets visited since stop was asked
    for (;;) {
        zbllong j = 0;
        for (std::int64_t lo = 0; lo < t0; lo += kStopBlock) {
            const std::int64_t hi = std::min<std::int64_t>(t0, lo + kStopBlock);
            if (unasked >= kStopBlock) {
                unasked = 0;
                if (stop()) return kStopped;
            }
            unasked += hi - lo;
            for (std::int64_t i = lo; i < hi; ++i) {
                f(kt + i, os + j);
                if (++j == s0) j = 0;
            }
        }
        kt += t0;
        int d = 1;
        for (; d < D; ++d) {
            if (++pt[d] < te[d]) {
                if (++ps[d] == se[d]) {
                    ps[d] = 0;
                    os -= (se[d] - 1) * ss[d];
                } else {
                    os += ss[d];
                }
                break;
            }
            pt[d] = 0;
            os -= ps[d] * ss[d];
            ps[d] = 0;
        }
        if (d == D) break;
    }
    return kFinished;
}

}  // namespace xarray_detail

template <class T>
ZblArray<T>& ZblArray<T>::assignment(int n, const ZblSelection* sel, const ZblArray* src) {
    if (src == nullptr) {
        globalError.Set(kErrArray, "Can not assign to a numeric matrix a textvalue");
        return *this;
    }
    // Never stopped: the array is written in place, and a variable written
    // in part would keep neither its old value nor the new one.
    (void)AssignGrid(n, sel, *src, xarray_detail::NeverStop());
    return *this;
}

template <class T>
KernelStatus ZblArray<T>::assignment(int n, const ZblSelection* sel, const ZblArray& src,
                                     StopTest stop) {
    return AssignGrid(n, sel, src, stop);
}

template <class T>
KernelStatus ZblArray<T>::examine(int n, const ZblSelection* sel, StopTest stop,
                                  SelectionFacts* facts) const {
    constexpr std::int64_t kSaturated = std::int64_t{1} << 62;
    SelectionFacts f;
    f.positions = 1;
    f.inside = hasdata();
    f.increasing = true;
    for (int d = 0; d < ZblIndex::kDims && sel != nullptr && d < n; ++d) {
        const zbllong* list = sel[d].ptr();
        const std::int64_t len = std::max<zbllong>(sel[d].len(), 0);
        f.positions = len == 0 || f.positions <= kSaturated / len ? f.positions * len : kSaturated;
        const zbllong extent = dim_(static_cast<unsigned>(d));
        bool inside = true, increasing = true;
        const KernelStatus walked =
            ForEachStopBlock(len, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) {
                    inside &= list[i] >= 0 && list[i] < extent;
                    increasing &= i == 0 || list[i] > list[i - 1];
                }
            });
        if (walked.stopped()) return kStopped;
        f.inside = f.inside && inside;
        f.increasing = f.increasing && increasing;
    }
    *facts = f;
    return kFinished;
}

template <class T>
template <class Stop>
KernelStatus ZblArray<T>::AssignGrid(int n, const ZblSelection* sel, const ZblArray& source,
                                     Stop stop) {
    const ZblArray* src = &source;
    if (src == this) {
        // x[...] = x: read from a copy so that early writes do not feed later reads.
        const ZblArray copy(*src);
        return AssignGrid(n, sel, copy, stop);
    }
    static const zbllong kFirst = 0;
    xarray_detail::Grid g;
    bool none = false;
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        if (sel != nullptr && d < n) {
            g.list[d] = sel[d].ptr();
            g.len[d] = sel[d].len();
            if (g.len[d] <= 0) none = true;
        } else {
            g.list[d] = &kFirst;
            g.len[d] = 1;
        }
    }
    if (none) return kFinished;  // an empty selection visits nothing
    // Every position is visited, so every one is checked before the first
    // write: a failing statement leaves the array as it was.
    if (!hasdata()) {
        xarray_detail::RecordAccessRefused();
        return kFinished;
    }
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        if (!xarray_detail::ListInside(g.list[d], g.len[d], dim_(static_cast<unsigned>(d)))) {
            xarray_detail::RecordAccessRefused();
            return kFinished;
        }
    }
    if (!src->hasdata() || !xarray_detail::ShapeUsable(src->dim_)) {
        globalError.Set(kErrArray, "assignment : right-hand side has no elements");
        return kFinished;
    }
    ZBL_ASSERT(BlockHoldsShape());
    ZBL_ASSERT(src->BlockHoldsShape());
    xarray_detail::Strides(dim_, g.stride);
    const T* s = src->data_;
    const zbllong m = src->size();
    zbllong j = 0;
    T* out = data_;
    return xarray_detail::WalkGrid(g, stop, [&](std::int64_t off) {
        CopyElem(out[off], s[j]);
        if (++j == m) j = 0;
    });
}

template <class T>
ZblArray<T>& ZblArray<T>::selection(const ZblArray& src, int n, const ZblSelection* sel) {
    if (&src == this) {
        // Read from a copy: this array's block is replaced while it is read.
        const ZblArray copy(src);  // NOLINT(performance-unnecessary-copy-initialization)
        return selection(copy, n, sel);
    }
    ZblIndex shape = src.dim_;
    xarray_detail::Grid g;
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        if (sel != nullptr && d < n) {
            g.list[d] = sel[d].ptr();
            g.len[d] = sel[d].len();
            shape.setdim(static_cast<unsigned>(d), g.len[d]);
        } else {
            g.list[d] = nullptr;
            g.len[d] = src.dim_(static_cast<unsigned>(d));
        }
    }
    if (shape.total64() == 0) {
        // Nothing selected: an empty array, and no position is read.
        Release();
        dim_ = shape;
        return *this;
    }
    if (!src.hasdata() || !xarray_detail::ShapeUsable(src.dim_)) {
        xarray_detail::RecordAccessRefused();
        return *this;
    }
    ZBL_ASSERT(src.BlockHoldsShape());
    for (int d = 0; d < ZblIndex::kDims; ++d) {
        if (g.list[d] != nullptr &&
            !xarray_detail::ListInside(g.list[d], g.len[d], src.dim_(static_cast<unsigned>(d)))) {
            xarray_detail::RecordAccessRefused();
            return *this;
        }
    }
    ZblArray r;
    if (!r.MakeForOverwrite(shape, "selection")) return *this;
    xarray_detail::Strides(src.dim_, g.stride);
    const T* s = src.data_;
    T* out = r.data_;
    std::int64_t k = 0;
    if (xarray_detail::WalkGrid(g, InterruptStop(), [&](std::int64_t off) {
            CopyElem(out[k++], s[off]);
        }).stopped()) {
        RecordInterrupt();  // this array stays as it was
        return *this;
    }
    *this = std::move(r);
    return *this;
}

template <class T>
ZblArray<T> ZblArray<T>::bind(const ZblArray& y, unsigned int k) const {
    static const char kTooBig[] = "~, |, or bind : prod(dim) > 2^31";
    if (k >= static_cast<unsigned>(ZblIndex::kDims)) {
        globalError.Set(kErrTooBig, kTooBig);
        return ZblArray();
    }
    if (!hasdata() || !y.hasdata() || !xarray_detail::ShapeUsable(dim_) ||
        !xarray_detail::ShapeUsable(y.dim_)) {
        globalError.Set(kErrArray, "~, | or bind : operand without elements");
        return ZblArray();
    }
    ZBL_ASSERT(BlockHoldsShape());
    ZBL_ASSERT(y.BlockHoldsShape());
    const std::int64_t joined = std::int64_t{dim_(k)} + y.dim_(k);
    if (joined > kMaxElements) {
        globalError.Set(kErrTooBig, kTooBig);
        return ZblArray();
    }
    ZblIndex shape = dim_;
    shape.setdim(k, static_cast<zbllong>(joined));
    bool mismatch = false;
    for (unsigned d = 0; d < static_cast<unsigned>(ZblIndex::kDims); ++d) {
        if (d != k && dim_(d) != y.dim_(d)) {
            mismatch = true;
            shape.setdim(d, 1);
        }
    }
    if (mismatch) globalError.Set(kErrNotConformable, "~, | or bind : layer(x_i) <> layer(y_i)");
    if (shape.total64() > kMaxElements) {
        globalError.Set(kErrTooBig, kTooBig);
        return ZblArray();
    }
    ZblArray r;
    if (!r.MakeForOverwrite(shape, "bind")) return r;

    // Slabs: extents 0..k of each operand, alternately x's and y's.
    std::int64_t a = 1, b = 1;
    for (unsigned d = 0; d <= k; ++d) {
        a *= dim_(d);
        b *= y.dim_(d);
    }
    const std::int64_t total = shape.total64();
    std::int64_t pairs = total / (a + b);
    // With agreeing shapes every slab pair fits; after a mismatch only those
    // that fit both the result and each operand are copied.
    pairs = std::min({pairs, dim_.total64() / a, y.dim_.total64() / b});
    T* out = r.data_;
    const T* xs = data_;
    const T* ys = y.data_;
    std::int64_t o = 0;
    for (std::int64_t p = 0; p < pairs; ++p) {
        for (std::int64_t i = 0; i < a; ++i) CopyElem(out[o++], xs[p * a + i]);
        for (std::int64_t i = 0; i < b; ++i) CopyElem(out[o++], ys[p * b + i]);
    }
    for (; o < total; ++o) SetMissing(out[o]);
    return r;
}

template <class T>
bool ZblArray<T>::AppendAlong(const ZblArray& y, unsigned int d) {
    // Texts and masks join through bind: their elements are not plain bytes.
    if constexpr (!std::is_trivially_copyable_v<T>) {
        return false;
    } else {
        if (d > 1 || &y == this || !hasdata() || !y.hasdata() ||
            !xarray_detail::ShapeUsable(dim_) || !xarray_detail::ShapeUsable(y.dim_))
            return false;
        for (unsigned e = 2; e < static_cast<unsigned>(ZblIndex::kDims); ++e)
            if (dim_(e) != 1 || y.dim_(e) != 1) return false;
        // Where y's block does not simply follow, bind interleaves slabs.
        if (d == 1 ? dim_(0) != y.dim_(0) : dim_(1) != 1 || y.dim_(1) != 1) return false;
        const std::int64_t have = dim_.total64(), add = y.dim_.total64();
        const std::int64_t joined = std::int64_t{dim_(d)} + y.dim_(d);
        if (joined > kMaxElements || have + add > kMaxElements) return false;
        if (BlockCapacity(data_) < static_cast<std::uint64_t>(have + add)) {
            // Large pieces join through bind, which holds no spare room: a
            // chain is quadratic only when its pieces are small.
            if (add * 4 > have) return false;
            const std::int64_t room =
                std::min<std::int64_t>(std::max(have + add, 2 * have), kMaxElements);
            if (!BlockFitsBudget(static_cast<std::uint64_t>(room) * sizeof(T))) return false;
            T* block = NewBlockForOverwrite(room);
            if (block == nullptr) return false;
            std::copy(data_, data_ + have, block);
            // The room beyond the shape is left untouched (no resident pages):
            // an append writes each element before the shape takes it in.
            Release();
            data_ = block;
        }
        std::copy(y.data_, y.data_ + add, data_ + have);
        dim_.setdim(d, static_cast<zbllong>(joined));
        return true;
    }
}

template <class T>
void ZblArray<T>::fill(T value) {
    if (!hasdata()) return;
    ZBL_ASSERT(BlockHoldsShape());
    const zbllong n = size();
    for (zbllong i = 0; i < n; ++i) CopyElem(data_[i], value);
}

template <class T>
void ZblArray<T>::fill(const ZblArray& s) {
    if (!s.hasdata() || !xarray_detail::ShapeUsable(s.dim_)) {
        globalError.Set(kErrArray, "fill : source without elements");
        return;
    }
    if (&s == this || !hasdata() || !xarray_detail::ShapeUsable(dim_)) return;
    ZBL_ASSERT(BlockHoldsShape());
    ZBL_ASSERT(s.BlockHoldsShape());
    T* out = data_;
    const T* in = s.data_;
    if (xarray_detail::ForEachCyclic(
            dim_, s.dim_, xarray_detail::LoopStop(),
            [&](std::int64_t kt, std::int64_t ks) { CopyElem(out[kt], in[ks]); })
            .stopped()) {
        RecordInterrupt();
        MakeEmpty();
    }
}

template <class T>
ZblArray<T> ZblArray<T>::index(const ZblArray<zbllong>& v, zbllong k) const {
    constexpr int D = ZblIndex::kDims;
    ZblArray r;
    if (!v.hasdata() || !xarray_detail::ShapeUsable(v.dim_)) {
        r.dim_ = v.dim_;  // nothing to gather
        return r;
    }
    ZBL_ASSERT(v.BlockHoldsShape());
    ZBL_ASSERT(BlockHoldsShape());
    if (!r.MakeForOverwrite(v.dim_, "index")) return r;
    T* out = r.data_;
    const zbllong* vs = v.data_;
    const std::int64_t n = v.dim_.total64();
    if (k < 0 || k >= D) {
        globalError.Set(kErrRange, "index : vdir out of range");
        for (std::int64_t i = 0; i < n; ++i) SetMissing(out[i]);
        return r;
    }
    const bool xok = hasdata() && xarray_detail::ShapeUsable(dim_);
    const zbllong* xe = dim_.extents();
    const zbllong* ve = v.dim_.extents();
    std::int64_t xs[D];
    xarray_detail::Strides(dim_, xs);
    // A v shorter than x in another dimension would be read outside itself.
    bool refused = false;
    for (int d = 0; d < D; ++d)
        if (d != k && ve[d] < xe[d]) refused = true;

    zbllong p[D] = {};
    const zbllong xk = xe[k];
    for (std::int64_t i = 0; i < n; ++i) {
        bool inside = xok;
        std::int64_t off = 0;
        for (int d = 0; d < D; ++d) {
            if (d == k) continue;
            if (p[d] >= xe[d]) inside = false;
            off += p[d] * xs[d];
        }
        const zbllong pos = vs[i];
        if (inside && pos >= 1 && pos <= xk) {
            CopyElem(out[i], data_[off + std::int64_t{pos - 1} * xs[k]]);
        } else {
            SetMissing(out[i]);
            // Cells beyond x in another dimension have no source; a bad
            // position in range of x is a refused access.
            if (inside || !xok) refused = true;
        }
        for (int d = 0; d < D; ++d) {
            if (++p[d] < ve[d]) break;
            p[d] = 0;
        }
    }
    if (refused) xarray_detail::RecordAccessRefused();
    return r;
}

}  // namespace zbl
