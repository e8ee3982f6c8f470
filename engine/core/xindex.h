// Shape of an n-dimensional array, and position inside such a shape.
//
// A ZblIndex holds eight extents (dimension 0 = rows, 1 = columns, 2..7 =
// layers); unused dimensions have extent 1. The same class serves as a
// position: its eight entries are then 0-based coordinates. Elements are
// stored column-major, dimension 0 fastest: position (p0, ..., p7) lies at
// offset p0 + e0*(p1 + e1*(p2 + ...)).
//
// The element count is computed in 64 bits. Products that do not fit are
// never wrapped: size() saturates at the 32-bit limits and toobig() tells the
// caller, so that no block is ever allocated from a wrapped count. Array
// constructors and readers call checksize() before allocating.
//
// Everything used in element loops is inline and allocation-free. For whole
// broadcast loops use ForEachBroadcast below, which walks the result and both
// operands without any division.
#pragma once

#include <cstdint>

#include "xstop.h"
#include "zbltypes.h"

namespace zbl {

class ZblIndex {
  public:
    static constexpr int kDims = 8;

    // The all-ones shape (count 1), the usual starting value.
    constexpr ZblIndex() noexcept
        : ext_{1, 1, 1, 1, 1, 1, 1, 1},
          str_{1, 1, 1, 1, 1, 1, 1, 1},
          count_(1),
          stale_(false),
          exact_(true) {}
    // Shape with the given extents; unused dimensions default to 1.
    explicit ZblIndex(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                      zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1) noexcept
        : ext_{e0, e1, e2, e3, e4, e5, e6, e7}, str_{}, count_(0), stale_(true), exact_(false) {}
    ZblIndex(const ZblIndex&) noexcept = default;

    // Copies the other's extents; strides and count are recomputed from them
    // (a swapped source's exchanged strides are not copied). Where the
    // source's strides and count are computed and follow its extents, they
    // are what the recomputation would give and are copied instead: a walk
    // of the eight dimensions for every shape assignment costs small arrays
    // more than the rest of their copy.
    ZblIndex& operator=(const ZblIndex& o) noexcept {
        if (this != &o) {
            for (int i = 0; i < kDims; ++i) ext_[i] = o.ext_[i];
            if (!o.stale_ && o.exact_) {
                for (int i = 0; i < kDims; ++i) str_[i] = o.str_[i];
                count_ = o.count_;
                stale_ = false;
                exact_ = true;
            } else {
                update();
            }
        }
        return *this;
    }
    // Sets all eight entries to v; 0 gives the all-zero position.
    ZblIndex& operator=(zbllong v) noexcept {
        for (int i = 0; i < kDims; ++i) ext_[i] = v;
        update();
        return *this;
    }

    // Recomputes strides (stride i = product of extents 0..i-1) and count.
    // They are derived data: the work is done when they are next read, so
    // that positions stepped in element loops never pay for it.
    void update() noexcept { stale_ = true; }

    // Extent i becomes v; a dimension number above 7 changes nothing.
    void setdim(unsigned int i, zbllong v) noexcept {
        if (i < kDims) {
            ext_[i] = v;
            update();
        }
    }

    // Extent i; any i above 7 gives extent 7.
    zbllong operator()(unsigned int i) const noexcept { return ext_[i < kDims ? i : kDims - 1]; }
    // Stride i (i above 7 gives stride 7). Strides outside the 32-bit range
    // are saturated; they are informational only, offsets come from value().
    zbllong getstride(unsigned int i) const noexcept {
        fresh();
        return str_[i < kDims ? i : kDims - 1];
    }
    // The eight extents, for loops over whole shapes.
    const zbllong* extents() const noexcept { return ext_; }

    // Element count: exact when it fits in 64 bits, else saturated to the
    // largest 64-bit magnitude with the product's sign.
    std::int64_t total64() const noexcept {
        fresh();
        return count_;
    }
    // Element count saturated to the 32-bit range (never wrapped).
    zbllong size() const noexcept {
        fresh();
        if (count_ > INT32_MAX) return INT32_MAX;
        if (count_ < INT32_MIN) return INT32_MIN;
        return static_cast<zbllong>(count_);
    }
    // True when the count lies outside the 32-bit range.
    bool toobig() const noexcept {
        fresh();
        return count_ > INT32_MAX || count_ < INT32_MIN;
    }
    // Shape test before an allocation: when an extent is negative or the
    // count exceeds the engine's limit, records error 2 with the text
    // "<op> : dimension too big" and returns false. A count of 0 passes (the
    // caller has its own rule for empty shapes).
    bool checksize(const char* op) const;

