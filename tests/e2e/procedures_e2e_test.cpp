// User procedures against the real engine: inputs, outputs and composed
// results, local frames, recursion and its depth limit with the frame lines
// of the error text, redefinition and its refusal while the procedure runs,
// the checks made at the first call, the status texts around calls, and
// indirect calls through text variables.

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;
using Statuses = std::vector<std::string>;

// The text output of a numeric column vector of integers printed under name.
std::string Shown(const std::string& name, std::initializer_list<long long> column) {
    std::string s = "\r\nContents of " + name + "\r\n\r\n";
    int row = 1;
    for (long long v : column) {
        std::string value = std::to_string(v);
        s.append("[").append(std::to_string(row++)).append(",]");
        s.append(9 - value.size(), ' ').append(value).append(" \n");
    }
    return s;
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// The lines of text, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

const char kIncrement[] = "proc(y) = f(x)\n  y = x + 1\nendp\n";
const char kPair[] = "proc(a, b) = g(u, v)\n  a = u + v\n  b = u - v\nendp\n";

TEST(ProceduresE2E, InputsOutputsAndResults) {
    const std::string f = kIncrement;
    const std::string g = kPair;
    zble2e::RunCases({
        // The caller's variable is copied into the input and keeps its value.
        {.script = f + "v = 2\nw = f(v)\nw\nv", .output = Shown("w", {3}) + Shown("v", {2})},
        // A single output comes back under its own name.
        {.script = f + "f(41)", .output = Shown("y", {42})},
        // Several outputs: one composed result, in the order of the outputs.
        {.script = g + "r = g(5, 3)\nr", .output = Shown("r.a", {8}) + Shown("r.b", {2})},
        {.script = g + "{p, q} = g(7, 2)\np\nq", .output = Shown("p", {9}) + Shown("q", {5})},
        // Without outputs a call gives nothing; an output never assigned
        // comes back empty, without an error.
        {.script = "proc() = p()\nendp\np()\nz = 1\nz", .output = Shown("z", {1})},
        {.script = "proc(y) = h(x)\nendp\nh(1)", .output = "\t is empty\n"},
        // Fewer arguments than inputs leave the others empty.
        {.script = "proc(y) = first(a, b)\n  y = a\nendp\nfirst(4)", .output = Shown("y", {4})},
        // More arguments than inputs: the body does not run.
        {.script = "proc(y) = f(x)\n  x\n  y = x\nendp\nf(1, 2)",
         .error = "Wrong number of arguments \nin CommandLine line: 5\nf"},
        // An empty argument.
        {.script = "proc(y) = h(x)\nendp\n" + f + "f(h(1))", .error = "Empty Object "},
        // A single composed argument is spread over the inputs by name: the
        // nested object "u" goes to u although it comes second.
        {.script = "proc(y) = k(u, v)\n  y = u - v\nendp\n"
                   "proc(v, u) = pair()\n  v = 3\n  u = 10\nendp\nk(pair())",
         .output = Shown("y", {7})},
    });
}

TEST(ProceduresE2E, EachCallHasItsOwnFrame) {
    zble2e::RunCases({
        // A local named like a global variable is the procedure's own.
        {.script = "t = 5\nproc(y) = f(x)\n  t = x * 2\n  y = t\nendp\nf(1)\nt",
         .output = Shown("y", {2}) + Shown("t", {5})},
        // No local survives a call: m has no value in the second call.
        {.script = "proc(y) = c(x)\n  if (x > 0)\n    m = x\n  endif\n  y = m\nendp\nc(1)\nc(0)",
         .output = Shown("y", {1}) + "\t is empty\n"},
        // Locals of the body are not variables of the caller.
        {.script = "proc(y) = f(x)\n  hidden = x\n  y = x\nendp\nf(1)\nhidden",
         .output = Shown("y", {1}),
         .error = "unknown object hidden"},
    });
}

TEST(ProceduresE2E, RecursionComputesClosedForms) {
    // sum of 1..n = n (n + 1) / 2; fib(12) = 144, fib(20) = 6765.
    const std::string rsum =
        "proc(s) = rsum(n)\n  if (n <= 0)\n    s = 0\n  else\n    s = n + rsum(n - 1)\n"
        "  endif\nendp\n";
    const std::string fib =
        "proc(f) = fib(n)\n  if (n < 2)\n    f = n\n  else\n"
        "    f = fib(n - 1) + fib(n - 2)\n  endif\nendp\n";
    zble2e::RunCases({
        {.script = rsum + "rsum(100)\nrsum(127)",
         .output = Shown("s", {5050}) + Shown("s", {8128})},
        {.script = fib + "fib(12)\nfib(20)", .output = Shown("f", {144}) + Shown("f", {6765})},
    });
}

TEST(ProceduresE2E, EndlessRecursionStopsAtTheFrameLimit) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    const zblclient::Transcript t = Script(s, "proc(y) = inf(x)\n  inf(x + 1)\nendp\ninf(1)");
    const std::string error = t.error();
    EXPECT_EQ(error.rfind("Internal Error \nin inf line: 2\nMax frame number reached\n"
                          "Check for recursive tavel call !\n",
                          0),
              0u)
        << error;
    // One line per level, innermost first: the refused 129th call, then
    // every call around it, down to depth 1.
    std::vector<std::string> depths;
    for (const std::string& line : Lines(error))
        if (line.rfind("inf frame: ", 0) == 0) depths.push_back(line);
    ASSERT_EQ(depths.size(), 129u) << error;
    for (std::size_t i = 0; i < depths.size(); ++i)
        EXPECT_EQ(depths[i], "inf frame: " + std::to_string(129 - i));
    EXPECT_EQ(Lines(error).back(), "inf frame: 1");
    // Every level was announced and left, also the refused one.
    EXPECT_EQ(t.statuses().size(), 2u * 129u);

    // The engine goes on normally.
    const zblclient::Transcript after = Script(s, "z = 3\nz");
    EXPECT_EQ(after.output(), Shown("z", {3}));
    EXPECT_FALSE(after.hasError());
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProceduresE2E, ErrorLeavingNestedProceduresNamesEveryLevel) {
    zble2e::RunCases({
        {.script = "proc(y) = inner(x)\n  y = x[5]\nendp\n"
                   "proc(y) = outer(x)\n  y = inner(x)\nendp\nouter(1)",
         .error = "\ninner frame: 2\n\nouter frame: 1\n"},
    });
}

