// Work areas that a kernel makes for itself, asked of the memory budget first.
//
// The usual way is a block the adapter takes through the budget and hands to
// the kernel (NewWorkBlock, xblock.h). A kernel that builds its areas as it
// goes states an upper bound of the bytes it holds at once beside its
// declaration; the adapter asks here before the call. The engine runs one
// statement at a time, so nothing else takes the room between the question
// and the kernel's allocations: the heap held stays within the budget.
#pragma once

#include <cstdint>

#include "membudget.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

// True when `doubles` more doubles fit the budget now; otherwise records
// error 1 "No memory" with the message and gives false. Counts below 1 fit.
inline bool WorkAreaFits(std::int64_t doubles, const char* message) {
    if (doubles <= 0) return true;
    if (static_cast<std::uint64_t>(doubles) <= UINT64_MAX / sizeof(double) &&
        BlockFitsBudget(static_cast<std::uint64_t>(doubles) * sizeof(double))) {
        return true;
    }
    globalError.Set(kErrNoMemory, message);
    return false;
}

}  // namespace zbl
