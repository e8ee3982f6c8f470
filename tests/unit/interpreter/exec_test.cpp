// The execution interface for numerical code, in process: a procedure
// evaluated 10,000 times at changing points, placing and reading arrays,
// errors left pending for the caller, contexts opened by procedures that are
// themselves evaluated this way, the depth warning and the faults of closing,
// and the call texts that numerical code may build from a user's name.
//
// The same fixture drives procedure calls where a test needs a command that
// the command table does not offer: redefining a procedure from its own body,
// and calling a procedure whose check fails again and again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actions.h"
#include "binding.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "parser.h"
#include "proccall.h"
#include "tokenlist.h"
#include "variable.h"
#include "xchar.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblexec.h"
#include "zblhooks.h"

#include "script_fixture.h"

namespace zbl {
namespace {

using Real = ZblReal<double>;

using zbltest::shown;

std::string FirstText(Liste<ZblObject*>* args) {
    const ZblObject* o = args->count > 0 ? (*args)[0] : nullptr;
    if (o == nullptr || o->defaultComponent == nullptr || o->defaultComponent->text() == nullptr)
        return "";
    return o->defaultComponent->text()->getptr()[0].tostr();
}

double FirstNumber(Liste<ZblObject*>* args, int i) {
    const ZblObject* o = args->count > i ? (*args)[i] : nullptr;
    return o != nullptr && o->defaultDouble != nullptr ? o->defaultDouble->getptr()[0] : NAN;
}

Real Scalar(double v) {
    Real a(1);
    a.getptr()[0] = v;
    return a;
}

ZblObject* NumberObject(double v) {
    return new ZblObject(new Real(Scalar(v)), nullptr);
}

// run(text): runs text as script text (a nested parse).
ZblObject* RunCommand(Liste<ZblObject*>* args) {
    parse(FirstText(args).c_str());
    return nullptr;
}

// numeric(name, v): a numerical routine in miniature. It evaluates the
// procedure name at the point v through its own context and returns the
// value; a name that cannot be called records its own error.
ZblObject* NumericCommand(Liste<ZblObject*>* args) {
    const std::string name = FirstText(args);
    const std::optional<std::string> text = ProcedureCallText("x", name.c_str(), "yy");
    if (!text) {
        globalError.Set(3001, "numeric: not a procedure");
        return nullptr;
    }
    void* context = StartExecution();
    const Real point = Scalar(FirstNumber(args, 1));
    GenerateZblObject("yy", &point, context, 1);
    zbllong sequence = 0;
    ZblObject* result = nullptr;
    if (Execute(text->c_str(), context, sequence) == 0) {
        if (Real* x = GetZblObject("x", context)) result = NumberObject(x->getptr()[0]);
    }
    EndExecution(context);
    return result;
}

// evaltext(text): runs text in a context holding yy = 1 and notes what
// Execute returned and how many errors had been shown by then.
zbllong evalCode = -1;
std::size_t shownAtReturn = 0;
ZblObject* EvalTextCommand(Liste<ZblObject*>* args) {
    void* context = StartExecution();
    const Real one = Scalar(1);
    GenerateZblObject("yy", &one, context, 1);
    zbllong sequence = 0;
    evalCode = Execute(FirstText(args).c_str(), context, sequence);
    shownAtReturn = shown.size();
    EndExecution(context);
    return nullptr;
}

class Exec : public zbltest::ScriptFixture {
  protected:
    Exec() : ScriptFixture(ParseMacro) {}

    void SetUp() override {
        ScriptFixture::SetUp();
        AddFunction("run", RunCommand, zbl::ArgPassing::kByValue);
        AddFunction("numeric", NumericCommand, zbl::ArgPassing::kByValue);
        AddFunction("evaltext", EvalTextCommand, zbl::ArgPassing::kByValue);
    }

    void TearDown() override {
        EXPECT_EQ(ExecutionDepth(), 0);
        EXPECT_EQ(ActiveRuns(), 0);
        EXPECT_EQ(ActiveCalls(), 0);
        ScriptFixture::TearDown();
    }