    // Product of extents 0..n-1 (1 for n <= 0; n above 8 counts as 8),
    // saturated to the 32-bit range.
    zbllong prod(int n) const noexcept;

    // Every extent is 1: the shape of a single element. Tested without the
    // derived count, so a shape just built needs no recomputation.
    bool isscalar() const noexcept {
        zbllong diff = 0;
        for (int i = 0; i < kDims; ++i) diff |= ext_[i] ^ 1;
        return diff == 0;
    }

    // Equal extents in all eight dimensions (strides and count not compared).
    bool operator==(const ZblIndex& o) const noexcept {
        for (int i = 0; i < kDims; ++i)
            if (ext_[i] != o.ext_[i]) return false;
        return true;
    }
    // Every extent strictly smaller than the other's.
    bool operator<(const ZblIndex& o) const noexcept {
        for (int i = 0; i < kDims; ++i)
            if (!(ext_[i] < o.ext_[i])) return false;
        return true;
    }
    // Equal extents in every dimension except skip (skip above 7: all).
    bool equal(const ZblIndex& o, unsigned int skip) const noexcept {
        for (unsigned int i = 0; i < kDims; ++i)
            if (i != skip && ext_[i] != o.ext_[i]) return false;
        return true;
    }
    // Conformable: in every dimension the extents are equal or one is 1.
    bool isconf(const ZblIndex& o) const noexcept { return conf_from(o, 0); }
    // The same test on dimensions 2 to 7 only.
    bool matequal(const ZblIndex& o) const noexcept { return conf_from(o, 2); }

    // Shape of a broadcast result: the larger extent in every dimension.
    ZblIndex maxindex(const ZblIndex& o) const noexcept {
        ZblIndex r(*this);
        for (int i = 0; i < kDims; ++i)
            if (o.ext_[i] > r.ext_[i]) r.ext_[i] = o.ext_[i];
        r.update();
        return r;
    }
    // Extents 2..7 become the larger of the two; returns a copy of this.
    ZblIndex maxmatindex(const ZblIndex& o) noexcept {
        for (int i = 2; i < kDims; ++i)
            if (o.ext_[i] > ext_[i]) ext_[i] = o.ext_[i];
        update();
        return *this;
    }
    // Copy whose extent d is the sum of both extents d (shape of a join);
    // d above 7 gives an unchanged copy. A sum beyond the 32-bit range wraps
    // to a negative extent, which checksize() refuses.
    ZblIndex sum(const ZblIndex& o, unsigned int d) const noexcept {
        ZblIndex r(*this);
        if (d < kDims) {
            r.ext_[d] = static_cast<zbllong>(static_cast<zblulong>(ext_[d]) +
                                             static_cast<zblulong>(o.ext_[d]));
            r.update();
        }
        return r;
    }
    // Exchanges extents i and j and strides i and j; the count stays.
    // Dimension numbers outside 0..7 change nothing.
    void swap(zbllong i, zbllong j) noexcept {
        if (i < 0 || i >= kDims || j < 0 || j >= kDims) return;
        fresh();
        exact_ = false;  // the strides no longer follow the extents
        zbllong t = ext_[i];
        ext_[i] = ext_[j];
        ext_[j] = t;
        t = str_[i];
        str_[i] = str_[j];
        str_[j] = t;
    }

    // Entry i modulo extent i of m, truncating (the sign of the entry).
    // An extent of 0 gives 0.
    ZblIndex operator%(const ZblIndex& m) const noexcept {
        ZblIndex r(*this);
        for (int i = 0; i < kDims; ++i) r.ext_[i] = rem(ext_[i], m.ext_[i]);
        r.update();
        return r;
    }

