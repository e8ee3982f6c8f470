// The plain-double matrix product kernel (see matmulkernel.h).
#include "matmulkernel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "xthreads.h"

namespace zbl {

namespace {

// ---- the double kernel ---------------------------------------------------------
//
// Blocked product in the usual three levels: a block of KC inner indices and
// MC rows of a is packed into micro-panels of kMR rows (k-major, so the
// micro-kernel reads it sequentially), and a kMR x kNR tile of c is kept in
// vector registers while the micro-kernel runs over the KC inner indices.
// Blocks of k are taken in increasing order and every tile is loaded from c
// (or started at 0) and stored back, so each element of c receives its
// products one by one in increasing k, exactly like the plain triple loop.
// The vectors only run several independent elements side by side; with
// -ffp-contract=off no multiply is fused with its add.

// Two doubles: the vector width every x86-64 processor has (wider vectors
// would change the calling convention without the matching -m flags).
using v2d = double __attribute__((vector_size(16)));

constexpr std::int64_t kMR = 4;    // rows of a tile (two vectors)
constexpr std::int64_t kNR = 4;    // columns of a tile
constexpr std::int64_t kKC = 256;  // inner indices per packed block
constexpr std::int64_t kMC = 128;  // rows per packed block

// Inner indices, rows and columns of one packed block of the wider kernels.
constexpr std::int64_t kPackKC = 256;
constexpr std::int64_t kPackMC = 144;
constexpr std::int64_t kPackNC = 480;
// A multiple of the rows and of the columns of every kernel's tile.
constexpr std::int64_t kTileStep = 24;

// Packing space of one thread for a product of at most m x k times k x n on
// any kernel: a block of rows and one of columns over the inner indices of
// one block, rounded up to whole tiles, and one edge tile.
std::int64_t PackSlotDoubles(std::int64_t m, std::int64_t k, std::int64_t n) {
    static_assert(kMC <= kPackMC && kKC <= kPackKC);
    const std::int64_t kc = std::min(kPackKC, k);
    const std::int64_t rows = std::min(kPackMC, (m + kTileStep - 1) / kTileStep * kTileStep);
    const std::int64_t cols = std::min(kPackNC, (n + kTileStep - 1) / kTileStep * kTileStep);
    return kc * (rows + cols) + kTileStep * kTileStep;
}

inline v2d Load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(double* p, v2d v) {
    std::memcpy(p, &v, sizeof v);
}
inline v2d Splat(double s) {
    return v2d{s, s};
}

// Packs rows i0..i0+mc-1 and inner indices k0..k0+kc-1 of a (m rows) into
// panels of kMR rows: panel p holds, for each k, the kMR values of rows
// i0+p*kMR.., rows beyond mc padded with 0 (their results are never stored).
void PackA(const double* a, std::int64_t m, std::int64_t i0, std::int64_t mc, std::int64_t k0,
           std::int64_t kc, double* out) {
    for (std::int64_t p = 0; p < mc; p += kMR) {
        const std::int64_t rows = std::min(kMR, mc - p);
        const double* src = a + (i0 + p) + k0 * m;
        if (rows == kMR) {
            for (std::int64_t k = 0; k < kc; ++k, src += m, out += kMR)
                std::memcpy(out, src, sizeof(double) * kMR);
        } else {
            for (std::int64_t k = 0; k < kc; ++k, src += m, out += kMR) {
                for (std::int64_t r = 0; r < kMR; ++r) out[r] = r < rows ? src[r] : 0.0;
            }
        }
    }
}

// One tile: c(0..kMR-1, 0..kNR-1) (leading dimension ldc) accumulates
// panel · b(k0.., 0..kNR-1) (leading dimension ldb) over kc inner indices.
// first: the tile starts at 0 instead of being loaded from c.
inline void TileFull(const double* panel, const double* b, std::int64_t ldb, double* c,
                     std::int64_t ldc, std::int64_t kc, bool first) {
    // cXY: rows 2X..2X+1 of column Y.
    v2d c00, c10, c01, c11, c02, c12, c03, c13;
    if (first) {
        c00 = c10 = c01 = c11 = c02 = c12 = c03 = c13 = Splat(0.0);
    } else {
        c00 = Load(c), c10 = Load(c + 2);
        c01 = Load(c + ldc), c11 = Load(c + ldc + 2);
        c02 = Load(c + 2 * ldc), c12 = Load(c + 2 * ldc + 2);
        c03 = Load(c + 3 * ldc), c13 = Load(c + 3 * ldc + 2);
    }
    const double* b0 = b;
    const double* b1 = b + ldb;
    const double* b2 = b + 2 * ldb;
    const double* b3 = b + 3 * ldb;
    for (std::int64_t k = 0; k < kc; ++k, panel += kMR) {
        const v2d a0 = Load(panel), a1 = Load(panel + 2);
        v2d s = Splat(b0[k]);
        c00 += a0 * s, c10 += a1 * s;
        s = Splat(b1[k]);
        c01 += a0 * s, c11 += a1 * s;
        s = Splat(b2[k]);
        c02 += a0 * s, c12 += a1 * s;
        s = Splat(b3[k]);
        c03 += a0 * s, c13 += a1 * s;
    }
    Store(c, c00), Store(c + 2, c10);
    Store(c + ldc, c01), Store(c + ldc + 2, c11);
    Store(c + 2 * ldc, c02), Store(c + 2 * ldc + 2, c12);
    Store(c + 3 * ldc, c03), Store(c + 3 * ldc + 2, c13);
}

// A tile at the lower or right edge: rows x cols of kMR x kNR are real.
void TileEdge(const double* panel, const double* b, std::int64_t ldb, double* c, std::int64_t ldc,
              std::int64_t kc, bool first, std::int64_t rows, std::int64_t cols) {
    for (std::int64_t j = 0; j < cols; ++j) {
        double t[kMR] = {0.0, 0.0, 0.0, 0.0};
        if (!first)
            for (std::int64_t r = 0; r < rows; ++r) t[r] = c[r + j * ldc];
        v2d lo = Load(t), hi = Load(t + 2);
        const double* bj = b + j * ldb;
        const double* pa = panel;
        for (std::int64_t k = 0; k < kc; ++k, pa += kMR) {
            const v2d s = Splat(bj[k]);
            lo += Load(pa) * s;
            hi += Load(pa + 2) * s;
        }
        Store(t, lo), Store(t + 2, hi);
        for (std::int64_t r = 0; r < rows; ++r) c[r + j * ldc] = t[r];
    }
}

// Columns of a packed block of the portable kernel formed between two
// questions to the stop test (about two million multiply-adds).
constexpr std::int64_t kPortableStopColumns = 64;

// c (m x n, leading dimension ldc) = a (m x k, lda) · b (k x n, ldb) on
// two-double vectors, or c += a · b when accumulate is set; m, k, n > 0.
// space: PackSlotDoubles(m, k, n) doubles of packing space.
// stop is asked before every kPortableStopColumns columns of every packed
// block; false when it said stop (c then only partly formed).
bool PortableProduct(const double* a, std::int64_t lda, const double* b, std::int64_t ldb,
                     double* c, std::int64_t ldc, std::int64_t m, std::int64_t k, std::int64_t n,
                     bool accumulate, StopTest stop, double* space) {
    const std::span<double> packed(
        space,
        static_cast<std::size_t>(std::min(kMC, (m + kMR - 1) / kMR * kMR) * std::min(kKC, k)));
    for (std::int64_t k0 = 0; k0 < k; k0 += kKC) {
        const std::int64_t kc = std::min(kKC, k - k0);
        const bool first = k0 == 0 && !accumulate;
        for (std::int64_t i0 = 0; i0 < m; i0 += kMC) {
            const std::int64_t mc = std::min(kMC, m - i0);
            PackA(a, lda, i0, mc, k0, kc, packed.data());
            for (std::int64_t j = 0; j < n; j += kNR) {
                if (j % kPortableStopColumns == 0 && stop()) return false;
                const std::int64_t cols = std::min(kNR, n - j);
                const double* bj = b + k0 + j * ldb;
                for (std::int64_t p = 0; p < mc; p += kMR) {
                    const std::int64_t rows = std::min(kMR, mc - p);
                    const double* panel = packed.data() + p * kc;
                    double* cij = c + (i0 + p) + j * ldc;
                    if (rows == kMR && cols == kNR)
                        TileFull(panel, bj, ldb, cij, ldc, kc, first);
                    else
                        TileEdge(panel, bj, ldb, cij, ldc, kc, first, rows, cols);
                }
            }
        }
    }
    return true;
}

// ---- the packed kernels for wider vectors ----------------------------------------
//
// Processors with four-double (AVX2) or eight-double (AVX-512F) vectors, found
// at run time, take a kernel compiled for them alone (function-level target
// attributes; the rest of the engine keeps the baseline instruction set).
// Both operands are packed: a block of KC inner indices and MC rows of a into
// panels of MR rows, and a block of KC inner indices and NC columns of b into
// panels of NR columns, each k-major, so that the micro-kernel reads both
// sequentially and keeps an MR x NR tile of c in registers. Blocks of k are
// taken in increasing order and each tile starts at 0 (first block) or at
// the value stored after the previous block, so every element of c still
// receives its products one by one in increasing k, each product rounded
// before its addition (-ffp-contract=off: no fused multiply-add). Tiles at
// the edges run the same micro-kernel on a zero-padded copy.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZBL_WIDE_KERNEL 1

using v4d = double __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") != 0;
    return have;
}
bool HaveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f") != 0;
    return have;
}

