// Numeric arrays: element-wise arithmetic, comparisons and logic.
//
// ZblNumber<T> (T = double or zbllong, the engine's int and long alike) is a
// ZblArray<T> with the operators + - * / % and == != < <= > >=; ZblInteger<T>
// (T = zbllong) adds && and ||. None of the classes adds a field: every
// object is exactly a ZblArray<T>, and converting between them copies (or,
// from a temporary, moves) shape and block. There are no virtual functions
// and no virtual destructor, so an object is never deleted through a pointer
// to a base class.
//
// Every operator pairs the elements of the two operands by position over the
// broadcast shape (in each dimension the larger extent; each operand is read
// at the result position modulo its own extents, so an extent of 1 repeats
// and a shorter extent cycles). When in some dimension both extents differ
// from 1 and from each other, the arithmetic and comparison operators record
// warning 2000 "Dimensions not conformable" and compute the cyclic result all
// the same; && and || never warn. Neither operand changes.
//
// Double arithmetic is IEEE 754 (1/0 = Inf, 0/0 = NaN, % is fmod: the sign of
// the dividend, NaN for a zero divisor). Integer arithmetic wraps around
// modulo 2^32; integer / and % by 0, and the smallest value divided by -1,
// give 0 instead of trapping.
//
// Double comparisons are exact. Infinities order as -Inf < finite < +Inf and
// equal themselves. A NaN equals a NaN and is unordered against everything
// else: with two NaNs ==, <= and >= give 1 and !=, <, > give 0; with exactly
// one NaN only != gives 1. != is always the negation of ==.
//
// Comparisons and logic answer 0 or 1 per element, as ZblNumber<zbllong>
// (comparisons) or ZblInteger<T> (&& and ||).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "xarray.h"
#include "zblerror.h"
#include "zbltypes.h"

namespace zbl {

// ---- element kernels ---------------------------------------------------------
// plus, minus, mult, modu(zbllong), le/leq/neq(zbllong) are in xarray.h.

// Quotient. Integers truncate toward zero; a divisor of 0 and the smallest
// value divided by -1 give 0.
inline double divi(double a, double b) {
    return a / b;
}
inline zbllong divi(zbllong a, zbllong b) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) return 0;
    return a / b;
}
// Floating remainder: the sign of a; NaN for b == 0, for an infinite a and
// for NaN operands.
inline double modu(double a, double b) {
    return std::fmod(a, b);
}

// Double comparisons with the NaN rules above. x != x holds exactly for NaN.
inline zbllong eq(double a, double b) {
    return ((a == b) | ((a != a) & (b != b))) ? 1 : 0;
}
inline zbllong neq(double a, double b) {
    return 1 - eq(a, b);
}
inline zbllong le(double a, double b) {
    return a < b ? 1 : 0;
}
inline zbllong leq(double a, double b) {
    return ((a <= b) | ((a != a) & (b != b))) ? 1 : 0;
}
inline zbllong ge(double a, double b) {
    return a > b ? 1 : 0;
}
inline zbllong geq(double a, double b) {
    return ((a >= b) | ((a != a) & (b != b))) ? 1 : 0;
}

// Integer comparisons on the values as they are.
inline zbllong eq(zbllong a, zbllong b) {
    return a == b ? 1 : 0;
}
inline zbllong ge(zbllong a, zbllong b) {
    return a > b ? 1 : 0;
}
inline zbllong geq(zbllong a, zbllong b) {
    return a >= b ? 1 : 0;
}

// Logical and / or of integers: 1 or 0.
inline zbllong logand(zbllong a, zbllong b) {
    return (a != 0 && b != 0) ? 1 : 0;
}
inline zbllong logor(zbllong a, zbllong b) {
    return (a != 0 || b != 0) ? 1 : 0;
}

// ---- ZblNumber ---------------------------------------------------------------

