/*
 * Runs Fourier and wavelet transforms, forward and back, on numeric arrays. Each operation tests
 * its arguments in a fixed order, since the later divisions, shifts and element reads rely on
 * those tests. It then takes blocks for the values and for the kernel's work area, fills them from
 * the input, calls a kernel of fft.h or wavelet.h and gives the finished block to the result.
 * Kernels are handed an interrupt stop and only report that they were stopped; the caller records
 * the error. The wavelet operations touch their output arrays only after every layer has
 * succeeded.
 */
#include "transformarray.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "cast.h"
#include "fft.h"
#include "wavelet.h"
#include "xblock.h"
#include "arraycheck.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblerror.h"

namespace zbl {

namespace {

// True when every extent from dimension `from` (0-based) on is 1.
template <class T>
bool SingleFrom(const ZblArray<T>& a, unsigned from) {
    // Starting at 2 leaves rows and columns untested, which lets ForwardArgsOk accept a filter of
    // any length while refusing one with layers.
    for (unsigned d = from; d < ZblIndex::kDims; ++d)
        if (a.dimension(d) != 1) return false;
    return true;
}

// Element 0 of an integer argument (kCastInvalid when it has no block).
zbllong First(const ZblArray<zbllong>& a) {
    // Callers read the argument before they test its shape, so it may still lack a block here;
    // a[0] is read only when there is one.
    return a.hasdata() ? a[0] : kCastInvalid;
}

// The filter is built from h's own pointer, so h must stay alive and unchanged while a kernel
// runs. Callers have already tested that h holds data and is a single column, which makes its size
// the filter length.
WaveletFilter FilterOf(const ZblReal<double>& h) {
    return WaveletFilter{h.getptr(), static_cast<int>(h.size())};
}

using Block = std::unique_ptr<double[]>;

// A block of count doubles (zeros) taken through the memory budget: a result
// or a kernel's work area. Null after error 1.
Block Take(std::int64_t count, const std::string& op) {
    // The joined message is a temporary that lives until the call returns.
    return NewWorkBlock<double>(count, (op + ": no memory").c_str());
}

// Gives out the shape and the block, which out then owns.
void Hand(ZblReal<double>& out, const ZblIndex& shape, Block& values) {
    // After the release values is null, so the caller must have finished with the block. Calling
    // this as the last step is what keeps an output array unchanged when a computation fails.
    out.setdim(shape);
    out.setptr(values.release());
}

// log2 of a power of two.
int Log2(std::int64_t m) {
    // Stops at the largest j with 2^j <= m: 8 gives 3 and 1 gives 0. For m = 2^30, the longest
    // result InvFwtOf admits, the loop also tests 2^31, which is why the shift is done in 64 bits.
    int j = 0;
    while ((std::int64_t{1} << (j + 1)) <= m) ++j;
    return j;
}

// 1 < d <= log2(n), compared as 2^d <= n.
bool DepthInRange(zbllong d, zbllong n) {
    // The bound d < 31 is tested before the shift, so the shift count stays small. With n = 1000
    // the depths 2 to 9 pass, since 512 <= 1000 < 1024.
    return d > 1 && d < 31 && (std::int64_t{1} << d) <= n;
}

// Both directions share this driver; op only sets the name in the error texts. x holds real parts
// in column 0 and imaginary parts in column 1, and every layer is transformed on its own inside a
// copy of x.
std::unique_ptr<ZblReal<double>> Fourier(const ZblReal<double>& x, bool inverse) {
    const char* op = inverse ? "invfft" : "fft";
    const zbllong n = x.dimension(0);
    if (!Check(x.dimension(1) == 2, kErrNotConformable, std::string(op) + " : cols(x) <> 2")) {
        return nullptr;
    }
    if (!Check(IsPowerOfTwo(n), kErrNotConformable,
               std::string(op) + " : rows(x) not power of 2")) {
        return nullptr;
    }
    if (!Check(x.hasdata(), kErrRange, std::string(op) + " : empty argument")) {
        return nullptr;
    }
    // x has a block by now, so a copy without one means that copying failed.
    auto r = std::make_unique<ZblReal<double>>(x);
    if (!r->hasdata()) return nullptr;
    // n is a power of two at this point, so it is not zero, and with exactly two columns the
    // division leaves no remainder.
    const std::int64_t layers = x.shape().total64() / (2 * std::int64_t{n});
    // The interleaved values of one layer, then the twiddle factors.
    const Block v = Take(3 * std::int64_t{n}, op);
    if (v == nullptr) return nullptr;
    // The twiddle area starts behind the 2n interleaved values. For n = 8 the block has 24
    // doubles: 0 to 15 are values and 16 to 23 are twiddles. One block serves all layers in turn.
    double* const twiddles = v.get() + 2 * std::int64_t{n};
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        // Columns are stored one after the other, so with n = 8 layer 1 has its real parts from
        // element 16 and its imaginary parts from element 24.
        double* re = r->getptr() + layer * 2 * n;
        double* im = re + n;
        double* const w = v.get();
        // The values are interleaved and taken back per block, asking the
        // interrupt: a layer may hold many millions of them.
        if (!BlocksHearingInterrupt(n, [w, re, im](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) {
                    w[2 * i] = re[i];
                    w[2 * i + 1] = im[i];
                }
            }))
            return nullptr;
        // The kernel overwrites w with the transformed values. A stop leaves w half done, so it is
        // not written back, and the whole copy r is dropped with the layers already finished.
        const KernelStatus status = inverse
                                        ? InverseFourierTransform(w, n, twiddles, InterruptStop())
                                        : FourierTransform(w, n, +1, twiddles, InterruptStop());
        if (status.stopped()) {
            RecordInterrupt();
            return nullptr;
        }
        if (!BlocksHearingInterrupt(n, [w, re, im](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) {
                    re[i] = w[2 * i];
                    im[i] = w[2 * i + 1];
                }
            }))
            return nullptr;
    }
    return r;
}