// Tile of the AVX2 kernel: 8 rows (two vectors) x 6 columns.
constexpr std::int64_t kMR4 = 8;
constexpr std::int64_t kNR4 = 6;
// Tile of the AVX-512 kernel: 24 rows (three vectors) x 8 columns.
constexpr std::int64_t kMR8 = 24;
constexpr std::int64_t kNR8 = 8;

__attribute__((target("avx2"))) void MicroAvx2(const double* pa, const double* pb, double* c,
                                               std::int64_t ldc, std::int64_t kc, bool first) {
    v4d lo[kNR4], hi[kNR4];
#pragma GCC unroll 6
    for (std::int64_t j = 0; j < kNR4; ++j) {
        if (first) {
            lo[j] = v4d{} + 0.0;
            hi[j] = v4d{} + 0.0;
        } else {
            std::memcpy(&lo[j], c + j * ldc, sizeof(v4d));
            std::memcpy(&hi[j], c + j * ldc + 4, sizeof(v4d));
        }
    }
    for (std::int64_t k = 0; k < kc; ++k, pa += kMR4, pb += kNR4) {
        v4d a0, a1;
        std::memcpy(&a0, pa, sizeof a0);
        std::memcpy(&a1, pa + 4, sizeof a1);
#pragma GCC unroll 6
        for (std::int64_t j = 0; j < kNR4; ++j) {
            const v4d s = _mm256_broadcast_sd(pb + j);
            lo[j] += a0 * s;
            hi[j] += a1 * s;
        }
    }
#pragma GCC unroll 6
    for (std::int64_t j = 0; j < kNR4; ++j) {
        std::memcpy(c + j * ldc, &lo[j], sizeof(v4d));
        std::memcpy(c + j * ldc + 4, &hi[j], sizeof(v4d));
    }
}

