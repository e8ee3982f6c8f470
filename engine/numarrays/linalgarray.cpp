// Linear algebra of numeric arrays: layer loops and shape tests around the
// LU, Jacobi, EISPACK, QR and band Cholesky kernels.
#include "linalgarray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "arraycheck.h"
#include "cholband.h"
#include "eispack.h"
#include "jacobi.h"
#include "lu.h"
#include "qr.h"
#include "xarray_apply.h"
#include "xblock.h"
#include "xnan.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "nonfinite.h"

namespace zbl {

namespace {

// x's shape with extent i set to v.
ZblIndex WithExtent(const ZblIndex& shape, unsigned i, zbllong v) {
    ZblIndex s = shape;
    s.setdim(i, v);
    return s;
}

// True when an extent beyond the second exceeds 1.
bool Layered(const ZblReal<double>& x) {
    return x.dimension() > 2;
}

}  // namespace

std::unique_ptr<ZblReal<double>> InvOf(const ZblReal<double>& x) {
    if (!x.hasdata()) return std::make_unique<ZblReal<double>>(x);
    // The kernel writes every element of a fresh block, layer by layer, and
    // asks the interrupt while it first touches it: no copy of x (hundreds
    // of megabytes for a large matrix) comes before the first question.
    const std::int64_t total = x.shape().total64();
    double* block = TryNewBlock<double>(total);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, "inv: no memory for the result");
        return nullptr;
    }
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(x.shape());
    r->setptr(block);
    const zbllong n = x.dimension(0), m = x.dimension(1);
    // The copy being factored and the panels of the updates; a layer that is
    // not square needs none (its inverse is NaN).
    std::unique_ptr<double[]> work;
    if (n == m && n > 0) {
        work = NewWorkBlock<double>(LuCopyWorkDoubles(n), "inv: no memory");
        if (work == nullptr) return nullptr;
    }
    const std::int64_t layer = std::int64_t{n} * m;
    const std::int64_t layers = layer > 0 ? total / layer : 0;
    for (std::int64_t k = 0; k < layers; ++k) {
        const std::int64_t at = k * layer;
        if (matinv(x.getptr() + at, r->getptr() + at, n, m, GetZero(), work.get(), InterruptStop())
                .stopped()) {
            // The unfinished result is dropped with the error.
            RecordInterrupt();
            return nullptr;
        }
    }
    return r;
}

std::unique_ptr<ZblReal<double>> DetOf(const ZblReal<double>& x) {
    const zbllong n = x.dimension(0), m = x.dimension(1);
    const std::int64_t layer = std::int64_t{n} * m;
    if (!x.hasdata() || layer <= 0) {
        // No layers: the layer driver's empty column.
        return std::make_unique<ZblReal<double>>(
            x.layernpnp1([](double*, zbllong, zbllong, double*) {}));
    }
    auto r = std::make_unique<ZblReal<double>>(static_cast<zbllong>(x.shape().total64() / layer));
    if (!r->hasdata()) return r;
    // The panels of the factorisation, for a square layer; matdet works in
    // the layer it is given: a copy, so that x stays.
    std::unique_ptr<double[]> panels;
    if (n == m) {
        panels = NewWorkBlock<double>(LuWorkDoubles(n), "det: no memory");
        if (panels == nullptr) return nullptr;
    }
    ZblReal<double> work(x);  // NOLINT(performance-unnecessary-copy-initialization)
    if (!work.hasdata()) return nullptr;
    for (std::int64_t k = 0; k < r->shape().total64(); ++k) {
        if (matdet(work.getptr() + k * layer, n, m, r->getptr() + k, GetZero(), panels.get(),
                   InterruptStop())
                .stopped()) {
            // The unfinished result is dropped with the error.
            RecordInterrupt();
            return nullptr;
        }
    }
    return r;
}

