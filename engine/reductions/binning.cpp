// Binning, the first step of WARPing (weighted averaging of rounded points,
// Haerdle and Scott 1992): every row of x is rounded down to its bin on a
// grid with one width and one origin per column, and each bin gets the
// number of its rows and the sums of their responses y.
//
// Bin of row i in column j: floor((x[i, j] - origin[j]) / delta[j]) in
// double precision; the lower edge belongs to the bin. A NaN or infinite
// element of x has no bin and gets -2147483648 (the checked conversion), so
// the rows missing in the same columns share a bin. Widths must be numbers
// above 0 and origins finite, and the bin of every finite element must lie
// in -2147483647..2147483647: otherwise the call is refused, since those
// rows would all get -2147483648 and be counted as one bin. A bin's count and sums stand in the row
// of its first occurrence; the later rows of the same bin stay all zero, which is what the
// convolution skips. The first occurrence is found through a hash table of the bin vectors (rows
// compared in full), and rows are accumulated in row order, so the sums are those of the plain scan
// over earlier rows.
//
// Layers: in each layer dimension at most one of x, delta, origin and y has
// an extent above 1; the results take it and the others repeat.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "cast.h"
#include "layerwalk.h"
#include "reduceframe.h"
#include "xinterrupt.h"
#include "xnumber.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

using reduce_detail::LayerCount;
using reduce_detail::LayerPos;
using reduce_detail::LayerStart;
using reduce_detail::NextLayer;
using reduce_detail::TryNewBlock;

namespace {

// Slots of the table for n rows: a power of two, at least 2n.
std::int64_t TableSlots(std::int64_t n) {
    std::int64_t size = 16;
    while (size < 2 * n) size *= 2;
    return size;
}

// Rows (slots) between two questions of the stop test.

// Open-addressing table from a bin vector (a row of xb) to the first row
// that has it, in the caller's TableSlots(n) slots.
class FirstRowTable {
  public:
    FirstRowTable(const zbllong* xb, std::int64_t n, zbllong p, std::int64_t* slots)
        : xb_(xb), n_(n), p_(p), slots_(slots) {
        mask_ = static_cast<std::size_t>(TableSlots(n) - 1);
    }
    // Empties every slot, asking stop between pieces; false when it said
    // stop. Called once before the first FirstOf.
    bool Clear(StopTest stop) {
        for (std::size_t lo = 0; lo <= mask_; lo += kStopBlock) {
            if (stop()) return false;
            std::fill(slots_ + lo, slots_ + std::min(mask_ + 1, lo + kStopBlock), std::int64_t{-1});
        }
        return true;
    }
    // The first row with the bins of row i (i itself when it opens a bin).
    std::int64_t FirstOf(std::int64_t i) {
        std::size_t s = Hash(i) & mask_;
        for (;;) {
            const std::int64_t r = slots_[s];
            if (r < 0) {
                slots_[s] = i;
                return i;
            }
            if (Same(r, i)) return r;
            s = (s + 1) & mask_;
        }
    }

