#include "z4memory.h"

#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Under AddressSanitizer the heap is the sanitizer's, which the C library's
// figures do not see; its runtime tells the bytes it holds, and its own
// operator new and delete stay in place (they check that blocks are released
// the way they were taken).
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

bool z4memory_detail::sizeWordReadable = false;
bool z4memory_detail::askCheck = false;

namespace {

std::atomic<std::int64_t> askedBytes{0};
int askFile = -1;
constinit thread_local bool inAskCheck = false;

}  // namespace

void z4memory_detail::NoteAsked(std::uint64_t bytes) noexcept {
    askedBytes.fetch_add(static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX / 4)),
                         std::memory_order_relaxed);
}

void z4memory_detail::ResetAsked() noexcept {
    askedBytes.store(0, std::memory_order_relaxed);
}

void z4memory_detail::CheckAsked(std::size_t bytes) noexcept {
    const auto need = static_cast<std::int64_t>(bytes);
    if (askedBytes.fetch_sub(need, std::memory_order_relaxed) >= need) return;
    askedBytes.store(0, std::memory_order_relaxed);
    if (inAskCheck || askFile < 0) return;
    inAskCheck = true;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "unasked %zu\n", bytes);
    if (n > 0) (void)!::write(askFile, line, static_cast<std::size_t>(n));
    void* frames[32];
    const int depth = ::backtrace(frames, 32);
    ::backtrace_symbols_fd(frames, depth, askFile);
    inAskCheck = false;
}

namespace {

// Large blocks are backed by huge pages where the system offers them on
// request: a block of tens of megabytes then costs a few page faults instead
// of thousands, and fewer translation misses when it is walked. Only the
// whole huge pages inside the block are advised; the advice changes no
// content, and where the system refuses it nothing else changes.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void AdviseHuge(void* block, std::size_t bytes) {
    if (block == nullptr || bytes < kHugeBlockMin) return;
    char* const p = static_cast<char*>(block);
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    char* const first = p + (kHugePage - begin % kHugePage) % kHugePage;
    char* const last = p + bytes - (begin + bytes) % kHugePage;
    if (last > first) ::madvise(first, static_cast<std::size_t>(last - first), MADV_HUGEPAGE);
}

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

#ifndef Z4_SANITIZER_HEAP

// The shared total: bytes that threads have handed over from their own
// counts (a thread's count may be negative when it releases blocks another
// thread took).
std::atomic<std::int64_t> heldShared{0};
// A thread counts in two plain thread-local numbers (counting costs no
// lock): the bytes it may still take, and the bytes it may still release,
// before it hands its count over; each is kHeapCountStep after a hand-over
// and only goes down, so that a count is one subtraction and a sign test.
// The thread's bytes not yet in the shared total are releaseRoom -
// takeRoom. Both start at 0, so that a thread's first count takes the slow
// path, which arranges the hand-over at the thread's exit (so a thread
// that never strays far still leaves no bytes behind).
constinit thread_local std::int64_t takeRoom = 0;
constinit thread_local std::int64_t releaseRoom = 0;
constinit thread_local bool armedHere = false;
constinit thread_local std::uint64_t allocationsHere = 0;

// Bytes of heap chunks (not mapped ones) released since the heap was last
// trimmed: the thread's own since its last hand-over, and the shared total.
// Released chunks below one that lives on stay resident until the heap is
// trimmed, unseen by the count.
std::atomic<std::int64_t> heapReleasedShared{0};
constinit thread_local std::int64_t heapReleasedHere = 0;

pthread_key_t exitKey;
pthread_once_t exitKeyOnce = PTHREAD_ONCE_INIT;

void HandOver() {
    heldShared.fetch_add(releaseRoom - takeRoom, std::memory_order_relaxed);
    takeRoom = kHeapCountStep;
    releaseRoom = kHeapCountStep;
    if (heapReleasedHere != 0) {
        heapReleasedShared.fetch_add(heapReleasedHere, std::memory_order_relaxed);
        heapReleasedHere = 0;
    }
}