// The six tests shared by fwt and dwt, with the operation's name in front.
bool ForwardArgsOk(const ZblReal<double>& x, zbllong lv, const ZblReal<double>& h,
                   const std::string& op) {
    const zbllong n = x.dimension(0);
    // The && chain ends at the first failed test, so exactly that error is recorded. The test lv <
    // n also guarantees fwt at least one row in its second table, and shape faults are reported
    // before an empty argument.
    return Check(IsPowerOfTwo(n), kErrNotConformable, op + " : rows(x) != 2^n") &&
           Check(x.dimension(1) == 1, kErrNotConformable, op + " : cols(x) != 1") &&
           Check(IsPowerOfTwo(lv), kErrNotConformable, op + " : level   != 2^n") &&
           Check(lv < n, kErrNotConformable, op + " : level   >= rows(x)") &&
           Check(h.dimension(1) == 1, kErrNotConformable, op + " : cols(h) != 1") &&
           Check(SingleFrom(h, 2), kErrNotConformable, op + " : layer(h) != 1") &&
           Check(x.hasdata() && h.hasdata(), kErrRange, op + " : empty argument");
}

// An inverse level: at least 1 and a power of two.
bool InverseLevelOk(zbllong lv, const std::string& op) {
    // A level of zero or below gets its own text because it is tested first. InvFwtOf relies on
    // both tests when it takes log2 of the level.
    return Check(lv >= 1, kErrNotConformable, op + " : l < 1") &&
           Check(IsPowerOfTwo(lv), kErrNotConformable, op + " : l != 2^n");
}

// The table tests of the translation-invariant inverse and shift: rows of
// the parameter, then per dimension from the second on the table's and the
// parameter's extents (and the filter's, when given).
bool TableArgsOk(const ZblReal<double>& x, const ZblArray<zbllong>& p, zbllong rowsWanted,
                 const ZblReal<double>* h, const std::string& op, const char* rowsText,
                 const char* paramLayerText) {
    if (!Check(p.dimension(0) == rowsWanted, kErrNotConformable, op + rowsText)) return false;
    // The loop goes dimension by dimension, so a parameter with two columns is reported before an
    // x with two layers, even though the x test stands first within each round.
    for (unsigned d = 1; d < ZblIndex::kDims; ++d) {
        if (d == 1) {
            // The depth is row 0 of the parameter for both callers, and the table must have one
            // column for each level of it.
            if (!Check(x.dimension(1) == First(p), kErrNotConformable, op + ": cols(x)<>depth")) {
                return false;
            }
        } else if (!Check(x.dimension(d) == 1, kErrNotConformable, op + ": layer(x)<>1")) {
            return false;
        }
        if (!Check(p.dimension(d) == 1, kErrNotConformable, op + paramLayerText)) return false;
        if (h != nullptr &&
            !Check(h->dimension(d) == 1, kErrNotConformable, op + ": layer(h)<>1")) {
            return false;
        }
    }
    return true;
}