template <class T>
class ZblNumber : public ZblArray<T> {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, zbllong>,
                  "numeric arrays hold double or zbllong elements");

  public:
    // The default array: shape all ones, no block.
    ZblNumber() noexcept = default;
    // A block of zeros for the shape (an empty shape records error 1 and
    // leaves the array without a block).
    explicit ZblNumber(const ZblIndex& shape) : ZblArray<T>(shape) {}
    explicit ZblNumber(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                       zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : ZblArray<T>(e0, e1, e2, e3, e4, e5, e6, e7) {}
    // Deep copy of an array; from a temporary the block is taken over.
    ZblNumber(const ZblArray<T>& src) : ZblArray<T>(src) {}
    ZblNumber(ZblArray<T>&& src) noexcept : ZblArray<T>(std::move(src)) {}
    ZblNumber(const ZblNumber&) = default;
    ZblNumber(ZblNumber&&) noexcept = default;
    ~ZblNumber() = default;

    // Whole-array assignment: a deep copy (nothing happens on
    // self-assignment); from a temporary the block is taken over.
    ZblNumber& operator=(const ZblArray<T>& src) {
        this->assignment(src);
        return *this;
    }
    ZblNumber& operator=(ZblArray<T>&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }
    ZblNumber& operator=(const ZblNumber& src) {
        this->assignment(src);
        return *this;
    }
    ZblNumber& operator=(ZblNumber&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }

    // Element-wise arithmetic (the * is element by element, not the matrix
    // product).
    ZblNumber operator+(const ZblNumber& y) const {
        return Combine<T>(y, [](T a, T b) { return plus(a, b); });
    }
    ZblNumber operator-(const ZblNumber& y) const {
        return Combine<T>(y, [](T a, T b) { return minus(a, b); });
    }
    ZblNumber operator*(const ZblNumber& y) const {
        return Combine<T>(y, [](T a, T b) { return mult(a, b); });
    }
    ZblNumber operator/(const ZblNumber& y) const {
        return Combine<T>(y, [](T a, T b) { return divi(a, b); });
    }
    ZblNumber operator%(const ZblNumber& y) const {
        return Combine<T>(y, [](T a, T b) { return modu(a, b); });
    }

    // Element-wise comparisons: 0 or 1 per element.
    ZblNumber<zbllong> operator==(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return eq(a, b); });
    }
    ZblNumber<zbllong> operator!=(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return neq(a, b); });
    }
    ZblNumber<zbllong> operator<(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return le(a, b); });
    }
    ZblNumber<zbllong> operator<=(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return leq(a, b); });
    }
    ZblNumber<zbllong> operator>(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return ge(a, b); });
    }
    ZblNumber<zbllong> operator>=(const ZblNumber& y) const {
        return Combine<zbllong>(y, [](T a, T b) { return geq(a, b); });
    }

    // ---- reductions along one dimension (library zblreductions) ----------
    // dim counts from 0 (0: down the rows, one result per column). cond is
    // an optional group array of the same eight extents holding group
    // numbers >= 0; with G = max(cond) + 1 (1 without cond) the grouped
    // reductions return the shape of this array with extent G along dim,
    // cell g of a line holding the result of the line's elements of group g.
    // Argument faults record error 10 or 3 and give a one-element array; a
    // result that cannot be allocated records error 1. Without elements
    // there is no error: lines of extent 0 along dim are empty groups, and
    // with no lines at all the result is the reduced shape without a block.
    // The rules in full are with the definitions in engine/reductions/.

    // Sum (from +0) and product (from 1) per line and group, in increasing
    // index along dim; no test for NaN.
    ZblNumber sum(zbllong dim, const ZblNumber<zbllong>* cond) const;
    ZblNumber mul(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // Running sum and product per line and group: the shape of this array.
    ZblNumber cumsum(zbllong dim, const ZblNumber<zbllong>* cond) const;
    ZblNumber cummul(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // The same without groups, passing over NaN elements (which stay NaN in
    // the running forms).
    ZblNumber sumnan(zbllong dim) const;
    ZblNumber mulnan(zbllong dim) const;
    ZblNumber cumsumnan(zbllong dim) const;
    ZblNumber cummulnan(zbllong dim) const;
    // Largest / smallest non-NaN element per line and group; the missing
    // value (NaN, -1 for integers) where a group has none.
    ZblNumber maximum(zbllong dim, const ZblNumber<zbllong>* cond) const;
    ZblNumber minimum(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // 1-based index along dim of the first element that maximum / minimum
    // picks; a group of NaNs only gives its first NaN, an empty group 0.
    ZblNumber<zbllong> maxind(zbllong dim, const ZblNumber<zbllong>* cond) const;
    ZblNumber<zbllong> minind(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // This array becomes the minimum (which == 0) or maximum (any other
    // which) of x along dim, starting from index 0 and replaced only by a
    // strictly better element (no NaN test); x may be this array. Returns a
    // copy.
    ZblNumber extreme(const ZblNumber& x, int dim, int which);

    // ---- binning, WARPing, grids, neighbours (library zblreductions) ----
    // Defined for double only; the rules in full are with the definitions
    // in engine/reductions/ (binning.cpp, warping.cpp, grid.cpp,
    // neighbours.cpp). Failures are recorded in globalError and leave the
    // output arrays untouched (or give a one-element array).

    // Bins of the rows of this n x p array: xb (n x p) gets
    // floor((x - origin) / delta) per column, yb (n x (1 + q)) the count and
    // the sums of y's q columns per bin in the row of its first occurrence,
    // zeros in the later rows of the same bin. y may be null (q = 0).
    void bindata(ZblNumber delta, ZblNumber origin, const ZblNumber* y, ZblNumber<zbllong>* xb,
                 ZblNumber* yb) const;
    // WARPing convolution of the bin values in this array (n x q) at the
    // bins x (n x p) with the kernel offsets wx (m x p), weights wy (m) and
    // the antisymmetry mask sym (1 x 1) over the grid of bins: xc the grid
    // (G x p), yc the sums (G x q), flags the cells reached through kernel
    // row 0 unmirrored (G x 1).
    void conv(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& wx, const ZblNumber& wy,
              const ZblNumber<zbllong>* sym, ZblNumber<zbllong>* xc, ZblNumber* yc,
              ZblNumber<zbllong>* flags) const;
    // Every point of the regular grid with origins this (p x 1), steps h
    // and point counts n, one per row, the first dimension fastest.
    ZblNumber grid(const ZblNumber& h, const ZblNumber<zbllong>& n) const;
    // 1-based rows of this array nearest (squared Euclidean distance) to
    // each row of xest, k per row, nearest first, per layer.
    ZblNumber<zbllong> mknn(zbllong k, const ZblNumber& xest) const;

  private:
    // Records warning 2000 for operands that are not conformable, then
    // applies the kernel over the broadcast shape.
    template <class R, class F>
    ZblArray<R> Combine(const ZblNumber& y, F f) const {
        if (!this->shape().isconf(y.shape())) globalWarning.Set(kWarnNotConformable, nullptr);
        return this->template zip<R>(y, f);
    }
};

// ---- ZblInteger --------------------------------------------------------------

template <class T>
class ZblInteger : public ZblNumber<T> {
    static_assert(std::is_same_v<T, zbllong>, "integer arrays hold zbllong elements");

  public:
    // No default constructor: an integer array always starts from a shape or
    // a source.
    explicit ZblInteger(const ZblIndex& shape) : ZblNumber<T>(shape) {}
    explicit ZblInteger(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                        zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : ZblNumber<T>(e0, e1, e2, e3, e4, e5, e6, e7) {}
    ZblInteger(const ZblArray<T>& src) : ZblNumber<T>(src) {}
    ZblInteger(ZblArray<T>&& src) noexcept : ZblNumber<T>(std::move(src)) {}
    ZblInteger(const ZblInteger&) = default;
    ZblInteger(ZblInteger&&) noexcept = default;
    ~ZblInteger() = default;

    ZblInteger& operator=(const ZblArray<T>& src) {
        this->assignment(src);
        return *this;
    }
    ZblInteger& operator=(ZblArray<T>&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }
    ZblInteger& operator=(const ZblInteger& src) {
        this->assignment(src);
        return *this;
    }
    ZblInteger& operator=(ZblInteger&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }

    // Element-wise logical and / or: 1 or 0 per element. Both operands are
    // evaluated completely (no short circuit); no conformability warning.
    ZblInteger operator&&(const ZblInteger& y) const {
        return ZblInteger(this->tfunctt(y, [](T a, T b) { return logand(a, b); }));
    }
    ZblInteger operator||(const ZblInteger& y) const {
        return ZblInteger(this->tfunctt(y, [](T a, T b) { return logor(a, b); }));
    }
};

}  // namespace zbl
