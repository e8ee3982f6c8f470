// Smoothing and regression of numeric arrays: shapes, sorting and loops.
#include "smootharray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "arraycheck.h"
#include "cast.h"
#include "growasking.h"
#include "isoreg.h"
#include "l1line.h"
#include "locpol.h"
#include "lowess.h"
#include "nanorder.h"
#include "runlines.h"
#include "runmed.h"
#include "sortasking.h"
#include "spline.h"
#include "xblock.h"
#include "xnan.h"
#include "xinterrupt.h"
#include "lu.h"
#include "workarea.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

using Vec = std::vector<double>;
using Perm = std::vector<std::int64_t>;

// The row order that sorts key[0..n-1] ascending, stably, NaN last.

// The same, asking stop between pieces of the sort; buffer holds
// SortBufferSize(n) elements. Stopped when stop said stop.
KernelStatus SortOrderAsking(const double* key, std::int64_t n, Perm& order, std::int64_t* buffer,
                             StopTest stop) {
    if (!AssignAsking(order, n, stop) ||
        ForEachStopBlock(n, stop, [&order](std::int64_t lo, std::int64_t hi) {
            std::iota(order.begin() + lo, order.begin() + hi, lo);
        }).stopped())
        return kStopped;
    // Ties in row order make the order total, so the sort is the stable one.
    return SortAsking(
        order.data(), n,
        [key](std::int64_t a, std::int64_t b) {
            return NaNLast(key[a], key[b]) || (!NaNLast(key[b], key[a]) && a < b);
        },
        stop, buffer);
}

// The order that sorts key (NaN last, ties in row order), the interrupt
// asked between pieces of the sort (a sort of millions of keys takes a
// good part of a second): false when it stopped the sort or the buffer was
// refused (the error recorded).
bool SortOrder(const double* key, std::int64_t n, Perm& order) {
    std::unique_ptr<std::int64_t[]> buffer;
    if (SortBufferSize(n) > 0) {
        buffer = NewWorkBlock<std::int64_t>(SortBufferSize(n), "sort: no memory");
        if (buffer == nullptr) return false;
    }
    if (SortOrderAsking(key, n, order, buffer.get(), InterruptStop()).stopped())
        return RecordInterrupt();
    return true;
}

// Rows of an r x c column-major block in the order given, into out; the
// interrupt asked per block of rows of each column (false after it stopped
// the copy, recorded).
bool RowsInOrder(const double* a, std::int64_t r, std::int64_t c, const Perm& order, Vec& out) {
    if (!AssignAsking(out, r * c, InterruptStop())) return RecordInterrupt();
    for (std::int64_t k = 0; k < c; ++k) {
        double* const to = out.data() + k * r;
        const double* const from = a + k * r;
        if (!BlocksHearingInterrupt(r, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) to[i] = from[order[i]];
            }))
            return false;
    }
    return true;
}

// to[order[i] + k r] = from[i + k r] for the r x c block: the sorted rows
// back in their callers' order, asked as RowsInOrder.
bool RowsBack(const double* from, std::int64_t r, std::int64_t c, const Perm& order, double* to) {
    for (std::int64_t k = 0; k < c; ++k) {
        double* const t = to + k * r;
        const double* const f = from + k * r;
        if (!BlocksHearingInterrupt(r, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) t[order[i]] = f[i];
            }))
            return false;
    }
    return true;
}

// A new array of the shape, or null after error 1 or 10.
RealResult NewReal(const ZblIndex& shape) {
    auto r = std::make_unique<ZblReal<double>>(shape);
    if (!r->hasdata()) return nullptr;
    return r;
}

// Whether a[0..n-1] holds a NaN, into *found, asking the interrupt per
// block; false after an interrupt (recorded).
bool ScanForNaN(const double* a, std::int64_t n, bool* found) {
    *found = false;
    return BlocksHearingInterrupt(n, [a, found](std::int64_t lo, std::int64_t hi) {
        if (*found) return;
        bool nan = false;
        for (std::int64_t i = lo; i < hi; ++i) nan |= std::isnan(a[i]);
        *found = nan;
    });
}

