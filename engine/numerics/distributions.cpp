// Densities, distribution functions and quantiles of the normal, t,
// chi-square, F and beta laws.
// Normal quantile: Odeh and Evans (1974), Algorithm AS 70. t quantile start:
// Hill (1970), Algorithm 396, refined by safeguarded Newton steps.
// Distribution functions: the incomplete gamma and beta of special.cpp.
#include "distributions.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "chi2.h"
#include "finv.h"
#include "rootfind.h"
#include "special.h"
#include "nonfinite.h"

namespace zbl {

namespace {

// Probabilities this close to 0 or 1 give the infinite (or zero) quantile.
constexpr double kQuantileEdge = 1e-12;

// The arguments of a beta variable v = s / (1 + s) given s >= 0: v, 1 - v
// and their logarithms, without cancellation.
struct BetaArguments {
    double v, w, lnv, lnw;  // w = 1 - v
};
BetaArguments FromRatio(double s) {
    const double l = std::log1p(s);
    return {s / (1.0 + s), 1.0 / (1.0 + s), std::log(s) - l, -l};
}

// Two-sided tail P(|T| > |x|) and its complement P(|T| < |x|): the beta
// variable df / (df + x^2) and its complement, without overflow of x^2.
void TTails(double x, double df, double* outer, double* inner) {
    const double ax = std::fabs(x);
    if (ax > std::sqrt(df)) {
        const BetaArguments g = FromRatio((df / ax) / ax);  // v = df / (df + x^2)
        IncompleteBeta(g.v, g.w, g.lnv, g.lnw, 0.5 * df, 0.5, outer, inner);
    } else {
        const BetaArguments g = FromRatio((ax / df) * ax);  // v = x^2 / (df + x^2)
        IncompleteBeta(g.w, g.v, g.lnw, g.lnv, 0.5 * df, 0.5, outer, inner);
    }
}

// Hill's (1970) approximation of the t quantile for the two-sided tail
// probability P2 = 2 q (q <= 0.5), positive.
double HillStart(double p2, double n) {
    const double a = 1.0 / (n - 0.5);
    const double b = 48.0 / (a * a);
    double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
    const double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * std::numbers::pi / 2.0) * n;
    double y = std::pow(d * p2, 2.0 / n);
    if (y > 0.05 + a) {
        // Asymptotic inverse expansion about the normal.
        const double x = NormalQuantile(0.5 * p2);
        y = x * x;
        if (n < 5.0) c += 0.3 * (n - 4.5) * (x + 0.6);
        c = (((0.05 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
        y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
        y = std::expm1(a * y * y);
    } else {
        y = ((1.0 / (((n + 6.0) / (n * y) - 0.089 * d - 0.822) * (n + 2.0) * 3.0) +
              0.5 / (n + 4.0)) *
                 y -
             1.0) *
                (n + 1.0) / (n + 2.0) +
            1.0 / y;
    }
    return std::sqrt(n * y);
}

// The t quantile for n >= 3 degrees of freedom and 0 < p < 1, p != 0.5.
double TQuantileSolve(double p, double n) {
    const double q = p < 0.5 ? p : 1.0 - p;  // one-sided tail, exact for p >= 0.5
    const double inner = std::fabs(2.0 * p - 1.0);
    double start = HillStart(2.0 * q, n);
    if (!(start > 0.0) || !std::isfinite(start)) start = 1.0;
    // Central probabilities by P(|T| < t), tails by P(T > t): each is the
    // smaller of the two and so known to full relative precision.
    const bool central = q > 0.25;
    const double lnTarget = std::log(central ? inner : q);
    auto h = [&](double u, double* slope) {
        const double t = std::exp(u);
        double outer = 0.0, in = 0.0;
        TTails(t, n, &outer, &in);
        const double dens = TPdf(t, n);
        if (central) {
            *slope = 2.0 * t * dens / in;
            return std::log(in) - lnTarget;
        }
        const double tail = 0.5 * outer;
        *slope = t * dens / tail;
        return lnTarget - std::log(tail);
    };
    const double t = std::exp(SolveIncreasingLog(h, std::log(start)));
    return p < 0.5 ? -t : t;
}

// Applies f(x, a, b) to every element of the layer with the parameters of
// its row and column.
template <class F>
void ApplyLaw(double* x, std::int64_t rows, std::int64_t cols, const double* a, std::int64_t ar,
              std::int64_t ac, const double* b, std::int64_t br, std::int64_t bc, F f) {
    static constexpr double kUnused = 0.0;
    if (x == nullptr || rows <= 0 || cols <= 0) return;
    if (a == nullptr || ar <= 0 || ac <= 0) {
        a = &kUnused;
        ar = ac = 1;
    }
    if (b == nullptr || br <= 0 || bc <= 0) {
        b = &kUnused;
        br = bc = 1;
    }
    const bool aByRow = ar != 1, bByRow = br != 1;
    for (std::int64_t c = 0; c < cols; ++c) {
        double* col = x + std::int64_t{c} * rows;
        const double* acol = a + std::int64_t{c % ac} * ar;
        const double* bcol = b + std::int64_t{c % bc} * br;
        for (std::int64_t r = 0; r < rows; ++r) {
            const double av = aByRow ? acol[r % ar] : acol[0];
            const double bv = bByRow ? bcol[r % br] : bcol[0];
            col[r] = f(col[r], av, bv);
        }
    }
}

}  // namespace

// ---- Standard normal -------------------------------------------------------------

double NormalPdf(double x) {
    // 1/sqrt(pi) * 1/sqrt(2)
    return std::exp(-0.5 * x * x) * 0.5641895835477563 * 0.7071067811865476;
}

double NormalCdf(double x) {
    return 0.5 * std::erfc(-x * std::numbers::sqrt2 / 2.0);
}

double NormalQuantile(double p) {
    constexpr double p0 = -0.322232431088, p1 = -1.0, p2 = -0.342242088547, p3 = -0.0204231210245,
                     p4 = -4.53642210148e-05;
    constexpr double q0 = 0.099348462606, q1 = 0.588581570495, q2 = 0.531103462366,
                     q3 = 0.10353775285, q4 = 0.0038560700634;
    if (std::isnan(p) || p < 0.0 || p > 1.0) return kNaN;
    if (p < kQuantileEdge) return -kInf;
    if (1.0 - p < kQuantileEdge) return kInf;
    if (p == 0.5) return 0.0;
    const double t = p > 0.5 ? 1.0 - p : p;
    const double y = std::sqrt(std::log(1.0 / (t * t)));
    const double z = y + ((((y * p4 + p3) * y + p2) * y + p1) * y + p0) /
                             ((((y * q4 + q3) * y + q2) * y + q1) * y + q0);
    return p < 0.5 ? -z : z;
}

// ---- Student t ----------------------------------------------------------------------

double TPdf(double x, double df) {
    if (std::isnan(x) || std::isnan(df) || df <= 0.0) return kNaN;
    if (df == kInf) return NormalPdf(x);
    // 1 / (sqrt(df) B(df/2, 1/2)) * (1 + x^2/df)^(-(df+1)/2)
    const double s = (x / df) * x;
    return std::exp(-LogBeta(0.5 * df, 0.5) - 0.5 * std::log(df) -
                    0.5 * (df + 1.0) * std::log1p(s));
}

double TCdf(double x, double df) {
    if (std::isnan(x) || std::isnan(df) || df <= 0.0) return kNaN;
    if (df == kInf) return NormalCdf(x);
    if (x == -kInf) return 0.0;
    if (x == kInf) return 1.0;
    double outer = 0.0, inner = 0.0;
    TTails(x, df, &outer, &inner);
    return x < 0.0 ? 0.5 * outer : 1.0 - 0.5 * outer;
}

double TQuantile(double p, double df) {
    if (std::isnan(p) || std::isnan(df) || p < 0.0 || p > 1.0 || df < 1.0) return kNaN;
    if (p < kQuantileEdge) return -kInf;
    if (1.0 - p < kQuantileEdge) return kInf;
    if (df == kInf) return NormalQuantile(p);
    const double n = std::trunc(df);
    if (n == 1.0) {
        // tan((p - 1/2) pi) = -cot(pi p), without the cancellation in p - 1/2.
        if (p == 0.5) return 0.0;
        return p < 0.5 ? -1.0 / std::tan(std::numbers::pi * p)
                       : 1.0 / std::tan(std::numbers::pi * (1.0 - p));
    }
    if (n == 2.0) {
        // (2p - 1) sqrt(2) / sqrt(1 - (2p - 1)^2) with 1 - (2p - 1)^2 = 4 p (1 - p).
        return (2.0 * p - 1.0) / std::sqrt(2.0 * p * (1.0 - p));
    }
    if (p == 0.5) return -0.0;
    return TQuantileSolve(p, n);
}

// ---- Chi-square ---------------------------------------------------------------------

double ChiSquarePdf(double x, double df) {
    if (std::isnan(x) || std::isnan(df)) return kNaN;
    if (x <= 0.0) return 0.0;
    if (df <= 0.0) return kNaN;
    if (x == kInf) return 0.0;
    const double k = 0.5 * df, h = 0.5 * x;
    // (x/2)^(k-1) e^(-x/2) / (2 Gamma(k))
    if (k >= 1.0) return 0.5 * PoissonTerm(k - 1.0, h);
    return 0.5 * PoissonTerm(k, h) * k / h;
}

double ChiSquareCdf(double x, double df) {
    if (std::isnan(x) || std::isnan(df)) return kNaN;
    if (x <= 0.0) return 0.0;
    if (df <= 0.0) return kNaN;
    double p = 0.0, q = 0.0;
    IncompleteGamma(0.5 * df, 0.5 * x, &p, &q);
    return p;
}

// ---- F -------------------------------------------------------------------------------

namespace {

// z = d1 x / (d1 x + d2), 1 - z and their logarithms, without overflow of
// d1 x.
BetaArguments FBetaArguments(double x, double d1, double d2) {
    if (x > d2 / d1) {
        const BetaArguments g = FromRatio((d2 / d1) / x);  // v = d2 / (d1 x + d2)
        return {g.w, g.v, g.lnw, g.lnv};
    }
    return FromRatio((d1 / d2) * x);
}

}  // namespace

double FPdf(double x, double d1, double d2) {
    if (std::isnan(x) || std::isnan(d1) || std::isnan(d2)) return kNaN;
    if (x <= 0.0) return 0.0;
    if (d1 <= 0.0 || d2 <= 0.0) return kNaN;
    if (x == kInf) return 0.0;
    const double h1 = 0.5 * d1, h2 = 0.5 * d2;
    const BetaArguments g = FBetaArguments(x, d1, d2);
    // z^h1 (1 - z)^h2 / (x B(h1, h2))
    return std::exp(h1 * g.lnv + h2 * g.lnw - LogBeta(h1, h2)) / x;
}

double FCdf(double x, double d1, double d2) {
    if (std::isnan(x) || std::isnan(d1) || std::isnan(d2)) return kNaN;
    if (x <= 0.0) return 0.0;
    if (d1 <= 0.0 || d2 <= 0.0) return kNaN;
    if (x == kInf) return 1.0;
    const BetaArguments g = FBetaArguments(x, d1, d2);
    double lower = 0.0, upper = 0.0;
    IncompleteBeta(g.v, g.w, g.lnv, g.lnw, 0.5 * d1, 0.5 * d2, &lower, &upper);
    return lower;
}

// ---- Beta ----------------------------------------------------------------------------

double BetaPdf(double x, double a, double b) {
    if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return kNaN;
    if (!(x > 0.0 && x < 1.0 && a > 0.0 && b > 0.0)) return 0.0;
    return std::exp((a - 1.0) * std::log(x) + (b - 1.0) * std::log1p(-x) - LogBeta(a, b));
}

double BetaCdf(double x, double a, double b) {
    double lower = 0.0, upper = 0.0;
    IncompleteBeta(x, 1.0 - x, a, b, &lower, &upper);
    return lower;
}

// ---- Layer kernels -----------------------------------------------------------------

#define ZBL_LAYER_ARGS                                                                            \
    double *x, std::int64_t rows, std::int64_t cols, double *a, std::int64_t ar, std::int64_t ac, \
        double *b, std::int64_t br, std::int64_t bc
#define ZBL_LAYER_PASS x, rows, cols, a, ar, ac, b, br, bc

void MatPdfn(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double, double) { return NormalPdf(v); });
}
void MatPdft(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return TPdf(v, df); });
}
void MatPdfc(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return ChiSquarePdf(v, df); });
}
void MatPdff(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double d1, double d2) { return FPdf(v, d1, d2); });
}
void MatPdfb(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double p, double q) { return BetaPdf(v, p, q); });
}
void MatCdfn(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double, double) { return NormalCdf(v); });
}
void MatCdft(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return TCdf(v, df); });
}
void MatCdfc(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return ChiSquareCdf(v, df); });
}
void MatCdff(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double d1, double d2) { return FCdf(v, d1, d2); });
}
void MatCdfb(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double p, double q) { return BetaCdf(v, p, q); });
}
void MatQfn(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double, double) { return NormalQuantile(v); });
}
void MatQft(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return TQuantile(v, df); });
}
void MatQfc(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double df, double) { return ChiSquareQuantile(df, v); });
}
void MatQff(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double d1, double d2) { return FQuantile(v, d1, d2); });
}
void MatAtan2(ZBL_LAYER_ARGS) {
    ApplyLaw(ZBL_LAYER_PASS, [](double v, double y, double) { return std::atan2(v, y); });
}

#undef ZBL_LAYER_ARGS
#undef ZBL_LAYER_PASS

}  // namespace zbl
