// List and component commands through the real engine: list, size, append,
// insert, delete, comp and names; and that no command changes a built-in
// constant.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(ListE2E, ListAndNames) {
    RunCases({
        {.script = "l = list(5)\nsize(l)\nnames(l)",
         .output = Scalar("size", 1) + Texts("names", {"el1"})},
        // Unnamed values are named after their position; names are kept.
        {.script = "x = 7\ny = 2\nl = list(x, 1 + 2, \"a\", size(y))\nnames(l)",
         .output = Texts("names", {"x", "el2", "el3", "size"})},
        {.script = "x = 7\nl = list(x, 1, \"a\")\nl.el2\nl.el3",
         .output = Scalar("el2", 1) + Texts("el3", {"a"})},
        // Elements are copies.
        {.script = "z = 1\nl = list(z)\nz = 5\nl.z", .output = Scalar("z", 1)},
        {.script = "list()", .error = "list: Must >= 1"},
        {.script = "names(1)", .error = "namesOfObject: object is simple"},
        {.script = "x = 1\nnames(x)", .error = "namesOfObject: object is simple"},
        {.script = "names()", .error = "namesOfObjects: must be 1"},
    });
}

TEST(ListE2E, Size) {
    RunCases({
        {.script = "size(matrix(3, 4))", .output = Scalar("size", 12)},
        {.script = "size((\"a\" ~ \"b\") | (\"c\" ~ \"d\"))", .output = Scalar("size", 4)},
        {.script = "size(list(1, 2, 3))", .output = Scalar("size", 3)},
        {.script = "size(1, 2)", .error = "size: accepts just one parameter"},
    });
}

TEST(ListE2E, Append) {
    RunCases({
        {.script = "l = list(1, 2)\nappend(l, 5)\nnames(l)\nl.el3",
         .output = Texts("names", {"el1", "el2", "el3"}) + Scalar("el3", 5)},
        {.script = "l = list(1, 2)\nz = 9\nappend(l, z)\nnames(l)\nl.z",
         .output = Texts("names", {"el1", "el2", "z"}) + Scalar("z", 9)},
        // A simple variable becomes a list of its old value and the new one.
        {.script = "x = 1:2\ny = 3\nappend(x, y)\nnames(x)\nx.x\nx.y\nsize(x)",
         .output =
             Texts("names", {"x", "y"}) + Column("x", {1, 2}) + Scalar("y", 3) + Scalar("size", 2)},
        {.script = "x = \"t\"\nappend(x, 4)\nnames(x)", .output = Texts("names", {"x", "el2"})},
        // The list stays a variable and can be changed again.
        {.script = "x = 1\nappend(x, 2)\nappend(x, 3)\nsize(x)\nx.el3",
         .output = Scalar("size", 3) + Scalar("el3", 3)},
        {.script = "proc(r) = f()\n  l = list(1)\n  append(l, 2)\n  r = size(l)\nendp\nf()",
         .output = Scalar("r", 2)},
        {.script = "append(list(1), 2)",
         .error = "appendObject: does not work with temporary objects"},
        {.script = "l = list(1)\nappend(l)", .error = "appendObject: Must be 2"},
    });
}

TEST(ListE2E, Insert) {
    const std::string three = "x = 7\ny = 2\nl = list(x, 1, 2)\n";
    RunCases({
        // The new element is named after its position, the others move up.
        {.script = three + "insert(l, 2, y)\nnames(l)\nl.el2",
         .output = Texts("names", {"x", "el2", "el2", "el3"}) + Scalar("el2", 2)},
        {.script = three + "insert(l, 1.9, 5)\nnames(l)\nl.el1",
         .output = Texts("names", {"el1", "x", "el2", "el3"}) + Scalar("el1", 5)},
        {.script = three + "insert(l, 4, y)", .error = "insertObject: position not valid"},
        {.script = three + "insert(l, 0, y)", .error = "insertObject: position not valid"},
        {.script = three + "insert(l, NaN, y)", .error = "insertObject: position not valid"},
        {.script = three + "insert(l, \"1\", y)", .error = "insertObject: second argument"},
        {.script = "x = 1\ninsert(x, 1, 2)", .error = "insertObject: first argument expected list"},
        {.script = "insert(list(1, 2), 1, 2)",
         .error = "insertObject: does not work with temporary objects"},
        {.script = three + "insert(l, 1)", .error = "insertObject: Must be 3"},
    });
}