void LuOf(const ZblReal<double>& x, ZblReal<double>& l, ZblReal<double>& u,
          ZblReal<double>& index) {
    const zbllong order = x.dimension(0);
    std::unique_ptr<double[]> factors;
    if (x.hasdata() && order > 0 && order == x.dimension(1)) {
        factors = NewWorkBlock<double>(LuCopyWorkDoubles(order), "ludecomp: no memory");
        if (factors == nullptr) return;
    }
    ZblReal<double> lo(x.shape()), up(x.shape());
    const ZblIndex pshape = WithExtent(x.shape(), 1, 1);
    ZblNumber<zbllong> perm(pshape);
    if (x.hasdata() && lo.hasdata() && up.hasdata() && perm.hasdata()) {
        // Layer by layer (the layer driver would return a copy of the whole
        // array). The kernel counts rows in 64 bits; the row numbers (at
        // most n) go back into the layer's 32-bit block.
        const zbllong n = x.dimension(0), m = x.dimension(1);
        const std::int64_t layer = std::int64_t{n} * m;
        const std::int64_t layers = layer > 0 ? x.shape().total64() / layer : 0;
        // The row numbers in 64 bits are a work area of their own.
        const std::unique_ptr<std::int64_t[]> rows =
            NewWorkBlock<std::int64_t>(std::max<zbllong>(n, 1), "ludecomp: no memory");
        if (rows == nullptr) return;
        for (std::int64_t k = 0; k < layers; ++k) {
            const std::int64_t at = k * layer;
            if (matlu(x.getptr() + at, n, m, lo.getptr() + at, up.getptr() + at, rows.get(),
                      GetZero(), factors.get(), InterruptStop())
                    .stopped()) {
                RecordInterrupt();
                break;
            }
            zbllong* p = perm.getptr() + k * n;
            for (zbllong i = 0; i < n; ++i) p[i] = static_cast<zbllong>(rows[i]);
        }
    }
    // Row numbers as doubles; a failed layer (no row numbers, written as 0)
    // shows NaN, like its factors.
    ZblReal<double> idx(pshape);
    if (idx.hasdata() && perm.hasdata()) {
        const std::int64_t n = pshape.total64();
        for (std::int64_t k = 0; k < n; ++k) {
            const zbllong row = perm.getptr()[k];
            idx.getptr()[k] = row == 0 ? kNaN : row;
        }
    }
    l = std::move(lo);
    u = std::move(up);
    index = std::move(idx);
}

bool EigsmOf(const ZblReal<double>& x, ZblReal<double>& vectors, ZblReal<double>& values) {
    const zbllong n = x.dimension(0);
    if (!Check(n == x.dimension(1), kErrNotConformable, "eigsm : cols(x) <> rows(x)")) return false;
    ZblReal<double> vec(x.shape());
    ZblReal<double> val(WithExtent(x.shape(), 1, 1));
    bool converged = true;
    if (x.hasdata() && vec.hasdata() && val.hasdata()) {
        const std::int64_t layer = std::int64_t{n} * n;
        const std::int64_t layers = x.shape().total64() / layer;
        // The rotated matrix and the vectors, row-aligned, for every layer.
        std::unique_ptr<double[]> work;
        if (JacobiWorkDoubles(n) > 0) {
            work = NewWorkBlock<double>(JacobiWorkDoubles(n), "eigsm: no memory");
            if (work == nullptr) return false;
        }
        for (std::int64_t k = 0; k < layers; ++k) {
            const KernelStatus status =
                JacobiEigen(x.getptr() + k * layer, n, val.getptr() + k * n,
                            vec.getptr() + k * layer, GetZero(), work.get(), InterruptStop());
            if (status.stopped()) return RecordInterrupt();
            if (status.code() != 0) converged = false;
        }
    }
    vectors = std::move(vec);
    values = std::move(val);
    return Check(converged, kErrNoConvergence);
}

