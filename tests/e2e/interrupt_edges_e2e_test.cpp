// The interrupt at the edges of a statement: one that arrives while no
// statement runs (after an answer, before the next command is read) is
// dropped whatever comes next, so a client that sends it at once after an
// answer and then its next statement never stops that statement; a client
// that repeats the signal until the answer of the statement it sent (as zbl
// does) always stops it; and one sent while the engine starts never ends it
// (it used to die of the signal before its handler was in place).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <string>
#include <thread>

#include "harness.h"

namespace {

using namespace zble2e;

// A loop of about a second of CPU per million steps: a signal that is lost
// lets it run to its end and store.
const char kSpin[] =
    "proc(r) = spin(n)\n"
    "  r = 0\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    r = r + 1\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n"
    "x = -1\n";

// The signal sent right after an answer, the next statement at once: that
// statement runs (it used to be stopped in about half of the runs, when the
// statement had reached the engine before the handler ran).
TEST(InterruptEdgesE2E, ASignalAfterTheAnswerIsDroppedWhateverComesNext) {
    std::signal(SIGINT, SIG_DFL);
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, "e = 0\n");
    constexpr int kRuns = 30;
    int stopped = 0;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(::kill(s.engine().pid(), SIGINT), 0);
        ASSERT_TRUE(s.engine().sendScript("e = e + 1\ne\n")) << s.engine().lastError();
        const zblclient::Transcript t = s.engine().collect();
        ASSERT_TRUE(t.completed) << t.describe();
        if (t.hasError()) ++stopped;
        EXPECT_FALSE(t.hasError()) << t.describe();
        EXPECT_EQ(t.output(), Scalar("e", run)) << t.describe();
    }
    std::printf("%d of %d statements sent at once after the signal were stopped\n", stopped, kRuns);
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
}

