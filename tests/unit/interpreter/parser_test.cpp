// The executing parser in process: the parser's results and stack limit,
// evaluation order, the work lists of unfinished subscripts and calls, nested
// runs and their limit, procedure definitions, control flow in procedure
// bodies, calls of commands, component selection and labels on composed
// objects, and the two script runners.
//
// Procedure calls run through a stand-in for the procedure-call code: it
// binds the body at the first call, hands the arguments to the inputs by
// position, runs the body in a fresh frame and returns the single output.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../common/invariant_checks.h"
#include "actions.h"
#include "binding.h"
#include "blocks.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "parser.h"
#include "scanner.h"
#include "tokenlist.h"
#include "variable.h"
#include "xchar.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

#include "script_fixture.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;
using Values = std::vector<double>;

using zbltest::shown;

// The stand-in for the procedure-call code (see the file comment).
ZblObject* RunProcedure(Macro* m, Liste<ZblObject*>* args) {
    if (globalError.isSet) return nullptr;
    if (!m->checkOk) {
        for (auto* n = m->inputs.head; n != nullptr; n = n->next)
            m->localObjList->fuegeEin(new ZblObject(n->value), m->localObjList->count);
        for (auto* n = m->outputs.head; n != nullptr; n = n->next)
            m->localObjList->fuegeEin(new ZblObject(n->value), m->localObjList->count);
        ScanFunsAndMacs(m->tokens);
        ScanMacroVariables(m->localObjList, m->tokens);
        ScanConstants(m->tokens);
        InputBranch(m->tokens, 0);
        if (globalError.isSet) return nullptr;
        m->checkOk = 1;
    }
    SetVariables2Null(m->tokens);
    Liste<ZblObject*>* caller = objList;
    auto* frame = new Liste<ZblObject*>();
    CopyZblObjectList(frame, m->localObjList);
    int i = 0;
    for (auto* n = args->head; n != nullptr; n = n->next)
        (*frame)[i++]->TransferComponents(n->value);
    objList = frame;
    const char* callerName = CurrentMacro;
    CurrentMacro = m->name;
    const zbllong wasRunning = m->running;
    m->running = 1;
    ParseTokenList(*m->tokens);
    m->running = wasRunning;
    CurrentMacro = callerName;
    ZblObject* result = nullptr;
    if (m->outputs.count == 1) {
        zbllong pos = -1;
        result = GetZblObject(frame, m->outputs[0], pos);
        if (result != nullptr) frame->loesche(pos);
    }
    for (auto* n = frame->head; n != nullptr; n = n->next) {
        n->value->DelWriteProtection();
        delete n->value;
    }
    delete frame;
    objList = caller;
    SetVariables2Null(m->tokens);
    if (result != nullptr) result->DelWriteProtection();
    if (globalError.isSet) {
        delete result;
        return nullptr;
    }
    return result;
}

// What the test commands saw.
std::vector<std::string> argumentNames;
std::vector<int> argumentProtection;
ZblObject* firstArgument = nullptr;

// A command that records its arguments and returns the sum of their first
// elements; with flag 1 it changes its first argument.
ZblObject* SumCommand(Liste<ZblObject*>* args) {
    argumentNames.clear();
    argumentProtection.clear();
    double sum = 0;
    for (auto* n = args->head; n != nullptr; n = n->next) {
        argumentNames.emplace_back(n->value->Name());
        argumentProtection.push_back(n->value->writeprot);
        if (n->value->defaultDouble != nullptr) sum += n->value->defaultDouble->getptr()[0];
    }
    firstArgument = args->count > 0 ? (*args)[0] : nullptr;
    if (firstArgument != nullptr && !firstArgument->writeprot && firstArgument->defaultDouble)
        firstArgument->defaultDouble->getptr()[0] = -1;
    auto* a = new Real(1);
    a->getptr()[0] = sum;
    return new ZblObject(a, nullptr);
}

// A command without a result.
ZblObject* NothingCommand(Liste<ZblObject*>*) {
    return nullptr;
}

// A command that runs its text argument as script text (a nested parse).
ZblObject* RunCommand(Liste<ZblObject*>* args) {
    const ZblObject* o = args->count > 0 ? (*args)[0] : nullptr;
    if (o == nullptr || o->defaultComponent == nullptr || o->defaultComponent->text() == nullptr)
        return nullptr;
    const std::string text = o->defaultComponent->text()->getptr()[0].tostr();
    parse(text.c_str());
    return nullptr;
}

