// WARPing convolution (Haerdle and Scott 1992): the values of the data bins
// spread over a grid of bins by a kernel discretised on the same bins.
//
// Called on y (n x q, the bin values: counts and response sums from
// bindata) with the bins x (n x p), the kernel offsets wx (m x p, one
// orthant), the weights wy (m, first column) and the antisymmetry mask sym.
// Every row of y that is not all exactly 0 (NaN counts as non-zero) is
// spread from its bin b over every kernel row k and every mirror pattern s
// of k's non-zero offsets (bit j: column j mirrored; a zero offset has no
// mirror image, so each distinct image is used once), patterns ascending:
// the target t = b + o, o_j = -wx[k, j] where mirrored, receives
// (sign * y[i, c]) * wy[k], sign = -1 for each mirrored column whose bit is
// set in sym. Targets outside the grid are dropped. The flag of a cell is
// set when kernel row 0 reaches it unmirrored.
//
// Grid: per layer of x and column j the bin range r_j = max - min + 1; E_j
// is the largest r_j over the layers of x, G the product of the E_j. A
// layer's grid starts at a_j = min_j - (E_j - r_j) / 2 (a narrower layer is
// centred, the odd point above). Cell t has the linear index
// sum_j (t_j - a_j) * E_0 * ... * E_(j-1). The accumulation order (rows,
// kernel rows, patterns, all ascending) fixes the floating-point sums.
//
// Layers: x's layer extents start the result's; in each dimension y, wx,
// wy and sym (in that order) have 1 layer or the extent that the result has
// so far (several layers of one extent pair up layer by layer); any other
// extent is a clash. The others repeat.
//
// The spread asks the interrupt's stop test every few milliseconds of work;
// a stop records error 4000 and leaves the three results empty.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fillgrid.h"
#include "layerwalk.h"
#include "reduceframe.h"
#include "xnumber.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

using reduce_detail::LayerCount;
using reduce_detail::LayerPos;
using reduce_detail::LayerStart;
using reduce_detail::NextLayer;
using reduce_detail::TryNewBlock;

namespace {

// Mirror patterns are bit sets over the columns of x, and sym is one 32-bit
// mask: more columns than that have no pattern.
constexpr zbllong kMaxColumns = 30;

// a * b for non-negative counts, or kMaxElements + 1 once it exceeds the
// engine's element limit.
std::int64_t SaturatedProduct(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    if (a > kMaxElements / b) return kMaxElements + 1;
    return a * b;
}

bool Fail(zbllong code, const char* text) {
    globalError.Set(code, text);
    return false;
}

// The layer extents of the results, or false after recording the clash.
bool LayerShape(const ZblIndex& x, const ZblIndex* const ops[4], ZblIndex& out) {
    static const char* const kText[4] = {"conv : layer(y)", "conv : layer(wx)", "conv : layer(wy)",
                                         "conv : layer(sym)"};
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        zbllong e = x(d);
        for (int k = 0; k < 4; ++k) {
            const zbllong o = (*ops[k])(d);
            if (o <= 1 || o == e) continue;
            if (e > 1) return Fail(kErrNotConformable, kText[k]);
            e = o;
        }
        out.setdim(d, e);
    }
    return true;
}

// Per layer of x and column: lowest bin and range. E and G as above.
struct Grid {
    std::vector<std::int64_t> lo;  // Lx * p lowest bins
    std::vector<zbllong> extent;   // p common extents E_j
    std::vector<zbllong> start;    // Lx * p grid starts a_j
    std::int64_t cells = 1;        // G, saturated above the 32-bit limit
};

bool MeasureGrid(const zbllong* x, zbllong n, zbllong p, std::int64_t lx, Grid& g) {
    g.lo.assign(lx * p, 0);
    std::vector<std::int64_t> range(lx * p, 0);
    g.extent.assign(p, 0);
    for (std::int64_t l = 0; l < lx; ++l) {
        for (zbllong j = 0; j < p; ++j) {
            const zbllong* col = x + (l * p + j) * n;
            zbllong mn = col[0], mx = col[0];
            for (zbllong i = 1; i < n; ++i) {
                mn = std::min(mn, col[i]);
                mx = std::max(mx, col[i]);
            }
            const std::int64_t r = std::int64_t{mx} - mn + 1;
            if (r > kMaxElements) return Fail(kErrRange, "conv : size(x) < 0");
            g.lo[l * p + j] = mn;
            range[l * p + j] = r;
            g.extent[j] = std::max<zbllong>(g.extent[j], static_cast<zbllong>(r));
        }
    }
    g.cells = 1;
    for (zbllong j = 0; j < p; ++j) g.cells = SaturatedProduct(g.cells, g.extent[j]);
    g.start.assign(lx * p, 0);
    for (std::int64_t l = 0; l < lx; ++l)
        for (zbllong j = 0; j < p; ++j) {
            const std::int64_t a = g.lo[l * p + j] - (g.extent[j] - range[l * p + j]) / 2;
            // Stored modulo 2^32 for the listing of the grid (fillgrid); the
            // placement of targets uses the exact 64-bit start.
            g.start[l * p + j] = static_cast<zbllong>(a);
            g.lo[l * p + j] = a;
        }
    return true;
}

