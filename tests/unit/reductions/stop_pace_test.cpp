// The pace of the stop questions of the reductions (the method of
// tests/unit/numerics/stop_pace_test.cpp): the commands ask the interrupt's
// stop test, whose questions the question hook counts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../numerics/stop_pace.h"
#include "reduce_helpers.h"
#include "xreal.h"
#include "xstop.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

class StopPaceReductions : public ErrorFixture {};

// mknn of m estimation rows among n distinct points on a line with k = n:
// every point is a candidate, and place a of a row scans the n - a slots
// not yet settled, asking once more than kStopBlock were counted (a
// question every kStopBlock + n slots or sooner).
TEST_F(StopPaceReductions, NeighboursAskWithinARow) {
    constexpr zbllong n = 4096, m = 8;
    std::vector<double> xs(n), es(m);
    for (zbllong i = 0; i < n; ++i) xs[i] = static_cast<double>((i * 7919) % n);
    for (zbllong i = 0; i < m; ++i) es[i] = 0.5 + static_cast<double>(i) * 500.0;
    const ZblNumber<double> x = Col<double>(xs), e = Col<double>(es);
    ExpectPaced({{"mknn, " + std::to_string(m) + " rows among " + std::to_string(n) + ", k = n",
                  {{"slot scanned for a place", m * n * (n + 1) / 2, kStopBlock + n}},
                  [&] {
                      return QuestionsOf([&] {
                          const ZblNumber<zbllong> r = x.mknn(n, e);
                          EXPECT_EQ(r.dimension(0), m);
                          EXPECT_EQ(r.dimension(1), n);
                      });
                  }}});
}

// bindata of n rows of one column with q columns of values: the sums
// (n (1 + q) elements) are cleared a question per kStopBlock, and each row
// of the summing pass counts 1 + p + q elements, asked once more than
// kStopBlock were counted (a question every kStopBlock + 1 + p + q or
// sooner).
TEST_F(StopPaceReductions, BinningAsksByTheWidthOfItsRows) {
    constexpr zbllong n = 4096, q = 256;
    std::vector<double> xs(n), ys(n * q);
    for (zbllong i = 0; i < n; ++i) xs[i] = static_cast<double>(i % 100) + 0.5;
    for (zbllong e = 0; e < n * q; ++e) ys[e] = static_cast<double>(e % 7);
    const ZblNumber<double> x = Col<double>(xs), one = Col<double>({1}), zero = Col<double>({0}),
                            y = Make<double>(Ext{n, q, 1, 1, 1, 1, 1, 1}, ys);
    ExpectPaced(
        {{"bindata, " + std::to_string(n) + " rows, " + std::to_string(q) + " value columns",
          {{"sum cleared", n * (1 + q), kStopBlock},
           {"element of a row summed", n * (2 + q), kStopBlock + 2 + q}},
          [&] {
              return QuestionsOf([&] {
                  ZblNumber<zbllong> xb;
                  ZblNumber<double> yb;
                  x.bindata(one, zero, &y, &xb, &yb);
                  EXPECT_EQ(yb.dimension(0), n);
                  EXPECT_EQ(yb.dimension(1), 1 + q);
              });
          }}});
}

}  // namespace

