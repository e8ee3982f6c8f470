#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/error_record_test.h"
#include "membudget.h"
#include "xarray.h"
#include "xblock.h"
#include "xstring.h"
#include "z4memory.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Sets a budget for one test and restores the default afterwards.
class Budget : public zbl_test::ErrorRecordTest {
  protected:
    void TearDown() override {
        ErrorRecordTest::TearDown();
        SetMemoryBudget(0);
    }
};

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

}  // namespace

TEST_F(Budget, SettingTextIsAWholeNumberOfMebibytes) {
    struct Case {
        const char* text;
        bool taken;
        std::uint64_t bytes;
    } cases[] = {
        {"256", true, 256 * kMiB},
        {"1", true, kMiB},
        {"64 ", true, 64 * kMiB},
        {"0", false, 0},
        {"-5", false, 0},
        {"12x", false, 0},
        {"", false, 0},
        {" 5", false, 0},
        {"99999999999999999999", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SetMemoryBudget(0);
        const std::uint64_t before = MemoryBudget();
        EXPECT_EQ(SetMemoryBudgetFromSetting(c.text), c.taken) << (c.text ? c.text : "null");
        EXPECT_EQ(MemoryBudget(), c.taken ? c.bytes : before) << (c.text ? c.text : "null");
    }
}

TEST_F(Budget, DefaultIsAPartOfPhysicalMemory) {
    SetMemoryBudget(0);
    EXPECT_GT(MemoryBudget(), 0u);
}

TEST_F(Budget, EveryBlockIsMeasured) {
    SetMemoryBudget(64 * kMiB);
    EXPECT_TRUE(BlockFitsBudget(4 * kMiB));
    EXPECT_FALSE(BlockFitsBudget(65 * kMiB));
    EXPECT_FALSE(BlockFitsBudget(UINT64_MAX));

    // With the budget a little above what is held, small array blocks and
    // texts beyond it are refused too, and a small one within it passes.
    SetMemoryBudget(z4heapinuse() + 64 * 1024);
    ZblArray<double> refused(20000);  // 160 kB
    EXPECT_FALSE(refused.hasdata());
    EXPECT_EQ(globalError.code, kErrNoMemory);
    globalError.Clear();
    ZblArray<double> passes(100);
    EXPECT_TRUE(passes.hasdata());
    EXPECT_FALSE(globalError.isSet);
    const zblstring text(std::string(200000, 'q'));
    EXPECT_TRUE(text.zblisnull());
    EXPECT_EQ(globalError.code, kErrNoMemory);
}

// The calling thread's own small blocks are counted to the byte, each with
// its whole heap chunk (usable bytes and one header word), across many
// hand-overs of the thread's count to the shared total, and in both
// directions.
TEST_F(Budget, SmallBlocksOfThisThreadAreCountedExactly) {
    constexpr int kBlocks = 20000;  // about 0.6 MB: several hand-overs each way
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    const std::uint64_t before = z4heapinuse();
    std::uint64_t chunks = 0;
    for (int i = 0; i < kBlocks; ++i) {
        const std::size_t bytes = 1 + static_cast<std::size_t>(i % 5) * 40;
        void* b = i % 2 == 0 ? ::operator new(bytes) : static_cast<void*>(new char[bytes]);
        blocks.push_back(b);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' heap counts the bytes asked for.
        chunks += bytes;
#else
        chunks += ::malloc_usable_size(b) + sizeof(std::size_t);
#endif
    }
    EXPECT_EQ(z4heapinuse(), before + chunks);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0) {
            ::operator delete(blocks[i]);
        } else {
            delete[] static_cast<char*>(blocks[i]);
        }
    }
    EXPECT_EQ(z4heapinuse(), before);
}

