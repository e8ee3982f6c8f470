// Printing a value whose printed text the memory budget refuses: the error
// is "No memory" with the line of the statement and a text that names the
// printing and the value, nothing of the value is shown, and the session
// goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(RefusedPrintE2E, TheErrorNamesThePrintingAndItsLine) {
    // Without the element limit (outmaxdata 0) the printed text of y needs
    // more than the budget leaves beside y (and beside z, which fills it).
    const Case cases[] = {
        {.script = "setenv(\"outmaxdata\", \"0\")\ny = 1:2000000\n\"made\"\ny\n\"not reached\"",
         .output = Texts("_tmp", {"made"}),
         .error = "No memory \nin CommandLine line: 4\nprinting y: no memory for the printed text",
         .ini = "maxmemory=40\n"},
        {.script = "setenv(\"outmaxdata\", \"0\")\ny = string(\"t%g\", 1:300000)\nz = 1:1000000\n"
                   "\"made\"\ny\n\"not reached\"",
         .output = Texts("_tmp", {"made"}),
         .error = "No memory \nin CommandLine line: 5\nprinting y: no memory for the printed text",
         .ini = "maxmemory=40\n"},
        // An expression is printed under the name of the temporary.
        {.script = "setenv(\"outmaxdata\", \"0\")\n\"made\"\n(1:2000000) + 1",
         .output = Texts("_tmp", {"made"}),
         .error =
             "No memory \nin CommandLine line: 3\nprinting _tmp: no memory for the printed text",
         .ini = "maxmemory=40\n"},
    };
    RunCases(cases);

    // The session goes on, and y is unchanged.
    Session s(Settings{.ini = "maxmemory=40\n"});
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    Script(s, "setenv(\"outmaxdata\", \"0\")\ny = 1:2000000\n");
    const zblclient::Transcript refused = s.run("y\n");
    ASSERT_TRUE(refused.completed) << refused.describe();
    EXPECT_NE(refused.error().find("printing y"), std::string::npos) << refused.describe();
    EXPECT_EQ(refused.output(), "") << refused.describe();
    const zblclient::Transcript next = Script(s, "y[2000000]\n");
    EXPECT_EQ(next.output(), Scalar("_tmp", 2000000)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// A bare expression whose value a refusal left partial prints nothing: a
// text literal's block is asked of the budget as its script is scanned,
// before the statement runs, and a refused one left an empty text that was
// printed under the "No memory". g fills the budget to within 0 to 16 KiB
// (the largest fill found by halving, less 1 KiB steps); at each room every
// statement prints exactly its value or, refused, nothing.
TEST(RefusedPrintE2E, ARefusedBareExpressionPrintsNothing) {
    Session s(Settings{.ini = "maxmemory=8\n", .timeoutMs = 60000});
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    auto fits = [&s](long n) {
        const zblclient::Transcript t = s.run("g = matrix(" + std::to_string(n) + ")\n");
        const bool made = t.completed && !t.hasError();
        Script(s, "free()\n");
        return made;
    };
    long lo = 1, hi = 8L << 17;  // 8 MiB of numbers cannot fit
    ASSERT_TRUE(fits(lo));
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    const struct {
        const char* statement;
        std::string output;
    } statements[] = {
        {"\"ab\"\n", Texts("_tmp", {"ab"})},
        {"x = \"ab\"\nx ~ \"cd\"\n", TextRows("_tmp", {{"ab", "cd"}})},
        {"y = \"ef\"\ny\n", Texts("y", {"ef"})},
    };
    int refused = 0;
    for (long room = 0; room <= 16; ++room) {
        for (const auto& st : statements) {
            Script(s, "free()\n");
            Script(s, "g = matrix(" + std::to_string(lo - room * 128) + ")\n");
            const zblclient::Transcript t = s.run(st.statement);
            ASSERT_TRUE(t.completed) << t.describe();
            const bool noMemory = t.error().find("No memory") != std::string::npos;
            if (noMemory) ++refused;
            EXPECT_EQ(t.output(), noMemory ? "" : st.output)
                << room << " KiB of room: " << st.statement << t.describe();
        }
    }
    // The fill left too little room for the smallest rooms' texts: the case
    // of the fault was run.
    EXPECT_GT(refused, 0);
    std::printf("largest fill %ld numbers; %d of %zu statements refused\n", lo, refused,
                17 * std::size(statements));
}

}  // namespace
