#include "xmatmult.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "zblerror.h"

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

// ---- the wide kernel ---------------------------------------------------------
//
// The same blocking with eight-double vectors on processors that have them
// (chosen at run time): tiles of kWideMR x kWideNR, rows packed in panels of
// kWideMR. Every element still takes its products one by one in increasing
// k from 0 or from the value stored after the previous block of k, with the
// multiply and the add rounded apart, so the results equal those of the
// narrow kernel bit for bit.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZBL_WIDE_KERNEL 1

using v8d = double __attribute__((vector_size(64)));

constexpr std::int64_t kWideMR = 16;  // rows of a tile (two vectors)
constexpr std::int64_t kWideNR = 8;   // columns of a tile

bool HaveWideVectors() {
    static const bool have = __builtin_cpu_supports("avx512f") != 0;
    return have;
}

// Rows i0..i0+mc-1 and inner indices k0..k0+kc-1 of a in panels of kWideMR
// rows, k-major, rows beyond mc padded with 0.
void PackWide(const double* a, std::int64_t m, std::int64_t i0, std::int64_t mc, std::int64_t k0,
              std::int64_t kc, double* out) {
    for (std::int64_t p = 0; p < mc; p += kWideMR) {
        const std::int64_t rows = std::min(kWideMR, mc - p);
        const double* src = a + (i0 + p) + k0 * m;
        for (std::int64_t k = 0; k < kc; ++k, src += m, out += kWideMR) {
            std::memcpy(out, src, sizeof(double) * rows);
            for (std::int64_t r = rows; r < kWideMR; ++r) out[r] = 0.0;
        }
    }
}

__attribute__((target("avx512f"))) void TileWide(const double* panel, const double* b,
                                                 std::int64_t ldb, double* c, std::int64_t ldc,
                                                 std::int64_t kc, bool first) {
    const double* bcol[kWideNR];
    for (std::int64_t j = 0; j < kWideNR; ++j) bcol[j] = b + j * ldb;
    v8d lo[kWideNR], hi[kWideNR];
#pragma GCC unroll 8
    for (std::int64_t j = 0; j < kWideNR; ++j) {
        if (first) {
            lo[j] = v8d{} + 0.0;
            hi[j] = v8d{} + 0.0;
        } else {
            std::memcpy(&lo[j], c + j * ldc, sizeof(v8d));
            std::memcpy(&hi[j], c + j * ldc + 8, sizeof(v8d));
        }
    }
    for (std::int64_t k = 0; k < kc; ++k, panel += kWideMR) {
        v8d a0, a1;
        std::memcpy(&a0, panel, sizeof a0);
        std::memcpy(&a1, panel + 8, sizeof a1);
#pragma GCC unroll 8
        for (std::int64_t j = 0; j < kWideNR; ++j) {
            const v8d s = _mm512_set1_pd(bcol[j][k]);
            lo[j] += a0 * s;
            hi[j] += a1 * s;
        }
    }
#pragma GCC unroll 8
    for (std::int64_t j = 0; j < kWideNR; ++j) {
        std::memcpy(c + j * ldc, &lo[j], sizeof(v8d));
        std::memcpy(c + j * ldc + 8, &hi[j], sizeof(v8d));
    }
}

// A tile at an edge: rows x cols of it are real; element by element in the
// same order.
void TileWideEdge(const double* panel, const double* b, std::int64_t ldb, double* c,
                  std::int64_t ldc, std::int64_t kc, bool first, std::int64_t rows,
                  std::int64_t cols) {
    for (std::int64_t j = 0; j < cols; ++j) {
        const double* bj = b + j * ldb;
        for (std::int64_t r = 0; r < rows; ++r) {
            double acc = first ? 0.0 : c[r + j * ldc];
            const double* pa = panel + r;
            for (std::int64_t k = 0; k < kc; ++k, pa += kWideMR) acc += *pa * bj[k];
            c[r + j * ldc] = acc;
        }
    }
}