bool EiggnOf(const ZblReal<double>& re, const ZblReal<double>* im, ZblReal<double>& vre,
             ZblReal<double>& vim, ZblReal<double>& wre, ZblReal<double>& wim) {
    const zbllong n = re.dimension(0);
    const char* fault = nullptr;
    if (re.dimension(1) != n) {
        fault = "eiggn : cols(x)<>rows(x)";
    } else if (im != nullptr && im->dimension(1) != im->dimension(0)) {
        fault = "eiggn : cols(x.im)<>rows(x.im)";
    } else if (im != nullptr && im->dimension(0) != n) {
        fault = "eiggn : rows(x.re)<>rows(x.im)";
    } else {
        for (unsigned d = 2; d < ZblIndex::kDims && fault == nullptr; ++d) {
            if (re.dimension(d) != 1) {
                fault = "eiggn : layer(x)<>1";
            } else if (im != nullptr && im->dimension(d) != 1) {
                fault = "eiggn : layer(x.im)<>1";
            }
        }
    }
    if (fault != nullptr) return Check(false, kErrNotConformable, fault);
    ZblReal<double> zr(n, n), zi(n, n), wr(n, 1), wi(n, 1);
    if (n > 0 && (!zr.hasdata() || !zi.hasdata() || !wr.hasdata() || !wi.hasdata())) return false;
    KernelStatus status = kFinished;
    if (n > 0) {
        // The two parts, which the routine destroys, and its own work area,
        // in one block through the budget.
        const std::int64_t nn = std::int64_t{n} * n;
        const std::unique_ptr<double[]> work =
            NewWorkBlock<double>(2 * nn + ComplexEigenWorkDoubles(n), "eiggn: no memory");
        if (work == nullptr) return false;
        double* const ar = work.get();
        double* const ai = ar + nn;
        if (re.hasdata() && !CopyHearingInterrupt(re.getptr(), nn, ar)) return false;
        if (im != nullptr && im->hasdata() && !CopyHearingInterrupt(im->getptr(), nn, ai))
            return false;
        status = ComplexGeneralEigen(n, ar, ai, wr.getptr(), wi.getptr(), zr.getptr(), zi.getptr(),
                                     ai + nn, InterruptStop());
    }
    if (status.stopped()) return RecordInterrupt();
    if (status.code() != 0) {
        return Check(false, kErrNoConvergence, "eiggn : eigenvalue computation does not converge");
    }
    vre = std::move(zr);
    vim = std::move(zi);
    wre = std::move(wr);
    wim = std::move(wi);
    return true;
}

bool SvdOf(const ZblReal<double>& x, ZblReal<double>& u, ZblReal<double>& l, ZblReal<double>& v) {
    if (!Check(!Layered(x), kErrNotConformable, "svd : layer(x) larger than 1")) return false;
    const std::int64_t m = x.dimension(0);
    const std::int64_t n = x.dimension(1);
    if (!Check(m >= n, kErrNotConformable,
               "svd : rows(x) > cols(x) or cols(x)/rows(x) less than 1")) {
        return false;
    }
    ZblReal<double> uu(x.dimension(0), x.dimension(1)), ll(x.dimension(1), 1),
        vv(x.dimension(1), x.dimension(1));
    if (n > 0 && m > 0) {
        if (!uu.hasdata() || !ll.hasdata() || !vv.hasdata() || !x.hasdata()) return false;
        // v has the leading dimension m in the routine; then the routine's
        // own vector of m.
        const std::unique_ptr<double[]> work = NewWorkBlock<double>(m * n + m, "svd: no memory");
        if (work == nullptr) return false;
        double* const vwork = work.get();
        const std::int64_t yes = 1;
        std::int64_t ierr = 0;
        if (svd_(&m, &m, &n, x.getptr(), ll.getptr(), &yes, uu.getptr(), &yes, vwork, &ierr,
                 vwork + m * n, InterruptStop())
                .stopped())
            return RecordInterrupt();
        if (ierr != 0) {
            return Check(false, kErrNoConvergence, "svd : decomposition failed");
        }
        StopPacer pacer(InterruptStop());
        for (std::int64_t j = 0; j < n; ++j) {
            if (pacer.Ask(n)) return RecordInterrupt();
            for (std::int64_t i = 0; i < n; ++i) vv.getptr()[i + j * n] = vwork[i + j * m];
        }
    }
    u = std::move(uu);
    l = std::move(ll);
    v = std::move(vv);
    return true;
}