// The command "free": removes the named variables from the object list and
// deletes them.
ZblObject* FreeCommand(Liste<ZblObject*>* args) {
    for (auto* n = args->head; n != nullptr; n = n->next) {
        ZblObject* o = n->value;
        zbllong pos = -1;
        if (GetZblObject(objList, o->Name(), pos) == o) objList->loesche(pos);
        o->DelWriteProtection();
        delete o;
    }
    return nullptr;
}

class ParserTest : public zbltest::ScriptFixture {
  protected:
    ParserTest() : ScriptFixture(RunProcedure) {}

    void SetUp() override {
        ScriptFixture::SetUp();
        AddFunction("free", FreeCommand, zbl::ArgPassing::kByReference);
        AddFunction("nothing", NothingCommand, zbl::ArgPassing::kByValue);
        AddFunction("run", RunCommand, zbl::ArgPassing::kByValue);
        AddFunction("sum", SumCommand, zbl::ArgPassing::kByValue);
        AddFunction("sum0", SumCommand, zbl::ArgPassing::kByReference);
    }

    void TearDown() override {
        EXPECT_EQ(OpenSubscriptCount(), 0u);
        EXPECT_EQ(OpenCallCount(), 0u);
        EXPECT_EQ(ActiveRuns(), 0);
        for (auto& list : lists_) DeleteElements(list.get());
        lists_.clear();
        ScriptFixture::TearDown();
    }

    // The elements of the default numeric array of a top-level variable.
    Values Value(const char* name) {
        ZblObject* o = GetZblObject(objList, name);
        if (o == nullptr || o->defaultDouble == nullptr) return {};
        const Real& a = *o->defaultDouble;
        return Values(a.getptr(), a.getptr() + a.getdim().size());
    }

    // The tokens of text (a line end appended), bound as a unit is bound;
    // the fixture frees what binding puts into them.
    GlobalList& Bound(const std::string& text) {
        ScanFromText(text + "\n");
        lists_.push_back(std::make_unique<GlobalList>());
        GlobalList& list = *lists_.back();
        BuildTokenList(&list, tok::kEnd);
        ScanFromText({});
        ScanKeyword(&list);
        ScanFunsAndMacs(&list);
        ScanVariables(objList, &list);
        InputBranch(&list, 0);
        return list;
    }

    // yyparse's result over text; the work lists are released as a run
    // releases them, and the error is left pending.
    int ParseResult(const std::string& text) {
        GlobalList& list = Bound(text);
        const ParserWorkMark mark = MarkParserWork();
        int result;
        {
            ParseListSwitch input(list);
            result = yyparse();
        }
        ReleaseParserWork(mark);
        return result;
    }

    // A composed object: one nested object per given value, named as given.
    static ZblObject* Composed(const char* name,
                               const std::vector<std::pair<const char*, double>>& parts) {
        auto* o = new ZblObject(name);
        for (const auto& [partName, v] : parts) {
            auto* a = new Real(1);
            a->getptr()[0] = v;
            o->InsertComponent(o->ComponentCount(), new Component(new ZblObject(a, partName)));
        }
        return o;
    }

    void Put(ZblObject* o) {
        o->SetWriteProtection();
        frame_.fuegeEin(o, frame_.count);
    }

  private:
    std::vector<std::unique_ptr<GlobalList>> lists_;
};

// ---- the parser's results -----------------------------------------------------

TEST_F(ParserTest, ParserResults) {
    struct Case {
        std::string text;
        int result;
        const char* recorded;  // part of the recorded text; "" for none
    };
    const Case cases[] = {
        {"", 0, ""},
        {"\n\n", 0, ""},
        {"x = 1 y = 2 3", 0, ""},
        // A syntax error: 1, or 0 when the offending token is a line end
        // (the error rule resumes there and the end is accepted).
        {"x = = 1", 1, "parse error"},
        {"x = 1 +", 0, "parse error"},
        // An error of an action in a complete statement, and in one whose
        // input ends early.
        {"nosuch(1)", 0, "nosuch"},
        {"v[nosuch(1)]", 1, "nosuch"},
        // The stacks hold 10000 entries.
        {std::string(9995, '(') + "1" + std::string(9995, ')'), 0, ""},
        {std::string(9996, '(') + "1" + std::string(9996, ')'), 2, "parser stack overflow"},
    };
    ASSERT_EQ(Run("v = 1:3"), "");
    for (const Case& c : cases) {
        globalError.Clear();
        EXPECT_EQ(ParseResult(c.text), c.result) << c.text.substr(0, 40);
        if (c.recorded[0] == '\0') {
            EXPECT_FALSE(globalError.isSet) << c.text;
        } else {
            ASSERT_TRUE(globalError.isSet) << c.text.substr(0, 40);
            EXPECT_NE(std::string(globalError.text).find(c.recorded), std::string::npos)
                << globalError.text;
        }
    }
    globalError.Clear();
}

