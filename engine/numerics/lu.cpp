// LU decomposition with implicit-scaling partial pivoting (Crout's method,
// Numerical Recipes ludcmp/lubksb) and the inverse, factor and determinant
// kernels of square layers.
#include "lu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "matmulkernel.h"
#include "zerotest.h"
#include "nonfinite.h"

namespace zbl {

namespace {

using i64 = std::int64_t;

// Columns per panel of the factorisation and rows per block of the
// triangular solves; the work outside the panels goes through the product
// kernel.
constexpr i64 kBlock = 48;

// Columns of a trailing update formed between two questions to the stop
// test: an update of the full width takes a good part of a second on large
// matrices. Every element's sum is the same however the columns are split.
constexpr i64 kUpdateColumns = 1024;

// c (m x n, leading dimension ldc) -= a (m x k, lda) · b (k x n, ldb), the
// operands packed into contiguous blocks for the product kernel, in runs of
// columns with a question to stop before each. False when stop said stop
// (c then partly updated).
bool SubtractProduct(double* c, i64 ldc, const double* a, i64 lda, const double* b, i64 ldb, i64 m,
                     i64 k, i64 n, double* work, StopTest stop) {
    if (m <= 0 || n <= 0 || k <= 0) return true;
    const i64 width = std::min(n, kUpdateColumns);
    double* pa = work;
    double* pb = pa + m * k;
    double* pc = pb + k * width;
    double* space = pc + m * width;
    for (i64 j = 0; j < k; ++j) std::memcpy(pa + j * m, a + j * lda, sizeof(double) * m);
    for (i64 j0 = 0; j0 < n; j0 += width) {
        if (stop()) return false;
        const i64 cols = std::min(width, n - j0);
        for (i64 j = 0; j < cols; ++j)
            std::memcpy(pb + j * k, b + (j0 + j) * ldb, sizeof(double) * k);
        (void)MatMulKernel(pa, pb, pc, m, k, cols, StopTest(), space);
        for (i64 j = 0; j < cols; ++j) {
            double* cj = c + (j0 + j) * ldc;
            const double* tj = pc + j * m;
            for (i64 i = 0; i < m; ++i) cj[i] -= tj[i];
        }
    }
    return true;
}

// v into p[0..n-1], asking stop per block.
KernelStatus FillAsking(double* p, i64 n, double v, StopTest stop) {
    return ForEachStopBlock(n, stop, [p, v](i64 lo, i64 hi) { std::fill(p + lo, p + hi, v); });
}

// src[0..n-1] into dst, asking stop per block.
KernelStatus CopyAsking(const double* src, i64 n, double* dst, StopTest stop) {
    return ForEachStopBlock(
        n, stop, [src, dst](i64 lo, i64 hi) { std::copy(src + lo, src + hi, dst + lo); });
}

void SwapRows(double* a, i64 n, i64 cols, i64 r1, i64 r2) {
    for (i64 j = 0; j < cols; ++j) std::swap(a[r1 + j * n], a[r2 + j * n]);
}

// x (n x n) = the inverse from the factors of ludcmp: the permuted identity
// solved with L, then with U, every block of rows at once. False when stop,
// asked before every block, said stop.
bool InverseFromFactors(const double* lu, i64 n, const std::int64_t* piv, double* x, double* work,
                        StopTest stop) {
    // The identity with the interchanges of piv applied to its rows, built
    // directly: row i is row p[i] of the identity (p the interchanges
    // applied to 0..n-1), so column c has its 1 in the row r with p[r] = c.
    // A row interchange over all n columns would be a strided sweep of n^2
    // elements. The zeros asking per block: x may be fresh memory, whose
    // first touch is slow.
    std::vector<i64> p(static_cast<std::size_t>(n)), row(static_cast<std::size_t>(n));
    for (i64 i = 0; i < n; ++i) p[i] = i;
    for (i64 i = 0; i < n; ++i) std::swap(p[i], p[piv[i]]);
    for (i64 i = 0; i < n; ++i) row[p[i]] = i;
    if (FillAsking(x, n * n, 0.0, stop).stopped()) return false;
    for (i64 c = 0; c < n; ++c) x[row[c] + c * n] = 1.0;
    // L y = p: forward, block rows k0..k1-1, then the rows below.
    for (i64 k0 = 0; k0 < n; k0 += kBlock) {
        if (stop()) return false;
        const i64 k1 = std::min(n, k0 + kBlock);
        for (i64 c = 0; c < n; ++c) {
            double* xc = x + c * n;
            for (i64 k = k0; k < k1; ++k) {
                const double xk = xc[k];
                if (xk == 0.0) continue;
                const double* lk = lu + k * n;
                for (i64 i = k + 1; i < k1; ++i) xc[i] -= lk[i] * xk;
            }
        }
        if (!SubtractProduct(x + k1, n, lu + k1 + k0 * n, n, x + k0, n, n - k1, k1 - k0, n, work,
                             stop))
            return false;
    }
    // U x = y: backward, block rows k0..k1-1, then the rows above.
    for (i64 kb = (n - 1) / kBlock; kb >= 0; --kb) {
        if (stop()) return false;
        const i64 k0 = kb * kBlock;
        const i64 k1 = std::min(n, k0 + kBlock);
        for (i64 c = 0; c < n; ++c) {
            double* xc = x + c * n;
            for (i64 k = k1 - 1; k >= k0; --k) {
                xc[k] /= lu[k + k * n];
                const double xk = xc[k];
                if (xk == 0.0) continue;
                const double* uk = lu + k * n;
                for (i64 i = k0; i < k; ++i) xc[i] -= uk[i] * xk;
            }
        }
        if (!SubtractProduct(x, n, lu + k0 * n, n, x + k0, n, k0, k1 - k0, n, work, stop))
            return false;
    }
    return true;
}

// The packed operands of SubtractProduct for rows and columns up to n, and
// the product kernel's packing space.
i64 PanelDoubles(i64 n) {
    const i64 width = std::min(n, kUpdateColumns);
    return n * kBlock + kBlock * width + n * width +
           MatMulSpaceDoubles(MatMulThreads(n, kBlock, width), n, kBlock, width);
}

}  // namespace

std::int64_t LuWorkDoubles(std::int64_t n) {
    return n <= 0 ? 0 : n + PanelDoubles(n);
}

std::int64_t LuCopyWorkDoubles(std::int64_t n) {
    return n <= 0 ? 0 : n * n + LuWorkDoubles(n);
}

KernelStatus ludcmp(double* a, std::int64_t n, std::int64_t* piv, double* d, double zero,
                    double* work, StopTest stop) {
    *d = 1.0;
    const i64 nn = n;
    if (nn <= 0) return kFinished;
    double* const scale = work;
    double* const panel = work + nn;
    std::fill(scale, scale + nn, 0.0);
    StopPacer pacer(stop);
    for (i64 j = 0; j < nn; ++j) {
        if (pacer.Ask(nn)) return kStopped;
        const double* cj = a + j * nn;
        for (i64 i = 0; i < nn; ++i) {
            const double t = std::fabs(cj[i]);
            if (t > scale[i]) scale[i] = t;
        }
    }
    for (i64 i = 0; i < nn; ++i) {
        if (IsZeroWithin(scale[i], zero)) return KernelStatus(1);
        scale[i] = 1.0 / scale[i];
    }

    for (i64 j0 = 0; j0 < nn; j0 += kBlock) {
        if (stop()) return kStopped;
        const i64 j1 = std::min(nn, j0 + kBlock);
        // The panel, column by column: each column takes the earlier columns
        // of the panel (the columns before the panel are already applied).
        for (i64 j = j0; j < j1; ++j) {
            double* cj = a + j * nn;
            for (i64 k = j0; k < j; ++k) {
                const double ukj = cj[k];
                const double* ck = a + k * nn;
                for (i64 i = k + 1; i < nn; ++i) cj[i] -= ck[i] * ukj;
            }
            double big = 0.0;
            i64 imax = j;
            for (i64 i = j; i < nn; ++i) {
                const double dum = scale[i] * std::fabs(cj[i]);
                if (dum >= big) {  // ties go to the later row
                    big = dum;
                    imax = i;
                }
            }
            if (imax != j) {
                SwapRows(a, nn, nn, imax, j);
                *d = -*d;
                scale[imax] = scale[j];
            }
            piv[j] = static_cast<std::int64_t>(imax);
            if (IsZeroWithin(cj[j], zero)) return KernelStatus(1);
            if (j < nn - 1) {
                const double dum = 1.0 / cj[j];
                for (i64 i = j + 1; i < nn; ++i) cj[i] *= dum;
            }
        }
        if (j1 < nn) {
            // Rows j0..j1-1 right of the panel become rows of U ...
            for (i64 c = j1; c < nn; ++c) {
                double* cc = a + c * nn;
                for (i64 k = j0; k < j1; ++k) {
                    const double ukc = cc[k];
                    const double* ck = a + k * nn;
                    for (i64 i = k + 1; i < j1; ++i) cc[i] -= ck[i] * ukc;
                }
            }
            // ... and the trailing block loses their product with the panel.
            if (!SubtractProduct(a + j1 + j1 * nn, nn, a + j1 + j0 * nn, nn, a + j0 + j1 * nn, nn,
                                 nn - j1, j1 - j0, nn - j1, panel, stop))
                return kStopped;
        }
    }
    return kFinished;
}

void lubksb(const double* a, std::int64_t n, const std::int64_t* piv, double* b) {
    const i64 nn = n;
    i64 ii = -1;
    for (i64 i = 0; i < nn; ++i) {
        const i64 ip = piv[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii != -1) {
            for (i64 k = ii; k < i; ++k) sum -= a[i + k * nn] * b[k];
        } else if (sum != 0.0) {
            ii = i;
        }
        b[i] = sum;
    }
    for (i64 i = nn - 1; i >= 0; --i) {
        double sum = b[i];
        for (i64 k = i + 1; k < nn; ++k) sum -= a[i + k * nn] * b[k];
        b[i] = sum / a[i + i * nn];
    }
}

KernelStatus matinv(const double* src, double* dst, std::int64_t n, std::int64_t m, double zero,
                    double* work, StopTest stop) {
    const i64 count = i64{n} * m;
    if (n != m || n <= 0) return FillAsking(dst, count, kNaN, stop);
    // The working copy is fresh memory, whose first touch is slow: asking
    // per block.
    double* const lu = work;
    if (CopyAsking(src, count, lu, stop).stopped()) return kStopped;
    std::vector<std::int64_t> piv(static_cast<std::size_t>(n), 0);
    double d = 1.0;
    const KernelStatus status = ludcmp(lu, n, piv.data(), &d, zero, work + count, stop);
    if (status.stopped()) return kStopped;
    if (status.code() != 0) return FillAsking(dst, count, kNaN, stop);
    return StoppedIf(!InverseFromFactors(lu, n, piv.data(), dst, work + count, stop));
}

KernelStatus matinv(double* layer, std::int64_t n, std::int64_t m, double zero, double* work,
                    StopTest stop) {
    return matinv(layer, layer, n, m, zero, work, stop);
}

KernelStatus matlu(const double* layer, std::int64_t n, std::int64_t m, double* l, double* u,
                   std::int64_t* perm, double zero, double* work, StopTest stop) {
    const i64 count = i64{n} * m;
    if (FillAsking(l, count, kNaN, stop).stopped() || FillAsking(u, count, kNaN, stop).stopped())
        return kStopped;
    std::fill(perm, perm + std::max<i64>(n, 0), std::int64_t{0});
    if (n != m || n <= 0) return kFinished;
    double* const lu = work;
    if (CopyAsking(layer, count, lu, stop).stopped()) return kStopped;
    std::vector<std::int64_t> piv(static_cast<std::size_t>(n), 0);
    double d = 1.0;
    const KernelStatus status = ludcmp(lu, n, piv.data(), &d, zero, work + count, stop);
    if (status.stopped()) return kStopped;
    if (status.code() != 0) return kFinished;
    const i64 nn = n;
    StopPacer pacer(stop);
    for (i64 j = 0; j < nn; ++j) {
        // Three columns written.
        if (pacer.Ask(3 * nn)) return kStopped;
        for (i64 i = 0; i < nn; ++i) {
            const i64 at = i + j * nn;
            if (i < j) {
                u[at] = lu[at];
                l[at] = 0.0;
            } else if (i == j) {
                u[at] = lu[at];
                l[at] = 1.0;
            } else {
                l[at] = lu[at];
                u[at] = 0.0;
            }
        }
    }
    for (i64 k = 0; k < nn; ++k) perm[k] = static_cast<std::int64_t>(k + 1);
    for (i64 k = nn - 1; k >= 0; --k) std::swap(perm[piv[k]], perm[k]);
    return kFinished;
}

KernelStatus matdet(double* layer, std::int64_t n, std::int64_t m, double* result, double zero,
                    double* work, StopTest stop) {
    *result = kNaN;
    if (n != m) return kFinished;
    if (n <= 0) {
        *result = 1.0;
        return kFinished;
    }
    std::vector<std::int64_t> piv(static_cast<std::size_t>(n), 0);
    double d = 1.0;
    // A singular layer keeps its zero on the diagonal.
    if (ludcmp(layer, n, piv.data(), &d, zero, work, stop).stopped()) return kStopped;
    double p = d;
    for (i64 i = 0; i < n; ++i) p *= layer[i + i * i64{n}];
    *result = p + 0.0;  // a zero determinant is +0, whatever the signs met
    return kFinished;
}

}  // namespace zbl