// A thread that ends hands over what it still counts.
void AtThreadExit(void*) {
    HandOver();
}

void MakeExitKey() {
    pthread_key_create(&exitKey, AtThreadExit);
}

[[gnu::noinline]] void HandOverStep() {
    if (!armedHere) {
        armedHere = true;
        takeRoom += kHeapCountStep;
        releaseRoom += kHeapCountStep;
        pthread_once(&exitKeyOnce, MakeExitKey);
        // Any value but null makes the key's destructor run at thread exit.
        pthread_setspecific(exitKey, &armedHere);
    }
    HandOver();
}

inline void CountTaken(std::int64_t bytes) {
    takeRoom -= bytes;
    if (takeRoom < 0) [[unlikely]]
        HandOverStep();
}

inline void CountReleased(std::int64_t bytes) {
    releaseRoom -= bytes;
    if (releaseRoom < 0) [[unlikely]]
        HandOverStep();
}

// The bytes a block takes from the heap: its whole chunk, the usable bytes
// and the allocator's header, so that a million small blocks count what
// they occupy (a block of 24 usable bytes takes 32). The C library's
// allocator keeps the chunk's size in the word before the block (the low
// three bits are flags); reading it costs one load where
// malloc_usable_size costs a call. The layout is checked once against
// malloc_usable_size (usable = chunk - 8, or chunk - 16 for a mapped
// chunk); where it does not hold (another allocator), the usable size plus
// one word is counted.
enum class ChunkWord : int { kUnknown, kReadable, kUnreadable };
constinit ChunkWord chunkWord = ChunkWord::kUnknown;

using z4memory_detail::SizeWord;

std::size_t HeaderChunkBytes(const void* block) {
    return SizeWord(block) & ~std::size_t{7};
}

bool HeaderMatches(void* block) {
    if (block == nullptr) return false;
    const std::size_t word = SizeWord(block);
    const std::size_t mapped = (word & 2) != 0 ? 2 * sizeof(std::size_t) : sizeof(std::size_t);
    return HeaderChunkBytes(block) == ::malloc_usable_size(block) + mapped;
}

[[gnu::noinline]] std::int64_t ChunkBytesSlow(void* block) {
    if (chunkWord == ChunkWord::kUnknown) {
        // A small block, a larger one and a mapped one.
        bool readable = true;
        for (const std::size_t n : {std::size_t{24}, std::size_t{1000}, std::size_t{1} << 22}) {
            void* probe = std::malloc(n);
            readable = readable && HeaderMatches(probe);
            std::free(probe);
        }
        chunkWord = readable ? ChunkWord::kReadable : ChunkWord::kUnreadable;
        z4memory_detail::sizeWordReadable = readable;
        if (readable) return static_cast<std::int64_t>(HeaderChunkBytes(block));
    }
    return static_cast<std::int64_t>(::malloc_usable_size(block) + sizeof(std::size_t));
}

inline std::int64_t ChunkBytes(void* block) {
    if (z4memory_detail::sizeWordReadable) [[likely]]
        return static_cast<std::int64_t>(HeaderChunkBytes(block));
    return ChunkBytesSlow(block);
}

void* Taken(void* block) {
    if (block != nullptr) CountTaken(ChunkBytes(block));
    return block;
}

// A chunk's bytes that stay in the heap once it is released: none for a
// mapped chunk (given back to the system at once).
inline std::int64_t HeapBytesOfWord(std::size_t word) {
    return (word & 2) != 0 ? 0 : static_cast<std::int64_t>(word & ~std::size_t{7});
}

// After this many bytes of heap chunks were released, a block that takes
// new pages trims the heap first.
constexpr std::int64_t kTrimAfterReleased = std::int64_t{4} << 20;

