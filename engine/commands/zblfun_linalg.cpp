/*
 * Checks the arguments of the matrix commands and passes their arrays to the routines of
 * linalgarray.h, which do the arithmetic. A handler works in a fixed order: argument count,
 * argument types, in some cases shape, then the computation and the wrapping of its result. A
 * failed check returns null at once, so the later steps can dereference the arrays. A single
 * result array goes through FinishNumeric; several are filled into NewOut arrays and gathered by
 * Parts.
 */
#include "zblfun_linalg.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "handler.h"
#include "linalgarray.h"
#include "object.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

using RealPtr = std::unique_ptr<ZblReal<double>>;

// A composite named name of numeric parts, in order.
ObjectPtr Parts(const char* name, std::initializer_list<std::pair<const char*, RealPtr*>> parts) {
    // The list holds pointers to the callers' RealPtrs because the elements of an initializer_list
    // are const and a unique_ptr could not be moved out of them. Each array is moved into the
    // result, so a caller must not use its own pointer afterwards.
    ObjectPtr result = NewComposite(name);
    for (const auto& [part, a] : parts) AddPart(*result, NumericResult(std::move(*a), part));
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

// At least one row and one column.
bool HasElements(const ZblReal<double>& x) {
    return x.dimension(0) > 0 && x.dimension(1) > 0;
}

}  // namespace

ZblObject* inverse(Liste<ZblObject*>* list) {
    CommandArgs args(list, "inv", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    // There is no check for a square matrix here: such a layer yields NaN instead of an error, so
    // the other layers still get their inverses.
    return FinishNumeric(InvOf(*x), "invers");
}

ZblObject* xaDet(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaDet", ArgWording::kWideOrdinal);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    return FinishNumeric(DetOf(*x), "det");
}

ZblObject* xaLU(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaLU", ArgWording::kWideOrdinal);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    RealPtr l = NewOut(), u = NewOut(), index = NewOut();
    // No status to test: a layer that cannot be decomposed shows up as NaN in the three parts.
    LuOf(*x, *l, *u, *index);
    return FinishObject(Parts("LU", {{"l", &l}, {"u", &u}, {"index", &index}}));
}

ZblObject* xaEigsm(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaEigsm", ArgWording::kWideOrdinal);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    if (!args.Require(x->dimension(0) == x->dimension(1), kErrDimension, " rows != cols")) {
        return nullptr;
    }
    RealPtr vectors = NewOut(), values = NewOut();
    // The routine takes the vectors before the values, while the result lists the values first.
    // Both have the same type, so the compiler would not notice a swap. False means that the
    // routine has recorded the error.
    if (!EigsmOf(*x, *vectors, *values)) return nullptr;
    return FinishObject(Parts("eigsm", {{"values", &values}, {"vectors", &vectors}}));
}

ZblObject* xaSvd(Liste<ZblObject*>* list) {
    CommandArgs args(list, "svd");
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = NumericArg(list, 0, "svd: in arg1 numeric matrix expected");
    if (x == nullptr) return nullptr;
    RealPtr u = NewOut(), l = NewOut(), v = NewOut();
    // The condition rows >= columns is not tested here; SvdOf refuses such input itself and
    // returns false.
    if (!SvdOf(*x, *u, *l, *v)) return nullptr;
    return FinishObject(Parts("svd", {{"u", &u}, {"l", &l}, {"v", &v}}));
}

ZblObject* xaEiggn(Liste<ZblObject*>* list) {
    CommandArgs args(list, "eiggn");
    if (!args.Count(1, 2, "args must be 1 or 2")) return nullptr;
    const char* arg1 = "eiggn: in arg1 number matrix expected";
    // im stays null when there is no imaginary part, and EiggnOf receives it as a pointer for that
    // reason. re must be set before the call.
    const ZblReal<double>* re = nullptr;
    const ZblReal<double>* im = nullptr;
    if (args.count() == 2) {
        re = NumericArg(list, 0, arg1);
        if (re == nullptr) return nullptr;
        im = NumericArg(list, 1, "eiggn: in arg2 number matrix expected");
        if (im == nullptr) return nullptr;
    } else {
        // A complex matrix is an object with the components "re" and "im";
        // a missing "im" is no imaginary part.
        const ZblObject* o = args[0];
        if (o != nullptr && o->GetComponent("re") != nullptr) {
            re = NumericComponent(o, "re");
            // Presence is tested apart from the numeric value, so that an "im" that is there but
            // not numeric is refused rather than taken as zero.
            if (o->GetComponent("im") != nullptr) {
                im = NumericComponent(o, "im");
                if (!Require(im != nullptr, kErrNotNumeric, arg1)) return nullptr;
            }
        } else {
            re = RealOf(o);
        }
        if (!Require(re != nullptr, kErrNotNumeric, arg1)) return nullptr;
    }
    RealPtr vre = NewOut(), vim = NewOut(), wre = NewOut(), wim = NewOut();
    // The outputs are passed vectors first, then values, each as real and imaginary part; the
    // composites below list the values first.
    if (!EiggnOf(*re, im, *vre, *vim, *wre, *wim)) return nullptr;
    ObjectPtr result = NewComposite("eigwv");
    AddPart(*result, Parts("values", {{"re", &wre}, {"im", &wim}}));
    AddPart(*result, Parts("vectors", {{"re", &vre}, {"im", &vim}}));
    return FinishObject(std::move(result));
}

