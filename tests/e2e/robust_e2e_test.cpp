// Hostile input against the real engine: requests too large for the memory
// budget, files that are not regular files, error texts whose size could pass
// for a command code, many names, long number tokens and malformed data
// requests. Each failure must give its error and the completion code, and
// the session must serve the next script text.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;
namespace code = zblclient::code;

// A script that fails with an error, in a session that then runs more.
struct Failure {
    std::string script;
    std::string error;  // must occur in the error text
};

// Runs each failing script in a fresh engine, then a plain script in the
// same engine, which must be answered as usual.
void FailThenServe(const std::vector<Failure>& cases, const Settings& settings = {}) {
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 200));
        Session s(settings);
        ASSERT_TRUE(s.ok());
        const zblclient::Transcript t = s.run(c.script);
        EXPECT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        // Errors raised outside a command carry no line context, which the
        // client needs to tell them from output: look in both.
        EXPECT_NE((t.error() + t.output()).find(c.error), std::string::npos) << t.describe();
        const zblclient::Transcript next = s.run("after = 41 + 1\nafter");
        EXPECT_TRUE(next.completed) << next.describe() << s.engine().stderrText();
        EXPECT_EQ(next.output(), zble2e::Scalar("after", 42)) << next.describe();
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
        EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
    }
}

TEST(RobustE2E, RequestsBeyondTheMemoryBudgetRecordNoMemory) {
    // Each line asks for gigabytes: refused before anything is allocated.
    // The budget is set, so that the cases do not depend on the machine.
    // Four 80 MB blocks filled one after the other take seconds on a loaded machine.
    const Settings budget{.ini = "maxmemory = 256\n", .timeoutMs = 120000};
    FailThenServe(
        {
            {"x = zeros(2147483647)", "No memory"},
            {"x = matrix(2147483647)", "No memory"},
            {"x = zeros(46340, 46340)", "No memory"},
            {"x = min(1, 1, 2147483646)", "No memory"},
            // 400 MB: beyond this budget, though the machine could give it.
            {"x = zeros(50000000)", "No memory"},
            // 80 MB each: the fourth copy passes the budget.
            {"x = zeros(10000000)\ny = x + 1\nz = y + 1\nw = z + 1", "No memory"},
        },
        budget);
}

TEST(RobustE2E, SmallBlocksAndTextsAreHeldToTheMemoryBudget) {
    // Blocks just under 1 MiB appended to a list, and a text doubled: both
    // reach the budget of 256 MiB and stop there with "No memory", well
    // below 400 MB resident; the session then serves the next script.
#if defined(ZBL_SANITIZED_PROGRAMS)
    // The sanitizer's allocator keeps released blocks for a while and
    // keeps shadow memory beside every block.
    constexpr long kMaxPeakKb = 900 * 1024;
#else
    constexpr long kMaxPeakKb = 400 * 1000;
#endif
    const std::string cases[] = {
        "proc(n) = grow()\n  l = list(1)\n  n = 0\n  while (n < 1200)\n"
        "    append(l, zeros(120000))\n    n = n + 1\n  endo\nendp\ngrow()",
        "proc(n) = doubling()\n  s = \"ab\"\n  n = 0\n  while (n < 40)\n"
        "    s = s + s\n    n = n + 1\n  endo\nendp\ndoubling()",
    };
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        Session s({.ini = "maxmemory = 256\n", .timeoutMs = 120000});
        ASSERT_TRUE(s.ok());
        const zblclient::Transcript t = s.run(script);
        EXPECT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        EXPECT_NE((t.error() + t.output()).find("No memory"), std::string::npos) << t.describe();
        const long peak = PeakResidentKbOfEngineIn(s.dir());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kMaxPeakKb);
        const zblclient::Transcript next = s.run("after = 41 + 1\nafter");
        EXPECT_EQ(next.output(), zble2e::Scalar("after", 42)) << next.describe();
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
    }
}

TEST(RobustE2E, ErrorTextsOfAnySizeKeepTheClientInStep) {
    // The error text of func names the file it looked for; with names of
    // these lengths the text passes through the sizes of the command codes
    // 10007, 10013, 10014 and 10019. Each must reach the client whole as the
    // error, followed by the completion code.
    Session s;
    ASSERT_TRUE(s.ok());
    for (std::size_t n = 9940; n <= 9990; ++n) {
        const std::string name(n, 'q');
        const zblclient::Transcript t = s.run("x = func(\"" + name + "\")");
        ASSERT_TRUE(t.completed) << n << " " << t.failure;
        EXPECT_NE(t.error().find(name + ".zbl"), std::string::npos) << n;
    }
    const zblclient::Transcript next = s.run("after = 42\nafter");
    EXPECT_TRUE(next.completed) << next.describe();
    EXPECT_EQ(next.output(), zble2e::Scalar("after", 42));
    EXPECT_EQ(s.finish(), 0);
}

