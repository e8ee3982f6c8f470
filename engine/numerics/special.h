// Special functions of real arguments: plain functions of doubles that give
// NaN outside their domain and never record an error.
#pragma once

namespace zbl {

// Natural logarithm of |Gamma(x)|.
// Lanczos (1964) series with g = 7 and nine coefficients (relative error
// below 1e-15 for x > 0), the reflection formula for x < 0.5.
// Poles (0, -1, -2, ...) give +Inf; NaN gives NaN; +Inf gives +Inf.
double LogGamma(double x);

}  // namespace zbl
