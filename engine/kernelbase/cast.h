// Conversions between the integer and the floating element types.
//
// DoubleToLong is the engine's one checked double-to-integer conversion:
// every conversion of a double to a 32-bit integer goes through it, so that
// NaN and out-of-range values get a defined result instead of undefined
// behaviour. The block forms convert whole element blocks in storage order;
// the array conversions are built on them.
#pragma once

#include <cstdint>

#include "zbltypes.h"

namespace zbl {

// Result of DoubleToLong for NaN, the infinities and values whose truncation
// lies outside the 32-bit signed range.
inline constexpr zbllong kCastInvalid = INT32_MIN;

// Truncation toward zero (2.9 gives 2, -2.9 gives -2); NaN, infinities and
// values whose truncation does not fit in 32 bits give kCastInvalid.
constexpr zbllong DoubleToLong(double x) noexcept {
    // Both bounds are exact doubles; every x strictly between them truncates
    // into [INT32_MIN, INT32_MAX]. NaN fails both comparisons.
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<zbllong>(x);
    return kCastInvalid;
}

// Exact conversion: every 32-bit integer is a double (-1 stays -1.0; the
// integer missing value is not turned into NaN).
constexpr double LongToDouble(zbllong v) noexcept {
    return static_cast<double>(v);
}

// Convert n elements from src to dst in storage order (n of 0 or less
// converts nothing). src and dst must not overlap.
void cast(const zbllong* src, double* dst, std::int64_t n) noexcept;
void cast(const double* src, zbllong* dst, std::int64_t n) noexcept;

}  // namespace zbl