// Depth range (error 10) and a length that every level can halve (error 3).
bool DepthOk(zbllong d, zbllong n, const std::string& op) {
    // The range test must come first: it bounds d, and only then is the shift in the second test
    // valid. For d = 3, n = 12 passes both (8 <= 12, 12 % 4 = 0), while n = 10 passes the first
    // and fails the second (10 % 4 = 2).
    return Check(DepthInRange(d, n), kErrRange, op + ": 1<depth<::log2(n)") &&
           Check(n % (zbllong{1} << (d - 1)) == 0, kErrNotConformable,
                 op + ": rows(x) not divisible by 2^(depth-1)");
}

// Shared body of the two-dimensional transforms: x must be one square layer with a power of two as
// its side. The kernel works in place, so it gets a copy of x, and that copy becomes the result.
bool TwoDimensional(const ZblReal<double>& x, ZblReal<double>& out, const ZblReal<double>& h,
                    zbllong level, zbllong k, bool inverse) {
    const std::string op = inverse ? "invfwt2" : "fwt2";
    const zbllong n = x.dimension(0);
    if (!Check(n == x.dimension(1), kErrNotConformable, op + ": rows(x)<>cols(x)") ||
        !Check(IsPowerOfTwo(n), kErrNotConformable, op + ": rows(x) not power of 2") ||
        !Check(level >= 1, kErrNotConformable,
               inverse ? "invfwt2: level > 0" : "fwt2: level < 1") ||
        !Check(h.dimension(1) == 1, kErrNotConformable, "fwt2: cols(h)<>1")) {
        return false;
    }
    const std::string layerText = op + ": layer(x)<>1";
    if (!SingleLayers({{&x.shape(), layerText}, {&h.shape(), "fwt2: layer(h)<>1"}},
                      kErrNotConformable)) {
        return false;
    }
    // k is limited here because it is narrowed to int for the kernels below; FilterOf likewise
    // needs the test that h holds data.
    if (!Check(k >= 0 && k <= 29, kErrRange, op + ": k not in 0..29") ||
        !Check(x.hasdata() && h.hasdata(), kErrRange, op + ": empty argument")) {
        return false;
    }
    if (!x.shape().checksize(op.c_str())) return false;
    // If the first block fails, the second is not requested and work is null too, so the single
    // test below covers both. The work area grows with the side n, not with the n * n elements,
    // and its factor depends on the direction.
    Block m = Take(x.shape().total64(), op);
    const Block work = m != nullptr
                           ? Take(n * (inverse ? kWavelet2DInverseWork : kWavelet2DForwardWork), op)
                           : nullptr;
    if (work == nullptr) return false;
    if (!CopyHearingInterrupt(x.getptr(), x.shape().total64(), m.get())) return false;
    const KernelStatus status = inverse
                                    ? Wavelet2DInverse(m.get(), n, level, static_cast<int>(k),
                                                       FilterOf(h), work.get(), InterruptStop())
                                    : Wavelet2DForward(m.get(), n, level, static_cast<int>(k),
                                                       FilterOf(h), work.get(), InterruptStop());
    // A stop abandons m before Hand, so out keeps its former shape and values.
    if (status.stopped()) return RecordInterrupt();
    Hand(out, x.shape(), m);
    return true;
}

}  // namespace

std::unique_ptr<ZblReal<double>> FftOf(const ZblReal<double>& x) {
    return Fourier(x, false);
}

std::unique_ptr<ZblReal<double>> InvFftOf(const ZblReal<double>& x) {
    return Fourier(x, true);
}