TEST_F(ParserTest, SyntaxErrorContext) {
    // The two tokens before the point of failure, on a line of their own.
    EXPECT_EQ(Run("x = 1\ny = x = 2"),
              "Syntax Error \nin CommandLine line: 2\nparse error\n... Variable x  ...");
    EXPECT_EQ(Run("y = 2 ~ ~ 2"), "Syntax Error \nin CommandLine line: 1\nparse error\n... ~~ ...");
    // Another error pending: the syntax error that follows adds nothing.
    EXPECT_EQ(Run("v = 1:3\nv[nosuch(2) 3]"),
              "Can not find tavel \nin CommandLine line: 2\nnosuch");
}

TEST_F(ParserTest, ReductionOrder) {
    // The assignment is reduced on the lookahead ")" before the syntax error
    // is found; with the operator still open nothing is assigned. (The scan
    // refuses unbalanced lines, so the error it records is set aside.)
    for (const char* text : {"x = 1 )", "y = 1 + )"}) {
        GlobalList& list = Bound(text);
        globalError.Clear();
        shown.clear();
        ParseTokenList(list);
        ASSERT_EQ(shown.size(), 1u) << text;
        EXPECT_NE(shown[0].find("parse error"), std::string::npos) << shown[0];
    }
    EXPECT_EQ(Value("x"), Values{1});
    EXPECT_EQ(GetZblObject(objList, "y"), nullptr);
}

// ---- work lists ----------------------------------------------------------------

TEST_F(ParserTest, RunsReleaseUnfinishedSubscriptsAndCalls) {
    ASSERT_EQ(Run("v = 1:3"), "");
    // Failures deep inside subscripts and argument lists: each run puts the
    // work lists back as it found them (the fixture checks that nothing is
    // left open; the sanitizer build checks that nothing leaks).
    const std::string deep = std::string(40, 'v') + "";
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += "v[sum(1, ";
    nested += "nosuch(1)";
    for (int i = 0; i < 40; ++i) nested += ")]";
    for (int round = 0; round < 3; ++round) {
        EXPECT_NE(Run(nested).find("nosuch"), std::string::npos);
        EXPECT_EQ(OpenSubscriptCount(), 0u);
        EXPECT_EQ(OpenCallCount(), 0u);
    }
    // Subscripts nested deeper than any fixed table, and a value.
    std::string ok;
    for (int i = 0; i < 40; ++i) ok += "v[";
    ok += "2";
    for (int i = 0; i < 40; ++i) ok += "]";
    EXPECT_EQ(Run("r = " + ok), "");
    EXPECT_EQ(Value("r"), Values{2});
    // Temporaries on the parser's stack when a statement fails are freed.
    EXPECT_NE(Run("r = (1:3) + (2 * (3 + nosuch(1)))").find("nosuch"), std::string::npos);
    EXPECT_EQ(Value("r"), Values{2});
}

// ---- nested runs ---------------------------------------------------------------

TEST_F(ParserTest, NestedRunsResumeTheOuterStatement) {
    ASSERT_EQ(Run("proc(y) = inc(x)\n  y = x + 1\nendp\n"), "");
    ASSERT_EQ(macList.count, 1);
    // The body runs in the middle of the expression and of an open
    // subscript; the outer statement goes on where it stopped.
    EXPECT_EQ(Run("m = (1 ~ 2) | (3 ~ 4)\n"
                  "a = 10 + inc(1) * 2\n"
                  "b = m[inc(1), inc(0)]\n"
                  "c = sum(inc(1), inc(inc(1)), 4)\n"),
              "");
    EXPECT_EQ(Value("a"), Values{14});
    EXPECT_EQ(Value("b"), Values{3});
    EXPECT_EQ(Value("c"), Values{9});
    // A command that runs script text itself.
    EXPECT_EQ(Run("d = 1\nrun(\"d = d + 1\") e = d * 10"), "");
    EXPECT_EQ(Value("d"), Values{2});
    EXPECT_EQ(Value("e"), Values{20});
}