TEST_F(Budget, HeldBytesFollowBlocksOfEveryThread) {
    constexpr std::uint64_t kBlock = 8 * kMiB;
    const std::uint64_t before = z4heapinuse();
    void* block = ::operator new(kBlock);
    EXPECT_GE(z4heapinuse(), before + kBlock);
    ::operator delete(block);
    EXPECT_LT(z4heapinuse(), before + kBlock);

    // Blocks taken by one thread and released by another: the count is
    // exact once the thread has ended, whatever its share was.
    std::vector<char*> blocks;
    std::thread([&blocks] {
        for (int i = 0; i < 100; ++i) blocks.push_back(new char[1000]);
        blocks.push_back(new char[kBlock]);
    }).join();
    const std::uint64_t held = z4heapinuse();
    EXPECT_GE(held, before + kBlock + 100 * 1000);
    for (char* b : blocks) delete[] b;
    blocks.clear();
    blocks.shrink_to_fit();
    EXPECT_LE(z4heapinuse(), held - kBlock - 100 * 1000);

    // A thread that never strays far from its start leaves its bytes too.
    const std::uint64_t noSmall = z4heapinuse();
    std::thread([&blocks] {
        for (int i = 0; i < 10; ++i) blocks.push_back(new char[1000]);
    }).join();
    EXPECT_GE(z4heapinuse(), noSmall + 10 * 1000);
    for (char* b : blocks) delete[] b;
    blocks.clear();

    // Texts in the store are held memory.
    const std::uint64_t noText = z4heapinuse();
    const zblstring text(std::string(3 * kMiB, 'w'));
    EXPECT_GE(z4heapinuse(), noText + 3 * kMiB);
}

TEST_F(Budget, ArraysBeyondTheBudgetRecordNoMemoryAndHoldNoBlock) {
    SetMemoryBudget(16 * kMiB);
    // 4 million doubles: 32 MB.
    ZblArray<double> a(2000, 2000);
    EXPECT_FALSE(a.hasdata());
    EXPECT_EQ(globalError.code, kErrNoMemory);
    globalError.Clear();

    // Within the budget the block is made; once the budget is lower than
    // the block, a copy of it is refused.
    ZblArray<double> b(1000, 1000);  // 8 MB
    ASSERT_TRUE(b.hasdata());
    EXPECT_FALSE(globalError.isSet);
    SetMemoryBudget(4 * kMiB);
    ZblArray<double> c(b);
    EXPECT_FALSE(c.hasdata());
    EXPECT_EQ(globalError.code, kErrNoMemory);
    globalError.Clear();

    // matrix() leaves the array as it was.
    SetMemoryBudget(16 * kMiB);
    ZblArray<double> d(3, 3);
    d.matrix(2000, 2000, nullptr);
    EXPECT_EQ(d.shape()(0), 3);
    EXPECT_TRUE(d.hasdata());
    EXPECT_EQ(globalError.code, kErrNoMemory);
}

TEST_F(Budget, KernelBlocksBeyondTheBudgetAreNull) {
    SetMemoryBudget(16 * kMiB);
    EXPECT_EQ(TryNewBlock<double>(4'000'000), nullptr);
    EXPECT_EQ(NewWorkBlock<double>(4'000'000, "kernel: no memory"), nullptr);
    EXPECT_EQ(globalError.code, kErrNoMemory);
    EXPECT_NE(NewWorkBlock<double>(1000, "kernel: no memory"), nullptr);
}

TEST_F(Budget, LargeReleasedBlocksServeTheNextRequestOfTheirSize) {
    constexpr zbllong kCount = 2'000'000;  // 16 MB
    DropKeptBlocks();
    const double* first = nullptr;
    {
        ZblArray<double> a(kCount);
        ASSERT_TRUE(a.hasdata());
        for (zbllong i = 0; i < kCount; ++i) a[i] = 7;
        first = a.getptr();
    }
    // The same block, with fresh elements; a kept block is held memory.
    const std::uint64_t held = z4heapinuse();
    ZblArray<double> b(kCount);
    EXPECT_EQ(b.getptr(), first);
    EXPECT_EQ(z4heapinuse(), held);
    bool zero = true;
    for (zbllong i = 0; i < kCount; ++i) zero = zero && b[i] == 0;
    EXPECT_TRUE(zero);

    // A request the kept blocks would push beyond the budget drops them.
    { ZblArray<double> c(kCount); }
    SetMemoryBudget(z4heapinuse() + 20 * kMiB);
    ZblArray<double> d(2 * kCount);
    EXPECT_TRUE(d.hasdata());
    EXPECT_FALSE(globalError.isSet);
    // A block of another size is not served by a kept one.
    const double* kept = nullptr;
    {
        ZblArray<double> e(kCount);
        kept = e.getptr();
    }
    SetMemoryBudget(0);
    ZblArray<double> f(kCount + kCount / 4);
    EXPECT_NE(f.getptr(), nullptr);
    EXPECT_NE(f.getptr(), kept);
    DropKeptBlocks();
}