// Walks the positions of the bound with extents 0 and `fromDim - 1` below
// held at 0: calls f(position) for each.
template <class F>
void ForPositions(ZblIndex bound, int fromDim, F f) {
    for (int d = 0; d < fromDim; ++d) bound.setdim(static_cast<unsigned>(d), 1);
    ZblIndex pos(1);
    pos = 0;
    do {
        if (!f(pos)) return;
    } while (pos.inc(bound, -1));
}

}  // namespace

// ---- kernel sums ----

RealResult SkerOf(const ZblReal<double>& x, const ZblReal<double>& h, const ZblReal<double>& w,
                  const ZblReal<double>* e, const std::function<KernelBatch()>& makeKernel) {
    const std::int64_t n = x.dimension(0), p = x.dimension(1);
    const std::int64_t rh = h.dimension(0), q = w.dimension(1);
    const ZblReal<double>& est = e != nullptr ? *e : x;
    const std::int64_t ne = est.dimension(0);
    if (!Check(h.dimension(1) == p, kErrNotConformable, "sker : cols(x)<>cols(bandwidth)"))
        return nullptr;
    if (!Check(w.dimension(0) == n, kErrNotConformable, "sker : rows(weight)<>rows(x)"))
        return nullptr;
    if (!Check(rh == 1 || rh == ne, kErrNotConformable, "sker : rows(bandwidth) not conformable"))
        return nullptr;
    if (!Check(e == nullptr || e->dimension(1) == p, kErrNotConformable,
               "sker : cols(x)<>cols(xest)"))
        return nullptr;
    ZblIndex shape(static_cast<zbllong>(ne), static_cast<zbllong>(q));
    for (unsigned d = 2; d < 8; ++d) {
        zbllong ext = x.dimension(d);
        if (h.dimension(d) > 1) {
            if (!Check(ext <= 1, kErrNotConformable, "sker: layer(bandwidth)<>1")) return nullptr;
            ext = h.dimension(d);
        }
        if (w.dimension(d) > 1) {
            if (!Check(ext <= 1, kErrNotConformable, "sker: layer(weight)<>1")) return nullptr;
            ext = w.dimension(d);
        }
        shape.setdim(d, ext);
    }
    for (zbllong i = 0; i < h.size(); ++i) {
        if (!Check(h[i] > 0.0, kErrRange, "sker : bandwidth must be > 0")) return nullptr;
    }
    RealResult result = NewReal(shape);
    if (result == nullptr) return nullptr;
    const KernelBatch inner = makeKernel();
    if (!inner) return nullptr;
    // A batch is n kernel values: the interrupt is heard between batches.
    const KernelBatch kernel = [&inner](const double* u, std::int64_t rows, std::int64_t cols,
                                        std::int64_t used, double* kv) {
        if (InterruptStop()()) return RecordInterrupt();
        return inner(u, rows, cols, used, kv);
    };

    // Per position: the two orders, the sorted copies, the sums and the
    // kernel's own areas, asked of the budget once.
    if (!WorkAreaFits(n + ne + n * (p + q) + ne * p + rh * p + ne * q + KernelSumsWorkDoubles(n, p),
                      "sker: no memory")) {
        return nullptr;
    }
    ForPositions(shape, 2, [&](const ZblIndex& pos) {
        const double* xl = x.getptr() + x.shape().value(pos);
        const double* hl = h.getptr() + h.shape().value(pos);
        const double* wl = w.getptr() + w.shape().value(pos);
        const double* el = e != nullptr ? e->getptr() + e->shape().value(pos) : xl;
        double* rl = result->getptr() + shape.value(pos);
        Perm xo, eo;
        // A stopped sort has recorded its error: the result goes nowhere.
        if (!SortOrder(xl, n, xo) || (e != nullptr && !SortOrder(el, ne, eo))) return false;
        if (e == nullptr) eo = xo;
        Vec xs, ws, es, hs(hl, hl + p);
        if (!RowsInOrder(xl, n, p, xo, xs) || !RowsInOrder(wl, n, q, xo, ws) ||
            (e != nullptr && !RowsInOrder(el, ne, p, eo, es)) ||
            (rh > 1 && !RowsInOrder(hl, rh, p, eo, hs)))
            return false;
        if (e == nullptr) es = xs;
        Vec rs(static_cast<std::size_t>(ne * q), 0.0);
        return KernelSums(xs.data(), n, p, hs.data(), rh, ws.data(), q, es.data(), ne, kernel,
                          rs.data()) &&
               RowsBack(rs.data(), ne, q, eo, rl);
    });
    return result;
}

