// Memory figures of the machine and of the process.
#pragma once

#include <cstdint>

namespace zbl {

// Physical memory the process may use in bytes: the machine's physical
// memory, or the memory limit of the process's control group when that is
// lower. 0 when it cannot be told.
std::uint64_t z4physicalmemory();

// Bytes of heap memory the process holds now (allocated and not released),
// as the C library's allocator counts them, or AddressSanitizer's allocator
// in a sanitizer build.
std::uint64_t z4heapinuse();

}  // namespace zbl
