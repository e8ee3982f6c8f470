/*
 * Turns innovations into autoregressive series in place, one series after another, by a forward
 * recursion in which each new value feeds the next p.
 */
#include "autoreg.h"

namespace zbl {

KernelStatus AutoregressiveSeries(double* y, std::int64_t n, std::int64_t m, const double* s,
                                  std::int64_t cs, const double* alpha, std::int64_t ca,
                                  std::int64_t p, StopTest stop) {
    for (std::int64_t j = 0; j < m; ++j) {
        double* series = y + j * n;
        const double* a = alpha + (j % ca) * p;
        const double* b = s + (j % cs) * p;
        for (std::int64_t t = 0; t < p; ++t) series[t] = b[t];
        for (std::int64_t t = p; t < n; ++t) {
            if ((t - p) % kStopBlock == 0 && stop()) return kStopped;
            double acc = 0.0;
            for (std::int64_t k = 1; k <= p; ++k) acc = acc + a[k - 1] * series[t - k];
            // series[t] still holds its innovation when read here, so t must rise and no value may
            // be visited twice.
            series[t] = acc + series[t];
        }
    }
    return kFinished;
}

}  // namespace zbl