// ---- running lines ----

RealResult SknnOf(const ZblReal<double>& x, const ZblReal<double>& y, zbllong k,
                  zbllong kElements) {
    const zbllong n = x.dimension(0);
    if (!Check(kElements == 1, kErrNotConformable, "sknn: k is not scalar")) return nullptr;
    if (!Check(y.dimension(0) == n, kErrNotConformable, "sknn: rows(x)<>rows(y)")) return nullptr;
    for (unsigned d = 1; d < 8; ++d) {
        if (!Check(x.dimension(d) == 1, kErrNotConformable, "sknn: layer_i(x)<>1")) return nullptr;
    }
    for (unsigned d = 1; d < 8; ++d) {
        if (!Check(y.dimension(d) == 1, kErrNotConformable, "sknn: layer_i(y)<>1")) return nullptr;
    }
    if (!Check(k % 2 != 0, kErrUnexpected, "sknn: odd k expected")) return nullptr;
    if (!Check(k >= 1, kErrUnexpected, "sknn: k < 1")) return nullptr;
    if (!Check(k <= n, kErrEntryTooLarge, "sknn: k > rows(x)")) return nullptr;
    RealResult r = NewReal(ZblIndex(n));
    if (r == nullptr) return nullptr;
    if (s_knn(x.getptr(), y.getptr(), n, k, r->getptr(), InterruptStop()).stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    return r;
}

// ---- isotonic regression ----

RealResult IsoregOf(const ZblReal<double>& y) {
    auto r = std::make_unique<ZblReal<double>>(y);
    if (!r->hasdata()) return nullptr;
    const zbllong n = y.dimension(0);
    const std::int64_t columns = n > 0 ? r->shape().total64() / n : 0;
    if (n < 2) return r;
    const std::unique_ptr<double[]> sums = NewWorkBlock<double>(n, "isoreg: no memory");
    if (sums == nullptr) return nullptr;
    const std::unique_ptr<std::int64_t[]> counts =
        NewWorkBlock<std::int64_t>(2 * std::int64_t{n}, "isoreg: no memory");
    if (counts == nullptr) return nullptr;
    for (std::int64_t c = 0; c < columns; ++c) {
        if (sisoreg(r->getptr() + c * n, n, sums.get(), counts.get(), InterruptStop()).stopped()) {
            RecordInterrupt();
            return nullptr;
        }
    }
    return r;
}

// ---- running medians ----

RealResult RmedOf(const ZblReal<double>& x, const ZblNumber<zbllong>& k) {
    if (!Check(k.dimension(0) == 1, kErrNotConformable, "rmed: rows(k)<>1")) return nullptr;
    for (unsigned d = 1; d < 8; ++d) {
        if (!Check(k.dimension(d) == 1 || k.dimension(d) == x.dimension(d), kErrNotConformable,
                   "rmed: layer(x)<>layer(k)"))
            return nullptr;
    }
    // runmed writes every element of every column: a fresh block, whose
    // first touch happens in the kernel's loop, between its questions.
    if (!x.hasdata()) return NewReal(x.shape());
    double* block = TryNewBlock<double>(x.shape().total64());
    if (!Check(block != nullptr, kErrNoMemory, "rmed: no memory for the result")) return nullptr;
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(x.shape());
    r->setptr(block);
    const zbllong n = x.dimension(0);
    bool ok = true;
    ForPositions(x.shape(), 1, [&](const ZblIndex& pos) {
        const zbllong kk = k[k.shape().value(pos)];
        if (kk < 1 || kk % 2 == 0) {
            ok = Check(false, kErrNotConformable, "rmed: k has to be an positive odd number");
            return false;
        }
        if (kk > n) {
            ok = Check(false, kErrEntryTooLarge, "rmed: k > rows(x)");
            return false;
        }
        const zbllong off = x.shape().value(pos);
        bool nan = false;
        if (!ScanForNaN(x.getptr() + off, n, &nan)) {
            ok = false;
            return false;
        }
        if (nan) {
            ok = Check(false, kErrNotConformable, "rmed: NaN in x");
            return false;
        }
        if (!WorkAreaFits(RunmedWorkDoubles(n, kk), "rmed: no memory")) {
            ok = false;
            return false;
        }
        if (runmed(n, kk, x.getptr() + off, r->getptr() + off, InterruptStop()).stopped()) {
            ok = RecordInterrupt();
            return false;
        }
        return true;
    });
    if (!ok) return nullptr;
    return r;
}

// ---- L1 line ----

RealResult L1lineOf(const ZblReal<double>& x, const ZblReal<double>& y) {
    const zbllong n = x.dimension(0);
    if (!Check(y.dimension(0) == n, kErrNotConformable, "l1line: rows(x)<>rows(y)")) return nullptr;
    ZblIndex shape(2);
    for (unsigned d = 1; d < 8; ++d) {
        const zbllong xd = x.dimension(d), yd = y.dimension(d);
        if (!Check(xd <= 1 || yd == 1 || yd == xd, kErrNotConformable,
                   "l1line: layer(x)<>layer(y)"))
            return nullptr;
        shape.setdim(d, xd > 1 ? xd : yd);
    }
    RealResult r = NewReal(shape);
    if (r == nullptr) return nullptr;
    // One block: the copy of x's column and the work area of the fit.
    const std::unique_ptr<double[]> block =
        NewWorkBlock<double>(2 * std::int64_t{n}, "l1line: no memory");
    if (block == nullptr) return nullptr;
    double* const xc = block.get();
    double* const work = block.get() + n;
    bool stopped = false;
    ForPositions(shape, 1, [&](const ZblIndex& pos) {
        const double* xp = x.getptr() + x.shape().value(pos);
        const double* yp = y.getptr() + y.shape().value(pos);
        const StopTest stop = InterruptStop();
        double* out = r->getptr() + shape.value(pos);
        stopped = ForEachStopBlock(n, stop,
                                   [&](std::int64_t lo, std::int64_t hi) {
                                       std::copy(xp + lo, xp + hi, xc + lo);
                                   })
                      .stopped() ||
                  l1sline(xc, yp, n, work, &out[0], &out[1], stop).stopped();
        return !stopped;
    });
    if (stopped) {
        RecordInterrupt();
        return nullptr;
    }
    return r;
}

// ---- LOWESS ----

RealResult LowessOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>* f) {
    const zbllong n = x.dimension(0);
    if (!Check(y.dimension(0) == n, kErrNotConformable, "lowess: rows(x)<>rows(y)")) return nullptr;
    if (!Check(f == nullptr || f->dimension(0) == 1, kErrNotConformable, "lowess: rows(f)<>1"))
        return nullptr;
    ZblIndex shape(n);
    for (unsigned d = 1; d < 8; ++d) {
        const zbllong xd = x.dimension(d), yd = y.dimension(d);
        const zbllong fd = f != nullptr ? f->dimension(d) : 1;
        if (xd > 1) {
            if (!Check(yd == 1 || yd == xd, kErrNotConformable, "lowess: layer(x)<>layer(y)"))
                return nullptr;
            if (!Check(fd == 1 || fd == xd, kErrNotConformable, "lowess: layer(x)<>layer(f)"))
                return nullptr;
            shape.setdim(d, xd);
        } else {
            if (!Check(fd == 1 || fd == yd, kErrNotConformable, "lowess: layer(y)<>layer(f)"))
                return nullptr;
            shape.setdim(d, yd);
        }
    }
    bool spanNaN = false;
    if (f != nullptr && !ScanForNaN(f->getptr(), f->size(), &spanNaN)) return nullptr;
    if (!Check(!spanNaN, kErrParameter, "lowess: span is NaN")) return nullptr;
    RealResult r = NewReal(shape);
    if (r == nullptr) return nullptr;
    // The sorted columns, the fit, the order and the kernel's own areas.
    if (!WorkAreaFits((4 + kLowessWorkPerPoint) * std::int64_t{n}, "lowess: no memory"))
        return nullptr;
    Vec xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n)),
        fit(static_cast<std::size_t>(n));
    bool ok = true;
    ForPositions(shape, 1, [&](const ZblIndex& pos) {
        const double* xp = x.getptr() + x.shape().value(pos);
        const double* yp = y.getptr() + y.shape().value(pos);
        const double span = f != nullptr ? (*f)[f->shape().value(pos)] : 0.5;
        bool nan = false;
        if (!ScanForNaN(xp, n, &nan)) {
            ok = false;
            return false;
        }
        if (nan) {
            ok = Check(false, kErrNotConformable, "lowess: NaN in x");
            return false;
        }
        Perm order;
        if (!SortOrder(xp, n, order)) {
            ok = false;
            return false;
        }
        if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) {
                    xs[i] = xp[order[i]];
                    ys[i] = yp[order[i]];
                }
            })) {
            ok = false;
            return false;
        }
        if (slowess(xs.data(), ys.data(), n, span, 1, 0.0, fit.data(), InterruptStop()).stopped()) {
            ok = RecordInterrupt();
            return false;
        }
        ok = RowsBack(fit.data(), n, 1, order, r->getptr() + shape.value(pos));
        return ok;
    });
    if (!ok) return nullptr;
    return r;
}