// A list held inside another variable: changing its first element through
// the holder renews the holder's default (its value in arithmetic).
TEST(ListE2E, ChangesAtTheFrontRenewTheHoldersDefault) {
    const std::string held = "inner = list(1, 2)\nh = list(inner, 5)\nh + 0\n";
    RunCases({
        {.script = held + "insert(h.inner, 1, 7)\nh + 0",
         .output = Scalar("_tmp", 1) + Scalar("_tmp", 7)},
        {.script = held + "insert(h.inner, 1, 7)\ndelete(h.inner, 1)\nh + 0",
         .output = Scalar("_tmp", 1) + Scalar("_tmp", 1)},
        {.script = held + "delete(h.inner, 1)\nh + 0",
         .output = Scalar("_tmp", 1) + Scalar("_tmp", 2)},
        // Further in, the holder is the outermost variable.
        {.script = "a = list(list(3, 4), 9)\nb = list(a)\ninsert(b.a.el1, 1, 8)\nb + 0",
         .output = Scalar("_tmp", 8)},
    });
}

TEST(ListE2E, Delete) {
    const std::string three = "l = list(1, 2, 3)\n";
    RunCases({
        {.script = three + "delete(l, 2.9)\nnames(l)\nl.el3",
         .output = Texts("names", {"el1", "el3"}) + Scalar("el3", 3)},
        {.script = three + "delete(l, 1)\nnames(l)\nl",
         .output = Texts("names", {"el2", "el3"}) + Scalar("l.el2", 2) + Scalar("l.el3", 3)},
        {.script = three + "delete(l, 0.5)", .error = "deleteObject: no argument at position"},
        {.script = three + "delete(l, NaN)", .error = "deleteObject: no argument at position"},
        {.script = three + "delete(l, 4)", .error = "deleteObject: no argument at position"},
        {.script = three + "delete(l, \"1\")", .error = "deleteObject: second argument"},
        // A list that loses its last element is gone after the statement.
        {.script = "l = list(1)\ndelete(l, 1)\nexist(\"l\")", .output = Scalar("exist", -1)},
        {.script = "x = 1\ndelete(x, 1)", .error = "deleteObject: first argument expected list"},
        {.script = "delete(list(1), 1)",
         .error = "deleteObject: does not work with temporary objects"},
        {.script = "delete(1)", .error = "deleteObjects: must be 2"},
    });
}

TEST(ListE2E, Comp) {
    const std::string l = "l = list(1, 2)\n";
    RunCases({
        {.script = l + "comp(l, \"el2\")", .output = Scalar("comp", 2)},
        {.script = l + "comp(\"l\", \"el2\")", .output = Scalar("comp", 2)},
        {.script = l + "comp(l, \"EL2\")", .output = Scalar("comp", 0)},
        {.script = l + "comp(l, \"el2\" | \"el1\")", .output = Scalar("comp", 2)},
        {.script = "comp(\"nosuch\", \"a\")", .output = Scalar("comp", -1)},
        {.script = "x = 1\ncomp(x, \"x\")", .output = Scalar("comp", 0)},
        {.script = "x = 1\ncomp(\"x\", \"x\")", .output = Scalar("comp", 0)},
        {.script = l + "comp(l, 1)", .error = "containsComponent:  second argument"},
        {.script = l + "comp(l)", .error = "containsComponent: Must be 2"},
    });
}

