// Block structure: the structure check of token lists and its error texts,
// the partner positions of nested control constructs, and the executing
// lexer with the condition handlers (jumps, the switch count, interrupts),
// driven here by a stand-in for the executing parser.
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "binding.h"
#include "blocks.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "scanner.h"
#include "tokenlist.h"
#include "tokens.h"
#include "variable.h"
#include "xchar.h"
#include "xreal.h"
#include "z4start.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;

// The object is raw heap memory with a null name. The tests pass most of these to a condition
// handler, which uses up unprotected temporaries, so the caller deletes the object only when it
// was kept from that by write protection.
ZblObject* Numbers(std::vector<double> values) {
    auto* a = new Real(static_cast<zbllong>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) (*a)[static_cast<zbllong>(i)] = values[i];
    return new ZblObject(a, nullptr);
}

// The size test has to come first: the sizes are unsigned, so with s of length 2 and end of length
// 3 the difference would wrap to a huge position and compare would throw std::out_of_range. An
// empty end matches every s.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The tests write to the global parselist and switchcount, so the fixture stores both before a
// test and puts them back afterwards. A test may therefore leave a half-read list or a nonzero
// count behind.
class BlocksTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        saved_ = std::make_unique<GlobalList>(parselist);
        savedSwitches_ = switchcount;
        switchcount = 0;
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        parselist = *saved_;
        switchcount = savedSwitches_;
    }

    // Builds the list up to the end token, then gives the scanner an empty source so that later
    // scanning cannot continue in this text. The returned reference stays valid for the whole
    // test, even after further calls. Newlines are tokens too and count in the positions.
    GlobalList& Scan(const std::string& text) {
        ScanFromText(text);
        lists_.push_back(std::make_unique<GlobalList>());
        BuildTokenList(lists_.back().get(), tok::kEnd);
        ScanFromText({});
        return *lists_.back();
    }

    // Positions of the tokens of that type, in order.
    static std::vector<zbllong> At(const GlobalList& list, int type) {
        std::vector<zbllong> at;
        for (zbllong i = 0; i < list.size(); ++i) {
            if (list[i].type == type) at.push_back(i);
        }
        return at;
    }
    // After linking, value.code of a control token holds the list position of its partner. It is 0
    // as long as nothing has been linked, as the pending error check in LinkerFaults shows.
    static zbllong Partner(const GlobalList& list, zbllong i) { return list[i].value.code; }

  private:
    // Each list has its own heap allocation, so growth of the vector moves only the pointers and
    // the references handed out by Scan stay good.
    std::vector<std::unique_ptr<GlobalList>> lists_;
    std::unique_ptr<GlobalList> saved_;
    zbllong savedSwitches_ = 0;
};

// ---- Structure check ----

TEST_F(BlocksTest, WellFormedProceduresPassTheCheck) {
    // The first procedure nests if, while, do and switch inside one another and has an empty else
    // branch; the second has no result and uses repeat. Two procedures in a row also show that the
    // first endp closes its procedure completely.
    GlobalList& l = Scan(
        "proc(y) = f(x)\n"
        "if (x)\n while (x)\n  do\n   switch\n   case (x)\n    break\n   default\n   endsw\n"
        "  until (x)\n endo\nelse\nendif\n"
        "endp\n"
        "proc() = g()\nrepeat\nuntil (1)\nendp\n");
    ScanKeyword(&l);
    EXPECT_FALSE(globalError.isSet) << ErrorText();
}

