// A statement stopped by an interrupt stores nothing, in every form of
// assignment: the target keeps its old value, a new name is not made, and an
// expression statement prints nothing; the engine says "Interrupted" and
// serves the next script. An interrupt that arrives while the engine waits
// for a script does not stop the next one.
//
// The long call sorts twenty million numbers in descending order (a few
// seconds); the signal comes a second after the statement was sent, and the
// next answer must follow within five seconds of it (each row prints the
// time it measured).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using zble2e::Column;
using zble2e::Scalar;

constexpr const char* kData = "randomize(3)\nx = uniform(20000000)\ne = 7\nl = list(7, 8)\n";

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
    zble2e::Settings settings;
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, std::string(kData) + c.setup);
    Clock::time_point sent;
    const zblclient::Transcript t = zble2e::Interrupt(s, c.statement, 1000, &sent);
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    EXPECT_EQ(t.output(), "") << t.describe();
    const zblclient::Transcript next = zble2e::Script(s, c.check);
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), c.expected) << next.describe();
    EXPECT_LT(took, 5.0) << c.name << ": the next answer came " << took << " s after the signal";
    std::printf("%s: interrupt to the next answer: %.3f s\n", c.name, took);
    EXPECT_EQ(s.finish(), 0);
}

const std::string kSorter = "proc(y) = down(v)\n  y = sort(v, -1)\nendp\n";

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
        // A kernel that hears the stop test ends early, with no result.
        StoppedStatement{"stoppedkernel", "y = floor(1000 * uniform(6000000, 3))\n",
                         "e = sort(y, 1|2|3)\n", "e\n", Scalar("e", 7)}),
    [](const ::testing::TestParamInfo<StoppedStatement>& info) {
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

}  // namespace