void MatMulWide(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
                std::int64_t n) {
    const std::int64_t mcMax = std::min(kMC, (m + kWideMR - 1) / kWideMR * kWideMR);
    const std::int64_t kcMax = std::min(kKC, k);
    std::vector<double> packed(static_cast<std::size_t>(mcMax * kcMax));
    for (std::int64_t k0 = 0; k0 < k; k0 += kKC) {
        const std::int64_t kc = std::min(kKC, k - k0);
        const bool first = k0 == 0;
        for (std::int64_t i0 = 0; i0 < m; i0 += kMC) {
            const std::int64_t mc = std::min(kMC, m - i0);
            PackWide(a, m, i0, mc, k0, kc, packed.data());
            for (std::int64_t j = 0; j < n; j += kWideNR) {
                const std::int64_t cols = std::min(kWideNR, n - j);
                const double* bj = b + k0 + j * k;
                for (std::int64_t p = 0; p < mc; p += kWideMR) {
                    const std::int64_t rows = std::min(kWideMR, mc - p);
                    const double* panel = packed.data() + p * kc;
                    double* cij = c + (i0 + p) + j * m;
                    if (rows == kWideMR && cols == kWideNR)
                        TileWide(panel, bj, k, cij, m, kc, first);
                    else
                        TileWideEdge(panel, bj, k, cij, m, kc, first, rows, cols);
                }
            }
        }
    }
}
#endif

}  // namespace

void MatMulKernel(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
                  std::int64_t n) {
#ifdef ZBL_WIDE_KERNEL
    if (m > 0 && n > 0 && k > 0 && HaveWideVectors()) {
        MatMulWide(a, b, c, m, k, n);
        return;
    }
#endif
    MatMulKernelPortable(a, b, c, m, k, n);
}

void MatMulKernelPortable(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n) {
    if (m <= 0 || n <= 0) return;
    if (k <= 0) {
        std::fill(c, c + m * n, 0.0);
        return;
    }
    const std::int64_t mcMax = std::min(kMC, (m + kMR - 1) / kMR * kMR);
    const std::int64_t kcMax = std::min(kKC, k);
    std::vector<double> packed(static_cast<std::size_t>(mcMax * kcMax));
    for (std::int64_t k0 = 0; k0 < k; k0 += kKC) {
        const std::int64_t kc = std::min(kKC, k - k0);
        const bool first = k0 == 0;
        for (std::int64_t i0 = 0; i0 < m; i0 += kMC) {
            const std::int64_t mc = std::min(kMC, m - i0);
            PackA(a, m, i0, mc, k0, kc, packed.data());
            for (std::int64_t j = 0; j < n; j += kNR) {
                const std::int64_t cols = std::min(kNR, n - j);
                const double* bj = b + k0 + j * k;
                for (std::int64_t p = 0; p < mc; p += kMR) {
                    const std::int64_t rows = std::min(kMR, mc - p);
                    const double* panel = packed.data() + p * kc;
                    double* cij = c + (i0 + p) + j * m;
                    if (rows == kMR && cols == kNR)
                        TileFull(panel, bj, k, cij, m, kc, first);
                    else
                        TileEdge(panel, bj, k, cij, m, kc, first, rows, cols);
                }
            }
        }
    }
}

namespace {

// ---- the integer kernel --------------------------------------------------------

void MatMulKernelInt(const zbllong* a, const zbllong* b, zbllong* c, std::int64_t m, std::int64_t k,
                     std::int64_t n) {
    // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; the
    // order of the additions does not matter for it.
    std::vector<zblulong> acc(static_cast<std::size_t>(m));
    for (std::int64_t j = 0; j < n; ++j) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (std::int64_t l = 0; l < k; ++l) {
            const zblulong s = static_cast<zblulong>(b[l + j * k]);
            const zbllong* col = a + l * m;
            for (std::int64_t i = 0; i < m; ++i) acc[i] += static_cast<zblulong>(col[i]) * s;
        }
        for (std::int64_t i = 0; i < m; ++i) c[i + j * m] = static_cast<zbllong>(acc[i]);
    }
}

void Kernel(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
            std::int64_t n) {
    MatMulKernel(a, b, c, m, k, n);
}
void Kernel(const zbllong* a, const zbllong* b, zbllong* c, std::int64_t m, std::int64_t k,
            std::int64_t n) {
    MatMulKernelInt(a, b, c, m, k, n);
}

