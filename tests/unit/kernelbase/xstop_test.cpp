// The kernels' side of the interrupt: the status a stoppable kernel returns,
// the stop tests (never, the flag, a counter) and the block loop that asks
// one between blocks of work.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <utility>
#include <vector>

#include "xstop.h"

namespace zbl {
namespace {

using Blocks = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The blocks ForEachStopBlock hands to its body, in order.
KernelStatus RecordBlocks(std::int64_t n, StopTest stop, Blocks& blocks) {
    blocks.clear();
    return ForEachStopBlock(n, stop,
                            [&](std::int64_t lo, std::int64_t hi) { blocks.emplace_back(lo, hi); });
}

// The first `count` blocks of kStopBlock over [0, n), the last one cut at n.
Blocks ExpectedBlocks(std::int64_t n, std::int64_t count) {
    Blocks blocks;
    for (std::int64_t k = 0; k < count; ++k)
        blocks.emplace_back(k * kStopBlock, std::min(n, (k + 1) * kStopBlock));
    return blocks;
}

TEST(KernelStatus, FinishedStoppedAndCodes) {
    static_assert(!kFinished.stopped() && kFinished.code() == 0);
    static_assert(kStopped.stopped() && kStopped.code() == 0);
    static_assert(KernelStatus() == kFinished && KernelStatus(0) == kFinished);
    static_assert(KernelStatus::Stopped() == kStopped);
    static_assert(StoppedIf(true) == kStopped && StoppedIf(false) == kFinished);
    static_assert(!(kStopped == kFinished));
    // A kernel's own code: finished, not stopped, and told apart from
    // another code and from the plain statuses.
    constexpr KernelStatus failed(3);
    static_assert(!failed.stopped() && failed.code() == 3);
    static_assert(!(failed == kFinished) && !(failed == kStopped) && !(failed == KernelStatus(4)));
    // Codes beyond 32 bits (an index into a large array) are kept whole.
    constexpr std::int64_t big = std::int64_t{5} << 40;
    static_assert(KernelStatus(big).code() == big);
    // The same at run time, where a kernel builds its status.
    const std::int64_t codes[] = {0, 1, -1, big};
    for (const std::int64_t code : codes) {
        const KernelStatus s(code);
        EXPECT_FALSE(s.stopped()) << code;
        EXPECT_EQ(s.code(), code);
    }
}

TEST(StopTest, NeverFlagAndCounter) {
    EXPECT_FALSE(StopTest()());
    // The flag: read at every question, not once.
    InterruptFlag flag{0};
    const StopTest onFlag(&flag);
    EXPECT_FALSE(onFlag());
    flag = 1;
    EXPECT_TRUE(onFlag());
    flag = 0;
    EXPECT_FALSE(onFlag());
    // The counter: counts every question and says stop from stopAt on.
    StopCounter counter;
    counter.stopAt = 3;
    const StopTest counted(&counter);
    const bool answers[] = {counted(), counted(), counted(), counted()};
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_TRUE(answers[2]);
    EXPECT_TRUE(answers[3]);
    EXPECT_EQ(counter.asked.load(), 4);
    // stopAt 0: counts, never stops.
    StopCounter never;
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(StopTest(&never)());
    EXPECT_EQ(never.asked.load(), 5);
}

// Every index once, in order, in whole blocks but the last; a question
// between two blocks and none before the first.
TEST(ForEachStopBlock, VisitsEveryIndexOnceInBlocks) {
    const std::int64_t sizes[] = {
        0, 1, kStopBlock - 1, kStopBlock, kStopBlock + 1, 2 * kStopBlock, 3 * kStopBlock + 5};
    for (const std::int64_t n : sizes) {
        StopCounter counter;
        Blocks blocks;
        EXPECT_EQ(RecordBlocks(n, StopTest(&counter), blocks), kFinished) << n;
        const std::int64_t count = (n + kStopBlock - 1) / kStopBlock;
        EXPECT_EQ(blocks, ExpectedBlocks(n, count)) << n;
        EXPECT_EQ(counter.asked.load(), count > 0 ? count - 1 : 0) << n;
    }
}

// A stop test that says stop at its k-th question stops the loop after
// exactly k blocks (the question before block k + 1), for every k.
TEST(ForEachStopBlock, StopAtTheKthQuestionRunsKBlocks) {
    const std::int64_t blocks = 5;
    const std::int64_t n = blocks * kStopBlock - 7;
    for (std::int64_t k = 1; k <= blocks; ++k) {
        StopCounter counter;
        counter.stopAt = k;
        Blocks done;
        const KernelStatus status = RecordBlocks(n, StopTest(&counter), done);
        // There are only blocks - 1 questions: a stop from the last one on
        // is never heard.
        const bool heard = k < blocks;
        EXPECT_EQ(status, StoppedIf(heard)) << k;
        EXPECT_EQ(done, ExpectedBlocks(n, heard ? k : blocks)) << k;
        EXPECT_EQ(counter.asked.load(), heard ? k : blocks - 1) << k;
    }
}

// The interrupt flag raised before the loop: the first block runs (nothing
// is asked before it), then the loop stops; one block asks nothing at all.
TEST(ForEachStopBlock, RaisedFlagStopsAfterTheFirstBlock) {
    InterruptFlag flag{1};
    Blocks done;
    EXPECT_EQ(RecordBlocks(3 * kStopBlock, StopTest(&flag), done), kStopped);
    EXPECT_EQ(done, ExpectedBlocks(3 * kStopBlock, 1));
    EXPECT_EQ(RecordBlocks(kStopBlock, StopTest(&flag), done), kFinished);
    EXPECT_EQ(done, ExpectedBlocks(kStopBlock, 1));
}

// The pacer asks once more than kStopBlock elements were counted since the
// last question, and starts counting afresh after it.
TEST(StopPacer, AsksOncePastABlockOfWork) {
    StopCounter counter;
    StopPacer pacer{StopTest(&counter)};
    EXPECT_FALSE(pacer.Ask(kStopBlock));
    EXPECT_EQ(counter.asked.load(), 0);
    EXPECT_FALSE(pacer.Ask(1));
    EXPECT_EQ(counter.asked.load(), 1);
    EXPECT_FALSE(pacer.Ask(kStopBlock - 1));
    EXPECT_EQ(counter.asked.load(), 1);
    counter.stopAt = 2;
    EXPECT_TRUE(pacer.Ask(2));
    EXPECT_EQ(counter.asked.load(), 2);
    // One step larger than a block is asked at once.
    StopCounter big;
    StopPacer once{StopTest(&big)};
    EXPECT_FALSE(once.Ask(3 * kStopBlock));
    EXPECT_EQ(big.asked.load(), 1);
}

}  // namespace
}  // namespace zbl
