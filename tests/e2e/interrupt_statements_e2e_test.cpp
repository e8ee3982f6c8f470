// A statement stopped by an interrupt stores nothing, in every form of
// assignment: the target keeps its old value, a new name is not made, and an
// expression statement prints nothing; the engine says "Interrupted" and
// serves the next script. An interrupt that arrives while the engine waits
// for a script does not stop the next one.
//
// The long call sorts twenty million numbers in descending order (a few
// seconds; one row joins twenty million texts instead); the signal comes once
// the call has run 0.1 s of CPU time, and the answer must follow within the
// promise (zble2e::kInterruptBoundCpuS of engine CPU time; each row prints
// its figures).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using zble2e::Column;
using zble2e::Scalar;

constexpr const char* kData = "randomize(3)\nx = uniform(20000000)\ne = 7\nl = list(7, 8)\n";

// Starts a session for a signalled row (zble2e::InterruptWithItsMoment):
// the gap recorder armed, the data made by setup.
zble2e::SessionStart SessionWith(std::string setup, std::string ini = "") {
    return [setup = std::move(setup), ini = std::move(ini)] {
        zble2e::Settings settings;
        settings.stopGaps = true;
        settings.timeoutMs = 120000;
        settings.ini = ini;
        auto s = std::make_unique<zble2e::Session>(settings);
        if (s->ok()) zble2e::Script(*s, setup);
        return s;
    };
}

struct StoppedStatement {
    const char* name;
    std::string setup;      // run after kData
    std::string statement;  // interrupted a second after it was sent
    std::string check;      // run afterwards
    std::string expected;   // the check's output
};

void PrintTo(const StoppedStatement& c, std::ostream* os) {
    *os << c.name;
}

class InterruptStatementsE2E : public ::testing::TestWithParam<StoppedStatement> {};

TEST_P(InterruptStatementsE2E, StoresNothing) {
    const StoppedStatement& c = GetParam();
    const zble2e::SignalledTry t =
        zble2e::InterruptWithItsMoment(SessionWith(std::string(kData) + c.setup), c.statement);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    const zble2e::StoppedCall& stopped = t.call;
    EXPECT_TRUE(zble2e::StoppedWithinBound(c.name, stopped));
    EXPECT_EQ(stopped.transcript.output(), "") << stopped.transcript.describe();
    const zblclient::Transcript next = zble2e::Script(s, c.check);
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), c.expected) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

const std::string kSorter = "proc(y) = down(v)\n  y = sort(v, -1)\nendp\n";
// 2*10^7 texts: joining them with a column of two reads the operand
// cyclically (seconds).
const std::string kTexts =
    "t = string(\"%g\", 1000000 + (1:1000000))\nt = t | t | t | t | t\nt = t | t | t | t\n";

// One text of 8 * 2^24 bytes, doubled 24 times.
const std::string kLongText = [] {
    std::string s = "g = \"abcdefgh\"\n";
    for (int i = 0; i < 24; ++i) s += "g = g + g\n";
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Forms, InterruptStatementsE2E,
    ::testing::Values(
        StoppedStatement{"variable", "", "e = sort(x, -1)\n", "e\n", Scalar("e", 7)},
        StoppedStatement{"newname", "", "f = sort(x, -1)\n", "exist(\"f\")\n", Scalar("exist", -1)},
        StoppedStatement{"subscript", "e = 1:3\n", "e[2] = max(sort(x, -1))\n", "e\n",
                         Column("e", {1, 2, 3})},
        StoppedStatement{"component", "", "l{1} = sort(x, -1)\n", "l.el1\n", Scalar("el1", 7)},
        StoppedStatement{"list", "", "{e} = sort(x, -1)\n", "e\n", Scalar("e", 7)},
        StoppedStatement{"procedure", kSorter, "e = down(x)\n", "e\n", Scalar("e", 7)},
        StoppedStatement{"procedurenewname", kSorter, "f = down(x)\n", "exist(\"f\")\n",
                         Scalar("exist", -1)},
        StoppedStatement{"print", "", "sort(x, -1)\n", "e\n", Scalar("e", 7)},
        // The rest of the script does not run either.
        StoppedStatement{"laterstatements", "", "e = sort(x, -1)\ne = 8\nf = 9\n",
                         "e\nexist(\"f\")\n", Scalar("e", 7) + Scalar("exist", -1)},
        StoppedStatement{"textjoin", kTexts, "e = t + (\"a\" | \"b\")\n", "e\n", Scalar("e", 7)},
        // One text of 2.7*10^8 bytes, joined of two, hashed and stored.
        StoppedStatement{"longtext", kLongText, "e = g + g\n", "e\nstrlen(g)\n",
                         Scalar("e", 7) + Scalar("strlen", 134217728)},
        // A kernel that hears the stop test ends early, with no result.
        StoppedStatement{"stoppedkernel", "y = floor(1000 * uniform(6000000, 3))\n",
                         "e = sort(y, 1|2|3)\n", "e\n", Scalar("e", 7)}),
    [](const ::testing::TestParamInfo<StoppedStatement>& info) {
        return std::string(info.param.name);
    });

