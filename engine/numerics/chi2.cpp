// Chi-square quantile: Best and Roberts (1975), Algorithm AS 91; the
// incomplete gamma integral of AS 239, the normal quantile of AS 241
// (PPND16), the log-gamma of AS 245 and the normal tail of AS 66.
#include "chi2.h"

#include <cmath>
#include <limits>

#include "rootfind.h"
#include "special.h"
#include "nonfinite.h"

namespace zbl {

// Returns the normal area above x when upper is set, otherwise below it. The upper tail of |x| is
// computed and symmetry does the rest: x = -1 with upper false becomes z = 1 with up true, giving
// about 0.1587 directly.
double alnorm(double x, bool upper) {
    constexpr double ltone = 7.0, utzero = 18.66, con = 1.28;
    constexpr double p = 0.398942280444, q = 0.39990348504, r = 0.398942280385;
    constexpr double a1 = 5.75885480458, a2 = 2.62433121679, a3 = 5.92885724438;
    constexpr double b1 = -29.8213557807, b2 = 48.6959930692;
    constexpr double c1 = -3.8052e-8, c2 = 3.98064794e-4, c3 = -0.151679116635, c4 = 4.8385912808,
                     c5 = 0.742380924027, c6 = 3.99019417011;
    constexpr double d1 = 1.00000615302, d2 = 1.98615381364, d3 = 5.29330324926,
                     d4 = -15.1508972451, d5 = 30.789933034;
    bool up = upper;
    double z = x;
    if (z < 0.0) {
        up = !up;
        z = -z;
    }
    double result = 0.0;
    // Past these bounds the tail stays 0, so the result is exactly 0 or 1. A tail that is returned
    // itself is followed out to 18.66; one that is subtracted from 1 is dropped after 7.
    if (z <= ltone || (up && z <= utzero)) {
        const double y = 0.5 * z * z;
        if (z > con) {
            result =
                r * std::exp(-y) /
                (z + c1 +
                 d1 / (z + c2 + d2 / (z + c3 + d3 / (z + c4 + d4 / (z + c5 + d5 / (z + c6))))));
        } else {
            result = 0.5 - z * (p - q * y / (y + a1 + b1 / (y + a2 + b2 / (y + a3))));
        }
    }
    if (!up) result = 1.0 - result;
    return result;
}

// Log-gamma for positive x, by rational approximations below 1.5, 4 and 12 and by Stirling's
// formula above. fault is 0 on success, 1 for x <= 0, and 2 for NaN or x from 1e305 on; both
// failures return 0, so only fault tells them from a true zero.
double alngam(double xvalue, int* fault) {
    constexpr double alr2pi = 0.918938533204673;
    constexpr double r1[9] = {-2.66685511495, -24.4387534237, -21.9698958928,
                              11.1667541262,  3.13060547623,  0.607771387771,
                              11.9400905721,  31.4690115749,  15.2346874070};
    constexpr double r2[9] = {-78.3359299449, -142.046296688, 137.519416416,
                              78.6994924154,  4.16438922228,  47.0668766060,
                              313.399215894,  263.505074721,  43.3400022514};
    constexpr double r3[9] = {-2.12159572323e5, 2.30661510616e5,  2.74647644705e4,
                              -4.02621119975e4, -2.29660729780e3, -1.16328495004e5,
                              -1.46025937511e5, -2.42357409629e4, -5.70691009324e2};
    constexpr double r4[5] = {0.279195317918525, 0.4917317610505968, 0.0692910599291889,
                              3.350343815022304, 6.012459259764103};
    constexpr double xlge = 5.10e6, xlgst = 1.0e305;
    double x = xvalue;
    *fault = 2;
    if (!(x < xlgst)) return 0.0;  // NaN too
    *fault = 1;
    if (x <= 0.0) return 0.0;
    *fault = 0;
    if (x < 1.5) {
        double result = 0.0, y = 0.0;
        // Below 0.5 the identity lnGamma(x) = lnGamma(x + 1) - ln x moves the argument up, and x
        // itself stays the factor of the fraction. From 0.5 on, the factor becomes x - 1, which
        // makes the result exactly 0 at x = 1.
        if (x < 0.5) {
            result = -std::log(x);
            y = x + 1.0;
            if (y == 1.0) return result;  // x below the machine epsilon
        } else {
            y = x;
            x = (x - 0.5) - 0.5;
        }
        return result + x * ((((r1[4] * y + r1[3]) * y + r1[2]) * y + r1[1]) * y + r1[0]) /
                            ((((y + r1[8]) * y + r1[7]) * y + r1[6]) * y + r1[5]);
    }
    if (x < 4.0) {
        // The factor x - 2 gives the exact zero of the log-gamma at x = 2.
        const double y = (x - 1.0) - 1.0;
        return y * ((((r2[4] * x + r2[3]) * x + r2[2]) * x + r2[1]) * x + r2[0]) /
               ((((x + r2[8]) * x + r2[7]) * x + r2[6]) * x + r2[5]);
    }
    if (x < 12.0) {
        return ((((r3[4] * x + r3[3]) * x + r3[2]) * x + r3[1]) * x + r3[0]) /
               ((((x + r3[8]) * x + r3[7]) * x + r3[6]) * x + r3[5]);
    }
    const double y = std::log(x);
    double result = x * (y - 1.0) - 0.5 * y + alr2pi;
    // The correction of about 1/(12x) no longer matters here: at 5.1e6 it is near 1.6e-8 against a
    // result near 7.4e7.
    if (x > xlge) return result;
    const double x1 = 1.0 / x;
    const double x2 = x1 * x1;
    return result + x1 * ((r4[2] * x2 + r4[1]) * x2 + r4[0]) / ((x2 + r4[4]) * x2 + r4[3]);
}

// Normal quantile of the lower-tail probability p: a central fraction for p within 0.425 of one
// half, and two tail fractions beyond that. fault is 1, with result 0, unless 0 < p < 1.
double ppnd16(double p, int* fault) {
    constexpr double split1 = 0.425, split2 = 5.0, const1 = 0.180625, const2 = 1.6;
    constexpr double a[8] = {3.387132872796366608,  133.14166789178437745, 1971.5909503065514427,
                             13731.693765509461125, 45921.953931549871457, 67265.770927008700853,
                             33430.575583588128105, 2509.0809287301226727};
    constexpr double b[8] = {1.0,
                             42.313330701600911252,
                             687.1870074920579083,
                             5394.1960214247511077,
                             21213.794301586595867,
                             39307.89580009271061,
                             28729.085735721942674,
                             5226.495278852545925};
    constexpr double c[8] = {1.42343711074968357734,   4.6303378461565452959,
                             5.7694972214606914055,    3.64784832476320460504,
                             1.27045825245236838258,   0.24178072517745061177,
                             0.0227238449892691845833, 7.7454501427834140764e-4};
    constexpr double d[8] = {1.0,
                             2.05319162663775882187,
                             1.6763848301838038494,
                             0.68976733498510000455,
                             0.14810397642748007459,
                             0.0151986665636164571966,
                             5.475938084995344946e-4,
                             1.05075007164441684324e-9};
    constexpr double e[8] = {6.6579046435011037772,     5.4637849111641143699,
                             1.7848265399172913358,     0.29656057182850489123,
                             0.026532189526576123093,   0.0012426609473880784386,
                             2.71155556874348757815e-5, 2.01033439929228813265e-7};
    constexpr double f[8] = {1.0,
                             0.59983220655588793769,
                             0.13692988092273580531,
                             0.0148753612908506148525,
                             7.868691311456132591e-4,
                             1.8463183175100546818e-5,
                             1.4215117583164458887e-7,
                             2.04426310338993978564e-15};
    auto poly = [](const double* k, double x) {
        return ((((((k[7] * x + k[6]) * x + k[5]) * x + k[4]) * x + k[3]) * x + k[2]) * x + k[1]) *
                   x +
               k[0];
    };
    *fault = 0;
    const double q = p - 0.5;
    if (std::fabs(q) <= split1) {
        // r runs from 0 at the edges of the central range to 0.180625 = 0.425 squared at p = 0.5.
        // The factor q makes the result odd about p = 0.5, where it is exactly 0.
        const double r = const1 - q * q;
        return q * poly(a, r) / poly(b, r);
    }
    // Only the smaller tail is evaluated; the sign of q is put back at the end.
    double r = q < 0.0 ? p : 1.0 - p;
    // Catches p = 0, p = 1, values outside [0, 1] and NaN before the logarithm is taken.
    if (!(r > 0.0)) {
        *fault = 1;
        return 0.0;
    }
    r = std::sqrt(-std::log(r));
    double value = 0.0;
    // The switch at 5 corresponds to a tail probability of exp(-25), about 1.4e-11.
    if (r <= split2) {
        r -= const2;
        value = poly(c, r) / poly(d, r);
    } else {
        r -= split2;
        value = poly(e, r) / poly(f, r);
    }
    return q < 0.0 ? -value : value;
}

// Regularized lower incomplete gamma integral at x with shape p. fault is 1, with result 0, for a
// shape <= 0, a negative x or a continued fraction that does not settle.
double gammad(double x, double p, int* fault) {
    constexpr double oflo = 1.0e37, tol = 1.0e-14, xbig = 1.0e8, plimit = 1000.0, elimit = -88.0;
    if (p <= 0.0 || x < 0.0) {
        *fault = 1;
        return 0.0;
    }
    *fault = 0;
    if (x == 0.0) return 0.0;
    if (p > plimit) {
        // Wilson and Hilferty's normal approximation.
        const double pn1 = 3.0 * std::sqrt(p) * (std::cbrt(x / p) + 1.0 / (9.0 * p) - 1.0);
        return alnorm(pn1, false);
    }
    if (x > xbig) return 1.0;
    int f = 0;
    // In this range each term ratio x / (p + k) is below 1, so the series terms shrink from the
    // start.
    if (x <= 1.0 || x < p) {
        // Pearson's series.
        double arg = p * std::log(x) - x - alngam(p + 1.0, &f);
        double c = 1.0, value = 1.0, a = p;
        do {
            a += 1.0;
            c *= x / a;
            value += c;
        } while (c > tol);
        // Prefactor and sum are joined as logarithms, so that tiny results end as 0 below
        // exp(-88). For p = 1 and x = 1 the sum is e - 1 = 1.718 and the prefactor exp(-1), giving
        // 0.632.
        arg += std::log(value);
        return arg >= elimit ? std::exp(arg) : 0.0;
    }
    // Continued fraction, rescaled when its terms grow large.
    double arg = p * std::log(x) - x - alngam(p, &f);
    double a = 1.0 - p, b = a + x + 1.0, c = 0.0;
    // pn1/pn2 and pn3/pn4 are two successive convergents, numerator over denominator; the loop
    // forms the next pair from them by the three-term recurrence.
    double pn1 = 1.0, pn2 = x, pn3 = x + 1.0, pn4 = x * b;
    double value = pn3 / pn4;
    for (;;) {
        a += 1.0;
        b += 2.0;
        c += 1.0;
        const double an = a * c;
        const double pn5 = b * pn3 - an * pn1;
        const double pn6 = b * pn4 - an * pn2;
        // A zero denominator yields no convergent, so the convergence test is skipped for that
        // round and the recurrence goes on.
        if (std::fabs(pn6) > 0.0) {
            const double rn = pn5 / pn6;
            if (std::fabs(value - rn) <= std::fmin(tol, tol * rn)) break;
            value = rn;
        }
        pn1 = pn3;
        pn2 = pn4;
        pn3 = pn5;
        pn4 = pn6;
        // Dividing all four terms by the same number leaves every later ratio unchanged and keeps
        // the recurrence from overflowing.
        if (std::fabs(pn5) >= oflo) {
            pn1 /= oflo;
            pn2 /= oflo;
            pn3 /= oflo;
            pn4 /= oflo;
        }
        if (!std::isfinite(pn5) || c > 1e6) {
            *fault = 1;  // no convergence (only for arguments outside the routine's use)
            return 0.0;
        }
    }
    // The fraction gives the upper tail, hence the subtraction from 1; a tail below exp(-88)
    // counts as 0.
    arg += std::log(value);
    return arg >= elimit ? 1.0 - std::exp(arg) : 1.0;
}

// Chi-square quantile for lower-tail probability p and v degrees of freedom, where g must be
// lnGamma(v/2). One of three starting values is refined by Taylor steps. fault: 1 for p out of
// range, 2 for v not positive, 3 when the incomplete gamma failed (all three return -1), 4 when 20
// steps were not enough.
double ppchi2(double p, double v, double g, int* fault) {
    constexpr double e = 0.5e-6, aa = 0.6931471806, pmin = 0.000002, pmax = 0.999998;
    constexpr double c1 = 0.01, c2 = 0.222222, c3 = 0.32, c4 = 0.4, c5 = 1.24, c6 = 2.2, c7 = 4.67,
                     c8 = 6.66, c9 = 6.73, c10 = 13.32, c11 = 60.0, c12 = 70.0, c13 = 84.0,
                     c14 = 105.0, c15 = 120.0, c16 = 127.0, c17 = 140.0, c18 = 175.0, c19 = 210.0,
                     c20 = 252.0, c21 = 264.0, c22 = 294.0, c23 = 346.0, c24 = 420.0, c25 = 462.0,
                     c26 = 606.0, c27 = 672.0, c28 = 707.0, c29 = 735.0, c30 = 889.0, c31 = 932.0,
                     c32 = 966.0, c33 = 1141.0, c34 = 1182.0, c35 = 1278.0, c36 = 1740.0,
                     c37 = 2520.0, c38 = 5040.0;
    // Written as a negated range test so that NaN is refused too.
    if (!(p >= pmin && p <= pmax)) {
        *fault = 1;
        return -1.0;
    }
    if (!(v > 0.0)) {
        *fault = 2;
        return -1.0;
    }
    *fault = 0;
    const double xx = 0.5 * v;
    const double c = xx - 1.0;
    double ch = 0.0;
    // Near zero only the leading term of the integral matters, and it can be inverted directly.
    // For v = 2 and p = 0.1 the start is 0.1 * 2 = 0.2, while the quantile is 0.2107.
    if (v < -c5 * std::log(p)) {
        // Starting approximation for small chi-square.
        ch = std::pow(p * xx * std::exp(g + xx * aa), 1.0 / xx);
        // So small a value is returned unrefined; this also keeps an underflowed 0 away from
        // log(ch) below.
        if (ch < e) return ch;
    } else if (v <= c3) {
        // Starting approximation for v <= 0.32.
        ch = c4;
        // The iteration works with the logarithm of the upper tail and stops once ch changes by at
        // most 1 percent, since it only supplies a start.
        const double a = std::log(1.0 - p);
        double q = 0.0;
        do {
            q = ch;
            const double p1 = 1.0 + ch * (c7 + ch);
            const double p2 = ch * (c9 + ch * (c8 + ch));
            const double t = -0.5 + (c7 + 2.0 * ch) / p1 - (c9 + ch * (c10 + 3.0 * ch)) / p2;
            ch -= (1.0 - std::exp(a + g + 0.5 * ch + c * aa) * p2 / p1) / t;
        } while (std::fabs(q / ch - 1.0) > c1);
    } else {
        // Wilson and Hilferty's estimate; p has been tested above.
        int f = 0;
        // The cube root of chi-square over v is nearly normal with mean 1 - p1 and variance p1.
        // For v = 10 and p = 0.5, x is 0 and ch = 10 * 0.97778^3, about 9.35, against a median of
        // 9.342.
        const double x = ppnd16(p, &f);
        const double p1 = c2 / v;
        ch = v * std::pow(x * std::sqrt(p1) + 1.0 - p1, 3);
        // Starting approximation for p tending to 1.
        if (ch > c6 * v + 6.0) ch = -2.0 * (std::log(1.0 - p) - c * std::log(0.5 * ch) + g);
    }
    // Seven-term Taylor steps, each with the incomplete gamma of AS 239.
    for (int iter = 0; iter < 20; ++iter) {
        const double q = ch;
        const double p1 = 0.5 * ch;
        int f = 0;
        // p2 is the probability still missing at ch: positive when ch is too small, which makes t
        // and the step positive.
        const double p2 = p - gammad(p1, xx, &f);
        if (f != 0) {
            *fault = 3;
            return -1.0;
        }
        // The exponential is the reciprocal of the chi-square density at ch, so t is the plain
        // Newton step. The terms s1 to s6 add the higher orders and fade as t goes to 0.
        const double t = p2 * std::exp(xx * aa + g + p1 - c * std::log(ch));
        const double b = t / ch;
        const double a = 0.5 * t - b * c;
        const double s1 = (c19 + a * (c17 + a * (c14 + a * (c13 + a * (c12 + c11 * a))))) / c24;
        const double s2 = (c24 + a * (c29 + a * (c32 + a * (c33 + c35 * a)))) / c37;
        const double s3 = (c19 + a * (c25 + a * (c28 + c31 * a))) / c37;
        const double s4 = (c20 + a * (c27 + c34 * a) + c * (c22 + a * (c30 + c36 * a))) / c38;
        const double s5 = (c13 + c21 * a + c * (c18 + c26 * a)) / c37;
        const double s6 = (c15 + c * (c23 + c16 * c)) / c38;
        ch += t * (1.0 + 0.5 * t * s1 -
                   b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
        // Converged when the relative change is at most 0.5e-6, a bound on the last step and not
        // on the error; hence the separate check in As91Holds.
        if (std::fabs(q / ch - 1.0) <= e) return ch;
    }
    *fault = 4;
    // The last iterate is still returned with fault 4, because the caller can use it as a start.
    return ch;
}

namespace {

// The quantile by safeguarded Newton steps on P(df/2, x/2) = p, working on
// the smaller tail so that both ends keep their relative precision.
double ChiSquareQuantileSolve(double df, double p, double start) {
    const double a = 0.5 * df;
    const bool upper = p > 0.5;
    // Matching the logarithm of the tail makes the solver aim at relative accuracy, even for a
    // very small tail.
    const double lnTarget = std::log(upper ? 1.0 - p : p);
    // h is a function of u = ln x, which keeps x positive whatever step is taken. It must increase
    // in u.
    auto h = [&](double u, double* slope) {
        const double x = std::exp(u);
        double lower = 0.0, up = 0.0;
        IncompleteGamma(a, 0.5 * x, &lower, &up);
        // d/du of the tail: x times the density; the density of x is
        // (x/2)^(a-1) e^(-x/2) / (2 Gamma(a)) = a PoissonTerm(a, x/2) / x.
        const double xdens = a * PoissonTerm(a, 0.5 * x);
        // The upper tail falls as x grows, so the difference is taken the other way round; value
        // and slope then have the same sense in both branches.
        if (upper) {
            *slope = xdens / up;
            return lnTarget - std::log(up);
        }
        *slope = xdens / lower;
        return std::log(lower) - lnTarget;
    };
    // The logarithm needs a positive finite start. A failed value such as -1, or NaN, is replaced
    // by df, the mean of the distribution.
    if (!(start > 0.0) || !std::isfinite(start)) start = df;
    return std::exp(SolveIncreasingLog(h, std::log(start)));
}

// True when AS 91's value is the quantile to its own relative tolerance
// (with room): the smaller tail at ch differs from the wanted one by less
// than the change that a relative step of 1e-6 in ch makes. Above 1000
// degrees of freedom AS 239 falls back on a normal approximation, and AS 91
// then converges on that approximation's root, off by up to 2e-5.
bool As91Holds(double df, double p, double ch) {
    // A starting power that underflowed to 0 is accepted as the quantile; there is no relative
    // step to measure at 0.
    if (ch == 0.0) return true;
    const double a = 0.5 * df;
    double lower = 0.0, upper = 0.0;
    IncompleteGamma(a, 0.5 * ch, &lower, &upper);
    const double residual = p > 0.5 ? upper - (1.0 - p) : lower - p;
    // a * PoissonTerm is x times the density, the tail's change per relative step in ch. With df =
    // 2 and ch = 2 it is exp(-1), so a residual up to about 3.7e-7 passes.
    return std::fabs(residual) <= 1e-6 * a * PoissonTerm(a, 0.5 * ch);
}

}  // namespace

// Quantile for df >= 1 and p in [0, 1]; anything else gives NaN. Very large df uses a closed form.
// Otherwise the result of ppchi2 is returned if As91Holds confirms it, and if not the Newton
// solver finishes the work.
double ChiSquareQuantile(double df, double p) {
    if (std::isnan(df) || std::isnan(p) || df < 1.0 || p < 0.0 || p > 1.0) return kNaN;
    // Probabilities within 1e-12 of an end map to the ends of the range. These tests come before
    // the one for infinite df, so p = 0 gives 0 even there.
    if (p < 1e-12) return 0.0;
    if (1.0 - p < 1e-12) return kInf;
    if (df == kInf) return kNaN;
    int fault = 0;
    if (df > kWilsonHilfertyDf) {
        // The incomplete gamma loses its digits there, and AS 91's Taylor
        // step cancels to nothing (0 times an overflowed scale); the cube
        // root of a chi-square is normal to a relative error of the
        // quantile far below 1e-12.
        const double c = 2.0 / (9.0 * df);
        // p is strictly between 0 and 1 by now, so ppnd16 cannot set its fault.
        const double r = 1.0 - c + ppnd16(p, &fault) * std::sqrt(c);
        return df * r * r * r;
    }
    const double g = alngam(0.5 * df, &fault);
    const double ch = ppchi2(p, df, g, &fault);
    // ppchi2 sets fault on every path, so the value left by alngam does not reach this test.
    if (fault == 0 && ch >= 0.0 && std::isfinite(ch) && As91Holds(df, p, ch)) return ch;
    // AS 91 refused the probability or did not converge: start from its own
    // tail approximations (small chi-square, p tending to 1) or its last value.
    double start = ch;
    // Fault 1 returned -1, so a start is built here from the same two formulas. With df = 2 the
    // upper one reduces to -2 ln(1 - p), which is already the exact quantile. After fault 3 the -1
    // stays and the solver starts from df.
    if (fault == 1) {
        const double xx = 0.5 * df;
        start = p < 0.5 ? std::pow(p * xx * std::exp(g + xx * 0.6931471806), 1.0 / xx)
                        : -2.0 * (std::log(1.0 - p) - (xx - 1.0) * std::log(0.5 * df) + g);
    }
    return ChiSquareQuantileSolve(df, p, start);
}

}  // namespace zbl
