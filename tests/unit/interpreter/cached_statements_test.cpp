// Statements run from their compiled form give what the parser gives: each
// script runs through the command loop once with the compiled statements
// off and once with them on, from the same fresh state, and the bytes sent
// to the client (printed values, error texts with their line notes, status
// texts, completion codes), standard error and the loop's exit code must be
// identical. Scripts meant to reach the compiled form must reach it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "../common/invariant_checks.h"
#include "binding.h"
#include "command_loop.h"
#include "proccall.h"
#include "socketio.h"
#include "stmtcache.h"
#include "xreal.h"
#include "z4start.h"
#include "zblstart.h"
#include "zjprotocol.h"

#include "script_fixture.h"

namespace {

using namespace zbl;

using zbltest::Encode;
using zbltest::LoopResult;

// A command that raises the interrupt flag, as the signal handler does; the
// next check point turns it into error 4000.
ZblObject* RaiseInterrupt(Liste<ZblObject*>*) {
    interruptFlag = 1;
    return nullptr;
}

class CachedStatements : public zbltest::ScriptFixture {
  protected:
    CachedStatements() : ScriptFixture(ParseMacro) {}

    void SetUp() override {
        ScriptFixture::SetUp();
        AddFunction("raiseint", RaiseInterrupt, zbl::ArgPassing::kByReference);
    }
    void TearDown() override {
        SetStatementCache(true);
        ScriptFixture::TearDown();
    }

    // Each text of texts as a script command through the command loop, from
    // a fresh state (no variables, no procedures).
    LoopResult Serve(const std::vector<std::string>& texts, bool cached) {
        TearDown();
        SetUp();
        SetStatementCache(cached);
        const std::string input = Encode([&](SocketIO& io) {
            for (const std::string& t : texts) {
                io.writeToken(zjcmd::kScript);
                io.writeString(t.c_str());
            }
        });
        LoopResult r = zbltest::RunCommandLoop(input);
        interruptFlag = 0;
        return r;
    }
};

// Printable form of protocol bytes for failure messages.
std::string Visible(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            s += static_cast<char>(c);
        } else if (c == '\n') {
            s += "\\n";
        } else {
            s += '.';
        }
    }
    return s;
}

struct Case {
    const char* what;
    std::vector<std::string> texts;
    bool reachesCache;               // some statement must run from its compiled form
    const char* mustShow = nullptr;  // a text the transcript must hold
};

const char kLoops[] =
    "proc(i) = loop1(n)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n"
    "proc(s) = loop2(n)\n"
    "  i = 0\n  s = 0\n"
    "  while (i < n)\n"
    "    i = i + 1\n    t = i * 2\n    s = s + t\n"
    "    if (s > 50)\n      s = 0\n    endif\n"
    "  endo\n"
    "endp\n";

