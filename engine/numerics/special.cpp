/*
 * Evaluates gamma, beta and related functions in doubles, answering an argument outside the domain
 * with NaN and, in the two incomplete functions, also by returning false. Log-gamma values feed
 * StirlingError and LogBeta; StirlingError and Bd0 feed PoissonTerm, the front factor of
 * IncompleteGamma, while LogBeta supplies that of IncompleteBeta. Both incomplete functions
 * compute one tail by a series or continued fraction and take the other as 1 minus it. No state is
 * kept between calls.
 */
#include "special.h"
#include "nonfinite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zbl {

namespace {

constexpr double kLnSqrt2Pi = 0.918938533204672741780329736406;  // ln sqrt(2 pi)
// Lentz's guard against a zero denominator.
constexpr double kTiny = 1e-300;
constexpr double kRelTol = 1e-15;

// Lanczos coefficients for g = 7, n = 9.
constexpr double kLanczosG = 7.0;
constexpr double kLanczos[9] = {
    0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
    771.32342877765313,   -176.61502916214059,   12.507343278686905,
    -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7,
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
    // Poles need this exact test: pi is rounded, so at a nonzero integer the sine below comes out
    // tiny rather than zero and the result would be finite.
    if (x <= 0.0 && x == std::floor(x)) return std::numeric_limits<double>::infinity();
    if (x >= 0.5) return LogGammaRight(x);
    // Reflection: Gamma(x) Gamma(1 - x) = pi / sin(pi x).
    const double s = std::sin(std::numbers::pi * x);
    // As x is below 0.5, 1 - x meets LogGammaRight's range. For x = -0.5 the sine is -1 and the
    // result is ln(pi) - LogGammaRight(1.5), about 1.1447 + 0.1208 = 1.2655.
    return std::log(std::numbers::pi / std::fabs(s)) - LogGammaRight(1.0 - x);
}

double LogGammaPositive(double x) {
    if (std::isnan(x)) return x;
    if (x <= 0.0) return kNaN;
    if (x == 1.0 || x == 2.0) return 0.0;
    if (x == kInf) return kInf;
    return LogGamma(x);
}

double StirlingError(double x) {
    constexpr double s0 = 1.0 / 12.0, s1 = 1.0 / 360.0, s2 = 1.0 / 1260.0, s3 = 1.0 / 1680.0,
                     s4 = 1.0 / 1188.0;
    if (std::isnan(x) || x <= 0.0) return kNaN;
    // At x = 15 terms of up to about 42 cancel to about 0.0056; the loss grows with x, hence the
    // series above that.
    if (x <= 15.0) return LogGamma(x + 1.0) - (x + 0.5) * std::log(x) + x - kLnSqrt2Pi;
    if (x == kInf) return 0.0;
    const double xx = x * x;
    // Larger x needs fewer terms: at x = 500 the first one dropped, 1 / (1260 x^5), is about
    // 2.5e-17. An xx that overflows merely makes the correction zero.
    if (x > 500.0) return (s0 - s1 / xx) / x;
    if (x > 80.0) return (s0 - (s1 - s2 / xx) / xx) / x;
    if (x > 35.0) return (s0 - (s1 - (s2 - s3 / xx) / xx) / xx) / x;
    return (s0 - (s1 - (s2 - (s3 - s4 / xx) / xx) / xx) / xx) / x;
}

double LogBeta(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return kNaN;
    // Once ordered, p alone decides the negative and zero cases and q the infinite one. Zero is
    // tested first, so 0 with +Inf gives +Inf.
    const double p = std::min(a, b), q = std::max(a, b);
    if (p < 0.0) return kNaN;
    if (p == 0.0) return kInf;
    if (q == kInf) return -kInf;
    if (p >= 10.0) {
        // Both large: the Stirling forms, with the large logarithms combined.
        const double corr = StirlingError(p) + StirlingError(q) - StirlingError(p + q);
        return -0.5 * std::log(q) + kLnSqrt2Pi + corr + (p - 0.5) * std::log(p / (p + q)) +
               q * std::log1p(-p / (p + q));
    }
    if (q >= 10.0) {
        // Only q is large, so p goes through LogGamma, while the log-gammas of q and p + q are
        // replaced by Stirling forms before they can cancel.
        const double corr = StirlingError(q) - StirlingError(p + q);
        return LogGamma(p) + corr + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-p / (p + q));
    }
    return LogGamma(p) + LogGamma(q) - LogGamma(p + q);
}