    // First element of the top-level variable name, NaN when there is none.
    double Value(const char* name) {
        ZblObject* o = GetZblObject(objList, name);
        return o != nullptr && o->defaultDouble != nullptr ? o->defaultDouble->getptr()[0] : NAN;
    }
};

// (v - 1)(v - 2) written out, at points that are multiples of 1/8, where
// every step of both forms is exact.
const char kPoly[] = "proc(y) = poly(x)\n  y = x .* x - 3 * x + 2\nendp\n";

TEST_F(Exec, EvaluatesAProcedureTenThousandTimes) {
    ASSERT_EQ(Run(std::string(kPoly) + "x = 99"), "");
    void* context = StartExecution();
    const Real start = Scalar(0);
    ASSERT_EQ(GenerateZblObject("yy", &start, context, 1), 1);
    const std::optional<std::string> text = ProcedureCallText("x", "poly", "yy");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "x = poly (yy)");

    zbllong previous = 0;
    int wrong = 0;
    for (int i = 0; i < 10000; ++i) {
        const double v = i / 8.0 - 600.0;
        Real* point = GetZblObject("yy", context);
        ASSERT_NE(point, nullptr);
        point->getptr()[0] = v;
        zbllong sequence = 0;
        ASSERT_EQ(Execute(text->c_str(), context, sequence), 0) << i << ": " << ErrorText();
        if (i > 0) {
            EXPECT_EQ(sequence, previous + 1);
        }
        previous = sequence;
        const Real* y = GetZblObject("x", context);
        ASSERT_NE(y, nullptr);
        if (y->getptr()[0] != (v - 1) * (v - 2)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(shown.empty());
    // The context's x is its own: the top-level x is untouched.
    EXPECT_EQ(Value("x"), 99);
    EXPECT_EQ(ExecutionDepth(), 1);
    EndExecution(context);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Exec, ArraysOfEveryShapeGoThrough) {
    ASSERT_EQ(Run("proc(y) = twice(x)\n  y = x + x\nendp"), "");
    void* context = StartExecution();
    Real column(3);
    for (int i = 0; i < 3; ++i) column.getptr()[i] = i + 0.5;
    ASSERT_EQ(GenerateZblObject("x", &column, context, 1), 1);
    zbllong sequence = 0;
    ASSERT_EQ(Execute("y = twice (x)", context, sequence), 0) << ErrorText();
    const Real* y = GetZblObject("y", context);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(y->getptr()[i], 2 * i + 1.0);
    EndExecution(context);
}

TEST_F(Exec, EmptyTextRunsNothingButTakesASequenceNumber) {
    void* context = StartExecution();
    zbllong first = 0, second = 0;
    EXPECT_EQ(Execute("", context, first), 0);
    EXPECT_EQ(Execute("", context, second), 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_NE(first, 0);
    EXPECT_EQ(GetZblObject("anything", context), nullptr);
    EndExecution(context);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Exec, PlacingArrays) {
    void* context = StartExecution();
    const Real two = Scalar(2);
    ASSERT_EQ(GenerateZblObject("p", &two, context, 0), 1);

    // An existing object keeps its value without overwrite ...
    const Real five = Scalar(5);
    EXPECT_EQ(GenerateZblObject("p", &five, context, 0), 0);
    EXPECT_EQ(GetZblObject("p", context)->getptr()[0], 2);
    // ... and takes the new value and shape with it.
    Real row(1, 4);
    for (int i = 0; i < 4; ++i) row.getptr()[i] = -i;
    EXPECT_EQ(GenerateZblObject("p", &row, context, 1), 1);
    const Real* p = GetZblObject("p", context);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getdim()(1), 4);
    EXPECT_EQ(p->getptr()[3], -3);

    // A text object has no numeric array until one is placed over it.
    zbllong sequence = 0;
    ASSERT_EQ(Execute("s = \"abc\"", context, sequence), 0) << ErrorText();
    EXPECT_EQ(GetZblObject("s", context), nullptr);
    EXPECT_EQ(GenerateZblObject("s", &five, context, 1), 1);
    ASSERT_NE(GetZblObject("s", context), nullptr);
    EXPECT_EQ(GetZblObject("s", context)->getptr()[0], 5);
    ASSERT_EQ(Execute("t = s + 1", context, sequence), 0) << ErrorText();
    EXPECT_EQ(GetZblObject("t", context)->getptr()[0], 6);

    // Only numeric arrays can be placed.
    const ZblArray<zbllong> integers(2);
    EXPECT_EQ(GenerateZblObject("q", &integers, context, 1), 0);
    EXPECT_NE(ErrorText().find("GenerateZblDouble:  Type not supported"), std::string::npos);
    EXPECT_EQ(GetZblObject("q", context), nullptr);
    globalError.Clear();
    EXPECT_EQ(GenerateZblObject("q", static_cast<const Real*>(nullptr), context, 1), 0);
    EXPECT_TRUE(globalError.isSet);
    globalError.Clear();
    EndExecution(context);
}

TEST_F(Exec, ErrorsStayPendingForTheCaller) {
    // Inside a statement: Execute returns the code and shows nothing; the
    // statement that called the routine shows the error once.
    const std::string errors = Run("evaltext(\"x = nosuch (yy)\")");
    EXPECT_EQ(evalCode, 1006);
    EXPECT_EQ(shownAtReturn, 0u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(errors.find("Can not find tavel"), std::string::npos) << errors;
    EXPECT_NE(errors.find("nosuch"), std::string::npos) << errors;

    // An error of the procedure itself, with its frame line.
    Run("proc(y) = broken(x)\n  y = x[3]\nendp");
    const std::string broken = Run("evaltext(\"x = broken (yy)\")");
    EXPECT_NE(evalCode, 0);
    EXPECT_NE(broken.find("broken frame: 1"), std::string::npos) << broken;
}

TEST_F(Exec, ProceduresEvaluatedThisWayMayOpenContextsOfTheirOwn) {
    ASSERT_EQ(Run("proc(y) = sq(t)\n  y = t .* t\nendp\n"
                  "proc(y) = outer(t)\n  y = numeric(\"sq\", t + 1) + t\nendp"),
              "");
    void* context = StartExecution();
    const Real three = Scalar(3);
    GenerateZblObject("yy", &three, context, 1);
    zbllong sequence = 0;
    ASSERT_EQ(Execute("x = outer (yy)", context, sequence), 0) << ErrorText();
    EXPECT_EQ(GetZblObject("x", context)->getptr()[0], 19);  // (3 + 1)^2 + 3
    EXPECT_EQ(GetZblObject("yy", context)->getptr()[0], 3);
    EXPECT_EQ(ExecutionDepth(), 1);
    // Again at another point: the outer text's objects are intact.
    GetZblObject("yy", context)->getptr()[0] = -2;
    ASSERT_EQ(Execute("x = outer (yy)", context, sequence), 0) << ErrorText();
    EXPECT_EQ(GetZblObject("x", context)->getptr()[0], -1);  // (-2 + 1)^2 - 2
    EndExecution(context);

    // A name that is no procedure is refused by the routine itself.
    EXPECT_NE(Run("numeric(\"sq (1)\\nquit\", 1)").find("numeric: not a procedure"),
              std::string::npos);
}

TEST_F(Exec, DepthWarningAndClosingFaults) {
    std::vector<void*> open;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 22; ++i) open.push_back(StartExecution());
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings,
              "StartExecution: depth = 21\nAre you sure that nothing is going crazy ?\n"
              "StartExecution: depth = 22\nAre you sure that nothing is going crazy ?\n");

    EndExecution(nullptr);
    EXPECT_EQ(globalError.code, 2011);
    EXPECT_NE(ErrorText().find("EndExecution: id = 0"), std::string::npos);
    globalError.Clear();
    // A handle that is no open context is refused and nothing is freed.
    int notAContext = 0;
    EndExecution(&notAContext);
    EXPECT_EQ(globalError.code, 2011);
    globalError.Clear();
    zbllong sequence = 0;
    EXPECT_EQ(Execute("x = 1", &notAContext, sequence), 2011);
    globalError.Clear();
    EXPECT_EQ(ExecutionDepth(), 22);

    while (!open.empty()) {
        EndExecution(open.back());
        open.pop_back();
    }
    EXPECT_FALSE(globalError.isSet);
}

TEST(ExecDeathTest, ClosingWithoutAnOpenContextEndsTheProcess) {
    int notAContext = 0;
    EXPECT_EXIT(EndExecution(&notAContext), testing::ExitedWithCode(1),
                "Fatal Error: EndExecution: depth less than zero");
}

TEST_F(Exec, CallTextsOnlyForCallableNames) {
    ASSERT_EQ(Run(kPoly), "");
    EXPECT_EQ(ProcedureCallText("y", "poly", "x"), std::optional<std::string>("y = poly (x)"));
    // A built-in command may be called too.
    EXPECT_EQ(ProcedureCallText("dy", "run", "x"), std::optional<std::string>("dy = run (x)"));
    for (const char* procedure :
         {"poly (1)\nquit", "poly;y", "poly(x)", "", "nosuch", "1poly", "_poly", "po ly"}) {
        SCOPED_TRACE(procedure);
        EXPECT_FALSE(IsCallableName(procedure));
        EXPECT_EQ(ProcedureCallText("x", procedure, "yy"), std::nullopt);
    }
    EXPECT_EQ(ProcedureCallText("x y", "poly", "yy"), std::nullopt);
    EXPECT_EQ(ProcedureCallText("x", "poly", "yy)"), std::nullopt);
    EXPECT_EQ(ProcedureCallText(nullptr, "poly", "yy"), std::nullopt);
    EXPECT_FALSE(IsCallableName(nullptr));
}

// ---- procedure calls that need a command of the test -------------------------

TEST_F(Exec, RedefinitionIsRefusedWhileTheProcedureRuns) {
    ASSERT_EQ(Run("proc(y) = f(x)\n"
                  "  run(\"proc(y) = f(x)\n  y = 0\nendp\")\n"
                  "  y = x\n"
                  "endp"),
              "");
    const std::string refused = Run("r = f(7)");
    EXPECT_NE(refused.find("Internal Error \nin f line: 3\ntried to change while running \nf\n"
                           "f frame: 1\n"),
              std::string::npos)
        << refused;
    // The running definition stayed.
    Macro* f = macList.Find("f");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::string(f->text).find("run("), std::string::npos) << f->text;
    EXPECT_EQ(f->running, 0);