__attribute__((target("avx512f"))) void MicroAvx512(const double* pa, const double* pb, double* c,
                                                    std::int64_t ldc, std::int64_t kc, bool first) {
    v8d r0[kNR8], r1[kNR8], r2[kNR8];
#pragma GCC unroll 8
    for (std::int64_t j = 0; j < kNR8; ++j) {
        if (first) {
            r0[j] = v8d{} + 0.0;
            r1[j] = v8d{} + 0.0;
            r2[j] = v8d{} + 0.0;
        } else {
            std::memcpy(&r0[j], c + j * ldc, sizeof(v8d));
            std::memcpy(&r1[j], c + j * ldc + 8, sizeof(v8d));
            std::memcpy(&r2[j], c + j * ldc + 16, sizeof(v8d));
        }
    }
    for (std::int64_t k = 0; k < kc; ++k, pa += kMR8, pb += kNR8) {
        v8d a0, a1, a2;
        std::memcpy(&a0, pa, sizeof a0);
        std::memcpy(&a1, pa + 8, sizeof a1);
        std::memcpy(&a2, pa + 16, sizeof a2);
#pragma GCC unroll 8
        for (std::int64_t j = 0; j < kNR8; ++j) {
            const v8d s = _mm512_set1_pd(pb[j]);
            r0[j] += a0 * s;
            r1[j] += a1 * s;
            r2[j] += a2 * s;
        }
    }
#pragma GCC unroll 8
    for (std::int64_t j = 0; j < kNR8; ++j) {
        std::memcpy(c + j * ldc, &r0[j], sizeof(v8d));
        std::memcpy(c + j * ldc + 8, &r1[j], sizeof(v8d));
        std::memcpy(c + j * ldc + 16, &r2[j], sizeof(v8d));
    }
}

