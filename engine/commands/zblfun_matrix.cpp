#include "zblfun_matrix.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "binding.h"
#include "globlist.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr std::int64_t kMaxElements = INT32_MAX;

// A new numeric array of the shape with every element value, or null after
// recording the failure: error 10 "<cmd>: result too large" for more than
// 2^31 - 1 elements, error 1 "<cmd>: no memory" when the block cannot be had.
// The process's out-of-memory handler (which ends the process) is suspended
// around the allocation, so that a block too large for the machine comes back
// as a recorded error.
ZblReal<double>* NewFilledReal(const ZblIndex& shape, double value, const char* cmd) {
    const std::int64_t n = shape.total64();
    if (n < 1 || n > kMaxElements) {
        globalError.Set(kErrRange, (std::string(cmd) + ": result too large").c_str());
        return nullptr;
    }
    const std::new_handler previous = std::set_new_handler(nullptr);
    double* block = new (std::nothrow) double[static_cast<std::size_t>(n)];
    std::set_new_handler(previous);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (std::string(cmd) + ": no memory").c_str());
        return nullptr;
    }
    std::fill_n(block, n, value);
    auto* a = new ZblReal<double>();
    a->setdim(shape);
    a->setptr(block);
    return a;
}

// "matrix" and "zeros": one to eight scalar extents, each rounded and at
// least 1.
ZblObject* FilledMatrix(Liste<ZblObject*>* args, const char* cmd, double value) {
    const std::string prefix(cmd);
    if (!CheckArgCount(args, 1, 8, (prefix + ": too less or too many arguments").c_str())) {
        return nullptr;
    }
    const std::string notNumeric = prefix + ": first argument";
    const std::string notScalar = prefix + ": first argument is not scalar";
    const std::string notPositive = prefix + ": arguments must be positiv";
    ZblIndex shape;
    const int n = ArgCount(args);
    for (int i = 0; i < n; ++i) {
        const ZblReal<double>* e = NumericArg(args, i, notNumeric.c_str());
        if (e == nullptr) return nullptr;
        if (!Require(IsScalar(*e), kErrDimension, notScalar.c_str())) return nullptr;
        const zbllong v = RoundedScalarOf(*e);
        if (!Require(v >= 1, kErrValue, notPositive.c_str())) return nullptr;
        shape.setdim(static_cast<unsigned>(i), v);
    }
    return NumericResult(NewFilledReal(shape, value, cmd), cmd);
}

// "rows" and "cols": extent d of a numeric or text argument.
ZblObject* Extent(Liste<ZblObject*>* args, unsigned d, const char* cmd) {
    const std::string prefix(cmd);
    if (!CheckArgCount(args, 1, 1, (prefix + ": Must be 1").c_str())) return nullptr;
    const ZblObject* x = Arg(args, 0);
    zbllong e;
    if (const ZblReal<double>* a = RealOf(x)) {
        e = a->dimension(d);
    } else if (const ZblChar* t = TextOf(x)) {
        e = t->dimension(d);
    } else {
        Require(false, kErrArgType, cmd);
        return nullptr;
    }
    auto* r = new ZblReal<double>(1);
    (*r)[0] = e;
    return NumericResult(r, cmd);
}

// A 1-based dimension number of "trans", truncated toward zero and made
// 0-based; values that do not convert stay out of range.
int TransDimension(const ZblReal<double>& a) {
    const zbllong d = TruncToLong(ScalarOf(a));
    return d == kCastInvalid ? -1 : d - 1;
}

}  // namespace

ZblObject* transpose(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, {1, 3}, "trans: Must be 1 or 3")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "trans: first argument");
    if (x == nullptr) return nullptr;
    int d1 = 0, d2 = 1;
    if (ArgCount(args) == 3) {
        const ZblReal<double>* a = NumericArg(args, 1, "trans: second argument");
        if (a == nullptr) return nullptr;
        d1 = TransDimension(*a);
        const ZblReal<double>* b = NumericArg(args, 2, "trans: third argument");
        if (b == nullptr) return nullptr;
        d2 = TransDimension(*b);
        if (globalError.isSet) return nullptr;  // an argument without elements
    }
    auto* r = new ZblReal<double>();
    r->trn(*x, d1, d2);
    return FinishNumeric(r, "trans");
}

ZblObject* matrows(Liste<ZblObject*>* args) {
    return Extent(args, 0, "rows");
}

