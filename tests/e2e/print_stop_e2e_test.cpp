// A print asks the interrupt as it writes, through the engine: with the
// element limit raised, showing a value of n elements asks at least once
// per kStopBlock / kPrintedElementCost elements (xprint.h), counted by the
// refusal switch ("i<k>", membudget.h), not timed; interrupted half way by
// the same switch it answers "Interrupted", sends no part of the value and
// leaves every variable as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// kStopBlock / kPrintedElementCost + 1 of xprint.h: the most elements
// written between two questions.
constexpr long long kPerQuestion = (1LL << 16) / 16 + 1;
constexpr long long kElements = 200000;

struct Shown {
    std::string what;
    std::string make;  // assigns x
};

TEST(PrintStopE2E, APrintAsksPerBlockOfElementsAndStopsWhole) {
    const std::string n = std::to_string(kElements);
    const std::vector<Shown> rows = {
        {"numbers", "x = zeros(" + n + ", 2)\n"},
        {"numbers in one row", "x = zeros(1, " + n + ")\n"},
        {"texts", "x = string(\"t%.0f\", 1:" + n + ")\n"},
    };
    RefusingEngine e;
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, "setenv(\"outmaxdata\", \"100000000\")\n");
    for (const Shown& r : rows) {
        SCOPED_TRACE(r.what);
        Script(s, r.make);
        const std::string before = PrintedVariables(s);
        e.Interrupt(1LL << 60);
        const zblclient::Transcript whole = Script(s, "x\n");
        const long long questions = e.Requests();
        e.Refuse(0);
        const long long elements = r.what == "numbers" ? 2 * kElements : kElements;
        EXPECT_GE(questions, elements / kPerQuestion - 1);
        EXPECT_EQ(whole.output().find("Sorry"), std::string::npos);

        e.Interrupt(questions / 2);
        const zblclient::Transcript t = s.run("x\n");
        e.Refuse(0);
        ASSERT_TRUE(t.completed) << t.describe();
        EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
        EXPECT_EQ(t.output(), "");
        EXPECT_EQ(PrintedVariables(s), before);
    }
}

// A dialog's request (slidevalue: its names and three columns of numbers)
// is made whole, the interrupt asked per block, before any of it goes out:
// stopped half way, the client sees no part of it.
TEST(PrintStopE2E, ADialogRequestIsMadeWholeBeforeItGoesOut) {
    const std::string n = std::to_string(kElements);
    RefusingEngine e;
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, "t = string(\"v%.0f\", 1:" + n + ")\nd = zeros(" + n + ", 1)\nu = d + 1\n");
    const std::string call = "r = slidevalue(t, d, d, u)\n";
    e.Interrupt(1LL << 60);
    const zblclient::Transcript whole = Script(s, call);
    const long long questions = e.Requests();
    e.Refuse(0);
    EXPECT_FALSE(CommandLines(whole).empty()) << whole.describe();
    // Three columns of numbers, each asked at least once per 65,536.
    EXPECT_GE(questions, 3 * (kElements >> 16)) << whole.describe();
    Script(s, "r = 0\n");
    const std::string before = PrintedVariables(s);
    e.Interrupt(questions / 2);
    const zblclient::Transcript t = s.run(call);
    e.Refuse(0);
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    EXPECT_TRUE(CommandLines(t).empty()) << t.describe();
    EXPECT_EQ(PrintedVariables(s), before);
}

}  // namespace