namespace {

// The plain reductions along a line: a long line is reduced in pieces of
// kStopBlock elements (the running values carried over) and the lines of
// a matrix reduced along its second dimension a row at a time; one pacer
// counts the pieces and asks once more than kStopBlock elements were
// counted (every kStopBlock + piece or sooner). Each row checks the result
// against its closed form.
TEST_F(StopPaceReductions, LinesAskPerBlockOfElements) {
    constexpr zbllong n = 32 * kStopBlock, rows = 64, inner = n / rows, m = 1024;
    std::vector<double> ones(n, 1.0), index(n);
    for (zbllong i = 0; i < n; ++i) index[i] = static_cast<double>(i);
    const ZblNumber<double> col = Col<double>(ones),
                            wide = Make<double>(Ext{inner, rows, 1, 1, 1, 1, 1, 1}, index);
    index.resize(m * m);
    ZblReal<double> square(Make<double>(Ext{m, m, 1, 1, 1, 1, 1, 1}, index));
    ExpectPaced({
        {"sum of a column of " + std::to_string(n),
         {{"element summed", n, 2 * kStopBlock}},
         [&] {
             return QuestionsOf(
                 [&] { EXPECT_EQ(Values(col.sum(0, nullptr)), std::vector<double>{double{n}}); });
         }},
        // The running sums of ones: 1, 2, ..., n.
        {"cumsum of a column of " + std::to_string(n),
         {{"running sum", n, 2 * kStopBlock}},
         [&] {
             return QuestionsOf([&] {
                 const std::vector<double> v = Values(col.cumsum(0, nullptr));
                 ASSERT_EQ(static_cast<zbllong>(v.size()), n);
                 for (zbllong i = 0; i < n; ++i) ASSERT_EQ(v[i], static_cast<double>(i + 1)) << i;
             });
         }},
        // x[i, j] = j inner + i: the largest of a row is that of the last
        // column, (rows - 1) inner + i.
        {"maximum along the rows of " + std::to_string(inner) + " x " + std::to_string(rows),
         {{"element compared", (rows - 1) * inner, kStopBlock + inner}},
         [&] {
             return QuestionsOf([&] {
                 const std::vector<double> v = Values(wide.maximum(1, nullptr));
                 ASSERT_EQ(static_cast<zbllong>(v.size()), inner);
                 for (zbllong i = 0; i < inner; ++i)
                     ASSERT_EQ(v[i], static_cast<double>((rows - 1) * inner + i)) << i;
             });
         }},
        // Its positions along the rows: every row's largest is in the last
        // column, position rows (1-based).
        {"maxind along the rows of " + std::to_string(inner) + " x " + std::to_string(rows),
         {{"element compared", (rows - 1) * inner, kStopBlock + inner}},
         [&] {
             return QuestionsOf([&] {
                 const std::vector<zbllong> v = Values(wide.maxind(1, nullptr));
                 ASSERT_EQ(static_cast<zbllong>(v.size()), inner);
                 for (zbllong i = 0; i < inner; ++i) ASSERT_EQ(v[i], rows) << i;
             });
         }},
        // The medians of m short columns (the kernel asks nothing within a
        // column this short): a question once kStopBlock elements were
        // handed to it, every kStopBlock + m or sooner. Column j holds
        // j m + i: its median (an even count: the mean of the middle two)
        // is j m + (m - 1) / 2.
        {"median of " + std::to_string(m) + " columns of " + std::to_string(m),
         {{"element of a column", m * m, kStopBlock + m}},
         [&] {
             return QuestionsOf([&] {
                 const std::vector<double> v = Values(square.median(0));
                 ASSERT_EQ(static_cast<zbllong>(v.size()), m);
                 for (zbllong j = 0; j < m; ++j)
                     ASSERT_EQ(v[j], static_cast<double>(j * m) + (m - 1) / 2.0) << j;
             });
         }},
    });
}

// conv of n data rows in bins 0 .. n - 1 (one column, y all 1) with a
// kernel of m rows at the offsets 0 .. m - 1 (weights 1), mirrored: a data
// row spreads over the m kernel rows, the offset 0 making one update of
// q + 1 = 2 cells and every other offset two images of 2, and a question
// comes once 4 kStopBlock updates were counted (every 4 kStopBlock + 4 m
// or sooner). A cell c at least m - 1 from either end of the grid receives
// 2 m - 1.
TEST_F(StopPaceReductions, ConvolutionAsksPerBlockOfUpdates) {
    constexpr zbllong n = 65536, m = 32;
    std::vector<zbllong> bins(n), offsets(m);
    for (zbllong i = 0; i < n; ++i) bins[i] = i;
    for (zbllong k = 0; k < m; ++k) offsets[k] = k;
    const ZblNumber<double> y = Col<double>(std::vector<double>(n, 1.0)),
                            wy = Col<double>(std::vector<double>(m, 1.0));
    const ZblNumber<zbllong> x = Col<zbllong>(bins), wx = Col<zbllong>(offsets),
                             sym = Col<zbllong>({0});
    ExpectPaced({{"conv, " + std::to_string(n) + " rows, a kernel of " + std::to_string(m),
                  {{"cell update", n * (2 + 4 * (m - 1)), 4 * kStopBlock + 4 * m}},
                  [&] {
                      return QuestionsOf([&] {
                          ZblNumber<zbllong> xc, flags;
                          ZblNumber<double> yc;
                          y.conv(x, wx, wy, &sym, &xc, &yc, &flags);
                          const std::vector<double> v = Values(yc);
                          ASSERT_EQ(static_cast<zbllong>(v.size()), n);
                          for (zbllong c = m - 1; c <= n - m; ++c)
                              ASSERT_EQ(v[c], static_cast<double>(2 * m - 1)) << c;
                      });
                  }}});
}

// The heap sort of the row sort: sortvec of an n x 2 matrix by its first
// column, whose n keys are 0, 1, ..., n - 1 (b) or the same with the last
// one made n - 2 (c). Both take the trial radix sort of the codes and its
// scan for ties (the first 64 keys hold none, and the tie of c lies at the
// end of the order, so both scans run through); c then refills the items
// (n / kStopBlock - 1 questions) and heap sorts them: n / 2 + n - 1 steps,
// a question per kStopBlock of them. c's questions less b's are the refill's
// and the heap sort's.
TEST_F(StopPaceReductions, HeapSortOfTiedKeysAsksPerBlockOfSteps) {
    constexpr zbllong n = zbllong{1} << 20;
    std::vector<double> v(static_cast<std::size_t>(2 * n));
    for (zbllong i = 0; i < n; ++i) v[i] = v[n + i] = static_cast<double>(i);
    const ZblNumber<double> b = Make<double>(Ext{n, 2, 1, 1, 1, 1, 1, 1}, v);
    v[n - 1] = static_cast<double>(n - 2);
    const ZblNumber<double> c = Make<double>(Ext{n, 2, 1, 1, 1, 1, 1, 1}, v);
    ZblArray<zbllong> keys(1, 1);
    keys[0] = 1;
    ExpectPaced({{"sortvec of " + std::to_string(n) + " rows by keys with one tie",
                  {{"step of the heap sort", n / 2 + n - 1, kStopBlock}},
                  [&] {
                      const std::int64_t distinct = QuestionsOf([&] { (void)b.sortvec(keys); });
                      ZblArray<double> r;
                      const std::int64_t tied = QuestionsOf([&] { r = c.sortvec(keys); });
                      // The keys in order; the rows before the tie stay put.
                      EXPECT_FALSE(globalError.isSet);
                      for (zbllong i = 0; i < n; ++i) {
                          const double key = static_cast<double>(i < n - 1 ? i : n - 2);
                          EXPECT_EQ(r[i], key) << i;
                          if (i < n - 2) {
                              EXPECT_EQ(r[n + i], static_cast<double>(i)) << i;
                          }
                          if (r[i] != key) break;
                      }
                      return tied - distinct;
                  }}});
}

// The placement passes of the two radix sorts: sortvec of n distinct keys
// in [1, 2) whose codes vary in two 16-bit digits (the mantissa i << 16) or
// in all four (the bits of i spread over them). Every other loop of the
// two sorts (the codes, the counts, the check for ties, the order written)
// asks alike, and both end on their output (an even count of passes: no
// copy back), so the questions of the second less the first are those of
// the two further placement passes, each asking once per kStopBlock items
// placed. A matrix of two columns sorted by the first orders its rows by
// the codes of that column (RadixSort); a single column is sorted by its
// values, in two halves of n / 2 (RadixSortValues). A sort before both
// grows the work areas that the sorts keep, which ask as they grow.
TEST_F(StopPaceReductions, RadixSortsAskPerBlockOfItemsPlaced) {
    constexpr zbllong n = zbllong{1} << 20;
    const auto key = [](std::uint64_t mantissa) {
        const std::uint64_t bits = (std::uint64_t{1023} << 52) | mantissa;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    const auto twoDigits = [](std::uint64_t i) { return i << 16; };
    const auto fourDigits = [](std::uint64_t i) {
        return (i & 0x3f) | ((i >> 6 & 0x1f) << 16) | ((i >> 11 & 0x1f) << 32) |
               ((i >> 16 & 0xf) << 48);
    };
    // Row r of every column holds the key of i = 7919 r mod n (a
    // permutation: 7919 is odd); the result's first column must be the
    // keys in order.
    const auto questionsOfSort = [&](zbllong cols, auto mantissa) {
        std::vector<double> v(static_cast<std::size_t>(n * cols));
        for (zbllong r = 0; r < n; ++r)
            for (zbllong c = 0; c < cols; ++c)
                v[c * n + r] =
                    key(mantissa(static_cast<std::uint64_t>((std::int64_t{r} * 7919) % n)));
        const ZblNumber<double> a = Make<double>(Ext{n, cols, 1, 1, 1, 1, 1, 1}, v);
        ZblArray<zbllong> keys(1, 1);
        keys[0] = 1;
        ZblArray<double> sorted;
        const std::int64_t asked = QuestionsOf([&] { sorted = a.sortvec(keys); });
        v.resize(static_cast<std::size_t>(n));
        std::sort(v.begin(), v.end());
        EXPECT_FALSE(globalError.isSet);
        for (zbllong i = 0; i < n; ++i) {
            EXPECT_EQ(sorted[i], v[i]) << i;
            if (sorted[i] != v[i]) break;
        }
        return asked;
    };
    const auto furtherPasses = [&](zbllong cols) {
        (void)questionsOfSort(cols, twoDigits);
        const std::int64_t two = questionsOfSort(cols, twoDigits);
        return questionsOfSort(cols, fourDigits) - two;
    };
    ExpectPaced({
        {"sortvec of " + std::to_string(n) + " rows by distinct keys, four digits against two",
         {{"item placed by the third digit pass", n, kStopBlock, "placement pass"},
          {"item placed by the fourth digit pass", n, kStopBlock, "placement pass"}},
         [&] { return furtherPasses(2); }},
        {"sortvec of a column of " + std::to_string(n) +
             " distinct values, four digits against two",
         {{"value of a half placed by the third digit pass", n / 2, kStopBlock, "placement pass"},
          {"value of a half placed by the third digit pass", n / 2, kStopBlock, "placement pass"},
          {"value of a half placed by the fourth digit pass", n / 2, kStopBlock, "placement pass"},
          {"value of a half placed by the fourth digit pass", n / 2, kStopBlock, "placement pass"}},
         [&] { return furtherPasses(1); }},
    });
}

}  // namespace
