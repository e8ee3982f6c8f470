#include "operate.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "cast.h"
#include "diagnostic.h"
#include "operators.h"
#include "tokens.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xmatmult.h"
#include "xnumber.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

namespace {

constexpr const char* kTmpCompare = "_tmpc";
constexpr const char* kTmpChar = "_tmpchar";

using Real = ZblReal<double>;
using RealPtr = std::unique_ptr<Real>;

// The spelling that names an operator code in a refusal's text: the first
// without the element-wise point (both forms share the code).
const char* OperatorSpelling(int op) {
    static const auto kSpellings = [] {
        std::array<const char*, 32> names{};
        for (const Operator& o : kOperators) {
            const zbllong at = o.code - opc::kPlus;
            if (at < 0 || at >= static_cast<zbllong>(names.size())) continue;
            const char*& name = names[static_cast<std::size_t>(at)];
            if (name == nullptr || (name[0] == '.' && o.text[0] != '.')) name = o.text.data();
        }
        return names;
    }();
    const zbllong at = op - opc::kPlus;
    if (at < 0 || at >= static_cast<zbllong>(kSpellings.size())) return nullptr;
    return kSpellings[static_cast<std::size_t>(at)];
}

// Deletes a temporary operand; a write-protected one belongs to someone else.
void Consume(ZblObject* o) {
    ReleaseTemporary(o);
}
void Consume(ZblObject* a, ZblObject* b) {
    Consume(a);
    if (b != a) Consume(b);
}

// Type code of the default component, 0 for an object without one.
zbllong KindOf(const ZblObject* o) {
    return o->defaultComponent != nullptr ? o->defaultComponent->type : 0;
}

// The 0/1 answers of a comparison as doubles.
RealPtr ToDouble(const ZblArray<zbllong>& r) {
    if (!r.hasdata()) {
        auto out = std::make_unique<Real>();
        out->setdim(r.shape());
        return out;
    }
    auto out = std::make_unique<Real>(r.shape());
    if (out->getptr() != nullptr) cast(r.getptr(), out->getptr(), r.shape().total64());
    return out;
}

RealPtr Wrap(ZblArray<double>&& a) {
    return std::make_unique<Real>(std::move(a));
}

// Integer sequence first element of x : first element of y, as a column.
// Null without an error for operands that are not single rows.
RealPtr Sequence(const Real& x, const Real& y) {
    if (x.dimension(0) != 1 || y.dimension(0) != 1 || !x.hasdata() || !y.hasdata()) return nullptr;
    const double fx = x[0], fy = y[0];
    const zbllong from = DoubleToLong(fx);
    const zbllong to = DoubleToLong(fy);
    // DoubleToLong answers kCastInvalid for NaN and out-of-range values; only
    // a bound that truncates to exactly that value is a number.
    if ((from == kCastInvalid && !(std::trunc(fx) == -2147483648.0)) ||
        (to == kCastInvalid && !(std::trunc(fy) == -2147483648.0))) {
        globalError.Set(kErrRange, "sequence : bound is not a 32-bit number");
        return nullptr;
    }
    const std::int64_t diff = std::int64_t{to} - from;
    const std::int64_t n = (diff < 0 ? -diff : diff) + 1;
    if (n > kMaxSequenceLength) {
        globalError.Set(kErrRange, "sequence : too many elements");
        return nullptr;
    }
    // Every element is written below, block by block, hearing the interrupt.
    auto r = std::make_unique<Real>();
    if (!r->makeForOverwrite(ZblIndex(static_cast<zbllong>(n), 1), "sequence")) return r;
    double* p = r->getptr();
    const std::int64_t step = to >= from ? 1 : -1;
    if (!BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) p[i] = static_cast<double>(from + i * step);
        }))
        return nullptr;
    return r;
}

// 1 where v >= 1, else 0 (NaN gives 0): the arithmetic test of && and ||.
RealPtr AtLeastOne(ZblArray<double>&& v) {
    v.transform([](double e) { return e >= 1.0 ? 1.0 : 0.0; });
    return Wrap(std::move(v));
}

// out[i] = f(x[i], y[i]) over n elements, where an operand marked single is
// read at its one element; out may be x or y.
// False when the interrupt stopped it (then recorded).
template <class F>
bool Elementwise(double* out, const double* x, bool xSingle, const double* y, bool ySingle,
                 zbllong n, F f) {
    return BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        if (xSingle) {
            const double a = x[0];
            for (std::int64_t i = lo; i < hi; ++i) out[i] = f(a, y[i]);
        } else if (ySingle) {
            const double b = y[0];
            for (std::int64_t i = lo; i < hi; ++i) out[i] = f(x[i], b);
        } else {
            for (std::int64_t i = lo; i < hi; ++i) out[i] = f(x[i], y[i]);
        }
    });
}

