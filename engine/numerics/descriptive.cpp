// Descriptive statistics of blocks of doubles: see descriptive.h.
// Press, Flannery, Teukolsky and Vetterling, Numerical Recipes in C (first
// edition, 1988), section 8.5 (select).
#include "descriptive.h"
#include "nonfinite.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zbl {

namespace {

// Median of the first n values, none NaN, n >= 1, into *median.
KernelStatus MedianOfNumbers(double* a, std::int64_t n, bool lowerMiddle, double* median,
                             StopTest stop) {
    if (n == 1) {
        *median = a[0];
        return kFinished;
    }
    const bool honoured = lowerMiddle && n >= 100;
    const std::int64_t k = (n + 1) / 2;
    double r = kNaN;
    if (select(k, n, a, &r, stop).stopped()) return kStopped;
    if (n % 2 == 0 && !honoured) {
        double upper = kNaN;
        if (select(k + 1, n, a, &upper, stop).stopped()) return kStopped;
        r = (upper + r) * 0.5;
    }
    *median = r;
    return kFinished;
}

// Elements between two questions of the stop test.

// Column means over all n rows; false when the pacer, asked per column,
// said stop.
bool ColumnMeans(const double* x, std::int64_t n, std::int64_t p, double* m, StopPacer& pace) {
    for (std::int64_t c = 0; c < p; ++c) {
        if (pace.Ask(n)) return false;
        const double* col = x + c * n;
        double s = 0.0;
        for (std::int64_t i = 0; i < n; ++i) s += col[i];
        m[c] = s / static_cast<double>(n);
    }
    return true;
}

// Covariance of two columns over the rows that use(i) admits, with means
// over those rows.
template <class Use>
double PairCovariance(const double* xa, const double* xb, std::int64_t n, Use use) {
    std::int64_t c = 0;
    double sa = 0.0, sb = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (!use(i)) continue;
        ++c;
        sa += xa[i];
        sb += xb[i];
    }
    if (c < 2) return kNaN;
    const double ma = sa / static_cast<double>(c), mb = sb / static_cast<double>(c);
    double s = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
        if (use(i)) s += (xa[i] - ma) * (xb[i] - mb);
    return s / static_cast<double>(c - 1);
}

}  // namespace

KernelStatus select(std::int64_t k, std::int64_t n, double* a, double* value, StopTest stop) {
    std::int64_t l = 0, r = n - 1;
    // Values scanned since the last question. A scan may pass a long run
    // without a swap (a second selection over a partitioned array passes
    // half of it), so the scans count what they pass and ask per kStopBlock
    // of it.
    std::int64_t unasked = 0;
    for (;;) {
        // A long partition asks before it starts, too.
        if (r - l > kStopBlock && stop()) return kStopped;
        if (r <= l + 1) {
            if (r == l + 1 && a[r] < a[l]) std::swap(a[l], a[r]);
            *value = a[k - 1];
            return kFinished;
        }
        const std::int64_t mid = (l + r) / 2;
        std::swap(a[mid], a[l + 1]);
        if (a[l] > a[r]) std::swap(a[l], a[r]);
        if (a[l + 1] > a[r]) std::swap(a[l + 1], a[r]);
        if (a[l] > a[l + 1]) std::swap(a[l], a[l + 1]);
        // a[l] <= p <= a[r] now bound both scans.
        const double p = a[l + 1];
        std::int64_t i = l + 1, j = r;
        for (;;) {
            // i rises to the next value not below p (a[r] bounds it), in
            // pieces that end where the block of the question does.
            ++i;
            for (;;) {
                const std::int64_t lim = std::min(r, i + (kStopBlock - unasked));
                const std::int64_t from = i;
                while (i < lim && a[i] < p) ++i;
                unasked += i - from;
                if (i < lim || !(a[i] < p)) break;
                unasked = 0;
                if (stop()) return kStopped;
            }
            // j falls to the next value not above p (a[l] bounds it).
            --j;
            for (;;) {
                const std::int64_t lim = std::max(l, j - (kStopBlock - unasked));
                const std::int64_t from = j;
                while (j > lim && a[j] > p) --j;
                unasked += from - j;
                if (j > lim || !(a[j] > p)) break;
                unasked = 0;
                if (stop()) return kStopped;
            }
            if (j == i) j = i - 1;
            if (j < i) break;
            std::swap(a[i], a[j]);
        }
        a[l + 1] = a[j];
        a[j] = p;
        if (j >= k) r = j - 1;
        if (i <= k) l = i;
    }
}