namespace {

// Loader's deviance term x ln(x / np) + np - x, by its series where the two
// terms nearly cancel.
double Bd0(double x, double np) {
    if (std::fabs(x - np) < 0.1 * (x + np)) {
        // Here |v| is below 0.1, so ej shrinks at least a hundredfold per step. For x = 110, np =
        // 100, v is 10 / 210, s starts at 0.47619 and the first term adds 0.00792, already close
        // to the limit 0.48412.
        double v = (x - np) / (x + np);
        double s = (x - np) * v;
        double ej = 2.0 * x * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            ej *= v;
            const double s1 = s + ej / (2 * j + 1);
            if (s1 == s) return s1;
            s = s1;
        }
        return s;
    }
    return x * std::log(x / np) + np - x;
}

}  // namespace

double PoissonTerm(double x, double lambda) {
    if (std::isnan(x) || std::isnan(lambda) || x < 0.0 || lambda < 0.0) return kNaN;
    if (lambda == 0.0) return x == 0.0 ? 1.0 : 0.0;
    if (x == 0.0) return std::exp(-lambda);
    if (lambda == kInf || x == kInf) return 0.0;
    // StirlingError's relation holds for x > 0; it is exact down to tiny x.
    return std::exp(-StirlingError(x) - Bd0(x, lambda)) / std::sqrt(2.0 * std::numbers::pi * x);
}

namespace {

// Iteration cap of the series and fractions: they need O(sqrt(a)) steps
// near the mean, far fewer elsewhere.
int IterationCap(double a) {
    // Beyond 10^6 steps (shapes above about 2.5e9) the sums have lost their
    // meaning to rounding; such a call gives NaN after a bounded time.
    const double n = 1000.0 + 20.0 * std::sqrt(a);
    // The comparison is made on the double, so a huge a is never cast to an int that cannot hold
    // it. For a = 10000 the cap is 3000.
    return n > 1e6 ? 1000000 : static_cast<int>(n);
}

}  // namespace

bool IncompleteGamma(double a, double x, double* p, double* q) {
    if (std::isnan(a) || std::isnan(x) || x < 0.0 || a <= 0.0) {
        *p = *q = kNaN;
        return false;
    }
    if (x == 0.0) {
        *p = 0.0;
        *q = 1.0;
        return true;
    }
    if (x == kInf) {
        *p = 1.0;
        *q = 0.0;
        return true;
    }
    if (a == kInf) {
        *p = 0.0;
        *q = 1.0;
        return true;
    }
    const int cap = IterationCap(a);
    // The first ratio x / (a + 1) is below 1 and later ones are smaller, so the terms fall
    // steadily. With a = x = 1 the sum tends to e - 1, and times PoissonTerm(1, 1) = 1/e it gives
    // P = 0.632.
    if (x < a + 1.0) {
        // P(a, x) = x^a e^-x / Gamma(a + 1) * sum_n x^n / ((a + 1) ... (a + n)).
        double term = 1.0, sum = 1.0, ap = a;
        int n = 0;
        for (; n < cap; ++n) {
            ap += 1.0;
            term *= x / ap;
            sum += term;
            if (term < sum * kRelTol) break;
        }
        if (n == cap) {
            *p = *q = kNaN;
            return false;
        }
        *p = PoissonTerm(a, x) * sum;
        *q = 1.0 - *p;
        return true;
    }
    // Q(a, x) = x^a e^-x / Gamma(a) * 1/(x + 1 - a - 1 (1 - a)/(x + 3 - a - ...)).
    double b = x + 1.0 - a;
    double c = 1.0 / kTiny;
    double d = 1.0 / b;
    // For a = 1, x = 2, h starts at 1/2, the first an is 0, del is 1 and the loop ends; Q is then
    // 2 e^-2 / 2 = e^-2.
    double h = d;
    int i = 1;
    for (; i <= cap; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kRelTol) break;
    }
    if (i > cap) {
        *p = *q = kNaN;
        return false;
    }
    // x^a e^-x / Gamma(a) = a * PoissonTerm(a, x).
    *q = a * PoissonTerm(a, x) * h;
    *p = 1.0 - *q;
    return true;
}

