// The procedure-source recorder: recording only while switched on, growth
// by the needed length plus the reserve, and its fatal conditions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "macrotext.h"
#include "xinterrupt.h"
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

// Questions of the interrupt, counted by the stop question hook; the flag
// is raised at question raiseAt (0: never).
std::int64_t questions = 0;
std::int64_t raiseAt = 0;
void CountQuestion() noexcept {
    if (++questions == raiseAt) RaiseInterrupt();
}

// The text of a procedure of 4*10^6 lines (80 MB) comes in one piece at its
// endp, and a definition copies it: both copies ask the interrupt per
// kTextBlock bytes. A text whose recording was stopped is cut: it gives no
// copy, so no procedure is defined from part of its text.
TEST(MacroText, LongTextsAreCopiedAskingPerBlockAndAStoppedOneIsCut) {
    const std::size_t b = MacroText::kTextBlock;
    for (const std::size_t n : {std::size_t{1}, b, b + 1, 5 * b + 3}) {
        const std::string text(n, 'y');
        const std::size_t expected = (n + b - 1) / b - 1;
        {
            questions = 0;
            raiseAt = 0;
            stopQuestionHook.store(&CountQuestion);
            MacroText m(16);
            m.recording = 1;
            m.AppendText(text);
            const std::int64_t appending = questions;
            std::unique_ptr<char[]> copy = m.CopyOfText();
            stopQuestionHook.store(nullptr);
            EXPECT_EQ(appending, static_cast<std::int64_t>(expected)) << n;
            EXPECT_EQ(questions, static_cast<std::int64_t>(2 * expected)) << n;
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::string(copy.get()), text) << n;
        }
        if (expected == 0) continue;
        // Stopped while recording: cut, recording ends, and no copy.
        questions = 0;
        raiseAt = 1;
        stopQuestionHook.store(&CountQuestion);
        MacroText m(16);
        m.recording = 1;
        m.AppendText(text);
        EXPECT_EQ(m.cut, 1) << n;
        EXPECT_EQ(m.recording, 0) << n;
        EXPECT_EQ(m.CopyOfText(), nullptr) << n;
        ClearInterrupt();
        // A whole text whose copy is stopped gives no copy either.
        m.SetNewText();
        m.recording = 1;
        raiseAt = 0;
        m.AppendText(text);
        ASSERT_EQ(m.cut, 0);
        raiseAt = questions + 1;
        EXPECT_EQ(m.CopyOfText(), nullptr) << n;
        stopQuestionHook.store(nullptr);
        ClearInterrupt();
    }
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
