// LOWESS passes and local fits.
#include "lowess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "nanorder.h"
#include "sortasking.h"

namespace zbl {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

double Cube(double v) {
    return v * v * v;
}

}  // namespace

bool lowest(const double* x, const double* y, std::int64_t n, double xs, double* ys,
            std::int64_t left, std::int64_t right, double* w, bool useWeights,
            const double* robustWeights) {
    const double range = x[n - 1] - x[0];
    const double h = std::max(xs - x[left], x[right] - xs);
    const double h9 = 0.999 * h;
    const double h1 = 0.001 * h;
    double a = 0.0;
    std::int64_t j = left;
    for (; j < n; ++j) {
        w[j] = 0.0;
        const double r = std::fabs(x[j] - xs);
        if (r <= h9) {
            w[j] = r <= h1 ? 1.0 : Cube(1.0 - Cube(r / h));
            if (useWeights) w[j] *= robustWeights[j];
            a += w[j];
        } else if (x[j] > xs) {
            break;
        }
    }
    const std::int64_t end = j - 1;  // the right end of the fit
    if (!(a > 0.0)) return false;
    for (j = left; j <= end; ++j) w[j] /= a;
    if (h > 0.0) {
        a = 0.0;
        for (j = left; j <= end; ++j) a += w[j] * x[j];
        double b = xs - a;
        double c = 0.0;
        for (j = left; j <= end; ++j) c += w[j] * (x[j] - a) * (x[j] - a);
        if (std::sqrt(c) > 0.001 * range) {
            b /= c;
            for (j = left; j <= end; ++j) w[j] *= b * (x[j] - a) + 1.0;
        }
    }
    double s = 0.0;
    for (j = left; j <= end; ++j) s += w[j] * y[j];
    *ys = s;
    return true;
}

namespace {

// The robustness weights of the next pass into rw: bisquare weights of the
// residuals res = y - smooth (those within rounding of the fit made 0)
// scaled by six median absolute residuals. buffer holds SortBufferSize(n)
// doubles; stop is asked per block of the passes and the sort.
KernelStatus RobustnessWeights(const double* y, const double* smooth, std::int64_t n, double* res,
                               double* rw, double* buffer, StopTest stop) {
    // A residual within the rounding of the fit is 0: otherwise a smooth
    // that reproduces the data (a straight line) leaves rounding noise
    // that a zero median scale turns into weight 0 for those points.
    if (ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) {
                const double noise = 64.0 * kEps * (std::fabs(y[k]) + std::fabs(smooth[k]));
                if (std::fabs(res[k]) <= noise) res[k] = 0.0;
                rw[k] = std::fabs(res[k]);
            }
        }).stopped()) {
        return kStopped;
    }
    if (SortAsking(rw, n, NaNLast, stop, buffer).stopped()) return kStopped;
    const std::int64_t m1 = n / 2 + 1;  // 1-based ranks m1 and n - m1 + 1
    const double cmad = 3.0 * (rw[m1 - 1] + rw[n - m1]);
    const double c9 = 0.999 * cmad, c1 = 0.001 * cmad;
    if (ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) {
                const double r = std::fabs(res[k]);
                if (r <= c1) {
                    rw[k] = 1.0;
                } else if (r <= c9) {
                    const double u = r / cmad;
                    rw[k] = (1.0 - u * u) * (1.0 - u * u);
                } else {
                    rw[k] = 0.0;
                }
            }
        }).stopped()) {
        return kStopped;
    }
    return kFinished;
}

}  // namespace

KernelStatus slowess(const double* x, const double* y, std::int64_t n, double span,
                     std::int64_t iterations, double skip, double* smooth, StopTest stop) {
    if (n < 1) return kFinished;
    if (n < 2) {
        smooth[0] = y[0];
        return kFinished;
    }
    std::vector<double> rw(static_cast<std::size_t>(n)), res(static_cast<std::size_t>(n));
    std::vector<double> sortBuffer;  // the merge buffer of the weights' sort
    const double fq = std::floor(span * static_cast<double>(n));
    std::int64_t q = 2;  // also for a NaN span
    if (fq >= static_cast<double>(n)) {
        q = n;
    } else if (fq >= 2.0) {
        q = static_cast<std::int64_t>(fq);
    }
    for (std::int64_t pass = 1; pass <= iterations + 1; ++pass) {
        // 0-based: left, right the neighbourhood, last the last fitted point
        // (-1: none yet), i the point to fit.
        std::int64_t left = 0, right = q - 1, last = -1, i = 0;
        do {
            if (stop()) return kStopped;
            while (right < n - 1 && x[right + 1] - x[i] < x[i] - x[left]) {
                ++left;
                ++right;
            }
            if (!lowest(x, y, n, x[i], &smooth[i], left, right, res.data(), pass > 1, rw.data())) {
                smooth[i] = y[i];
            }
            // A wide skip interpolates up to n points and scans as many past
            // the fit: both ask every kStopBlock points.
            if (last < i - 1) {
                const double denom = x[i] - x[last];
                for (std::int64_t j = last + 1; j < i; ++j) {
                    if (((j - last) & (kStopBlock - 1)) == 0 && stop()) return kStopped;
                    const double alpha = (x[j] - x[last]) / denom;
                    smooth[j] = alpha * smooth[i] + (1.0 - alpha) * smooth[last];
                }
            }
            last = i;
            const double cut = x[last] + skip;
            std::int64_t j = last + 1;
            for (std::int64_t scanned = 1; j < n && x[j] <= cut; ++j, ++scanned) {
                if ((scanned & (kStopBlock - 1)) == 0 && stop()) return kStopped;
                if (x[j] == x[last]) {
                    smooth[j] = smooth[last];
                    last = j;
                }
            }
            i = std::max(last + 1, j - 1);
        } while (last < n - 1);
        if (ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t k = lo; k < hi; ++k) res[k] = y[k] - smooth[k];
            }).stopped()) {
            return kStopped;
        }
        if (pass > iterations) break;
        sortBuffer.resize(static_cast<std::size_t>(SortBufferSize(n)));
        if (RobustnessWeights(y, smooth, n, res.data(), rw.data(), sortBuffer.data(), stop)
                .stopped()) {
            return kStopped;
        }
    }
    return kFinished;
}

}  // namespace zbl
