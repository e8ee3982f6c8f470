// Calls refused by a full memory budget keep the variables they touch: the
// budget is filled with blocks of falling size until nothing fits, then the
// blocks are given back one at a time, smallest first, and the call is tried
// at each step; every try that answers "No memory" must leave the variable
// as it was (before the fix, getenv assigned a 38 x 2 array of empty texts
// to it; l{3} = l left l{3} a list of empty elements). The refusal test covers the calls whose
// refusal the switch of membudget.h reaches; these are refused only by a budget that is full.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

struct RefusedCall {
    const char* name;
    const char* maxmemory;
    const char* setup;  // makes the variable the call touches
    const char* call;
    const char* show;  // prints that variable
};

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.output() + t.error()).find("No memory") != std::string::npos;
}

TEST(RefusedCallBudgetE2E, ARefusedCallKeepsItsVariable) {
    const RefusedCall calls[] = {
        {"getenv", "maxmemory=16\n", "r = 5\n", "r = getenv()\n", "r\n"},
        // A component assigned the list that holds it: the list's old value
        // is copied first, and a refused copy leaves the list as it was
        // (it used to become a list of empty elements at every refused room).
        {"l{3} = l", "maxmemory=8\n", "a = 1:100000\nt = \"p\" | \"q\"\nl = list(a, t, \"x\")\n",
         "l{3} = l\n", "size(l)\nsum(l{1})\nl{2}\nl{3}\n"},
        {"nl{2} = nl", "maxmemory=8\n", "nl = list(1:100000, list(1:50000, \"b\"))\n",
         "nl{2} = nl\n", "size(nl{2})\nsum(nl{1})\nsum(nl{2}{1})\nnl{2}{2}\n"},
        // A refused copy of y is not followed by a copy in place, which would
        // give x's blocks back first and, refused in turn, leave x empty: a
        // smaller x, and texts of the same shape (whose arrays cannot take
        // another's elements without new blocks), keep their value.
        {"x = y, x smaller", "maxmemory=8\n", "y = 1:200000\nx = 1:100000\n", "x = y\n",
         "rows(x)\nsum(x)\n"},
        {"t = u, texts", "maxmemory=8\n",
         "u = string(\"u%g\", 1:20000)\nt = string(\"t%g\", 1:20000)\n", "t = u\n",
         "rows(t)\nt[1]\nt[20000]\n"},
    };
    for (const RefusedCall& c : calls) {
        SCOPED_TRACE(c.name);
        zble2e::Settings settings;
        settings.ini = c.maxmemory;
        zble2e::Session s(settings);
        ASSERT_TRUE(s.ok());
        zble2e::Script(s, c.setup);
        const std::string before = s.run(c.show).output();
        // Fill: blocks of 2^21 numbers down to one, each size until refused.
        int blocks = 0;
        for (int size = 1 << 21; size >= 1; size /= 2) {
            while (!SaysNoMemory(
                s.run("f" + std::to_string(blocks) + " = zeros(" + std::to_string(size) + ")\n")))
                ++blocks;
        }
        int refused = 0, compared = 0;
        for (int b = blocks - 1; b >= 0;) {
            const zblclient::Transcript t = s.run(c.call);
            ASSERT_TRUE(t.completed) << t.describe();
            if (!SaysNoMemory(t)) break;  // served: room enough from here on
            if (t.error().find("script text") == std::string::npos) ++refused;
            // Blocks given back until the variable can be shown.
            zblclient::Transcript shown;
            do {
                s.run("free(f" + std::to_string(b--) + ")\n");
                shown = s.run(c.show);
            } while (SaysNoMemory(shown) && b >= 0);
            if (SaysNoMemory(shown)) break;
            ++compared;
            EXPECT_EQ(shown.output(), before) << "after\n" << t.describe();
        }
        EXPECT_GT(compared, 0);
        EXPECT_GT(refused, 0) << "the call was never refused while it ran";
    }
}

}  // namespace