using MicroKernel = void (*)(const double*, const double*, double*, std::int64_t, std::int64_t,
                             bool);

// Rows i0..i0+mc-1, inner indices k0..k0+kc-1 of a (m rows) in panels of mr
// rows, k-major, rows beyond mc padded with 0.
void PackRows(const double* a, std::int64_t m, std::int64_t i0, std::int64_t mc, std::int64_t k0,
              std::int64_t kc, std::int64_t mr, double* out) {
    for (std::int64_t p = 0; p < mc; p += mr) {
        const std::int64_t rows = std::min(mr, mc - p);
        const double* src = a + (i0 + p) + k0 * m;
        for (std::int64_t k = 0; k < kc; ++k, src += m, out += mr) {
            std::memcpy(out, src, sizeof(double) * rows);
            for (std::int64_t r = rows; r < mr; ++r) out[r] = 0.0;
        }
    }
}

// Columns j0..j0+nc-1, inner indices k0..k0+kc-1 of b (k rows) in panels of
// nr columns, k-major, columns beyond nc padded with 0.
void PackCols(const double* b, std::int64_t k, std::int64_t j0, std::int64_t nc, std::int64_t k0,
              std::int64_t kc, std::int64_t nr, double* out) {
    for (std::int64_t q = 0; q < nc; q += nr) {
        const std::int64_t cols = std::min(nr, nc - q);
        const double* src = b + k0 + (j0 + q) * k;
        for (std::int64_t l = 0; l < kc; ++l, out += nr) {
            for (std::int64_t j = 0; j < cols; ++j) out[j] = src[l + j * k];
            for (std::int64_t j = cols; j < nr; ++j) out[j] = 0.0;
        }
    }
}

