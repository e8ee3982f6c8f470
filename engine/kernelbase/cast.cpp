/*
 * Converts whole blocks by applying the header's scalar conversions element by element.
 */
#include "cast.h"

namespace zbl {

void cast(const zbllong* __restrict src, double* __restrict dst, std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) dst[i] = LongToDouble(src[i]);
}

void cast(const double* __restrict src, zbllong* __restrict dst, std::int64_t n) noexcept {
    // NaN and -2147483648.0 both give INT32_MIN, indistinguishable in dst.
    for (std::int64_t i = 0; i < n; ++i) dst[i] = DoubleToLong(src[i]);
}

}  // namespace zbl
