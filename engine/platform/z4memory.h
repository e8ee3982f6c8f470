// Memory figures of the machine and of the process, and the counted heap.
//
// Every block the engine takes from the heap is counted: the global
// operator new and delete of the engine are replaced by counting ones (in
// every build but the sanitizer builds, whose allocator keeps its own
// figures), and blocks the engine takes with the C allocation functions go
// through z4malloc, z4calloc and z4free. The count is kept per thread and
// added to the shared total in steps of at most kHeapCountStep bytes, so
// that an allocation costs no locked instruction.
//
// Blocks of kHugeBlockMin bytes or more (from operator new in every build but
// the sanitizer builds, and from z4malloc and z4calloc in all) are advised to
// the system as huge-page memory: where it offers huge pages on request, such
// a block is faulted in a few 2 MiB pages instead of thousands of small ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zbl {

// A thread's count reaches the shared total once it is this many bytes off.
inline constexpr std::int64_t kHeapCountStep = std::int64_t{64} << 10;

// Blocks from this size on are advised as huge-page memory.
inline constexpr std::size_t kHugeBlockMin = std::size_t{4} << 20;

// A block from this size on that takes new pages (a mapped chunk, or one for
// which the heap grew) first trims the heap when a few megabytes of heap
// chunks were released since the last trim: released chunks below blocks
// that live on stay resident otherwise, unseen by the count, and the new
// block would come on top of them.
inline constexpr std::size_t kNewPagesWatchMin = std::size_t{1} << 20;

// Gives the free pages inside the heap back to the system: a large block
// released below one that lives on leaves a hole that stays resident,
// unseen by the count, until then.
void z4trimheap();

// Physical memory the process may use in bytes: the machine's physical
// memory, or the memory limit of the process's control group when that is
// lower. 0 when it cannot be told.
std::uint64_t z4physicalmemory();

// Bytes of heap memory the engine holds now (allocated and not released):
// the heap chunks of the counted blocks (usable bytes and the allocator's
// header), exact for the calling thread's own
// blocks and within kHeapCountStep per other thread; in a sanitizer build,
// the bytes the sanitizer's allocator holds.
std::uint64_t z4heapinuse();

// Number of blocks the calling thread has taken with operator new (0 in a
// sanitizer build). A figure for benchmarks.
std::uint64_t z4allocations();

// malloc, calloc and free whose blocks are counted in z4heapinuse. A block
// taken with z4malloc or z4calloc is released with z4free only.
void* z4malloc(std::size_t bytes);
void* z4calloc(std::size_t count, std::size_t size);
void z4free(void* block);

// The check for blocks made without asking the memory budget (a test
// switch): once armed, every block above kUnaskedMin bytes taken through
// the counted allocation must be covered by bytes the budget granted before
// it (z4noteasked); the grants not yet used up are reset by z4resetasked
// (as each statement starts). A block not covered is recorded in the file:
// a line "unasked <bytes>", then the call stack, one frame a line. In a
// sanitizer build the sanitizer's allocation hook sees the blocks.
inline constexpr std::size_t kUnaskedMin = std::size_t{64} << 10;
// Arms the check when file is not null (nor empty), writing "armed" as the
// first line; null disarms it.
void z4armaskcheck(const char* file);

namespace z4memory_detail {
extern bool askCheck;
void NoteAsked(std::uint64_t bytes) noexcept;
void ResetAsked() noexcept;
void CheckAsked(std::size_t bytes) noexcept;
}  // namespace z4memory_detail

// Bytes the budget granted (nothing when the check is not armed).
inline void z4noteasked(std::uint64_t bytes) noexcept {
    if (z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::NoteAsked(bytes);
}
inline void z4resetasked() noexcept {
    if (z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::ResetAsked();
}

namespace z4memory_detail {
// True once the C library's allocator is known to keep a block's chunk size
// in the word before the block (checked against malloc_usable_size at the
// first counted allocation; never in a sanitizer build).
extern bool sizeWordReadable;
// The size word before a block. The address goes through an empty asm, so
// that the compiler does not take the read for one outside the block.
inline std::size_t SizeWord(const void* block) {
    const char* p = static_cast<const char*>(block);
    asm("" : "+r"(p));
    std::size_t word;
    std::memcpy(&word, p - sizeof word, sizeof word);
    return word;
}
std::size_t UsableBytesSlow(const void* block);
}  // namespace z4memory_detail

// The bytes the heap holds usable for a block taken with operator new,
// z4malloc or z4calloc (at least the bytes asked for): the allocator's size
// word read in one load where its layout is known (the chunk less its
// header: one word, two for a mapped chunk), else malloc_usable_size. Inline:
// the array checks ask it on every whole-block operation.
inline std::size_t z4usablebytes(const void* block) {
    if (z4memory_detail::sizeWordReadable) [[likely]] {
        const std::size_t word = z4memory_detail::SizeWord(block);
        return (word & ~std::size_t{7}) - ((word & 2) != 0 ? 2 : 1) * sizeof(std::size_t);
    }
    return z4memory_detail::UsableBytesSlow(block);
}

}  // namespace zbl