// Takes a block of kNewPagesWatchMin bytes or more with take(bytes). When
// the block is new memory (a mapped chunk, or the heap grew for it) and
// enough heap chunks were released since the last trim, the heap is
// trimmed before the block is first written: the released chunks that lie
// below blocks that live on would otherwise stay resident beside it, and the
// process would hold far more than the count.
template <class Take>
void* TakeWatched(std::size_t bytes, Take take) {
    if (bytes < kNewPagesWatchMin || !z4memory_detail::sizeWordReadable) return take(bytes);
    void* const top = ::sbrk(0);
    void* block = take(bytes);
    if (block == nullptr) return nullptr;
    const bool fresh = (SizeWord(block) & 2) != 0 || ::sbrk(0) != top;
    if (fresh && heapReleasedShared.load(std::memory_order_relaxed) + heapReleasedHere >=
                     kTrimAfterReleased) {
        heapReleasedShared.store(0, std::memory_order_relaxed);
        heapReleasedHere = 0;
        ::malloc_trim(0);
    }
    return block;
}

// operator new as the standard describes it: the new-handler is called
// while there is one and the allocation fails; without one, bad_alloc.
// take(bytes) returns a block or null.
template <class Take>
void* NewWith(std::size_t bytes, Take take) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* block = TakeWatched(bytes, take)) {
            ++allocationsHere;
            AdviseHuge(block, bytes);
            return Taken(block);
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// Blocks below this size are counted inline; from it on they are watched
// for new pages (TakeWatched) and advised as huge pages.
static_assert(kNewPagesWatchMin <= kHugeBlockMin);

[[gnu::noinline]] void* CountedNewSlow(std::size_t bytes) {
    return NewWith(bytes, [](std::size_t n) { return std::malloc(n); });
}

// A small block granted, where the fast path cannot count it.
[[gnu::noinline]] void* CountedSmallSlow(void* block) {
    ++allocationsHere;
    return Taken(block);
}

// A block whose count took the thread's count past its step.
[[gnu::noinline]] void* TakenHandingOver(void* block) {
    HandOverStep();
    return block;
}

// The common case inline: a small block the heap grants at once, counted in
// a load of its size word and a subtraction; everything else out of line.
inline void* CountedNew(std::size_t bytes) {
    if (bytes > kUnaskedMin && z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::CheckAsked(bytes);
    if (bytes - 1 < kNewPagesWatchMin - 1) [[likely]] {
        void* block = std::malloc(bytes);
        if (block != nullptr && z4memory_detail::sizeWordReadable) [[likely]] {
            ++allocationsHere;
            takeRoom -= static_cast<std::int64_t>(HeaderChunkBytes(block));
            if (takeRoom < 0) [[unlikely]]
                return TakenHandingOver(block);
            return block;
        }
        if (block != nullptr) return CountedSmallSlow(block);
    }
    return CountedNewSlow(bytes);
}

void* CountedNewAligned(std::size_t bytes, std::align_val_t alignment) {
    if (bytes > kUnaskedMin && z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::CheckAsked(bytes);
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return NewWith(bytes, [align](std::size_t n) {
        void* block = nullptr;
        return ::posix_memalign(&block, align, n) == 0 ? block : nullptr;
    });
}

[[gnu::noinline]] void CountedDeleteSlow(void* block) noexcept {
    if (z4memory_detail::sizeWordReadable) heapReleasedHere += HeapBytesOfWord(SizeWord(block));
    CountReleased(ChunkBytes(block));
    std::free(block);
}

// A block whose release took the thread's count past its step.
[[gnu::noinline]] void FreeHandingOver(void* block) noexcept {
    HandOverStep();
    std::free(block);
}

// The common case inline: the size word read, a subtraction, and free.
inline void CountedDelete(void* block) noexcept {
    if (block == nullptr) return;
    if (!z4memory_detail::sizeWordReadable) [[unlikely]] {
        CountedDeleteSlow(block);
        return;
    }
    const std::size_t word = SizeWord(block);
    heapReleasedHere += HeapBytesOfWord(word);
    releaseRoom -= static_cast<std::int64_t>(word & ~std::size_t{7});
    if (releaseRoom < 0) [[unlikely]] {
        FreeHandingOver(block);
        return;
    }
    std::free(block);
}

#endif  // Z4_SANITIZER_HEAP

}  // namespace

void z4armaskcheck(const char* file) {
    if (file == nullptr) {
        z4memory_detail::askCheck = false;
        if (askFile >= 0) ::close(askFile);
        askFile = -1;
        return;
    }
    if (*file == '\0') return;
    askFile = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (askFile < 0) return;
    // The test knows the check reached the engine.
    (void)!::write(askFile, "armed\n", 6);
    // The stack walker loads its library at its first use: not inside a check.
    void* frames[2];
    (void)::backtrace(frames, 2);
    // The sanitizers' allocator takes the place of the counted blocks: the
    // check records in the normal build only.
#ifndef Z4_SANITIZER_HEAP
    z4memory_detail::askCheck = true;
#endif
}

void z4trimheap() {
#ifndef Z4_SANITIZER_HEAP
    if (z4memory_detail::sizeWordReadable) ::malloc_trim(0);
#endif
}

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

#ifdef Z4_SANITIZER_HEAP

std::uint64_t z4heapinuse() {
    return static_cast<std::uint64_t>(__sanitizer_get_current_allocated_bytes());
}

std::uint64_t z4allocations() {
    return 0;
}

void* z4malloc(std::size_t bytes) {
    void* block = std::malloc(bytes);
    AdviseHuge(block, bytes);
    return block;
}

void* z4calloc(std::size_t count, std::size_t size) {
    void* block = std::calloc(count, size);
    if (block != nullptr) AdviseHuge(block, count * size);
    return block;
}

void z4free(void* block) {
    std::free(block);
}

std::size_t z4memory_detail::UsableBytesSlow(const void* block) {
    return ::malloc_usable_size(const_cast<void*>(block));
}

#else

std::uint64_t z4heapinuse() {
    const std::int64_t here = releaseRoom - takeRoom;
    const std::int64_t held = heldShared.load(std::memory_order_relaxed) + here;
    return held > 0 ? static_cast<std::uint64_t>(held) : 0;
}

std::uint64_t z4allocations() {
    return allocationsHere;
}

void* z4malloc(std::size_t bytes) {
    if (bytes > kUnaskedMin && z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::CheckAsked(bytes);
    void* block = TakeWatched(bytes, [](std::size_t n) { return std::malloc(n); });
    AdviseHuge(block, bytes);
    return Taken(block);
}

void* z4calloc(std::size_t count, std::size_t size) {
    if (count * size > kUnaskedMin && z4memory_detail::askCheck) [[unlikely]]
        z4memory_detail::CheckAsked(count * size);
    // calloc's product is checked by calloc itself; a product that wraps is
    // not watched.
    const std::size_t bytes = size != 0 && count > SIZE_MAX / size ? 0 : count * size;
    void* block =
        TakeWatched(bytes, [count, size](std::size_t) { return std::calloc(count, size); });
    if (block != nullptr) AdviseHuge(block, count * size);
    return Taken(block);
}

void z4free(void* block) {
    CountedDelete(block);
}

std::size_t z4memory_detail::UsableBytesSlow(const void* block) {
    return ::malloc_usable_size(const_cast<void*>(block));
}

#endif

}  // namespace zbl

#ifndef Z4_SANITIZER_HEAP

// The engine's operator new and delete: the C library's heap, counted.
void* operator new(std::size_t bytes) {
    return zbl::CountedNew(bytes);
}
void* operator new[](std::size_t bytes) {
    return zbl::CountedNew(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return zbl::CountedNew(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return zbl::CountedNew(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return zbl::CountedNewAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return zbl::CountedNewAligned(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return zbl::CountedNewAligned(bytes, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
    try {
        return zbl::CountedNewAligned(bytes, alignment);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block) noexcept {
    zbl::CountedDelete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    zbl::CountedDelete(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    zbl::CountedDelete(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    zbl::CountedDelete(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    zbl::CountedDelete(block);
}

#endif  // Z4_SANITIZER_HEAP
