// Removal of rows with missing values from data objects before they are plotted.
//
// A row of the default numeric array (its first layer) is missing when any
// element is NaN, +Inf or -Inf. RemoveNaN gives:
//   - the object itself when no row is missing (also for an array without
//     rows, and for an object without a default numeric array);
//   - a new object of the complete rows, owned by the caller, when some rows
//     are missing;
//   - null with error 2011 "there are only NaNs!" when every row is missing.
// The input is never changed.
//
// What the new object carries, kept in step with the kept rows:
//   - a graphic data object (one with a component "data") stays one: "data"
//     holds the kept rows; the per-point attributes ("pcolor", "pstyle",
//     "psize", "ptext", "tcolor", "tdirection", "tsize") keep the rows of the
//     kept points (a one-row attribute is carried whole); "lines" has every
//     point number renumbered (a removed point, or a number naming no point,
//     becomes 0, a break); the line attributes are carried whole;
//   - a plain object gets its cleaned array as its one numeric component;
//   - in both, the point mask "_pmask" (one row, or one row per data row),
//     the line index matrix "_poly" (renumbered; an entry outside 0..rows
//     records 2011 "lines vector is bad" and becomes 0) and, with "_poly",
//     the line mask "_lmask". A "_pmask" of another row count records 2011
//     "pmask is bad" and is not carried.
// Other components, further layers and the write protection stay behind.
#pragma once

#include <cstdint>
#include <memory>

#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// True for NaN, +Inf and -Inf.
bool NANorINF(double x);

// One flag per row of a's first layer into flags: 1 when the row holds a
// missing value; missing receives their count. The scan asks the interrupt
// per block of elements: false (error 4000 recorded) when it stopped.
// The flags are a block of the memory budget: false with error 1 when it is
// refused.
bool RowHasNaN(const ZblReal<double>& a, std::unique_ptr<unsigned char[]>& flags,
               std::int64_t& missing);

// See above; also null when the interrupt stopped the scan or a copy (error
// 4000). The caller tells a new result from obj by comparing pointers.
ZblObject* RemoveNaN(ZblObject* obj);

}  // namespace zbl
