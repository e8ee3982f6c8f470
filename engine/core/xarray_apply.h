// Element-wise and layer-wise application, shape changes and the transpose
// of ZblArray<T>. Included at the end of xarray.h; not for direct use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "xarray.h"
#include "zblassert.h"

namespace zbl {

template <class T>
ZblArray<T> ZblArray<T>::tfunct(const ZblArray&, T (*f)(T, T*), T* acc) {
    T local = *acc;
    if (hasdata()) {
        ZBL_ASSERT(BlockHoldsShape());
        const zbllong n = size();
        for (zbllong i = 0; i < n; ++i) data_[i] = f(data_[i], &local);
    }
    *acc = local;
    return *this;
}

template <class T>
void ZblArray<T>::matrix(zbllong rows, zbllong cols, const T* src) {
    ZBL_ASSERT(rows >= 0 && cols >= 0 && "matrix/vector: negative count");
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    const ZblIndex shape(rows, cols);
    if (shape.total64() == 0) {
        Release();
        dim_ = shape;
        return;
    }
    if (!shape.checksize("matrix")) return;
    const std::int64_t n = shape.total64();
    T* block = src != nullptr ? CopyBlock(src, n) : NewBlock(n);
    if (block == nullptr) return;  // beyond the memory budget: error 1 recorded
    Release();
    dim_ = shape;
    data_ = block;
}

// ---- layers -------------------------------------------------------------------

template <class T>
template <class F>
void ZblArray<T>::ForEachLayer(F f) {
    if (!hasdata()) return;
    ZBL_ASSERT(BlockHoldsShape());
    const zbllong rows = dim_(0), cols = dim_(1);
    const std::int64_t layer = std::int64_t{rows} * cols;
    const std::int64_t n = dim_.total64();
    if (layer <= 0) return;
    for (std::int64_t off = 0, k = 0; off < n; off += layer, ++k) f(data_ + off, k);
}

template <class T>
ZblArray<T> ZblArray<T>::layernn(void (*f)(T*, zbllong)) {
    if (hasdata() && dim_(0) > 0) {
        ZBL_ASSERT(BlockHoldsShape());
        const zbllong rows = dim_(0);
        const std::int64_t n = dim_.total64();
        for (std::int64_t off = 0; off < n; off += rows) f(data_ + off, rows);
    }
    return *this;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnp(void (*f)(T*, zbllong, zbllong)) {
    const zbllong rows = dim_(0), cols = dim_(1);
    ForEachLayer([&](T* block, std::int64_t) { f(block, rows, cols); });
    return *this;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnp1(void (*f)(T*, zbllong, zbllong, T*)) const {
    const zbllong rows = dim_(0), cols = dim_(1);
    const std::int64_t layer = std::int64_t{rows} * cols;
    if (!hasdata() || layer <= 0) {
        // No elements, no layers: an empty column without a block.
        ZblArray r;
        r.dim_ = ZblIndex(0);
        return r;
    }
    ZblArray r(static_cast<zbllong>(dim_.total64() / layer));
    if (r.data_ == nullptr) return r;
    ZblArray& self = const_cast<ZblArray&>(*this);
    self.ForEachLayer([&](T* block, std::int64_t k) {
        T v{};
        f(block, rows, cols, &v);
        r.data_[k] = v;
    });
    return r;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnp2(void (*f)(T*, zbllong, zbllong, T*, T*, zbllong*),
                                    const ZblArray& a, const ZblArray& b,
                                    const ZblArray<zbllong>& p) {
    const zbllong rows = dim_(0), cols = dim_(1);
    // The caller has checked the companions; they are written through.
    ZBL_ASSERT(!hasdata() || (a.data_ != nullptr && a.dim_.total64() >= dim_.total64()));
    ZBL_ASSERT(!hasdata() || (b.data_ != nullptr && b.dim_.total64() >= dim_.total64()));
    T* ab = a.data_;
    T* bb = b.data_;
    zbllong* pb = p.data_;
    ZBL_ASSERT(!hasdata() || rows == 0 || cols == 0 ||
               (pb != nullptr && p.dim_.total64() >= dim_.total64() / cols));
    ForEachLayer([&](T* block, std::int64_t k) {
        const std::int64_t off = block - data_;
        f(block, rows, cols, ab + off, bb + off, pb + k * rows);
    });
    return *this;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnp3(void (*f)(T*, zbllong, zbllong, T*, zbllong, zbllong, T*,
                                              zbllong, zbllong),
                                    const ZblArray& a, const ZblArray& b) const {
    ZblArray c(*this);
    const zbllong cr = c.dim_(0), cc = c.dim_(1);
    const zbllong ar = a.dim_(0), ac = a.dim_(1);
    const zbllong br = b.dim_(0), bc = b.dim_(1);
    const std::int64_t asz = std::int64_t{ar} * ac, bsz = std::int64_t{br} * bc;
    // A parameter of one layer serves every layer.
    const std::int64_t astep = a.dim_.total64() == asz ? 0 : asz;
    const std::int64_t bstep = b.dim_.total64() == bsz ? 0 : bsz;
    T* ap = a.data_;
    T* bp = b.data_;
    c.ForEachLayer([&](T* block, std::int64_t k) {
        ZBL_ASSERT(ap != nullptr && k * astep + asz <= a.dim_.total64());
        ZBL_ASSERT(bp != nullptr && k * bstep + bsz <= b.dim_.total64());
        f(block, cr, cc, ap + k * astep, ar, ac, bp + k * bstep, br, bc);
    });
    return c;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnpdist(void (*f)(T*, zbllong, zbllong, T*, const char*),
                                       const char* name) const {
    const zbllong rows = dim_(0), cols = dim_(1);
    ZblIndex shape = dim_;
    shape.setdim(1, rows);
    ZblArray r;
    if (!hasdata() || std::int64_t{rows} * cols <= 0) {
        r.dim_ = shape;
        return r;
    }
    if (!r.MakeForOverwrite(shape, "layernpnpdist")) return r;
    // The kernel fills the result, but a kernel that leaves cells open must
    // not expose uninitialised numbers.
    for (std::int64_t i = 0, n = shape.total64(); i < n; ++i) r.data_[i] = T{};
    const std::int64_t rr = std::int64_t{rows} * rows;
    ZblArray& self = const_cast<ZblArray&>(*this);
    self.ForEachLayer(
        [&](T* block, std::int64_t k) { f(block, rows, cols, r.data_ + k * rr, name); });
    return r;
}

template <class T>
ZblArray<T> ZblArray<T>::layernpnpsort(T* (*f)(T*, zbllong, zbllong, zbllong, zbllong*),
                                       const ZblArray<zbllong>& keys) {
    const zbllong rows = dim_(0), cols = dim_(1);
    const std::int64_t nkeys = keys.data_ != nullptr ? keys.dim_.total64() : 0;
    if (nkeys <= 0) return *this;  // no keys: nothing to sort by
    const zbllong m = keys.dim_(0);
    const std::int64_t layer = std::int64_t{rows} * cols;
    std::int64_t q = 0;
    ForEachLayer([&](T* block, std::int64_t) {
        q %= nkeys;
        T* sorted = f(block, rows, cols, m, keys.data_ + q);
        if (sorted != nullptr) {
            for (std::int64_t i = 0; i < layer; ++i) CopyElem(block[i], sorted[i]);
            delete[] sorted;
        }
        q += m;
    });
    return *this;
}

// ---- transpose --------------------------------------------------------------

template <class T>
ZblArray<T>& ZblArray<T>::trn(const ZblArray& x, int d1, int d2) {
    if (d1 < 0 || d1 >= ZblIndex::kDims || d2 < 0 || d2 >= ZblIndex::kDims) {
        globalError.Set(kErrNotConformable, "Dim out of range");
        return *this;
    }
    const zbllong rows = x.dim_(0), cols = x.dim_(1);
    if (d1 == d2 || !x.hasdata() || rows <= 1 || cols <= 1) {
        // The storage order is that of x.
        const bool had = x.hasdata();
        assignment(x);
        if (d1 == d2 || (had && data_ == nullptr)) return *this;
    } else {
        // Written from x into a fresh block in tiles of kTile x kTile (both
        // sides stay in cache), a band of kTile rows of x (columns of the
        // result) at a time with the interrupt asked between bands: a band
        // touches its own pages of the result only, so the first touch of
        // the result is spread over the bands. x may be this array.
        constexpr zbllong kTile = 32;
        ZBL_ASSERT(x.BlockHoldsShape());
        ZblIndex turned = x.dim_;
        turned.setdim(0, cols);
        turned.setdim(1, rows);
        ZblArray r;
        if (!r.MakeForOverwrite(turned, "trans")) {
            MakeEmpty();
            return *this;
        }
        const std::int64_t layer = std::int64_t{rows} * cols, n = x.dim_.total64();
        const T* src = x.data_;
        T* dst = r.data_;
        const StopTest stop = InterruptStop();
        std::int64_t unasked = 0;
        for (std::int64_t off = 0; off < n; off += layer) {
            for (zbllong i0 = 0; i0 < rows; i0 += kTile) {
                unasked += std::int64_t{kTile} * cols;
                if (unasked >= kStopBlock) {
                    unasked = 0;
                    if (stop()) {
                        RecordInterrupt();
                        MakeEmpty();
                        return *this;
                    }
                }
                const zbllong i1 = std::min(rows, i0 + kTile);
                for (zbllong j0 = 0; j0 < cols; j0 += kTile) {
                    const zbllong j1 = std::min(cols, j0 + kTile);
                    for (zbllong j = j0; j < j1; ++j) {
                        const T* in = src + off + std::int64_t{j} * rows;
                        T* out = dst + off + j;
                        for (zbllong i = i0; i < i1; ++i)
                            CopyElem(out[std::int64_t{i} * cols], in[i]);
                    }
                }
            }
        }
        *this = std::move(r);
    }
    // The layers are now cols x rows in column-major order: exchange the
    // extents and let the strides follow them.
    ZblIndex shape = dim_;
    shape.setdim(0, cols);
    shape.setdim(1, rows);
    dim_ = shape;
    return *this;
}

}  // namespace zbl
