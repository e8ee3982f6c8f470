// Least-absolute-deviation line by root search on the slope.
#include "l1line.h"

#include <algorithm>
#include <cmath>

#include "nanorder.h"

namespace zbl {

namespace {

double Sign(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

}  // namespace

void lseline(const double* x, const double* y, std::int64_t n, double* a, double* b, double* sb) {
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    const double nn = static_cast<double>(n);
    const double del = nn * sxx - sx * sx;
    *a = (sxx * sy - sx * sxy) / del;
    *b = (nn * sxy - sx * sy) / del;
    double chi2 = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double r = y[i] - (*a + *b * x[i]);
        chi2 += r * r;
    }
    *sb = std::sqrt(chi2 / del);
}

double MedianInPlace(double* v, std::int64_t n) {
    if (n < 1) return std::nan("");
    const std::int64_t mid = n / 2;
    std::nth_element(v, v + mid, v + n, NaNLast);
    const double upper = v[mid];
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(v, v + mid, NaNLast);
    return 0.5 * (lower + upper);
}

KernelStatus sumxr(const double* x, const double* y, std::int64_t n, double b, double* work,
                   double* a, double* f, StopTest stop) {
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (stop()) return kStopped;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = lo; i < hi; ++i) work[i] = y[i] - b * x[i];
    }
    *a = MedianInPlace(work, n);
    double sum = 0.0;
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (stop()) return kStopped;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = lo; i < hi; ++i) {
            double r = y[i] - (b * x[i] + *a);
            if (y[i] != 0.0) r /= std::fabs(y[i]);
            if (std::fabs(r) > 1e-7) sum += r >= 0.0 ? x[i] : -x[i];
        }
    }
    *f = sum;
    return kFinished;
}

KernelStatus l1sline(const double* x, const double* y, std::int64_t n, double* work, double* a,
                     double* b, StopTest stop) {
    double a0, b0, sb;
    lseline(x, y, n, &a0, &b0, &sb);
    double aa = a0;
    double b1 = b0;
    double f1 = 0.0;
    if (sumxr(x, y, n, b1, work, &aa, &f1, stop).stopped()) return kStopped;
    double b2 = b0 - 3.0 * sb * Sign(f1);
    double f2 = 0.0;
    if (sumxr(x, y, n, b2, work, &aa, &f2, stop).stopped()) return kStopped;
    if (b2 == b1) {
        *a = aa;
        *b = b0;
        return kFinished;
    }
    // Bracketing: the new point lies beyond b2, away from b1, and the pair
    // becomes (new point, old b1), so the points fall alternately on both
    // sides of the start and the interval grows by 2.6 a step. It reaches
    // infinity (f NaN, the loop ends) long before the bound.
    for (int step = 0; f1 * f2 > 0.0 && step < 2000; ++step) {
        const double bb = b2 + 1.6 * (b2 - b1);
        b2 = b1;
        f2 = f1;
        b1 = bb;
        if (sumxr(x, y, n, b1, work, &aa, &f1, stop).stopped()) return kStopped;
    }
    // Bisection.
    while (std::fabs(b2 - b1) > 0.01 * sb) {
        const double bb = (b1 + b2) * 0.5;
        if (bb == b1 || bb == b2) break;
        double f = 0.0;
        if (sumxr(x, y, n, bb, work, &aa, &f, stop).stopped()) return kStopped;
        if (f1 * f >= 0.0) {
            f1 = f;
            b1 = bb;
        } else {
            b2 = bb;
        }
    }
    *b = (b1 + b2) * 0.5;
    double f = 0.0;
    return sumxr(x, y, n, *b, work, a, &f, stop);
}

}  // namespace zbl
