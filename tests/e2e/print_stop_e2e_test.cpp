// A print asks the interrupt as it writes, through the engine: with the
// element limit raised, showing a value of n elements asks at least once
// per kStopBlock / kPrintedElementCost elements (xprint.h), counted by the
// refusal switch ("i<k>", membudget.h), not timed; interrupted half way by
// the same switch it answers "Interrupted", sends no part of the value and
// leaves every variable as it was.
#include <gtest/gtest.h>

#include <algorithm>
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

// A statement that shows a value, interrupted at each of its questions to
// its script's answer (the switch counts them all): "Interrupted" with
// nothing shown, or the whole answer; never the whole value under
// "Interrupted". A value shown whole is a finished statement, and an
// interrupt after it falls on what follows: a marking statement after it
// is then the one stopped.
TEST(PrintStopE2E, AValueShownWholeIsAFinishedStatement) {
    const std::vector<std::string> statements = {
        "x\n", "x[5]\n", "t\n", "l\n", "x // shown\n", "x;\n", "x\n\n\n", "print(x)\n", "x + 1\n"};
    RefusingEngine e;
    ASSERT_TRUE(e.ok());
    Session& s = e.session();
    Script(s, "x = 1:10\nt = \"a\" | \"b\"\nl = list(1:3, t)\n");
    for (const std::string& statement : statements) {
        SCOPED_TRACE(statement);
        e.Interrupt(1LL << 60);
        const zblclient::Transcript whole = s.run(statement);
        const long long questions = e.Requests();
        ASSERT_FALSE(whole.hasError()) << whole.describe();
        int stopped = 0, finished = 0;
        for (long long k = 1; k <= questions + 1; ++k) {
            e.Interrupt(k);
            const zblclient::Transcript t = s.run(statement);
            e.Refuse(0);
            const bool interrupted = t.error().find("Interrupted") != std::string::npos;
            (interrupted ? stopped : finished)++;
            EXPECT_TRUE(interrupted ? t.output().empty() && t.commands().empty()
                                    : t.describe() == whole.describe())
                << "question " << k << " of " << questions << ":\n"
                << t.describe();
        }
        EXPECT_GT(stopped, 0);
        EXPECT_GT(finished, 1);  // the moments after the value was shown
        // Followed by a marking statement, an interrupt after the value was
        // shown stops the mark.
        const std::string marked = statement + "mark = 1\n";
        e.Interrupt(1LL << 60);
        s.run(marked);
        const long long withMark = e.Requests();
        Script(s, "mark = 0\n");
        e.Interrupt(questions - 1);
        const zblclient::Transcript t = s.run(marked);
        e.Refuse(0);
        ASSERT_LT(questions - 1, withMark);
        EXPECT_EQ(t.output(), whole.output()) << t.describe();
        const auto markLine = std::count(statement.begin(), statement.end(), '\n') + 1;
        EXPECT_NE(t.error().find("line: " + std::to_string(markLine) + "\n"), std::string::npos)
            << t.describe();
        EXPECT_EQ(Script(s, "mark\n").output(), Scalar("mark", 0));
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
