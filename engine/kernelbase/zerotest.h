// The zero test of the numerical kernels under the caller's tolerance.
//
// With tolerance 0 it is true exactly for +0 and -0, otherwise for
// |x| < tolerance; never for NaN. A kernel takes its tolerance from its
// caller (the array adapters pass the engine's setting, GetZero() of xnan.h)
// and tests with this, so it reads no process-wide state.
#pragma once

#include <cmath>

namespace zbl {

inline bool IsZeroWithin(double x, double tolerance) {
    if (tolerance == 0.0) return x == 0.0;
    return std::fabs(x) < tolerance;
}

}  // namespace zbl
