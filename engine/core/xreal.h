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
};

}  // namespace zbl