// c (m x n, leading dimension ldc) = a (m x k, leading dimension lda) ·
// b (k x n, leading dimension ldb) through a micro-kernel of mr x nr tiles,
// or c += a · b when accumulate is set, in PackSlotDoubles(m, k, n) doubles
// of packing space. stop is asked before every packed block of rows (at most kPackMC x kPackNC x
// kPackKC multiply-adds, a millisecond or two); false when it said stop (c then only partly
// formed).
bool MatMulPacked(MicroKernel micro, std::int64_t mr, std::int64_t nr, const double* a,
                  std::int64_t lda, const double* b, std::int64_t ldb, double* c, std::int64_t ldc,
                  std::int64_t m, std::int64_t k, std::int64_t n, bool accumulate, StopTest stop,
                  double* space) {
    const std::int64_t mcMax = std::min(kPackMC, (m + mr - 1) / mr * mr);
    const std::int64_t ncMax = std::min(kPackNC, (n + nr - 1) / nr * nr);
    const std::int64_t kcMax = std::min(kPackKC, k);
    // The caller's packing space (PackSlotDoubles): a block of rows, a block
    // of columns and one edge tile.
    const std::span<double> packA(space, static_cast<std::size_t>(mcMax * kcMax));
    const std::span<double> packB(packA.data() + packA.size(),
                                  static_cast<std::size_t>(ncMax * kcMax));
    const std::span<double> edge(packB.data() + packB.size(), static_cast<std::size_t>(mr * nr));
    for (std::int64_t jc = 0; jc < n; jc += kPackNC) {
        const std::int64_t nc = std::min(kPackNC, n - jc);
        for (std::int64_t pc = 0; pc < k; pc += kPackKC) {
            const std::int64_t kc = std::min(kPackKC, k - pc);
            const bool first = pc == 0 && !accumulate;
            PackCols(b, ldb, jc, nc, pc, kc, nr, packB.data());
            for (std::int64_t ic = 0; ic < m; ic += kPackMC) {
                if (stop()) return false;
                const std::int64_t mc = std::min(kPackMC, m - ic);
                PackRows(a, lda, ic, mc, pc, kc, mr, packA.data());
                for (std::int64_t jr = 0; jr < nc; jr += nr) {
                    const std::int64_t cols = std::min(nr, nc - jr);
                    const double* pb = packB.data() + jr * kc;
                    for (std::int64_t ir = 0; ir < mc; ir += mr) {
                        const std::int64_t rows = std::min(mr, mc - ir);
                        const double* pa = packA.data() + ir * kc;
                        double* cij = c + (ic + ir) + (jc + jr) * ldc;
                        if (rows == mr && cols == nr) {
                            micro(pa, pb, cij, ldc, kc, first);
                            continue;
                        }
                        double* t = edge.data();
                        if (!first)
                            for (std::int64_t j = 0; j < cols; ++j)
                                std::memcpy(t + j * mr, cij + j * ldc, sizeof(double) * rows);
                        micro(pa, pb, t, mr, kc, first);
                        for (std::int64_t j = 0; j < cols; ++j)
                            std::memcpy(cij + j * ldc, t + j * mr, sizeof(double) * rows);
                    }
                }
            }
        }
    }
    return true;
}
#endif

// The rows i0..i0+rows-1 and columns j0..j0+cols-1 of c = a · b (a: m x k,
// b: k x n, c: m x n) on the calling thread with the chosen instruction
// set, in PackSlotDoubles(rows, k, cols) doubles of packing space; the
// portable kernel takes whole columns only (i0 = 0, rows = m). False when
// stop said stop.
bool MatMulPart(MatMulIsa isa, const double* a, const double* b, double* c, std::int64_t m,
                std::int64_t k, std::int64_t i0, std::int64_t rows, std::int64_t j0,
                std::int64_t cols, StopTest stop, double* space) {
#ifdef ZBL_WIDE_KERNEL
    if (isa == MatMulIsa::kAvx512)
        return MatMulPacked(MicroAvx512, kMR8, kNR8, a + i0, m, b + j0 * k, k, c + i0 + j0 * m, m,
                            rows, k, cols, false, stop, space);
    if (isa == MatMulIsa::kAvx2)
        return MatMulPacked(MicroAvx2, kMR4, kNR4, a + i0, m, b + j0 * k, k, c + i0 + j0 * m, m,
                            rows, k, cols, false, stop, space);
#endif
    (void)i0;
    (void)rows;
    return PortableProduct(a, m, b + j0 * k, k, c + j0 * m, m, m, k, cols, false, stop, space);
}

// Products below this many multiplications stay on one thread; above it each
// thread gets at least this many.
constexpr double kThreadWork = 4.0e6;

// The packing slots of a product on several threads: a task claims a free
// one for its block and frees it again, so that tasks running at once never
// share one (no more run at once than there are slots).
class PackSlots {
  public:
    PackSlots(double* space, std::int64_t slotDoubles) : space_(space), slot_(slotDoubles) {}
    int Claim() {
        for (;;) {
            std::uint64_t used = used_.load(std::memory_order_relaxed);
            const int free = std::countr_one(used);
            if (free < 64 && used_.compare_exchange_weak(used, used | std::uint64_t{1} << free,
                                                         std::memory_order_acquire))
                return free;
        }
    }
    void Release(int slot) {
        used_.fetch_and(~(std::uint64_t{1} << slot), std::memory_order_release);
    }
    double* at(int slot) const { return space_ + slot * slot_; }

  private:
    double* space_;
    std::int64_t slot_;
    std::atomic<std::uint64_t> used_{0};
};

