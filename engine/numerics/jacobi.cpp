// Cyclic Jacobi method for symmetric matrices (Numerical Recipes, jacobi),
// with the eigenvalue estimates updated by every rotation.
//
// The working matrix is kept full and symmetric, one contiguous row per
// index. A rotation (p, q) changes the pairs (a(p, j), a(q, j)) for every j
// but p and q, that is rows p and q, and through the symmetry columns p and
// q. Mirroring the rows into the columns after every rotation would write
// two elements of every row, so the rotations of a row p are taken in
// chunks of consecutive q:
//  1. the chunk's rotations are decided one after the other from row p, the
//     diagonal estimates and the chunk's own square block (its columns are
//     the only ones that feed a later rotation of the chunk), updating those
//     elements and mirroring within the block as they go;
//  2. the rotations are then applied to the other columns j, each rotation
//     being a run over contiguous elements of rows p and q; the columns are
//     independent, so they are split over the worker pool for large
//     matrices;
//  3. rows p and the rotated q are written into their columns, row by row.
// The vectors are not needed by any rotation: the rotations are recorded
// and applied in batches, the rows of the vectors being independent and
// split over the worker pool. Every element thus goes through the same
// operations in the same order as with one rotation at a time, whatever the
// number of threads.
#include "jacobi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zerotest.h"
#include "xthreads.h"

namespace zbl {

namespace {

using i64 = std::int64_t;

// Rotations of a row decided before they are applied to the other columns.
constexpr i64 kChunk = 32;
// Columns of the other elements per task of step 2.
constexpr i64 kColumnRun = 512;
// Rotations recorded before they are applied to the vectors.
constexpr std::size_t kBatch = 8192;
// Element updates (rotations times length) of one step from which the worker
// pool is used when the number of threads is chosen by the size.
constexpr double kThreadWork = 1.0e5;
// Order from which the vectors' batches are split over the worker pool when
// the number of threads is chosen by the size: below it one thread is faster
// (measured at 300 and 800: the rows of a batch fit the caches and the pool's
// hand-overs cost more than they save).
constexpr i64 kVectorThreadOrder = 3000;

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));

// Every lane of v set to x (so also a negative zero).
template <class V>
inline __attribute__((always_inline)) void Splat(V& v, double x) {
    for (unsigned k = 0; k < sizeof(V) / sizeof(double); ++k) v[k] = x;
}

// (g, h) <- (g - s·(h + g·tau), h + s·(g - h·tau)) for the pairs (a[j], b[j]),
// j = 0..len-1, whole vectors of V first.
template <class V>
inline __attribute__((always_inline)) void RotateRun(double* __restrict a, double* __restrict b,
                                                     i64 len, double s, double tau) {
    constexpr i64 w = sizeof(V) / sizeof(double);
    V vs, vt;
    Splat(vs, s);
    Splat(vt, tau);
    i64 j = 0;
    for (; j + w <= len; j += w) {
        V g, h;
        __builtin_memcpy(&g, a + j, sizeof g);
        __builtin_memcpy(&h, b + j, sizeof h);
        const V na = g - vs * (h + g * vt);
        const V nb = h + vs * (g - h * vt);
        __builtin_memcpy(a + j, &na, sizeof na);
        __builtin_memcpy(b + j, &nb, sizeof nb);
    }
    for (; j < len; ++j) {
        const double g = a[j];
        const double h = b[j];
        a[j] = g - s * (h + g * tau);
        b[j] = h + s * (g - h * tau);
    }
}

void RotatePortable(double* a, double* b, i64 len, double s, double tau) {
    RotateRun<v2d>(a, b, len, s, tau);
}

__attribute__((target("avx2"))) void RotateAvx2(double* a, double* b, i64 len, double s,
                                                double tau) {
    RotateRun<v4d>(a, b, len, s, tau);
}

// dst(i, k) = src(k, i) for i < m, k < rows, both with row stride n.
void TransposePortable(const double* src, double* dst, i64 n, i64 rows, i64 m) {
    i64 i = 0;
    for (; i + 2 <= m; i += 2) {
        i64 k = 0;
        for (; k + 2 <= rows; k += 2) {
            v2d r0, r1;
            __builtin_memcpy(&r0, src + k * n + i, sizeof r0);
            __builtin_memcpy(&r1, src + (k + 1) * n + i, sizeof r1);
            const v2d c0 = __builtin_shufflevector(r0, r1, 0, 2);
            const v2d c1 = __builtin_shufflevector(r0, r1, 1, 3);
            __builtin_memcpy(dst + i * n + k, &c0, sizeof c0);
            __builtin_memcpy(dst + (i + 1) * n + k, &c1, sizeof c1);
        }
        for (; k < rows; ++k) {
            dst[i * n + k] = src[k * n + i];
            dst[(i + 1) * n + k] = src[k * n + i + 1];
        }
    }
    for (; i < m; ++i)
        for (i64 k = 0; k < rows; ++k) dst[i * n + k] = src[k * n + i];
}

