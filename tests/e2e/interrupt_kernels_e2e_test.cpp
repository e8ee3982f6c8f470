// The interrupt of the array library's long loops (the commands' own rows
// are generated from the command table in interrupt_commands_e2e_test.cpp):
// an interrupt sent while the loop runs must end it with error 4000, store
// no result, and leave the engine answering the next script within a
// generous bound; each case prints the time it measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LongCall {
    const char* name;
    const char* setup;      // the data, made before the call
    const char* statement;  // the call, assigning e
    double bound = 5.0;     // seconds from the signal to the next answer
    const char* ini = "";   // the settings file
    int delayMs = 1000;     // from sending the call to the signal
};

class InterruptKernelsE2E : public ::testing::TestWithParam<LongCall> {};

TEST_P(InterruptKernelsE2E, InterruptEndsTheCallPromptly) {
    const LongCall& k = GetParam();
    zble2e::Settings settings;
    settings.timeoutMs = 180000;
    settings.ini = k.ini;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, k.setup);
    Clock::time_point sent;
    const zblclient::Transcript t =
        zble2e::InterruptMidway(s, k.statement, k.delayMs, "free(e)\n", &sent);
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    // No result was stored, and the next script runs.
    const zblclient::Transcript next = zble2e::Script(s, "exist(\"e\")\n");
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), zble2e::Scalar("exist", -1)) << next.describe();
    EXPECT_LT(took, k.bound) << k.name << ": the next answer came " << took
                             << " s after the interrupt";
    std::printf("%s: interrupt to the next answer: %.3f s\n", k.name, took);
    EXPECT_EQ(s.finish(), 0);
}

// The loops of the array library, which ask the flag once per block of
// 65,536 elements: a fill, a copy, element-wise arithmetic, a sequence, a
// transpose, a selection, a sort of a column by itself, a grouped sum and
// cumsum, and setmaskp's checks. Each runs one to a few seconds on a quiet
// machine (the blocks stay under about 1.6 GB); the signal comes 300 ms in.
INSTANTIATE_TEST_SUITE_P(
    ArrayLoops, InterruptKernelsE2E,
    ::testing::Values(
        LongCall{"matrixfill", "x = 1\n", "e = matrix(200000000)\n", 5.0, "", 300},
        LongCall{"plusone", "x = matrix(100000000)\n", "e = x + 1\n", 5.0, "", 300},
        LongCall{"copy", "x = matrix(100000000)\n", "e = x\n", 5.0, "", 300},
        LongCall{"sequence", "x = 1\n", "e = 1:200000000\n", 5.0, "", 300},
        LongCall{"trans", "x = matrix(9000, 9000)\n", "e = trans(x)\n", 5.0, "", 300},
        LongCall{"paf", "randomize(3)\nx = uniform(60000000)\nm = x .> 0.5\n", "e = paf(x, m)\n",
                 5.0, "", 300},
        LongCall{"sortdown", "randomize(3)\nx = uniform(30000000)\n", "e = sort(x, -1)\n", 5.0, "",
                 300},
        LongCall{"groupedsum",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = sum(x, 1, g)\n", 5.0, "", 300},
        LongCall{"groupedcumsum",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = cumsum(x, 1, g)\n", 5.0, "", 300},
        LongCall{"setmaskp", "x = matrix(60000000)\nc = 1 + matrix(60000000)\n",
                 "setmaskp(x, c)\ne = 1\n", 5.0, "", 300}),
    [](const ::testing::TestParamInfo<LongCall>& info) { return std::string(info.param.name); });

}  // namespace
