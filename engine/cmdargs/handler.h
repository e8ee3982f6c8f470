// What every command handler shares: reading and checking the arguments,
// turning numbers into counts and dimension numbers, and building results.
//
// A handler reads its arguments through a CommandArgs, which composes the
// command's own messages, and hands its result over in a std::unique_ptr, so
// that an early return frees what was built:
//
//     ZblObject* xaAtan2(Liste<ZblObject*>* list) {
//         CommandArgs args(list, "xaAtan2");              // messages "xaAtan2: ..."
//         if (!args.Count(2)) return nullptr;             // 1001 "xaAtan2: Must be 2"
//         const ZblReal<double>* y = args.Numeric(0);     // 1011 "xaAtan2: first argument"
//         if (y == nullptr) return nullptr;
//         const ZblReal<double>* x = args.Numeric(1);     // 1011 "xaAtan2: second argument"
//         if (x == nullptr) return nullptr;
//         const zbllong rows = x->dimension(0);
//         if (!args.Require(rows == y->dimension(0) || rows == 1, kErrDimension,
//                           "rows(x) == rows(y) or 1")) {   // 1003 "xaAtan2: rows(x) == ..."
//             return nullptr;
//         }
//         auto r = std::make_unique<ZblReal<double>>(*y);  // a copy: y is the caller's
//         Atan2(r->getptr(), x->getptr(), ...);            // a kernel of engine/numerics
//         return FinishNumeric(std::move(r), "atan2");     // none while an error is pending
//     }
//
// An argument that may be numeric or text is read in one call:
//     const NumberOrText x = args.NumericOrText(0);       // 1010 "dim: first argument"
//     if (!x) return nullptr;
//     const zbllong rows = x.number != nullptr ? x.number->dimension(0) : x.text->dimension(0);
// A composite result is built part by part:
//     ObjectPtr result = NewComposite("eigsm");
//     AddPart(*result, NumericResult(std::move(values), "values"));
//     AddPart(*result, NumericResult(std::move(vectors), "vectors"));
//     return FinishObject(std::move(result));
// Kind messages with two blanks ("readVar:  first argument") or the bare
// prefix ("execFile:") are chosen with ArgWording::kWideOrdinal or kBare.
// Messages that follow no pattern are given whole to the free functions
// (NumericArg(args.list(), i, "matrix: first argument"), Require, ...).
//
// A handler takes the call's argument objects (function.h: FunctionHandler)
// and works in this order, stopping at the first failed check with the error
// recorded and no result:
//   1. the argument count (Count, error 1001);
//   2. each argument from the first: its kind (Numeric, Text, ...), then its
//      shape (IsScalar, IsVector, IsMatrix), then its value;
//   3. checks across arguments;
//   4. the work, on the arguments or on copies of them;
//   5. when the work recorded an error, whatever was built is deleted and
//      there is no result (FinishNumeric, FinishText, FinishObject);
//   6. the result: a new object named after the command (NumericResult,
//      TextResult, or NewComposite with one AddPart per part), which the
//      caller owns.
// A handler never deletes, keeps or returns an argument or a part of one:
// arrays handed to the result builders must be new. Under flag 0 the
// arguments are the caller's own objects (variables included) and may be
// empty, so a handler of that kind copies an array before it changes it,
// unless changing the variable is the command's purpose.
//
// Every check records the first failure only (globalError keeps the first
// error). The codes are those of zblcatalog.h.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "cast.h"
#include "liste.h"
#include "xarray.h"
#include "zblcatalog.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
class ZblReal;
class ZblChar;
class ZblMask;
class ZblTime;
class ZblObject;

// ---- Arguments ----

// Number of arguments (0 for a null list).
int ArgCount(const Liste<ZblObject*>* args);
// Argument i (0-based), or null when there is none. Walking the arguments by
// increasing i takes one step per access.
ZblObject* Arg(Liste<ZblObject*>* args, int i);

// True when the count lies in lo..hi; otherwise records 1001 with message
// (for example "abs: Must be 1") and returns false.
bool CheckArgCount(const Liste<ZblObject*>* args, int lo, int hi, const char* message);
// The same for a list of allowed counts (for example {1, 3}).
bool CheckArgCount(const Liste<ZblObject*>* args, std::initializer_list<int> allowed,
                   const char* message);

// ---- Kinds ----
//
// Each gives the argument's array of that kind, through its default component
// (found through leading nested objects), or null for another kind, an empty
// object or a null pointer. The array belongs to the argument.

ZblReal<double>* RealOf(const ZblObject* o);
ZblChar* TextOf(const ZblObject* o);
ZblMask* MaskOf(const ZblObject* o);
ZblTime* TimeOf(const ZblObject* o);

