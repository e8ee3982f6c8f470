// The interrupt at the edges of a statement: one sent right after the
// script's bytes stops that script (it used to be dropped when the engine
// read the script's code, and the statement ran to its end and stored), and
// one sent while the engine starts never ends it (it used to die of the
// signal before its handler was in place).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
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

TEST(InterruptEdgesE2E, ASignalRightAfterTheScriptStopsIt) {
    std::signal(SIGINT, SIG_DFL);
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, kSpin);
    int stopped = 0;
    constexpr int kRuns = 50;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(s.engine().sendScript("x = spin(20000000)\n")) << s.engine().lastError();
        ASSERT_EQ(::kill(s.engine().pid(), SIGINT), 0);
        const zblclient::Transcript t = s.engine().collect();
        ASSERT_TRUE(t.completed) << t.describe();
        if (t.error().find("Interrupted") != std::string::npos) ++stopped;
        // Stopped, the statement stored nothing.
        EXPECT_EQ(s.run("x").output(), Scalar("x", -1));
    }
    EXPECT_EQ(stopped, kRuns);
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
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