// The flags of the mapping that holds address a, from /proc/self/smaps.
std::string MappingFlags(std::uintptr_t a) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(' ') < 40) {
            inside = a >= from && a < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(HugeBlocks, LargeCountedBlocksAreAdvisedAsHugePages) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    // A whole huge page inside each large block is advised ("hg" among its flags).
    for (const std::size_t bytes : {kHugeBlockMin, 3 * kHugeBlockMin + 12345}) {
        void* block = z4malloc(bytes);
        ASSERT_NE(block, nullptr);
        const auto inner = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
        EXPECT_NE(MappingFlags(inner).find(" hg"), std::string::npos) << bytes;
        z4free(block);
    }
    void* calloced = z4calloc(kHugeBlockMin / 8, 8);
    ASSERT_NE(calloced, nullptr);
    const auto inner = (reinterpret_cast<std::uintptr_t>(calloced) + kHuge - 1) & ~(kHuge - 1);
    EXPECT_NE(MappingFlags(inner).find(" hg"), std::string::npos);
    z4free(calloced);
}

TEST_F(Budget, TheTopOfTheBudgetIsKeptForScriptTexts) {
    // With 4 MiB left above the heap: a request, and whether data and
    // script texts get it. The reserve is 128 KiB (an eighth of a budget
    // below 1 MiB).
    struct Case {
        std::uint64_t request;
        bool data, script;
    } cases[] = {
        {3 * kMiB, true, true},
        {4 * kMiB - 200 * 1024, true, true},
        {4 * kMiB - 100 * 1024, false, true},
        {4 * kMiB - 1024, false, true},
        {4 * kMiB + 1024, false, false},
    };
    for (const Case& c : cases) {
        SetMemoryBudget(z4heapinuse() + 4 * kMiB);
        EXPECT_EQ(ScriptReserve(), std::uint64_t{128} << 10);
        EXPECT_EQ(BlockFitsBudget(c.request), c.data) << c.request;
        EXPECT_EQ(ScriptBlockFitsBudget(c.request), c.script) << c.request;
    }
    SetMemoryBudget(512 * 1024);
    EXPECT_EQ(ScriptReserve(), std::uint64_t{64} << 10);
}

// The check for blocks made without asking (z4memory.h): a large block that
// no grant covers is recorded; one that a grant covers is not, and a grant
// covers only as many bytes as it granted.
TEST(UnaskedBlockCheck, RecordsExactlyTheBlocksNoGrantCovers) {
    const std::string file =
        ::testing::TempDir() + "zbl_unasked_unit_" + std::to_string(::getpid());
    std::remove(file.c_str());
    zbl::z4armaskcheck(file.c_str());
    auto read = [&file] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    constexpr std::size_t kBig = std::size_t{1} << 20;
    // Calls of the allocation function itself, which no compiler leaves out.
    auto block = [](std::size_t bytes) { ::operator delete[](::operator new[](bytes)); };
    zbl::z4resetasked();
    block(kBig);  // unasked
    ASSERT_TRUE(zbl::BlockFitsBudget(kBig));
    block(kBig);  // covered by the grant
    block(kBig);  // the grant is used up
    block(1000);  // below the check's size
    zbl::z4armaskcheck(nullptr);
    const std::string record = read();
    std::remove(file.c_str());
    ASSERT_TRUE(record.starts_with("armed\n")) << record;
    std::size_t unasked = 0;
    for (std::size_t at = 0; (at = record.find("unasked 1048576\n", at)) != std::string::npos; ++at)
        ++unasked;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' allocator takes the place of the counted blocks: there
    // the check is armed but records nothing (it runs in the normal build).
    EXPECT_EQ(unasked, 0u) << record;
#else
    EXPECT_EQ(unasked, 2u) << record;
#endif
    EXPECT_EQ(record.find("unasked 1000\n"), std::string::npos) << record;
}