TEST(ListE2E, ConstantsCannotBeChanged) {
    RunCases({
        {.script = "append(pi, eh)", .error = "appendObject: cannot change a constant"},
        {.script = "append(NaN, 1)", .error = "appendObject: cannot change a constant"},
        {.script = "insert(pi, 1, 2)", .error = "insertObject: cannot change a constant"},
        {.script = "delete(Inf, 1)", .error = "deleteObject: cannot change a constant"},
        {.script = "free(eh)", .error = "should not happen"},
        {.script = "reshape(\"pi\", 1)", .error = "Can not find object"},
        {.script = "proc() = f()\n  putglobal(\"pi\")\nendp\nf()",
         .error = "putGlobal: object not found"},
    });
    // After every attempt the constants hold their values.
    Session s;
    ASSERT_TRUE(s.ok());
    const char* attempts[] = {"append(pi, eh)", "insert(pi, 1, 2)", "delete(pi, 1)", "free(pi)",
                              "append(eh, pi)"};
    for (const char* a : attempts) EXPECT_TRUE(s.run(a).hasError()) << a;
    const zblclient::Transcript t = zble2e::Script(s, "pi\neh\nsize(pi)");
    EXPECT_EQ(t.output(),
              Scalar("pi", 3.14159265358979) + Scalar("eh", 2.71828182845905) + Scalar("size", 1));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace

namespace {

// nest(n) wraps a list of 7 in n levels of lists (l = list(l)); unwrap(m, n)
// takes a copy of such a list apart level by level and answers the 7.
const char* const kDeep =
    "proc(l) = nest(n)\n"
    "  l = list(7)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    l = list(l)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n"
    "proc(v) = unwrap(m, n)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    m = m.l\n"
    "    i = i + 1\n"
    "  endo\n"
    "  v = m.el1\n"
    "endp\n";

// Deep lists take seconds in a loaded test run.
const zble2e::Settings kPatient{.timeoutMs = 120000};

}  // namespace

TEST(ListE2E, DeepListsAreBuiltCopiedShownAndFreedWithoutRecursion) {
    // 3000 levels in seconds (it took minutes when every level recomputed
    // the levels below it); showing the list walks it without recursion and
    // shows its one number under its full path.
    std::string path = "l";
    for (int i = 0; i < 3000; ++i) path += ".l";
    RunCases({{.script = std::string(kDeep) + "l = nest(3000)\nm = l\nv = unwrap(m, 3000)\nv\nl",
               .output = Scalar("v", 7) + Scalar(path + ".el1", 7)}},
             kPatient);
}

TEST(ListE2E, AListOfAVariableAssignedToItHoldsItsOldValue) {
    // "x = list(x)" makes no copy of x's value; what a script sees is the
    // same as with a copy, also for the defaults and for later changes.
    RunCases({
        {.script = "x = 1:2\nx = list(x)\nnames(x)\nx.x\nsize(x)",
         .output = Texts("names", {"x"}) + Column("x", {1, 2}) + Scalar("size", 1)},
        {.script = "x = 5\nx = list(x)\nx = list(x)\ny = x * 2\ny\nappend(x, 3)\nnames(x)\nx.x.x",
         .output = Scalar("y", 10) + Texts("names", {"x", "el2"}) + Scalar("x", 5)},
        // The same in a procedure, beside forms that copy.
        {.script = "proc(r) = f()\n  w = 4\n  v = list(w)\n  v = list(v)\n  u = list(v, v)\n"
                   "  v = list(v)\n  r = v.v.v.w + size(u)\nendp\nf()",
         .output = Scalar("r", 6)},
        {.script = "x = 1\nx = list(x) + 1", .error = ""},
        {.script = "x = list(x)", .error = "x"},
    });
}

TEST(ListE2E, DeepListsAreBuiltInLinearTime) {
    // Five lists of 3000 levels, each level made by "l = list(l)": half a
    // minute of CPU when every level copied the levels below it, about a
    // second now. The engine's CPU time, not the wall clock, so that a loaded
    // machine does not decide; the bound is generous.
#if defined(ZBL_SANITIZED_PROGRAMS)
    constexpr double kBoundCpuS = 60;
#else
    constexpr double kBoundCpuS = 12;
#endif
    Session s(kPatient);
    ASSERT_TRUE(s.ok());
    zblclient::Transcript t;
    const double cpu =
        CpuOfCall(s,
                  std::string(kDeep) +
                      "proc(v) = five()\n  k = 0\n  while (k < 5)\n    l = nest(3000)\n"
                      "    k = k + 1\n  endo\n  v = size(l)\nendp\nfive()\n",
                  &t);
    EXPECT_EQ(t.output(), Scalar("v", 1)) << t.describe();
    EXPECT_LT(cpu, kBoundCpuS);
    EXPECT_EQ(s.finish(), 0);
}

TEST(ListE2E, ListsNestAtMostToTheLimit) {
    // 100,000 levels end at the limit instead of running for hours.
    RunCases({{.script = std::string(kDeep) + "l = nest(100000)",
               .error = "lists nest at most 5000 levels deep"}},
             kPatient);
}
