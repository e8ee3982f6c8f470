#include "zblfun_linalg.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "handler.h"
#include "linalg.h"
#include "object.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr zbllong kErrAccess = 10;  // "Range too large"

std::unique_ptr<ZblReal<double>> NewOut() {
    return std::make_unique<ZblReal<double>>();
}

// A composite named name of numeric parts, in order.
ZblObject* Parts(const char* name, std::initializer_list<std::pair<const char*, ZblReal<double>*>> parts) {
    ZblObject* result = CompositeResult(name);
    for (const auto& [part, a] : parts) AddPart(result, NumericResult(a, part));
    return result;
}

// The numeric array of component name of o: the numeric value of the object
// held there, or the component's own array (a part printed on its own, such
// as x.re of a complex value, holds its array under the same name). Null
// when there is none.
const ZblReal<double>* NumericComponent(const ZblObject* o, const char* name) {
    const Component* c = o != nullptr ? o->GetComponent(name) : nullptr;
    if (c == nullptr) return nullptr;
    if (c->real() != nullptr) return c->real();
    return c->object() != nullptr ? RealOf(c->object()) : nullptr;
}

bool HasRows(const ZblReal<double>& x) {
    return x.dimension(0) > 0 && x.dimension(1) > 0;
}

}  // namespace

ZblObject* inverse(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "inv: Must be 1")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "inv:");
    if (x == nullptr) return nullptr;
    return FinishNumeric(InvOf(*x).release(), "invers");
}

ZblObject* xaDet(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "xaDet: Must be 1")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "xaDet:  first argument");
    if (x == nullptr) return nullptr;
    return FinishNumeric(DetOf(*x).release(), "det");
}

ZblObject* xaLU(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "xaLU: Must be 1")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "xaLU:  first argument");
    if (x == nullptr) return nullptr;
    auto l = NewOut(), u = NewOut(), index = NewOut();
    LuOf(*x, *l, *u, *index);
    return FinishObject(
        Parts("LU", {{"l", l.release()}, {"u", u.release()}, {"index", index.release()}}));
}

ZblObject* xaEigsm(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "xaEigsm: Must be 1")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "xaEigsm:  first argument");
    if (x == nullptr) return nullptr;
    if (!Require(x->dimension(0) == x->dimension(1), kErrDimension, "xaEigsm:  rows != cols")) {
        return nullptr;
    }
    auto vectors = NewOut(), values = NewOut();
    if (!EigsmOf(*x, *vectors, *values)) return nullptr;
    return FinishObject(
        Parts("eigsm", {{"values", values.release()}, {"vectors", vectors.release()}}));
}

ZblObject* xaSvd(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "svd: Must be 1")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "svd: in arg1 numeric matrix expected");
    if (x == nullptr) return nullptr;
    auto u = NewOut(), l = NewOut(), v = NewOut();
    if (!SvdOf(*x, *u, *l, *v)) return nullptr;
    return FinishObject(Parts("svd", {{"u", u.release()}, {"l", l.release()}, {"v", v.release()}}));
}

ZblObject* xaEiggn(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 2, "eiggn: args must be 1 or 2")) return nullptr;
    const ZblReal<double>* re = nullptr;
    const ZblReal<double>* im = nullptr;
    if (ArgCount(args) == 2) {
        re = NumericArg(args, 0, "eiggn: in arg1 number matrix expected");
        if (re == nullptr) return nullptr;
        im = NumericArg(args, 1, "eiggn: in arg2 number matrix expected");
        if (im == nullptr) return nullptr;
    } else {
        // A complex matrix is an object with the components "re" and "im";
        // a missing "im" is no imaginary part.
        const ZblObject* o = Arg(args, 0);
        if (o != nullptr && o->GetComponent("re") != nullptr) {
            re = NumericComponent(o, "re");
            if (o->GetComponent("im") != nullptr) {
                im = NumericComponent(o, "im");
                if (!Require(im != nullptr, kErrNotNumeric, "eiggn: in arg1 number matrix expected")) {
                    return nullptr;
                }
            }
        } else {
            re = RealOf(o);
        }
        if (!Require(re != nullptr, kErrNotNumeric, "eiggn: in arg1 number matrix expected")) {
            return nullptr;
        }
    }
    auto vre = NewOut(), vim = NewOut(), wre = NewOut(), wim = NewOut();
    if (!EiggnOf(*re, im, *vre, *vim, *wre, *wim)) return nullptr;
    ZblObject* result = CompositeResult("eigwv");
    AddPart(result, Parts("values", {{"re", wre.release()}, {"im", wim.release()}}));
    AddPart(result, Parts("vectors", {{"re", vre.release()}, {"im", vim.release()}}));
    return FinishObject(result);
}