TEST(RobustE2E, LongNumberTokensAreReadWhole) {
    // What the engine writes with 3000 decimals reads back as the number;
    // a token of 3000 zeros after the point and a 1 is 1e-3001, which is 0.
    zble2e::RunCases({
        {.script = "x = 1 / 3\nwrite(x, \"third.dat\", \"w\", \"%.3000f\")\n"
                   "y = read(\"third.dat\")\nd = y - x\nd",
         .output = zble2e::Scalar("d", 0)},
        {.script = "y = read(\"tiny.dat\")\ny",
         .output = zble2e::Shown("y", {{0, 2}}),
         .files = {{"tiny.dat", "0." + std::string(3000, '0') + "1 2\n"}}},
    });
}

TEST(RobustE2E, ScriptFilesMustBeRegularFiles) {
    // Devices, the engine's own protocol channel and a FIFO are refused
    // before anything is read: nothing grows without bound and no byte of
    // the next command is taken as script text.
    const std::string fifo = "/tmp/zbl_e2e_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FailThenServe({
        {"execfile(\"/dev/zero\")", "/dev/zero"},
        {"execfile(\"/dev/stdin\")", "/dev/stdin"},
        {"execfile(\"/proc/self/fd/0\")", "/proc/self/fd/0"},
        {"execfile(\"" + fifo + "\")", fifo},
    });
    std::remove(fifo.c_str());
}

TEST(RobustE2E, SettingsFilesThatAreNotRegularAreIgnoredAtStart) {
    // -ini on a device or on the protocol channel: the engine starts with its
    // other settings and serves scripts.
    for (const char* path : {"/dev/zero", "/dev/stdin", "/proc/self/fd/0"}) {
        SCOPED_TRACE(path);
        Session s({.args = {"-ini", path}});
        ASSERT_TRUE(s.ok());
        const zblclient::Transcript t = s.run("x = 5\nx");
        EXPECT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        EXPECT_EQ(t.output(), zble2e::Scalar("x", 5));
        EXPECT_EQ(s.finish(), 0);
    }
}

TEST(RobustE2E, EmptyArraysInADataRequestAreRefusedAndTheSessionGoesOn) {
    // A 10028 whose value (or dimension, or extent) array is empty is a
    // complete frame: it is answered with 10098 and the next script runs.
    const std::vector<std::int32_t> eight(8, 1);
    struct Request {
        std::vector<std::int32_t> dims, extents;
        std::vector<float> values;
    } requests[] = {
        {{8}, eight, {}},
        {{}, eight, {1.0f}},
        {{8}, {}, {1.0f}},
        {{}, {}, {}},
    };
    for (const Request& r : requests) {
        Session s;
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.engine().storeFloats("v", r.dims, r.extents, r.values), code::kNotStored);
        // A well-formed request after it is stored.
        EXPECT_EQ(s.engine().storeFloats("w", {8}, eight, {2.5f}), code::kStored);
        const zblclient::Transcript t = s.run("w");
        EXPECT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        EXPECT_EQ(t.output(), zble2e::Scalar("w", 2.5));
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.engine().unreadBytes(), 0u);
    }
}

}  // namespace

// Thousands of variables: each is found by its name, freed ones leave the
// listing, a name defined again goes to the end, and a procedure with more
// locals than a short list holds binds each of them.
TEST(RobustE2E, ManyVariablesAreFoundByNameAndKeepTheirOrder) {
    constexpr int kCount = 5000;
    std::string define;
    for (int k = 1; k <= kCount; ++k) {
        define.append("v").append(std::to_string(k));
        define.append(" = ").append(std::to_string(k)).append("\n");
    }
    std::vector<std::string> listed;
    for (int k = 1; k <= 60; ++k) {
        if (k != 20 && k != 41) listed.push_back(std::string("v").append(std::to_string(k)));
    }
    listed.push_back("v20");
    // The procedure's locals l1..l40 each add 1 to the one before.
    std::string proc = "proc(y) = chain(x)\n  l1 = x + 1\n";
    for (int k = 2; k <= 40; ++k) {
        proc += "  l" + std::to_string(k) + " = l" + std::to_string(k - 1) + " + 1\n";
    }
    proc += "  y = l40\nendp\n";
    zble2e::RunCases({
        {.script = define + "v1 + v" + std::to_string(kCount) + "\nv2500 = v2500 * 2\nv2500",
         .output = zble2e::Scalar("_tmp", 1 + kCount) + zble2e::Scalar("v2500", 5000)},
        // Only the first 60 names are defined here, so the listing stays short.
        {.script = define.substr(0, define.find("v61 =")) +
                   "free(\"v20\")\nfree(\"v41\")\nv20 = 99\nnames = info()\nobj = names.objects\n"
                   "obj[1:59]\nv20 + v21",
         .output = zble2e::Texts("_tmp", listed) + zble2e::Scalar("_tmp", 120)},
        {.script = define + proc + "chain(1)", .output = zble2e::Scalar("y", 41)},
    });
}
