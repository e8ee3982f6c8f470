// The invariant between an array's shape and its block: the block holds at
// least the shape's count of elements. Asserted where blocks are copied or
// handed over and where whole-block loops start; a broken pair ends the
// process instead of reading and writing beyond the block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../common/invariant_checks.h"
#include "membudget.h"
#include "xarray.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Kept blocks are reused for requests up to an eighth smaller, so a block of
// this many doubles serves one of kSmaller.
constexpr zbllong kLarge = 2 << 20;
constexpr zbllong kSmaller = kLarge - kLarge / 16;

TEST(ArrayBlock, FreshBlocksHoldTheirShape) {
    globalError.Clear();
    EXPECT_TRUE(ZblArray<double>().BlockHoldsShape());  // no block
    for (const ZblIndex& shape :
         {ZblIndex(1), ZblIndex(2), ZblIndex(3, 5), ZblIndex(7, 1, 9), ZblIndex(1000, 3)}) {
        EXPECT_TRUE(ZblArray<double>(shape).BlockHoldsShape()) << shape.total64();
        EXPECT_TRUE(ZblArray<zbllong>(shape).BlockHoldsShape()) << shape.total64();
        EXPECT_TRUE(ZblArray<zblmask>(shape).BlockHoldsShape()) << shape.total64();
        // Texts have a destructor: their blocks start after new[]'s count.
        EXPECT_TRUE(ZblArray<zblstring>(shape).BlockHoldsShape()) << shape.total64();
    }
    ZblArray<zblstring> t(3, 4);
    t.scalar(zblstring("x"));
    EXPECT_TRUE(t.BlockHoldsShape());
    EXPECT_EQ(globalError.isSet, 0);
}

// A kept block may be larger than the shape that takes it; the copy of such
// an array passes.
TEST(ArrayBlock, AKeptBlockLargerThanItsShapeHoldsIt) {
    globalError.Clear();
    DropKeptBlocks();
    const double* kept = nullptr;
    {
        ZblArray<double> big(kLarge);
        kept = big.getptr();
    }
    ZblArray<double> a(kSmaller);
    ASSERT_EQ(a.getptr(), kept) << "the kept block was not reused";
    EXPECT_TRUE(a.BlockHoldsShape());
    const ZblArray<double> copy(a);
    EXPECT_EQ(copy.size(), kSmaller);
    DropKeptBlocks();
    EXPECT_EQ(globalError.isSet, 0);
}

// A shape set beyond the block (setdim without the new block a caller owes)
// is caught by every whole-block path before it reads or writes.
TEST(ArrayBlockDeathTest, ShapeBeyondItsBlockIsCaught) {
    ZBL_SKIP_WITHOUT_CHECKS();
    const char* kMessage = "invariant broken: .*BlockHoldsShape\\(\\)";
    ZblArray<double> x(2, 2);
    ZblArray<double> y(2, 2);
    x.setdim(ZblIndex(64, 64));
    const std::vector<std::pair<std::string, std::function<void()>>> paths = {
        {"copy", [&] { const ZblArray<double> c(x); }},
        {"assignment", [&] { y = x; }},
        {"move", [&] { y = std::move(x); }},
        {"transform", [&] { x.transform([](double v) { return v + 1; }); }},
        {"zip", [&] { y.tfunctt(x, [](double a, double b) { return a + b; }); }},
        {"reshape", [&] { x.reshape(ZblIndex(4096)); }},
        {"fill", [&] { x.fill(1.0); }},
    };
    for (const auto& [name, run] : paths) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), kMessage);
    }
    x.setdim(ZblIndex(2, 2));

    ZblArray<zblstring> t(2, 2);
    t.setdim(ZblIndex(100, 100));
    EXPECT_EXIT(ZblArray<zblstring>{t}, testing::ExitedWithCode(1), kMessage);
    t.setdim(ZblIndex(2, 2));
}

}  // namespace