// The one-thread product of the wrappers without a caller's space.
KernelStatus WithOwnSpace(MatMulIsa isa, int threads, const double* a, const double* b, double* c,
                          std::int64_t m, std::int64_t k, std::int64_t n, StopTest stop) {
    // Packing overwrites the space before reading it: no zero fill.
    const auto space = std::make_unique_for_overwrite<double[]>(
        static_cast<std::size_t>(MatMulSpaceDoubles(threads, m, k, n)));
    return MatMulKernelWith(isa, threads, a, b, c, m, k, n, stop, space.get());
}

}  // namespace

std::int64_t MatMulSpaceDoubles(int threads, std::int64_t m, std::int64_t k, std::int64_t n) {
    if (m <= 0 || n <= 0 || k <= 0) return 0;
    return std::clamp(threads, 1, kMatMulMaxThreads) * PackSlotDoubles(m, k, n);
}

int MatMulThreads(std::int64_t m, std::int64_t k, std::int64_t n) {
    const double work = static_cast<double>(m) * static_cast<double>(k) * static_cast<double>(n);
    if (work < 2 * kThreadWork) return 1;
    return static_cast<int>(
        std::min<double>(std::min(MaxWorkerThreads(), kMatMulMaxThreads), work / kThreadWork));
}

bool MatMulIsaAvailable(MatMulIsa isa) {
    switch (isa) {
        case MatMulIsa::kPortable:
            return true;
#ifdef ZBL_WIDE_KERNEL
        case MatMulIsa::kAvx2:
            return HaveAvx2();
        case MatMulIsa::kAvx512:
            return HaveAvx512();
#endif
        default:
            return false;
    }
}

MatMulIsa MatMulBestIsa() {
    if (MatMulIsaAvailable(MatMulIsa::kAvx512)) return MatMulIsa::kAvx512;
    if (MatMulIsaAvailable(MatMulIsa::kAvx2)) return MatMulIsa::kAvx2;
    return MatMulIsa::kPortable;
}

KernelStatus MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b,
                              double* c, std::int64_t m, std::int64_t k, std::int64_t n,
                              StopTest stop, double* space) {
    if (m <= 0 || n <= 0) return kFinished;
    if (k <= 0) {
        std::fill(c, c + m * n, 0.0);
        return kFinished;
    }
    if (!MatMulIsaAvailable(isa)) isa = MatMulIsa::kPortable;
    threads = std::clamp(threads, 1, kMatMulMaxThreads);
    if (threads <= 1) return StoppedIf(!MatMulPart(isa, a, b, c, m, k, 0, m, 0, n, stop, space));
    // The result is cut into blocks of whole tiles, more blocks than threads
    // so that a thread that falls behind holds up little; each block is a
    // plain product of its own rows and columns, computed element by element
    // like any other. The portable kernel takes runs of whole columns.
    constexpr std::int64_t kColumnStep = 24;  // a multiple of every tile's columns
    constexpr std::int64_t kRowStep = 48;     // a multiple of every tile's rows
    const std::int64_t colSteps = (n + kColumnStep - 1) / kColumnStep;
    const std::int64_t rowSteps = isa == MatMulIsa::kPortable ? 1 : (m + kRowStep - 1) / kRowStep;
    // Blocks of at least about 96 rows and columns keep the packing small
    // against the arithmetic.
    const std::int64_t wantBlocks = std::int64_t{threads} * 4;
    std::int64_t colParts = std::min<std::int64_t>(colSteps, std::max<std::int64_t>(1, n / 96));
    std::int64_t rowParts = std::min<std::int64_t>(rowSteps, std::max<std::int64_t>(1, m / 96));
    colParts = std::min(colParts, wantBlocks);
    rowParts = std::min(rowParts, std::max<std::int64_t>(1, wantBlocks / colParts));
    if (colParts * rowParts < threads) colParts = std::min(colSteps, std::int64_t{threads});
    const std::int64_t blocks = colParts * rowParts;
    if (blocks <= 1) return StoppedIf(!MatMulPart(isa, a, b, c, m, k, 0, m, 0, n, stop, space));
    // Every block asks the stop test on its own (a block taken after a stop
    // ends at its first question); one that was stopped makes the product
    // stopped.
    std::atomic<bool> stopped{false};
    PackSlots slots(space, PackSlotDoubles(m, k, n));
    RunParallel(
        static_cast<int>(blocks), static_cast<int>(std::min<std::int64_t>(threads, blocks)),
        [&](int t) {
            const std::int64_t r = t / colParts, q = t % colParts;
            const std::int64_t j0 = colSteps * q / colParts * kColumnStep;
            const std::int64_t j1 = std::min(n, colSteps * (q + 1) / colParts * kColumnStep);
            const std::int64_t i0 = rowSteps * r / rowParts * kRowStep;
            const std::int64_t i1 =
                rowParts == 1 ? m : std::min(m, rowSteps * (r + 1) / rowParts * kRowStep);
            if (j1 <= j0 || i1 <= i0) return;
            const int slot = slots.Claim();
            if (!MatMulPart(isa, a, b, c, m, k, i0, i1 - i0, j0, j1 - j0, stop, slots.at(slot)))
                stopped.store(true, std::memory_order_relaxed);
            slots.Release(slot);
        });
    return StoppedIf(stopped.load(std::memory_order_relaxed));
}

