/*
 * Fetches call arguments by position and kind, checks them, converts script numbers to integers,
 * and wraps finished arrays as result objects. A failed check records a code and message in the
 * shared globalError and returns false or null, so that a handler can return at once. CommandArgs
 * uses the same lookups as the free functions but composes its messages from the prefix. The
 * Finish functions read globalError last, so an error recorded during the work turns a built
 * result into null. The result builders take over the arrays they get, through unique_ptr or as
 * plain pointers.
 */
#include "handler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "object.h"
#include "xblock.h"
#include "xchar.h"
#include "xinterrupt.h"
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
    // The numeric array is reached through a field of the object itself; the other kinds are asked
    // of its default component.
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

NumberOrText NumericOrTextArg(Liste<ZblObject*>* args, int i, const char* message) {
    const ZblObject* o = Arg(args, i);
    NumberOrText r;
    r.number = RealOf(o);
    // Text is looked up only without a numeric array, so at most one of the two pointers is set.
    if (r.number == nullptr) r.text = TextOf(o);
    Require(static_cast<bool>(r), kErrArgType, message);
    return r;
}

bool Require(bool ok, zbllong code, const char* message) {
    if (!ok) globalError.Set(code, message);
    return ok;
}

// ---- Values ----

double RoundHalfUp(double x) {
    // The fraction is compared instead of taking floor(x + 0.5), because that sum can itself round
    // up: 0.49999999999999994 + 0.5 gives 1.0. For -2.5 the floor is -3 and the fraction 0.5, so
    // the result is -2.
    const double f = std::floor(x);
    // For NaN and the infinities x - f is NaN: the comparison fails and
    // f + 1 is x again.
    return x - f < 0.5 ? f : f + 1.0;
}

zbllong RoundToLong(double x) {
    return DoubleToLong(RoundHalfUp(x));
}

bool SizeTooLarge(double whole) {
    return whole >= 2147483648.0;
}

bool AnySizeTooLarge(const ZblArray<double>& a) {
    const double* p = a.getptr();
    // An array can have a shape but no block, so the pointer is tested before the element count is
    // used.
    if (p == nullptr) return false;
    const std::int64_t n = a.shape().total64();
    // Truncation comes first, so 2147483647.9 counts as 2147483647 and is accepted, while
    // 2147483648.0 is not.
    for (std::int64_t i = 0; i < n; ++i)
        if (SizeTooLarge(std::trunc(p[i]))) return true;
    return false;
}

double ScalarOf(const ZblArray<double>& a) {
    return a(0);
}

zbllong RoundedScalarOf(const ZblArray<double>& a) {
    return RoundToLong(ScalarOf(a));
}

zbllong DimensionOf(const ZblArray<double>& a) {
    const zbllong d = RoundedScalarOf(a);
    // A given 3 becomes 2 and 0 becomes -1. INT32_MIN is passed through because subtracting 1
    // would leave the 32-bit range.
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

void ObjectDelete::operator()(ZblObject* o) const {
    if (o == nullptr) return;
    o->DelWriteProtection();
    delete o;
}

std::unique_ptr<ZblReal<double>> NewFilledReal(const ZblIndex& shape, double value,
                                               const char* prefix) {
    // The count is taken in 64 bits so that it can be compared with the limit before any block is
    // requested. A count below 1 is refused with the same message.
    const std::int64_t n = shape.total64();
    if (n < 1 || n > kMaxElements) {
        globalError.Set(kErrRange, (std::string(prefix) + ": result too large").c_str());
        return nullptr;
    }
    double* block = TryNewBlock<double>(n);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (std::string(prefix) + ": no memory").c_str());
        return nullptr;
    }
    // The first touch of a large block, block by block, hearing the interrupt.
    if (!BlocksHearingInterrupt(n, [block, value](std::int64_t lo, std::int64_t hi) {
            std::fill(block + lo, block + hi, value);
        })) {
        // An interrupted fill leaves the block without an owner, so it is freed by hand; only a
        // completely filled block reaches the array below.
        delete[] block;
        return nullptr;
    }
    auto a = std::make_unique<ZblReal<double>>();
    a->setdim(shape);
    a->setptr(block);
    return a;
}

std::unique_ptr<ZblReal<double>> NewOut() {
    return std::make_unique<ZblReal<double>>();
}

ObjectPtr NumericResult(std::unique_ptr<ZblReal<double>> a, const char* name) {
    if (a == nullptr) return nullptr;
    // The release follows the construction, so if allocating the object throws, a still frees the
    // array; afterwards the object is its only owner.
    ObjectPtr r(new ZblObject(a.get(), name));
    a.release();
    return r;
}

ObjectPtr TextResult(std::unique_ptr<ZblChar> a, const char* name) {
    if (a == nullptr) return nullptr;
    ObjectPtr r(new ZblObject(a.get(), name));
    a.release();
    return r;
}

ZblObject* FinishNumeric(std::unique_ptr<ZblReal<double>> a, const char* name) {
    // Returning here destroys a and its array, so nothing built survives a pending error, even one
    // recorded before the work began.
    if (globalError.isSet) return nullptr;
    return NumericResult(std::move(a), name).release();
}

ZblObject* FinishText(std::unique_ptr<ZblChar> a, const char* name) {
    if (globalError.isSet) return nullptr;
    return TextResult(std::move(a), name).release();
}

