// Special functions of real arguments: plain functions of doubles that give
// NaN outside their domain and never record an error.
//
// The log-gamma and log-beta functions, the scaled Poisson term of Loader,
// the regularised incomplete gamma and beta functions (both tails, each with
// full relative precision where it is the smaller one), the error functions
// and the inverse hyperbolic and guarded elementary functions that the
// element-wise commands apply.
#pragma once

namespace zbl {

// ---- Gamma and beta ----------------------------------------------------------

// Natural logarithm of |Gamma(x)|.
// Lanczos (1964) series with g = 7 and nine coefficients (relative error
// below 1e-15 for x > 0), the reflection formula for x < 0.5.
// Poles (0, -1, -2, ...) give +Inf; NaN gives NaN; +Inf gives +Inf.
double LogGamma(double x);

// The engine's lgamma: ln Gamma(x) for x > 0 only. x <= 0 (and -Inf) gives
// NaN (no reflection); x = 1 and x = 2 give exactly 0; +Inf gives +Inf.
double LogGammaPositive(double x);

// Stirling's remainder ln Gamma(x + 1) - (x + 1/2) ln x + x - ln sqrt(2 pi)
// for x > 0 (Loader 2000): the asymptotic series above 15, the difference
// of logarithms below.
double StirlingError(double x);

// ln B(a, b) = ln Gamma(a) + ln Gamma(b) - ln Gamma(a + b) for a, b > 0,
// with the large arguments' terms combined before they cancel (the
// Stirling remainders of each argument). a or b = 0 gives +Inf; an infinite
// argument with a finite one gives -Inf; negative or NaN arguments NaN.
double LogBeta(double a, double b);

// Loader's (2000) "dpois_raw": lambda^x exp(-lambda) / Gamma(x + 1) for
// x >= 0, lambda >= 0, computed through StirlingError and the deviance
// term bd0 so that large x and lambda keep full relative precision.
double PoissonTerm(double x, double lambda);

// ---- Incomplete gamma and beta -------------------------------------------------

// Regularised incomplete gamma P(a, x) and Q(a, x) = 1 - P(a, x).
// Series for x < a + 1, Lentz's continued fraction otherwise (Numerical
// Recipes, 2nd ed., 6.2), each to a relative tolerance of 1e-15, with the
// front factor x^a e^-x / Gamma(a + 1) of PoissonTerm. The tail that is
// computed directly keeps its relative precision; the other is 1 minus it.
// x < 0, a <= 0 or NaN: both NaN (returns false). x = 0: P = 0; x = +Inf:
// P = 1. A series or fraction that does not converge gives NaN (false).
bool IncompleteGamma(double a, double x, double* p, double* q);

// Regularised incomplete beta I_x(a, b) (lower) and 1 - I_x(a, b) (upper).
// x and y = 1 - x are both passed, so that callers who know 1 - x more
// precisely than the subtraction give it. Lentz's evaluation of the
// continued fraction of Numerical Recipes (2nd ed., 6.4) on the side where
// it converges fast, relative tolerance 1e-15; the front factor through
// LogBeta. x outside [0, 1], a <= 0, b <= 0 or NaN: both NaN (false).
bool IncompleteBeta(double x, double y, double a, double b, double* lower, double* upper);
// The same with ln x and ln y given too, for callers who can form them
// without the rounding of x and y (a ln x is large when a is).
bool IncompleteBeta(double x, double y, double lnx, double lny, double a, double b, double* lower,
                    double* upper);

// ---- Error functions ---------------------------------------------------------

// erf and erfc with full relative precision (erfc is not formed as
// 1 - erf): erf(+-Inf) = +-1, erfc(+Inf) = 0, erfc(-Inf) = 2; NaN gives NaN.
double Erf(double x);
double Erfc(double x);

// ---- Elementary functions with the engine's domain rules ----------------------

// acos; outside [-1, 1] (infinities included) NaN.
double Acos(double x);
// Inverse hyperbolic cosine; x < 1 (and -Inf) NaN, 1 gives 0, +Inf +Inf.
// Exact for large x (no overflow of x*x).
double Acosh(double x);
// Inverse hyperbolic sine; odd, so large negative x keeps its precision;
// +-Inf give +-Inf.
double Asinh(double x);
// Inverse hyperbolic tangent; 1 gives +Inf, -1 gives -Inf, |x| > 1 NaN.
double Atanh(double x);
// log(1 + x) without cancellation near 0; -1 gives -Inf, x < -1 NaN.
double Log1p(double x);

}  // namespace zbl