ZblObject* cholchol(Liste<ZblObject*>* list) {
    CommandArgs args(list, "chol");
    if (!args.Count(2)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* b = args.Numeric(1);
    if (b == nullptr) return nullptr;
    // The checks run from left to right and stop at the first failure. A 0 x 0 matrix passes as
    // quadratic and is refused only by the last one.
    if (!args.Require(x->dimension(0) == x->dimension(1), kErrNotNumeric,
                      "first argument has to be quadratic") ||
        !args.Require(b->dimension(0) == 1 && b->dimension(1) == 1, kErrNotNumeric,
                      "second argument has to be a scalar") ||
        !args.Require(HasElements(*x), kErrNotNumeric, "first argument")) {
        return nullptr;
    }
    // b is known to be 1 x 1 here, so ScalarOf has a value to read. The size is tested on the
    // truncated double, before the conversion to an integer.
    if (!args.Require(!SizeTooLarge(std::trunc(ScalarOf(*b))), kErrRange, kSizeTooLarge))
        return nullptr;
    // The fraction is dropped: 2.9 gives a band of 2 diagonals, and 0.5 gives 0, which the check
    // for at least 1 refuses.
    const zbllong width = TruncToLong(ScalarOf(*b));
    if (globalError.isSet) return nullptr;
    // A band of no diagonal has no store; a wider band than the matrix gives
    // the factors of the full band.
    if (!args.Require(width >= 1, kErrValue, "second argument has to be at least 1")) {
        return nullptr;
    }
    return FinishNumeric(CholBandOf(*x, width), "chol");
}

ZblObject* zblqr(Liste<ZblObject*>* list) {
    CommandArgs args(list, "qr");
    if (!args.Count(1, 2, "Must = 1 or 2")) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    if (!args.Require(HasElements(*x), kErrNotNumeric, "first argument")) return nullptr;
    const zbllong p = x->dimension(1);
    std::vector<zbllong> codes;
    if (args.count() == 2) {
        const ZblReal<double>* j = args.Numeric(1);
        if (j == nullptr) return nullptr;
        // The codes are the first column, one per column of x.
        if (!Require(j->hasdata() && j->dimension(0) >= p, kErrRange, "Access refused")) {
            return nullptr;
        }
        codes.resize(static_cast<std::size_t>(p));
        // Since j has at least p rows, the indices 0 to p - 1 stay inside its first column. For p
        // = 3 and a 4 x 2 array, the first three elements are read and the rest is ignored.
        for (zbllong k = 0; k < p; ++k) codes[static_cast<std::size_t>(k)] = TruncToLong((*j)[k]);
    }
    RealPtr qrx = NewOut(), qraux = NewOut(), jpvt = NewOut();
    // x has at least one column, so codes is empty only when no second argument was given; null
    // then tells QrOf that there are no pivot codes.
    QrOf(*x, codes.empty() ? nullptr : codes.data(), *qrx, *qraux, *jpvt);
    // zblqrqr looks up "qrx" and "qraux" by these names in its one-argument form, so they must
    // change together.
    return FinishObject(Parts("qrres", {{"qrx", &qrx}, {"qraux", &qraux}, {"jpvt", &jpvt}}));
}

ZblObject* zblqrqr(Liste<ZblObject*>* list) {
    CommandArgs args(list, "qrmat");
    if (!args.Count(1, 2, "Must 1 or 2")) return nullptr;
    const ZblReal<double>* qrx = nullptr;
    const ZblReal<double>* qraux = nullptr;
    // The shape checks further down are shared by both call forms; these texts let them name the
    // argument in the words of the form used.
    const char* xText = "first argument";
    const char* auxText = "second argument";
    if (args.count() == 2) {
        qrx = args.Numeric(0);
        if (qrx == nullptr) return nullptr;
        qraux = args.Numeric(1);
        if (qraux == nullptr) return nullptr;
    } else {
        xText = "numeric argument for l.x expected";
        auxText = "numeric argument for l.qraux expected";
        // The single argument is the composite made by zblqr; its "jpvt" part is not read, so
        // undoing the pivoting is left to the caller.
        qrx = NumericComponent(args[0], "qrx");
        if (!args.Require(qrx != nullptr, kErrNotNumeric, xText)) return nullptr;
        qraux = NumericComponent(args[0], "qraux");
        if (!args.Require(qraux != nullptr, kErrNotNumeric, auxText)) return nullptr;
    }
    if (!args.Require(HasElements(*qrx), kErrNotNumeric, xText)) return nullptr;
    // One qraux entry per reflection.
    const zbllong steps = std::min(qrx->dimension(0), qrx->dimension(1));
    // The total number of elements counts, so a row serves as well as a column. A 5 x 3 qrx needs
    // at least 3 entries, and more are accepted.
    if (!args.Require(qraux->hasdata() && qraux->shape().total64() >= steps, kErrNotNumeric,
                      auxText)) {
        return nullptr;
    }
    RealPtr q = NewOut(), r = NewOut();
    QrMatOf(*qrx, *qraux, *q, *r);
    return FinishObject(Parts("qrmatres", {{"q", &q}, {"r", &r}}));
}

}  // namespace zbl