// Element-wise arithmetic whose result has the shape of a temporary operand
// (the operands have one shape, or the other is a single number) is written
// over that operand's elements instead of into a new block: the values are
// those of the array operators, which would warn about nothing here. The
// reused operand, or null when neither can take the result.
ZblObject* ArithmeticInPlace(ZblObject* a, ZblObject* b, const Real& x, const Real& y, int op) {
    if (op != opc::kPlus && op != opc::kMinus && op != opc::kElemMul && op != opc::kDivide &&
        op != opc::kModulo)
        return nullptr;
    if (!x.hasdata() || !y.hasdata()) return nullptr;
    const bool xSingle = x.shape().isscalar(), ySingle = y.shape().isscalar();
    if (!(x.shape() == y.shape()) && !xSingle && !ySingle) return nullptr;
    const ZblIndex& shape = xSingle ? y.shape() : x.shape();
    Real* out = a->ReuseArrayOfShape(shape);
    ZblObject* kept = a;
    if (out == nullptr && b != a) {
        out = b->ReuseArrayOfShape(shape);
        kept = b;
    }
    if (out == nullptr) return nullptr;
    const double* px = x.getptr();
    const double* py = y.getptr();
    double* po = out->getptr();
    const zbllong n = out->size();
    bool done;
    switch (op) {
        case opc::kPlus:
            done = Elementwise(po, px, xSingle, py, ySingle, n,
                               [](double u, double v) { return plus(u, v); });
            break;
        case opc::kMinus:
            done = Elementwise(po, px, xSingle, py, ySingle, n,
                               [](double u, double v) { return minus(u, v); });
            break;
        case opc::kElemMul:
            done = Elementwise(po, px, xSingle, py, ySingle, n,
                               [](double u, double v) { return mult(u, v); });
            break;
        case opc::kDivide:
            done = Elementwise(po, px, xSingle, py, ySingle, n,
                               [](double u, double v) { return divi(u, v); });
            break;
        default:
            done = Elementwise(po, px, xSingle, py, ySingle, n,
                               [](double u, double v) { return modu(u, v); });
            break;
    }
    // A stopped operation leaves no partial result behind.
    if (!done) out->MakeEmpty();
    return kept;
}

// The numeric road. Null: the operation is not defined or did not produce a
// value (the reason has been written or recorded).
RealPtr Numeric(const Real& x, const Real& y, int op) {
    switch (op) {
        case opc::kPlus:
            return Wrap(x + y);
        case opc::kMinus:
            return Wrap(x - y);
        case opc::kElemMul:
            return Wrap(x * y);
        case opc::kDivide:
            return Wrap(x / y);
        case opc::kModulo:
            return Wrap(x % y);
        case opc::kMatMul:
            if (x.dimension() != 0 && y.dimension() != 0) return Wrap(matmult(x, y));
            return Wrap(x * y);
        case opc::kTransMul: {
            if (x.dimension() != 0 && y.dimension() != 0) return Wrap(tmatmult(x, y));
            RealPtr r = Wrap(x * y);
            if (x.dimension() != 0) r->trn(*r, 0, 1);
            return r;
        }
        case opc::kEqual:
            return ToDouble(x == y);
        case opc::kNotEqual:
            return ToDouble(x != y);
        case opc::kLess:
            return ToDouble(x < y);
        case opc::kGreater:
            return ToDouble(x > y);
        case opc::kLessEq:
            return ToDouble(x <= y);
        case opc::kGreaterEq:
            return ToDouble(x >= y);
        case opc::kAnd:
            return AtLeastOne(x * y);
        case opc::kOr:
            return AtLeastOne(x + y);
        case opc::kSequence:
            return Sequence(x, y);
        case opc::kBar:
            return Wrap(x.bind(y, 0));
        case opc::kTilde:
            return Wrap(x.bind(y, 1));
        case opc::kPower:
            return RealPtr(power(x, y));
        default:
            WriteDiagnostic("Error in operate: Unknown Operation \n");
            return nullptr;
    }
}