// A client that repeats the signal until the answer comes (a first one that
// the engine dropped, not having read the statement yet, is followed by one
// that the running statement takes) stops the statement in every run; the
// signals that come after the answer are dropped and stop nothing.
TEST(InterruptEdgesE2E, ASignalRepeatedUntilTheAnswerStopsTheStatement) {
    std::signal(SIGINT, SIG_DFL);
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, kSpin);
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(s.engine().sendScript("x = spin(20000000)\n")) << s.engine().lastError();
        std::atomic<bool> answered{false};
        const pid_t pid = s.engine().pid();
        std::thread repeat([&answered, pid] {
            while (!answered.load()) {
                ::kill(pid, SIGINT);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const zblclient::Transcript t = s.engine().collect();
        answered = true;
        repeat.join();
        ASSERT_TRUE(t.completed) << t.describe();
        EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
        // Stopped, the statement stored nothing; the late signals stop nothing.
        const zblclient::Transcript after = s.run("x");
        EXPECT_FALSE(after.hasError()) << after.describe();
        EXPECT_EQ(after.output(), Scalar("x", -1));
    }
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
}

// The signalled rows of the interrupt tables send their signal through
// InterruptUnanswered, which freezes the engine and signals only a statement
// that has not answered: one that had answered would drop the signal, and
// its row would fail or pass without its moment.
TEST(InterruptEdgesE2E, TheTablesSignalOnlyAStatementThatHasNotAnswered) {
    std::signal(SIGINT, SIG_DFL);
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, kSpin);
    // Answered, but not yet read: no signal goes.
    ASSERT_TRUE(s.engine().sendScript("x = 1 + 1\n")) << s.engine().lastError();
    bool answered = false;
    for (int look = 0; look < 200000 && !answered; ++look) {
        answered = s.engine().answerArrived();
        if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(InterruptUnanswered(s.engine()), Signal::Answered);
    const zblclient::Transcript first = s.engine().collect();
    EXPECT_FALSE(first.hasError()) << first.describe();
    // Running: the signal goes, and stops the statement.
    const CpuTimes before = EngineCpu(s.engine().pid());
    ASSERT_TRUE(s.engine().sendScript("x = spin(20000000)\n")) << s.engine().lastError();
    for (int look = 0; look < 200000; ++look) {
        if (EngineCpu(s.engine().pid()).total - before.total >= 0.05) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_FALSE(s.engine().answerArrived());
    EXPECT_EQ(InterruptUnanswered(s.engine()), Signal::Sent);
    const zblclient::Transcript second = s.engine().collect();
    EXPECT_NE(second.error().find("Interrupted"), std::string::npos) << second.describe();
    EXPECT_EQ(s.run("x").output(), Scalar("x", 2));
    EXPECT_EQ(s.finish(), 0);
}

// A client started where the interrupt is ignored (a job in the background
// of a shell) still interrupts its engine: the engine used to inherit the
// ignored signal and ran every statement to its end.
TEST(InterruptEdgesE2E, AClientThatIgnoresTheSignalStillStopsItsEngine) {
    std::signal(SIGINT, SIG_IGN);
    Session s;
    std::signal(SIGINT, SIG_DFL);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, kSpin);
    const StoppedCall c = InterruptRunning(s, "x = spin(20000000)\n");
    ASSERT_TRUE(c.signalled);
    EXPECT_NE(c.transcript.error().find("Interrupted"), std::string::npos)
        << c.transcript.describe();
    EXPECT_EQ(s.run("x").output(), Scalar("x", -1));
}

// An interrupt at any question of a procedure's run stops the statement
// that called it: one that came after a statement of the body had changed
// its variable was held for that statement's end, and used to stay held past
// the body's end, so that the caller ran on to its end and stored. Only the
// questions after the body has returned (no more than a procedure without
// a loop asks in all) may find the statement finished.
TEST(InterruptEdgesE2E, AnInterruptAtAnyQuestionOfAProcedureStopsItsCaller) {
    RefusingEngine e;
    ASSERT_TRUE(e.ok());
    Script(e.session(), kSpin);
    Script(e.session(), "proc(r) = once(n)\n  r = n\nendp\n");
    // The second runs use the compiled statements: counted once they exist.
    const auto questions = [&e](const char* statement) {
        Script(e.session(), statement);
        e.Interrupt(1LL << 60);  // raises nothing and counts the questions
        e.session().run(statement);
        return e.Requests();
    };
    const long long outside = questions("x = once(10)\n");
    const long long q = questions("x = spin(10)\n");
    ASSERT_GT(q, 2 * outside);
    long long firstFinished = q + 1;
    for (long long k = 1; k <= q; ++k) {
        SCOPED_TRACE("question " + std::to_string(k) + " of " + std::to_string(q));
        Script(e.session(), "x = -1\n");
        e.Interrupt(k);
        const zblclient::Transcript t = e.session().run("x = spin(10)\n");
        ASSERT_TRUE(t.completed) << t.describe();
        const std::string x = e.session().run("x").output();
        if (t.hasError()) {
            EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
            EXPECT_EQ(x, Scalar("x", -1));
            EXPECT_EQ(firstFinished, q + 1) << "interrupted after a run that finished";
        } else {
            EXPECT_EQ(x, Scalar("x", 10));
            firstFinished = std::min(firstFinished, k);
        }
    }
    EXPECT_LE(q + 1 - firstFinished, outside)
        << "the statement finished although interrupted at question " << firstFinished;
}

TEST(InterruptEdgesE2E, ASignalWhileTheEngineStartsNeverEndsIt) {
    std::signal(SIGINT, SIG_DFL);
    // Signals from the start of the process to 100 ms after it, 2 ms apart.
    for (int ms = 0; ms < 100; ms += 2) {
        SCOPED_TRACE("signal " + std::to_string(ms) + " ms after the start");
        Session s;
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ASSERT_EQ(::kill(s.engine().pid(), SIGINT), 0);
        // The first script may be stopped by it (the signal was held until
        // the engine could take it) or run; the engine lives on either way.
        const zblclient::Transcript first = s.run("x = 1 + 1\nx");
        ASSERT_TRUE(first.completed) << first.describe() << s.engine().stderrText();
        if (!first.hasError()) {
            EXPECT_EQ(first.output(), Scalar("x", 2));
        }
        const zblclient::Transcript next = s.run("y = 2 + 3\ny");
        ASSERT_TRUE(next.completed) << next.describe();
        EXPECT_EQ(next.output(), Scalar("y", 5));
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
        EXPECT_EQ(s.engine().endSignal(), 0);
    }
}

}  // namespace
