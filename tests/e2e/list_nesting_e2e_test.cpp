// Lists through the real engine: a list of a variable assigned to it never
// holds the variable itself, appends cost constant work, list values stay
// independent of the variables they were made from, and the nesting limit
// lies exactly where it is announced.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// An engine caught in a list that holds itself never answers: the case then
// fails at this deadline instead of hanging the run.
const Settings kQuick{.timeoutMs = 15000};

TEST(ListNestingE2E, AListOfAnEmptyVariableAssignedToItHoldsAnEmptyElement) {
    // "v = list(v)" of an empty v gives what the copying form "m = list(v)"
    // gives: a list of one empty element named v (shown as empty), and
    // neither the statement nor anything after it runs forever.
    RunCases(
        {
            {.script = "proc(r) = f(a, b)\n  b = list(b)\n  r = 1\nendp\nf(1)",
             .output = Scalar("r", 1)},
            {.script = "proc(r) = f(a, b)\n  m = list(b)\n  b = list(b)\n"
                       "  r = size(b) + 10 * size(m)\n  names(b)\n  names(m)\n  b\n  m\n"
                       "endp\nf(1)",
             .output = Texts("names", {"b"}) + Texts("names", {"b"}) + "\t is empty\n" +
                       "\t is empty\n" + Scalar("r", 11)},
            {.script =
                 "proc(r) = f()\n  l = list(1)\n  delete(l, 1)\n  l = list(l)\n"
                 "  names(l)\n  l = list(l)\n  r = size(l) + 10 * size(l.l) + 100 * size(l.l.l)\n"
                 "endp\nf()",
             .output = Texts("names", {"l"}) + Scalar("r", 11)},
            // The element is a value of its own: changing the list later
            // leaves it as it was.
            {.script = "proc(r) = f()\n  l = list(1)\n  delete(l, 1)\n  l = list(l)\n"
                       "  append(l.l, 9)\n  r = size(l) + 10 * size(l.l)\nendp\nf()",
             .output = Scalar("r", 11)},
        },
        kQuick);
}

TEST(ListNestingE2E, TwentyThousandAppendsTakeConstantWorkEach) {
    // Every append walked the whole list (its depth, its protection, its
    // end): 20,000 appends took minutes. Each element keeps its own values.
    // The engine's CPU time, not the wall clock, so that a loaded machine
    // does not decide; the bound is generous.
#if defined(ZBL_SANITIZED_PROGRAMS)
    constexpr double kBoundCpuS = 40;
#else
    constexpr double kBoundCpuS = 8;
#endif
    Session s(Settings{.timeoutMs = 120000});
    ASSERT_TRUE(s.ok());
    zblclient::Transcript t;
    const double cpu = CpuOfCall(s,
                                 "proc(r, s) = f(n)\n  l = list(0)\n  i = 1\n  while (i <= n)\n"
                                 "    append(l, (1:5) * i)\n    i = i + 1\n  endo\n  r = size(l)\n"
                                 "  s = sum(l.el20001)\nendp\n{r, s} = f(20000)\nr\ns\n",
                                 &t);
    // sum(1:5) * 20000 = 15 * 20000
    EXPECT_EQ(t.output(), Scalar("r", 20001) + Scalar("s", 300000)) << t.describe();
    EXPECT_LT(cpu, kBoundCpuS);
    EXPECT_EQ(s.finish(), 0);
}

TEST(ListNestingE2E, ListValuesAreIndependentOfTheirSources) {
    RunCases({
        // A list assigned to an existing variable holds a copy of z.
        {.script = "z = 1\ny = 7\ny = list(z)\nz = 5\ny.z\nfree(z)\ny.z\nexist(\"z\")",
         .output = Scalar("z", 1) + Scalar("z", 1) + Scalar("exist", -1)},
        {.script = "z = 1\ny = list(3)\ny = list(z)\nz = 5\nfree(z)\nnames(y)\ny + 0",
         .output = Texts("names", {"z"}) + Scalar("_tmp", 1)},
        // The statement "x = y" repeated in a loop (compiled after its first
        // run) gives x the whole list every time.
        {.script = "proc(r) = f()\n  y = list(5, 6)\n  i = 0\n  while (i < 4)\n    x = y\n"
                   "    i = i + 1\n  endo\n  r = size(x) + 10 * x.el2\nendp\nf()",
         .output = Scalar("r", 62)},
        // A copy of a list three levels deep answers with its innermost value.
        {.script = "a = list(list(list(3)))\nb = a\nb + 0", .output = Scalar("_tmp", 3)},
        {.script = "a = list(list(list(3)))\nb = a\nfree(a)\nb + 0\nb.el1.el1.el1",
         .output = Scalar("_tmp", 3) + Scalar("el1", 3)},
    });
}

