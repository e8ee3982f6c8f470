#include "special.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace zbl {

namespace {

// Lanczos coefficients for g = 7, n = 9.
constexpr double kLanczosG = 7.0;
constexpr double kLanczos[9] = {
    0.99999999999980993,     676.5203681218851,     -1259.1392167224028,
    771.32342877765313,      -176.61502916214059,   12.507343278686905,
    -0.13857109526572012,    9.9843695780195716e-6, 1.5056327351493116e-7,
};

// log Gamma(x) for x >= 0.5.
double LogGammaRight(double x) {
    const double z = x - 1.0;
    double a = kLanczos[0];
    const double t = z + kLanczosG + 0.5;
    for (int i = 1; i < 9; ++i) a += kLanczos[i] / (z + i);
    return 0.5 * std::log(2.0 * std::numbers::pi) + (z + 0.5) * std::log(t) - t + std::log(a);
}

}  // namespace

double LogGamma(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return std::numeric_limits<double>::infinity();
    if (x <= 0.0 && x == std::floor(x)) return std::numeric_limits<double>::infinity();
    if (x >= 0.5) return LogGammaRight(x);
    // Reflection: Gamma(x) Gamma(1 - x) = pi / sin(pi x).
    const double s = std::sin(std::numbers::pi * x);
    return std::log(std::numbers::pi / std::fabs(s)) - LogGammaRight(1.0 - x);
}

}  // namespace zbl