// Argument i of the kind, or null after recording the kind's code with
// message: 1011 (numeric), 1012 (text), 1016 (mask), 1017 (time). A missing
// argument fails like one of the wrong kind.
ZblReal<double>* NumericArg(Liste<ZblObject*>* args, int i, const char* message);
ZblChar* TextArg(Liste<ZblObject*>* args, int i, const char* message);
ZblMask* MaskArg(Liste<ZblObject*>* args, int i, const char* message);
ZblTime* TimeArg(Liste<ZblObject*>* args, int i, const char* message);

// An argument that may be numeric or text: one of the two arrays is set, or
// neither (false) after a failed check.
struct NumberOrText {
    ZblReal<double>* number = nullptr;
    ZblChar* text = nullptr;
    explicit operator bool() const { return number != nullptr || text != nullptr; }
};
// Argument i's numeric array, else its text array, else neither after
// recording 1010 with message.
NumberOrText NumericOrTextArg(Liste<ZblObject*>* args, int i, const char* message);

// ---- Shapes ----

// A scalar: all eight extents 1.
template <class T>
bool IsScalar(const ZblArray<T>& a) {
    return a.dimension() == 0;
}
// A vector: a column of n rows, n >= 1 (a 1 x n row with n > 1 is not one).
template <class T>
bool IsVector(const ZblArray<T>& a) {
    return a.dimension() <= 1;
}
// A matrix: no extent above 1 beyond the second dimension.
template <class T>
bool IsMatrix(const ZblArray<T>& a) {
    return a.dimension() <= 2;
}

// True when ok; otherwise records code with message and returns false. For
// the shape and value tests of step 2, e.g.
//     if (!Require(IsScalar(*d), kErrDimension, "xaSum: second argument must be scalar"))
bool Require(bool ok, zbllong code, const char* message);

// ---- Values ----

// Rounding of counts, extents, dimension numbers and option codes: floor(x)
// when x - floor(x) < 0.5, else floor(x) + 1, so halves go upwards (2.5 gives
// 3, -2.5 gives -2, 0.49999999999999994 gives 0). NaN and infinities stay.
double RoundHalfUp(double x);
// RoundHalfUp, then the checked conversion DoubleToLong: NaN, infinities and
// results outside the 32-bit range give kCastInvalid (INT32_MIN), which every
// "must be positive" or range test refuses.
zbllong RoundToLong(double x);
// Truncation toward zero, for the commands that truncate: DoubleToLong.
inline zbllong TruncToLong(double x) {
    return DoubleToLong(x);
}

// A count or extent, rounded or truncated by the caller, that the engine's
// 32-bit counts cannot hold: 2^31 or more, +Inf included (NaN is not). The
// caller records error 10 with kSizeTooLarge after its prefix, so that such
// a size is never reported as one that is not positive.
bool SizeTooLarge(double whole);
// The same test over every element of a, each truncated toward zero.
bool AnySizeTooLarge(const ZblArray<double>& a);
inline constexpr const char* kSizeTooLarge = "size too large";

// Element 0 of a numeric argument (row 0 of the first column); an array
// without elements records error 10 "Access refused" and gives 0.
double ScalarOf(const ZblArray<double>& a);
// RoundToLong of element 0.
zbllong RoundedScalarOf(const ZblArray<double>& a);
// A dimension number given 1-based by the script, made 0-based: RoundToLong
// of element 0, minus 1. kCastInvalid stays kCastInvalid, so every value that
// is not one of 1 to 8 fails the caller's 0..7 test.
zbllong DimensionOf(const ZblArray<double>& a);
// The text of element 0 of a text argument, read in place (the string store
// keeps it; valid while the argument lives). The null text gives " " and
// records error 14, as the string store does.
const char* TextValueOf(const ZblChar& a);

// "first" to "seventh" for the 0-based positions 0 to 6 (the argument
// positions that messages name in words); "further" beyond.
const char* OrdinalWord(int i);

// ---- Results ----

// Deletes a result object that was not handed over (its write protection
// cleared first).
struct ObjectDelete {
    void operator()(ZblObject* o) const;
};
// A result object until it is handed to the caller.
using ObjectPtr = std::unique_ptr<ZblObject, ObjectDelete>;

// A new numeric array of the shape with every element value, or null after
// recording the failure: error 10 "<prefix>: result too large" beyond
// 2^31 - 1 elements, error 1 "<prefix>: no memory" when the block cannot be
// had (the process does not end).
std::unique_ptr<ZblReal<double>> NewFilledReal(const ZblIndex& shape, double value,
                                               const char* prefix);

