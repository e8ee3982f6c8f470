#include "membudget.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "xstop.h"
#include "xstring.h"
#include "z4proc.h"

#include "zblassert.h"

namespace zbl {

namespace membudget_detail {

std::uint64_t budget = 0;

std::uint64_t DefaultBudget() {
    const std::uint64_t physical = z4physicalmemory();
    // Without a figure, no limit beyond what the allocator grants.
    return physical > 0 ? physical / 2 : UINT64_MAX;
}

std::atomic<bool> refusing{false};

namespace {
// The file that names k, when the switch is armed; empty otherwise.
std::string refuseFile;
// The request to refuse (1-based) and the requests the statement made.
std::atomic<std::int64_t> refuseAt{0};
std::atomic<std::int64_t> requests{0};
// True when every request after the k-th is refused as well, as a full
// budget refuses them.
std::atomic<bool> refuseRest{false};
}  // namespace

namespace {
// The question of the interrupt flag at which the switch raises it
// (1-based; 0: none), and the questions asked since the statement that read
// it started, to the end of its script. Worker threads ask too, so both are
// atomics.
std::atomic<std::int64_t> interruptAt{0};
std::atomic<std::int64_t> questions{0};
// The questions asked when the statement that read the switch ended (-1
// before that).
std::int64_t statementQuestions = -1;
// True when the gap recorder is armed as well: every question goes on to it.
bool recordingGaps = false;

// The question hook while the switch is armed (xstop.h).
void InterruptSwitchQuestion() noexcept {
    if (const std::int64_t k = interruptAt.load(std::memory_order_relaxed); k != 0) {
        if (questions.fetch_add(1, std::memory_order_relaxed) + 1 == k) RaiseInterrupt();
    }
    // Last, so that the optimiser makes it a jump and the recorder still
    // sees the question's own frame as its caller.
    if (recordingGaps) z4notestopquestion();
}
}  // namespace

bool RefuseThisRequest() noexcept {
    const std::int64_t n = requests.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::int64_t k = refuseAt.load(std::memory_order_relaxed);
    return n == k || (n > k && refuseRest.load(std::memory_order_relaxed));
}

}  // namespace membudget_detail

void ArmRefusalSwitch() {
    const char* file = z4getenv("ZBL_REFUSE_BLOCK");
    membudget_detail::refuseFile = file != nullptr ? file : "";
    if (const char* unasked = z4getenv("ZBL_UNASKED_BLOCKS")) z4armaskcheck(unasked);
    if (const char* releases = z4getenv("ZBL_TEXT_RELEASES")) ArmTextReleaseRecord(releases);
    if (const char* gaps = z4getenv("ZBL_STOP_GAPS")) {
        z4armstopgaps(gaps);
        membudget_detail::recordingGaps = true;
        stopQuestionHook.store(&z4notestopquestion, std::memory_order_relaxed);
    }
    // The interrupt at a chosen question needs every question counted; the
    // hook passes them on to the gap recorder when that is armed too.
    if (!membudget_detail::refuseFile.empty())
        stopQuestionHook.store(&membudget_detail::InterruptSwitchQuestion,
                               std::memory_order_relaxed);
}

// The file may also say "k+": the k-th request and every later one of the
// statement are refused, as a budget that is full from the k-th on refuses
// them; or "i<k>": the interrupt is raised at the k-th question of the flag.
void StatementStarts() {
    using namespace membudget_detail;
    z4resetasked();
    WriteTextReleaseRecord();
    if (refuseFile.empty()) return;
    // An interrupt count runs on to the end of its script.
    if (interruptAt.load(std::memory_order_relaxed) != 0) return;
    long long k = 0;
    bool rest = false;
    long long stopAt = 0;
    if (std::FILE* f = std::fopen(refuseFile.c_str(), "r")) {
        const int first = std::fgetc(f);
        if (first == 'i') {
            if (std::fscanf(f, "%lld", &stopAt) != 1 || stopAt < 0) stopAt = 0;
        } else {
            std::ungetc(first, f);
            if (std::fscanf(f, "%lld", &k) != 1 || k < 0) k = 0;
            rest = k > 0 && std::fgetc(f) == '+';
        }
        std::fclose(f);
    }
    refuseAt = k;
    refuseRest = rest;
    requests.store(0, std::memory_order_relaxed);
    refusing = k > 0;
    questions.store(0, std::memory_order_relaxed);
    statementQuestions = -1;
    interruptAt.store(stopAt, std::memory_order_relaxed);
}

namespace {
// The test learns whether the k-th request (or question) came: "0 <made>",
// for questions "0 <made> <made by the statement that read the switch>".
void WriteBackCount(std::int64_t made, std::int64_t byStatement = -1) {
    if (std::FILE* f = std::fopen(membudget_detail::refuseFile.c_str(), "w")) {
        if (byStatement < 0) {
            std::fprintf(f, "0 %lld\n", static_cast<long long>(made));
        } else {
            std::fprintf(f, "0 %lld %lld\n", static_cast<long long>(made),
                         static_cast<long long>(byStatement));
        }
        std::fclose(f);
    }
}
}  // namespace

void StatementEnds() noexcept {
    using namespace membudget_detail;
    refusing = false;
    if (interruptAt.load(std::memory_order_relaxed) != 0 && statementQuestions < 0)
        statementQuestions = questions.load();
    if (refuseAt == 0) return;
    WriteBackCount(requests.load());
    refuseAt = 0;
}

void ScriptEnds() noexcept {
    using namespace membudget_detail;
    if (interruptAt.exchange(0, std::memory_order_relaxed) == 0) return;
    const std::int64_t made = questions.load();
    WriteBackCount(made, statementQuestions < 0 ? made : statementQuestions);
}

namespace {

struct Kept {
    void* block = nullptr;
    std::uint64_t bytes = 0;  // usable size
};
// Guarded by keptMutex: kernels on worker threads make and release arrays too.
std::mutex keptMutex;
Kept kept[kKeptBlocks];
int keptNext = 0;           // the slot the next kept block goes to (the oldest)
void* keptSpace = nullptr;  // the kept work space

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
    void* dropped[kKeptBlocks + 1] = {};
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        for (int i = 0; i < kKeptBlocks; ++i) {
            dropped[i] = kept[i].block;
            kept[i] = Kept{};
        }
        dropped[kKeptBlocks] = std::exchange(keptSpace, nullptr);
    }
    bool any = false;
    for (void* block : dropped) {
        any = any || block != nullptr;
        ::operator delete[](block);
    }
    if (any) z4trimheap();
}

void* TakeKeptWorkSpace(std::uint64_t bytes) noexcept {
    void* block = nullptr;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        block = std::exchange(keptSpace, nullptr);
    }
    if (block == nullptr || BlockUsableBytes(block) >= bytes) return block;
    ::operator delete[](block);
    return nullptr;
}

void KeepWorkSpace(void* block) noexcept {
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        std::swap(block, keptSpace);
    }
    ::operator delete[](block);
}

bool BlockFitsAfterDroppingKept(std::uint64_t bytes, std::uint64_t limit) {
    if (bytes > limit) return false;
    ReleaseDeferredTextsForRequest();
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
