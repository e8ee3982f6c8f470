// The string store's capacity, hash and memory, and the kept large blocks:
// each test fails on one way these go wrong that a user sees (a read that
// never ends, a read that takes minutes, memory held after it is released).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "membudget.h"
#include "xstring.h"
#include "z4memory.h"
#include "zblerror.h"

using namespace zbl;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// This thread's CPU time (s): a loaded machine stretches the wall clock
// without end, the CPU time of the work at most a few times.
double ThreadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Distinct texts like those a data file holds: "<prefix><i><suffix>".
std::vector<std::string> Texts(const char* prefix, int from, int count, const char* suffix) {
    std::vector<std::string> t;
    t.reserve(static_cast<std::size_t>(count));
    for (int i = from; i < from + count; ++i)
        t.push_back(std::string(prefix).append(std::to_string(i)).append(suffix));
    return t;
}

class MemStoreTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        DropKeptBlocks();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        SetMemoryBudget(0);
        DropKeptBlocks();
    }
};

}  // namespace

// More distinct texts than two growth steps of 65,536 (the tables grow past
// 131,072 slots), one at a time and in one reserved batch: every text gets a
// handle of its own, and interning it again finds that handle.
TEST_F(MemStoreTest, StoreHoldsMoreThan131072DistinctTexts) {
    constexpr int kCount = 140000;
    for (const bool batch : {false, true}) {
        ZblStringDatabase store;
        const std::vector<std::string> texts = Texts(batch ? "b" : "s", 0, kCount, "");
        std::vector<zblulong> handles(texts.size());
        if (batch) {
            store.reserve(kCount);
            std::vector<std::string_view> views(texts.begin(), texts.end());
            store.insert(views.data(), views.size(), handles.data());
        } else {
            for (std::size_t i = 0; i < texts.size(); ++i) handles[i] = store.insert(texts[i]);
        }
        EXPECT_FALSE(globalError.isSet);
        EXPECT_EQ(store.numstrings(), static_cast<zblulong>(kCount)) << batch;
        int wrong = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            wrong += handles[i] == 0 || store.view(handles[i]) != texts[i];
            const zblulong again = store.insert(texts[i]);
            wrong += again != handles[i];
            store.kill(again);
        }
        EXPECT_EQ(wrong, 0) << batch;
    }
}

// Texts of 9 to 16 bytes that differ in a few bytes only (time stamps with
// decimals, codes with a fixed head or tail) spread over the buckets: 100,000
// of them intern in a fraction of a second. A hash that loses some bytes of
// such texts puts them into a few buckets, and the store then takes tens of
// seconds; the inserts stop as soon as they are that slow.
TEST_F(MemStoreTest, TextsOfNineToSixteenBytesHashApart) {
    struct Set {
        const char* format;  // of 1700000000 + i, or of i
        bool stamp;
    } sets[] = {
        {"%010d.000", true},      // 1700000123.000: 14 bytes
        {"%010d.5", true},        // 12 bytes
        {"%010d", true},          // 10 bytes
        {"headtext%08d", false},  // 16 bytes, the last eight differ
        {"%08dtailtext", false},  // 16 bytes, the first eight differ
        {"x%08d", false},         // 9 bytes
        {"abcd%06dxy", false},    // 12 bytes, the middle differs
    };
    constexpr int kCount = 100000;
    constexpr double kBound = 3.0;  // seconds of CPU; quiet, about 0.05
    for (const Set& set : sets) {
        ZblStringDatabase store;
        char text[32];
        const double start = ThreadCpu();
        int done = 0;
        for (; done < kCount; ++done) {
            std::snprintf(text, sizeof text, set.format, set.stamp ? 1700000000 + done : done);
            store.insert(text);
            if (done % 5000 == 0 && ThreadCpu() - start > kBound) break;
        }
        const double took = ThreadCpu() - start;
        EXPECT_EQ(done, kCount) << set.format << ": only " << done << " texts in " << took << " s";
        EXPECT_EQ(store.numstrings(), static_cast<zblulong>(done)) << set.format;
        std::printf("100,000 texts %s: %.3f s of CPU\n", set.format, took);
    }
}

// A slab whose texts are all released goes back to the heap: after 200,000
// short texts (about 5 MB of slabs) are released, the store holds little more
// than before (its table of released slots keeps its room).
TEST_F(MemStoreTest, EmptiedSlabsAreGivenBack) {
    ZblStringDatabase store;
    // The tables of the store are at their smallest before and after.
    const zblulong warm = store.insert("warm");
    const std::uint64_t before = z4heapinuse();
    std::vector<zblulong> handles;
    for (int i = 0; i < 200000; ++i)
        handles.push_back(store.insert("slab text " + std::to_string(i)));
    const std::uint64_t full = z4heapinuse();
    EXPECT_GT(full, before + 6 * kMiB);  // texts and tables
    for (const zblulong h : handles) store.kill(h);
    const std::uint64_t after = z4heapinuse();
    EXPECT_LT(after, before + 3 * kMiB)
        << "held " << (after - before) << " bytes after the release";
    store.kill(warm);
}

// A kept block serves only a request of about its size: a released 32 MB
// block is not handed to a 16 MB array (it would hold twice the memory the
// array needs), while a 32 MB request takes it.
TEST_F(MemStoreTest, KeptBlockServesOnlyRequestsOfItsSize) {
    struct Case {
        std::uint64_t kept, asked;
        bool served;
    } cases[] = {
        {32 * kMiB, 16 * kMiB, false}, {32 * kMiB, 28 * kMiB, false}, {32 * kMiB, 32 * kMiB, true},
        {32 * kMiB, 30 * kMiB, true},  {16 * kMiB, 32 * kMiB, false},
    };
    for (const Case& c : cases) {
        DropKeptBlocks();
        void* block = ::operator new[](c.kept);
        ASSERT_TRUE(KeepBlock(block));
        void* got = TakeKeptBlock(c.asked);
        EXPECT_EQ(got != nullptr, c.served) << c.kept << " kept, " << c.asked << " asked";
        if (got != nullptr) {
            EXPECT_EQ(got, block);
            ::operator delete[](got);
        }
    }
}

// A small block counts the chunk it takes from the heap, header included:
// 10,000 blocks of 24 bytes take 32 bytes each (counting the 24 usable bytes
// alone left a quarter of the memory of small variables out of the budget).
TEST_F(MemStoreTest, SmallBlocksCountTheirWholeChunk) {
    std::vector<char*> blocks;
    blocks.reserve(10000);
    const std::uint64_t before = z4heapinuse();
    for (int i = 0; i < 10000; ++i) blocks.push_back(new char[24]);
    const std::uint64_t held = z4heapinuse() - before;
    for (char* b : blocks) delete[] b;
        // The sanitizers' heap counts the bytes asked for, without headers.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uint64_t kChunk = 24;
#else
    constexpr std::uint64_t kChunk = 32;
#endif
    EXPECT_GE(held, 10000u * kChunk) << held;
    EXPECT_LT(held, 10000u * 48) << held;
    EXPECT_LE(z4heapinuse(), before);
}