// The row and column counts of x, y, wx and wy and sym's single value;
// false after recording the first clash.
bool ConvShapes(const ZblIndex& x, const ZblIndex& y, const ZblIndex& wx, const ZblIndex& wy,
                const ZblNumber<zbllong>* sym) {
    if (x(0) != y(0)) return Fail(kErrNotConformable, "conv : rows(x) <> rows(y)");
    if (x(1) != wx(1)) return Fail(kErrNotConformable, "conv : cols(x) <> cols(wx)");
    if (wx(0) != wy(0)) return Fail(kErrNotConformable, "conv : rows(wx) <> rows(wy)");
    if (sym == nullptr || sym->dimension(0) != 1 || sym->dimension(1) != 1)
        return Fail(kErrNotConformable, "conv : scalar(sym) expected");
    return true;
}

// One layer's operands: x's bins (n x p), y's values (n x q), the kernel
// offsets wx (m x p) and weights wy, the antisymmetry mask and the grid
// starts a of x's layer.
template <class T>
struct Spread {
    const zbllong* xb;
    const T* y;
    const zbllong* wx;
    const T* wy;
    zblulong mask;
    const std::int64_t* a;
    zbllong n, p, q, m;
};

// Cell updates (one per kernel row, mirror image and column of y) between
// two questions to the stop test: a few milliseconds of work.
constexpr std::int64_t kUpdatesPerStopQuestion = 4 * kStopBlock;

// Spreads every non-zero row of one layer over the kernel rows and their
// mirror images into the grid sums yc (G x q) and flags (G), both cleared.
// The stop test is asked after every kUpdatesPerStopQuestion updates or so
// (a row spreads over m kernel rows, each up to 2^p images); false when it
// said stop.
template <class T>
bool SpreadLayer(const Spread<T>& in, const Grid& g, const std::vector<std::int64_t>& stride, T* yc,
                 zbllong* flags, StopTest stop) {
    const std::int64_t G = g.cells;
    const zbllong n = in.n, p = in.p, q = in.q, m = in.m;
    const zbllong* xb = in.xb;
    const T* yl = in.y;
    const zbllong* wxl = in.wx;
    const T* wyl = in.wy;
    const std::int64_t* a = in.a;
    // Kernel row k's offsets (off[k * p + j]) and the set of its columns
    // whose offset is not zero.
    std::vector<std::int64_t> off(static_cast<std::size_t>(std::int64_t{m} * p));
    std::vector<zblulong> nonzero(static_cast<std::size_t>(m), 0);
    for (zbllong k = 0; k < m; ++k) {
        for (zbllong j = 0; j < p; ++j) {
            off[k * p + j] = wxl[k + std::int64_t{m} * j];
            if (off[k * p + j] != 0) nonzero[k] |= zblulong{1} << j;
        }
    }
    std::int64_t unasked = 0;
    for (zbllong i = 0; i < n; ++i) {
        bool zero = true;
        for (zbllong c = 0; c < q && zero; ++c) zero = yl[i + std::int64_t{n} * c] == T(0);
        if (zero) continue;
        for (zbllong k = 0; k < m; ++k) {
            const std::int64_t* ok = off.data() + std::int64_t{k} * p;
            const zblulong nz = nonzero[k];
            unasked += (std::int64_t{1} << __builtin_popcount(nz)) * (q + 1);
            if (unasked >= kUpdatesPerStopQuestion) {
                unasked = 0;
                if (stop()) return false;
            }
            // The subsets of nz in ascending order: exactly the patterns
            // 0 .. 2^p - 1 that mirror no zero offset.
            zblulong s = 0;
            do {
                std::int64_t cell = 0;
                bool inside = true;
                for (std::int64_t j = 0; j < p; ++j) {
                    const std::int64_t o = (s >> j) & 1 ? -ok[j] : ok[j];
                    const std::int64_t t = xb[i + std::int64_t{n} * j] + o - a[j];
                    inside = t >= 0 && t < g.extent[j];
                    if (!inside) break;
                    cell += t * stride[j];
                }
                if (inside) {
                    const bool negative = (__builtin_popcount(s & in.mask) & 1) != 0;
                    for (zbllong c = 0; c < q; ++c) {
                        const T v = yl[i + std::int64_t{n} * c];
                        yc[cell + G * c] += (negative ? -v : v) * wyl[k];
                    }
                    if (k == 0 && s == 0) flags[cell] = 1;
                }
                s = (s - nz) & nz;
            } while (s != 0);
        }
    }
    return true;
}

}  // namespace

