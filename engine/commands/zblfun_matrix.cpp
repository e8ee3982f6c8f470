/*
 * Builds and reshapes arrays for the script's matrix commands. Two pairs of handlers share a
 * helper: bmatrixnew and bzeromatrixnew go through FilledMatrix, matrows and matcols through
 * Extent. The usual path is to wrap the list in CommandArgs, check count and kinds, allocate,
 * fill, and pass the array to FinishNumeric or FinishText under the command's name. reshape is the
 * exception, since it works in place and, when given the name of a variable, returns null on
 * success as well.
 */
#include "zblfun_matrix.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "binding.h"
#include "globlist.h"
#include "argshapes.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

// "matrix" and "zeros": one to eight scalar extents, each rounded and at
// least 1. The messages name the first argument for every position.
ZblObject* FilledMatrix(Liste<ZblObject*>* list, const char* cmd, double value) {
    // The fill value is the sole difference between the two commands: 1.0 for "matrix" and 0.0 for
    // "zeros".
    CommandArgs args(list, cmd);
    if (!args.Count(1, 8, "too less or too many arguments")) return nullptr;
    ZblIndex shape;
    if (!ShapeOfScalars(args, shape)) return nullptr;
    return FinishNumeric(NewFilledReal(shape, value, cmd), cmd);
}

// "rows" and "cols": extent d of a numeric or text argument. A wrong kind is
// reported with the bare command name.
ZblObject* Extent(Liste<ZblObject*>* list, unsigned d, const char* cmd) {
    // d is 0-based, so 0 asks for the rows and 1 for the columns; x carries either a number or a
    // text, and the number is looked at first.
    CommandArgs args(list, cmd);
    if (!args.Count(1)) return nullptr;
    const NumberOrText x = NumericOrTextArg(list, 0, cmd);
    if (!x) return nullptr;
    auto r = NewArray<ZblReal<double>>(1);
    if (r == nullptr) return nullptr;
    (*r)[0] = x.number != nullptr ? x.number->dimension(d) : x.text->dimension(d);
    return FinishNumeric(std::move(r), cmd);
}

// A 1-based dimension number of "trans", truncated toward zero and made
// 0-based; values that do not convert stay out of range.
int TransDimension(const ZblReal<double>& a) {
    // 2.9 becomes 2 and then index 1, while 0.5 becomes 0 and then -1, which is out of range.
    // kCastInvalid is caught first so that 1 is not subtracted from the marker itself.
    const zbllong d = TruncToLong(ScalarOf(a));
    return d == kCastInvalid ? -1 : d - 1;
}

}  // namespace

ZblObject* transpose(Liste<ZblObject*>* list) {
    CommandArgs args(list, "trans");
    // The braces list the permitted counts, one or three: a call with a single dimension number is
    // refused.
    if (!args.Count({1, 3})) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    // 0-based defaults: without dimension numbers, rows and columns are exchanged.
    int d1 = 0, d2 = 1;
    if (args.count() == 3) {
        const ZblReal<double>* a = args.Numeric(1);
        if (a == nullptr) return nullptr;
        d1 = TransDimension(*a);
        const ZblReal<double>* b = args.Numeric(2);
        if (b == nullptr) return nullptr;
        d2 = TransDimension(*b);
        if (globalError.isSet) return nullptr;  // an argument without elements
    }
    auto r = std::make_unique<ZblReal<double>>();
    // d1 and d2 are passed on as they are, including a -1 from TransDimension; their range is not
    // tested in this handler.
    r->trn(*x, d1, d2);
    return FinishNumeric(std::move(r), "trans");
}

ZblObject* matrows(Liste<ZblObject*>* args) {
    return Extent(args, 0, "rows");
}

ZblObject* matcols(Liste<ZblObject*>* args) {
    return Extent(args, 1, "cols");
}

ZblObject* dim(Liste<ZblObject*>* list) {
    CommandArgs args(list, "dim");
    if (!args.Count(1)) return nullptr;
    const NumberOrText x = args.NumericOrText(0);
    if (!x) return nullptr;
    const ZblIndex& shape = x.number != nullptr ? x.number->shape() : x.text->shape();
    // A minimum of 1 makes sure that the result has at least one element, even where dimension()
    // reports 0. An array of 3 x 4 gives the two values 3 and 4.
    const int used = std::max(x.number != nullptr ? x.number->dimension() : x.text->dimension(), 1);
    auto r = NewArray<ZblReal<double>>(used);
    if (r == nullptr) return nullptr;
    for (int i = 0; i < used; ++i) (*r)[i] = shape(static_cast<unsigned>(i));
    return FinishNumeric(std::move(r), "dim");
}

