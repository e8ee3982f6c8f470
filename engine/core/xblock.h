// Allocation of large blocks of plain elements without ending the process.
//
// The engine's out-of-memory handler ends the process (z4start.cpp). A block
// whose size comes from the data (a result, a work area of a kernel) is
// allocated here instead: the handler is suspended around the one
// allocation, so that a block too large for the machine comes back as null.
//   TryNewBlock   uninitialised, no error recorded (kernels that write every
//                 element, and kernels that report a status of their own);
//   NewWorkBlock  value-initialised and owned, error 1 "No memory" with the
//                 caller's text recorded on failure; the fill asks the
//                 interrupt per block (a block of gigabytes takes seconds),
//                 and a stopped fill gives null with error 4000 recorded.
// Neither allocates for a count below 1, for more than PTRDIFF_MAX bytes or
// for a block beyond the memory budget (membudget.h). A large block of
// numbers may be a kept one (membudget.h), as an array's element block
// (ZblArray::NewBlock, xarray.h) may; a failure of that allocation is left
// to the handler.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "membudget.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

template <class T>
T* TryNewBlock(std::int64_t n) {
    // Beyond PTRDIFF_MAX bytes the new-expression throws even in its nothrow
    // form.
    if (n <= 0 || static_cast<std::uint64_t>(n) > PTRDIFF_MAX / sizeof(T)) return nullptr;
    // A kept block costs no fresh pages, and a large block released is kept,
    // not left as a hole in the heap, when it is taken again here.
    if constexpr (std::is_arithmetic_v<T>) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(n) * sizeof(T);
        if (bytes >= kKeptBlockMin) {
            if (void* kept = TakeKeptBlock(bytes)) return static_cast<T*>(kept);
        }
    }
    if (!BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(T))) return nullptr;
    const std::new_handler previous = std::set_new_handler(nullptr);
    T* block = new (std::nothrow) T[static_cast<std::size_t>(n)];
    std::set_new_handler(previous);
    return block;
}

template <class T>
std::unique_ptr<T[]> NewWorkBlock(std::int64_t n, const char* message) {
    std::unique_ptr<T[]> block(TryNewBlock<T>(n));
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, message);
        return nullptr;
    }
    T* const p = block.get();
    if (!BlocksHearingInterrupt(
            n, [p](std::int64_t lo, std::int64_t hi) { std::fill(p + lo, p + hi, T()); })) {
        return nullptr;
    }
    return block;
}

}  // namespace zbl
