// The sort that asks a stop test between pieces: the same order as
// std::sort for every length around the run and merge boundaries, and no
// question for a range of one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "sortasking.h"

namespace zbl {
namespace {

TEST(SortAsking, GivesTheOrderOfStdSort) {
    std::mt19937 gen(5u);
    std::uniform_int_distribution<int> value(0, 999);  // many ties
    const std::int64_t lengths[] = {0,
                                    1,
                                    2,
                                    kSortRun - 1,
                                    kSortRun,
                                    kSortRun + 1,
                                    2 * kSortRun,
                                    3 * kSortRun + 5,
                                    5 * kSortRun + 7};
    for (const std::int64_t n : lengths) {
        // Pairs (value, position): a total order, so std::sort's result is
        // the only one.
        std::vector<std::pair<int, std::int64_t>> a(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = {value(gen), i};
        std::vector<std::pair<int, std::int64_t>> ref = a;
        std::sort(ref.begin(), ref.end());
        StopCounter counter;
        std::vector<std::pair<int, std::int64_t>> buffer(
            static_cast<std::size_t>(SortBufferSize(n)));
        EXPECT_FALSE(
            SortAsking(a.data(), n, std::less<>(), StopTest(&counter), buffer.data()).stopped())
            << n;
        EXPECT_EQ(a, ref) << n;
        if (n <= kSortRun) {
            EXPECT_EQ(counter.asked.load(), 0) << n;
        } else {
            EXPECT_GE(counter.asked.load(), (n + kSortRun - 1) / kSortRun) << n;
        }
    }
}

// Every element a merge pass moves counts, whether merged or copied as the
// tail of a run: a sorted input, whose runs are mostly copied, asks once
// per kSortRun elements moved too. 2^k runs take k merge passes (and a
// final copy when k is odd), each moving all n elements.
TEST(SortAsking, AsksPerRunOfElementsMovedAlsoOnSortedInput) {
    for (const int passes : {3, 4}) {
        const std::int64_t runs = std::int64_t{1} << passes;
        const std::int64_t n = runs * kSortRun;
        for (const bool sorted : {true, false}) {
            std::vector<std::int64_t> a(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i)
                a[static_cast<std::size_t>(i)] = sorted ? i : (i * 7919) % n;
            std::vector<std::int64_t> buffer(a.size());
            StopCounter counter;
            EXPECT_FALSE(SortAsking(a.data(), n, std::less<>(), StopTest(&counter), buffer.data())
                             .stopped());
            EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
            const std::int64_t moved = n * (passes + (passes % 2 == 1 ? 1 : 0));
            // Before each run's sort, then once per kSortRun elements moved.
            EXPECT_GE(counter.asked.load(), runs + moved / kSortRun)
                << passes << " passes, sorted " << sorted;
        }
    }
}

TEST(SortAsking, DescendingComparator) {
    std::vector<double> a(3 * kSortRun + 11);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<double>((i * 7919) % 100003);
    std::vector<double> ref = a;
    std::sort(ref.begin(), ref.end(), std::greater<>());
    std::vector<double> buffer(a.size());
    EXPECT_FALSE(SortAsking(a.data(), static_cast<std::int64_t>(a.size()), std::greater<>(), {},
                            buffer.data())
                     .stopped());
    EXPECT_EQ(a, ref);
}

}  // namespace
}  // namespace zbl