__attribute__((target("avx2"))) void TransposeAvx2(const double* src, double* dst, i64 n, i64 rows,
                                                   i64 m) {
    i64 i = 0;
    for (; i + 4 <= m; i += 4) {
        i64 k = 0;
        for (; k + 4 <= rows; k += 4) {
            v4d r0, r1, r2, r3;
            __builtin_memcpy(&r0, src + k * n + i, sizeof r0);
            __builtin_memcpy(&r1, src + (k + 1) * n + i, sizeof r1);
            __builtin_memcpy(&r2, src + (k + 2) * n + i, sizeof r2);
            __builtin_memcpy(&r3, src + (k + 3) * n + i, sizeof r3);
            const v4d t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
            const v4d t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
            const v4d t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
            const v4d t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
            const v4d c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
            const v4d c1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
            const v4d c2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
            const v4d c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
            __builtin_memcpy(dst + i * n + k, &c0, sizeof c0);
            __builtin_memcpy(dst + (i + 1) * n + k, &c1, sizeof c1);
            __builtin_memcpy(dst + (i + 2) * n + k, &c2, sizeof c2);
            __builtin_memcpy(dst + (i + 3) * n + k, &c3, sizeof c3);
        }
        for (; k < rows; ++k)
            for (i64 c = 0; c < 4; ++c) dst[(i + c) * n + k] = src[k * n + i + c];
    }
    for (; i < m; ++i)
        for (i64 k = 0; k < rows; ++k) dst[i * n + k] = src[k * n + i];
}

using RotateFn = void (*)(double*, double*, i64, double, double);
using TransposeFn = void (*)(const double*, double*, i64, i64, i64);

struct Kernels {
    RotateFn rotate;
    TransposeFn transpose;
};

Kernels PickKernels() {
    if (__builtin_cpu_supports("avx2") != 0) return {RotateAvx2, TransposeAvx2};
    return {RotatePortable, TransposePortable};
}

// The step of the pair (p, q) in a sweep, from a(p, q) and the diagonal
// estimates d(p), d(q): left alone, set to 0 without a rotation (from sweep
// 4 on, when it adds nothing to either estimate taken a hundredfold), or
// rotated by (s, tau), moving h from d(p) to d(q).
enum class PairStep { kSkip, kZero, kRotate };
struct PairRotation {
    double s, tau, h;
};
inline PairStep DecidePair(int sweep, double tresh, double apq, double dp, double dq,
                           PairRotation& r) {
    const double g = 100.0 * std::fabs(apq);
    if (sweep >= 4 && std::fabs(dp) + g == std::fabs(dp) && std::fabs(dq) + g == std::fabs(dq))
        return PairStep::kZero;
    if (!(std::fabs(apq) > tresh)) return PairStep::kSkip;
    const double h = dq - dp;
    double t;
    if (std::fabs(h) + g == std::fabs(h)) {
        t = apq / h;
    } else {
        const double theta = 0.5 * h / apq;
        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
        if (theta < 0.0) t = -t;
    }
    const double c = 1.0 / std::sqrt(1.0 + t * t);
    r.s = t * c;
    r.tau = r.s / (1.0 + c);
    r.h = t * apq;
    return PairStep::kRotate;
}

struct Rotation {
    i64 p, q;
    double s, tau;
};

// A block of doubles whose first element starts a cache line, inside an
// area of its size plus 8 doubles.
class Block {
  public:
    explicit Block(double* area) {
        const auto addr = reinterpret_cast<std::uintptr_t>(area);
        data_ = area + ((64 - addr % 64) % 64) / sizeof(double);
    }
    double* data() { return data_; }
    const double* data() const { return data_; }

  private:
    double* data_;
};

// The order from which the blocked form runs, and the doubles of its work
// area: the matrix and the vectors as aligned blocks of rows of stride ld,
// then the starting diagonal and the corrections.
constexpr i64 kSmallOrder = 16;
i64 RowStride(i64 n) {
    return (n + 7) & ~i64{7};
}

