/*
 * Gives command handlers their shared steps: fetch an argument, check it, turn its value into a
 * count and wrap the result as an object. Kind lookups yield null for an absent or unsuitable
 * argument, and the checked forms turn that null into a recorded error through Require, which sets
 * globalError. The Finish functions read globalError at the end, so an error recorded in between
 * discards the result.
 */
#include "handler.h"

#include <cmath>
#include <iterator>

#include "object.h"
#include "xchar.h"
#include "xmask.h"
#include "xreal.h"
#include "xtime.h"
#include "zblerror.h"

namespace zbl {

// ---- Arguments ----

int ArgCount(const Liste<ZblObject*>* args) {
    return args != nullptr ? args->count : 0;
}

ZblObject* Arg(Liste<ZblObject*>* args, int i) {
    // A negative i and an i past the end give null, which the kind lookups accept, so a handler
    // may ask for an argument that was not passed.
    if (args == nullptr || i < 0 || i >= args->count) return nullptr;
    return (*args)[i];
}

bool CheckArgCount(const Liste<ZblObject*>* args, int lo, int hi, const char* message) {
    const int n = ArgCount(args);
    return Require(n >= lo && n <= hi, kErrArgCount, message);
}

bool CheckArgCount(const Liste<ZblObject*>* args, std::initializer_list<int> allowed,
                   const char* message) {
    const int n = ArgCount(args);
    for (int k : allowed) {
        if (k == n) return true;
    }
    return Require(false, kErrArgCount, message);
}

// ---- Kinds ----

namespace {

const Component* DefaultOf(const ZblObject* o) {
    return o != nullptr ? o->defaultComponent : nullptr;
}

}  // namespace

ZblReal<double>* RealOf(const ZblObject* o) {
    return o != nullptr ? o->defaultDouble : nullptr;
}

ZblChar* TextOf(const ZblObject* o) {
    const Component* c = DefaultOf(o);
    return c != nullptr ? c->text() : nullptr;
}

ZblMask* MaskOf(const ZblObject* o) {
    const Component* c = DefaultOf(o);
    return c != nullptr ? c->mask() : nullptr;
}

ZblTime* TimeOf(const ZblObject* o) {
    const Component* c = DefaultOf(o);
    return c != nullptr ? c->time() : nullptr;
}

ZblReal<double>* NumericArg(Liste<ZblObject*>* args, int i, const char* message) {
    ZblReal<double>* a = RealOf(Arg(args, i));
    Require(a != nullptr, kErrNotNumeric, message);
    return a;
}

ZblChar* TextArg(Liste<ZblObject*>* args, int i, const char* message) {
    ZblChar* a = TextOf(Arg(args, i));
    Require(a != nullptr, kErrNotText, message);
    return a;
}

ZblMask* MaskArg(Liste<ZblObject*>* args, int i, const char* message) {
    ZblMask* a = MaskOf(Arg(args, i));
    Require(a != nullptr, kErrNotMask, message);
    return a;
}

ZblTime* TimeArg(Liste<ZblObject*>* args, int i, const char* message) {
    ZblTime* a = TimeOf(Arg(args, i));
    Require(a != nullptr, kErrNotTime, message);
    return a;
}

bool Require(bool ok, zbllong code, const char* message) {
    if (!ok) globalError.Set(code, message);
    return ok;
}

// ---- Values ----

double RoundHalfUp(double x) {
    // Comparing the fraction instead of computing floor(x + 0.5) matters just below one half:
    // 0.49999999999999994 + 0.5 rounds to 1, whereas here f is 0 and the result is 0.
    const double f = std::floor(x);
    // For NaN and the infinities x - f is NaN: the comparison fails and
    // f + 1 is x again.
    return x - f < 0.5 ? f : f + 1.0;
}

zbllong RoundToLong(double x) {
    // Rounding comes before the range check: 2147483647.5 becomes 2147483648 and is refused,
    // although its truncated value would fit.
    return DoubleToLong(RoundHalfUp(x));
}

double ScalarOf(const ZblArray<double>& a) {
    return a(0);
}

zbllong RoundedScalarOf(const ZblArray<double>& a) {
    return RoundToLong(ScalarOf(a));
}

zbllong DimensionOf(const ZblArray<double>& a) {
    const zbllong d = RoundedScalarOf(a);
    // Script dimension 3 becomes 2, and 0 becomes -1. The invalid mark is INT32_MIN, so taking 1
    // from it would leave the 32-bit range.
    return d == kCastInvalid ? kCastInvalid : d - 1;
}

const char* TextValueOf(const ZblChar& a) {
    return a(0).tocstr();
}

const char* OrdinalWord(int i) {
    static const char* const kWords[] = {"first", "second", "third",  "fourth",
                                         "fifth", "sixth",  "seventh"};
    if (i < 0 || i >= static_cast<int>(std::size(kWords))) return "further";
    return kWords[i];
}

// ---- Results ----

ZblObject* NumericResult(ZblReal<double>* a, const char* name) {
    return a != nullptr ? new ZblObject(a, name) : nullptr;
}

ZblObject* TextResult(ZblChar* a, const char* name) {
    return a != nullptr ? new ZblObject(a, name) : nullptr;
}

ZblObject* FinishNumeric(ZblReal<double>* a, const char* name) {
    // The flag may come from an earlier step, not just from building a; a null a is fine, since
    // delete ignores it.
    if (globalError.isSet) {
        delete a;
        return nullptr;
    }
    return NumericResult(a, name);
}

ZblObject* FinishObject(ZblObject* result) {
    if (globalError.isSet && result != nullptr) {
        result->DelWriteProtection();
        delete result;
        return nullptr;
    }
    return result;
}

ZblObject* CompositeResult(const char* name) {
    return new ZblObject(name);
}

void AddPart(ZblObject* composite, ZblObject* part) {
    if (part == nullptr) return;
    if (composite == nullptr) {
        delete part;
        return;
    }
    // The index equals the current number of components, so each part lands at the end and the
    // order of the calls is the order of the parts.
    composite->InsertComponent(composite->ComponentCount(), new Component(part));
}

}  // namespace zbl
