// Fixed-width types of the engine's data model.
//
// The engine's "long" is a signed 32-bit integer everywhere (array elements,
// file fields, protocol fields), exactly like its "int". Code never uses the
// built-in C++ long for those values; it uses zbllong.
#pragma once

#include <cstdint>

namespace zbl {

using zbllong = std::int32_t;
using zblulong = std::uint32_t;

// Largest element count of one array (counts are computed in 64 bits first).
inline constexpr std::int64_t kMaxElements = INT32_MAX;

}  // namespace zbl
