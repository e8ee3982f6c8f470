// The pace of the stop questions of the reductions (the method of
// tests/unit/numerics/stop_pace_test.cpp): the commands ask the interrupt's
// stop test, whose questions the question hook counts.
#include <cstdint>
#include <string>
#include <vector>

#include "../numerics/stop_pace.h"
#include "reduce_helpers.h"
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
