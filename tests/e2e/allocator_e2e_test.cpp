// Memory that the allocator holds beyond the counted data: the engine's peak
// resident set stays within the budget plus its own baseline when a copy of
// many small objects meets the budget, and when large blocks are released
// below small ones that live on; and the first text of a session takes no
// table that lowers the largest block for good.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;

Settings Under(long budgetMiB) {
    return {.ini = "maxmemory = " + std::to_string(budgetMiB) + "\n", .timeoutMs = 120000};
}

// The idle engine's peak (MiB).
long BaselineMiB() {
    static const long baseline = PeakMiBAfter(Under(1024), "w = 1\n");
    return baseline;
}

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.error() + t.output()).find("No memory") != std::string::npos;
}

// l = list(l, l) thirty times: a list of lists whose leaves are one number
// each. Each level copies the one before twice, so the copy meets the budget
// midway. The copy used to go on past the refused leaf, making the rest of
// the tree's objects, names and nodes without their arrays: 98 MiB under
// 64, 193 under 128, 381 under 256.
const char kDoublingLists[] =
    "proc() = grow()\n"
    "  l = list(1)\n"
    "  i = 1\n"
    "  while (i <= 30)\n"
    "    l = list(l, l)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n";

// Rounds of a large block, a small one that stays and the large one
// released, under 64 MiB: the data never exceed 31 MB. The large blocks of
// uniform never reused a kept block, glibc took them from the heap once it
// had raised its mapping threshold, and the kept blocks given back under the
// budget's pressure stayed resident as holes below the small blocks: 92 MiB
// after ten rounds.
std::string LargeAndSmallRounds(int rounds) {
    std::string script;
    for (int i = 0; i < rounds; ++i) {
        script += "b = uniform(3800000)\ns" + std::to_string(i) + " = uniform(20000)\nfree(b)\n";
    }
    return script + "x = 1 + 1\nx\n";
}

// Blocks of a few megabytes released below small ones that live on, then a
// block that takes new pages: the released chunks stayed resident beside it
// (glibc takes blocks of that size from the heap once it has raised its
// mapping threshold, and gives back only the heap's top). Under 64 MiB, 24
// matrices of 2.4 MB each below one of 100 elements, then a matrix of 56 MB:
// 113 MiB.
std::string ReleasedBelowSmall(int count, int elements) {
    std::string script;
    for (int i = 0; i < count; ++i) {
        const std::string k = std::to_string(i);
        script +=
            "b" + k + " = matrix(" + std::to_string(elements) + ")\nk" + k + " = matrix(100)\n";
    }
    for (int i = 0; i < count; ++i) script += "free(b" + std::to_string(i) + ")\n";
    return script;
}

// A list of 100,000 numbers grown by append in a procedure and released at
// its end: many small chunks below what lives on.
const char kAppendedList[] =
    "proc() = grow()\n"
    "  l = list(1)\n"
    "  i = 1\n"
    "  while (i <= 100000)\n"
    "    append(l, i)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n"
    "grow()\n";

const char kThenLarge[] = "g = matrix(7000000)\nx = 1 + 1\nx\n";

struct PeakCase {
    const char* what;
    long budgetMiB;
    std::string setUp;   // run first, must succeed
    std::string script;  // the statements that hold the memory
    bool refused;        // the script ends in No memory
};

TEST(AllocatorE2E, PeakResidentStaysWithinBudgetAndBaseline) {
    const long baseline = BaselineMiB();
    ASSERT_GT(baseline, 0);
    const PeakCase cases[] = {
        {"doubling lists", 64, kDoublingLists, "grow()\n", true},
        {"doubling lists", 256, kDoublingLists, "grow()\n", true},
        {"large blocks below small ones", 64, "", LargeAndSmallRounds(30), false},
        {"released 2.4 MB blocks, then 56 MB", 64, ReleasedBelowSmall(24, 300000), kThenLarge,
         false},
        {"released list of 100,000, then 56 MB", 64, kAppendedList, kThenLarge, false},
        {"released 600,000 texts, then 56 MB", 64, "t = string(\"%g\", 1:600000)\np = 1\nfree(t)\n",
         kThenLarge, false},
        {"released 2.4 MB blocks, then a fill", 8, ReleasedBelowSmall(3, 300000),
         "g = matrix(600000)\nx = 1 + 1\nx\n", false},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " under " + std::to_string(c.budgetMiB) + " MiB");
        Session s(Under(c.budgetMiB));
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        if (!c.setUp.empty()) Script(s, c.setUp);
        const zblclient::Transcript t = s.run(c.script);
        ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        if (c.refused) {
            EXPECT_TRUE(SaysNoMemory(t)) << t.describe();
        } else {
            EXPECT_FALSE(t.hasError()) << t.describe();
            EXPECT_EQ(t.output(), Scalar("x", 2)) << t.describe();
        }
        const long peak = PeakResidentKbOfEngineIn(s.dir()) / 1024;
        EXPECT_GT(peak, 0);
        EXPECT_LE(peak, AllowedPeakMiB(c.budgetMiB, baseline)) << "baseline " << baseline << " MiB";
        std::printf("%s under %ld MiB: peak %ld MiB, baseline %ld MiB\n", c.what, c.budgetMiB, peak,
                    baseline);
        // The session goes on with the memory given back.
        const zblclient::Transcript next = s.run("x = 41 + 1\nx");
        EXPECT_EQ(next.output(), Scalar("x", 42)) << next.describe();
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
    }
}

// The largest n for which g = matrix(n) is granted now (g released again).
long LargestMatrix(Session& s) {
    long lo = 0, hi = 2L << 20;  // 16 MiB of elements: beyond any budget here
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        const zblclient::Transcript t = s.run("g = matrix(" + std::to_string(mid) + ")");
        if (!t.completed) return -1;
        if (SaysNoMemory(t)) {
            hi = mid;
        } else {
            Script(s, "free(g)");
            lo = mid;
        }
    }
    return lo;
}

TEST(AllocatorE2E, TheFirstTextKeepsNoTableThatLowersTheLargestBlock) {
    // Under 8 MiB, the first text, mixed list or procedure call of
    // simpsonint (whose call text is a text) took the text store's first
    // tables of 1 MiB for good: the largest block fell by 1.1 MiB. What a
    // text keeps now is a few kB.
    constexpr long kBudget = 8;
    constexpr long kSlackElements = 4096;  // 32 KiB
    long fresh = 0;
    {
        Session s(Under(kBudget));
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        Script(s, "w = 1\n");
        fresh = LargestMatrix(s);
        ASSERT_GT(fresh, 500000);
    }
    const struct {
        const char* what;
        const char* script;
    } firsts[] = {
        {"text", "t = \"abc\"\nfree(t)\n"},
        {"mixed list", "m = list(1, \"a\")\nfree(m)\n"},
        {"simpsonint",
         "proc(y) = sq(x)\n  y = x^2\nendp\nz = simpsonint(\"sq\", 0, 1, 10)\n"
         "free(z)\n"},
    };
    for (const auto& first : firsts) {
        SCOPED_TRACE(first.what);
        Session s(Under(kBudget));
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        Script(s, "w = 1\n");
        Script(s, first.script);
        const long after = LargestMatrix(s);
        EXPECT_GE(after, fresh - kSlackElements) << "fresh session: " << fresh << " elements";
        std::printf("after the first %s: largest matrix %ld elements, fresh %ld\n", first.what,
                    after, fresh);
        EXPECT_EQ(s.finish(), 0) << s.engine().stderrText();
    }
}

}  // namespace