// nest(n) wraps a number in n + 1 levels of lists: list(7) has two levels
// (the list and its number), and each "l = list(l)" adds one.
const char* const kNest =
    "proc(l) = nest(n)\n"
    "  l = list(7)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    l = list(l)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n";

TEST(ListNestingE2E, AComponentAssignedItsOwnListTakesTheListsOldValue) {
    // "l{1} = l" puts into l{1} the list as it was before the statement, as
    // the same assignment from a copy made first does ("c = l" / "l{1} = c").
    // The target lies in its source's tree: it used to drop its components
    // before they were read, so l{1}{1} came out empty. Each form runs at the
    // top and twice in a procedure's loop (the statement compiled after its
    // first run); the whole tree is printed after it.
    struct Form {
        const char* setup;
        const char* target;
        const char* source;
    };
    const Form forms[] = {
        {"l = list(1:3, \"x\")", "l{1}", "l"},
        {"l = list(1:3, \"x\")", "l{2}", "l"},
        {"nl = list(1, list(2, \"b\"))", "nl{1}", "nl"},
        {"nl = list(1, list(2, \"b\"))", "nl{2}", "nl"},
        {"nl = list(1, list(2, \"b\"))", "nl{2}{1}", "nl"},
        {"nl = list(1, list(2, \"b\"))", "nl{2}{2}", "nl"},
        {"nl = list(1, list(2, \"b\"))", "nl{2}{1}", "nl{2}"},
        {"a = 1:3\nt = \"x\"\nm = list(a, t)", "m.a", "m"},
        {"a = 1:3\nt = \"x\"\nm = list(a, t)", "m.t", "m"},
    };
    for (const Form& f : forms) {
        const std::string root =
            std::string(f.target).substr(0, std::string(f.target).find_first_of("{."));
        const std::string direct = std::string(f.target) + " = " + f.source;
        const std::string copied =
            std::string("c = ") + f.source + "\n" + f.target + " = c\nfree(c)";
        const auto top = [&](const std::string& assign) {
            return std::string(f.setup) + "\n" + assign + "\n" + root + "\nsize(" + root + ")";
        };
        const auto loop = [&](const std::string& assign) {
            return "proc(r) = g()\n" + std::string(f.setup) + "\n  i = 0\n  while (i < 2)\n" +
                   assign + "\n    i = i + 1\n  endo\n  r = " + root + "\nendp\nr = g()\nr";
        };
        for (const bool inLoop : {false, true}) {
            SCOPED_TRACE(direct + (inLoop ? " (in a loop)" : ""));
            const std::string want = inLoop ? loop(copied) : top(copied);
            const std::string got = inLoop ? loop(direct) : top(direct);
            Session reference;
            ASSERT_TRUE(reference.ok());
            const zblclient::Transcript expected = reference.run(want);
            ASSERT_TRUE(expected.completed) << expected.describe();
            ASSERT_EQ(expected.error(), "") << expected.describe();
            Session s;
            ASSERT_TRUE(s.ok());
            const zblclient::Transcript t = s.run(got);
            ASSERT_TRUE(t.completed) << t.describe();
            EXPECT_EQ(t.error(), "");
            EXPECT_EQ(t.output(), expected.output());
        }
    }
}

TEST(ListNestingE2E, ElementsOfUpTo4999LevelsAreAcceptedAnd5000Refused) {
    const std::string limit = "lists nest at most 5000 levels deep";
    const std::string l4999 = std::string(kNest) + "l = nest(4997)\n";  // 4,999 levels
    const std::string l5000 = l4999 + "m = list(l)\n";                  // 5,000 levels
    // What is accepted, in one run: 4,999 levels into a list of 5,000, and
    // into lists through append and insert; nest(4998) ends at 5,000 levels.
    const std::string accepted = l5000 +
                                 "k = list(1)\nappend(k, l)\nj = list(1, 2)\ninsert(j, 1, l)\n"
                                 "n = nest(4998)\nsize(m) + 10 * size(k) + 100 * size(j) + "
                                 "1000 * size(n)";
    RunCases(
        {
            {.script = accepted, .output = Scalar("_tmp", 1321)},
            {.script = l5000 + "k = list(m)", .error = limit},
            {.script = l5000 + "k = list(1, m)", .error = limit},
            // "m = list(m)" takes the path that makes no copy.
            {.script = l5000 + "m = list(m)", .error = limit},
            {.script = l5000 + "k = list(1)\nappend(k, m)", .error = limit},
            {.script = l5000 + "k = list(1, 2)\ninsert(k, 1, m)", .error = limit},
            // A list of 5,000 levels takes no further element.
            {.script = l5000 + "append(m, 1)", .error = limit},
            // The last "l = list(l)" of nest(4999) would make 5,001 levels.
            {.script = std::string(kNest) + "l = nest(4999)", .error = limit},
        },
        Settings{.timeoutMs = 120000});
}

}  // namespace
