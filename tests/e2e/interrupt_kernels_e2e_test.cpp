// The interrupt of the array library's long loops (the commands' own rows
// are generated from the command table in interrupt_commands_e2e_test.cpp):
// an interrupt sent while the loop runs must end it with error 4000, store
// no result (the reductions' rows: e keeps its old value) and answer within
// the promise (zble2e::kInterruptBoundCpuS of engine CPU time after the
// signal; each case prints its figures), and the engine serves the next
// script. The signal comes once the call has run 0.1 s of CPU time, and no
// thread of the engine may go the bound without a question while it runs;
// nor while it runs once more to its end, unsignalled (the normal build: the
// sanitizer build leaves the whole runs to it, as the command table does).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"

namespace {

struct LongCall {
    const char* name;
    const char* setup;      // the data, made before the call
    const char* statement;  // the call, assigning e
};

// Sends the call with an interrupt midway and checks its end. With oldValue
// e is 7 before the call and must be 7 after it; else e does not exist
// before and must not after. A try whose signal did not land while the call
// ran goes again in a fresh session (zble2e::InterruptWithItsMoment).
void InterruptsPromptly(const LongCall& k, bool oldValue) {
    const auto start = [&k, oldValue] {
        zble2e::Settings settings;
        settings.stopGaps = true;
        settings.timeoutMs = 180000;
        auto s = std::make_unique<zble2e::Session>(settings);
        if (s->ok()) zble2e::Script(*s, std::string(k.setup) + (oldValue ? "e = 7\n" : ""));
        return s;
    };
    zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(start, k.statement);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    const zble2e::StoppedCall& c = t.call;
    EXPECT_TRUE(zble2e::StoppedWithinBound(k.name, c));
    // No result was stored, and the next script runs.
    const zblclient::Transcript next = zble2e::Script(s, oldValue ? "e\n" : "exist(\"e\")\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    const std::string expected = oldValue ? zble2e::Scalar("e", 7) : zble2e::Scalar("exist", -1);
    EXPECT_TRUE(next.output() == expected) << k.name << ": the stopped call stored a result";
    if (!zble2e::kSanitizerBuild) {
        EXPECT_TRUE(zble2e::AskedThroughout(k.name, zble2e::RunWatched(s, k.statement)));
    }
    EXPECT_EQ(s.finish(), 0);
}

class InterruptKernelsE2E : public ::testing::TestWithParam<LongCall> {};

TEST_P(InterruptKernelsE2E, InterruptEndsTheCallPromptly) {
    InterruptsPromptly(GetParam(), false);
}

class InterruptReductionsE2E : public ::testing::TestWithParam<LongCall> {};

TEST_P(InterruptReductionsE2E, InterruptKeepsTheOldValue) {
    InterruptsPromptly(GetParam(), true);
}

// The loops of the array library, which ask the flag once per block of
// 65,536 elements: a fill, a copy, element-wise arithmetic, a sequence, a
// transpose, a selection, a sort of a column by itself, a grouped sum and
// cumsum, and setmaskp's checks. Each runs one to a few seconds on a quiet
// machine (the blocks stay under about 1.6 GB).
INSTANTIATE_TEST_SUITE_P(
    ArrayLoops, InterruptKernelsE2E,
    ::testing::Values(
        LongCall{"matrixfill", "x = 1\n", "e = matrix(200000000)\n"},
        LongCall{"plusone", "x = matrix(100000000)\n", "e = x + 1\n"},
        LongCall{"copy", "x = matrix(100000000)\n", "e = x\n"},
        LongCall{"sequence", "x = 1\n", "e = 1:200000000\n"},
        LongCall{"trans", "x = matrix(9000, 9000)\n", "e = trans(x)\n"},
        LongCall{"paf", "randomize(3)\nx = uniform(60000000)\nm = x .> 0.5\n", "e = paf(x, m)\n"},
        LongCall{"sortdown", "randomize(3)\nx = uniform(30000000)\n", "e = sort(x, -1)\n"},
        LongCall{"groupedsum",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = sum(x, 1, g)\n"},
        LongCall{"groupedcumsum",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = cumsum(x, 1, g)\n"},
        LongCall{"setmaskp", "x = matrix(60000000)\nc = 1 + matrix(60000000)\n",
                 "setmaskp(x, c)\ne = 1\n"}),
    [](const ::testing::TestParamInfo<LongCall>& info) { return std::string(info.param.name); });

// The reductions of one long column, which run to their end unless they ask
// the flag within the line: 2*10^8 numbers (1.6 GB) for the commands that
// take their argument by reference; 10^8 for minind and maxind, whose
// argument the interpreter copies first. The grouped extremes read 6*10^7
// numbers and their groups. The sort's scan for -0 beside +0 reads the
// whole column before it sorts: a column of zeros of either sign then takes
// the row sort.
INSTANTIATE_TEST_SUITE_P(
    LongColumns, InterruptReductionsE2E,
    ::testing::Values(
        LongCall{"meancolumn", "randomize(3)\nx = uniform(200000000)\n", "e = mean(x)\n"},
        LongCall{"varcolumn", "randomize(3)\nx = uniform(200000000)\n", "e = var(x)\n"},
        LongCall{"minindcolumn", "randomize(3)\nx = uniform(100000000)\n", "e = minind(x)\n"},
        LongCall{"maxindcolumn", "randomize(3)\nx = uniform(100000000)\n", "e = maxind(x)\n"},
        LongCall{"groupedmin",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = min(x, 1, g)\n"},
        LongCall{"groupedmax",
                 "randomize(3)\nx = uniform(60000000)\ng = floor(1000 * uniform(60000000))\n",
                 "e = max(x, 1, g)\n"},
        LongCall{"sortsignedzeros", "randomize(3)\nx = (floor(2 * uniform(30000000)) - 0.5) * 0\n",
                 "e = sort(x)\n"}),
    [](const ::testing::TestParamInfo<LongCall>& info) { return std::string(info.param.name); });

}  // namespace