// Each row runs the structure check on a fresh list with a clean error record. The expected text
// carries the procedure name before the line number once the header has been read that far: "\nf
// line: 3" inside f, but "\n line: 1" at top level or in a header broken before its name.
TEST_F(BlocksTest, BrokenStructureRecordsTheFirstFault) {
    struct Case {
        const char* text;
        zbllong code;
        const char* error;  // the whole recorded text, or its end after "..."
    };
    const Case cases[] = {
        // Control flow at top level, closing keywords without their opening.
        {"if (a)\n", 2011, "\n line: 1\nControl flow only within procedures"},
        {"x\nwhile (a)\n", 2011, "\n line: 2\nControl flow only within procedures"},
        {"do\n", 2011, "\n line: 1\nControl flow only within procedures"},
        {"switch\n", 2011, "\n line: 1\nControl flow only within procedures"},
        {"else\nendif\n", 901, "\n line: 1\n"},
        {"endif\n", 902, "\n line: 1\n"},
        {"until (a)\n", 906, "\n line: 1\n"},
        {"case (a)\n", 908, "\n line: 1\nmissing switch"},
        {"default\n", 909, "\n line: 1\nmissing switch"},
        {"break\n", 910, "\n line: 1\nmissing switch"},
        {"endsw\n", 911, "\n line: 1\nmissing switch"},
        {"endp\n", 913, "\n line: 1\n"},
        {"x = 1 $\n", 800, "\n line: 1\n$"},
        // Inside a procedure.
        {"proc()=f()\ndo\nuntil x\nendp\n", 2003, "\nf line: 3\nexpect '('"},
        {"proc()=f()\nif x\nendif\nendp\n", 2003, "\nf line: 2\nexpect '('"},
        {"proc()=f()\nif (a)\nendp\n", 900, "\nf line: 3\ndangling endif"},
        {"proc()=f()\nwhile (a)\nendp\n", 903, "\nf line: 3\ndangling endo"},
        {"proc()=f()\ndo\nendp\n", 905, "\nf line: 3\ndangling do"},
        {"proc()=f()\nswitch\nendp\n", 907, "\nf line: 3\ndangling switch"},
        {"proc()=f()\nif (a)\n", 900, "\nf line: 3\nmissing endif"},
        {"proc()=f()\nwhile (a)\n", 903, "\nf line: 3\nmissing endo"},
        {"proc()=f()\nrepeat\n", 906, "\nf line: 3\nmissing until"},
        {"proc()=f()\nswitch\n", 907, "\nf line: 3\nmissing endsw"},
        {"proc()=f()\nx = 1\n", 912, "\nf line: 3\nmissing endp"},
        {"proc()=f()\nproc()=g()\n", 912, "\nf line: 2\nnested procedures are not allowed"},
        {"proc()=f()\nif (a)\nproc()=g()\n", 900, "\nf line: 3\nexpect endif before new procedure"},
        {"proc()=f()\nswitch\nproc()=g()\n", 907, "\nf line: 3\nexpect endsw before new procedure"},
        // Headers.
        {"proc\nendp\n", 912, "\n line: 1\nexpect '(' after proc"},
        {"proc(a", 912, "\n line: 1\nmissing ')'"},
        {"proc()\nendp\n", 912, "\n line: 1\nexpect '=' after parameter list"},
        {"proc()=3()\nendp\n", 912, "...\nexpect name after '='"},
        {"proc()=f\nendp\n", 912, "\nf line: 1\nexpect '(' after name"},
        {"proc()=f(a\nendp\n", 912, "\nf line: 3\nmissing ')'"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        GlobalList& l = Scan(c.text);
        globalError.Clear();  // bracket balance errors of the scan are not the point
        ScanKeyword(&l);
        EXPECT_EQ(globalError.code, c.code) << c.text;
        const std::string expected = c.error;
        // rfind with start position 0 can match only at the front, so this is a prefix test. The
        // substr(3) below drops the three dots before the endings are compared.
        if (expected.rfind("...", 0) == 0) {
            EXPECT_TRUE(EndsWith(ErrorText(), expected.substr(3))) << c.text << ErrorText();
        } else {
            EXPECT_EQ(ErrorText(), expected) << c.text;
        }
    }

    // A header cut short by the end of the list.
    globalError.Clear();
    GlobalList& cut = Scan("proc()=");
    cut.tokens->count = 5;  // proc ( ) = <end>
    ScanKeyword(&cut);
    EXPECT_EQ(globalError.code, 912);
    EXPECT_EQ(ErrorText(), "\n line: 1\nunexpected EOF in definition of procedure");

    // An endo without while records the code alone.
    globalError.Clear();
    GlobalList& endo = Scan("endo\n");
    ScanKeyword(&endo);
    EXPECT_EQ(globalError.code, 904);
    EXPECT_EQ(globalError.text, nullptr);
}

TEST_F(BlocksTest, ProcedureMayNotTakeACommandsName) {
    auto* sum = new Function("sum", nullptr, ArgPassing::kByValue);
    funList.haengeAn(sum);
    // The new entry is put into its sorted place after the insertion; the range is inclusive,
    // hence count - 1.
    qsortlist(funList, 0, funList.count - 1);
    // The structure check runs before and after the calls are bound.
    for (bool bound : {false, true}) {
        globalError.Clear();
        GlobalList& l = Scan("proc() = sum()\nendp\n");
        // In the second pass the name after '=' has already been through the binding of functions
        // and macros. The check must still recognise it and give the same code and text as for the
        // unbound name.
        if (bound) ScanFunsAndMacs(&l);
        ScanKeyword(&l);
        EXPECT_EQ(globalError.code, 912);
        EXPECT_TRUE(EndsWith(ErrorText(), "\ncannot overwrite function \nsum")) << ErrorText();
    }
    // Closes the gap in place and keeps the order: a, sum, z becomes a, z with count 2. The write
    // index never passes the read index, so no unread entry is overwritten. The entry leaves the
    // global list before it is deleted, otherwise later lookups would meet a dangling pointer.
    zbllong kept = 0;
    for (zbllong i = 0; i < funList.count; ++i) {
        if (funList.data[i] != sum) funList.data[kept++] = funList.data[i];
    }
    funList.count = kept;
    delete sum;
}

// ---- Partner positions ----

TEST_F(BlocksTest, NestedIfsLinkToTheirOwnElseAndEndif) {
    // Tokens are numbered in text order, not by nesting. The inner else comes first, so the outer
    // if owns elses[1], and its endif is the last one, endifs[2].
    GlobalList& l =
        Scan("if (a)\n if (b)\n  x\n else\n  y\n endif\n if (c)\n endif\nelse\n z\nendif\n");
    // A single call from position 0 links the constructs of the whole list, nested and consecutive
    // ones alike.
    InputBranch(&l, 0);
    ASSERT_FALSE(globalError.isSet) << ErrorText();
    const auto ifs = At(l, tok::kIf);
    const auto elses = At(l, tok::kElse);
    const auto endifs = At(l, tok::kEndIf);
    ASSERT_EQ(ifs.size(), 3u);
    EXPECT_EQ(Partner(l, ifs[0]), elses[1]);  // outer if -> its else
    EXPECT_EQ(Partner(l, elses[1]), endifs[2]);
    EXPECT_EQ(Partner(l, ifs[1]), elses[0]);  // first inner if
    EXPECT_EQ(Partner(l, elses[0]), endifs[0]);
    EXPECT_EQ(Partner(l, ifs[2]), endifs[1]);  // inner if without else
}

TEST_F(BlocksTest, LoopsLinkBothWays) {
    GlobalList& l = Scan(
        "while (a)\n while (b)\n endo\nendo\n"
        "do\n repeat\n until (c)\nuntil (d)\n"
        "while (e)\nendo\n");
    InputBranch(&l, 0);
    ASSERT_FALSE(globalError.isSet) << ErrorText();
    const auto whiles = At(l, tok::kWhile);
    const auto endos = At(l, tok::kEndo);
    const auto repeats = At(l, tok::kRepeat);
    // The keyword do yields the same token type as repeat, so repeats[0] is the outer do and
    // repeats[1] the inner repeat.
    const auto untils = At(l, tok::kUntil);
    // The inner loop closes first: whiles[0] belongs to endos[1] and whiles[1] to endos[0], while
    // the third loop stands alone. Both directions are needed, from while to leave the loop and
    // from endo to return to the condition.
    const std::pair<int, int> pairs[] = {{0, 1}, {1, 0}, {2, 2}};  // while -> endo
    for (auto [w, e] : pairs) {
        EXPECT_EQ(Partner(l, whiles[w]), endos[e]);
        EXPECT_EQ(Partner(l, endos[e]), whiles[w]);
    }
    EXPECT_EQ(Partner(l, untils[0]), repeats[1]);
    EXPECT_EQ(Partner(l, untils[1]), repeats[0]);
}

TEST_F(BlocksTest, SwitchPartsLinkWithinTheirOwnSwitch) {
    // The links form a chain: switch to its first case, each case to the next one, the last case
    // to default or endsw. A break goes straight to the endsw of its own switch. In text order the
    // inner switch owns cases[2], breaks[1], defaults[0] and ends[0], which is why the outer
    // indices below have gaps.
    GlobalList& l = Scan(
        "switch\n"
        "case (a)\n x\n break\n"
        "case (b)\n"
        " switch\n case (c)\n  break\n default\n  y\n endsw\n"
        " break\n"
        "default\n z\n"
        "endsw\n"
        "switch\ncase (d)\ncase (e)\nendsw\n"
        "switch\nendsw\n");
    InputBranch(&l, 0);
    ASSERT_FALSE(globalError.isSet) << ErrorText();
    const auto sw = At(l, tok::kSwitch);
    const auto cases = At(l, tok::kCase);
    const auto breaks = At(l, tok::kBreak);
    const auto defaults = At(l, tok::kDefault);
    const auto ends = At(l, tok::kEndsw);
    ASSERT_EQ(sw.size(), 4u);
    ASSERT_EQ(ends.size(), 4u);
    // Outer switch: ends[1].
    EXPECT_EQ(Partner(l, sw[0]), cases[0]);
    EXPECT_EQ(Partner(l, cases[0]), cases[1]);
    EXPECT_EQ(Partner(l, cases[1]), defaults[1]);
    EXPECT_EQ(Partner(l, breaks[0]), ends[1]);
    EXPECT_EQ(Partner(l, breaks[2]), ends[1]);
    // Inner switch: ends[0].
    EXPECT_EQ(Partner(l, sw[1]), cases[2]);
    EXPECT_EQ(Partner(l, cases[2]), defaults[0]);
    EXPECT_EQ(Partner(l, breaks[1]), ends[0]);
    // Without default the last case leads to endsw; without case the switch.
    EXPECT_EQ(Partner(l, sw[2]), cases[3]);
    EXPECT_EQ(Partner(l, cases[3]), cases[4]);
    EXPECT_EQ(Partner(l, cases[4]), ends[2]);
    EXPECT_EQ(Partner(l, sw[3]), ends[3]);
    // An endsw has nothing further to lead to and holds its own position.
    for (zbllong e : ends) EXPECT_EQ(Partner(l, e), e);
}

TEST_F(BlocksTest, DeeplyNestedConstructsLink) {
    // Every round opens an if and a switch inside the previous ones, giving 40000 open constructs
    // at the deepest point. A linker that used a call frame per level would put the stack at risk
    // here.
    constexpr int kDepth = 20000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "if (a)\nswitch\ncase (b)\n";
    for (int i = 0; i < kDepth; ++i) text += "endsw\nendif\n";
    GlobalList& l = Scan(text);
    InputBranch(&l, 0);
    ASSERT_FALSE(globalError.isSet) << ErrorText();
    const auto ifs = At(l, tok::kIf);
    const auto endifs = At(l, tok::kEndIf);
    const auto ends = At(l, tok::kEndsw);
    // The first construct opened is the last one closed, so front pairs with back and the other
    // way round.
    EXPECT_EQ(Partner(l, ifs.front()), endifs.back());
    EXPECT_EQ(Partner(l, ifs.back()), endifs.front());
    EXPECT_EQ(Partner(l, At(l, tok::kCase).front()), ends.back());
}

TEST_F(BlocksTest, LinkerFaults) {
    struct Case {
        const char* text;
        zbllong code;
        const char* error;
    };
    // These texts go to the linker without the structure check before it, so the linker has to
    // notice the faults itself. Only the end of the recorded text is compared.
    const Case cases[] = {
        {"if (a)\nelse\nelse\nendif\n", 2011, "ELSE Error in InputIfBranch\n"},
        {"if (a)\n", 2011, "Unexpected EOF in InputIfBranch\n"},
        {"while (a)\n", 2011, "Unexpected EOF in InputWhileBranch\n"},
        {"do\n", 2011, "Unexpected EOF in InputUntilBranch\n"},
        {"switch\ncase (a)\ndefault\ndefault\nendsw\n", 2003, "second default in switch"},
        {"switch\nswitch\nendsw\n", 2003, "InputSwitchBranch: number of ENDSW doesn't match"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        GlobalList& l = Scan(c.text);
        InputBranch(&l, 0);
        EXPECT_EQ(globalError.code, c.code) << c.text;
        EXPECT_TRUE(EndsWith(ErrorText(), c.error)) << c.text << ErrorText();
    }

    // A list that ends without an end token, and an end token inside a switch.
    globalError.Clear();
    GlobalList& cut = Scan("if (a)\n");
    cut.tokens->count = 4;  // if ( a )
    // Called directly, the linker returns 0 on failure. Running off the list without meeting an
    // end token has its own message, different from the "Unexpected EOF" of the table above.
    EXPECT_EQ(InputIfBranch(&cut, 0), 0);
    EXPECT_TRUE(EndsWith(ErrorText(), "if without endif\n")) << ErrorText();

    globalError.Clear();
    GlobalList& sw = Scan("switch\nendsw\n");
    // Position 1 is the newline after switch. Turned into an end token, it stops the linker before
    // the endsw behind it is reached.
    sw[1].type = tok::kEnd;
    EXPECT_EQ(InputSwitchBranch(&sw, 0), 0);
    EXPECT_EQ(globalError.code, 2003);
    EXPECT_TRUE(EndsWith(ErrorText(), "Unexpected EOF in InputSwitchBranch\n")) << ErrorText();

    // A pending error stops every linker.
    GlobalList& fine = Scan("if (a)\nendif\n");
    // The error from InputSwitchBranch is still set, since nothing clears it in between. The
    // linker therefore returns 0 at once and the if keeps code 0 instead of the position of its
    // endif.
    EXPECT_EQ(InputIfBranch(&fine, 0), 0);
    EXPECT_EQ(Partner(fine, 0), 0);
}

// ---- Running: the lexer and the condition handlers ----

// Stands in for the executing parser: every name the lexer delivers is a
// statement and goes to the trace; a control header reads "(" ... ")" and
// hands the next scripted condition to its handler.
class BlocksRunTest : public BlocksTest {
  protected:
    // Returns the names of the executed statements, each followed by a blank. The conditions are
    // used in the order in which they are asked at run time, not in text order, so a loop needs
    // one entry per test of its condition.
    std::string Run(const std::string& body, std::vector<std::vector<double>> conditions) {
        GlobalList& l = Scan(body);
        InputBranch(&l, 0);
        EXPECT_FALSE(globalError.isSet) << ErrorText();
        parselist = l;
        parselist.pos = 0;
        std::string trace;
        std::size_t next = 0;
        TokenValue value{};
        // The limit ends a run whose jumps go round in circles without asking for a condition;
        // otherwise the test would hang.
        for (int steps = 0; steps < 10000; ++steps) {
            const int type = yylex(&value);
            if (type == 0) break;
            if (type == tok::kNewString) trace += std::string(value.text) + " ";
            if (type != tok::kIf && type != tok::kWhile && type != tok::kUntil &&
                type != tok::kCase)
                continue;
            // The partner must be saved now, because reading the condition below overwrites value
            // with later tokens.
            const zbllong partner = value.code;
            int t;
            // Skips the condition up to its closing parenthesis, so names inside it do not reach
            // the trace. The test for 0 ends the loop when the list runs out or an error is
            // pending.
            while ((t = yylex(&value)) != tok::kRParen && t != 0) {
            }
            if (next >= conditions.size()) {
                ADD_FAILURE() << "more conditions asked than scripted";
                break;
            }
            ZblObject* cond = Numbers(conditions[next++]);
            switch (type) {
                case tok::kIf:
                    IfHandler(cond, partner);
                    break;
                case tok::kWhile:
                    WhileHandler(cond, partner);
                    break;
                case tok::kUntil:
                    UntilHandler(cond, partner);
                    break;
                default:
                    CaseHandler(cond, partner);
                    break;
            }
        }
        // Catches the opposite mistake as well: a condition that was scripted but never asked
        // means a loop or case was left too early.
        EXPECT_EQ(next, conditions.size()) << body;
        return trace;
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(BlocksRunTest, IfTakesOneBranchByTheFirstElement) {
    const std::string body = "if (c)\n yes\nelse\n no\nendif\nafter\n";
    EXPECT_EQ(Run(body, {{1}}), "yes after ");
    EXPECT_EQ(Run(body, {{0}}), "no after ");
    EXPECT_EQ(Run(body, {{kNaN}}), "yes after ");  // NaN is not 0
    EXPECT_EQ(Run(body, {{0, 1}}), "no after ");   // only the first element decides
    // Any nonzero value counts as true, negative ones included, and the 0 behind it has no
    // influence.
    EXPECT_EQ(Run(body, {{-2, 0}}), "yes after ");
    EXPECT_EQ(Run("if (c)\n yes\nendif\nafter\n", {{0}}), "after ");
}

TEST_F(BlocksRunTest, LoopsRepeatUntilTheirConditionSaysSo) {
    // The condition is asked once more than the body runs: 1, 1, 0 gives two passes.
    EXPECT_EQ(Run("while (c)\n body\nendo\nafter\n", {{1}, {1}, {0}}), "body body after ");
    EXPECT_EQ(Run("while (c)\n body\nendo\nafter\n", {{0}}), "after ");
    // The body runs before the first test and zero means go on, so 0, 0, 1 gives three passes.
    EXPECT_EQ(Run("do\n body\nuntil (c)\nafter\n", {{0}, {0}, {1}}), "body body body after ");
    // The conditions alternate between the loop and the if: while 1, if 1 gives a; while 1, if 0
    // gives b; while 0 leaves the loop.
    EXPECT_EQ(Run("while (c)\n if (d)\n  a\n else\n  b\n endif\nendo\nafter\n",
                  {{1}, {1}, {1}, {0}, {0}}),
              "a b after ");
}

TEST_F(BlocksRunTest, SwitchRunsCasesDefaultAndFallsThrough) {
    const std::string body =
        "switch\n"
        "case (c)\n one\n"
        "case (c)\n two\n break\n"
        "case (c)\n three\n"
        "default\n dflt\n"
        "endsw\n"
        "after\n";
    // Without a break, control runs on into the next case, but that case asks its own condition
    // again. So 1, 1 prints one and two, and the break then skips the rest.
    EXPECT_EQ(Run(body, {{1}, {1}}), "one two after ");
    EXPECT_EQ(Run(body, {{0}, {1}}), "two after ");
    // The third case has no break, so default runs after it. With three zeros, in the next check,
    // the chain of cases leads to default directly.
    EXPECT_EQ(Run(body, {{0}, {0}, {1}}), "three dflt after ");
    EXPECT_EQ(Run(body, {{0}, {0}, {0}}), "dflt after ");
    EXPECT_EQ(Run("switch\ncase (c)\n one\nendsw\nafter\n", {{0}}), "after ");

    // A break in the inner switch continues at the inner endsw only.
    EXPECT_EQ(Run("switch\ncase (c)\n switch\n case (c)\n  inner\n  break\n  lost\n endsw\n"
                  " outer\n break\nendsw\nafter\n",
                  {{1}, {1}}),
              "inner outer after ");
    // Each switch entered raises the count and its endsw lowers it again, also when reached by a
    // break or a failed case. After complete runs nothing is left over.
    EXPECT_EQ(switchcount, 0);
}

TEST_F(BlocksRunTest, HandlersSetJumpsAndConsumeTemporaries) {
    struct Case {
        int (*handler)(ZblObject*, zbllong);
        zbllong jumpIfZero;
    };
    // The partner is 7 in each call. If, while and until go on at 8, just behind the partner. A
    // case jumps onto position 7 itself, because the partner may be another case whose condition
    // must be asked, or the endsw that has to be counted.
    const Case cases[] = {{IfHandler, 8}, {WhileHandler, 8}, {UntilHandler, 8}, {CaseHandler, 7}};
    // CaseHandler refuses to work while the count is 0, so an open switch is simulated.
    switchcount = 1;
    for (const Case& c : cases) {
        parselist.jump = 0;
        c.handler(Numbers({0}), 7);
        EXPECT_EQ(parselist.jump, c.jumpIfZero);
        parselist.jump = 0;
        c.handler(Numbers({3}), 7);
        // A jump of 0 means no jump: a true condition just lets the lexer read on. For until this
        // leaves the loop, since the next token lies behind it.
        EXPECT_EQ(parselist.jump, 0);
        // A variable's object is read, not destroyed.
        ZblObject* kept = Numbers({0});
        kept->SetWriteProtection();
        c.handler(kept, 7);
        EXPECT_EQ(kept->type, kObjReal);
        kept->DelWriteProtection();
        delete kept;
    }
    parselist.jump = 0;
    EXPECT_FALSE(globalError.isSet) << ErrorText();
}

TEST_F(BlocksRunTest, HandlersRefuseMissingAndNonNumericConditions) {
    struct Case {
        int (*handler)(ZblObject*, zbllong);
        const char* empty;
        zbllong code;
    };
    // A null condition records 2011 in every handler, with the construct named in the text. An
    // object that exists but is not numeric records the code listed here, for example 903 for
    // while.
    const Case cases[] = {{IfHandler, "empty object in IF", 900},
                          {WhileHandler, "empty object in WHILE", 903},
                          {UntilHandler, "empty object in UNTIL", 906},
                          {CaseHandler, "empty object in CASE", 908}};
    switchcount = 1;
    for (const Case& c : cases) {
        globalError.Clear();
        c.handler(nullptr, 3);
        EXPECT_EQ(globalError.code, 2011);
        EXPECT_TRUE(EndsWith(ErrorText(), c.empty)) << ErrorText();

        // The two objects are a character matrix and a named object without a value; both count as
        // not numeric.
        for (ZblObject* cond : {new ZblObject(new ZblChar(1), "t"), new ZblObject("e")}) {
            globalError.Clear();
            c.handler(cond, 3);
            EXPECT_EQ(globalError.code, c.code);
            EXPECT_TRUE(EndsWith(ErrorText(), "argument not numeric")) << ErrorText();
        }
    }
    // A refused condition must not set a jump either.
    EXPECT_EQ(parselist.jump, 0);
}

TEST_F(BlocksRunTest, EachRunHasItsOwnSwitchCount) {
    // A case outside any switch.
    CaseHandler(Numbers({1}), 3);
    EXPECT_EQ(globalError.code, 2003);
    EXPECT_TRUE(EndsWith(ErrorText(), "CASE without SWITCH"));
    globalError.Clear();

    // A run stopped by an error inside a switch.
    switchcount = 2;  // the enclosing run's switches
    {
        // The scope starts the run with a count of 0 although the enclosing run has 2 open
        // switches. That is why the count is 1, not 3, once the switch below has been read.
        SwitchCountScope run;
        GlobalList& l = Scan("switch\ncase (c)\n a\nendsw\n");
        InputBranch(&l, 0);
        parselist = l;
        parselist.pos = 0;
        TokenValue value{};
        int type;
        // The switch token is handled inside the lexer and not delivered; only newlines come
        // before the case.
        while ((type = yylex(&value)) == tok::kNewline) {
        }
        EXPECT_EQ(type, tok::kCase);
        EXPECT_EQ(switchcount, 1);
        CaseHandler(new ZblObject("empty"), value.code);  // not numeric: stops the run
        // The pending error stops the lexer before it reaches endsw, so the count stays at 1. Only
        // the end of the scope removes this remainder and brings back the 2.
        EXPECT_EQ(yylex(&value), 0);
        EXPECT_EQ(switchcount, 1);
    }
    EXPECT_EQ(switchcount, 2);
    switchcount = 0;
    {
        // A case in the following run is refused again, which shows that the switch left open by
        // the stopped run does not leak into it.
        SwitchCountScope nextRun;
        globalError.Clear();
        CaseHandler(Numbers({1}), 3);
        EXPECT_EQ(globalError.code, 2003);
    }
}

TEST_F(BlocksRunTest, LexerStopsOnErrorsInterruptsAndBadJumps) {
    GlobalList& l = Scan("a\nb\n");
    parselist = l;
    TokenValue value{};

    // One past size() is the first invalid target; size() itself is accepted below as the end of
    // the list.
    parselist.jump = parselist.size() + 1;
    EXPECT_EQ(yylex(&value), 0);
    EXPECT_EQ(globalError.code, 2011);
    EXPECT_TRUE(EndsWith(ErrorText(), "yylex: Jump to far"));
    globalError.Clear();

    // A jump to the end ends the list; the position starts over.
    parselist.jump = parselist.size();
    EXPECT_EQ(yylex(&value), 0);
    EXPECT_EQ(parselist.pos, 0);
    EXPECT_EQ(yylex(&value), tok::kNewString);
    EXPECT_STREQ(value.text, "a");

    testing::internal::CaptureStderr();
    InterruptHandler(SIGINT);
    testing::internal::GetCapturedStderr();
    // The signal handler's effect shows at the next call of the lexer, which records 4000 and
    // returns 0 without consuming a token. After the error is cleared, reading goes on with the
    // newline behind a.
    EXPECT_EQ(yylex(&value), 0);
    EXPECT_EQ(globalError.code, 4000);
    EXPECT_EQ(yylex(&value), 0);  // still pending
    globalError.Clear();
    EXPECT_EQ(yylex(&value), tok::kNewline);
}

TEST_F(BlocksRunTest, LexerDeliversAVariableAfterItsChain) {
    CreateObjectLists();
    Liste<ZblObject*>* savedObjs = objList;
    Liste<ZblObject*> frame;
    // objList now points to a local list, so it has to be set back before the function returns, or
    // it would dangle for later tests.
    objList = &frame;
    auto* inner = Numbers({5});
    inner->SetName("a");
    auto* x = new ZblObject("x");
    // Makes the object called a a component of x, so that x.a in the text names a chain of two
    // objects.
    x->InsertComponent(0, new Component(inner));
    frame.fuegeEin(x, 0);

    GlobalList& l = Scan("x.a + 1\n");
    ScanVariables(objList, &l);
    parselist = l;
    TokenValue value{};
    ASSERT_EQ(yylex(&value), tok::kVariable);
    EXPECT_EQ(value.variable, l[0].value.variable);
    EXPECT_EQ(value.variable->useObj, inner);
    // The token after the variable is already the plus sign: the lexer has passed over the ".a"
    // part, and useObj of the delivered variable points to the object at the end of the chain.
    EXPECT_EQ(yylex(&value), tok::kOpPM);

    DeleteElements(&l);
    objList = savedObjs;
    x->DelWriteProtection();
    delete x;
}

}  // namespace
}  // namespace zbl