// Transforms each layer and splits the coefficients into two tables. Table a has lv rows of index
// and value; table b has n - lv rows of level, position and value. For n = 8 and lv = 2 that is 2
// rows in a and 6 in b. Both outputs are set together at the end, so they cannot disagree after a
// failure.
bool FwtOf(const ZblReal<double>& x, const ZblArray<zbllong>& l, const ZblReal<double>& h,
           ZblReal<double>& a, ZblReal<double>& b) {
    const zbllong lv = First(l);
    if (!ForwardArgsOk(x, lv, h, "fwt")) return false;
    const zbllong n = x.dimension(0);
    const std::int64_t layers = x.shape().total64() / n;
    // Both shapes start from x's, which carries its layers over; only rows and columns are
    // replaced.
    ZblIndex shapeA = x.shape(), shapeB = x.shape();
    shapeA.setdim(0, lv);
    shapeA.setdim(1, 2);
    shapeB.setdim(0, n - lv);
    shapeB.setdim(1, 3);
    if (!shapeA.checksize("fwt") || !shapeB.checksize("fwt")) return false;

    // Tabled values are divided by sqrt(n), for n = 16 by 4. InvFwtOf multiplies by the same root,
    // so the two must change together.
    const double scale = std::sqrt(static_cast<double>(n));
    Block va = Take(shapeA.total64(), "fwt");
    Block vb = va != nullptr ? Take(shapeB.total64(), "fwt") : nullptr;
    // One layer's values, then the pyramid's own area.
    const Block area = vb != nullptr ? Take(n * (1 + kWaveletForwardWork), "fwt") : nullptr;
    // Each block is requested only if the one before it was obtained, so this test also covers va
    // and vb.
    if (area == nullptr) return false;
    double* const work = area.get();
    const std::int64_t nb = n - lv;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const double* src = x.getptr() + layer * n;
        // The pyramid overwrites its data, so it runs on a copy and x stays as it is.
        if (!CopyHearingInterrupt(src, n, work)) return false;
        if (WaveletForward(work, n, lv, FilterOf(h), work + n, InterruptStop()).stopped()) {
            return RecordInterrupt();
        }
        // The first lv coefficients go to table a, numbered from 0; the remaining nb go to table b
        // below.
        double* fa = va.get() + layer * 2 * lv;
        const bool tabled =
            BlocksHearingInterrupt(lv,
                                   [fa, work, lv, scale](std::int64_t lo, std::int64_t hi) {
                                       for (std::int64_t k = lo; k < hi; ++k) {
                                           fa[k] = static_cast<double>(k);
                                           fa[lv + k] = work[k] / scale;
                                       }
                                   }) &&
            BlocksHearingInterrupt(nb, [fb = vb.get() + layer * 3 * nb, work, lv, nb, scale](
                                           std::int64_t lo, std::int64_t hi) {
                // Coefficient lv + i is at position i + lv - m of level log2(m), m the
                // power of two at or below lv + i.
                for (std::int64_t i = lo; i < hi; ++i) {
                    // The bit width less one is the floor of log2. With lv = 2 and i = 3 the
                    // coefficient number is 5, its bit width 3, so level is 2, m is 4 and the
                    // position is 5 - 4 = 1.
                    const int level =
                        static_cast<int>(std::bit_width(static_cast<std::uint64_t>(lv + i))) - 1;
                    const std::int64_t m = std::int64_t{1} << level;
                    fb[i] = level;
                    fb[nb + i] = static_cast<double>(lv + i - m);
                    fb[2 * nb + i] = work[lv + i] / scale;
                }
            });
        if (!tabled) return false;
    }
    Hand(a, shapeA, va);
    Hand(b, shapeB, vb);
    return true;
}