// Calls fn(from, to) on runs [from, to) covering [0, len), of `run`
// elements (a multiple of 8, so that with lines of 8 doubles no two runs
// share a cache line of a row), on up to `threads` threads.
template <class Fn>
void ForRuns(i64 len, i64 run, int threads, const Fn& fn) {
    if (len <= 0) return;
    const i64 runs = (len + run - 1) / run;
    if (threads <= 1 || runs <= 1) {
        for (i64 k = 0; k < runs; ++k) fn(k * run, std::min(len, (k + 1) * run));
        return;
    }
    RunParallel(static_cast<int>(runs), threads,
                [&](int k) { fn(k * run, std::min<i64>(len, (k + 1) * run)); });
}

// Elements per run when len elements are split for `threads` threads: a
// multiple of 8, at least `least`, at most `most`.
i64 RunLength(i64 len, int threads, i64 least, i64 most) {
    const i64 share = (len + threads - 1) / threads;
    return std::clamp<i64>((share + 7) & ~i64{7}, least, most);
}

class Jacobi {
  public:
    Jacobi(i64 n, double* values, double zero, double* work, StopTest stop, int threads)
        : n_(n),
          ld_(RowStride(n)),
          d_(values),
          zero_(zero),
          stop_(stop),
          threads_(threads),
          kernels_(PickKernels()),
          a_(work),
          w_(work + n * ld_ + 8),
          b_(work + 2 * (n * ld_ + 8)),
          z_(b_ + n),
          pacer_(stop) {
        // Room for a sweep's rotations, at most kBatch and at least a chunk.
        batch_.reserve(std::clamp<std::size_t>(static_cast<std::size_t>(n * (n - 1) / 2),
                                               static_cast<std::size_t>(kChunk), kBatch));
        chunk_.reserve(static_cast<std::size_t>(kChunk));
        if (threads_ <= 0) {
            // Each step then takes the pool when its work is large enough.
            threads_ = MaxWorkerThreads();
            automatic_ = true;
        }
    }

    // The work area (that of the constructor) cleared, the matrix mirrored into it, the vectors set
    // to the identity: n^2 elements each, asking per block. False when stop said stop.
    bool Load(const double* layer, double* work) {
        const i64 n = n_;
        if (ForEachStopBlock(2 * (n * ld_ + 8) + 2 * n, stop_, [work](i64 lo, i64 hi) {
                std::fill(work + lo, work + hi, 0.0);
            }).stopped())
            return false;
        for (i64 q = 0; q < n; ++q) {
            // Column q read, row q and a strided column written.
            if (pacer_.Ask(3 * q)) return false;
            for (i64 p = 0; p < q; ++p) Row(p)[q] = Row(q)[p] = layer[p + q * n];
        }
        for (i64 i = 0; i < n; ++i) {
            w_.data()[i + i * ld_] = 1.0;
            b_[i] = d_[i] = layer[i + i * n];
        }
        return true;
    }

    // The sweeps; the vectors reached are written to `vectors` (n x n).
    KernelStatus Run(double* vectors) {
        const KernelStatus status = Sweeps();
        FlushVectors();
        // The vectors reached are written even after a stop, without a
        // question: n^2 contiguous elements, a few milliseconds.
        for (i64 k = 0; k < n_; ++k)
            std::copy(w_.data() + k * ld_, w_.data() + k * ld_ + n_, vectors + k * n_);
        if (status.code() == 1) {
            for (i64 i = 0; i < n_; ++i) d_[i] = b_[i] + z_[i];
        }
        return status;
    }

  private:
    double* Row(i64 i) { return a_.data() + i * ld_; }
    const double* Row(i64 i) const { return a_.data() + i * ld_; }

    KernelStatus Sweeps() {
        const i64 n = n_;
        const double nsq = static_cast<double>(n) * static_cast<double>(n);
        for (int sweep = 0; sweep < kJacobiMaxSweeps; ++sweep) {
            double sm = 0.0;
            if (!UpperSum(sm)) return kStopped;
            if (IsZeroWithin(sm, zero_)) return kFinished;
            const double tresh = sweep < 3 ? 0.2 * sm / nsq : 0.0;
            for (i64 p = 0; p < n - 1; ++p) {
                for (i64 q0 = p + 1; q0 < n; q0 += kChunk) {
                    if (!Chunk(sweep, tresh, p, q0, std::min(n, q0 + kChunk))) return kStopped;
                }
            }
        }
        return KernelStatus(1);
    }

    // The sum of |a(p, q)| over p < q, column by column, into sm. False
    // when stop, asked per block of columns, said stop.
    bool UpperSum(double& sm) {
        for (i64 q = 1; q < n_; ++q) {
            if (pacer_.Ask(q)) return false;
            const double* aq = Row(q);
            for (i64 p = 0; p < q; ++p) sm += std::fabs(aq[p]);
        }
        return true;
    }

