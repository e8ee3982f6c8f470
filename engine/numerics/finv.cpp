// F quantile: start values of Abramowitz and Stegun (26.6.16, 26.2.23),
// Odeh and Evans AS 70, the incomplete beta ratio of Bosten and Battiste
// (remark on CACM algorithm 179) and the Taylor series of the inverse
// incomplete beta function.
#include "finv.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cast.h"
#include "distributions.h"
#include "rootfind.h"
#include "special.h"
#include "z4math.h"
#include "nonfinite.h"

namespace zbl {

namespace {

constexpr double kPi = 3.14159265359;           // the routines' own value
constexpr double kSqrtPi = 1.7724538509055743;  // sqrt(3.14159265359) to double

// Truncation of a series length given as a double; the lengths here are
// small, the clamp only keeps the conversion defined.
int ClampCount(double v) {
    // The negated test also sends NaN to 0, so the cast below sees only values in (0, 1e6].
    if (!(v > 0.0)) return 0;
    return v > 1e6 ? 1000000 : static_cast<int>(v);
}

}  // namespace

// The approximation is evaluated on the smaller tail and the sign put back afterwards, so p and 1
// - p give opposite values.
double zinv(double p) {
    const double q = p > 0.5 ? 1.0 - p : p;
    const double z = std::sqrt(-2.0 * z4log(q));
    const double x = z - (2.515517 + 0.802853 * z + 0.010328 * z * z) /
                             (1.0 + 1.432788 * z + 0.189269 * z * z + 0.001308 * z * z * z);
    return p <= 0.5 ? -x : x;
}

double norppf(double p) {
    constexpr double p0 = -0.322232431088, p1 = -1.0, p2 = -0.342242088547, p3 = -0.0204231210245,
                     p4 = -4.53642210148e-05;
    constexpr double q0 = 0.099348462606, q1 = 0.588581570495, q2 = 0.531103462366,
                     q3 = 0.10353775285, q4 = 0.0038560700634;
    if (p == 0.5) return 0.0;
    const double q = p > 0.5 ? 1.0 - p : p;
    const double y = std::sqrt(-2.0 * z4log(q));
    const double v = y + ((((y * p4 + p3) * y + p2) * y + p1) * y + p0) /
                             ((((y * q4 + q3) * y + q2) * y + q1) * y + q0);
    return p < 0.5 ? -v : v;
}

// finv squares the result, so the negative sign that lower-tail probabilities produce there does
// not matter.
double tinit(std::int64_t n, double p) {
    const double x = zinv(p);
    const double dn = static_cast<double>(n);
    return x + (x * x * x + x) / (4.0 * dn) +
           ((5.0 * x * x + 16.0) * x * x + 3.0) * x / (96.0 * dn * dn);
}

// With h = 2 / s the exponent is already twice the published w. Both m and n must exceed 1 or s
// divides by zero; finv calls this only with both above 2, where s <= 1 keeps the square root's
// argument positive.
double finit(std::int64_t m, std::int64_t n, double p) {
    const double z = norppf(p);
    const double dm = static_cast<double>(m), dn = static_cast<double>(n);
    const double s = 1.0 / (dm - 1.0) + 1.0 / (dn - 1.0);
    const double t = 1.0 / (dm - 1.0) - 1.0 / (dn - 1.0);
    const double lambda = (z * z - 3.0) / 6.0;
    return z4exp(z * s * std::sqrt(2.0 / s + lambda) - 2.0 * t * (lambda + 5.0 / 6.0 - s / 3.0));
}

double dlbeta(double p, double q) {
    // The recursions below step a parameter down by 1: a NaN beside an
    // infinite or huge one would never end them.
    if (std::isnan(p) || std::isnan(q)) return std::numeric_limits<double>::quiet_NaN();
    // B is symmetric, so a takes the larger shape; r accumulates 1/B and the sign is turned at the
    // return.
    double a = std::max(p, q), b = std::min(p, q);
    double r = 1.0;
    if (a > 60.0 && b > 60.0) {
        // Stirling's formula for 1/B; the parameter recursion would need many steps here.
        r = std::sqrt(a * b / ((a + b) * 6.28318530718)) *
            z4exp(a * z4log((a + b) / a) + b * z4log((a + b) / b));
    } else if (a > 60.0) {
        // Uses 1/B(a, b+1) = 1/B(a, b) * (a+b)/b until b is 1/2 or 1. The margin in 1.0001 stops
        // the loop at 1 despite rounding.
        while (b > 1.0001) {
            b -= 1.0;
            r = r * (a + b) / b;
        }
        if (std::fabs(b - 0.5) < 0.0001) r /= kSqrtPi;
        r = std::sqrt(a) * z4exp(a * z4log((a + b) / a) + z4log(r) - b);
        // Stirling leaves a factor (a+b)^(b - 1/2), which is 1 for b = 1/2 and this root for b =
        // 1.
        if (std::fabs(b - 1.0) < 0.0001) r *= std::sqrt(a + b);
    } else {
        while (a > 1.0001) {
            a -= 1.0;
            r = r * (a + b) / a;
        }
        while (b > 1.0001) {
            b -= 1.0;
            r = r * (a + b) / b;
        }
        if (std::fabs(a + b - 1.5) < 0.0001) r = r * 0.5 * kSqrtPi;
        if (std::fabs(a - 0.5) < 0.0001) r /= kSqrtPi;
        if (std::fabs(b - 0.5) < 0.0001) r /= kSqrtPi;
    }
    return -z4log(r);
}

double betadens(double x, double p, double q) {
    if (std::isnan(x) || std::isnan(p) || std::isnan(q))
        return std::numeric_limits<double>::quiet_NaN();
    double u = x, v = 1.0 - x, a = p, b = q;
    // Swapping the shapes must swap x and 1 - x too: u always belongs to a, v to b.
    if (p < q) {
        a = q;
        b = p;
        u = 1.0 - x;
        v = x;
    }
    if (a > 60.0 && b > 60.0) {
        const double s = a + b - 1.0;
        return std::sqrt(s / (u * 6.28318530718 * v)) *
               z4exp((a - 0.5) * z4log(u * s / (a - 1.0)) + (b - 0.5) * z4log(v * s / (b - 1.0)) -
                     1.0);
    }
    double r = 1.0;
    if (a > 60.0) {
        while (b > 1.0001) {
            b -= 1.0;
            r = r * v * (a + b) / b;
        }
        if (std::fabs(b - 0.5) < 0.0001) r /= std::sqrt(v * kPi);
        const double s = a + b - 1.0;
        return z4exp(b * z4log(s) + (a - 0.5) * z4log(u * s / (a - 1.0)) + z4log(r) - b) /
               std::sqrt(u);
    }
    // Each step multiplies in one power of u with its share of 1/B, so neither is formed alone.
    // For x = 0.5, p = 2, q = 1 the single step gives 0.5 * 2 / 1 = 1, the density 2x.
    while (a > 1.0001) {
        a -= 1.0;
        r = r * u * (a + b) / a;
    }
    while (b > 1.0001) {
        b -= 1.0;
        r = r * v * (a + b) / b;
    }
    if (std::fabs(a + b - 1.5) < 0.0001) r = r * 0.5 * kSqrtPi;
    if (std::fabs(a - 0.5) < 0.0001) r /= std::sqrt(u * kPi);
    if (std::fabs(b - 0.5) < 0.0001) r /= std::sqrt(v * kPi);
    return r;
}

double dbetai(double x, double pin, double qin) {
    constexpr double eps = 1.19237e-07, sml = 2.93941e-37;
    const double alneps = std::log(eps), alnsml = std::log(sml);
    double y = x, p = pin, q = qin;
    // Where the series would converge slowly, 1 - I_(1-x)(q, p) is computed instead. For x = 0.5,
    // p = 1, q = 3 it finds I_0.5(3, 1) = 0.125 and returns 0.875.
    if (!((q <= p && x < 0.8) || x < 0.2)) {
        y = 1.0 - x;
        p = qin;
        q = pin;
    }
    const bool swapped = y != x || p != pin;
    // For so small a y the leading term y^p / (p B(p, q)) suffices. The max keeps the logarithm
    // off zero; y = 0 itself gives 0, or 1 when swapped.
    if ((p + q) * y / (p + 1.0) < eps) {
        double result = 0.0;
        const double xb = p * z4log(std::max(y, sml)) - z4log(p) - dlbeta(p, q);
        if (xb > alnsml && y != 0.0) result = z4exp(xb);
        return swapped ? 1.0 - result : result;
    }
    // The infinite sum.
    double ps = q - std::trunc(q);
    // ps is the fractional part of q, or 1 for whole q. With ps = 1 the factor i - ps is 0 at i =
    // 1, so the series is its first term alone.
    if (ps == 0.0) ps = 1.0;
    double xb = p * z4log(y) - dlbeta(ps, p) - z4log(p);
    double result = 0.0;
    if (xb >= alnsml) {
        result = z4exp(xb);
        double term = result * p;
        if (ps != 1.0) {
            // Enough terms for y^n to fall to about eps, at least 4: y = 0.1 gives 6, y = 0.01
            // gives 3 and is raised to 4.
            const int n = std::max(ClampCount(alneps / z4log(y)), 4);
            for (int i = 1; i <= n; ++i) {
                term = term * (i - ps) * y / i;
                result += term / (p + i);
            }
        }
    }
    // The finite sum.
    if (q > 1.0) {
        xb = p * z4log(y) + q * z4log(1.0 - y) - dlbeta(p, q) - z4log(q);
        // The leading term may underflow, so ib whole factors of sml are taken out of it. With
        // alnsml about -84.1, xb = -200 gives ib = 2 and a term of about exp(-31.8).
        int ib = ClampCount(xb / alnsml);
        double term = z4exp(xb - ib * alnsml);
        const double c = 1.0 / (1.0 - y);
        const double p1 = q * c / (p + q - 1.0);
        double finsum = 0.0;
        int n = ClampCount(q);
        // The finite sum bridges ps to q in whole steps: two terms for q = 2.5 (from 0.5) and also
        // for q = 3 (from 1).
        if (q == static_cast<double>(n)) --n;
        for (int i = 1; i <= n; ++i) {
            // p1 is the ratio of the first term to the leading one; above 1 the terms can still
            // grow, so a small one does not end the sum.
            if (p1 <= 1.0 && term / eps <= finsum) break;
            term = (q - i + 1) * c * term / (p + q - i);
            if (term > 1.0) {
                --ib;
                term *= sml;
            }
            // While ib is not 0 the true term still carries factors of sml and is too small to
            // count.
            if (ib == 0) finsum += term;
        }
        result += finsum;
    }
    if (swapped) result = 1.0 - result;
    return std::max(std::min(result, 1.0), 0.0);
}

double binv(double p, double q, double x, double alpha) {
    constexpr int kOrders = 19;
    double t[kOrders][kOrders] = {};
    double xprev = 0.0;
    for (int passes = 2;; --passes) {
        // xprev starts at 0, so the first test cannot pass for a nonzero x and at least one pass
        // runs.
        if (std::fabs((x - xprev) / x) < 0.001 || passes == 0) return x;
        xprev = x;
        const double f = dbetai(x, p, q);
        const double dens = betadens(x, p, q);
        const double d = (alpha - f) / dens;
        const double w = 1.0 - x;
        double a = (q - 1.0) * d / w;
        double b = (1.0 - p) * d / x;
        t[0][0] = a + b;
        double term = d * t[0][0] / 2.0;
        x = x + d + term;
        for (int k = 3; std::fabs(term / x) > 1e-8 && k <= 20; ++k) {
            a = (k - 2) * d * a / w;
            b = (2 - k) * d * b / x;
            t[k - 2][0] = a + b;
            // Each order fills one more antidiagonal of t, ending in t[0][k - 2]. c must ascend,
            // because t[r + 1][c - 1] was written in the step before. Order 20 reaches index 18,
            // the last that kOrders allows.
            for (int c = 1; c <= k - 2; ++c) {
                const int r = k - 2 - c;
                double sum = 0.0;
                double bin = 1.0;  // bin(r, j), built up as the product of (r - j + 1)/j
                for (int j = 0; j <= r; ++j) {
                    if (j > 0) bin = bin * (r - j + 1) / j;
                    sum += bin * t[j][0] * t[r - j][c - 1];
                }
                t[r][c] = sum + t[r + 1][c - 1] / (c + 1);
            }
            term = d * t[0][k - 2] / k;
            x += term;
            // finv maps -1 to -2n/m, a negative value that FQuantile rejects by its f > 0 test.
            if (x <= 0.0 || x >= 1.0) return -1.0;
        }
    }
}

double finv(std::int64_t m, std::int64_t n, double p) {
    if (p == 0.0) return 0.0;
    if (p < 0.0 || p >= 1.0 || m < 1 || n < 1) return -1.0;
    const double dm = static_cast<double>(m), dn = static_cast<double>(n);
    if (m == 1 && n == 1) {
        const double t = std::tan(p * kPi / 2.0);
        return t * t;
    }
    // For m = 2 the distribution function inverts directly: n = 2, p = 0.5 gives y = 0.5 and the
    // quantile 1.
    if (m == 2) {
        const double y = std::pow(1.0 - p, 2.0 / dn);
        return dn * (1.0 - y) / (2.0 * y);
    }
    if (n == 2) {
        const double y = std::pow(p, 2.0 / dm);
        return 2.0 * y / (dm * (1.0 - y));
    }
    double f0 = 0.0;
    if (m > 2 && n > 2) {
        f0 = finit(m, n, p);
    } else if (m == 1) {
        // F(1, n) is the square of a t variable, so p is split over two tails: p = 0.95 asks for
        // the t quantile at 0.025.
        const double t = tinit(n, (1.0 - p) / 2.0);
        f0 = t * t;
    } else {
        // Only n = 1 with m > 2 is left. The reciprocal of F(m, 1) is F(1, m), hence t with m
        // degrees of freedom and the other tail.
        const double t = tinit(m, p / 2.0);
        f0 = 1.0 / (t * t);
    }
    // x = n / (m F + n) falls as F grows, so it has shapes n/2, m/2 in that order and its lower
    // tail is 1 - p.
    const double x0 = dn / (dm * f0 + dn);
    const double x = binv(dn / 2.0, dm / 2.0, x0, 1.0 - p);
    return dn * (1.0 - x) / (dm * x);
}

namespace {

// The quantile by safeguarded Newton steps on the F distribution function,
// on the smaller tail.
double FQuantileSolve(double p, double d1, double d2, double start) {
    const bool upper = p > 0.5;
    const double lnTarget = std::log(upper ? 1.0 - p : p);
    // Works in u = ln x and returns a function increasing in u with its zero at the quantile;
    // slope is its derivative by u, hence the factor x on the density.
    auto h = [&](double u, double* slope) {
        const double x = std::exp(u);
        const double lower = FCdf(x, d1, d2);
        // The upper tail by the complementary beta, for its precision.
        const double xdens = x * FPdf(x, d1, d2);
        if (upper) {
            const double up = FCdf(1.0 / x, d2, d1);  // P(F > x) = P(F' < 1/x)
            *slope = xdens / up;
            // The upper tail falls as u grows, so the difference is reversed to keep the function
            // increasing.
            return lnTarget - std::log(up);
        }
        *slope = xdens / lower;
        return std::log(lower) - lnTarget;
    };
    if (!(start > 0.0) || !std::isfinite(start)) start = 1.0;
    return std::exp(SolveIncreasingLog(h, std::log(start)));
}

// Relative residual of the smaller tail up to which finv's value stands.
constexpr double kFinvTolerance = 1e-8;

// True when the smaller tail at f matches the wanted one to kFinvTolerance.
// The incomplete beta ratio beneath finv works to single precision, and far
// out in a tail its inversion can stop on a value whose tail is off by
// orders of magnitude; such values only start the Newton steps.
bool FinvHolds(double f, double p, double m, double n) {
    // The error is measured relative to the smaller tail: at p = 0.95 the upper tail must be
    // within 5e-10 of 0.05. A NaN fails the comparison and leads to the Newton steps.
    if (p > 0.5) {
        const double up = FCdf(1.0 / f, n, m);
        return std::fabs(up - (1.0 - p)) <= kFinvTolerance * (1.0 - p);
    }
    return std::fabs(FCdf(f, m, n) - p) <= kFinvTolerance * p;
}

}  // namespace

double FQuantile(double p, double d1, double d2) {
    if (std::isnan(p) || std::isnan(d1) || std::isnan(d2) || p < 0.0 || p > 1.0) return kNaN;
    // Tested before the degrees of freedom, so p = 1 gives infinity even when d1 or d2 is below 1,
    // whereas p = 0 then gives NaN.
    if (1.0 - p < 1e-12) return kInf;
    if (d1 < 1.0 || d2 < 1.0) return kNaN;
    const double m = std::trunc(d1), n = std::trunc(d2);
    if (p == 0.0) return 0.0;
    // Also catches infinite degrees of freedom, and keeps the conversions below within 32 bits.
    if (m > 2147483647.0 || n > 2147483647.0) return FQuantileSolve(p, m, n, 1.0);
    const double f = finv(DoubleToLong(m), DoubleToLong(n), p);
    if (f > 0.0 && std::isfinite(f) && FinvHolds(f, p, m, n)) return f;
    return FQuantileSolve(p, m, n, f > 0.0 && std::isfinite(f) ? f : 1.0);
}

}  // namespace zbl