// A nested run that closed a subscript of the run around it would hand that
// run's selectors to the wrong rule; the runs' marks on the work lists catch
// it.
TEST(ParserWorkDeathTest, ARunClosesOnlyWhatItOpened) {
    ZBL_SKIP_WITHOUT_CHECKS();
    EXPECT_EXIT(
        {
            MarkParserWork();  // the outer run
            OpenSubscript();
            MarkParserWork();  // a nested run, which opens nothing
            CloseSubscript();
        },
        testing::ExitedWithCode(1), "invariant broken: saved.size\\(\\) > floor");
}

TEST_F(ParserTest, EndlessRecursionStopsAtTheRunLimit) {
    ASSERT_EQ(Run("proc() = deeper()\n  deeper()\nendp\n"), "");
    const std::string errors = Run("x = 1\ndeeper()\nx = 2");
    // Shown once, by the outermost run; the rest of the text did not run.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(errors,
              "Internal Error \nin deeper line: 2\nMax frame number reached\n"
              "Check for recursive tavel call !");
    EXPECT_EQ(Value("x"), Values{1});
    EXPECT_EQ(ActiveRuns(), 0);
}

// ---- procedures ------------------------------------------------------------------

TEST_F(ParserTest, DefinitionsAndRedefinitions) {
    ASSERT_EQ(Run("proc(s, d) = pair(a, b)\n  s = a + b\n  d = a - b\nendp\nafter = 1"), "");
    ASSERT_EQ(macList.count, 1);
    Macro* m = macList.data[0];
    EXPECT_STREQ(m->name, "pair");
    ASSERT_EQ(m->inputs.count, 2);
    EXPECT_STREQ(m->inputs[0], "a");
    EXPECT_STREQ(m->inputs[1], "b");
    ASSERT_EQ(m->outputs.count, 2);
    EXPECT_STREQ(m->outputs[0], "s");
    EXPECT_STREQ(m->outputs[1], "d");
    EXPECT_EQ(std::string(m->text).rfind("proc(s, d) = pair(a, b)", 0), 0u) << m->text;
    // The body was copied, not run; the unit after the definition ran.
    EXPECT_EQ(GetZblObject(objList, "s"), nullptr);
    EXPECT_EQ(Value("after"), Values{1});

    // A second definition of the name replaces the first.
    ASSERT_EQ(Run("proc(y) = pair(x)\n  y = 2 * x\nendp\nr = pair(5)"), "");
    EXPECT_EQ(macList.count, 1);
    EXPECT_EQ(Value("r"), Values{10});
    // Not while it runs: the running body keeps its definition.
    ASSERT_EQ(Run("proc(y) = self(x)\n  run(\"proc(y) = self(x)\ny = 0\nendp\")\n  y = x\nendp"),
              "");
    const std::string errors = Run("r = self(3)");
    EXPECT_NE(errors.find("tried to change while running \nself"), std::string::npos) << errors;
}

TEST_F(ParserTest, ControlFlowInProcedureBodies) {
    ASSERT_EQ(Run("proc(y) = classify(x)\n"
                  "  if (x < 0)\n    y = -1\n  else\n"
                  "    if (x == 0)\n      y = 0\n    else\n      y = 1\n    endif\n"
                  "  endif\n"
                  "endp\n"
                  "proc(s) = total(n)\n"
                  "  s = 0 i = 1\n"
                  "  while (i <= n)\n    s = s + i\n    i = i + 1\n  endo\n"
                  "endp\n"
                  "proc(k) = atleast(n)\n"
                  "  k = 0\n  do\n    k = k + 1\n  until (k >= n)\n"
                  "endp\n"
                  "proc(y) = pick(x)\n"
                  "  y = 0\n"
                  "  switch\n"
                  "    case (x == 1)\n      y = 10\n      break\n"
                  "    case (x == 2)\n      y = 20\n"
                  "    case (x <= 3)\n      y = y + 30\n      break\n"
                  "    default\n      y = -1\n"
                  "  endsw\n"
                  "endp\n"
                  "proc(c) = grid(n)\n"
                  "  c = 0 i = 0\n"
                  "  while (i < n)\n    j = 0\n"
                  "    while (j < n)\n"
                  "      switch\n        case (i == j)\n          break\n"
                  "        default\n          c = c + 1\n      endsw\n"
                  "      j = j + 1\n    endo\n"
                  "    i = i + 1\n  endo\n"
                  "endp\n"),
              "");
    EXPECT_EQ(Run("a = classify(-5) | classify(0) | classify(7)\n"
                  "b = total(100) | total(0)\n"
                  "c = atleast(3) | atleast(0)\n"
                  "d = pick(1) | pick(2) | pick(3) | pick(9)\n"
                  "e = grid(4)\n"),
              "");
    EXPECT_EQ(Value("a"), (Values{-1, 0, 1}));
    EXPECT_EQ(Value("b"), (Values{5050, 0}));
    // The body of do runs once before the first test.
    EXPECT_EQ(Value("c"), (Values{3, 1}));
    // A case without break runs into the next case, whose condition is
    // tested in turn.
    EXPECT_EQ(Value("d"), (Values{10, 50, 30, -1}));
    EXPECT_EQ(Value("e"), Values{12});
}

