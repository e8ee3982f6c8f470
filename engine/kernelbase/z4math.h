// Guarded mathematics: the run-time library's functions with fixed results
// for NaN, the infinities and arguments outside the domain. They never
// record an error; a domain fault gives the quiet NaN below.
#pragma once

#include <bit>
#include <cstdint>

namespace zbl {

// Quiet NaN returned for arguments outside a function's domain.
inline constexpr double z4DomainNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
// Positive infinity.
inline constexpr double z4PosInf = std::bit_cast<double>(std::uint64_t{0x7FF0000000000000});

// exp; NaN is returned as it is, -Inf gives 0, +Inf gives +Inf.
double z4exp(double x);
// exp(x) - 1 computed without cancellation near 0; NaN gives NaN,
// -Inf gives -1, +Inf gives +Inf.
double z4expm1(double x);
// tanh; NaN is returned as it is, the infinities give -1 and 1.
double z4tanh(double x);
// cosh; NaN is returned as it is, both infinities give +Inf.
double z4cosh(double x);
// asin; outside [-1, 1] (infinities included) the domain NaN.
double z4asin(double x);
// log; negative arguments (and -Inf) give the domain NaN, 0 and -0 give
// -Inf, +Inf gives +Inf, NaN gives NaN.
double z4log(double x);
// log10 with the same rules as z4log.
double z4log10(double x);

}  // namespace zbl
