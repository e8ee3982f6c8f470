// The memory budget: the largest total of heap memory the engine may hold.
//
// Every block the engine takes from the heap is counted (z4memory.h). Every
// block whose size comes from the data (array blocks of any size, texts,
// work areas of kernels) is checked against the budget before it is
// allocated: a request that would take the count beyond the budget is
// refused, and the caller records error 1 "No memory" and goes on, instead
// of an allocation that the system grants on credit and the out-of-memory
// killer ends.
//
// The budget is the setting "maxmemory" (in MiB) read at start-up; without
// it, half the physical memory the process may use.
//
// For tests only: refusing the k-th counted block of a statement. When the
// environment variable ZBL_REFUSE_BLOCK names a file at start-up, every
// top-level statement reads a whole number k from that file as it starts
// (a missing file or anything but a number means 0), and the k-th request
// that the statement puts to the budget (BlockFitsBudget) is refused as if
// the budget were full; the count restarts with the next statement, and
// requests between statements (the script text's scan) are never refused.
// A statement that ran with k > 0 writes "0 <requests it made>" back to the
// file as it ends, so that the test knows whether the k-th request came.
// Without the variable at start-up nothing is read and nothing is refused
// beyond the budget.
//
// The same file may instead say "i<k>": then nothing is refused, and the
// interrupt flag is raised (RaiseInterrupt, xstop.h) at the k-th question
// of the flag asked (NoteStopQuestion, from any thread) from the start of
// the statement that read it to the end of its script, so that the
// question itself finds it raised, as if the signal had come just before
// it. The count runs on through the script's later statements (a trailing
// line end is one too), since a signal may come at any moment until the
// answer. As the script ends (ScriptEnds), "0 <questions asked> <those
// the statement that read it asked>" is written back. A test so stops a
// statement at each of its check points in turn, with no timing. The
// question hook is set only when the variable names a file: without it a
// question costs its one relaxed load, as before.
#pragma once

#include <atomic>
#include <cstdint>

#include "z4memory.h"

// Under another allocator: the count reads glibc's size word before each
// block only after a probe at the first counted block has found that layout
// (z4memory.h). Where the probe fails (an allocator preloaded in glibc's
// place), a block counts its malloc_usable_size plus one word, so the
// budget holds as closely as that allocator reports. valgrind also puts its
// own operator new and delete in place of the engine's: there only the
// blocks of z4malloc and z4calloc are counted, so a block of operator new
// is refused only when it alone exceeds the budget. memcheck reports the
// probe's read; tools/valgrind.supp suppresses it. The sanitizer builds
// count what their allocator reports as held.