// Rebuilds the coefficient vector of each layer from the two tables of FwtOf, then inverts it in
// place. Rows may come in any order and may be missing: the block starts as zeros, so a
// coefficient that no row names counts as 0.
bool InvFwtOf(ZblReal<double>& out, const ZblReal<double>& a, const ZblReal<double>& b,
              const ZblArray<zbllong>& n, const ZblArray<zbllong>& l, const ZblReal<double>& h) {
    const zbllong big = First(n), lv = First(l);
    if (!Check(n.dimension(0) == 1 && n.dimension(1) == 1, kErrNotConformable,
               "invfwt : n has to a scalar") ||
        !Check(l.dimension(0) == 1 && l.dimension(1) == 1, kErrNotConformable,
               "invfwt : l has to a scalar") ||
        !Check(lv < big, kErrNotConformable, "invfwt : l >= n") ||
        !Check(a.dimension(1) == 2, kErrNotConformable, "invfwt : 2 columns for a expected") ||
        !Check(b.dimension(1) == 3, kErrNotConformable, "invfwt : 3 columns for b expected")) {
        return false;
    }
    // Equal extents of a and b from the third dimension on make their layer counts agree, which
    // the loop over both tables needs.
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (!Check(n.dimension(d) == 1, kErrNotConformable, "invfwt : n has to be a scalar") ||
            !Check(l.dimension(d) == 1, kErrNotConformable, "invfwt : l has to be a scalar") ||
            !Check(a.dimension(d) == b.dimension(d), kErrNotConformable,
                   "invfwt : layer(a) == layer(b)") ||
            !Check(h.dimension(d) == 1, kErrNotConformable, "invfwt : h has to be a vector")) {
            return false;
        }
    }
    if (!InverseLevelOk(lv, "invfwt") ||
        !Check(big <= (zbllong{1} << 30), kErrRange, "invfwt : n out of range") ||
        !Check(a.hasdata() && b.hasdata() && h.hasdata(), kErrRange, "invfwt : empty argument")) {
        return false;
    }
    // The result keeps a's layers but has a single column of n rows.
    ZblIndex shape = a.shape();
    shape.setdim(0, big);
    shape.setdim(1, 1);
    if (!shape.checksize("invfwt")) return false;

    const double scale = std::sqrt(static_cast<double>(big));
    const zbllong ra = a.dimension(0), rb = b.dimension(0);
    // b has three columns, so this counts its layers; a has the same number by the tests above.
    const std::int64_t layers = b.shape().total64() / (std::int64_t{rb} * 3);
    // Table b may name the levels j0 to jEnd - 1. For lv = 2 and n = 8 these are 1 and 2, which
    // cover coefficients 2 to 7.
    const int j0 = Log2(lv), jEnd = Log2(big);
    Block values = Take(shape.total64(), "invfwt");
    const Block work = values != nullptr ? Take(big * kWaveletInverseWork, "invfwt") : nullptr;
    if (work == nullptr) return false;
    // One pass over each table in row order: a later row naming the same
    // coefficient overwrites an earlier one, rows naming none are ignored.
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        double* vec = values.get() + layer * big;
        const double* ta = a.getptr() + layer * 2 * ra;
        const double* tb = b.getptr() + layer * 3 * rb;
        const bool placed =
            BlocksHearingInterrupt(ra,
                                   [vec, ta, ra, lv, scale](std::int64_t lo, std::int64_t hi) {
                                       for (std::int64_t r = lo; r < hi; ++r) {
                                           const zbllong k = DoubleToLong(ta[r]);
                                           // The index comes from a caller's table, so the range
                                           // test is what keeps the write among the first lv
                                           // coefficients.
                                           if (k >= 0 && k < lv) vec[k] = scale * ta[ra + r];
                                       }
                                   }) &&
            BlocksHearingInterrupt(
                rb, [vec, tb, rb, j0, jEnd, scale](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t r = lo; r < hi; ++r) {
                        const zbllong j = DoubleToLong(tb[r]), p = DoubleToLong(tb[rb + r]);
                        // A level below j0 would land among the first lv coefficients and
                        // overwrite what table a placed there; one from jEnd on could write past
                        // the end of vec. The test also has to precede the shift, which needs a
                        // bounded j.
                        if (j < j0 || j >= jEnd) continue;
                        const std::int64_t m = std::int64_t{1} << j;
                        // Coefficient p of level j sits at 2^j + p, the reverse of the split in
                        // FwtOf: level 2 and position 1 give element 5. Since p < m, the index
                        // stays below 2^(j + 1), which is at most n.
                        if (p >= 0 && p < m) vec[m + p] = scale * tb[2 * std::int64_t{rb} + r];
                    }
                });
        if (!placed) return false;
        // Both tables must be placed before this call, because it replaces the coefficients in vec
        // by the signal.
        if (WaveletInverse(vec, big, lv, FilterOf(h), work.get(), InterruptStop()).stopped()) {
            return RecordInterrupt();
        }
    }
    Hand(out, shape, values);
    return true;
}

