// Numerical commands against hostile arguments, and the interrupt of a long
// kernel.
//
// Every numerical command of the command table is called with NaN, Inf,
// -Inf, an empty matrix, a single number, a multi-layer array and a few
// more awkward values in each argument position that a table row marks,
// the other arguments valid. Each call must be answered (a result or an
// error, then the completion code) within a budget of CPU time, and the engine must
// run the next script. Many calls share one engine; after a call that is
// not answered the engine is started afresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_calls.h"

namespace {

using zble2e::kCalls;
using zble2e::kHostile;
using zble2e::kSetUp;

// Every call with every hostile value in its marked places, many calls per
// engine: each call is answered (result or error, then the completion code)
// within a budget of the engine's CPU time, and a probe script after it runs.
// CPU time, not the wall clock: a loaded machine stretches the wall clock of
// a quick call without end, while its CPU time grows at most a few times
// (shared caches); the slowest call takes about 0.1 s on a quiet machine.
TEST(HostileE2E, EveryNumericalCommandAnswersHostileArguments) {
    constexpr double kCpuBudgetS = 5;
    zble2e::Settings settings;
    settings.timeoutMs = 5000;
    auto fresh = [&] {
        auto s = std::make_unique<zble2e::Session>(settings);
        if (s->ok()) zble2e::Script(*s, kSetUp);
        return s;
    };
    std::unique_ptr<zble2e::Session> s = fresh();
    ASSERT_TRUE(s->ok());
    int calls = 0;
    double slowest = 0.0;
    std::string slowestCall;
    for (const char* call : kCalls) {
        for (const char* value : kHostile) {
            std::string script = call;
            for (std::size_t at = script.find('@'); at != std::string::npos;
                 at = script.find('@', at + std::string(value).size())) {
                script.replace(at, 1, value);
            }
            ++calls;
            const pid_t pid = s->engine().pid();
            const zble2e::CpuTimes before = zble2e::EngineCpu(pid);
            const zblclient::Transcript t = s->run("r = " + script + "\n");
            const double took = zble2e::CpuBetween(before, zble2e::EngineCpu(pid));
            if (took > slowest) {
                slowest = took;
                slowestCall = script;
            }
            const zblclient::Transcript probe =
                t.completed ? s->run("hostileprobe = 1\n") : zblclient::Transcript{};
            const bool answered = t.completed && took < kCpuBudgetS;
            const bool runsOn = probe.completed && !probe.hasError();
            EXPECT_TRUE(answered && runsOn)
                << script << (answered ? "" : " not answered within the CPU budget") << "\n"
                << t.describe() << probe.describe() << s->engine().stderrText();
            if (!answered || !runsOn) s = fresh();
        }
    }
    std::printf("%d hostile calls, CPU budget %.0f s each; slowest %.3f s of CPU: %s\n", calls,
                kCpuBudgetS, slowest, slowestCall.c_str());
}

// A law with parameters left out reads one number for every layer of x.
TEST(HostileE2E, LawsOfLayeredArrays) {
    const std::string ok = zble2e::Scalar("ok", 1);
    auto near = [](const std::string& d, const char* tol = "1e-14") {
        return "d = " + d + "\nok = max(max(max(abs(d), 1), 2), 3) < " + tol + "\nok\n";
    };
    zble2e::RunCases({
        // R: pnorm(1)
        {.script = near("cdfn(matrix(2, 2, 2)) - 0.84134474606854293"), .output = ok},
        {.script = "x = reshape(1:8, 2|2|2)\n" + near("pdfn(x) - exp(-x .* x / 2) / sqrt(2 * pi)"),
         .output = ok},
        // R: qnorm(0.1); the quantile's own accuracy is about 1e-8.
        {.script = near("qfn(matrix(2, 2, 2) / 10) + 1.2815515655446004", "1e-8"), .output = ok},
    });
}

// An interrupt sent while a kernel works on a large matrix (many seconds of
// work, minutes on a loaded machine) ends the statement with error 4000
// within a second on a quiet machine; the test allows twenty, for loaded
// ones, and prints the time. The engine then runs the next script.
struct LongKernel {
    const char* name;
    const char* setup;      // makes x
    const char* statement;  // assigns e
};

class InterruptE2E : public ::testing::TestWithParam<LongKernel> {};

TEST_P(InterruptE2E, InterruptStopsALongKernel) {
    const LongKernel& k = GetParam();
    const auto start = [&k] {
        zble2e::Settings settings;
        settings.stopGaps = true;
        settings.timeoutMs = 60000;
        auto s = std::make_unique<zble2e::Session>(settings);
        if (s->ok()) zble2e::Script(*s, k.setup);
        return s;
    };
    const zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(start, k.statement);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    const zble2e::StoppedCall& c = t.call;
    EXPECT_TRUE(zble2e::StoppedWithinBound(k.name, c));
    // No result was stored, and the next script runs.
    const zblclient::Transcript next = zble2e::Script(s, "exist(\"e\")\n1 + 1\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), zble2e::Scalar("exist", -1) + zble2e::Scalar("_tmp", 2))
        << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// Each statement runs for about a minute (svd, eiggn) or several seconds
// (eigsm) on a quiet machine: eigsm's
// rotations, the singular value decomposition (Householder reduction,
// accumulations, QR steps), the general eigenproblem (Hessenberg reduction,
// LR steps).
INSTANTIATE_TEST_SUITE_P(
    HostileE2E, InterruptE2E,
    ::testing::Values(LongKernel{"eigsm", "randomize(7)\nx = uniform(1500, 1500)\nx = x + x'\n",
                                 "e = eigsm(x)\n"},
                      LongKernel{"svd", "randomize(7)\nx = uniform(2000, 2000)\n", "e = svd(x)\n"},
                      LongKernel{"eiggn", "randomize(7)\nx = uniform(1500, 1500)\n",
                                 "e = eiggn(x)\n"}),
    [](const ::testing::TestParamInfo<LongKernel>& info) { return std::string(info.param.name); });

}  // namespace
