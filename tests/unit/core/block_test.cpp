// Blocks whose size comes from the data: value-initialised, and a refused
// size comes back as null with error 1 instead of ending the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "xblock.h"
#include "zblerror.h"

namespace zbl {
namespace {

void EndingHandler() {
    std::abort();
}

TEST(Block, ValueInitialisedAndHandlerKept) {
    const std::new_handler before = std::set_new_handler(&EndingHandler);
    auto block = NewWorkBlock<double>(1000, "unused");
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0.0) << i;
    EXPECT_FALSE(globalError.isSet);
    EXPECT_EQ(std::get_new_handler(), &EndingHandler);
    std::set_new_handler(before);
}

TEST(Block, RefusedSizesRecordNoMemory) {
    struct Case {
        std::int64_t n;
    } cases[] = {{0}, {-5}, {INT64_MAX}, {INT64_MAX / 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(TryNewBlock<double>(c.n), nullptr) << c.n;
        EXPECT_FALSE(globalError.isSet);
        EXPECT_EQ(NewWorkBlock<double>(c.n, "svd : no memory"), nullptr) << c.n;
        EXPECT_EQ(globalError.code, kErrNoMemory) << c.n;
        ASSERT_NE(globalError.text, nullptr);
        EXPECT_NE(std::string(globalError.text).find("svd : no memory"), std::string::npos);
        globalError.Clear();
    }
}

}  // namespace
}  // namespace zbl