    // The rotations (p, q), q = q0..q1-1, in order. False when the stop test
    // said stop (the rotations decided until then are recorded).
    bool Chunk(int sweep, double tresh, i64 p, i64 q0, i64 q1) {
        double* rp = Row(p);
        double* d = d_;
        if (batch_.size() + kChunk > batch_.capacity()) FlushVectors();
        chunk_.clear();
        for (i64 q = q0; q < q1; ++q) {
            // Each rotation costs O(n), dwarfing the test.
            if (stop_()) return false;
            double* rq = Row(q);
            PairRotation r;
            const PairStep step = DecidePair(sweep, tresh, rp[q], d[p], d[q], r);
            if (step == PairStep::kZero) rp[q] = rq[p] = 0.0;
            if (step != PairStep::kRotate) continue;
            const double s = r.s;
            const double tau = r.tau;
            const double h = r.h;
            z_[p] -= h;
            z_[q] += h;
            d[p] -= h;
            d[q] += h;
            rp[q] = rq[p] = 0.0;
            // The chunk's own columns, mirrored at once: later rotations of
            // the chunk read them.
            kernels_.rotate(rp + q0, rq + q0, q - q0, s, tau);
            kernels_.rotate(rp + q + 1, rq + q + 1, q1 - q - 1, s, tau);
            for (i64 j = q0; j < q1; ++j) Row(j)[q] = rq[j];
            chunk_.push_back({p, q, s, tau});
            batch_.push_back({p, q, s, tau});
        }
        if (chunk_.empty()) return true;
        for (i64 j = q0; j < q1; ++j) Row(j)[p] = rp[j];
        // The other columns, [0, p), (p, q0) and [q1, n), in runs of columns.
        const i64 n = n_;
        const double work = static_cast<double>(chunk_.size()) * static_cast<double>(n);
        const int threads = !automatic_ || work >= kThreadWork ? threads_ : 1;
        const i64 run = threads > 1 ? RunLength(n, threads, 64, kColumnRun) : kColumnRun;
        ForRuns(n, run, threads, [&](i64 from, i64 to) {
            const i64 pieces[3][2] = {{from, std::min(to, p)},
                                      {std::max(from, p + 1), std::min(to, q0)},
                                      {std::max(from, q1), to}};
            for (const auto& piece : pieces) {
                const i64 j0 = piece[0];
                const i64 m = piece[1] - j0;
                if (m <= 0) continue;
                for (const Rotation& r : chunk_)
                    kernels_.rotate(rp + j0, Row(r.q) + j0, m, r.s, r.tau);
                // The rotated rows into their columns, consecutive ones
                // together.
                for (std::size_t r0 = 0; r0 < chunk_.size();) {
                    std::size_t r1 = r0 + 1;
                    while (r1 < chunk_.size() && chunk_[r1].q == chunk_[r1 - 1].q + 1) ++r1;
                    const i64 q = chunk_[r0].q;
                    kernels_.transpose(Row(q) + j0, Row(j0) + q, ld_, static_cast<i64>(r1 - r0), m);
                    r0 = r1;
                }
                for (i64 j = j0; j < j0 + m; ++j) Row(j)[p] = rp[j];
            }
        });
        return true;
    }

    // Applies the recorded rotations to the vectors, in order, on runs of
    // rows (column-major vectors: each rotation turns two runs of columns p
    // and q).
    void FlushVectors() {
        if (batch_.empty()) return;
        const i64 n = n_;
        const int threads = !automatic_ || n >= kVectorThreadOrder ? threads_ : 1;
        // Rows per run: the run of every column in about 256 KiB.
        const i64 most = std::max<i64>(32, (32768 / n) & ~i64{7});
        // Two runs per thread, so that a thread the system holds back is
        // helped by the others.
        const i64 run = threads > 1 ? RunLength(n, 2 * threads, 32, most) : most;
        double* w = w_.data();
        const Rotation* rotations = batch_.data();
        const std::size_t count = batch_.size();
        const i64 ld = ld_;
        const RotateFn rotate = kernels_.rotate;
        ForRuns(n, run, threads, [=](i64 from, i64 to) {
            for (std::size_t k = 0; k < count; ++k) {
                const Rotation& r = rotations[k];
                rotate(w + r.p * ld + from, w + r.q * ld + from, to - from, r.s, r.tau);
            }
        });
        batch_.clear();
    }

