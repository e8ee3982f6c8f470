// The interrupt of long kernels: each call below runs for many seconds (most
// of them for minutes on a loaded machine); an interrupt sent to the engine
// a second after the call started must end it with error 4000, store no
// result, and leave the engine answering the next script. The bound checked
// is generous (five seconds from the signal to the answer of the next
// script, ten where a large argument is copied first, where a kernel that
// never asks the stop test runs on for 12 s or more; 1.5 s for the matrix
// products, which end a few seconds after the signal unstopped); each case
// prints the time it measured.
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
    const zblclient::Transcript t = zble2e::Interrupt(s, k.statement, k.delayMs, &sent);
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

// Three million texts of 107 bytes, nearly all distinct and in random
// order, whose first 100 bytes are alike.
constexpr const char* kLongPrefixTexts =
    "randomize(3)\np = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
    "x = string(\"%s%.0f\", p, 1000000 + floor(9000000 * uniform(3000000)))\n";

// Each runs 10 s or more on a quiet machine without a stop test (lowess for
// minutes); the sort's three keys leave short runs of ties to sort. The
// blocks stay at most a few hundred megabytes: the first touch of fresh
// memory, which no loop of the kernels can split, costs seconds per hundred
// megabytes on a loaded virtual machine.
INSTANTIATE_TEST_SUITE_P(
    Kernels, InterruptKernelsE2E,
    ::testing::Values(
        LongCall{"lowess", "randomize(3)\nx = uniform(300000)\ny = x + uniform(300000)\n",
                 "e = lowess(x, y)\n"},
        LongCall{"mknn", "randomize(3)\nx = uniform(60000, 2)\n", "e = mknn(x, 50)\n"},
        LongCall{"string", "x = 1:12000000\n", "e = string(\"t%g\", x)\n"},
        LongCall{"distance", "randomize(3)\nx = uniform(4000, 1000)\n", "e = distance(x)\n"},
        // The interpreter copies the argument (160 MB) before the command
        // runs; on a loaded virtual machine that first touch alone has
        // taken 4 s (the old kernel ran 20 s after the signal).
        LongCall{"inv", "randomize(3)\nx = uniform(4500, 4500)\n", "e = inv(x)\n", 10.0},
        LongCall{"sort3keys", "randomize(3)\nx = floor(1000 * uniform(6000000, 3))\n",
                 "e = sort(x, 1|2|3)\n"},
        LongCall{"qr", "randomize(3)\nx = uniform(3000, 3000)\n", "e = qr(x)\n"},
        LongCall{"cov", "randomize(3)\nx = uniform(5000, 2000)\n", "e = cov(x)\n"},
        LongCall{"sker", "randomize(3)\nx = uniform(60000)\nw = matrix(60000)\n",
                 "e = sker(x, 2, \"qua\", w)\n"},
        // Blocks of a quarter to one and a half gigabytes, written between
        // the questions; the sanitizer build takes seconds to fill or free
        // them (5-6 s from the signal on a loaded machine, the release
        // build 0.01-1.6 s), hence the wider bound.
        LongCall{"string30m", "x = 1:30000000\n", "e = string(\"t%g\", x)\n", 10.0},
        LongCall{"distance14000", "randomize(3)\nx = uniform(14000, 30)\n", "e = distance(x)\n",
                 10.0},
        // One thread: the factors of the full band take many seconds.
        LongCall{"chold", "randomize(3)\nx = uniform(6000, 6000)\n", "e = chold(x, 6000)\n", 5.0,
                 "maxthreads=1\n"},
        LongCall{"conv",
                 "randomize(3)\nb = floor(1000 * uniform(300000, 2))\nyb = 1 + matrix(300000)\n"
                 "wx = floor(30 * uniform(900, 2))\nwy = uniform(900)\n",
                 "e = conv(b, yb, wx, wy)\n"},
        LongCall{"rmed", "randomize(3)\nx = uniform(20000000)\n", "e = rmed(x, 1000001)\n"},
        LongCall{"cartsplit", "randomize(3)\nx = uniform(300000, 4)\ny = uniform(300000)\n",
                 "e = cartsplit(x, y, 1)\n"},
        // Distinct keys: the radix sort of the row numbers and its scratch.
        LongCall{"indexsort", "randomize(3)\nx = uniform(12000000) ~ (1:12000000)\n",
                 "e = sort(x, 1)\n"},
        // Texts that share a prefix of 100 bytes: every comparison of the
        // sort of the distinct texts reads it.
        LongCall{"textsort", kLongPrefixTexts, "e = sort(x)\n"},
        // The matrix product, which the interpreter checks only between
        // operators: of order 6000 it runs 3 s and more on one thread (the old
        // kernel 5-7 s after the signal on a loaded machine, the stopped one
        // 0.003-0.2 s in both builds). On all threads it may end in half a
        // second on a quiet machine, hence the signal after 0.3 s there; the
        // questions of the worker blocks are proved by the unit tests. The
        // transposed product '* takes the same kernel after a transposed
        // copy of x, written in bands with a question before each.
        LongCall{"product", "randomize(3)\nx = uniform(6000, 6000)\n", "e = x * x\n", 1.5, "", 300},
        LongCall{"product1thread", "randomize(3)\nx = uniform(6000, 6000)\n", "e = x * x\n", 1.5,
                 "maxthreads=1\n"},
        LongCall{"crossproduct1thread", "randomize(3)\nx = uniform(6000, 6000)\n", "e = x '* x\n",
                 1.5, "maxthreads=1\n"}),
    [](const ::testing::TestParamInfo<LongCall>& info) { return std::string(info.param.name); });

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