ZblObject* cholchol(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 2, "chol: Must be 2")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "chol: first argument");
    if (x == nullptr) return nullptr;
    const ZblReal<double>* b = NumericArg(args, 1, "chol: second argument");
    if (b == nullptr) return nullptr;
    if (!Require(x->dimension(0) == x->dimension(1), kErrNotNumeric,
                 "chol: first argument has to be quadratic") ||
        !Require(b->dimension(0) == 1 && b->dimension(1) == 1, kErrNotNumeric,
                 "chol: second argument has to be a scalar") ||
        !Require(HasRows(*x), kErrNotNumeric, "chol: first argument")) {
        return nullptr;
    }
    const zbllong width = TruncToLong(ScalarOf(*b));
    if (globalError.isSet) return nullptr;
    if (!Require(width >= 1, kErrValue, "chol: second argument has to be at least 1")) {
        return nullptr;
    }
    return FinishNumeric(CholBandOf(*x, width).release(), "chol");
}

ZblObject* zblqr(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 2, "qr: Must = 1 or 2")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "qr: first argument");
    if (x == nullptr) return nullptr;
    if (!Require(HasRows(*x), kErrNotNumeric, "qr: first argument")) return nullptr;
    const zbllong p = x->dimension(1);
    std::vector<zbllong> codes;
    if (ArgCount(args) == 2) {
        const ZblReal<double>* j = NumericArg(args, 1, "qr: second argument");
        if (j == nullptr) return nullptr;
        // The codes are the first column: it must hold one per column of x.
        if (!Require(j->hasdata() && j->dimension(0) >= p, kErrAccess, "Access refused")) {
            return nullptr;
        }
        codes.resize(static_cast<std::size_t>(p));
        for (zbllong k = 0; k < p; ++k) codes[static_cast<std::size_t>(k)] = TruncToLong((*j)[k]);
    }
    auto qrx = NewOut(), qraux = NewOut(), jpvt = NewOut();
    QrOf(*x, codes.empty() ? nullptr : codes.data(), *qrx, *qraux, *jpvt);
    return FinishObject(Parts(
        "qrres", {{"qrx", qrx.release()}, {"qraux", qraux.release()}, {"jpvt", jpvt.release()}}));
}

ZblObject* zblqrqr(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 2, "qrmat: Must 1 or 2")) return nullptr;
    const ZblReal<double>* qrx = nullptr;
    const ZblReal<double>* qraux = nullptr;
    const char* xText = "qrmat: first argument";
    const char* auxText = "qrmat: second argument";
    if (ArgCount(args) == 2) {
        qrx = NumericArg(args, 0, xText);
        if (qrx == nullptr) return nullptr;
        qraux = NumericArg(args, 1, auxText);
        if (qraux == nullptr) return nullptr;
    } else {
        xText = "qrmat: numeric argument for l.x expected";
        auxText = "qrmat: numeric argument for l.qraux expected";
        const ZblObject* o = Arg(args, 0);
        qrx = NumericComponent(o, "qrx");
        if (!Require(qrx != nullptr, kErrNotNumeric, xText)) return nullptr;
        qraux = NumericComponent(o, "qraux");
        if (!Require(qraux != nullptr, kErrNotNumeric, auxText)) return nullptr;
    }
    if (!Require(HasRows(*qrx), kErrNotNumeric, xText)) return nullptr;
    const zbllong steps = std::min(qrx->dimension(0), qrx->dimension(1));
    if (!Require(qraux->hasdata() && qraux->shape().total64() >= steps, kErrNotNumeric, auxText)) {
        return nullptr;
    }
    auto q = NewOut(), r = NewOut();
    QrMatOf(*qrx, *qraux, *q, *r);
    return FinishObject(Parts("qrmatres", {{"q", q.release()}, {"r", r.release()}}));
}

}  // namespace zbl
