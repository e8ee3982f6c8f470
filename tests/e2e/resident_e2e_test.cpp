// Resident memory under the memory budget: the engine's peak resident set
// stays within the budget plus its own baseline (a few MB), whether the held
// memory is many small variables, the parsed form of a long script text, or
// the work areas of a large sort.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;

// The largest peak (kB) allowed under a budget of mib MiB: the budget, the
// engine's baseline and a margin. The sanitizer's allocator keeps released
// blocks for a while and shadow memory beside every block.
long AllowedPeakKb(int mib) {
#if defined(ZBL_SANITIZED_PROGRAMS)
    return (3 * mib + 512) * 1024L;
#else
    return (mib + 8) * 1024L;
#endif
}

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.error() + t.output()).find("No memory") != std::string::npos;
}

// Assignments v<from> = 1 ... v<from + n - 1> = 1, one a line.
std::string Assignments(int from, int n) {
    std::string script;
    for (int i = from; i < from + n; ++i)
        script.append("v").append(std::to_string(i)).append(" = 1\n");
    return script;
}

TEST(ResidentE2E, ManySmallVariablesStayWithinTheBudget) {
    // 300,000 variables of one number each take about 200 bytes apiece with
    // their names: far beyond both budgets. Sent 1,000 a text, they are
    // refused with No memory once the budget is reached, and the texts that
    // follow, each with new names, take no more memory. Unbounded, the
    // engine peaked at 77 MB under 40 and at 101 MB under 64.
    for (const int mib : {40, 64}) {
        SCOPED_TRACE(mib);
        Session s({.ini = "maxmemory = " + std::to_string(mib) + "\n", .timeoutMs = 120000});
        ASSERT_TRUE(s.ok());
        int refusals = 0;
        for (int chunk = 0; chunk < 300; ++chunk) {
            const zblclient::Transcript t = s.run(Assignments(1000 * chunk + 1, 1000));
            ASSERT_TRUE(t.completed) << t.describe();
            refusals += SaysNoMemory(t) ? 1 : 0;
        }
        EXPECT_GT(refusals, 100);
        const long peak = PeakResidentKbOfEngineIn(s.dir());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, AllowedPeakKb(mib));
        // The variables made are intact and the session goes on.
        const zblclient::Transcript next = s.run("v1 = v1 + v1000\nv1");
        EXPECT_TRUE(next.completed) << next.describe();
        EXPECT_EQ(next.output(), Scalar("v1", 2)) << next.describe();
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
    }
}

TEST(ResidentE2E, AScriptTooLargeForTheBudgetRunsNothing) {
    // One text of 300,000 assignments: its tokens alone need more than the
    // budget of 40 MiB. It is refused before any statement runs (unbounded,
    // its parse peaked at 80 MB), and the next text runs.
    Session s({.ini = "maxmemory = 40\n", .timeoutMs = 120000});
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t = s.run("w = 7\n" + Assignments(1, 300000));
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_TRUE(SaysNoMemory(t)) << t.describe();
    const long peak = PeakResidentKbOfEngineIn(s.dir());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, AllowedPeakKb(40));
    const zblclient::Transcript next = s.run("exist(\"w\")\nafter = 41 + 1\nafter");
    EXPECT_TRUE(next.completed) << next.describe();
    EXPECT_EQ(next.output(), Scalar("exist", -1) + Scalar("after", 42)) << next.describe();
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
}

TEST(ResidentE2E, ASortOfTenMillionStaysWithinTheBudget) {
    // x takes 80 MB, the argument's copy and the result 80 MB each, the
    // value sort's scratch 40 MB: under 230 MiB the sort is refused or
    // runs, but the engine never holds more than the budget (unchecked
    // scratch peaked at 273 MiB).
    Session s({.ini = "maxmemory = 230\n", .timeoutMs = 120000});
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t = s.run("x = 10000000:1\ny = sort(x)\ny[1] + y[10000000]");
    ASSERT_TRUE(t.completed) << t.describe();
    if (!SaysNoMemory(t)) {
        EXPECT_EQ(t.output(), Scalar("", 10000001)) << t.describe();
    }
    const long peak = PeakResidentKbOfEngineIn(s.dir());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, AllowedPeakKb(230));
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
}

TEST(ResidentE2E, ReadasciiOfLongFieldsHoldsLittleBeyondItsTexts) {
    // 7,500 lines of two distinct 1,000-byte texts: 15 MB of file, 15 MB of
    // texts in the result. The fields are interned in runs; gathered 16,384
    // fields a run, the whole file was copied once more on its way to the
    // store (peak 35 MB against 20 MB).
    constexpr int kLines = 7500;
    std::string data;
    data.reserve(kLines * 2002);
    for (int i = 0; i < kLines; ++i) {
        std::string a = std::to_string(i), b = std::to_string(2 * i + 1);
        data += a + std::string(1000 - a.size(), 'x') + ' ' + b +
                std::string(1000 - b.size(), 'y') + '\n';
    }
    Session s({.files = {{"long.dat", data}}, .timeoutMs = 120000});
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t =
        s.run("r = readascii(\"long.dat\", \" \\n\")\nrows(r.data)\nr.data[4]\nr.data[22500]");
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_EQ(t.output(), Scalar("rows", 3 * kLines) +
                              Texts("_tmp", {"1" + std::string(999, 'x')}) + Texts("_tmp", {"\n"}))
        << t.describe();
    const long peak = PeakResidentKbOfEngineIn(s.dir());
    EXPECT_GT(peak, 0);
#if defined(ZBL_SANITIZED_PROGRAMS)
    EXPECT_LT(peak, 600 * 1024L);
#else
    EXPECT_LT(peak, 28 * 1024L);
#endif
    EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
}

}  // namespace
