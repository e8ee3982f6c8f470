// The non-finite doubles that kernels return for undefined results and
// compare their arguments with.
#pragma once

#include <limits>

namespace zbl {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace zbl