// ---- local polynomials ----

namespace {

// The first layer's r x c block, row-major, rows in the order given, into
// out; the interrupt asked per block of rows (false after it stopped the
// copy, recorded).
bool RowMajor(const ZblReal<double>& a, std::int64_t r, std::int64_t c, const Perm& order,
              Vec& out) {
    if (!AssignAsking(out, r * c, InterruptStop())) return RecordInterrupt();
    StopPacer pacer(InterruptStop());
    for (std::int64_t i = 0; i < r; ++i) {
        if (pacer.Ask(c)) return RecordInterrupt();
        for (std::int64_t j = 0; j < c; ++j) out[i * c + j] = a.getptr()[order[i] + j * r];
    }
    return true;
}

}  // namespace

RealResult LocpolOf(const ZblReal<double>& x, const ZblReal<double>* xd, const ZblReal<double>& xg,
                    const ZblReal<double>& y, const ZblReal<double>& h, const ZblReal<double>& p,
                    bool full) {
    const std::int64_t n = x.dimension(0), d = x.dimension(1);
    const std::int64_t m = xg.dimension(0), q = y.dimension(1);
    const std::int64_t e = xd != nullptr ? xd->dimension(1) : 0;
    if (!Check(y.dimension(0) == n, kErrLocPol, "x and y are not conformable!")) return nullptr;
    if (!Check(h.dimension(0) == d, kErrLocPol, "x and h are not conformable!")) return nullptr;
    if (full) {
        if (!Check(h.dimension(0) == xg.dimension(1), kErrLocPol, "xg and h are not conformable!"))
            return nullptr;
    } else {
        if (!Check(xd == nullptr || xd->dimension(0) == n, kErrLocPol,
                   "xd and x are not conformable!"))
            return nullptr;
        if (!Check(xg.dimension(1) == d, kErrLocPol, "xg and x are not conformable!"))
            return nullptr;
    }
    const zbllong order = DoubleToLong(p[0]);
    if (!Check(order == 0 || order == 1, kErrLocPol, "local linear=0, quadratic=1")) return nullptr;
    for (std::int64_t j = 0; j < d; ++j) {
        if (!Check(h.getptr()[j] > 0.0, kErrLocPol, "h must be > 0")) return nullptr;
    }
    const std::int64_t kOut = LocalPolynomialTerms(d, order, full);
    if (!Check(m * kOut * q <= kMaxElements, kErrRange, "locpol : result too large"))
        return nullptr;
    RealResult r = NewReal(
        ZblIndex(static_cast<zbllong>(m), static_cast<zbllong>(kOut), static_cast<zbllong>(q)));
    if (r == nullptr) return nullptr;
    // The orders, the row-major copies, the result's staging and the
    // kernel's own areas (the normal equations of K terms and their inverse).
    const std::int64_t K = kOut + (full ? 0 : e);
    if (!WorkAreaFits(n + m + n * (d + q + e) + m * d + m * kOut * q + d + K * K + 2 * q * K + K +
                          LuCopyWorkDoubles(K),
                      "locpol: no memory")) {
        return nullptr;
    }
    Perm xo, go;
    if (!SortOrder(x.getptr(), n, xo) || !SortOrder(xg.getptr(), m, go)) return nullptr;
    Vec X, XG, Y, XD;
    if (!RowMajor(x, n, d, xo, X) || !RowMajor(xg, m, d, go, XG) || !RowMajor(y, n, q, xo, Y) ||
        (xd != nullptr && !RowMajor(*xd, n, e, xo, XD)))
        return nullptr;
    const Vec H(h.getptr(), h.getptr() + d);
    Vec R(static_cast<std::size_t>(m * kOut * q));
    KernelStatus status;
    if (full) {
        const double parameters[5] = {double(n), double(m), double(d), double(q), double(order)};
        status = loclin1(X.data(), XG.data(), Y.data(), H.data(), parameters, GetZero(), R.data(),
                         InterruptStop());
    } else {
        const double parameters[6] = {double(n), double(m), double(d),
                                      double(e), double(q), double(order)};
        status = loclin2(X.data(), XD.empty() ? nullptr : XD.data(), XG.data(), Y.data(), H.data(),
                         parameters, GetZero(), R.data(), InterruptStop());
    }
    if (status.stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    // Back to the callers' grid order: element (g, k, c) at g + k m + c m K',
    // column k + c K' of an m x K'q block.
    if (!RowsBack(R.data(), m, kOut * q, go, r->getptr())) return nullptr;
    return r;
}

RealResult locpolfit(const ZblReal<double>& x, const ZblReal<double>& xg, const ZblReal<double>& y,
                     const ZblReal<double>& h, const ZblReal<double>& p) {
    return LocpolOf(x, nullptr, xg, y, h, p, true);
}

RealResult locpoldisfit(const ZblReal<double>& x, const ZblReal<double>* xd,
                        const ZblReal<double>& xg, const ZblReal<double>& y,
                        const ZblReal<double>& h, const ZblReal<double>& p) {
    return LocpolOf(x, xd, xg, y, h, p, false);
}

// ---- smoothing spline ----

namespace {

// The spline's points in the order of x, their ties grouped (tie): the
// first *m of gx, gy, gw and t. False after recording an error (the
// interrupt, or no memory).
bool SplinePoints(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>* w,
                  std::int64_t n, StopTest stop, Vec& gx, Vec& gy, Vec& gw, Vec& t,
                  std::int64_t* m) {
    Perm order;
    {
        // The merge sort's buffer, through the budget like the other work areas.
        std::unique_ptr<std::int64_t[]> buffer;
        if (SortBufferSize(n) > 0) {
            buffer = NewWorkBlock<std::int64_t>(SortBufferSize(n), "spline: no memory");
            if (buffer == nullptr) return false;
        }
        if (SortOrderAsking(x.getptr(), n, order, buffer.get(), stop).stopped()) {
            return RecordInterrupt();
        }
    }
    // The sorted copies, made a block at a time (their first touch pays
    // the page faults of 320 MB for 10^7 points).
    if (!AssignAsking(gx, n, stop) || !AssignAsking(gy, n, stop) ||
        !AssignAsking(gw, n, stop, 1.0) || !AssignAsking(t, n, stop)) {
        return RecordInterrupt();
    }
    // The points in the order of x: reads all over the arguments, so asked
    // per block like the kernels' loops.
    const auto gather = [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            gx[i] = x.getptr()[order[i]];
            gy[i] = y.getptr()[order[i]];
            if (w != nullptr) gw[i] = w->getptr()[order[i]];
        }
    };
    if (ForEachStopBlock(n, stop, gather).stopped() ||
        tie(gx.data(), gy.data(), gw.data(), t.data(), n, m, stop).stopped())
        return RecordInterrupt();
    return true;
}

}  // namespace