// ---- a copy of a variable over an existing one ---------------------------
//
// The statement copies y (a column of 4*10^7 numbers, 320 MB) over a target
// that exists already; the signal comes while the copy runs (after 0.03 s of
// CPU time). The target keeps its old value, the engine says "Interrupted"
// within the promise and serves the next script.

constexpr const char* kCopyData =
    "y = uniform(40000000)\nm = list(y, 1)\nx = 1:3\nl = list(7, 8)\na = 0 * (1:40000) + 1\n";

// Engine CPU time of the copy before the signal: it runs a few tenths of a
// second.
constexpr double kCopyCpuBefore = 0.03;

struct StoppedCopy {
    const char* name;
    std::string statement;  // copies y over an existing target
    std::string check;      // run afterwards
    std::string expected;   // the check's output: the old value
};

void PrintTo(const StoppedCopy& c, std::ostream* os) {
    *os << c.name;
}

class InterruptCopyE2E : public ::testing::TestWithParam<StoppedCopy> {};

TEST_P(InterruptCopyE2E, TargetKeepsItsOldValue) {
    const StoppedCopy& c = GetParam();
    const zble2e::SignalledTry t =
        zble2e::InterruptWithItsMoment(SessionWith(kCopyData), c.statement, kCopyCpuBefore);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    const zble2e::StoppedCall& stopped = t.call;
    EXPECT_TRUE(zble2e::StoppedWithinBound(std::string("copy") + c.name, stopped));
    const zblclient::Transcript next = zble2e::Script(s, c.check);
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), c.expected) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, InterruptCopyE2E,
    ::testing::Values(StoppedCopy{"variable", "x = y\n", "x\n", Column("x", {1, 2, 3})},
                      // A copy to a new name makes no name.
                      StoppedCopy{"newname", "g = y\n", "exist(\"g\")\n", Scalar("exist", -1)},
                      // f is new when the unit is read: the second statement writes over
                      // the object the first one made.
                      StoppedCopy{"sameunit", "f = 5\nf = y\n", "f\n", Scalar("f", 5)},
                      StoppedCopy{"list", "{x} = y\n", "x\n", Column("x", {1, 2, 3})},
                      // m's elements are write-protected: both are copied.
                      StoppedCopy{"listnewname", "{x, g} = m\n", "x\nexist(\"g\")\n",
                                  Column("x", {1, 2, 3}) + Scalar("exist", -1)},
                      StoppedCopy{"component", "l{1} = y\n", "l.el1\n", Scalar("el1", 7)},
                      // The copies into a new list: once one is stopped, the next is not
                      // made (it would run to its end with the interrupt already taken).
                      StoppedCopy{"listcall", "x = list(y, y)\n", "x\n", Column("x", {1, 2, 3})},
                      // 1.6*10^9 writes to x[1, 1] (seconds), which go to a copy of x.
                      StoppedCopy{"elements", "x = 0 * uniform(2, 2) + 1\nx[a, a] = 5\n", "x\n",
                                  zble2e::Shown("x", {{1, 1}, {1, 1}})}),
    [](const ::testing::TestParamInfo<StoppedCopy>& info) { return std::string(info.param.name); });

