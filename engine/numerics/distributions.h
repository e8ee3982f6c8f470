// Densities, distribution functions and quantiles of the standard normal,
// Student t, chi-square, F and beta laws, and their layer kernels.
//
// Scalar functions take one point (or probability) and the law's
// parameters and return one double; they never record an error: a point or
// parameter outside the domain gives NaN, 0 or an infinity as stated. The
// distribution functions rest on the incomplete gamma and beta functions of
// special.h (relative tolerance 1e-15), the normal one on erfc, so both
// tails keep their relative precision far out.
//
// Layer kernels (MatPdfn ... MatAtan2) replace every element of one
// rows x cols block x (column-major) by the function's value at that element.
// The parameter blocks a and b each have rows(x) rows or 1 and cols(x)
// columns or 1 (the caller has checked): element (r, c) of x takes the
// parameter at row r mod rows(a) and column c mod cols(a), so a single value
// serves all, a column serves the rows and a row the columns. A law with
// fewer parameters ignores b (and a); unused blocks may be null. The
// parameter blocks are only read (their pointers are not const so that the
// kernels fit the layer driver ZblArray<double>::layernpnp3).
#pragma once

#include <cstdint>

namespace zbl {

// ---- Standard normal -------------------------------------------------------------

// exp(-x^2/2) / sqrt(2 pi); +-Inf give 0.
double NormalPdf(double x);
// Phi(x) = erfc(-x / sqrt 2) / 2: -Inf gives 0, +Inf 1; the lower tail keeps
// its relative precision (Phi(-37) is about 5.7e-300).
double NormalCdf(double x);
// Odeh and Evans (1974), Algorithm AS 70, on y = sqrt(ln(1/t^2)),
// t = min(p, 1 - p) (absolute error below 1.5e-8). p in [0, 1e-12) gives -Inf,
// 1 - p in [0, 1e-12) +Inf, p = 0.5 gives 0, p outside [0, 1] and NaN give NaN.
double NormalQuantile(double p);

// ---- Student t ----------------------------------------------------------------------

// Gamma((df+1)/2) / (Gamma(df/2) sqrt(df pi)) (1 + x^2/df)^(-(df+1)/2);
// df <= 0 or NaN gives NaN; df = +Inf the normal density.
double TPdf(double x, double df);
// I_w(df/2, 1/2) / 2 below 0 and 1 minus it above, w = df / (df + x^2),
// through the incomplete beta with w and 1 - w formed without cancellation.
// df <= 0 or NaN gives NaN; df = +Inf the normal distribution function.
double TCdf(double x, double df);
// Quantile with df truncated to a whole number n: p < 0, p > 1 or df < 1 NaN;
// p in [0, 1e-12) -Inf; 1 - p in [0, 1e-12) +Inf; n = 1 the Cauchy quantile
// and n = 2 the closed form (both without cancellation); n >= 3 Hill's
// (1970, Algorithm 396) start refined by safeguarded Newton steps on TCdf,
// to better than 1e-9 relative (about 1e-13 for moderate n). p <= 0.5 gives a
// value <= 0 (-0 at 0.5).
double TQuantile(double p, double df);

// ---- Chi-square ---------------------------------------------------------------------

// 0 for x <= 0; else x^(df/2-1) e^(-x/2) / (2^(df/2) Gamma(df/2)) through
// Loader's Poisson term, NaN for df <= 0. NaN in x or df gives NaN.
double ChiSquarePdf(double x, double df);
// 0 for x <= 0; else P(df/2, x/2), NaN for df <= 0. NaN in x or df gives NaN.
double ChiSquareCdf(double x, double df);

// ---- F -------------------------------------------------------------------------------

// 0 for x <= 0; else the F density with d1 and d2 degrees of freedom, NaN
// for d1 or d2 <= 0. NaN in any argument gives NaN.
double FPdf(double x, double d1, double d2);
// 0 for x <= 0; else I_z(d1/2, d2/2), z = d1 x / (d1 x + d2), NaN for d1 or
// d2 <= 0. NaN in any argument gives NaN.
double FCdf(double x, double d1, double d2);

// ---- Beta ----------------------------------------------------------------------------

// 0 unless 0 < x < 1, a > 0 and b > 0; else x^(a-1) (1-x)^(b-1) / B(a, b).
// NaN in any argument gives NaN.
double BetaPdf(double x, double a, double b);
// I_x(a, b); x < 0, x > 1, a <= 0, b <= 0 or NaN gives NaN.
double BetaCdf(double x, double a, double b);

// ---- Layer kernels -----------------------------------------------------------------

using LawKernel = void (*)(double* x, std::int64_t rows, std::int64_t cols, double* a,
                           std::int64_t ar, std::int64_t ac, double* b, std::int64_t br,
                           std::int64_t bc);

void MatPdfn(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatPdft(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatPdfc(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatPdff(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatPdfb(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatCdfn(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatCdft(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatCdfc(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatCdff(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatCdfb(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
             std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatQfn(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
            std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
void MatQft(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
            std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
// Chi-square quantile of chi2.h: ChiSquareQuantile(df, p), df from a.
void MatQfc(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
            std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
// F quantile of finv.h: FQuantile(p, d1, d2).
void MatQff(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
            std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);
// The run-time library's atan2(x, y) with y from a: the angle of the point
// (y, x) in (-pi, pi].
void MatAtan2(double* x, std::int64_t rows, std::int64_t cols, double* a, std::int64_t ar,
              std::int64_t ac, double* b, std::int64_t br, std::int64_t bc);

}  // namespace zbl
