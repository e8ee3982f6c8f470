// The procedure-source recorder: recording only while switched on, growth
// by the needed length plus the reserve, and its fatal conditions.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "macrotext.h"
#include "zblhooks.h"

namespace zbl {
namespace {

TEST(MacroText, RecordsOnlyWhileSwitchedOn) {
    MacroText m(1024);
    EXPECT_EQ(m.length, 0);
    EXPECT_EQ(m.capacity, 1023);
    EXPECT_EQ(m.recording, 0);
    EXPECT_STREQ(m.Text(), "");
    m.AppendText("ignored");
    EXPECT_EQ(m.length, 0);

    m.recording = 1;
    m.AppendText("proc");
    m.AppendText(std::string_view("() = f()\nendp", 13));
    m.AppendText("");
    m.AppendText(static_cast<const char*>(nullptr));
    EXPECT_STREQ(m.Text(), "proc() = f()\nendp");
    EXPECT_EQ(m.length, 17);
    m.recording = 0;
    m.AppendText(" after");
    EXPECT_EQ(m.View(), "proc() = f()\nendp");

    m.SetNewText();
    EXPECT_EQ(m.length, 0);
    EXPECT_STREQ(m.Text(), "");
}

TEST(MacroText, GrowsByTheNeedPlusTheReserve) {
    MacroText m(16);
    m.recording = 1;
    const std::string a(15, 'a');
    m.AppendText(a);
    EXPECT_EQ(m.capacity, 15);  // exactly full: no growth yet
    m.AppendText("b");
    EXPECT_EQ(m.capacity, 16 + 1024);
    const std::string big(5000, 'c');
    m.AppendText(big);
    EXPECT_EQ(m.capacity, 5016 + 1024);
    EXPECT_EQ(m.View(), a + "b" + big);
}

TEST(MacroText, TraceLines) {
    const int saved = vmkdebug;
    vmkdebug = 1;
    testing::internal::CaptureStderr();
    auto m = std::make_unique<MacroText>(8);
    std::ostringstream address;
    address << static_cast<const void*>(m.get());
    m.reset();
    vmkdebug = saved;
    const std::string want =
        "MacText:\tconstruct\t" + address.str() + "\nMacText:\tdestruct\t" + address.str() + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
}

TEST(MacroTextDeathTest, SizeBelowOneEndsTheProcessWithFailure) {
    EXPECT_EXIT(MacroText(0), ::testing::ExitedWithCode(1),
                "Fatal Error in MacroText: Negative Textlength");
    EXPECT_EXIT(MacroText(-5), ::testing::ExitedWithCode(1), "Negative Textlength");
}

}  // namespace
}  // namespace zbl
