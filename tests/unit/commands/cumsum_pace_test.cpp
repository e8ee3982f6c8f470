// The pace of cumsum's test of its group store before the running sums:
// the scan of the group numbers for their range asks the interrupt per
// block of kStopBlock of them (tests/unit/numerics/stop_pace_test.cpp tells
// the method). The command's questions less those of the conversion of
// the groups to whole numbers and of the running sums themselves are the
// scan's.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "../common/error_record_test.h"
#include "../numerics/stop_pace.h"
#include "liste.h"
#include "object.h"
#include "wholenumbers.h"
#include "xreal.h"
#include "xstop.h"
#include "zblerror.h"
#include "zblfun_reduce.h"

namespace zbl {
namespace {

ZblObject* Column(const char* name, std::int64_t n, double (*value)(std::int64_t)) {
    auto* a = new ZblReal<double>(static_cast<zbllong>(n));
    for (std::int64_t i = 0; i < n; ++i) a->getptr()[i] = value(i);
    return new ZblObject(a, name);
}

class CumsumPace : public zbl_test::ErrorRecordTest {};

// cumsum(x, 1, g) over 8 kStopBlock numbers x[i] = 1 in 3 groups g[i] =
// i mod 3: the running sum of element i is i / 3 + 1.
TEST_F(CumsumPace, TheScanOfTheGroupsAsksPerBlock) {
    constexpr std::int64_t n = 8 * kStopBlock;
    Liste<ZblObject*> args;
    args.fuegeEin(Column("x", n, [](std::int64_t) { return 1.0; }), args.count);
    args.fuegeEin(Column("d", 1, [](std::int64_t) { return 1.0; }), args.count);
    args.fuegeEin(Column("g", n, [](std::int64_t i) { return static_cast<double>(i % 3); }),
                  args.count);
    const ZblReal<double>& x = *args.head->value->defaultComponent->real();
    const ZblReal<double>& g = *args.head->next->next->value->defaultComponent->real();
    ZblObject* r = nullptr;
    ExpectPaced({{"cumsum of 8 blocks in 3 groups",
                  {{"group number scanned for the range", n, kStopBlock}},
                  [&] {
                      const std::int64_t command = QuestionsOf([&] { r = xaCumsum(&args); });
                      std::unique_ptr<ZblNumber<zbllong>> whole;
                      const std::int64_t converted = QuestionsOf([&] { whole = WholeNumbers(g); });
                      const std::int64_t sums =
                          QuestionsOf([&] { (void)x.cumsum(0, whole.get()); });
                      return command - converted - sums;
                  }}});
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(globalError.isSet);
    const ZblReal<double>* out = r->defaultComponent->real();
    ASSERT_EQ(out->shape().total64(), n);
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(out->getptr()[i], static_cast<double>(i / 3 + 1)) << i;
    delete r;
    for (auto* a = args.head; a != nullptr; a = a->next) delete a->value;
}

}  // namespace
}  // namespace zbl