ZblObject* reshape(Liste<ZblObject*>* list) {
    CommandArgs args(list, "reshape");
    if (!args.Count(2)) return nullptr;

    // The array to reshape: a text, a numeric array, or (a single text) the
    // array of the variable that the text names.
    ZblObject* x = args[0];
    // After the lookup at most one of real and text is set; both stay null for an object of
    // another kind, which the Require below refuses.
    ZblReal<double>* real = nullptr;
    ZblChar* text = TextOf(x);
    bool byName = false;
    // A single text is taken as a variable name in every case, so it cannot be reshaped itself. If
    // x holds 6 elements, reshape("x", v) with v = (2, 3) turns the variable x into 2 x 3.
    if (text != nullptr && IsScalar(*text)) {
        const char* name = TextValueOf(*text);
        ZblObject* v = GetZblObject(objList, name);
        if (v == nullptr) {
            globalError.Set(kErrNoObject, "reshape: ");
            globalError.AppendText(kErrNoObject, name);
            return nullptr;
        }
        // Remembered for the end, where a variable changed in place must not be returned as a
        // result too.
        byName = true;
        x = v;
        text = TextOf(v);
        if (text == nullptr) real = RealOf(v);
    } else if (text == nullptr) {
        real = RealOf(x);
    }
    if (!Require(real != nullptr || text != nullptr, kErrNotNumeric, args.ArgMessage(0).c_str())) {
        return nullptr;
    }

    const ZblReal<double>* v = args.Numeric(1);
    if (v == nullptr) return nullptr;
    if (!args.Require(IsVector(*v), kErrDimension, "second argument has to be a vector") ||
        !args.Require(v->dimension(0) <= ZblIndex::kDims, kErrDimension,
                      "second argument has more than 8 dims")) {
        return nullptr;
    }
    ZblIndex shape;
    const zbllong k = v->dimension(0);
    for (zbllong i = 0; i < k; ++i) {
        // The size is tested on the truncated value and before TruncToLong, so the conversion
        // meets no extent that is too large.
        if (!args.Require(!SizeTooLarge(std::trunc((*v)[i])), kErrRange, kSizeTooLarge))
            return nullptr;
        const zbllong e = TruncToLong((*v)[i]);
        // Tested after truncation: 2.9 passes as 2, but 0.5 becomes 0 and is refused.
        if (!args.Require(e >= 1, kErrValue, "arguments must be positiv")) return nullptr;
        shape.setdim(static_cast<unsigned>(i), e);
    }
    // Reshaping moves no elements, so the counts must agree: 12 elements fit 3 x 4 or 2 x 2 x 3,
    // but not 5 x 2.
    const std::int64_t count = real != nullptr ? real->shape().total64() : text->shape().total64();
    if (!args.Require(shape.total64() == count, kErrGeneral, "Can't change number of elements")) {
        return nullptr;
    }

    // The shape is changed in the object itself, and the checks above come first so that a refused
    // shape leaves a variable as it was.
    if (real != nullptr) {
        real->reshape(shape);
    } else {
        text->reshape(shape);
    }
    // For a named variable this null is the normal end; the caller can tell it from a failure just
    // by globalError.
    if (byName || globalError.isSet) return nullptr;
    // The argument is this call's own copy (or temporary), which the caller
    // deletes: its block moves into the result.
    const bool own = x->writeprot == 0;
    if (real != nullptr) {
        return FinishNumeric(own ? std::make_unique<ZblReal<double>>(std::move(*real))
                                 : std::make_unique<ZblReal<double>>(*real),
                             "reshape");
    }
    return FinishText(
        own ? std::make_unique<ZblChar>(std::move(*text)) : std::make_unique<ZblChar>(*text),
        "reshape");
}

ZblObject* bmatrixnew(Liste<ZblObject*>* args) {
    return FilledMatrix(args, "matrix", 1.0);
}

ZblObject* bzeromatrixnew(Liste<ZblObject*>* args) {
    return FilledMatrix(args, "zeros", 0.0);
}

ZblObject* diag(Liste<ZblObject*>* list) {
    CommandArgs args(list, "diag");
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* v = args.Numeric(0);
    if (v == nullptr) return nullptr;
    if (!args.Require(IsVector(*v), kErrDimension, "argument has to be a vector")) return nullptr;
    const zbllong n = v->dimension(0);
    if (!args.Require(v->hasdata(), kErrValue, "argument has no elements")) return nullptr;
    auto r = NewFilledReal(ZblIndex(n, n), 0.0, "diag");
    // Unlike FilledMatrix, this handler writes into the new array, so a refused allocation has to
    // be caught here.
    if (r == nullptr) return nullptr;
    // Going n + 1 elements on moves one row and one column further. For n = 3 the diagonal lies at
    // 0, 4 and 8; the last index, (n - 1) * (n + 1) = n * n - 1, is still inside the array.
    const std::int64_t step = std::int64_t{n} + 1;
    for (zbllong i = 0; i < n; ++i) (*r)[static_cast<zbllong>(i * step)] = (*v)[i];
    return FinishNumeric(std::move(r), "diag");
}

}  // namespace zbl
