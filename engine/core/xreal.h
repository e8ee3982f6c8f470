// The numeric value of the language: ZblReal<double>.
//
// ZblReal<double> is a ZblNumber<double> (xnumber.h) without fields of its
// own; the statistical and numerical methods are its members. Converting
// from any double array copies shape and elements (from a temporary the
// block is taken over), so a conversion never shares a block with its
// source. No virtual destructor: never delete through a base pointer.
#pragma once

#include <type_traits>
#include <utility>

#include "xnumber.h"

namespace zbl {

template <class T>
class ZblReal : public ZblNumber<T> {
    static_assert(std::is_same_v<T, double>, "ZblReal holds double elements");

  public:
    // The default array: shape all ones, no block.
    ZblReal() noexcept = default;
    explicit ZblReal(const ZblIndex& shape) : ZblNumber<T>(shape) {}
    explicit ZblReal(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                     zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : ZblNumber<T>(e0, e1, e2, e3, e4, e5, e6, e7) {}
    // Deep copy of any double array (ZblArray, ZblNumber, ZblReal); from a
    // temporary the block is taken over.
    ZblReal(const ZblArray<T>& src) : ZblNumber<T>(src) {}
    ZblReal(ZblArray<T>&& src) noexcept : ZblNumber<T>(std::move(src)) {}
    // Deep copy of the pointed-to array; a null pointer gives the default
    // array.
    explicit ZblReal(const ZblReal* src) : ZblNumber<T>() {
        if (src != nullptr) this->assignment(*src);
    }
    ZblReal(const ZblReal&) = default;
    ZblReal(ZblReal&&) noexcept = default;
    ~ZblReal() = default;

    ZblReal& operator=(const ZblArray<T>& src) {
        this->assignment(src);
        return *this;
    }
    ZblReal& operator=(ZblArray<T>&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }
    ZblReal& operator=(const ZblReal& src) {
        this->assignment(src);
        return *this;
    }
    ZblReal& operator=(ZblReal&& src) noexcept {
        ZblArray<T>::operator=(std::move(src));
        return *this;
    }

    // ---- descriptive statistics (library zblreductions, moments.cpp) ------
    // dim counts from 0; cond is an optional group array of the same eight
    // extents (group numbers >= 0), with the group rules of the reductions
    // (xnumber.h). After an error the result is a one-element array.

    // Means along dim: sum / extent without groups, sum / count per group
    // (NaN for a group without elements). Errors 10 "mean : dim out of
    // range", 3 "mean : layer(x)<>layer(cond)", 10 "mean : min(cond) < 0",
    // 10 "mean : result too large", 1 when the result cannot be allocated.
    ZblReal mean(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // Sample variances along dim, two passes, divisor count - 1: NaN for a
    // line or group of fewer than two elements. Errors as mean, "var : ...".
    ZblReal var(zbllong dim, const ZblNumber<zbllong>* cond) const;
    // Per layer, the n(1) x n(1) covariance matrix of the layer's columns; with
    // a flag array (same eight extents, 0 = use) a pair of columns uses the
    // rows whose flags are 0 in both. Error 3 "cov : layer(x)<>layer(cond)".
    ZblReal cov(const ZblNumber<zbllong>* cond) const;
    // Column medians (one row); reorders the columns of this array. flag != 0
    // takes the lower middle value of even columns of 100 rows or more.
    ZblReal median(char flag);
    // The same over the numbers only, passing over NaN elements: means and
    // variances along dim (no groups; NaN for a slice without numbers, and
    // for fewer than two in a variance; errors 10 "meannan : dim out of
    // range", "meannan : result too large" and the same for varnan),
    // covariances over the rows where both values are numbers, and column
    // medians of the numbers (the NaNs are moved to the end of each column).
    ZblReal meannan(zbllong dim) const;
    ZblReal varnan(zbllong dim) const;
    ZblReal covnan() const;
    ZblReal medianNaN(char flag);

    // ---- sequences and random numbers (moments.cpp) ----------------------
    // n x 1 column start + i step (each from i), start and step the element 0
    // of this array and of step; n < 1 records 1014 "aseq : n has to be a
    // positive integer".
    ZblReal aseq(zbllong n, const ZblReal* step) const;
    // start, start f, start f^2, ... by repeated multiplication; n < 1
    // records 1014 "mseq : n has to be a positive integer".
    ZblReal mseq(zbllong n, const ZblReal* factor) const;
    // Fills this array in storage order with draws of the generator kind
    // (random.h); a kind without a generator records 13 "random : unknown
    // kind" and changes nothing.
    ZblReal& random(int kind);
    // Seeds the generator of kind (random.h); a NaN or infinite seed records
    // 1014 "randomize : seed must be finite" and keeps the state.
    ZblReal& randomize(int kind, double seed);
};

}  // namespace zbl
