// The pace of vec's copy of its arguments into the result: each argument is
// copied per block of kStopBlock elements with a question of the interrupt
// before every block but an argument's first (tests/unit/numerics/
// stop_pace_test.cpp tells the method), and the result is the arguments'
// elements one after the other. The making of the result (its elements set
// per block, asking too) is counted apart and taken off.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../common/error_record_test.h"
#include "../numerics/stop_pace.h"
#include "command_args.h"
#include "liste.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "xstop.h"
#include "zblerror.h"
#include "zblfun_text.h"

namespace zbl {
namespace {

using Args = CommandArgs;

class VectorizePace : public zbl_test::ErrorRecordTest {};

// vec of two columns of 4 kStopBlock + 5 numbers (x[i] = i, y[i] = -i - 1):
// 8 kStopBlock + 10 elements copied, a question per kStopBlock of them.
TEST_F(VectorizePace, NumbersAskPerBlockCopied) {
    constexpr std::int64_t n = 4 * kStopBlock + 5;
    Args args;
    auto* x = new ZblReal<double>(static_cast<zbllong>(n));
    auto* y = new ZblReal<double>(static_cast<zbllong>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        x->getptr()[i] = static_cast<double>(i);
        y->getptr()[i] = -static_cast<double>(i) - 1.0;
    }
    args.Add(new ZblObject(x, "x"));
    args.Add(new ZblObject(y, "y"));
    ZblObject* r = nullptr;
    ExpectPaced({{"vec of two columns of numbers", {{"number copied", 2 * n, kStopBlock}}, [&] {
                      return QuestionsOf([&] { r = vectorize(&args.list); }) -
                             QuestionsOf([] { const ZblReal<double> made(2 * n); });
                  }}});
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(globalError.isSet);
    const auto* out = r->defaultComponent->real();
    ASSERT_EQ(out->shape().total64(), 2 * n);
    for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(out->getptr()[i], static_cast<double>(i)) << i;
        ASSERT_EQ(out->getptr()[n + i], -static_cast<double>(i) - 1.0) << i;
    }
    delete r;
}

// vec of a column of texts and a single text: the texts copied ask alike.
TEST_F(VectorizePace, TextsAskPerBlockCopied) {
    constexpr std::int64_t n = 8 * kStopBlock;
    Args args;
    auto* t = new ZblChar(static_cast<zbllong>(n));
    for (std::int64_t i = 0; i < n; ++i) t->getptr()[i] = zblstring(std::to_string(i % 1000));
    auto* u = new ZblChar(1);
    u->getptr()[0] = zblstring("end");
    args.Add(new ZblObject(t, "t"));
    args.Add(new ZblObject(u, "u"));
    ZblObject* r = nullptr;
    ExpectPaced({{"vec of texts", {{"text copied", n + 1, kStopBlock}}, [&] {
                      return QuestionsOf([&] { r = vectorize(&args.list); }) -
                             QuestionsOf([] { const ZblChar made(n + 1); });
                  }}});
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(globalError.isSet);
    const auto* out = r->defaultComponent->text();
    ASSERT_EQ(out->shape().total64(), n + 1);
    for (std::int64_t i = 0; i < n; i += 997)
        ASSERT_EQ(out->getptr()[i].view(), std::to_string(i % 1000)) << i;
    EXPECT_EQ(out->getptr()[n].view(), "end");
    delete r;
}

}  // namespace
}  // namespace zbl