    // A nested call of the same procedure that has ended leaves the
    // enclosing call running: the redefinition is still refused.
    ASSERT_EQ(Run("proc(y) = g(n)\n"
                  "  if (n > 0)\n"
                  "    t = g(n - 1)\n"
                  "    run(\"proc(y) = g(n)\n  y = 100\nendp\")\n"
                  "  endif\n"
                  "  y = n\n"
                  "endp"),
              "");
    EXPECT_NE(Run("g(1)").find("tried to change while running \ng"), std::string::npos);
    // Not running any more: now it may change.
    ASSERT_EQ(Run("proc(y) = g(n)\n  y = 100\nendp\nw = g(1)"), "");
    EXPECT_EQ(Value("w"), 100);
}

TEST_F(Exec, AFailingCheckDoesNotPrepareTheProcedureAgain) {
    ASSERT_EQ(Run("proc(y) = f(x, x)\n  t = x\n  y = q\nendp"), "");
    Macro* f = macList.Find("f");
    ASSERT_NE(f, nullptr);
    const std::string first = Run("f(1, 2)");
    EXPECT_NE(first.find("Input Parameter Error"), std::string::npos) << first;
    EXPECT_NE(first.find("Cannot access variable \nq"), std::string::npos) << first;
    // Inputs x, x, the output y, then t and q.
    const zbllong locals = f->localObjList->count;
    EXPECT_EQ(locals, 5);
    for (int i = 0; i < 3; ++i) {
        const std::string again = Run("f(1, 2)");
        EXPECT_EQ(again.find("Input Parameter Error"), std::string::npos) << again;
        EXPECT_NE(again.find("Cannot access variable \nq"), std::string::npos) << again;
        EXPECT_EQ(f->localObjList->count, locals);
        EXPECT_EQ(f->checkOk, 0);
        EXPECT_EQ(f->running, 0);
    }
    // The repaired definition is prepared afresh.
    ASSERT_EQ(Run("proc(y) = f(a, b)\n  y = a - b\nendp\nr = f(9, 2)"), "");
    EXPECT_EQ(Value("r"), 7);
    EXPECT_EQ(f->localObjList->count, 3);
    EXPECT_EQ(f->checkOk, 1);
}

}  // namespace
}  // namespace zbl