TEST_F(CachedStatements, GiveWhatTheParserGives) {
    const Case cases[] = {
        {"scalar loops", {std::string(kLoops) + "r = loop1(10)\nr\nq = loop2(20)\nq"}, true},
        {"precedence, associativity and signs of every covered operator",
         {"proc(z) = ops(n)\n"
          "  z = 0\n  i = 0\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    a = -i ^ 2 + 3 * -i - (i - 1) / 2 % 3\n"
          "    b = 2 ^ 3 ^ (1 / i) - -i .* +i * i '* 2\n"
          "    c = i == 2 || i < 2 && -i > -5 != 0 || i >= 4 && i <= 5\n"
          "    d = 10 - i - 1 / i / 2 % i\n"
          "    e = (((i)))\n"
          "    f = 1 / (i - 3)\n"
          "    a | b | c | d | e | f\n"
          "    z = z + a + b + c + d + e\n"
          "  endo\n"
          "endp\n"
          "r = ops(6)\nr"},
         true},
        {"statements on one line, ended by endo and by the next header",
         {"proc(i) = f(n)\n"
          "  i = 0\n  k = 0\n"
          "  while (i < n) i = i + 1 k = k + i endo\n"
          "  do i = i - 1 until (i < 3)\n"
          "  i = i * 100 + k\n"
          "endp\n"
          "r = f(7)\nr"},
         true},
        {"if and else, do and until, switch with case, break and default",
         {"proc(y) = pick(x)\n"
          "  y = 0\n"
          "  switch\n"
          "    case (x == 1)\n      y = 10\n      break\n"
          "    case (x == 2)\n      y = 20\n"
          "    case (x <= 3)\n      y = y + 30\n      break\n"
          "    default\n      y = -1\n"
          "  endsw\n"
          "endp\n"
          "proc(s) = walk(n)\n"
          "  s = 0\n  i = 0\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    if (i % 2 == 0)\n      s = s + i\n    else\n      s = s - 1\n    endif\n"
          "    k = 0\n"
          "    do\n      k = k + 1\n    until (k >= i)\n"
          "    switch\n"
          "      case (k == 1)\n        s = s + 100\n        break\n"
          "      case (k == 2)\n        s = s + 200\n"
          "      default\n        s = s + 1000\n"
          "    endsw\n"
          "    s = s + pick(i)\n"
          "  endo\n"
          "endp\n"
          "r = walk(6)\nr"},
         true},
        {"nested procedure calls, recursion and printing inside a loop",
         {"proc(y) = inc(x)\n  y = x + 1\nendp\n"
          "proc(f) = fact(n)\n"
          "  if (n <= 1)\n    f = 1\n  else\n    f = n * fact(n - 1)\n  endif\n"
          "endp\n"
          "proc(s) = outer(n)\n"
          "  s = 0\n  i = 0\n"
          "  while (i < n)\n"
          "    i = inc(i)\n"
          "    s = s + fact(i)\n"
          "    s\n"
          "  endo\n"
          "endp\n"
          "r = outer(5)\nr"},
         true},
        {"values that are not single numbers go to the parser, also mid-loop",
         {"proc(s) = mixed(n)\n"
          "  s = 0\n  i = 0\n  v = 1:3\n  m = 5\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    if (i == 3)\n      s = 1:2\n      m = v\n    endif\n"
          "    s = s + i\n"
          "    m = m * 2\n"
          "    w = v + i\n"
          "    m = i\n"
          "  endo\n"
          "  s = s + w\n"
          "endp\n"
          "r = mixed(5)\nr"},
         true},
        {"an operand that becomes text: the error and its line note",
         {"proc(y) = f(n)\n"
          "  y = 0\n  x = 1\n  i = 0\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    if (i == 3)\n      x = \"a\"\n    endif\n"
          "    y = y + x * 2\n"
          "  endo\n"
          "endp\n"
          "r = f(5)\nr"},
         true,
         "f frame"},
        {"a condition that becomes text",
         {"proc(y) = f(n)\n"
          "  y = 0\n  c = 1\n"
          "  while (c)\n"
          "    y = y + 1\n"
          "    if (y == 3)\n      c = \"no\"\n    endif\n"
          "  endo\n"
          "endp\n"
          "r = f(5)\nr"},
         true,
         "argument not numeric"},
        {"operands that do not conform",
         {"proc(y) = f(n)\n"
          "  y = 0\n  a = 1:3\n  b = 1:2\n  i = 0\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    if (i == 2)\n      y = a + b\n    endif\n"
          "    y = y + i\n"
          "  endo\n"
          "endp\n"
          "r = f(4)\nr"},
         true},
        {"an interrupt in a loop",
         {"proc(i) = f(n)\n"
          "  i = 0\n"
          "  while (i < n)\n"
          "    i = i + 1\n"
          "    if (i == 4)\n      raiseint()\n    endif\n"
          "    k = i * 2\n"
          "  endo\n"
          "endp\n"
          "r = f(10)\nr",
          "r = f(2)\nr"},
         true,
         "Interrupted"},
        {"a procedure called again keeps its compiled statements; the state "
         "carries over between texts",
         {kLoops, "a = loop1(4)\na", "b = loop2(9) + a\nb", "x = 3\nwhile (x) x = x - 1 endo"},
         true,
         "Control flow only within procedures"},
        {"a procedure redefined with a body of the same shape runs its new statements",
         {"proc(s) = f(n)\n  s = 1\n  i = 0\n  while (i < n)\n    i = i + 1\n"
          "    s = s + i\n  endo\nendp\na = f(5)\na",
          "proc(s) = f(n)\n  s = 1\n  i = 0\n  while (i < n)\n    i = i + 1\n"
          "    s = s * i\n  endo\nendp\nb = f(5)\nb"},
         true,
         "120"},
        {"procedure bodies run compiled from their second call on: nested calls, "
         "recursion, a redefinition between calls, errors inside a called body",
         {"proc(y) = inc(x)\n  y = x + 1\nendp\n"
          "proc(f) = fact(n)\n"
          "  if (n <= 1)\n    f = 1\n  else\n    f = n * fact(n - 1)\n  endif\n"
          "endp\n"
          "proc(y) = two(x, v)\n  y = x * 2\n  y = y / v\nendp\n"
          "a = inc(1)\nb = inc(a)\nc = inc(inc(inc(b)))\nd = fact(6)\ne = fact(5) + fact(3)\n"
          "a | b | c | d | e",
          "h = inc(\"a\")", "h = inc(1:3)\nh", "h = inc()", "h = inc(2)\nh",
          "p = two(1, 2)\np = two(p, 1:2)\np", "p = two(3, \"s\")\np", "p = two(3, 4)\np",
          "proc(y) = inc(x)\n  y = x * 10\nendp\ng = inc(4)\ng = inc(g)\ng"},
         true,
         "inc frame"},
        {"statements outside a loop and top-level texts stay with the parser",
         {"x = 1\ny = x + 2 * x\ny", "proc(y) = g(x)\n  y = x * 2 + 1\nendp\nz = g(y)\nz"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopResult off = Serve(c.texts, false);
        const std::uint64_t before = CachedStatementRuns();
        const LoopResult on = Serve(c.texts, true);
        const std::uint64_t runs = CachedStatementRuns() - before;
        EXPECT_EQ(Visible(on.out), Visible(off.out));
        EXPECT_EQ(on.err, off.err);
        EXPECT_EQ(on.code, off.code);
        if (c.reachesCache) {
            EXPECT_GT(runs, 0u);
        } else {
            EXPECT_EQ(runs, 0u);
        }
        if (c.mustShow != nullptr) {
            EXPECT_NE(off.out.find(c.mustShow), std::string::npos) << Visible(off.out);
        }
    }
}

// Random expressions over the covered operators, signs and parentheses,
// from a fixed seed: each one's value, printed on every iteration, must be
// what the parser computes, so the compiled order of the operators follows
// the grammar's precedence and associativity.
std::string RandomExpression(std::mt19937& gen, int depth) {
    static const char* const kOperands[] = {"a", "b", "c", "i", "2", "0.5", "3"};
    static const char* const kOperators[] = {
        "+", "-", ".*", "*", "'*", "/", "%", "==", "!=", "<", ">", "<=", ">=", "&&", "||", "^"};
    auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
    std::string e;
    if (depth <= 0 || pick(3) == 0) {
        e = kOperands[pick(7)];
    } else if (pick(4) == 0) {
        e = "(" + RandomExpression(gen, depth - 1) + ")";
    } else {
        e = RandomExpression(gen, depth - 1) + " " + kOperators[pick(16)] + " " +
            RandomExpression(gen, depth - 1);
    }
    if (pick(6) == 0) e = (pick(2) == 0 ? "-" : "+") + e;
    return e;
}

TEST_F(CachedStatements, RandomExpressionsGiveTheParsersValues) {
    std::mt19937 gen(20261214);
    std::string body;
    std::string printed = "0";
    for (int k = 0; k < 60; ++k) {
        body += "    v" + std::to_string(k) + " = " + RandomExpression(gen, 4) + "\n";
        printed += " | v" + std::to_string(k);
    }
    const std::string script =
        "proc(r) = f(n)\n  a = 1.5\n  b = -2\n  c = 7\n  i = 0\n  r = 0\n"
        "  while (i < n)\n    i = i + 1\n" +
        body + "    " + printed + "\n  endo\nendp\nr = f(4)";
    const LoopResult off = Serve({script}, false);
    const std::uint64_t before = CachedStatementRuns();
    const LoopResult on = Serve({script}, true);
    EXPECT_GE(CachedStatementRuns() - before, 3u * 60u);
    EXPECT_EQ(Visible(on.out), Visible(off.out));
    EXPECT_EQ(on.err, off.err);
    EXPECT_EQ(on.code, off.code);
}

// The same kind of expressions in a loop whose statements all run compiled,
// so that from the third iteration on they run on the numbers themselves:
// the values of the last iteration, joined into one column, must equal the
// parser's bit for bit, for several seeds.
TEST_F(CachedStatements, RandomExpressionsOnTheNumbersGiveTheParsersBits) {
    auto column = [] {
        std::vector<double> values;
        ZblObject* r = GetZblObject(objList, "r");
        if (r != nullptr && r->defaultDouble != nullptr && r->defaultDouble->hasdata())
            values.assign(r->defaultDouble->getptr(),
                          r->defaultDouble->getptr() + r->defaultDouble->size());
        return values;
    };
    for (unsigned seed : {1u, 20261215u, 77u}) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        std::string body;
        std::string joined = "v0";
        for (int k = 0; k < 80; ++k) {
            body += "    v" + std::to_string(k) + " = " + RandomExpression(gen, 4) + "\n";
            if (k > 0) joined += " | v" + std::to_string(k);
        }
        const std::string script =
            "proc(r) = f(n)\n  a = 1.5\n  b = -2\n  c = 7\n  i = 0\n"
            "  while (i < n)\n    i = i + 1\n    a = a * 1.1 - 0.3\n" +
            body + "  endo\n  r = " + joined + "\nendp\nr = f(6)";
        const LoopResult off = Serve({script}, false);
        const std::vector<double> parsed = column();
        const std::uint64_t before = CachedStatementRuns();
        const LoopResult on = Serve({script}, true);
        const std::vector<double> compiled = column();
        EXPECT_GE(CachedStatementRuns() - before, 4u * 80u);
        ASSERT_EQ(parsed.size(), 80u);
        ASSERT_EQ(compiled.size(), parsed.size());
        EXPECT_EQ(std::memcmp(parsed.data(), compiled.data(), parsed.size() * sizeof(double)), 0);
        EXPECT_EQ(Visible(on.out), Visible(off.out));
        EXPECT_EQ(on.err, off.err);
    }
}

// The switch decides alone: with the compiled statements off nothing runs
// compiled.
TEST_F(CachedStatements, OffMeansThroughTheParser) {
    const std::uint64_t before = CachedStatementRuns();
    Serve({std::string(kLoops) + "r = loop2(50)\nr"}, false);
    EXPECT_EQ(CachedStatementRuns(), before);
    Serve({std::string(kLoops) + "r = loop2(50)\nr"}, true);
    // Every iteration after the first runs its statements compiled.
    EXPECT_GE(CachedStatementRuns() - before, 49u * 4u);
}

// Steps that would read beside the statement's tokens or beside the runners'
// value stacks are caught when the statement compiles: a token outside the
// statement, an operator or a sign without its operands, more values than
// the stacks hold, and values left over for the last step.
TEST(StatementCacheDeathTest, BrokenStepsAreCaughtWhenTheyCompile) {
    ZBL_SKIP_WITHOUT_CHECKS();
    using S = StatementCache;
    const S::Step sound[] = {{S::kStepNumber, 2},
                             {S::kStepNumber, 4},
                             {S::kStepBinary, 3},
                             {S::kStepSign, 1},
                             {S::kStepAssign, 0}};
    S::CheckSteps(sound, std::size(sound), 0, 5);

    std::vector<S::Step> deep(S::kMaxDepth + 1, S::Step{S::kStepNumber, 2});
    for (int i = 0; i < S::kMaxDepth; ++i) deep.push_back({S::kStepBinary, 3});
    deep.push_back({S::kStepHeader, 0});
    const struct {
        std::vector<S::Step> steps;
        const char* caught;
    } broken[] = {
        {{{S::kStepNumber, 5}, {S::kStepAssign, 0}}, "steps\\[i\\].token < end"},
        {{{S::kStepNumber, 2}, {S::kStepAssign, -1}}, "steps\\[i\\].token >= pos"},
        {{{S::kStepBinary, 3}, {S::kStepAssign, 0}}, "depth >= 2"},
        {{{S::kStepNumber, 2}, {S::kStepBinary, 3}, {S::kStepAssign, 0}}, "depth >= 2"},
        {{{S::kStepSign, 1}, {S::kStepHeader, 0}}, "depth >= 1"},
        {deep, "depth <= kMaxDepth"},
        {{{S::kStepNumber, 2}, {S::kStepNumber, 4}, {S::kStepAssign, 0}}, "depth == 1"},
        {{{S::kStepNumber, 2}, {S::kStepAssign, 0}, {S::kStepAssign, 0}}, "kind < kStepAssign"},
        {{{S::kStepNumber, 2}, {S::kStepNumber, 4}}, "kStepAssign \\|\\| "},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.caught);
        EXPECT_EXIT(S::CheckSteps(b.steps.data(), b.steps.size(), 0, 5), testing::ExitedWithCode(1),
                    std::string("invariant broken: .*") + b.caught);
    }
}

}  // namespace
