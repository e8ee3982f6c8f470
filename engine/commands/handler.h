// What every command handler shares: reading and checking the arguments,
// turning numbers into counts and dimension numbers, and building results.
//
// A handler takes the call's argument objects (function.h: FunctionHandler)
// and works in this order, stopping at the first failed check with the error
// recorded and no result:
//   1. the argument count (CheckArgCount, error 1001);
//   2. each argument from the first: its kind (NumericArg, TextArg, ...),
//      then its shape (IsScalar, IsVector, IsMatrix), then its value;
//   3. checks across arguments;
//   4. the work, on the arguments or on copies of them;
//   5. when the work recorded an error, whatever was built is deleted and
//      there is no result (FinishNumeric, FinishObject);
//   6. the result: a new object named after the command (NumericResult,
//      TextResult, or CompositeResult with one AddPart per part), which the
//      caller owns.
// A handler never deletes, keeps or returns an argument or a part of one:
// arrays handed to the result builders must be new. Under flag 0 the
// arguments are the caller's own objects (variables included) and may be
// empty, so a handler of that kind copies an array before it changes it,
// unless changing the variable is the command's purpose.
//
// Every check records the first failure only (globalError keeps the first
// error), with the code and the message text the caller gives.
#pragma once

#include <initializer_list>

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

}  // namespace zbl