// Not interrupted, the same copies give the value: y = 2 * (1:n) with n
// past the size from which a copy is made before the target changes, and
// under a budget that holds x and y but not a third copy, where the copy is
// written over x's own elements as before (and a copy to a new name is
// refused, which shows that the budget is that tight).
struct FinishedCopy {
    const char* name;
    const char* ini;
    std::string setup;
    std::string statement;
    std::string check;
    std::string expected;
};

void PrintTo(const FinishedCopy& c, std::ostream* os) {
    *os << c.name;
}

class FinishedCopyE2E : public ::testing::TestWithParam<FinishedCopy> {};

TEST_P(FinishedCopyE2E, TargetTakesTheValue) {
    const FinishedCopy& c = GetParam();
    zble2e::Settings settings;
    settings.stopGaps = true;
    settings.ini = c.ini;
    settings.timeoutMs = 60000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    const zblclient::Transcript setup = zble2e::Script(s, c.setup);
    ASSERT_FALSE(setup.hasError()) << setup.describe();
    const zblclient::Transcript t = zble2e::Script(s, c.statement);
    EXPECT_FALSE(t.hasError()) << t.describe();
    const zblclient::Transcript check = zble2e::Script(s, c.check);
    EXPECT_FALSE(check.hasError()) << check.describe();
    EXPECT_EQ(check.output(), c.expected) << check.describe();
    EXPECT_EQ(s.finish(), 0);
}

// n = 10^7 numbers (80 MB): x[n] = 2n, and no element differs from y.
const std::string kTwiceN = "y = 2 * (1:10000000)\nx = 1:3\nl = list(7, 8)\n";
const std::string kSameAsY = Scalar("rows", 10000000) + Scalar("_tmp", 20000000) + Scalar("sum", 0);

INSTANTIATE_TEST_SUITE_P(
    Copies, FinishedCopyE2E,
    ::testing::Values(
        FinishedCopy{"variable", "", kTwiceN, "x = y\n", "rows(x)\nx[10000000]\nsum(x != y)\n",
                     kSameAsY},
        FinishedCopy{"sameunit", "", kTwiceN, "x = 5\nx = y\n",
                     "rows(x)\nx[10000000]\nsum(x != y)\n", kSameAsY},
        FinishedCopy{"list", "", kTwiceN, "{x} = y\n", "rows(x)\nx[10000000]\nsum(x != y)\n",
                     kSameAsY},
        FinishedCopy{"listtwo", "", kTwiceN + "m = list(y, 1:3)\n", "{x, g} = m\n",
                     "rows(x)\nx[10000000]\nsum(x != y)\ng[3]\n", kSameAsY + Scalar("_tmp", 3)},
        FinishedCopy{"component", "", kTwiceN, "l{1} = y\n",
                     "rows(l.el1)\nl.el1[10000000]\nsum(l.el1 != y)\nl.el2\n",
                     kSameAsY + Scalar("el2", 8)},
        // Positions repeat: 2*10^6 writes to 10^6 elements go to a copy of
        // x; the later write of a position wins (y read cyclically).
        FinishedCopy{"elements", "", "y = 2 * (1:2000000)\nx = 0 * (1:1000000)\n",
                     "x[(1:1000000) | (1:1000000)] = y\n",
                     "rows(x)\nx[1] - 2000000\nx[1000000] - 4000000\n",
                     Scalar("rows", 1000000) + Scalar("_tmp", 2) + Scalar("_tmp", 0)},
        // 80 MB held by x and a, 40 MB of positions for the 10^7 writes; the
        // copy of 40 MB does not fit beside them in 125: they go to x's own
        // elements.
        FinishedCopy{"elementstightbudget", "maxmemory=125\n",
                     "x = 1:5000000\na = 1:5000000\nc = 1 | 1\n", "x[a, c] = 7\n",
                     "x[1]\nx[5000000]\n", Scalar("_tmp", 7) + Scalar("_tmp", 7)},
        // 160 MB held by x and y; a third copy of 80 MB does not fit in 200.
        FinishedCopy{"tightbudget", "maxmemory=200\n", "y = 2 * (1:10000000)\nx = 1:10000000\n",
                     "x = y\n", "x[1]\nx[5000000]\nx[10000000]\n",
                     Scalar("_tmp", 2) + Scalar("_tmp", 10000000) + Scalar("_tmp", 20000000)}),
    [](const ::testing::TestParamInfo<FinishedCopy>& info) {
        return std::string(info.param.name);
    });

