// Printing a value whose printed text the memory budget refuses: the error
// is "No memory" with the line of the statement and a text that names the
// printing and the value, nothing of the value is shown, and the session
// goes on.
#include <gtest/gtest.h>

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

}  // namespace