// ---- calls -----------------------------------------------------------------------

TEST_F(ParserTest, CallsOfCommands) {
    ASSERT_EQ(Run("x = 5"), "");
    // Flag 1: the command works on a copy of the variable.
    EXPECT_EQ(Run("r = sum(x, 2)"), "");
    EXPECT_EQ(Value("r"), Values{7});
    EXPECT_EQ(argumentNames, (std::vector<std::string>{"x", "_tmp"}));
    EXPECT_EQ(argumentProtection, (std::vector<int>{0, 0}));
    EXPECT_EQ(Value("x"), Values{5});
    // Flag 0: it gets the variable's own object, which stays.
    EXPECT_EQ(Run("r = sum0(x)"), "");
    EXPECT_EQ(firstArgument, GetZblObject(objList, "x"));
    EXPECT_EQ(argumentProtection, std::vector<int>{1});
    // An empty first argument adds nothing; a call without a value refuses
    // the call it is an argument of (the arguments after it would move up),
    // and r keeps its value.
    EXPECT_EQ(Run("r = sum(, 2)"), "");
    EXPECT_EQ(argumentNames.size(), 1u);
    EXPECT_EQ(Run("r = sum(nothing(), 3, nothing())"),
              "Empty Object  \nin CommandLine line: 1\nsum: an argument gives no value");
    EXPECT_EQ(Value("r"), Values{2});
    EXPECT_NE(Run("r = sum(2, )").find("Syntax Error"), std::string::npos);
    EXPECT_NE(Run("r = sum(, )").find("Syntax Error"), std::string::npos);
    // An argument without components, for a command that wants copies.
    Put(new ZblObject("hollow"));
    EXPECT_EQ(Run("r = sum(1, hollow)"), "Empty Object  \nin CommandLine line: 1\nhollow");
    // free deletes its arguments itself.
    EXPECT_EQ(Run("gone = 1\nfree(gone)"), "");
    EXPECT_EQ(GetZblObject(objList, "gone"), nullptr);
}

TEST_F(ParserTest, IndirectCalls) {
    ASSERT_EQ(Run("proc(y) = twice(x)\n  y = 2 * x\nendp\nx = 5"), "");
    // The text names the procedure or command; a command that wants copies
    // gets them on this path too, so it can never change the variable.
    EXPECT_EQ(Run("f = \"twice\"\nr = _f(4)"), "");
    EXPECT_EQ(Value("r"), Values{8});
    EXPECT_EQ(Run("g = \"sum\"\nr = _g(x)"), "");
    EXPECT_EQ(argumentProtection, std::vector<int>{0});
    EXPECT_NE(firstArgument, GetZblObject(objList, "x"));
    EXPECT_EQ(Value("x"), Values{5});
    EXPECT_EQ(Run("n = 3\nr = _n(1)"),
              "Can not find tavel \nin CommandLine line: 2\nString variable expected");
    EXPECT_EQ(Run("r = _nothere(1)"), "Can not find tavel \nin CommandLine line: 1\nnothere");
    EXPECT_EQ(Run("h = \"unknown\"\nr = _h(1)"), "Can not find tavel \nin CommandLine line: 2\nh");
}

// ---- composed objects --------------------------------------------------------------