// The text road: the new object, or null for a code without a text form.
// Nothing is wrapped while an error is pending.
ZblObject* Text(const ZblChar& s, const ZblChar& t, int op) {
    RealPtr cmp;
    std::unique_ptr<ZblChar> txt;
    switch (op) {
        case opc::kPlus:
            txt = std::make_unique<ZblChar>(s.concat(t));
            break;
        case opc::kEqual:
            cmp = ToDouble(s == t);
            break;
        case opc::kNotEqual:
            cmp = ToDouble(s != t);
            break;
        case opc::kLess:
            cmp = ToDouble(s < t);
            break;
        case opc::kGreater:
            cmp = ToDouble(s > t);
            break;
        case opc::kLessEq:
            cmp = ToDouble(s <= t);
            break;
        case opc::kGreaterEq:
            cmp = ToDouble(s >= t);
            break;
        case opc::kBar:
            txt = std::make_unique<ZblChar>(s.bind(t, 0));
            break;
        case opc::kTilde:
            txt = std::make_unique<ZblChar>(s.bind(t, 1));
            break;
        default:
            WriteDiagnostic("Error in operate with ZBLCHAR: Unknown Operation \n");
            return nullptr;
    }
    if (globalError.isSet) return nullptr;
    if (cmp) return new ZblObject(new Component(cmp.release(), kTmpCompare), nullptr);
    return new ZblObject(new Component(txt.release(), kTmpChar), nullptr);
}

}  // namespace

namespace {

// An operator on two texts; consumes both.
ZblObject* TextOperands(ZblObject* a, ZblObject* b, int op) {
    const ZblChar* s = a->defaultComponent->text();
    const ZblChar* t = b->defaultComponent->text();
    ZblObject* r = nullptr;
    if (s == nullptr || t == nullptr) {
        globalError.Set(kErrEmptyObject, s == nullptr ? a->Name() : b->Name());
    } else {
        r = Text(*s, *t, op);
    }
    Consume(a, b);
    return r;
}

}  // namespace

namespace {
bool chainJoin = true;
std::uint64_t chainJoinRuns = 0;
}  // namespace

std::uint64_t ChainJoinRuns() {
    return chainJoinRuns;
}

void SetChainJoin(bool on) {
    chainJoin = on;
}

bool ChainJoinEnabled() {
    return chainJoin;
}

namespace {

// Both operands are there and hold something; otherwise both are consumed
// (with the error recorded) and the answer is false.
bool OperandsPresent(ZblObject* a, ZblObject* b) {
    if (globalError.isSet) {
        Consume(a, b);
        return false;
    }
    if (a == nullptr || b == nullptr) {
        WriteDiagnostic("Operate:  argument is NULL\n");
        Consume(a, b);
        return false;
    }
    if (KindOf(a) == 0 || KindOf(b) == 0) {
        globalError.Set(kErrEmptyObject, KindOf(a) == 0 ? a->Name() : b->Name());
        Consume(a, b);
        return false;
    }
    return true;
}

// Both operands have numbers; otherwise both are consumed (with the error
// recorded) and the answer is false.
bool OperandsNumeric(ZblObject* a, ZblObject* b) {
    if (a->defaultDouble == nullptr) {
        WriteDiagnostic("Operate:  left argument type ZBLDOUBLE = NULL\n");
        globalError.Set(kErrEmptyObject, a->Name());
        Consume(a, b);
        return false;
    }
    if (b->defaultDouble == nullptr) {
        WriteDiagnostic("Operate:  right argument type ZBLDOUBLE = NULL\n");
        globalError.Set(kErrEmptyObject, b->Name());
        Consume(a, b);
        return false;
    }
    return true;
}

}  // namespace

ZblObject* operate(ZblObject* a, ZblObject* b, int op) {
    const WorkScope work("operator", OperatorSpelling(op));
    if (!OperandsPresent(a, b)) return nullptr;
    if (KindOf(a) == kCompChar && KindOf(b) == kCompChar) return TextOperands(a, b, op);
    if (!OperandsNumeric(a, b)) return nullptr;

    // Two single numbers, one of them in a temporary that can hold the
    // result: no array and no object need to be made.
    const Real& x = *a->defaultDouble;
    const Real& y = *b->defaultDouble;
    double v;
    if (x.hasdata() && y.hasdata() && x.shape().isscalar() && y.shape().isscalar() &&
        ScalarOperation(x[0], y[0], op, &v)) {
        if (a->ReuseForNumber(v)) {
            if (b != a) Consume(b);
            return a;
        }
        if (b != a && b->ReuseForNumber(v)) {
            Consume(a);
            return b;
        }
        Consume(a, b);
        return NewSingleNumber(v);
    }

    if (ZblObject* kept = ArithmeticInPlace(a, b, x, y, op)) {
        if (b != a) Consume(kept == a ? b : a);
        return kept;
    }

    // A chain of "~" or "|" grows its temporary left operand in place, so
    // that the chain costs time linear in its length, not quadratic.
    if ((op == opc::kTilde || op == opc::kBar) && b != a && ChainJoinEnabled()) {
        ZblReal<double>* own = a->ReuseArrayOfShape(x.shape());
        if (own != nullptr && own->AppendAlong(y, op == opc::kTilde ? 1 : 0)) {
            ++chainJoinRuns;
            Consume(b);
            return a;
        }
    }

    RealPtr r = Numeric(x, y, op);
    if (!r || globalError.isSet) {
        Consume(a, b);
        return nullptr;
    }
    // A temporary operand that is a plain unnamed number becomes the result
    // object, saving the making of a new one and the deletion of the operand.
    if (a->ReuseForReal(std::move(*r))) {
        if (b != a) Consume(b);
        return a;
    }
    if (b != a && b->ReuseForReal(std::move(*r))) {
        Consume(a);
        return b;
    }
    Consume(a, b);
    return new ZblObject(r.release(), nullptr);
}

