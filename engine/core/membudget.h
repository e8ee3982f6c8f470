// The memory budget: the largest total of heap memory the engine may hold.
//
// Every large block whose size comes from the data (array blocks, work areas
// of kernels) is checked against it before it is allocated: a request that
// would take the heap beyond the budget is refused, and the caller records
// error 1 "No memory" and goes on, instead of an allocation that the system
// grants on credit and the out-of-memory killer ends. Blocks below
// kBudgetSmallBlock bytes are never checked.
//
// The budget is the setting "maxmemory" (in MiB) read at start-up; without
// it, half the physical memory the process may use.
#pragma once

#include <cstdint>

namespace zbl {

// Blocks below this many bytes pass without a check.
inline constexpr std::uint64_t kBudgetSmallBlock = std::uint64_t{1} << 20;

// The budget in bytes.
std::uint64_t MemoryBudget();
// Sets the budget in bytes; 0 restores the default.
void SetMemoryBudget(std::uint64_t bytes);
// Sets the budget from the text of the "maxmemory" setting (a whole number of
// MiB, at least 1); anything else keeps the default. Returns true when taken.
bool SetMemoryBudgetFromSetting(const char* mebibytes);

// True when a block of bytes may be allocated now: it is small, or the heap
// held with it stays within the budget.
bool BlockFitsBudget(std::uint64_t bytes);

}  // namespace zbl
