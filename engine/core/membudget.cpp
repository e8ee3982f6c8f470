#include "membudget.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include "zblassert.h"

namespace zbl {

namespace membudget_detail {

std::uint64_t budget = 0;

std::uint64_t DefaultBudget() {
    const std::uint64_t physical = z4physicalmemory();
    // Without a figure, no limit beyond what the allocator grants.
    return physical > 0 ? physical / 2 : UINT64_MAX;
}

}  // namespace membudget_detail

namespace {

struct Kept {
    void* block = nullptr;
    std::uint64_t bytes = 0;  // usable size
};
// Guarded by keptMutex: kernels on worker threads make and release arrays too.
std::mutex keptMutex;
Kept kept[kKeptBlocks];
int keptNext = 0;  // the slot the next kept block goes to (the oldest)

}  // namespace

bool KeepBlock(void* block) noexcept {
    if (block == nullptr) return false;
    const std::uint64_t bytes = z4usablebytes(block);
    if (bytes < kKeptBlockMin) return false;
    void* dropped = nullptr;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        Kept& slot = kept[keptNext];
        keptNext = (keptNext + 1) % kKeptBlocks;
        dropped = slot.block;
        slot = Kept{block, bytes};
    }
    ::operator delete[](dropped);
    return true;
}

void* TakeKeptBlock(std::uint64_t bytes) noexcept {
    const std::lock_guard<std::mutex> lock(keptMutex);
    for (Kept& slot : kept) {
        if (slot.block != nullptr && slot.bytes >= bytes && slot.bytes - bytes <= bytes / 8) {
            void* block = slot.block;
            // The size kept beside the block is the allocator's own.
            ZBL_ASSERT(BlockUsableBytes(block) >= bytes);
            slot = Kept{};
            return block;
        }
    }
    return nullptr;
}

void DropKeptBlocks() noexcept {
    void* dropped[kKeptBlocks] = {};
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        for (int i = 0; i < kKeptBlocks; ++i) {
            dropped[i] = kept[i].block;
            kept[i] = Kept{};
        }
    }
    for (void* block : dropped) ::operator delete[](block);
}

bool BlockFitsAfterDroppingKept(std::uint64_t bytes) {
    const std::uint64_t limit = MemoryBudget();
    if (bytes > limit) return false;
    DropKeptBlocks();
    return z4heapinuse() <= limit - bytes;
}

void SetMemoryBudget(std::uint64_t bytes) {
    membudget_detail::budget = bytes;
}

bool SetMemoryBudgetFromSetting(const char* mebibytes) {
    if (mebibytes == nullptr || *mebibytes < '0' || *mebibytes > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long mib = std::strtoull(mebibytes, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (errno != 0 || *end != '\0' || mib == 0 || mib > (UINT64_MAX >> 20)) return false;
    membudget_detail::budget = static_cast<std::uint64_t>(mib) << 20;
    return true;
}

}  // namespace zbl
