// The sort's work areas are held memory under the budget: a sort whose result
// fits but whose work areas do not is refused with error 1 before they are
// taken, so the heap never goes beyond the budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "membudget.h"
#include "xarray.h"
#include "z4memory.h"
#include "zblerror.h"

using namespace zbl;

TEST(SortBudget, WorkAreasBeyondTheBudgetAreRefused) {
    constexpr zbllong kRows = 1'000'000;  // 8 MB; the value sort needs 4 MB more
    ZblArray<double> x(kRows);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (zbllong i = 0; i < kRows; ++i) x[i] = u(gen);
    ZblArray<zbllong> up(1);
    up[0] = 1;
    // Ties shown (a -0 beside a +0) take the row sort, 28 bytes a row.
    ZblArray<double> ties(x);
    ties[0] = 0.0;
    ties[1] = -0.0;
    struct Case {
        const ZblArray<double>* data;
        std::uint64_t room;  // bytes beyond the result
        bool sorted;
    } cases[] = {
        {&x, 2 << 20, false},
        {&x, 16 << 20, true},
        {&ties, 12 << 20, false},
        {&ties, 48 << 20, true},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        DropKeptBlocks();
        const std::uint64_t result = std::uint64_t{kRows} * sizeof(double);
        SetMemoryBudget(z4heapinuse() + result + c.room);
        const ZblArray<double> r = c.data->sortvec(up);
        EXPECT_EQ(globalError.isSet && globalError.code == kErrNoMemory, !c.sorted) << c.room;
        if (c.sorted) {
            bool ordered = r.hasdata();
            for (zbllong i = 1; ordered && i < kRows; ++i) ordered = r[i - 1] <= r[i];
            EXPECT_TRUE(ordered) << c.room;
        }
        SetMemoryBudget(0);
    }
    globalError.Clear();
}
