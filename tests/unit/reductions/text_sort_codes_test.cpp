// Codes of text sort keys over many texts: their order is the signed-byte
// order of the texts (the null text last), equal texts share a code, and a
// stop at any question of the code's sorts and loops ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "xsort.h"
#include "../numerics/stop_pace.h"
#include "membudget.h"
#include "sortasking.h"
#include "xstop.h"
#include "xstring.h"
#include "z4memory.h"
#include "zblerror.h"

namespace zbl {
namespace {

// Signed-byte order, a proper prefix first.
bool SignedLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<signed char>(x) < static_cast<signed char>(y);
    });
}

struct Keys {
    std::vector<std::string> text;  // "" stands for the null text
    std::vector<zblstring> keys;
    std::vector<zbllong> rows;
};

// n keys over n / 3 distinct texts (some with a byte above 0x7F), every
// 1000th the null text; rows in reverse order.
Keys MakeKeys(std::int64_t n) {
    Keys k;
    k.text.resize(static_cast<std::size_t>(n));
    k.keys.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % 1000 == 7) continue;
        const std::int64_t v = (i * 7919) % (n / 3);
        std::string t = std::to_string(v);
        if (v % 5 == 0) t += "\xc3";
        k.text[static_cast<std::size_t>(i)] = t;
        k.keys[static_cast<std::size_t>(i)] = zblstring(std::string_view(t));
    }
    k.rows.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        k.rows[static_cast<std::size_t>(i)] = static_cast<zbllong>(n - 1 - i);
    return k;
}

TEST(TextSortCodes, OrderOfTheTextsOverManySortRuns) {
    const std::int64_t n = 3 * kSortRun + 100;
    const Keys k = MakeKeys(n);
    for (const bool ascending : {true, false}) {
        std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
        EXPECT_FALSE(
            TextSortCodes(k.keys.data(), k.rows.data(), n, ascending, code.data()).stopped());
        // Sorted by code, the texts of the rows are in order; equal codes
        // hold equal texts, and the null texts come last.
        std::vector<std::int64_t> at(static_cast<std::size_t>(n));
        std::iota(at.begin(), at.end(), 0);
        std::sort(at.begin(), at.end(),
                  [&](std::int64_t a, std::int64_t b) { return code[a] < code[b]; });
        for (std::size_t i = 1; i < at.size(); ++i) {
            const std::string& a = k.text[static_cast<std::size_t>(k.rows[at[i - 1]])];
            const std::string& b = k.text[static_cast<std::size_t>(k.rows[at[i]])];
            if (code[at[i - 1]] == code[at[i]]) {
                ASSERT_EQ(a, b) << i;
            } else if (!b.empty()) {
                ASSERT_FALSE(a.empty()) << i << ": a null text before a text";
                ASSERT_TRUE(ascending ? SignedLess(a, b) : SignedLess(b, a)) << i;
            }
        }
        EXPECT_TRUE(k.text[static_cast<std::size_t>(k.rows[at.back()])].empty());
    }
    EXPECT_FALSE(globalError.isSet);
}

TEST(TextSortCodes, EveryQuestionStops) {
    const std::int64_t n = 2 * kSortRun + 100;
    const Keys k = MakeKeys(n);
    std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
    StopCounter counter;
    EXPECT_FALSE(
        TextSortCodes(k.keys.data(), k.rows.data(), n, true, code.data(), StopTest(&counter))
            .stopped());
    const std::int64_t questions = counter.asked.load();
    EXPECT_GE(questions, 6);
    for (std::int64_t stopAt = 1; stopAt <= questions; ++stopAt) {
        StopCounter stopper;
        stopper.stopAt = stopAt;
        EXPECT_TRUE(
            TextSortCodes(k.keys.data(), k.rows.data(), n, true, code.data(), StopTest(&stopper))
                .stopped())
            << "stop at question " << stopAt << " of " << questions;
        EXPECT_EQ(stopper.asked.load(), stopAt);
    }
}

// The sort of distinct texts of 107 bytes whose first 100 are alike: a
// comparison reads both texts from the string store (32 numbers' cost) and
// compares up to 101 bytes (one number's cost per 8 bytes, the longest 107
// bounding them): 32 + 107 / 8 = 45 numbers' cost. Its runs then hold
// kSortRun / 45 = 1456 texts, a question before each, and it asks as often
// per text merged: far more questions than in a sort of numbers, which
// asks per kSortRun of them. The 91 runs are merged in 7 passes of all n
// texts, and the last pass's result copied back (asked as merged): one
// loop of merging, whose share so dwarfs that of the runs that the row
// names both, or runs that never asked would pass unseen.
TEST(TextSortCodes, TextsWithALongCommonPrefixAskPerTheirCost) {
    constexpr std::int64_t n = 2 * kSortRun, perQuestion = kSortRun / 45;
    const std::string prefix(100, 'x');
    std::vector<zblstring> keys(static_cast<std::size_t>(n));
    std::vector<zbllong> rows(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        // 1000000 + a permutation of 0..n-1: distinct, in random order.
        const std::string t = prefix + std::to_string(1000000 + (i * 40503) % n);
        ASSERT_EQ(t.size(), 107u);
        keys[static_cast<std::size_t>(i)] = zblstring(std::string_view(t));
        rows[static_cast<std::size_t>(i)] = static_cast<zbllong>(i);
    }
    std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
    std::vector<PacedLoop> loops = {{"text of a sorted run", n, perQuestion}};
    for (int pass = 1; pass <= 7; ++pass)
        loops.push_back({"text merged, pass " + std::to_string(pass), n, perQuestion, "merge"});
    loops.push_back({"text copied back after the last pass", n, perQuestion, "merge"});
    ExpectPaced({{"TextSortCodes, 107-byte texts", loops, [&] {
                      StopCounter counter;
                      EXPECT_FALSE(TextSortCodes(keys.data(), rows.data(), n, true, code.data(),
                                                 StopTest(&counter))
                                       .stopped());
                      return counter.asked.load();
                  }}});
    // The codes are the texts' ranks: text 1000000 + v has rank v.
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(code[static_cast<std::size_t>(i)], static_cast<std::uint64_t>((i * 40503) % n));
}

// The merge buffers of the sorts are taken through the memory budget: with
// no room beside what the heap holds, the codes end with the refusal (and
// no buffer of the keys' size is made); with room they are complete.
TEST(TextSortCodes, MergeBufferRefusedByTheBudget) {
    const std::int64_t n = 2 * kSortRun + 100;
    const Keys k = MakeKeys(n);
    std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
    DropKeptBlocks();
    SetMemoryBudget(z4heapinuse() + 1024);
    const KernelStatus refused = TextSortCodes(k.keys.data(), k.rows.data(), n, true, code.data());
    SetMemoryBudget(0);
    EXPECT_FALSE(refused.stopped());
    EXPECT_EQ(refused.code(), kSortWorkRefused);
    const KernelStatus done = TextSortCodes(k.keys.data(), k.rows.data(), n, true, code.data());
    EXPECT_EQ(done, kFinished);
    EXPECT_FALSE(globalError.isSet);
}

}  // namespace
}  // namespace zbl