TEST(ProceduresE2E, RedefinitionReplacesTheProcedure) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    EXPECT_EQ(Script(s, std::string(kIncrement) + "f(1)").output(), Shown("y", {2}));
    // Other parameters: the locals are rebuilt at the next call.
    EXPECT_EQ(Script(s, "proc(z) = f(a, b)\n  t = a * b\n  z = t\nendp\nf(3, 4)").output(),
              Shown("z", {12}));
    EXPECT_EQ(Script(s, "f(2, 5)").output(), Shown("z", {10}));
    // A definition that fails its check, then one that passes.
    EXPECT_NE(Script(s, "proc(y) = f(x)\n  y = q\nendp\nf(1)").error().find("Cannot access"),
              std::string::npos);
    EXPECT_EQ(Script(s, "proc(y) = f(x)\n  y = x\nendp\nf(6)").output(), Shown("y", {6}));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProceduresE2E, RedefinitionIsRefusedWhileTheProcedureRuns) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    const zblclient::Transcript t = Script(s,
                                           "proc(y) = f(x)\n"
                                           "  y = x\n"
                                           "  if (x > 5)\n"
                                           "    exec(\"proc(y) = f(x)\n  y = 0\nendp\")\n"
                                           "  endif\n"
                                           "endp\n"
                                           "f(7)");
    EXPECT_NE(t.error().find("tried to change while running \nf\n"), std::string::npos)
        << t.describe();
    EXPECT_NE(t.error().find("f frame: 1"), std::string::npos) << t.describe();
    // The running definition stayed.
    EXPECT_EQ(Script(s, "f(3)").output(), Shown("y", {3}));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProceduresE2E, BodiesThatPassTheCheck) {
    zble2e::RunCases({
        // Inputs have a value from the start.
        {.script = "proc(y) = f(x)\n  y = x\nendp\nf(3)", .output = Shown("y", {3})},
        // A value assigned in a branch counts for the rest of the text.
        {.script = "proc(y) = f(x)\n  if (x > 0)\n    t = 1\n  endif\n  y = x\nendp\nf(2)",
         .output = Shown("y", {2})},
        // A list assignment gives all its targets a value.
        {.script =
             std::string(kPair) + "proc(y) = f(x)\n  {a, b} = g(x, 1)\n  y = a * b\nendp\nf(4)",
         .output = Shown("y", {15})},
        // A call of a name that has become a procedure by the first call.
        {.script = "proc(y) = f(x)\n  y = later(x)\nendp\n"
                   "proc(y) = later(x)\n  y = x + 1\nendp\nf(1)",
         .output = Shown("y", {2})},
        // A line between switch and the first case is passed over.
        {.script = "proc(y) = f(x)\n  switch\n\n  case (x == 1)\n    y = 10\n    break\n"
                   "  default\n    y = 20\n  endsw\nendp\nf(1)\nf(2)",
         .output = Shown("y", {10}) + Shown("y", {20})},
        // Findings wait for the first call: definitions alone are fine.
        {.script = "proc(y) = f(x)\n  y = q + x\nendp"},
        {.script = "proc(y) = f(x)\n  y = nosuch(x)\nendp"},
    });
}