  private:
    std::uint64_t Hash(std::int64_t i) const {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (zbllong j = 0; j < p_; ++j) {
            h ^= static_cast<std::uint32_t>(xb_[i + n_ * j]);
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        return h;
    }
    bool Same(std::int64_t a, std::int64_t b) const {
        for (zbllong j = 0; j < p_; ++j)
            if (xb_[a + n_ * j] != xb_[b + n_ * j]) return false;
        return true;
    }
    const zbllong* xb_;
    std::int64_t n_;
    zbllong p_;
    std::int64_t* slots_;
    std::size_t mask_ = 0;
};

// The layer extents of the results, or false after recording the clash.
bool LayerShape(const ZblIndex& x, const ZblIndex& delta, const ZblIndex& origin, const ZblIndex* y,
                ZblIndex& out) {
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        zbllong e = x(d);
        const struct {
            const ZblIndex* s;
            const char* text;
        } ops[] = {{&delta, "bindata : layer(delta) <> 1"},
                   {&origin, "bindata : layer(origin) <> 1"},
                   {y, "bindata : layer(y) <> 1"}};
        for (const auto& op : ops) {
            if (op.s == nullptr) continue;
            if (e == 1) {
                e = (*op.s)(d);
            } else if ((*op.s)(d) != 1) {
                globalError.Set(kErrNotConformable, op.text);
                return false;
            }
        }
        out.setdim(d, e);
    }
    return true;
}

// The extents of delta, origin and y against x's n rows and p columns;
// false after recording the first clash.
bool Conformable(zbllong n, zbllong p, const ZblIndex& delta, const ZblIndex& origin,
                 const ZblIndex* y) {
    const char* clash = nullptr;
    if (p != delta(0)) {
        clash = "bindata : cols(x) <> rows(delta)";
    } else if (delta(1) != 1) {
        clash = "bindata : cols(delta) <> 1";
    } else if (p != origin(0)) {
        clash = "bindata : cols(x) <> rows(origin)";
    } else if (origin(1) != 1) {
        clash = "bindata : cols(origin) <> 1";
    } else if (y != nullptr && (*y)(0) != n) {
        clash = "bindata : rows(x) <> rows(y)";
    }
    if (clash == nullptr) return true;
    globalError.Set(kErrNotConformable, clash);
    return false;
}

// False after recording the failure when a bin width is not a finite number
// above 0 (0, negative, infinite or NaN: an infinite width puts every row in
// one bin) or an origin is not finite.
template <class T>
bool UsableGrid(const ZblNumber<T>& delta, const ZblNumber<T>& origin) {
    const T* dv = delta.getptr();
    for (std::int64_t i = 0, m = delta.hasdata() ? delta.shape().total64() : 0; i < m; ++i) {
        if (!(dv[i] > 0) || !std::isfinite(dv[i])) {
            globalError.Set(kErrRange, "bindata : Expected postive delta");
            return false;
        }
    }
    const T* ov = origin.getptr();
    for (std::int64_t i = 0, m = origin.hasdata() ? origin.shape().total64() : 0; i < m; ++i) {
        if (!std::isfinite(ov[i])) {
            globalError.Set(kErrRange, "bindata : Expected finite origin");
            return false;
        }
    }
    return true;
}

// The bin of a finite element, or false when it lies outside the bins that
// a 32-bit index holds apart from the mark of the elements without a bin.
inline bool BinInRange(double quotient, zbllong& bin) {
    const double f = std::floor(quotient);
    if (!(f >= -2147483647.0 && f <= 2147483647.0)) return false;
    bin = static_cast<zbllong>(f);
    return true;
}

// One layer: the bins b (n x p) of the rows of x with the widths dl and
// origins ol, and in s (n x (1 + q)) each bin's count and sums of y's q
// columns, in the row of its first occurrence. stop is asked every 64 K
// rows of the pass over the bins, every 64 K sums cleared and per block of
// the rows' work (1 + p + q elements a row) of the summing pass; stopped
// when it said stop. outOfRange is set, and the layer left, when a finite
// element's bin is beyond the 32-bit bins.
template <class T>
KernelStatus BinLayer(const T* xl, const T* dl, const T* ol, const T* yl, zbllong n, zbllong p,
                      zbllong q, zbllong* b, T* s, std::int64_t* slots, StopTest stop,
                      bool& outOfRange) {
    for (zbllong j = 0; j < p; ++j)
        for (zbllong i = 0; i < n; ++i) {
            if (i % kStopBlock == 0 && stop()) return kStopped;
            const std::int64_t e = i + std::int64_t{n} * j;
            if (!std::isfinite(xl[e])) {
                b[e] = DoubleToLong(xl[e]);  // NaN and infinities: the mark
            } else if (!BinInRange((xl[e] - ol[j]) / dl[j], b[e])) {
                outOfRange = true;
                return kFinished;
            }
        }
    if (ForEachStopBlock(std::int64_t{n} * (1 + q), stop, [s](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t e = lo; e < hi; ++e) s[e] = T(0);
        }).stopped())
        return kStopped;
    FirstRowTable first(b, n, p, slots);
    if (!first.Clear(stop)) return kStopped;
    // A row hashes and compares its p bins and adds its q values: wide
    // tables ask more often than every kStopBlock rows.
    StopPacer pacer(stop);
    for (zbllong i = 0; i < n; ++i) {
        if (pacer.Ask(1 + std::int64_t{p} + q)) return kStopped;
        const std::int64_t m = first.FirstOf(i);
        if (m == i) {  // a new bin: its values as they are (a -0 stays -0)
            s[m] = T(1);
            for (zbllong k = 1; k <= q; ++k)
                s[m + std::int64_t{n} * k] = yl[i + std::int64_t{n} * (k - 1)];
            continue;
        }
        s[m] += T(1);
        for (zbllong k = 1; k <= q; ++k)
            s[m + std::int64_t{n} * k] += yl[i + std::int64_t{n} * (k - 1)];
    }
    return kFinished;
}

}  // namespace

