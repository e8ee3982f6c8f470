#include "z4memory.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// Under AddressSanitizer the heap is the sanitizer's, which the C library's
// figures do not see; its runtime tells the bytes it holds.
#if defined(__SANITIZE_ADDRESS__)
#define Z4_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z4_SANITIZER_HEAP 1
#endif
#endif
#ifdef Z4_SANITIZER_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zbl {

namespace {

// The limit of the control group (version 2), or 0 when there is none.
std::uint64_t CgroupLimit() {
    std::FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "r");
    if (f == nullptr) return 0;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read) return 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // "max" (no limit) reads as no number.
    return end != text ? static_cast<std::uint64_t>(v) : 0;
}

}  // namespace

std::uint64_t z4physicalmemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t total = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                          static_cast<std::uint64_t>(pageSize)
                                                    : 0;
    const std::uint64_t limit = CgroupLimit();
    if (limit > 0) total = total > 0 ? std::min(total, limit) : limit;
    return total;
}

std::uint64_t z4heapinuse() {
#ifdef Z4_SANITIZER_HEAP
    return static_cast<std::uint64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#endif
}

}  // namespace zbl