    // Offset of position p in this shape, each coordinate first reduced
    // modulo its extent (larger coordinates wrap cyclically, negative ones
    // contribute negatively). Computed in 32-bit two's complement.
    zbllong value(const ZblIndex& p) const noexcept {
        // Common case first: every coordinate already inside its extent,
        // tested for all eight dimensions at once without a division.
        bool inside = true;
        for (int i = 0; i < kDims; ++i)
            inside &=
                (ext_[i] > 0) & (static_cast<zblulong>(p.ext_[i]) < static_cast<zblulong>(ext_[i]));
        zblulong off = 0, factor = 1;
        if (inside) {
            fresh();
            if (exact_) {
                // Strides are the exact prefix products: no multiply chain.
                for (int i = 0; i < kDims; ++i)
                    off += static_cast<zblulong>(p.ext_[i]) * static_cast<zblulong>(str_[i]);
                return static_cast<zbllong>(off);
            }
            for (int i = 0; i < kDims; ++i) {
                off += static_cast<zblulong>(p.ext_[i]) * factor;
                factor *= static_cast<zblulong>(ext_[i]);
            }
        } else {
            for (int i = 0; i < kDims; ++i) {
                off += static_cast<zblulong>(rem(p.ext_[i], ext_[i])) * factor;
                factor *= static_cast<zblulong>(ext_[i]);
            }
        }
        return static_cast<zbllong>(off);
    }
    // Position of offset k in this shape (the inverse of value for
    // 0 <= k < count); what is left of k after dimension 7 is dropped.
    ZblIndex value(zbllong k) const noexcept {
        ZblIndex p;
        for (int i = 0; i < kDims; ++i) {
            const zbllong e = ext_[i];
            if (e > 0 && k >= 0 && k < e) {
                p.ext_[i] = k;
                k = 0;
            } else {
                p.ext_[i] = rem(k, e);
                k = quot(k, e);
            }
        }
        p.update();
        return p;
    }

    // Odometer step of this position over bound, dimension skip held still
    // (skip outside 0..7 holds none). Dimension 0 runs fastest; a bound
    // extent of 1 or less keeps its coordinate at 0. Returns false once the
    // walk has wrapped to all zeros.
    bool inc(const ZblIndex& bound, zbllong skip) noexcept {
        for (int d = 0; d < kDims; ++d) {
            if (d == skip) continue;
            if (std::int64_t{ext_[d]} < std::int64_t{bound.ext_[d]} - 1) {
                ++ext_[d];
                break;
            }
            ext_[d] = 0;
        }
        update();
        for (int d = 0; d < kDims; ++d)
            if (d != skip && ext_[d] != 0) return true;
        return false;
    }

    // Copy whose first n entries are 0 (entries do not move).
    ZblIndex operator<<(int n) const noexcept {
        ZblIndex r(*this);
        for (int i = 0; i < n && i < kDims; ++i) r.ext_[i] = 0;
        r.update();
        return r;
    }
    // Copy shifted down by n places: entry i is entry i+n, the last n
    // entries are 0. n of 0 or less gives an unchanged copy.
    ZblIndex operator>>(int n) const noexcept {
        if (n <= 0) return *this;
        ZblIndex r(*this);
        for (int i = 0; i < kDims; ++i) r.ext_[i] = (n < kDims - i) ? ext_[i + n] : 0;
        r.update();
        return r;
    }

    // Writes the eight extents, each followed by a blank, and a line end to
    // standard error (standard output belongs to the client protocol).
    void dump() const;

  private:
    // Truncating remainder; a divisor of 0 gives 0 and -1 gives 0 (no trap).
    static zbllong rem(zbllong a, zbllong e) noexcept {
        if (e > 0) {
            if (static_cast<zblulong>(a) < static_cast<zblulong>(e)) return a;
            if (e == 1) return 0;
        }
        if (e == 0 || e == -1) return 0;
        return a % e;
    }
    // Truncating quotient; a divisor of 0 gives 0, -1 negates with wrap.
    static zbllong quot(zbllong a, zbllong e) noexcept {
        if (e == 0) return 0;
        if (e == -1) return static_cast<zbllong>(zblulong{0} - static_cast<zblulong>(a));
        return a / e;
    }
    bool conf_from(const ZblIndex& o, int first) const noexcept {
        for (int i = first; i < kDims; ++i) {
            const zbllong a = ext_[i], b = o.ext_[i];
            if (a != b && a != 1 && b != 1) return false;
        }
        return true;
    }

    void fresh() const noexcept {
        if (stale_) compute();
    }
    void compute() const noexcept;