KernelStatus MatMulKernel(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n, StopTest stop, double* space) {
    return MatMulKernelWith(MatMulBestIsa(), MatMulThreads(m, k, n), a, b, c, m, k, n, stop, space);
}

KernelStatus MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b,
                              double* c, std::int64_t m, std::int64_t k, std::int64_t n,
                              StopTest stop) {
    return WithOwnSpace(isa, threads, a, b, c, m, k, n, stop);
}

KernelStatus MatMulKernel(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n, StopTest stop) {
    return WithOwnSpace(MatMulBestIsa(), MatMulThreads(m, k, n), a, b, c, m, k, n, stop);
}

KernelStatus MatMulKernelPortable(const double* a, const double* b, double* c, std::int64_t m,
                                  std::int64_t k, std::int64_t n, StopTest stop) {
    return WithOwnSpace(MatMulIsa::kPortable, 1, a, b, c, m, k, n, stop);
}

void MatMulKernel(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
                  std::int64_t n) {
    (void)MatMulKernel(a, b, c, m, k, n, StopTest());
}

void MatMulKernelPortable(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n) {
    (void)MatMulKernelPortable(a, b, c, m, k, n, StopTest());
}

void MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b, double* c,
                      std::int64_t m, std::int64_t k, std::int64_t n) {
    (void)MatMulKernelWith(isa, threads, a, b, c, m, k, n, StopTest());
}

void MatMulAddStrided(const double* a, std::int64_t lda, const double* b, std::int64_t ldb,
                      double* c, std::int64_t ldc, std::int64_t m, std::int64_t k, std::int64_t n,
                      double* space) {
    if (m <= 0 || n <= 0 || k <= 0) return;
#ifdef ZBL_WIDE_KERNEL
    const MatMulIsa isa = MatMulBestIsa();
    if (isa == MatMulIsa::kAvx512)
        return (void)MatMulPacked(MicroAvx512, kMR8, kNR8, a, lda, b, ldb, c, ldc, m, k, n, true,
                                  StopTest(), space);
    if (isa == MatMulIsa::kAvx2)
        return (void)MatMulPacked(MicroAvx2, kMR4, kNR4, a, lda, b, ldb, c, ldc, m, k, n, true,
                                  StopTest(), space);
#endif
    PortableProduct(a, lda, b, ldb, c, ldc, m, k, n, true, StopTest(), space);
}

void MatMulAddStrided(const double* a, std::int64_t lda, const double* b, std::int64_t ldb,
                      double* c, std::int64_t ldc, std::int64_t m, std::int64_t k, std::int64_t n) {
    std::vector<double> space(static_cast<std::size_t>(MatMulSpaceDoubles(1, m, k, n)));
    MatMulAddStrided(a, lda, b, ldb, c, ldc, m, k, n, space.data());
}
}  // namespace zbl