// Transposes the rows x cols block src (column-major) into dst (cols x rows).
template <class T>
void TransposeInto(const T* src, std::int64_t rows, std::int64_t cols, T* dst) {
    constexpr std::int64_t kB = 32;  // tile edge: both sides stay in cache
    for (std::int64_t j0 = 0; j0 < cols; j0 += kB) {
        const std::int64_t j1 = std::min(cols, j0 + kB);
        for (std::int64_t i0 = 0; i0 < rows; i0 += kB) {
            const std::int64_t i1 = std::min(rows, i0 + kB);
            for (std::int64_t j = j0; j < j1; ++j)
                for (std::int64_t i = i0; i < i1; ++i) dst[j + i * cols] = src[i + j * rows];
        }
    }
}

// Shared frame of both products. transposed: x'·y instead of x·y.
template <class T>
ZblNumber<T> Product(const ZblNumber<T>& x, const ZblNumber<T>& y, bool transposed) {
    const char* layerText =
        transposed ? "tmatmult : layer(x) <> layer(y)" : "matmult : layer(x) <> layer(y)";
    const ZblIndex& xs = x.shape();
    const ZblIndex& ys = y.shape();

    bool fault = false;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (xs(d) != ys(d)) {
            globalError.Set(kErrNotConformable, layerText);
            fault = true;
        }
    }
    // Inner extent: columns of x (rows of x for the transposed product).
    const zbllong inner = transposed ? xs(0) : xs(1);
    if (inner != ys(0)) {
        globalError.Set(
            kErrNotConformable, transposed ? "tmatmult : rows(x) <> rows(y)" : "matmult: cols(x) <> rows(y)");
        fault = true;
    }

    ZblIndex shape = xs;
    shape.setdim(0, transposed ? xs(1) : xs(0));
    shape.setdim(1, ys(1));

    ZblNumber<T> r;
    if (shape.total64() == 0) {
        r.setdim(shape);  // no elements: the shape without a block
        return r;
    }
    if (!shape.checksize(transposed ? "tmatmult" : "matmult")) return r;
    // Zero elements: the result after a shape fault.
    r = ZblNumber<T>(shape);
    if (fault || r.getptr() == nullptr) return r;

    const std::int64_t xrows = xs(0), xcols = xs(1), ycols = ys(1);
    const std::int64_t xlayer = xrows * xcols;
    const std::int64_t ylayer = std::int64_t{ys(0)} * ycols;
    const std::int64_t rlayer = std::int64_t{shape(0)} * shape(1);
    if (rlayer == 0) return r;
    const std::int64_t layers = shape.total64() / rlayer;
    if ((xlayer > 0 && !x.hasdata()) || (ylayer > 0 && !y.hasdata())) {
        globalError.Set(kErrArray, transposed ? "tmatmult : operand without elements"
                                       : "matmult : operand without elements");
        return ZblNumber<T>();
    }

    const T* xp = x.getptr();
    const T* yp = y.getptr();
    T* rp = r.getptr();
    if (inner == 0) return r;  // empty sums: every element 0

    std::vector<T> scratch;
    if (transposed) scratch.resize(static_cast<std::size_t>(xlayer));
    for (std::int64_t l = 0; l < layers; ++l) {
        const T* xl = xp + l * xlayer;
        const T* yl = yp + l * ylayer;
        T* rl = rp + l * rlayer;
        if (transposed) {
            TransposeInto(xl, xrows, xcols, scratch.data());
            Kernel(scratch.data(), yl, rl, xcols, xrows, ycols);
        } else {
            Kernel(xl, yl, rl, xrows, xcols, ycols);
        }
    }
    return r;
}

}  // namespace

ZblNumber<double> matmult(const ZblNumber<double>& x, const ZblNumber<double>& y) {
    return Product(x, y, false);
}
ZblNumber<double> tmatmult(const ZblNumber<double>& x, const ZblNumber<double>& y) {
    return Product(x, y, true);
}
ZblNumber<zbllong> matmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y) {
    return Product(x, y, false);
}
ZblNumber<zbllong> tmatmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y) {
    return Product(x, y, true);
}

}  // namespace zbl