template <class T>
void ZblNumber<T>::conv(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& wx,
                        const ZblNumber& wy, const ZblNumber<zbllong>* sym, ZblNumber<zbllong>* xc,
                        ZblNumber* yc, ZblNumber<zbllong>* flags) const {
    const ZblNumber& y = *this;
    const zbllong n = x.dimension(0), p = x.dimension(1), q = y.dimension(1);
    if (!ConvShapes(x.shape(), y.shape(), wx.shape(), wy.shape(), sym)) return;
    const ZblIndex* const ops[4] = {&y.shape(), &wx.shape(), &wy.shape(), &sym->shape()};
    ZblIndex layers;
    if (!LayerShape(x.shape(), ops, layers)) return;
    if (!x.hasdata() || !y.hasdata() || !wx.hasdata() || !wy.hasdata() || !sym->hasdata()) return;
    if (p > kMaxColumns) return void(Fail(kErrRange, "conv : cols(x) > 30"));

    const std::int64_t lx = LayerCount(x.shape());
    Grid g;
    if (!MeasureGrid(x.getptr(), n, p, lx, g)) return;
    const std::int64_t L = LayerCount(layers);
    const std::int64_t G = g.cells;
    // Every one of the three results within the engine's element limit
    // (xc has p columns, yc q).
    std::int64_t size = SaturatedProduct(G, std::max(p, q));
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) size = SaturatedProduct(size, layers(d));
    if (size > kMaxElements) return void(Fail(kErrRange, "conv : size(x) too large"));

    zbllong* xcb = TryNewBlock<zbllong>(G * p * L);
    T* ycb = xcb != nullptr ? TryNewBlock<T>(G * q * L) : nullptr;
    zbllong* orb = ycb != nullptr ? TryNewBlock<zbllong>(G * L) : nullptr;
    if (orb == nullptr) {
        delete[] xcb;
        delete[] ycb;
        return void(Fail(kErrNoMemory, "conv : no memory for the result"));
    }

    std::vector<std::int64_t> stride(p);
    for (zbllong j = 0; j < p; ++j) stride[j] = j == 0 ? 1 : stride[j - 1] * g.extent[j - 1];
    const std::vector<zbllong> ones(p, 1);
    const StopTest stop = InterruptStop();
    LayerPos pos;
    std::int64_t layer = 0;
    do {
        // x's layer number (its layers are counted in storage order).
        const std::int64_t xl = LayerStart(x.shape(), pos) / (std::int64_t{n} * p);
        const Spread<T> in{x.getptr() + xl * n * p,
                           y.getptr() + LayerStart(y.shape(), pos),
                           wx.getptr() + LayerStart(wx.shape(), pos),
                           wy.getptr() + LayerStart(wy.shape(), pos),
                           static_cast<zblulong>(sym->getptr()[LayerStart(sym->shape(), pos)]),
                           g.lo.data() + xl * p,
                           n,
                           p,
                           q,
                           wx.dimension(0)};
        zbllong* xcl = xcb + layer * G * p;
        T* ycl = ycb + layer * G * q;
        zbllong* orl = orb + layer * G;
        const bool filled =
            !fillgrid<zbllong>(xcl, p, g.extent.data(), g.start.data() + xl * p, ones.data(), stop)
                 .stopped();
        std::fill(ycl, ycl + G * q, T(0));
        std::fill(orl, orl + G, 0);
        if (!filled || !SpreadLayer(in, g, stride, ycl, orl, stop)) {
            delete[] xcb;
            delete[] ycb;
            delete[] orb;
            RecordInterrupt();
            return;
        }
        ++layer;
    } while (NextLayer(layers, pos));

    // G <= size, which is within the element limit (checked above).
    ZblIndex shape(static_cast<zbllong>(G), p);
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) shape.setdim(d, layers(d));
    xc->setdim(shape);
    xc->setptr(xcb);
    shape.setdim(1, q);
    yc->setdim(shape);
    yc->setptr(ycb);
    shape.setdim(1, 1);
    flags->setdim(shape);
    flags->setptr(orb);
}

template void ZblNumber<double>::conv(const ZblNumber<zbllong>&, const ZblNumber<zbllong>&,
                                      const ZblNumber&, const ZblNumber<zbllong>*,
                                      ZblNumber<zbllong>*, ZblNumber*, ZblNumber<zbllong>*) const;

}  // namespace zbl