template <class T>
void ZblNumber<T>::bindata(ZblNumber delta, ZblNumber origin, const ZblNumber* y,
                           ZblNumber<zbllong>* xb, ZblNumber* yb) const {
    const zbllong n = this->dimension(0), p = this->dimension(1);
    const zbllong q = y != nullptr ? y->dimension(1) : 0;
    if (!Conformable(n, p, delta.shape(), origin.shape(), y != nullptr ? &y->shape() : nullptr))
        return;
    ZblIndex xbShape(n, p), ybShape(n, 1 + q);
    ZblIndex layers;
    if (!LayerShape(this->shape(), delta.shape(), origin.shape(),
                    y != nullptr ? &y->shape() : nullptr, layers)) {
        return;
    }
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        xbShape.setdim(d, layers(d));
        ybShape.setdim(d, layers(d));
    }
    if (!UsableGrid(delta, origin)) return;
    if (!this->hasdata() || !delta.hasdata() || !origin.hasdata() ||
        (y != nullptr && !y->hasdata())) {
        return;  // nothing to bin
    }
    const std::int64_t L = LayerCount(layers);
    const std::int64_t nxb = std::int64_t{n} * p * L, nyb = std::int64_t{n} * (1 + q) * L;
    if (nxb > kMaxElements || nyb > kMaxElements) {
        globalError.Set(kErrRange, "bindata : result too large");
        return;
    }
    zbllong* bins = TryNewBlock<zbllong>(nxb);
    T* sums = bins != nullptr ? TryNewBlock<T>(nyb) : nullptr;
    // The table of first rows, shared by the layers, is taken with them.
    const std::unique_ptr<std::int64_t[]> slots(
        sums != nullptr ? TryNewBlock<std::int64_t>(TableSlots(n)) : nullptr);
    if (slots == nullptr) {
        delete[] bins;
        delete[] sums;
        globalError.Set(kErrNoMemory, "bindata : no memory for the result");
        return;
    }

    LayerPos pos;
    std::int64_t layer = 0;
    bool outOfRange = false;
    do {
        const T* yl = y != nullptr ? y->getptr() + LayerStart(y->shape(), pos) : nullptr;
        const bool stopped = BinLayer(this->getptr() + LayerStart(this->shape(), pos),
                                      delta.getptr() + LayerStart(delta.shape(), pos),
                                      origin.getptr() + LayerStart(origin.shape(), pos), yl, n, p,
                                      q, bins + layer * n * p, sums + layer * n * (1 + q),
                                      slots.get(), InterruptStop(), outOfRange)
                                 .stopped();
        if (stopped || outOfRange) {
            delete[] bins;
            delete[] sums;
            if (stopped) {
                RecordInterrupt();
            } else {
                globalError.Set(kErrRange, "bindata : bin out of range");
            }
            return;
        }
        ++layer;
    } while (NextLayer(layers, pos));

    xb->setdim(xbShape);
    xb->setptr(bins);
    yb->setdim(ybShape);
    yb->setptr(sums);
}

template void ZblNumber<double>::bindata(ZblNumber, ZblNumber, const ZblNumber*,
                                         ZblNumber<zbllong>*, ZblNumber*) const;

}  // namespace zbl
