// The setting "maxthreads" caps the worker pool: the settings store installs
// the pool's cap reader, so a kernel library below the store still obeys it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "property.h"
#include "xthreads.h"

namespace zbl {
namespace {

TEST(WorkerCap, TheSettingCapsThePoolAndOnlyAPositiveNumberCounts) {
    const std::optional<std::string> saved = property.getProperty("maxthreads");
    ASSERT_TRUE(property.setProperty("maxthreads", "", 0));
    const int processors = MaxWorkerThreads();
    ASSERT_GE(processors, 1);
    struct Case {
        const char* setting;
        int want;
    };
    const Case cases[] = {
        {.setting = "1", .want = 1},
        {.setting = "2", .want = std::min(2, processors)},
        {.setting = "3 threads", .want = std::min(3, processors)},
        {.setting = "100000", .want = processors},
        {.setting = "99999999999", .want = processors},
        {.setting = "0", .want = processors},
        {.setting = "-3", .want = processors},
        {.setting = "many", .want = processors},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(property.setProperty("maxthreads", c.setting, 0));
        EXPECT_EQ(MaxWorkerThreads(), c.want) << "maxthreads=" << c.setting;
    }
    ASSERT_TRUE(property.setProperty("maxthreads", saved.value_or("").c_str(), 0));
}

}  // namespace
}  // namespace zbl
