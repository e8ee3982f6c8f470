#include <gtest/gtest.h>

#include "zblhooks.h"

using namespace zbl;

// Without a protocol, shown texts must never reach standard output, which
// belongs to the client protocol.
TEST(Hooks, SendStringWithoutProtocolGoesToStderr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SendString("message");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message\n");
}

TEST(Hooks, LineHookIsConsulted) {
    EXPECT_EQ(CurrentLine(), 0);
    currentLineHook = [] { return zbllong{42}; };
    EXPECT_EQ(CurrentLine(), 42);
    currentLineHook = nullptr;
}