ZblObject* FinishObject(ObjectPtr result) {
    if (globalError.isSet) return nullptr;
    return result.release();
}

ObjectPtr NewComposite(const char* name) {
    return ObjectPtr(new ZblObject(name));
}

void AddPart(ZblObject& composite, ObjectPtr part) {
    if (part == nullptr) return;
    // Inserting at the current component count appends, so parts keep the order of the calls. The
    // part is released only afterwards, when the new component holds it.
    composite.InsertComponent(composite.ComponentCount(), new Component(part.get()));
    part.release();
}

ZblObject* NumericResult(ZblReal<double>* a, const char* name) {
    return a != nullptr ? new ZblObject(a, name) : nullptr;
}

ZblObject* TextResult(ZblChar* a, const char* name) {
    return a != nullptr ? new ZblObject(a, name) : nullptr;
}

ZblObject* FinishNumeric(ZblReal<double>* a, const char* name) {
    // No smart pointer owns a here, so the array has to be deleted explicitly before null is
    // returned.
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
    composite->InsertComponent(composite->ComponentCount(), new Component(part));
}

// ---- CommandArgs ----

bool CommandArgs::CountFailed(std::string_view text) {
    globalError.Set(kErrArgCount, Message(text).c_str());
    return false;
}

bool CommandArgs::Count(int n) {
    return Count(n, n);
}

bool CommandArgs::Count(int lo, int hi) {
    const int n = count();
    if (n >= lo && n <= hi) return true;
    // "Must be 1", "Must be 1 or 2", "Must be 1, 2 or 3".
    std::string text = "Must be " + std::to_string(lo);
    for (int k = lo + 1; k <= hi; ++k) text += (k == hi ? " or " : ", ") + std::to_string(k);
    return CountFailed(text);
}

bool CommandArgs::Count(std::initializer_list<int> allowed) {
    const int n = count();
    if (std::find(allowed.begin(), allowed.end(), n) != allowed.end()) return true;
    std::string text = "Must be";
    const int last = static_cast<int>(allowed.size()) - 1;
    int k = 0;
    for (int a : allowed) {
        // The first entry is tested before the last, so a list of one gives "Must be 2" without "
        // or ". For {1, 2, 4} last is 2 and the text is "Must be 1, 2 or 4".
        text += k == 0 ? " " : (k == last ? " or " : ", ");
        text += std::to_string(a);
        ++k;
    }
    return CountFailed(text);
}

// The given text replaces the composed list of counts, so a wide range does not lengthen the
// message.
bool CommandArgs::Count(int lo, int hi, const char* text) {
    const int n = count();
    return (n >= lo && n <= hi) || CountFailed(text);
}

bool CommandArgs::Count(std::initializer_list<int> allowed, const char* text) {
    const int n = count();
    return std::find(allowed.begin(), allowed.end(), n) != allowed.end() || CountFailed(text);
}

ZblReal<double>* CommandArgs::Numeric(int i) {
    // Arg gives null for a position outside the list and RealOf gives null for null, so a missing
    // argument and one of the wrong kind end in the same message.
    ZblReal<double>* a = RealOf(Arg(args_, i));
    if (a == nullptr) globalError.Set(kErrNotNumeric, ArgMessage(i).c_str());
    return a;
}

ZblChar* CommandArgs::Text(int i) {
    ZblChar* a = TextOf(Arg(args_, i));
    if (a == nullptr) globalError.Set(kErrNotText, ArgMessage(i).c_str());
    return a;
}

ZblMask* CommandArgs::Mask(int i) {
    ZblMask* a = MaskOf(Arg(args_, i));
    if (a == nullptr) globalError.Set(kErrNotMask, ArgMessage(i).c_str());
    return a;
}

ZblTime* CommandArgs::Time(int i) {
    ZblTime* a = TimeOf(Arg(args_, i));
    if (a == nullptr) globalError.Set(kErrNotTime, ArgMessage(i).c_str());
    return a;
}

NumberOrText CommandArgs::NumericOrText(int i) {
    const ZblObject* o = Arg(args_, i);
    NumberOrText r;
    r.number = RealOf(o);
    if (r.number == nullptr) r.text = TextOf(o);
    if (!r) globalError.Set(kErrArgType, ArgMessage(i).c_str());
    return r;
}

bool CommandArgs::Require(bool ok, zbllong code, std::string_view text) {
    // Fail runs only when ok is false and itself returns false, so no message string is built on
    // success.
    return ok || Fail(code, text);
}

bool CommandArgs::Fail(zbllong code, std::string_view text) {
    globalError.Set(code, Message(text).c_str());
    return false;
}

std::string CommandArgs::Message(std::string_view text) const {
    std::string m(prefix_);
    m += ": ";
    m += text;
    return m;
}

std::string CommandArgs::ArgMessage(int i) const {
    std::string m(prefix_);
    switch (wording_) {
        case ArgWording::kOrdinal:
            m += ": ";
            break;
        case ArgWording::kWideOrdinal:
            m += ":  ";
            break;
        case ArgWording::kBare:
            return m + ":";
    }
    // With prefix xaSum and i = 1 the ordinal wording gives "xaSum: second argument"; positions
    // from 7 on read "further argument".
    m += OrdinalWord(i);
    m += " argument";
    return m;
}

}  // namespace zbl