TEST_F(ParserTest, ComponentSelectionAndReplacement) {
    Put(Composed("l", {{"a", 1}, {"b", 2}, {"c", 3}}));
    EXPECT_EQ(Run("y = l{2}\nz = l{2.7} + 10\nw = (l){3}"), "");
    EXPECT_EQ(Value("y"), Values{2});
    EXPECT_EQ(Value("z"), Values{12});
    EXPECT_EQ(Value("w"), Values{3});
    // l{2} = ... replaces the part; a variable gives a copy.
    EXPECT_EQ(Run("v = 7\nl{2} = v + 1\nl{3} = v\nv = 0\np = l{2} ~ l{3}"), "");
    EXPECT_EQ(Value("p"), (Values{8, 7}));
    EXPECT_TRUE(GetZblObject(objList, "l")->writeprot);
    // A subscript of a part, and an assignment into it.
    EXPECT_EQ(Run("l{1} = 1:4\nl{1}[3] = 30\nq = l{1}[2|3]"), "");
    EXPECT_EQ(Value("q"), (Values{2, 30}));
    // Errors.
    EXPECT_NE(Run("l{4}").find("selection index not valid"), std::string::npos);
    EXPECT_NE(Run("l{1}{1}").find("no such component"), std::string::npos);
    EXPECT_NE(Run("l{2}[1] = \"t\"").find("Type mismatch"), std::string::npos);
}

TEST_F(ParserTest, ListAssignmentOfComposedValues) {
    Put(Composed("pair", {{"first", 4}, {"second", 5}}));
    EXPECT_EQ(Run("{a, b} = pair"), "");
    EXPECT_EQ(Value("a"), Values{4});
    EXPECT_EQ(Value("b"), Values{5});
    EXPECT_EQ(Run("{c, d, e} = pair"),
              "Error in assignment \nin CommandLine line: 1\n"
              "object has less components than requested");
    EXPECT_EQ(GetZblObject(objList, "c"), nullptr);
}

TEST_F(ParserTest, TextSubscriptsNameRowsThroughLabels) {
    // x: a 3 x 2 matrix whose rows are labelled a, b, a.
    auto* values = new Real(3, 2);
    for (int k = 0; k < 6; ++k) values->getptr()[k] = k + 1;
    auto* x = new ZblObject(values, "x");
    auto* labels = new ZblChar(3);
    labels->getptr()[0] = zblstring("a");
    labels->getptr()[1] = zblstring("b");
    labels->getptr()[2] = zblstring("a");
    x->InsertComponent(1, new Component(new ZblObject(labels, "names1")));
    Put(x);
    // The last equal label counts.
    EXPECT_EQ(Run("r = x[\"a\", 2]\ns = x[\"b\"]"), "");
    EXPECT_EQ(Value("r"), Values{6});
    EXPECT_EQ(Value("s"), (Values{2, 5}));
    EXPECT_EQ(Run("x[\"c\"]"), "Error in selection \nin CommandLine line: 1\nname not found \nc");
}

// ---- script runners ----------------------------------------------------------------

TEST_F(ParserTest, TextStopsAtAFailingUnitFileRunsThemAll) {
    EXPECT_NE(Run("a = 1\nb = nosuch(1)\nc = 3").find("nosuch"), std::string::npos);
    EXPECT_EQ(Value("a"), Values{1});
    EXPECT_EQ(GetZblObject(objList, "c"), nullptr);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("p = 1\nq = nosuch(1)\nr = 3\n", f);
    std::rewind(f);
    shown.clear();
    parse(f);
    std::fclose(f);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(Value("p"), Values{1});
    EXPECT_EQ(Value("r"), Values{3});

    // A second proc before endp stops the file, leaving its error pending.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("s = 1\nproc() = one()\nproc() = two()\nendp\nt = 2\n", f);
    std::rewind(f);
    parse(f);
    std::fclose(f);
    ASSERT_TRUE(globalError.isSet);
    EXPECT_NE(std::string(globalError.text).find("parse: second proc token without previous endp"),
              std::string::npos);
    globalError.Clear();
    EXPECT_EQ(Value("s"), Values{1});
    EXPECT_EQ(GetZblObject(objList, "t"), nullptr);
    EXPECT_EQ(macList.count, 0);
}

TEST_F(ParserTest, EmptyObjectsAreTidiedUpAfterEachUnit) {
    // A list assignment whose part is empty makes its new target empty; the
    // outermost run removes it when the unit ends.
    ZblObject* pair = Composed("pair", {{"first", 4}});
    pair->InsertComponent(1, new Component(new ZblObject("second")));
    Put(pair);
    EXPECT_EQ(Run("{a, b} = pair"), "");
    EXPECT_EQ(Value("a"), Values{4});
    EXPECT_EQ(GetZblObject(objList, "b"), nullptr);
}

}  // namespace
}  // namespace zbl
