// Isotonic regression by pooling adjacent violators on a stack of blocks.
#include "isoreg.h"

#include <cstdint>

namespace zbl {

KernelStatus sisoreg(double* y, std::int64_t n, double* sums, std::int64_t* counts, StopTest stop) {
    if (n < 2) return kFinished;
    // Block j: its sum, its count and the index of its first element; each
    // entry is written before it is read, so the first touch of the areas
    // happens in the loop, between its questions.
    double* const sum = sums;
    std::int64_t* const count = counts;
    std::int64_t* const start = counts + n;
    std::int64_t m = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % kStopBlock == 0 && stop()) return kStopped;
        sum[m] = y[i];
        count[m] = 1;
        start[m] = i;
        ++m;
        // The mean of a block is its sum over its count; pool while the
        // previous block's mean is strictly greater.
        while (m > 1 && sum[m - 2] / static_cast<double>(count[m - 2]) >
                            sum[m - 1] / static_cast<double>(count[m - 1])) {
            sum[m - 2] += sum[m - 1];
            count[m - 2] += count[m - 1];
            --m;
        }
    }
    // A block may span the whole of y: it is written in pieces, each asked.
    StopPacer pacer(stop);
    for (std::int64_t j = 0; j < m; ++j) {
        const double v = count[j] == 1 ? sum[j] : sum[j] / static_cast<double>(count[j]);
        const std::int64_t end = start[j] + count[j];
        for (std::int64_t lo = start[j]; lo < end; lo += kStopBlock) {
            const std::int64_t hi = end - lo < kStopBlock ? end : lo + kStopBlock;
            if (pacer.Ask(hi - lo)) return kStopped;
            for (std::int64_t i = lo; i < hi; ++i) y[i] = v;
        }
    }
    return kFinished;
}

}  // namespace zbl