TEST(FinishedCopyE2E, TightBudgetHoldsNoThirdCopy) {
    zble2e::Settings settings;
    settings.stopGaps = true;
    settings.ini = "maxmemory=200\n";
    settings.timeoutMs = 60000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, "y = 2 * (1:10000000)\nx = 1:10000000\n");
    const zblclient::Transcript t = zble2e::Script(s, "z = y\n");
    EXPECT_NE((t.output() + t.error()).find("No memory"), std::string::npos) << t.describe();
    const zblclient::Transcript next = zble2e::Script(s, "x = y\nx[10000000]\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), Scalar("_tmp", 20000000)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// putglobal copies a procedure's variable to the global list: stopped, the
// global keeps its old value (the copy is partial and goes nowhere).
TEST(InterruptCopyE2E, PutglobalKeepsTheOldGlobal) {
    const zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(
        SessionWith("proc() = pg(v)\n  putglobal(\"v\")\nendp\nw = 1:3\npg(w)\n" +
                    std::string(kCopyData)),
        "pg(y)\n", kCopyCpuBefore);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    const zble2e::StoppedCall& stopped = t.call;
    EXPECT_TRUE(zble2e::StoppedWithinBound("copyputglobal", stopped));
    const zblclient::Transcript next = zble2e::Script(s, "g = getglobal(\"v\")\ng\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), Column("g", {1, 2, 3})) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// ---- a target changed in place ------------------------------------------
//
// Statements that write their target in place: elements, a column, texts,
// a list replaced by its own component, a copy over the target under a
// budget that holds no second copy. Signalled at several points of the
// statement (fractions of its CPU time when run to its end), each answers
// within the promise either way: "Interrupted" with the target as it was,
// or as finished with the new value. "Interrupted" over a changed target
// fails.

struct ChangedInPlace {
    const char* name;
    const char* ini;
    std::string setup;
    std::string statement;
    std::string check;     // run after the statement
    std::string oldValue;  // the check's output when the statement was stopped
    std::string newValue;  // the check's output when it finished
    // The signal points, as fractions of the statement's CPU time.
    std::vector<double> points = {0.0, 0.25, 0.5, 0.75};
};

void PrintTo(const ChangedInPlace& c, std::ostream* os) {
    *os << c.name;
}

class ChangedInPlaceE2E : public ::testing::TestWithParam<ChangedInPlace> {};

zble2e::Settings InPlaceSettings(const ChangedInPlace& c) {
    zble2e::Settings settings;
    settings.stopGaps = true;
    settings.ini = c.ini;
    settings.timeoutMs = 120000;
    return settings;
}

TEST_P(ChangedInPlaceE2E, InterruptedKeepsTheOldValueFinishedTheNew) {
    const ChangedInPlace& c = GetParam();
    double whole = 0;
    {
        zble2e::Session s(InPlaceSettings(c));
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        const zblclient::Transcript setup = zble2e::Script(s, c.setup);
        ASSERT_FALSE(setup.hasError()) << setup.describe();
        zblclient::Transcript t;
        whole = zble2e::CpuOfCall(s, c.statement, &t);
        ASSERT_FALSE(t.hasError()) << t.describe();
        const zblclient::Transcript check = zble2e::Script(s, c.check);
        EXPECT_EQ(check.output(), c.newValue) << check.describe();
        EXPECT_EQ(s.finish(), 0);
    }
    // At 0 the signal comes as soon as the engine has taken up the script. A
    // call that had answered when its signal was due goes again, signalled
    // sooner (zble2e::InterruptWithItsMoment): every point lands while the
    // statement runs.
    for (const double at : c.points) {
        const zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(
            SessionWith(c.setup, c.ini), c.statement, at * whole, true);
        ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
        zble2e::Session& s = *t.session;
        const zble2e::StoppedCall& stopped = t.call;
        const std::string row = std::string(c.name) + "@" + std::to_string(int(at * 100)) + "%";
        EXPECT_TRUE(zble2e::AnsweredWithinBound(row, stopped));
        const bool interrupted =
            stopped.transcript.error().find("Interrupted") != std::string::npos;
        EXPECT_TRUE(interrupted || !stopped.transcript.hasError()) << stopped.transcript.describe();
        const zblclient::Transcript check = zble2e::Script(s, c.check);
        EXPECT_FALSE(check.hasError()) << check.describe();
        const std::string& want = interrupted ? c.oldValue : c.newValue;
        EXPECT_EQ(check.output(), want)
            << row << (interrupted ? ": interrupted" : ": finished") << check.describe();
        std::printf("%-24s %s\n", row.c_str(),
                    interrupted ? "interrupted, old value" : "finished, new value");
        EXPECT_EQ(s.finish(), 0);
    }
}

// The same rows with no timing: the switch raises the interrupt at the k-th
// question of the flag (zble2e::RefusingEngine::Interrupt), counted to the
// script's end, so that the moments after the statement's last check point
// and before its answer are tried too. The questions of the end of the
// statement, where the change is made and finished, are taken one by one
// (the timed rows above try its middle), and the first: "Interrupted" with
// the old value, or the uninterrupted answer with the new one.
TEST_P(ChangedInPlaceE2E, AtEachQuestionOfItsEndOldValueOrNew) {
    const ChangedInPlace& c = GetParam();
    zble2e::Settings settings = InPlaceSettings(c);
    settings.stopGaps = false;
    zble2e::RefusingEngine e(settings);
    ASSERT_TRUE(e.ok()) << e.session().engine().lastError();
    ASSERT_FALSE(zble2e::Script(e.session(), c.setup).hasError());
    e.Interrupt(1LL << 60);  // raises nothing and counts the questions
    const zblclient::Transcript whole = e.session().run(c.statement);
    const long long q = e.Requests();
    const long long qs = e.StatementQuestions();
    ASSERT_FALSE(whole.hasError()) << whole.describe();
    ASSERT_GT(qs, 0);
    // The first question, the statement's last few and the script's rest.
    constexpr long long kEnd = 6;
    std::vector<long long> points = {1};
    for (long long k = std::max(qs - kEnd, 2LL); k <= q + 1; ++k) points.push_back(k);
    int interrupted = 0;
    for (const long long k : points) {
        e.Restart();
        ASSERT_TRUE(e.ok());
        ASSERT_FALSE(zble2e::Script(e.session(), c.setup).hasError());
        e.Interrupt(k);
        const zblclient::Transcript t = e.session().run(c.statement);
        e.Refuse(0);
        const std::string at = std::string(c.name) + ", interrupted at question " +
                               std::to_string(k) + " of " + std::to_string(q) + " (" +
                               std::to_string(qs) + " the statement's)";
        ASSERT_TRUE(t.completed) << at << t.describe();
        const bool stopped = t.error().find("Interrupted") != std::string::npos;
        if (stopped) ++interrupted;
        EXPECT_TRUE(stopped || t.describe() == whole.describe()) << at << t.describe();
        const zblclient::Transcript check = zble2e::Script(e.session(), c.check);
        EXPECT_EQ(check.output(), stopped ? c.oldValue : c.newValue)
            << at << (stopped ? ": interrupted" : ": finished") << check.describe();
    }
    // The first question comes before anything is changed.
    EXPECT_GT(interrupted, 0);
    std::printf("%s: %lld questions (%lld the statement's), %zu points, %d interrupted\n", c.name,
                q, qs, points.size(), interrupted);
}

// How the engine shows one text of a result.
std::string ShownText(const std::string& text) {
    return "\r\r\nContents of _tmp\r\r\n\r\r\n[1,] \"" + text + "\"\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ChangedInPlaceE2E,
    ::testing::Values(
        // 3*10^7 positions in order: written in place, one forward pass.
        ChangedInPlace{"elements", "", "x = 0 * (1:30000000) + 7\ni = 1:30000000\n", "x[i] = 5\n",
                       "rows(x)\nsum(x != 5)\nsum(x != 7)\n",
                       Scalar("rows", 30000000) + Scalar("sum", 30000000) + Scalar("sum", 0),
                       Scalar("rows", 30000000) + Scalar("sum", 0) + Scalar("sum", 30000000)},
        // Random positions, each write a miss of the cache.
        ChangedInPlace{"randomelements", "",
                       "randomize(5)\nx = 0 * (1:30000000) + 7\n"
                       "i = floor(30000000 * uniform(30000000)) + 1\ny = 0 * i + 5\n",
                       "x[i] = y\n", "sum(x == 5) > 15000000\nsum(x == 7) == 30000000\n",
                       Scalar("_tmp", 0) + Scalar("_tmp", 1),
                       Scalar("_tmp", 1) + Scalar("_tmp", 0)},
        ChangedInPlace{"column", "", "m = 0 * uniform(10000000, 3) + 7\nz = 0 * (1:10000000) + 5\n",
                       "m[, 2] = z\n", "sum(m[, 2] != 5)\nsum(m[, 2] != 7)\nsum(m[, 1] != 7)\n",
                       Scalar("sum", 10000000) + Scalar("sum", 0) + Scalar("sum", 0),
                       Scalar("sum", 0) + Scalar("sum", 10000000) + Scalar("sum", 0)},
        // 5 * 10^6 texts: once the written copy takes t's place, the release
        // of t's old texts (about 0.4 s per 10^7 distinct texts) still runs
        // without a question, an open tail past the bound at 10^7 on a
        // loaded machine.
        ChangedInPlace{"texts", "", "t = string(\"%g\", 1:10000000)\ni = 1:10000000\n",
                       "t[i] = \"q\"\n", "t[1]\nt[10000000]\n", ShownText("1") + ShownText("1e+07"),
                       ShownText("q") + ShownText("q")},
        ChangedInPlace{"listbycomponent", "", "y = 1:20000000\nl = list(y, 1:3)\nfree(y)\n",
                       "l = l.y\n", "size(l)\n", Scalar("size", 2), Scalar("size", 20000000)},
        ChangedInPlace{"listbytexts", "",
                       "t = string(\"%g\", 1:10000000)\nl = list(t, 1:3)\nfree(t)\n", "l = l.t\n",
                       "size(l)\n", Scalar("size", 2), Scalar("size", 10000000)},
        // A procedure whose frame holds 10^7 texts of its own when it
        // returns: their release ends the call, signalled late too.
        ChangedInPlace{"frametexts",
                       "",
                       "proc(y) = mk(n)\n  t = string(\"%g\", 1:n)\n  y = rows(t)\nendp\nr = 0\n",
                       "r = mk(10000000)\n",
                       "r\n",
                       Scalar("r", 0),
                       Scalar("r", 10000000),
                       {0.0, 0.5, 0.9, 0.97}},
        // A file of one procedure of 1.5*10^5 lines: its definition, once
        // begun, is finished, and then the statement that ran the file is;
        // signalled late too, while the procedure is defined.
        ChangedInPlace{"execfile",
                       "",
                       "t = \"proc(y) = lp(x)\" | string(\"  y = x + %g\", 1:150000) | "
                       "\"endp\"\nwrite(t, \"longproc.zbl\", \"w\", \"%s\")\nfree(t)\n",
                       "execfile(\"longproc.zbl\")\n",
                       "exist(\"lp\")\n",
                       Scalar("exist", -1),
                       Scalar("exist", 10),
                       {0.0, 0.5, 0.9, 0.97}},
        // 160 MB held by x and y: a third copy of 80 MB does not fit in 200,
        // so y is copied over x's own elements.
        ChangedInPlace{"copytightbudget", "maxmemory=200\n",
                       "y = 2 * (1:10000000)\nx = 1:10000000\n", "x = y\n", "x[10000000]\n",
                       Scalar("_tmp", 10000000), Scalar("_tmp", 20000000)}),
    [](const ::testing::TestParamInfo<ChangedInPlace>& info) {
        return std::string(info.param.name);
    });

TEST(InterruptIdleE2E, InterruptWhileIdleIsDropped) {
    std::signal(SIGINT, SIG_DFL);
    zble2e::Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, "e = 1\n");
    ASSERT_EQ(::kill(s.engine().pid(), SIGINT), 0);
    // The handler has run once the engine has written its line; give it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const zblclient::Transcript next = zble2e::Script(s, "e = e + 1\ne\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), Scalar("e", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// ---- a dialog of a million items -----------------------------------------
//
// The request goes out and the client's answer comes back (the test's client
// answers at once: 0 for every item of selectitem, the defaults for
// readvalue). Run to its end, the dialog gives its answer and no thread of
// the engine goes the bound without a question, the wait for the answer
// counting as one; signalled at 80 % of the CPU that run took, while the
// answer arrives, it stops within the promise, keeps e and serves the next
// statement (the rest of the answer is read and dropped).

struct Dialog {
    const char* name;
    const char* call;   // assigns e
    const char* check;  // prints 0 when e is the answer
};

void PrintTo(const Dialog& d, std::ostream* os) {
    *os << d.name;
}

class InterruptDialogE2E : public ::testing::TestWithParam<Dialog> {};

TEST_P(InterruptDialogE2E, ReadsTheAnswerAskingAndStopsWithinTheBound) {
    const Dialog& d = GetParam();
    zble2e::Settings settings;
    settings.stopGaps = true;
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, "t = string(\"item%g\", 1:1000000)\nv = 1:1000000\ne = 7\n");
    const zble2e::WatchedCall whole = zble2e::RunWatched(s, d.call);
    EXPECT_TRUE(zble2e::AskedThroughout(d.name, whole));
    EXPECT_FALSE(whole.transcript.hasError()) << whole.transcript.describe();
    // Signalled at the ceiling (a slow build), the call stored nothing.
    const zblclient::Transcript answer =
        zble2e::Script(s, (whole.ceiling ? std::string("e\n") : std::string(d.check)) + "e = 7\n");
    EXPECT_EQ(answer.output(), whole.ceiling ? Scalar("e", 7) : Scalar("_tmp", 0))
        << answer.describe();
    // The first of the later points at which the call still asks. A call
    // past its last question when the signal came keeps its answer, and
    // that too comes within the bound; one of the points must stop it.
    bool stopped = false;
    for (const double part : {0.8, 0.5, 0.3, 0.1, 0.03}) {
        const zble2e::StoppedCall c = zble2e::InterruptCollecting(s, d.call, part * whole.cpu);
        if (c.signalled && c.transcript.completed && !c.transcript.hasError()) {
            EXPECT_LT(c.cpuAfter, zble2e::kInterruptBoundCpuS) << d.name << " at " << part;
            zble2e::Script(s, "e = 7\n");
            continue;
        }
        if (!c.signalled) {
            zble2e::Script(s, "e = 7\n");
            continue;
        }
        EXPECT_TRUE(zble2e::StoppedWithinBound(d.name, c));
        stopped = true;
        break;
    }
    EXPECT_TRUE(stopped) << d.name << ": no signal landed before the call's last question";
    const zblclient::Transcript next = zble2e::Script(s, "e\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), Scalar("e", 7)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, InterruptDialogE2E,
    ::testing::Values(Dialog{"selectitem", "e = selectitem(\"T\", t)\n",
                             "sum(abs(e)) + abs(rows(e) - 1000000)\n"},
                      Dialog{"readvalue", "e = readvalue(t, v)\n", "0 + sum(abs(e - v))\n"}),
    [](const ::testing::TestParamInfo<Dialog>& info) { return std::string(info.param.name); });

}  // namespace
