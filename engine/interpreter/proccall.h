// Calls of user procedures.
//
// ParseMacro performs one call for the executing parser: it makes sure the
// procedure may run (Macro::CheckMacro), builds a fresh object list (the call
// frame) holding one empty object per local of the procedure, hands the
// argument values to the inputs, runs the body with the frame as objList,
// gathers the outputs into the result and discards the frame.
//
// Result: null for a procedure without outputs, the frame object of a single
// output (named after it), or a new unnamed object whose nested objects are
// the outputs, in the order of the outputs.
//
// Arguments are bound by position: the frame object of input i takes the
// components of argument i (copies from a write-protected argument, such as a
// caller's variable; the components themselves from a temporary). A single
// composed argument given to a procedure with two inputs or more is first
// expanded by name: its nested object named like input i goes to input i.
//
// Calls nest, also recursively; their depth is bounded by the number of
// token-list runs that may be active at once (parser.h). An error that
// leaves a procedure gets the line "<name> frame: <depth>" appended, one per
// level, innermost first.
#pragma once

#include <cstdint>

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class Macro;
class ZblObject;

// One call of m with the caller's argument objects (in argument order; they
// stay the caller's, but the call may take their components). Returns the
// result, owned by the caller, or null (no outputs, or a failure recorded in
// the error record).
ZblObject* ParseMacro(Macro* m, Liste<ZblObject*>* args);

// Number of calls of ParseMacro active now.
zbllong ActiveCalls();

// A call stopped by the interrupt gives no result, and the objects of its
// frame that hold at least kKeptRelease components (nested ones counted)
// are not released at its end: freeing millions of elements would stand
// between the interrupt and the statement's answer. They are kept, whole and
// out of every list, until ReleaseKeptObjects, which the engine calls once it
// has written the answer (and a top-level statement calls as it starts).
// Smaller objects are released at once, in at most a few milliseconds each.
inline constexpr std::int64_t kKeptRelease = std::int64_t{1} << 16;
// Releases the kept objects, as the end of their calls would have.
void ReleaseKeptObjects();

}  // namespace zbl