RealResult SplineOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>* xs,
                    double alpha, const ZblReal<double>* w) {
    const std::int64_t n = x.dimension(0);
    if (!Check(y.dimension(0) == n, kErrNotConformable, "spline: rows(y) <> rows(x)"))
        return nullptr;
    if (!Check(w == nullptr || w->dimension(0) == n, kErrNotConformable,
               "spline: rows(w) <> rows(x)"))
        return nullptr;
    if (!Check(!std::isnan(alpha), kErrValue, "spline: alpha is NaN")) return nullptr;
    bool xNaN = false, yNaN = false;
    if (!ScanForNaN(x.getptr(), n, &xNaN) || (!xNaN && !ScanForNaN(y.getptr(), n, &yNaN)))
        return nullptr;
    if (!Check(!xNaN && !yNaN, kErrValue, "spline: x or y holds NaN")) return nullptr;
    const StopTest stop = InterruptStop();
    if (w != nullptr) {
        bool positive = true;
        if (ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi && positive; ++i) positive = w->getptr()[i] > 0.0;
            }).stopped()) {
            RecordInterrupt();
            return nullptr;
        }
        if (!Check(positive, kErrValue, "spline: weights must be > 0")) return nullptr;
    }
    // The order, the sorted copies, the ties and the kernel's own areas.
    if (!WorkAreaFits((6 + kSplineWorkPerPoint) * n, "spline: no memory")) return nullptr;
    Vec gx, gy, gw, t;
    std::int64_t m = 0;
    if (!SplinePoints(x, y, w, n, stop, gx, gy, gw, t, &m)) return nullptr;
    if (!Check(m > 3, kErrNotNumeric, "spline: number of distinct points of x must be > 3"))
        return nullptr;
    Vec g2;
    if (!AssignAsking(g2, m, stop)) {
        RecordInterrupt();
        return nullptr;
    }
    KernelStatus fitted;
    if (alpha == 0.0) {
        fitted = splinec(gx.data(), gy.data(), g2.data(), m, stop);
    } else if (alpha > 0.0) {
        fitted = splsm_(gx.data(), gy.data(), g2.data(), gw.data(), m, alpha, stop);
    } else {
        fitted = splad_(gx.data(), gy.data(), g2.data(), gw.data(), m, stop);
    }
    if (fitted.stopped() || stop()) {
        RecordInterrupt();
        return nullptr;
    }
    const double* points = xs != nullptr ? xs->getptr() : x.getptr();
    const std::int64_t nout = xs != nullptr ? xs->dimension(0) : n;
    RealResult r = NewReal(ZblIndex(static_cast<zbllong>(nout)));
    if (r == nullptr) return nullptr;
    if (splint_(gx.data(), gy.data(), g2.data(), m, points, r->getptr(), nout, stop).stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    return r;
}

}  // namespace zbl