ZblObject* operate(ZblObject* a, int op) {
    const WorkScope work("operator", OperatorSpelling(op));
    if (a == nullptr) {
        globalError.Set(kErrEmptyObject, "(no object)");
        return nullptr;
    }
    const zbllong kind = KindOf(a);
    if (kind == 0) {
        globalError.Set(kErrEmptyObject, a->Name());
        Consume(a);
        return nullptr;
    }

    if (kind == kCompChar) {
        const ZblChar* s = a->defaultComponent->text();
        if (op != opc::kTranspose || s == nullptr) {
            if (op != opc::kTranspose)
                WriteDiagnostic("Error in operate with ZBLCHAR: Unknown Operation \n");
            else
                globalError.Set(kErrEmptyObject, a->Name());
            Consume(a);
            return nullptr;
        }
        auto t = std::make_unique<ZblChar>(*s);
        t->trn(*t, 0, 1);
        Consume(a);
        return new ZblObject(new Component(t.release(), kTmpChar), nullptr);
    }

    if (kind != kCompReal || a->defaultDouble == nullptr) {
        globalError.Set(kErrNotNumeric, a->Name());
        Consume(a);
        return nullptr;
    }
    if (op != opc::kTranspose && op != opc::kMinus && op != opc::kNot) {
        WriteDiagnosticF("Fatal Error in operate: Unknown Operation %d\n", op);
        std::exit(1);
    }

    // A temporary gives its own array away; a protected operand, or an array
    // that sits in a nested object (which may be shared), is copied.
    const bool own = a->writeprot == 0 && a->ComponentAt(0) == a->defaultComponent;
    RealPtr r = own ? std::make_unique<Real>(std::move(*a->defaultDouble))
                    : std::make_unique<Real>(*a->defaultDouble);
    Consume(a);
    if (globalError.isSet) return nullptr;  // the copy was refused (error recorded)
    switch (op) {
        case opc::kTranspose:
            r->trn(*r, 0, 1);
            break;
        case opc::kMinus:
            r->transform([](double v) { return minus(v); });
            break;
        default:
            r->transform([](double v) { return lognot(v); });
            break;
    }
    return new ZblObject(r.release(), nullptr);
}

ZblReal<double>* power(const ZblReal<double>& a, const ZblReal<double>& b) {
    if (!a.hasdata() || !b.hasdata()) {
        globalError.Set(kErrInternal, "power: argument without elements");
        return nullptr;
    }
    const zbllong na = a.size(), nb = b.size();
    if (a.dimension() == b.dimension() && na == nb) {
        auto r = std::make_unique<Real>(a);
        if (!r->hasdata()) return nullptr;  // the copy was refused (error recorded)
        double* p = r->getptr();
        const double* q = b.getptr();
        for (zbllong i = 0; i < na; ++i) p[i] = std::pow(p[i], q[i]);
        return r.release();
    }
    if (b.dimension() == 0) {
        auto r = std::make_unique<Real>(a);
        if (!r->hasdata()) return nullptr;
        double* p = r->getptr();
        const double e = b[0];
        for (zbllong i = 0; i < na; ++i) p[i] = std::pow(p[i], e);
        return r.release();
    }
    if (a.dimension() == 0) {
        auto r = std::make_unique<Real>(b);
        if (!r->hasdata()) return nullptr;
        double* p = r->getptr();
        const double base = a[0];
        for (zbllong i = 0; i < nb; ++i) p[i] = std::pow(base, p[i]);
        return r.release();
    }
    globalError.Set(kErrInternal, "power: at least one arg has to be scalar");
    return nullptr;
}

}  // namespace zbl
