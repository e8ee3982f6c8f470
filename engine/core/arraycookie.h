// The array cookie: where new T[n] keeps n for a T with a destructor.
//
// delete[] of such a block reads the element count from a cookie that the
// compiler places before the elements. Two places rely on its layout, and
// both go through this header: PiecewiseBlock (xpiecewise.h) writes it, so
// that a block whose elements were made piece by piece is released by
// delete[] as new T[n] would have made it, and ZblArray::BlockCapacity
// (xarray.h) finds the allocation's start behind it. A T without a
// destructor has no cookie: the block is the allocation.
//
// The layout is that of the generic Itanium C++ ABI (g++ and clang on x86-64
// and AArch64): the cookie is the larger of sizeof(size_t) and alignof(T)
// bytes, the count in its last size_t. The 32-bit ARM ABI keeps the element
// size there as well, and other ABIs differ: the build stops on them rather
// than release blocks with a wrong count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if !defined(__GXX_ABI_VERSION) || defined(__arm__)
#error "array cookie: only the generic Itanium C++ ABI's layout is known"
#endif

namespace zbl::array_cookie {

// Bytes between the allocation's start and the first element.
template <class T>
inline constexpr std::size_t kBytes = std::is_trivially_destructible_v<T>
                                          ? 0
                                          : std::max(sizeof(std::size_t), alignof(T));

// The start of the allocation of a block that new T[] returned.
template <class T>
const void* AllocationOf(const T* block) noexcept {
    return reinterpret_cast<const char*>(block) - kBytes<T>;
}

// The elements of an allocation of kBytes<T> + n * sizeof(T) bytes taken
// with operator new[] as new T[n] takes it (the aligned form for a T aligned
// beyond the default), with n written into the cookie; the caller makes the
// n elements before delete[] may release the block.
template <class T>
T* BlockOf(void* allocation, std::size_t n) noexcept {
    char* const start = static_cast<char*>(allocation);
    if constexpr (kBytes < T >> 0) std::memcpy(start + kBytes<T> - sizeof n, &n, sizeof n);
    return reinterpret_cast<T*>(start + kBytes<T>);
}

// Whether the count may be read from a block that new T[] made: clang's
// AddressSanitizer poisons that cookie and reports any read of it, so code
// that reads it for speed only (the bulk release of texts) takes its plain
// path in such a build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCountReadable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCountReadable = false;
#else
inline constexpr bool kCountReadable = true;
#endif
#else
inline constexpr bool kCountReadable = true;
#endif

// The count in the cookie of a block of a T with a destructor.
template <class T>
std::size_t CountOf(const T* block) noexcept {
    static_assert(kBytes<T> > 0, "a T without a destructor has no cookie");
    std::size_t n = 0;
    std::memcpy(&n, reinterpret_cast<const char*>(block) - sizeof n, sizeof n);
    return n;
}

}  // namespace zbl::array_cookie