std::unique_ptr<ZblReal<double>> CholBandOf(const ZblReal<double>& x, zbllong b) {
    const zbllong n = x.dimension(0);
    const zbllong m = std::min(b, n);
    if (n <= 0 || m < 1 || !x.hasdata()) return std::make_unique<ZblReal<double>>(n, n);
    // A fresh block written column by column (the band of x's first layer,
    // 0 elsewhere) with a question to the interrupt every 64 columns, so
    // that the first touch of hundreds of megabytes is heard; then the
    // factors in place.
    const std::int64_t nn = n;
    double* block = TryNewBlock<double>(nn * nn);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, "chol: no memory for the result");
        return nullptr;
    }
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(ZblIndex(n, n));
    r->setptr(block);
    const StopTest stop = InterruptStop();
    const double* xp = x.getptr();
    for (std::int64_t j = 0; j < nn; ++j) {
        if (j % 64 == 0 && stop()) {
            RecordInterrupt();
            return nullptr;
        }
        const std::int64_t top = std::max<std::int64_t>(0, j - m + 1);
        double* col = block + j * nn;
        std::fill(col, col + top, 0.0);
        std::copy(xp + top + j * nn, xp + j + 1 + j * nn, col + top);
        std::fill(col + j + 1, col + nn, 0.0);
    }
    if (CholeskyBandFactor(block, n, m, 0, stop).stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    return r;
}

void QrOf(const ZblReal<double>& x, const zbllong* codes, ZblReal<double>& qrx,
          ZblReal<double>& qraux, ZblReal<double>& jpvt) {
    const zbllong n = x.dimension(0);
    const zbllong p = x.dimension(1);
    ZblReal<double> c(n, p), aux(p, 1), order(p, 1);
    if (!c.hasdata() || !aux.hasdata() || !order.hasdata() || !x.hasdata()) return;
    std::copy(x.getptr(), x.getptr() + std::int64_t{n} * p, c.getptr());
    std::vector<std::int64_t> piv(static_cast<std::size_t>(p), 0);
    if (codes != nullptr) std::copy(codes, codes + p, piv.begin());
    if (sqrdc(c.getptr(), n, n, p, aux.getptr(), piv.data(), codes != nullptr ? 1 : 0,
              InterruptStop())
            .stopped()) {
        RecordInterrupt();
        return;
    }
    // piv[k] is the column of x now in position k: invert, counting from 1.
    for (zbllong k = 0; k < p; ++k) order.getptr()[piv[static_cast<std::size_t>(k)]] = k + 1;
    qrx = std::move(c);
    qraux = std::move(aux);
    jpvt = std::move(order);
}

void QrMatOf(const ZblReal<double>& qrx, const ZblReal<double>& qraux, ZblReal<double>& q,
             ZblReal<double>& r) {
    const zbllong n = qrx.dimension(0);
    const zbllong p = qrx.dimension(1);
    ZblReal<double> qq(n, n), rr(n, p);
    if (!qq.hasdata() || !rr.hasdata() || !qrx.hasdata()) return;
    std::vector<double> aux(static_cast<std::size_t>(p), 0.0);
    const std::int64_t have = std::min<std::int64_t>(p, qraux.shape().total64());
    if (qraux.hasdata()) std::copy(qraux.getptr(), qraux.getptr() + have, aux.begin());
    if (qrQ(qrx.getptr(), aux.data(), n, p, qq.getptr(), 1e-12, InterruptStop()).stopped()) {
        RecordInterrupt();
        return;
    }
    qrR(qrx.getptr(), n, p, rr.getptr());
    q = std::move(qq);
    r = std::move(rr);
}

}  // namespace zbl
