// Chi-square quantile and the Applied Statistics algorithms beneath it.
//
// Best and Roberts (1975), Algorithm AS 91 (percentage points of the
// chi-square distribution), with Algorithm AS 239 (Shea 1988, incomplete
// gamma integral), AS 241 (Wichura 1988, PPND16 normal quantile), AS 245
// (Macleod 1989, log-gamma) and AS 66 (Hill 1973, normal tail area), each in
// its published form. The routines take their arguments by value and report
// faults through an indicator (0 on success) instead of recording errors.
#pragma once

namespace zbl {

// Chi-square quantile for df degrees of freedom (first) at probability p:
// df < 1, p < 0, p > 1 or NaN give NaN; p < 1e-12 gives 0; 1 - p < 1e-12
// gives +Inf; otherwise AS 91 with g = AS 245 of df/2. Where AS 91 refuses
// the probability (p < 2e-6 or p > 0.999998), fails, or stops more than a
// relative 1e-6 from the root of the exact incomplete gamma (above 2000
// degrees of freedom AS 239 is a normal approximation), the quantile comes
// from safeguarded Newton steps on the incomplete gamma of special.h, so
// the result is never negative. Above kWilsonHilfertyDf degrees of freedom
// the quantile is Wilson and Hilferty's df (1 - c + z sqrt(c))^3, c =
// 2/(9 df), z the normal quantile of p.
double ChiSquareQuantile(double df, double p);
inline constexpr double kWilsonHilfertyDf = 1e9;

// AS 91: the p-quantile of chi-square with v degrees of freedom, given
// g = ln Gamma(v/2). Returns -1 with fault 1 for p outside [2e-6, 0.999998],
// 2 for v <= 0, 3 when AS 239 fails; fault 4 when 20 Taylor steps do not
// reach the relative tolerance 5e-7 (the last value is returned).
double ppchi2(double p, double v, double g, int* fault);
// AS 239: the incomplete gamma integral P(p, x) (shape p); fault 1 and 0
// for x < 0 or p <= 0.
double gammad(double x, double p, int* fault);
// AS 241 PPND16: the normal quantile to about 16 digits; fault 1 and 0 for
// p outside (0, 1).
double ppnd16(double p, int* fault);
// AS 245: ln Gamma(x); fault 1 and 0 for x <= 0, fault 2 and 0 for
// x >= 1e305.
double alngam(double x, int* fault);
// AS 66: the upper (upper true) or lower normal tail area at x.
double alnorm(double x, bool upper);

}  // namespace zbl