KernelStatus ColumnMedian(double* a, std::int64_t n, bool lowerMiddle, double* median,
                          StopTest stop) {
    *median = kNaN;
    if (n < 1) return kFinished;
    bool anyNaN = false;
    if (ForEachStopBlock(n, stop, [a, &anyNaN](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi && !anyNaN; ++i) anyNaN = std::isnan(a[i]);
        }).stopped())
        return kStopped;
    if (anyNaN) return kFinished;
    return MedianOfNumbers(a, n, lowerMiddle, median, stop);
}

KernelStatus ColumnMedianNaN(double* a, std::int64_t n, bool lowerMiddle, double* median,
                             StopTest stop) {
    *median = kNaN;
    if (n < 1) return kFinished;
    // i rises and t falls until they meet, n steps in all: a question
    // every kStopBlock of them.
    std::int64_t steps = 0;
    const auto stops = [&steps, stop] { return (++steps & (kStopBlock - 1)) == 0 && stop(); };
    std::int64_t t = n - 1;
    for (; t > 0 && std::isnan(a[t]); --t)
        if (stops()) return kStopped;
    for (std::int64_t i = 0; i < t; ++i) {
        if (stops()) return kStopped;
        if (std::isnan(a[i])) {
            std::swap(a[i], a[t]);
            for (; t > i && std::isnan(a[t]); --t)
                if (stops()) return kStopped;
        }
    }
    const std::int64_t c = t + 1;
    if (c == 1) {
        *median = a[0];  // the one number, or NaN when there is none
        return kFinished;
    }
    return MedianOfNumbers(a, c, lowerMiddle, median, stop);
}

KernelStatus CovarianceLayer(const double* x, std::int64_t n, std::int64_t p,
                             const std::int32_t* flags, double* out, StopTest stop) {
    if (flags == nullptr) {
        // Column means once per layer: the same sums, in the same order, as
        // a pair-by-pair computation would form.
        std::vector<double> m(static_cast<std::size_t>(p));
        StopPacer pace(stop);
        if (!ColumnMeans(x, n, p, m.data(), pace)) return kStopped;
        for (std::int64_t a = 0; a < p; ++a) {
            if (stop()) return kStopped;
            const double* xa = x + a * n;
            for (std::int64_t b = a; b < p; ++b) {
                if (pace.Ask(n)) return kStopped;
                const double* xb = x + b * n;
                double s = 0.0;
                for (std::int64_t i = 0; i < n; ++i) s += (xb[i] - m[b]) * (xa[i] - m[a]);
                s = n < 2 ? kNaN : s / static_cast<double>(n - 1);
                out[a + b * p] = s;
                out[b + a * p] = s;
            }
        }
        return kFinished;
    }
    StopPacer pace(stop);
    for (std::int64_t a = 0; a < p; ++a) {
        if (stop()) return kStopped;
        for (std::int64_t b = a; b < p; ++b) {
            if (pace.Ask(n)) return kStopped;
            const std::int32_t* fa = flags + a * n;
            const std::int32_t* fb = flags + b * n;
            const double s = PairCovariance(
                x + a * n, x + b * n, n, [&](std::int64_t i) { return fa[i] == 0 && fb[i] == 0; });
            out[a + b * p] = s;
            out[b + a * p] = s;
        }
    }
    return kFinished;
}

KernelStatus CovarianceLayerNaN(const double* x, std::int64_t n, std::int64_t p, double* out,
                                StopTest stop) {
    StopPacer pace(stop);
    for (std::int64_t a = 0; a < p; ++a) {
        if (stop()) return kStopped;
        for (std::int64_t b = a; b < p; ++b) {
            if (pace.Ask(n)) return kStopped;
            const double* xa = x + a * n;
            const double* xb = x + b * n;
            const double s = PairCovariance(xa, xb, n, [&](std::int64_t i) {
                return !std::isnan(xa[i]) && !std::isnan(xb[i]);
            });
            out[a + b * p] = s;
            out[b + a * p] = s;
        }
    }
    return kFinished;
}

}  // namespace zbl
