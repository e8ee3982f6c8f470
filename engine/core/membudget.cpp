#include "membudget.h"

#include <cerrno>
#include <cstdlib>

#include "z4memory.h"

namespace zbl {

namespace {

// 0 until set or first asked for.
std::uint64_t budget = 0;

std::uint64_t DefaultBudget() {
    const std::uint64_t physical = z4physicalmemory();
    // Without a figure, no limit beyond what the allocator grants.
    return physical > 0 ? physical / 2 : UINT64_MAX;
}

}  // namespace

std::uint64_t MemoryBudget() {
    if (budget == 0) budget = DefaultBudget();
    return budget;
}

void SetMemoryBudget(std::uint64_t bytes) {
    budget = bytes;
}

bool SetMemoryBudgetFromSetting(const char* mebibytes) {
    if (mebibytes == nullptr || *mebibytes < '0' || *mebibytes > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long mib = std::strtoull(mebibytes, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (errno != 0 || *end != '\0' || mib == 0 || mib > (UINT64_MAX >> 20)) return false;
    budget = static_cast<std::uint64_t>(mib) << 20;
    return true;
}

bool BlockFitsBudget(std::uint64_t bytes) {
    if (bytes < kBudgetSmallBlock) return true;
    const std::uint64_t limit = MemoryBudget();
    if (bytes > limit) return false;
    return z4heapinuse() <= limit - bytes;
}

}  // namespace zbl