// Same pyramid as FwtOf, but the coefficients stay in one vector per layer, in the shape of x and
// without the division by sqrt(n).
bool DwtOf(const ZblReal<double>& x, const ZblArray<zbllong>& l, const ZblReal<double>& h,
           ZblReal<double>& out) {
    const zbllong lv = First(l);
    if (!ForwardArgsOk(x, lv, h, "dwt")) return false;
    const zbllong n = x.dimension(0);
    const std::int64_t total = x.shape().total64();
    Block values = Take(total, "dwt");
    const Block work = values != nullptr ? Take(n * kWaveletForwardWork, "dwt") : nullptr;
    if (work == nullptr) return false;
    // All layers are copied at once and then transformed in place, one after the other, with the
    // same work area.
    if (!CopyHearingInterrupt(x.getptr(), total, values.get())) return false;
    // Every layer on its own, so that the result holds all it claims.
    for (std::int64_t start = 0; start < total; start += n) {
        if (WaveletForward(values.get() + start, n, lv, FilterOf(h), work.get(), InterruptStop())
                .stopped()) {
            return RecordInterrupt();
        }
    }
    Hand(out, x.shape(), values);
    return true;
}

// Takes the plain coefficient vector of DwtOf, so no tables are read and no scale is applied. The
// length comes from d itself, and only a single layer is accepted.
bool InvDwtOf(const ZblReal<double>& d, ZblReal<double>& out, const ZblArray<zbllong>& l,
              const ZblReal<double>& h) {
    const zbllong n = d.dimension(0), lv = First(l);
    if (!Check(l.dimension(0) == 1 && l.dimension(1) == 1, kErrNotConformable,
               "invdwt : l has to a scalar") ||
        !Check(lv < n, kErrNotConformable, "invdwt : l >= n") ||
        !Check(d.dimension(1) == 1, kErrNotConformable, "invdwt : vector for d expected")) {
        return false;
    }
    if (!SingleLayers({{&l.shape(), "invdwt : l has to be a scalar"},
                       {&d.shape(), "invdwt : layer(d) <> 1"},
                       {&h.shape(), "invdwt : h has to be a vector"}},
                      kErrNotConformable)) {
        return false;
    }
    if (!InverseLevelOk(lv, "invdwt") ||
        !Check(d.hasdata() && h.hasdata(), kErrRange, "invdwt : empty argument")) {
        return false;
    }
    Block values = Take(n, "invdwt");
    const Block work = values != nullptr ? Take(n * kWaveletInverseWork, "invdwt") : nullptr;
    if (work == nullptr) return false;
    if (!CopyHearingInterrupt(d.getptr(), n, values.get())) return false;
    if (WaveletInverse(values.get(), n, lv, FilterOf(h), work.get(), InterruptStop()).stopped()) {
        return RecordInterrupt();
    }
    Hand(out, ZblIndex(n, 1), values);
    return true;
}