    zbllong ext_[kDims];          // extents, or the coordinates of a position
    mutable zbllong str_[kDims];  // strides, saturated to the 32-bit range
    mutable std::int64_t count_;  // product of the extents, saturated to 64 bits
    // Strides and count not yet computed for the current extents. The engine
    // runs the array library on one thread, so filling them in a const
    // accessor needs no synchronisation.
    mutable bool stale_;
    // Strides are the exact prefix products of the extents (every extent at
    // least 1, count within 32 bits, no swap since): value() may use them.
    mutable bool exact_;
};

inline void ZblIndex::compute() const noexcept {
    std::int64_t c = 1;
    for (int i = 0; i < kDims; ++i) {
        str_[i] = c > INT32_MAX ? INT32_MAX : (c < INT32_MIN ? INT32_MIN : static_cast<zbllong>(c));
        std::int64_t n;
        if (__builtin_mul_overflow(c, static_cast<std::int64_t>(ext_[i]), &n))
            n = ((c < 0) != (ext_[i] < 0)) ? -INT64_MAX : INT64_MAX;
        c = n;
    }
    count_ = c;
    stale_ = false;
    bool exact = c <= INT32_MAX;
    for (int i = 0; i < kDims; ++i) exact &= ext_[i] >= 1;
    exact_ = exact;
}

inline zbllong ZblIndex::prod(int n) const noexcept {
    if (n > kDims) n = kDims;
    std::int64_t c = 1;
    for (int i = 0; i < n; ++i) {
        c *= ext_[i];  // both factors within 32 bits: no 64-bit overflow
        if (c > INT32_MAX || c < INT32_MIN) {
            // Once beyond the 32-bit range the magnitude can only grow,
            // unless a later extent is 0.
            for (int j = i + 1; j < n; ++j)
                if (ext_[j] == 0) return 0;
            bool neg = c < 0;
            for (int j = i + 1; j < n; ++j)
                if (ext_[j] < 0) neg = !neg;
            return neg ? INT32_MIN : INT32_MAX;
        }
    }
    return static_cast<zbllong>(c);
}

// Walks the broadcast of shapes a and b: the result shape r = a.maxindex(b)
// is visited in increasing offset order and, for each result offset kr,
// f(kr, ka, kb) is called with the offsets of the matching elements of a and
// b. An operand coordinate is the result coordinate modulo the operand's
// extent, so an extent of 1 repeats and a shorter extent cycles (also for
// shapes that are not conformable). The walk does no division per element.
//
// Operands need every extent at least 1 and counts within the engine's
// limit; otherwise nothing is visited and the code is 1. stop is asked
// between columns, once per kStopBlock elements visited: stopped when it said
// stop.
template <class F>
KernelStatus ForEachBroadcast(const ZblIndex& a, const ZblIndex& b, StopTest stop, F&& f) {
    constexpr int D = ZblIndex::kDims;
    const zbllong* ea = a.extents();
    const zbllong* eb = b.extents();
    for (int d = 0; d < D; ++d)
        if (ea[d] < 1 || eb[d] < 1) return KernelStatus(1);
    const ZblIndex r = a.maxindex(b);
    if (a.toobig() || b.toobig() || r.toobig()) return KernelStatus(1);
    const zbllong* er = r.extents();

    zbllong sa[D], sb[D];  // operand strides (fit: counts are within limits)
    zbllong ia[D] = {}, ib[D] = {}, pr[D] = {};
    sa[0] = sb[0] = 1;
    for (int d = 1; d < D; ++d) {
        sa[d] = sa[d - 1] * ea[d - 1];
        sb[d] = sb[d - 1] * eb[d - 1];
    }
    const zbllong n0 = er[0], a0 = ea[0], b0 = eb[0];
    zbllong kr = 0, oa = 0, ob = 0;  // offsets of the current column start
    std::int64_t unasked = 0;        // elements visited since stop was asked
    for (;;) {
        unasked += n0;
        if (unasked > kStopBlock) {
            unasked = 0;
            if (stop()) return kStopped;
        }
        if (a0 == n0 && b0 == n0) {
            for (zbllong i = 0; i < n0; ++i) f(kr + i, oa + i, ob + i);
        } else if (a0 == 1 && b0 == n0) {
            for (zbllong i = 0; i < n0; ++i) f(kr + i, oa, ob + i);
        } else if (a0 == n0 && b0 == 1) {
            for (zbllong i = 0; i < n0; ++i) f(kr + i, oa + i, ob);
        } else {
            zbllong ja = 0, jb = 0;
            for (zbllong i = 0; i < n0; ++i) {
                f(kr + i, oa + ja, ob + jb);
                if (++ja == a0) ja = 0;
                if (++jb == b0) jb = 0;
            }
        }
        kr += n0;
        int d = 1;
        for (; d < D; ++d) {
            if (++pr[d] < er[d]) {
                if (++ia[d] == ea[d]) {
                    ia[d] = 0;
                    oa -= (ea[d] - 1) * sa[d];
                } else {
                    oa += sa[d];
                }
                if (++ib[d] == eb[d]) {
                    ib[d] = 0;
                    ob -= (eb[d] - 1) * sb[d];
                } else {
                    ob += sb[d];
                }
                break;
            }
            pr[d] = 0;
            oa -= ia[d] * sa[d];
            ia[d] = 0;
            ob -= ib[d] * sb[d];
            ib[d] = 0;
        }
        if (d == D) break;
    }
    return kFinished;
}

}  // namespace zbl
