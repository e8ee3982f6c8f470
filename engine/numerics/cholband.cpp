// Root-free band Cholesky decomposition A = U' D U on the dense n x n layout.
//
// The factorisation runs in steps of kStep rows of U. A step first solves its
// rows: row i of the step, from column i to the end of its band, is
// W(i, j) = A(i, j) - sum over the rows r of the step before i of
// U(r, i)·W(r, j), taken in increasing r; then d(i) = W(i, i) and
// U(i, j) = W(i, j) / d(i). The rows are kept in a buffer of their own, one
// contiguous row each, so that every update is a run over contiguous
// elements. The columns right of the step's diagonal block do not depend on
// each other: they are solved in runs on the worker pool. Then the rows of
// the step are taken out of the rest of the band, A(i, j) -= sum over r of
// W(r, i)·U(r, j) for the rows r of the step, as matrix products over
// strips of columns (also on the worker pool). Each element is computed
// from the same operands in the same order whatever the number of threads.
#include "cholband.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "matmulkernel.h"
#include "xthreads.h"

namespace zbl {

namespace {

using i64 = std::int64_t;

constexpr i64 kStep = 64;   // rows of U per step
constexpr i64 kStrip = 64;  // columns per strip of the update
constexpr i64 kRun = 64;    // columns per run of the row solve
// Bands of at most this many diagonals take the plain column loop.
constexpr i64 kNarrow = 32;
// Multiplications (about n·b²) from which the pool is used.
constexpr double kThreadWork = 4.0e6;

// row -= f · src over [0, len).
inline void Axpy(double* __restrict row, const double* __restrict src, double f, i64 len) {
    for (i64 j = 0; j < len; ++j) row[j] -= f * src[j];
}

// The column loop for narrow bands: column j from the columns before it,
// each element of U from the already finished elements of its column.
void FactorNarrow(double* u, i64 n, i64 b, std::vector<double>& d) {
    for (i64 j = 0; j < n; ++j) {
        double* cj = u + j * n;
        const i64 top = std::max<i64>(0, j - b + 1);
        for (i64 i = top; i < j; ++i) {
            const double* ci = u + i * n;
            double s = 0.0;
            for (i64 r = i - 1; r >= top; --r) s += cj[r] * d[r] * ci[r];
            cj[i] = (cj[i] - s) / d[i];
        }
        double s = 0.0;
        for (i64 r = j - 1; r >= top; --r) s += cj[r] * cj[r] * d[r];
        cj[j] -= s;
        d[j] = cj[j];
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): Martin and Wilkinson, as published
KernelStatus CholeskyBandFactor(double* u, std::int64_t nIn, std::int64_t bIn, int threadsIn,
                                StopTest stop) {
    const i64 n = nIn;
    const i64 b = std::min<i64>(bIn, n);
    if (n < 1 || b < 1) return kFinished;
    std::vector<double> d(static_cast<std::size_t>(n));
    if (b <= kNarrow) {
        FactorNarrow(u, n, b, d);
        return kFinished;
    }
    const double work = static_cast<double>(n) * static_cast<double>(b) * static_cast<double>(b);
    int threads = threadsIn;
    if (threads <= 0) threads = work >= kThreadWork ? MaxWorkerThreads() : 1;
    // Row buffer of a step: row i - k0 holds columns k0 .. k0 + width - 1.
    std::vector<double> rows;
    // Raised by the first task whose question said stop; later tasks of the
    // step then do nothing.
    std::atomic<bool> stopped{false};
    const auto asked = [&] {
        if (!stopped.load(std::memory_order_relaxed) && stop())
            stopped.store(true, std::memory_order_relaxed);
        return stopped.load(std::memory_order_relaxed);
    };
    for (i64 k0 = 0; k0 < n; k0 += kStep) {
        if (asked()) return kStopped;
        const i64 k1 = std::min(n, k0 + kStep);
        const i64 end = std::min(n, k1 + b - 1);  // columns reached by the step's rows
        const i64 width = end - k0;
        rows.resize(static_cast<std::size_t>((k1 - k0) * width));
        double* w = rows.data();
        // Row i of the buffer over columns [from, to): A(i, j) inside the band
        // of row i (j < i + b), 0 beyond it.
        auto gather = [&](i64 from, i64 to) {
            for (i64 i = k0; i < k1; ++i) {
                double* wi = w + (i - k0) * width - k0;
                const i64 lo = std::max(from, i), hi = std::min(to, i + b);
                for (i64 j = lo; j < hi; ++j) wi[j] = u[i + j * n];
                for (i64 j = std::max(lo, hi); j < to; ++j) wi[j] = 0.0;
            }
        };
        // The rows of the step over columns [from, to), with U(r, i) of the
        // diagonal block already in u.
        auto solve = [&](i64 from, i64 to) {
            for (i64 i = k0 + 1; i < k1; ++i) {
                double* wi = w + (i - k0) * width - k0;
                const i64 lo = std::max(from, i);
                const i64 hiRow = std::min(to, i + b);
                const double* ui = u + i * n;
                for (i64 r = std::max(k0, i - b + 1); r < i; ++r) {
                    const i64 hi = std::min(hiRow, r + b);
                    if (hi > lo) Axpy(wi + lo, w + (r - k0) * width - k0 + lo, ui[r], hi - lo);
                }
            }
        };
        // The diagonal block: the rows one after the other, each giving the
        // U(r, i) the later rows need.
        gather(k0, k1);
        for (i64 i = k0; i < k1; ++i) {
            double* wi = w + (i - k0) * width - k0;
            const double* ui = u + i * n;
            for (i64 r = std::max(k0, i - b + 1); r < i; ++r) {
                const i64 hi = std::min(k1, r + b);
                Axpy(wi + i, w + (r - k0) * width - k0 + i, ui[r], hi - i);
            }
            d[i] = wi[i];
            u[i + i * n] = wi[i];
            for (i64 j = i + 1; j < std::min(k1, i + b); ++j) u[i + j * n] = wi[j] / d[i];
        }
        if (end > k1) {
            // The columns right of the block, in runs; then U of them, and
            // -W for the update.
            const i64 runs = (end - k1 + kRun - 1) / kRun;
            RunParallel(static_cast<int>(runs), threads, [&](int t) {
                if (asked()) return;
                const i64 from = k1 + t * kRun, to = std::min(end, from + kRun);
                gather(from, to);
                solve(from, to);
                for (i64 i = k0; i < k1; ++i) {
                    double* wi = w + (i - k0) * width - k0;
                    const double di = d[i];
                    const i64 hi = std::min(to, i + b);
                    for (i64 j = from; j < hi; ++j) {
                        u[i + j * n] = wi[j] / di;
                        wi[j] = -wi[j];
                    }
                }
            });
            // The rest of the band: strips of columns [j0, j1), each from the
            // step's rows r that reach it.
            if (stopped) return kStopped;
            const i64 strips = (end - k1 + kStrip - 1) / kStrip;
            RunParallel(static_cast<int>(strips), threads, [&](int t) {
                if (asked()) return;
                const i64 j0 = k1 + t * kStrip, j1 = std::min(end, j0 + kStrip);
                const i64 r0 =
                    std::max(k0, j0 - b + 1);  // rows of the step inside the strip's band
                const i64 top = std::max(k1, j0 - b + 1);  // first row of the band of the strip
                const i64 depth = k1 - r0;
                const double* a = w + (r0 - k0) * width - k0;  // column r - r0 of a: row r
                const double* bb = u + r0 + j0 * n;
                if (j0 > top)
                    MatMulAddStrided(a + top, width, bb, n, u + top + j0 * n, n, j0 - top, depth,
                                     j1 - j0);
                // The diagonal block of the strip through a copy on the
                // worker's stack, so that no element below the diagonal is
                // written.
                std::array<double, kStrip * kStrip> diag;
                const i64 sw = j1 - j0;
                std::fill_n(diag.data(), sw * sw, 0.0);
                for (i64 j = 0; j < sw; ++j)
                    std::copy(u + j0 + (j0 + j) * n, u + j0 + j + 1 + (j0 + j) * n,
                              diag.data() + j * sw);
                MatMulAddStrided(a + j0, width, bb, n, diag.data(), sw, sw, depth, sw);
                for (i64 j = 0; j < sw; ++j)
                    std::copy(diag.data() + j * sw, diag.data() + j * sw + j + 1,
                              u + j0 + (j0 + j) * n);
                // Places above the band that the products reached stay 0.
                for (i64 j = j0; j < j1; ++j)
                    for (i64 i = top; i < j - b + 1; ++i) u[i + j * n] = 0.0;
            });
        }
    }
    return StoppedIf(stopped);
}

}  // namespace zbl