// Builds a table with n rows and one column per level of the depth: a column of 8 values with
// depth 3 gives 8 x 3. The length need not be a power of two, only divisible by 2^(depth - 1).
bool FwtinOf(const ZblReal<double>& x, const ZblArray<zbllong>& depth, const ZblReal<double>& h,
             ZblReal<double>& out) {
    const std::string op = "fwtin";
    const zbllong n = x.dimension(0);
    if (!Check(depth.dimension(0) == 1, kErrNotConformable, "fwtin: rows(depth<>1")) return false;
    // From the second dimension on: x is a single column.
    if (!SingleLayers({{&x.shape(), "fwtin: layer(x)<>1"},
                       {&depth.shape(), "fwtin: layer(depth)<>1"},
                       {&h.shape(), "fwtin: layer(h)<>1"}},
                      kErrNotConformable, 1)) {
        return false;
    }
    const zbllong dd = First(depth);
    if (!DepthOk(dd, n, op) ||
        !Check(x.hasdata() && h.hasdata(), kErrRange, "fwtin: empty argument")) {
        return false;
    }
    const ZblIndex shape(n, dd);
    if (!shape.checksize("fwtin")) return false;
    Block table = Take(shape.total64(), op);
    const Block work = table != nullptr ? Take(n * kWaveletTIForwardWork, op) : nullptr;
    if (work == nullptr) return false;
    // The kernel reads x and writes to a separate table, so no copy of x is needed here.
    if (WaveletTIForward(x.getptr(), table.get(), n, static_cast<int>(dd), FilterOf(h), work.get(),
                         InterruptStop())
            .stopped()) {
        return RecordInterrupt();
    }
    Hand(out, shape, table);
    return true;
}

// Reduces an n x depth table to a single column of n values. TableArgsOk has made the column count
// equal to the depth, so the kernel finds a column for every level.
bool InvFwtinOf(const ZblReal<double>& x, const ZblArray<zbllong>& depth, const ZblReal<double>& h,
                ZblReal<double>& out) {
    const std::string op = "invfwtin";
    const zbllong n = x.dimension(0);
    if (!TableArgsOk(x, depth, 1, &h, op, ": rows(depth<>1", ": layer(depth)<>1")) return false;
    const zbllong dd = First(depth);
    if (!DepthOk(dd, n, op) ||
        !Check(x.hasdata() && h.hasdata(), kErrRange, "invfwtin: empty argument")) {
        return false;
    }
    Block signal = Take(n, op);
    const Block work = signal != nullptr ? Take(n * kWaveletTIInverseWork, op) : nullptr;
    if (work == nullptr) return false;
    if (WaveletTIInverse(x.getptr(), n, static_cast<int>(dd), signal.get(), FilterOf(h), work.get(),
                         InterruptStop())
            .stopped()) {
        return RecordInterrupt();
    }
    Hand(out, ZblIndex(n, 1), signal);
    return true;
}

// The parameter has the depth in row 0 and the shift in row 1. The table is only read; the
// coefficients for that shift go to a new column of n values.
bool FwtinShiftOf(const ZblReal<double>& x, const ZblArray<zbllong>& param, ZblReal<double>& out) {
    const std::string op = "fwtin_shift";
    const zbllong n = x.dimension(0);
    if (!TableArgsOk(x, param, 2, nullptr, op, ": rows(param)<>2", ": layer(param)<>1")) {
        return false;
    }
    const zbllong dd = First(param);
    if (!DepthOk(dd, n, op) ||
        !Check(x.hasdata() && param.hasdata(), kErrRange, "fwtin_shift: empty argument")) {
        return false;
    }
    // A circular shift by s and by s mod n is the same signal.
    std::int64_t shift = param[1] % std::int64_t{n};
    // In C++ the remainder takes the sign of the dividend, so a negative shift is moved into 0 to
    // n - 1. With n = 8 a shift of -3 becomes 5 and one of 11 becomes 3.
    if (shift < 0) shift += n;
    Block coef = Take(n, op);
    if (coef == nullptr) return false;
    if (WaveletTIRetrieve(x.getptr(), shift, n, static_cast<int>(dd), coef.get(), InterruptStop())
            .stopped()) {
        return RecordInterrupt();
    }
    Hand(out, ZblIndex(n, 1), coef);
    return true;
}

bool Fwt2Of(const ZblReal<double>& x, ZblReal<double>& out, const ZblReal<double>& h, zbllong level,
            zbllong k) {
    return TwoDimensional(x, out, h, level, k, false);
}

// To get the matrix given to Fwt2Of back, pass the same filter, level and k as in the forward
// call.
bool InvFwt2Of(const ZblReal<double>& x, ZblReal<double>& out, const ZblReal<double>& h,
               zbllong level, zbllong k) {
    return TwoDimensional(x, out, h, level, k, true);
}

}  // namespace zbl
