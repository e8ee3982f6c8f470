// F quantile routines for whole degrees of freedom.
//
// finv chooses a closed form (m = n = 1, m = 2, n = 2) or a start value
// (Abramowitz and Stegun 26.6.16; the Cornish-Fisher t quantile for one
// degree of freedom on either side) and refines the beta variable by the
// Taylor series of the inverse incomplete beta function (binv), whose
// incomplete beta ratio is that of Bosten and Battiste (remark on CACM
// algorithm 179, dbetai). The normal quantiles are Abramowitz and Stegun
// 26.2.23 (zinv) and Odeh and Evans AS 70 (norppf). The beta routines take
// half the degrees of freedom: their shapes are positive multiples of 1/2,
// for which dlbeta and betadens are exact.
#pragma once

#include <cstdint>

namespace zbl {

// F quantile for the engine: p < 0, p > 1 or NaN (in any argument) NaN;
// 1 - p < 1e-12 +Inf; d1 or d2 below 1 NaN; otherwise finv of the truncated
// degrees of freedom. finv's incomplete beta works to single precision: where
// finv fails (the inversion leaves (0, 1)), where the smaller tail at its
// value misses the wanted one by more than a relative 1e-8, or where the
// degrees of freedom exceed the 32-bit range, the quantile comes from
// safeguarded Newton steps on the F distribution function of
// distributions.h, so no failure value is ever returned as a quantile.
double FQuantile(double p, double d1, double d2);

// The p-quantile of F(m, n): 0 for p = 0; -1 for p < 0, p >= 1, m < 1 or
// n < 1; -2n/m when binv fails.
double finv(std::int64_t m, std::int64_t n, double p);
// Abramowitz and Stegun 26.6.16 first approximation of the F quantile.
double finit(std::int64_t m, std::int64_t n, double p);
// Cornish-Fisher approximation (three terms) of the t quantile.
double tinit(std::int64_t n, double p);
// Abramowitz and Stegun 26.2.23 normal quantile.
double zinv(double p);
// Odeh and Evans AS 70 normal quantile; exactly 0 at 0.5; p must lie in (0, 1).
double norppf(double p);
// ln B(p, q) for p, q positive multiples of 1/2.
double dlbeta(double p, double q);
// Beta density at x for p, q positive multiples of 1/2.
double betadens(double x, double p, double q);
// Incomplete beta ratio I_x(pin, qin) of Bosten and Battiste (single
// precision tolerances eps = 1.19237e-7, sml = 2.93941e-37).
double dbetai(double x, double pin, double qin);
// The x with I_x(p, q) = alpha, from the start x by at most two passes of
// the inverse's Taylor series (orders up to 20); -1 when a term takes the
// estimate out of (0, 1).
double binv(double p, double q, double x, double alpha);

}  // namespace zbl