TEST(ProceduresE2E, FindingsOfTheCheckStopTheFirstCall) {
    struct Row {
        const char* script;
        const char* finding;
        bool firstPass;  // found by the first check too
    };
    const Row rows[] = {
        {"proc(y) = f(x)\n  y = q + x\n  y\nendp\nf(1)",
         "Syntax Error \nin f line: 2\n\tCannot access variable \nq\n on position 4 in line 2\n"
         "\nParse error \n on position 5 in line 2\n",
         true},
        {"proc(y) = f(x)\n  y = z[1]\n  y\nendp\nf(1)",
         "\tCannot access selection of variable \nz\n", true},
        {"proc(y) = f(x)\n  z[1] = x\n  y = x\n  y\nendp\nf(1)",
         "\tCannot assign selected variable \nz\n", true},
        // The right-hand side is read before its target has a value.
        {"proc(y) = f(x)\n  t = t + x\n  y = t\n  y\nendp\nf(1)", "\tCannot access variable \nt\n",
         true},
        // Calls are checked by the second pass only.
        {"proc(y) = f(x)\n  y = nosuch(x)\n  y\nendp\nf(1)", "\tCannot find tavel \nnosuch\n",
         false},
        // A case after the default, and two sequence operators in a row.
        {"proc(y) = f(x)\n  y = 0\n  switch\n  default\n    y = 1\n"
         "  case (x == 1)\n    y = 2\n  endsw\n  y\nendp\nf(1)",
         "Parse Error \n on position", true},
        {"proc(y) = f(x)\n  y = 1:2:3\n  y\nendp\nf(1)", "Parse Error \n on position", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Session s;
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        const zblclient::Transcript t = Script(s, row.script);
        EXPECT_NE(t.error().find(row.finding), std::string::npos) << t.describe();
        // The body did not run: it would print y.
        EXPECT_EQ(t.output().find("Contents of"), std::string::npos) << t.describe();
        // Shown once, as the error that refuses the call: what the first pass
        // finds, the second finds again.
        EXPECT_EQ(Count(t.output(), row.finding) + Count(t.error(), row.finding), 1u)
            << t.describe();
        EXPECT_EQ(s.finish(), 0);
    }
}

TEST(ProceduresE2E, RepeatedParameterNamesAreReportedOnceAndTheCallGoesOn) {
    struct Row {
        const char* definition;
        const char* call;
        const char* report;
    };
    const Row rows[] = {
        {"proc(y) = f(x, x)\n  y = 1\nendp\n", "f(1, 2)", "Input Parameter Error \nin CommandLine"},
        {"proc(y, y) = f(x)\n  y = 1\nendp\n", "f(1)", "Output Parameter Error \nin CommandLine"},
        {"proc(x) = f(x)\n  x = 1\nendp\n", "f(1)",
         "Equal name for I/O parameter \nin CommandLine"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition);
        Session s;
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        const zblclient::Transcript first = Script(s, std::string(row.definition) + row.call);
        EXPECT_EQ(first.output().rfind(row.report, 0), 0u) << first.describe();
        EXPECT_EQ(Count(first.output(), row.report), 1u) << first.describe();
        EXPECT_FALSE(first.hasError()) << first.describe();
        const zblclient::Transcript second = Script(s, row.call);
        EXPECT_EQ(Count(second.output(), row.report), 0u) << second.describe();
        EXPECT_FALSE(second.hasError()) << second.describe();
        EXPECT_EQ(s.finish(), 0);
    }
}

TEST(ProceduresE2E, FailedCheckIsRepeatedAtEveryCallButParametersOnlyOnce) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    const zblclient::Transcript first = Script(s, "proc(y) = f(x, x)\n  y = q\nendp\nf(1, 2)");
    EXPECT_EQ(Count(first.output(), "Input Parameter Error"), 1u) << first.describe();
    EXPECT_NE(first.error().find("Cannot access variable \nq"), std::string::npos);
    const zblclient::Transcript second = Script(s, "f(1, 2)");
    EXPECT_EQ(Count(second.output() + second.error(), "Input Parameter Error"), 0u)
        << second.describe();
    // Both check passes find it; it is shown once, as the error of the call.
    EXPECT_EQ(Count(second.output() + second.error(), "Cannot access variable \nq"), 1u)
        << second.describe();
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProceduresE2E, StatusTextsAnnounceBoundCallsOnly) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    // Definitions announce nothing.
    const zblclient::Transcript defined =
        Script(s, std::string(kIncrement) + "proc(y) = g(x)\n  y = f(x) * 2\nendp");
    EXPECT_EQ(defined.statuses(), Statuses{});

    // A call bound when its unit was bound, and the call in the body.
    const zblclient::Transcript bound = Script(s, "g(1)");
    EXPECT_EQ(bound.statuses(), (Statuses{"Entering tavel: g", "Entering tavel: f",
                                          "Leaving tavel: f", "Leaving tavel: g"}));
    EXPECT_EQ(bound.output(), Shown("y", {4}));

    // Indirect calls are not announced.
    const zblclient::Transcript indirect = Script(s, "n = \"f\"\n_n(1)");
    EXPECT_EQ(indirect.statuses(), Statuses{});
    EXPECT_EQ(indirect.output(), Shown("y", {2}));

    // Nor is a call of a name that became a procedure after its unit was
    // bound (defined earlier in the same unit); the next unit's call is.
    const zblclient::Transcript late = Script(s, "proc(y) = k(x)\n  y = x * 2\nendp k(5)\nk(6)");
    EXPECT_EQ(late.statuses(), (Statuses{"Entering tavel: k", "Leaving tavel: k"}));
    EXPECT_EQ(late.output(), Shown("y", {10}) + Shown("y", {12}));

    // A failing call is left too.
    const zblclient::Transcript failing = Script(s, "f(1, 2)");
    EXPECT_EQ(failing.statuses(), (Statuses{"Entering tavel: f", "Leaving tavel: f"}));
    EXPECT_TRUE(failing.hasError());

    // A name far longer than any fixed buffer arrives whole.
    const std::string name = "p" + std::string(300, 'q');
    const zblclient::Transcript longName =
        Script(s, "proc(y) = " + name + "(x)\n  y = x\nendp\n" + name + "(1)");
    EXPECT_EQ(longName.statuses(), (Statuses{"Entering tavel: " + name, "Leaving tavel: " + name}));
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProceduresE2E, IndirectCalls) {
    const std::string f = kIncrement;
    zble2e::RunCases({
        {.script = f + "n = \"f\"\nr = _n(4)\nr", .output = Shown("r", {5})},
        {.script = "m = 1\n_m(1)",
         .error = "Can not find tavel \nin CommandLine line: 2\n"
                  "String variable expected"},
        {.script = "_nothere(1)", .error = "Can not find tavel \nin CommandLine line: 1\nnothere"},
        // The text names nothing: the error names the variable.
        {.script = "n = \"nosuch\"\n_n(1)",
         .error = "Can not find tavel \nin CommandLine line: 2\nn"},
    });
}

}  // namespace
