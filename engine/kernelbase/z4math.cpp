/*
 * Each function answers some special arguments by comparison first and leaves the rest to its std
 * counterpart; no state is shared.
 */
#include "z4math.h"

#include <cmath>

namespace zbl {

double z4exp(double x) {
    if (std::isnan(x)) return x;
    if (x == -z4PosInf) return 0.0;
    if (x == z4PosInf) return z4PosInf;
    return std::exp(x);
}

double z4expm1(double x) {
    if (x == -z4PosInf) return -1.0;
    if (x == z4PosInf) return z4PosInf;
    // NaN keeps its way through z4exp (the argument itself, minus 1).
    if (std::isnan(x)) return z4exp(x) - 1.0;
    // For x = 1e-20 this gives 1e-20, where exp(x) - 1 would round to 0.
    return std::expm1(x);
}

double z4tanh(double x) {
    if (std::isnan(x)) return x;
    if (x == -z4PosInf) return -1.0;
    if (x == z4PosInf) return 1.0;
    return std::tanh(x);
}

double z4cosh(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return z4PosInf;
    return std::cosh(x);
}

double z4asin(double x) {
    // NaN fails all three comparisons and goes on to std::asin, which returns NaN.
    if (x < -1.0 || x > 1.0 || std::isinf(x)) return z4DomainNaN;
    return std::asin(x);
}

double z4log(double x) {
    if (x < 0.0) return z4DomainNaN;  // -Inf included
    return std::log(x);
}

double z4log10(double x) {
    // -0 and NaN compare false here, so std::log10 answers them.
    if (x < 0.0) return z4DomainNaN;
    return std::log10(x);
}

}  // namespace zbl