ZblObject* matcols(Liste<ZblObject*>* args) {
    return Extent(args, 1, "cols");
}

ZblObject* dim(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "dim: Must be 1")) return nullptr;
    const ZblObject* x = Arg(args, 0);
    ZblIndex shape;
    int used;
    if (const ZblReal<double>* a = RealOf(x)) {
        shape = a->shape();
        used = a->dimension();
    } else if (const ZblChar* t = TextOf(x)) {
        shape = t->shape();
        used = t->dimension();
    } else {
        Require(false, kErrArgType, "dim: first argument");
        return nullptr;
    }
    used = std::max(used, 1);
    auto* r = new ZblReal<double>(used);
    for (int i = 0; i < used; ++i) (*r)[i] = shape(static_cast<unsigned>(i));
    return NumericResult(r, "dim");
}

ZblObject* reshape(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 2, "reshape: Must be 2")) return nullptr;

    // The array to reshape: a text, a numeric array, or (a single text) the
    // array of the variable that the text names.
    ZblObject* x = Arg(args, 0);
    ZblReal<double>* real = nullptr;
    ZblChar* text = TextOf(x);
    bool byName = false;
    if (text != nullptr && IsScalar(*text)) {
        const char* name = TextValueOf(*text);
        ZblObject* v = GetZblObject(objList, name);
        if (v == nullptr) {
            globalError.Set(kErrNoObject, "reshape: ");
            globalError.AppendText(kErrNoObject, name);
            return nullptr;
        }
        byName = true;
        x = v;
        text = TextOf(v);
        if (text == nullptr) real = RealOf(v);
    } else if (text == nullptr) {
        real = RealOf(x);
    }
    if (!Require(real != nullptr || text != nullptr, kErrNotNumeric, "reshape: first argument")) {
        return nullptr;
    }

    const ZblReal<double>* v = NumericArg(args, 1, "reshape: second argument");
    if (v == nullptr) return nullptr;
    if (!Require(IsVector(*v), kErrDimension, "reshape: second argument has to be a vector") ||
        !Require(v->dimension(0) <= ZblIndex::kDims, kErrDimension,
                 "reshape: second argument has more than 8 dims")) {
        return nullptr;
    }
    ZblIndex shape;
    const zbllong k = v->dimension(0);
    for (zbllong i = 0; i < k; ++i) {
        const zbllong e = TruncToLong((*v)[i]);
        if (!Require(e >= 1, kErrValue, "reshape: arguments must be positiv")) return nullptr;
        shape.setdim(static_cast<unsigned>(i), e);
    }
    const std::int64_t count = real != nullptr ? real->shape().total64() : text->shape().total64();
    if (!Require(shape.total64() == count, kErrGeneral,
                 "reshape: Can't change number of elements")) {
        return nullptr;
    }

    if (real != nullptr) {
        real->reshape(shape);
    } else {
        text->reshape(shape);
    }
    if (byName || globalError.isSet) return nullptr;
    // The argument is this call's own copy (or temporary), which the caller
    // deletes: its block moves into the result.
    const bool own = x->writeprot == 0;
    if (real != nullptr) {
        return NumericResult(
            own ? new ZblReal<double>(std::move(*real)) : new ZblReal<double>(*real), "reshape");
    }
    return TextResult(own ? new ZblChar(std::move(*text)) : new ZblChar(*text), "reshape");
}

ZblObject* bmatrixnew(Liste<ZblObject*>* args) {
    return FilledMatrix(args, "matrix", 1.0);
}

ZblObject* bzeromatrixnew(Liste<ZblObject*>* args) {
    return FilledMatrix(args, "zeros", 0.0);
}

ZblObject* diag(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "diag: Must be 1")) return nullptr;
    const ZblReal<double>* v = NumericArg(args, 0, "diag: first argument");
    if (v == nullptr) return nullptr;
    if (!Require(IsVector(*v), kErrDimension, "diag: argument has to be a vector")) return nullptr;
    const zbllong n = v->dimension(0);
    if (!Require(v->hasdata(), kErrValue, "diag: argument has no elements")) return nullptr;
    ZblReal<double>* r = NewFilledReal(ZblIndex(n, n), 0.0, "diag");
    if (r == nullptr) return nullptr;
    const std::int64_t step = std::int64_t{n} + 1;
    for (zbllong i = 0; i < n; ++i) (*r)[static_cast<zbllong>(i * step)] = (*v)[i];
    return NumericResult(r, "diag");
}

}  // namespace zbl