namespace zbl {

namespace membudget_detail {
// The budget in bytes; 0 until set or first asked for.
extern std::uint64_t budget;
std::uint64_t DefaultBudget();
// The test switch: true while a statement with a refusal to inject runs.
extern std::atomic<bool> refusing;
// True when this request is the one to refuse.
bool RefuseThisRequest() noexcept;
}  // namespace membudget_detail

// The budget in bytes.
inline std::uint64_t MemoryBudget() {
    if (membudget_detail::budget == 0) membudget_detail::budget = membudget_detail::DefaultBudget();
    return membudget_detail::budget;
}
// Sets the budget in bytes; 0 restores the default.
void SetMemoryBudget(std::uint64_t bytes);
// Sets the budget from the text of the "maxmemory" setting (a whole number of
// MiB, at least 1); anything else keeps the default. Returns true when taken.
bool SetMemoryBudgetFromSetting(const char* mebibytes);

// The script reserve: the top kScriptReserve bytes of the budget (an eighth
// of a smaller budget) are kept for the tokens of the script texts
// (ScriptBlockFitsBudget), so that data that fills the budget never leaves a
// short script (a free, an assignment of a number to a known name) without
// the memory for its text. What a script takes of the reserve comes back
// when its tokens are released at its end. New names are held for good and
// stay out of the reserve, like data.
inline constexpr std::uint64_t kScriptReserve = std::uint64_t{128} << 10;
inline std::uint64_t ScriptReserve() {
    const std::uint64_t limit = MemoryBudget();
    return limit / 8 < kScriptReserve ? limit / 8 : kScriptReserve;
}

// True when a block of bytes may be allocated now: the heap held with it
// stays within the budget less the script reserve. Kept blocks (below) are
// given back before a request is refused, and the text blocks whose release
// an interrupt put off (xstring.h, releaseBlock) are released.
bool BlockFitsAfterDroppingKept(std::uint64_t bytes, std::uint64_t limit);
inline bool BlockFitsBudget(std::uint64_t bytes) {
    if (membudget_detail::refusing.load(std::memory_order_relaxed) &&
        membudget_detail::RefuseThisRequest()) [[unlikely]]
        return false;
    const std::uint64_t limit = MemoryBudget() - ScriptReserve();
    if ((bytes <= limit && z4heapinuse() <= limit - bytes) ||
        BlockFitsAfterDroppingKept(bytes, limit)) {
        z4noteasked(bytes);
        return true;
    }
    return false;
}
// The same for the interpreter's script texts and names: the whole budget,
// the reserve included.
inline bool ScriptBlockFitsBudget(std::uint64_t bytes) {
    if (membudget_detail::refusing.load(std::memory_order_relaxed) &&
        membudget_detail::RefuseThisRequest()) [[unlikely]]
        return false;
    const std::uint64_t limit = MemoryBudget();
    if ((bytes <= limit && z4heapinuse() <= limit - bytes) ||
        BlockFitsAfterDroppingKept(bytes, limit)) {
        z4noteasked(bytes);
        return true;
    }
    return false;
}

// The test switch (above): ArmRefusalSwitch reads ZBL_REFUSE_BLOCK once at
// start-up (and ZBL_UNASKED_BLOCKS, the file of the check for blocks made
// without asking, z4memory.h, ZBL_STOP_GAPS, the file of the recorder of
// gaps between the interrupt's questions, z4proc.h, and ZBL_TEXT_RELEASES,
// the record of text releases after an interrupt, xstring.h, which
// StatementStarts writes); StatementStarts and StatementEnds bracket each
// top-level statement. All three do nothing unless a variable was set.
void ArmRefusalSwitch();
void StatementStarts();
void StatementEnds() noexcept;
// The end of a script that the client sent, before its answer: the
// interrupt switch's count ends here.
void ScriptEnds() noexcept;

// Kept blocks: a large block of plain numbers released by one statement is
// kept to serve the next request of about its size, which then costs no
// fresh pages from the system (a fresh large block is mapped page by page
// as it is first written). At most kKeptBlocks are kept, each of at least
// kKeptBlockMin bytes; kept blocks count as held memory and are given back
// as soon as a request would otherwise be refused.
inline constexpr std::uint64_t kKeptBlockMin = std::uint64_t{8} << 20;
inline constexpr int kKeptBlocks = 2;
// Keeps a block that was taken with operator new[] (or new T[] of a
// trivially destructible T) when it is large; false when it is not kept and
// the caller releases it.
bool KeepBlock(void* block) noexcept;
// A kept block of at least bytes (and at most an eighth more), or null. The
// caller owns it and releases it with operator delete[] (or delete[]).
void* TakeKeptBlock(std::uint64_t bytes) noexcept;
// Gives every kept block (the kept work space included) back to the heap,
// and the heap's free pages back to the system: the blocks may lie below
// blocks that live on.
void DropKeptBlocks() noexcept;

// The kept work space: one block of a kernel's work space (the matrix
// product's packing space) kept from one call to the next, so that the
// next call costs no fresh pages; it counts as held memory and is given
// back with the kept blocks. TakeKeptWorkSpace hands the block over when it
// holds at least bytes and otherwise gives it back to the heap and returns
// null; KeepWorkSpace keeps a block taken with operator new[] (or new T[] of
// a trivially destructible T), giving back the one kept before.
void* TakeKeptWorkSpace(std::uint64_t bytes) noexcept;
void KeepWorkSpace(void* block) noexcept;

// The bytes the allocator holds for a block taken with operator new or
// operator new[] (a kept block included): at least the bytes asked for, often
// a little more. block must be the address the allocation returned.
inline std::uint64_t BlockUsableBytes(const void* block) noexcept {
    return z4usablebytes(block);
}

}  // namespace zbl