    i64 n_;
    i64 ld_;  // row stride of the matrix, column stride of the vectors
    double* d_;
    double zero_;  // tolerance of the convergence test
    StopTest stop_;
    int threads_;
    bool automatic_ = false;
    Kernels kernels_;
    Block a_;    // the matrix, both triangles, rows of stride ld_
    Block w_;    // the vectors, column-major with column stride ld_
    double* b_;  // the starting diagonal
    double* z_;  // the corrections of the diagonal
    std::vector<Rotation> chunk_, batch_;
    StopPacer pacer_;  // the loops over the matrix outside the rotations
};

// Orders up to kSmallOrder take the rotations one at a time on a plain
// column-major copy: the blocks, the recorded batches and the kernel calls
// of the blocked form cost more than the rotations themselves (a 3 x 3
// matrix: twice the time).

// x(j), y(j) of the rotation (s, tau) for j in [from, to).
inline void RotateSmall(double* x, double* y, i64 from, i64 to, double s, double tau) {
    for (i64 j = from; j < to; ++j) {
        const double g = x[j];
        const double h = y[j];
        x[j] = g - s * (h + g * tau);
        y[j] = h + s * (g - h * tau);
    }
}

// The method one rotation at a time, every row mirrored into its column at
// once: the same operations on every element in the same order as the
// blocked form, so the same results bit for bit.
KernelStatus SmallJacobi(const double* layer, i64 n, double* d, double* v, double zero,
                         StopTest stop) {
    // Only the first n * n entries are used (and every one read is written
    // below); zeroing the whole array would cost more than a small call.
    double a[kSmallOrder * kSmallOrder];
    std::fill(a, a + n * n, 0.0);
    double b[kSmallOrder];
    double z[kSmallOrder] = {};
    for (i64 q = 0; q < n; ++q)
        for (i64 p = 0; p < q; ++p) a[p + q * n] = a[q + p * n] = layer[p + q * n];
    std::fill(v, v + n * n, 0.0);
    for (i64 i = 0; i < n; ++i) {
        v[i + i * n] = 1.0;
        b[i] = d[i] = layer[i + i * n];
    }
    const double nsq = static_cast<double>(n) * static_cast<double>(n);
    // A sweep of at most 120 rotations of 16 elements takes microseconds:
    // the interrupt is heard once a sweep.
    for (int sweep = 0; sweep < kJacobiMaxSweeps; ++sweep) {
        if (stop()) return kStopped;
        double sm = 0.0;
        for (i64 q = 1; q < n; ++q)
            for (i64 p = 0; p < q; ++p) sm += std::fabs(a[p + q * n]);
        if (IsZeroWithin(sm, zero)) return kFinished;
        const double tresh = sweep < 3 ? 0.2 * sm / nsq : 0.0;
        for (i64 p = 0; p < n - 1; ++p) {
            double* rp = a + p * n;
            for (i64 q = p + 1; q < n; ++q) {
                double* rq = a + q * n;
                PairRotation r;
                const PairStep step = DecidePair(sweep, tresh, rp[q], d[p], d[q], r);
                if (step == PairStep::kZero) rp[q] = rq[p] = 0.0;
                if (step != PairStep::kRotate) continue;
                const double s = r.s;
                const double tau = r.tau;
                const double h = r.h;
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                rp[q] = rq[p] = 0.0;
                RotateSmall(rp, rq, 0, p, s, tau);
                RotateSmall(rp, rq, p + 1, q, s, tau);
                RotateSmall(rp, rq, q + 1, n, s, tau);
                for (i64 j = 0; j < n; ++j) {
                    if (j == p || j == q) continue;
                    a[p + j * n] = rp[j];
                    a[q + j * n] = rq[j];
                }
                RotateSmall(v + p * n, v + q * n, 0, n, s, tau);
            }
        }
    }
    for (i64 i = 0; i < n; ++i) d[i] = b[i] + z[i];
    return KernelStatus(1);
}

}  // namespace

std::int64_t JacobiWorkDoubles(std::int64_t n) {
    return n <= kSmallOrder ? 0 : 2 * (n * RowStride(n) + 8) + 2 * n;
}

KernelStatus JacobiEigen(const double* layer, std::int64_t n, double* values, double* vectors,
                         double zero, double* work, StopTest stop, int threads) {
    if (n <= 0) return kFinished;
    if (n <= kSmallOrder) return SmallJacobi(layer, n, values, vectors, zero, stop);
    Jacobi jacobi(n, values, zero, work, stop, threads);
    if (!jacobi.Load(layer, work)) return kStopped;
    return jacobi.Run(vectors);
}

}  // namespace zbl