namespace {

// The continued fraction of I_x(a, b) (Numerical Recipes 6.4) by Lentz's
// method; NaN when it does not converge.
double BetaFraction(double x, double a, double b) {
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    const int cap = IterationCap(std::max(a, b));
    for (int m = 1; m <= cap; ++m) {
        const double m2 = 2.0 * m;
        // Each pass applies two coefficients, the even one here and the odd one below; convergence
        // is judged on the second factor only.
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kRelTol) return h;
    }
    return kNaN;
}

}  // namespace

bool IncompleteBeta(double x, double y, double a, double b, double* lower, double* upper) {
    // A logarithm of zero is -Inf here, but the other overload returns for x = 0 or y = 0 before
    // using it.
    return IncompleteBeta(x, y, std::log(x), std::log(y), a, b, lower, upper);
}

bool IncompleteBeta(double x, double y, double lnx, double lny, double a, double b, double* lower,
                    double* upper) {
    if (std::isnan(x) || std::isnan(y) || std::isnan(a) || std::isnan(b) || x < 0.0 || x > 1.0 ||
        y < 0.0 || y > 1.0 || a <= 0.0 || b <= 0.0 || (a == kInf && b == kInf)) {
        *lower = *upper = kNaN;
        return false;
    }
    if (x == 0.0 || a == kInf) {
        *lower = 0.0;
        *upper = 1.0;
        return true;
    }
    if (y == 0.0 || b == kInf) {
        *lower = 1.0;
        *upper = 0.0;
        return true;
    }
    // x^a y^b / B(a, b).
    const double front = std::exp(a * lnx + b * lny - LogBeta(a, b));
    // The other branch rests on I_x(a, b) = 1 - I_y(b, a). For a = b = 2, x = 0.8 the bound is 3 /
    // 6, so the fraction runs at y = 0.2 and gives upper = 0.104, lower = 0.896.
    if (x < (a + 1.0) / (a + b + 2.0)) {
        *lower = front * BetaFraction(x, a, b) / a;
        *upper = 1.0 - *lower;
    } else {
        *upper = front * BetaFraction(y, b, a) / b;
        *lower = 1.0 - *upper;
    }
    // A fraction that did not converge makes both tails NaN, so testing one is enough.
    return !std::isnan(*lower);
}

double Erf(double x) {
    return std::erf(x);
}

double Erfc(double x) {
    return std::erfc(x);
}

double Acos(double x) {
    if (std::isnan(x)) return x;
    // Arguments outside the domain stop here, before the library could record a domain error for
    // them.
    if (x < -1.0 || x > 1.0) return kNaN;
    return std::acos(x);
}

double Acosh(double x) {
    if (std::isnan(x)) return x;
    if (x < 1.0) return kNaN;
    return std::acosh(x);
}

double Asinh(double x) {
    return std::asinh(x);
}

double Atanh(double x) {
    if (std::isnan(x)) return x;
    if (x < -1.0 || x > 1.0) return kNaN;
    if (x == 1.0) return kInf;
    if (x == -1.0) return -kInf;
    return std::atanh(x);
}

double Log1p(double x) {
    if (std::isnan(x)) return x;
    if (x < -1.0) return kNaN;
    if (x == -1.0) return -kInf;
    return std::log1p(x);
}

}  // namespace zbl