// An empty numeric array for a kernel to fill: a part of a composite result.
std::unique_ptr<ZblReal<double>> NewOut();

// A new object of one numeric (text) component over a, which the object takes
// over; a null a gives null.
ObjectPtr NumericResult(std::unique_ptr<ZblReal<double>> a, const char* name);
ObjectPtr TextResult(std::unique_ptr<ZblChar> a, const char* name);

// Steps 5 and 6: while an error is pending, what was built is deleted and the
// result is null; otherwise the new object named name, handed to the caller.
ZblObject* FinishNumeric(std::unique_ptr<ZblReal<double>> a, const char* name);
ZblObject* FinishText(std::unique_ptr<ZblChar> a, const char* name);
ZblObject* FinishObject(ObjectPtr result);

// An empty object named name, to which AddPart appends the parts of a
// composite result in order.
ObjectPtr NewComposite(const char* name);
// Appends part as a nested-object component under part's own name; the
// composite's default numeric array is its first part's. A null part adds
// nothing.
void AddPart(ZblObject& composite, ObjectPtr part);

// The forms over plain pointers, for handlers that manage ownership by hand.

// A new object of one numeric (text) component over a, which the object takes
// over; a must be new, never an argument's array. A null a gives null.
ZblObject* NumericResult(ZblReal<double>* a, const char* name);
ZblObject* TextResult(ZblChar* a, const char* name);

// Steps 5 and 6 for a numeric result: while an error is pending, a is deleted
// and the result is null; otherwise NumericResult(a, name).
ZblObject* FinishNumeric(ZblReal<double>* a, const char* name);
// The same for an object already built (a composite): deleted while an error
// is pending, else returned as it is.
ZblObject* FinishObject(ZblObject* result);

// An empty object named name, to which AddPart appends the parts of a
// composite result in order.
ZblObject* CompositeResult(const char* name);
// Appends part (taken over) as a nested-object component under part's own
// name; the composite's default numeric array is its first part's. A null
// part adds nothing; with a null composite the part is deleted.
void AddPart(ZblObject* composite, ZblObject* part);

// ---- One call's arguments with the command's messages ----

// How a command words the message of a wrong argument kind.
enum class ArgWording {
    kOrdinal,      // "abs: first argument"
    kWideOrdinal,  // "readVar:  first argument" (two blanks)
    kBare,         // "execFile:" (the prefix and colon alone)
};

// The arguments of one call together with the command's message prefix (the
// handler's name in its messages, "xaSum" for sum). Every check composes its
// message only when it fails and records it with the code of the check.
class CommandArgs {
  public:
    CommandArgs(Liste<ZblObject*>* args, const char* prefix,
                ArgWording wording = ArgWording::kOrdinal)
        : args_(args), prefix_(prefix), wording_(wording) {}

    Liste<ZblObject*>* list() const { return args_; }
    const char* prefix() const { return prefix_; }
    int count() const { return ArgCount(args_); }
    bool has(int i) const { return i >= 0 && i < count(); }
    // Argument i, or null when there is none.
    ZblObject* operator[](int i) const { return Arg(args_, i); }

    // The hi of a count with no upper limit.
    static constexpr int kAnyCount = 1 << 30;

    // Step 1, error 1001: "<prefix>: Must be 1", "<prefix>: Must be 1, 2 or
    // 3" (every count from lo to hi), "<prefix>: Must be 1 or 3" (a list);
    // with text, "<prefix>: <text>".
    bool Count(int n);
    bool Count(int lo, int hi);
    bool Count(std::initializer_list<int> allowed);
    bool Count(int lo, int hi, const char* text);
    bool Count(std::initializer_list<int> allowed, const char* text);

    // Step 2, the kind of argument i, with the argument message: 1011
    // numeric, 1012 text, 1016 mask, 1017 time, 1010 numeric or text.
    ZblReal<double>* Numeric(int i);
    ZblChar* Text(int i);
    ZblMask* Mask(int i);
    ZblTime* Time(int i);
    NumberOrText NumericOrText(int i);

    // A shape, value or cross check: false after recording code with
    // "<prefix>: <text>".
    bool Require(bool ok, zbllong code, std::string_view text);
    // Records code with "<prefix>: <text>"; always false.
    bool Fail(zbllong code, std::string_view text);

    // "<prefix>: <text>".
    std::string Message(std::string_view text) const;
    // The message of a wrong kind of argument i, in the command's wording.
    std::string ArgMessage(int i) const;

  private:
    bool CountFailed(std::string_view text);

    Liste<ZblObject*>* args_;
    const char* prefix_;
    ArgWording wording_;
};

}  // namespace zbl
