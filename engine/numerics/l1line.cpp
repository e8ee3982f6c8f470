// Least-absolute-deviation line by root search on the slope.
#include "l1line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "descriptive.h"

namespace zbl {

namespace {

double Sign(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// The least-squares line of lseline, asking stop per block of its two
// passes (the sums run in index order, as one loop would).
KernelStatus LeastSquaresLine(const double* x, const double* y, std::int64_t n, double* a,
                              double* b, double* sb, StopTest stop) {
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    KernelStatus status = ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            sx += x[i];
            sy += y[i];
            sxy += x[i] * y[i];
            sxx += x[i] * x[i];
        }
    });
    if (status.stopped()) return kStopped;
    const double nn = static_cast<double>(n);
    const double del = nn * sxx - sx * sx;
    *a = (sxx * sy - sx * sxy) / del;
    *b = (nn * sxy - sx * sy) / del;
    double chi2 = 0.0;
    status = ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const double r = y[i] - (*a + *b * x[i]);
            chi2 += r * r;
        }
    });
    if (status.stopped()) return kStopped;
    *sb = std::sqrt(chi2 / del);
    return kFinished;
}

// The median of MedianInPlace by a selection that asks stop. The c numbers
// are moved before the NaNs first (skipped when hasNaN is false); the order
// NaN-last then puts a NaN in the middle when mid >= c, and otherwise the
// (mid + 1)-th smallest number there, with the largest of the numbers before
// it as the lower middle.
KernelStatus MedianAsking(double* v, std::int64_t n, bool hasNaN, double* median, StopTest stop) {
    *median = std::nan("");
    if (n < 1) return kFinished;
    std::int64_t c = n;
    if (hasNaN) {
        c = 0;
        const KernelStatus moved = ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i)
                if (!std::isnan(v[i])) std::swap(v[c++], v[i]);
        });
        if (moved.stopped()) return kStopped;
    }
    const std::int64_t mid = n / 2;
    if (mid >= c) return kFinished;
    double upper = 0.0;
    if (select(mid + 1, c, v, &upper, stop).stopped()) return kStopped;
    if (n % 2 == 1) {
        *median = upper;
        return kFinished;
    }
    double lower = -std::numeric_limits<double>::infinity();
    const KernelStatus scanned = ForEachStopBlock(mid, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) lower = std::max(lower, v[i]);
    });
    if (scanned.stopped()) return kStopped;
    *median = 0.5 * (lower + upper);
    return kFinished;
}

}  // namespace

void lseline(const double* x, const double* y, std::int64_t n, double* a, double* b, double* sb) {
    static_cast<void>(LeastSquaresLine(x, y, n, a, b, sb, StopTest()));
}

double MedianInPlace(double* v, std::int64_t n) {
    bool hasNaN = false;
    for (std::int64_t i = 0; i < n; ++i) hasNaN |= std::isnan(v[i]);
    double median = 0.0;
    static_cast<void>(MedianAsking(v, n, hasNaN, &median, StopTest()));
    return median;
}

KernelStatus sumxr(const double* x, const double* y, std::int64_t n, double b, double* work,
                   double* a, double* f, StopTest stop) {
    bool hasNaN = false;
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (stop()) return kStopped;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = lo; i < hi; ++i) work[i] = y[i] - b * x[i];
        for (std::int64_t i = lo; i < hi; ++i) hasNaN |= std::isnan(work[i]);
    }
    if (MedianAsking(work, n, hasNaN, a, stop).stopped()) return kStopped;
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
    double a0 = 0.0, b0 = 0.0, sb = 0.0;
    if (LeastSquaresLine(x, y, n, &a0, &b0, &sb, stop).stopped()) return kStopped;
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
