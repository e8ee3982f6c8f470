#include <gtest/gtest.h>

#include <cstdint>

#include "membudget.h"
#include "xarray.h"
#include "xblock.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Sets a budget for one test and restores the default afterwards.
class Budget : public testing::Test {
  protected:
    void SetUp() override { globalError.Clear(); }
    void TearDown() override {
        SetMemoryBudget(0);
        globalError.Clear();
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

TEST_F(Budget, SmallBlocksPassLargeOnesAreMeasured) {
    SetMemoryBudget(64 * kMiB);
    EXPECT_TRUE(BlockFitsBudget(kBudgetSmallBlock - 1));
    EXPECT_TRUE(BlockFitsBudget(4 * kMiB));
    EXPECT_FALSE(BlockFitsBudget(65 * kMiB));
    EXPECT_FALSE(BlockFitsBudget(UINT64_MAX));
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
    ZblArray<double> d(3, 3);
    d.matrix(2000, 2000, nullptr);
    EXPECT_EQ(d.shape()(0), 3);
    EXPECT_TRUE(d.hasdata());
    EXPECT_EQ(globalError.code, kErrNoMemory);
}

TEST_F(Budget, KernelBlocksBeyondTheBudgetAreNull) {
    SetMemoryBudget(16 * kMiB);
    EXPECT_EQ(TryNewBlock<double>(4'000'000), nullptr);
    EXPECT_EQ(NewBlock<double>(4'000'000, "kernel: no memory"), nullptr);
    EXPECT_EQ(globalError.code, kErrNoMemory);
    EXPECT_NE(NewBlock<double>(1000, "kernel: no memory"), nullptr);
}
