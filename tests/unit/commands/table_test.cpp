// The built-in command table (registration, order, lookup, commands without
// effect) and the built-in constants, on their own and as scripts see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "function.h"
#include "globlist.h"
#include "init.h"
#include "object.h"
#include "parser.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {
namespace {

// Installs the table and the constants once per process, as start-up does.
void InstallOnce() {
    // Runs for each suite, so a suite started alone by a test filter still finds its table. The
    // lists have to be made first, because constList is a pointer and its count is read two lines
    // further on.
    CreateObjectLists();
    // The count guards keep repeated calls quiet: a second InstallFunctions or InstallObjects
    // prints "already called. Ignored!" to stderr, as the two SecondInstallChangesNothing tests
    // check.
    if (funList.count == 0) InstallFunctions();
    if (constList->count == 0) InstallObjects();
}

// Copies the names in table order and keeps duplicates, so callers can compare order and repeats
// by value instead of by char pointer.
std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (zbllong i = 0; i < funList.count; ++i) names.emplace_back(funList.data[i]->name);
    return names;
}

// Not called in these tests. The registration test only needs a non-null handler address to tell a
// built row from the unbuilt row "b".
ZblObject* Handler1(Liste<ZblObject*>*) {
    return nullptr;
}
ZblObject* Handler2(Liste<ZblObject*>*) {
    return nullptr;
}

// ---- Command table ----

class CommandTable : public zbl_test::ErrorRecordTest {
  protected:
    // Runs once before the first test of the suite, so the tests share one installed table and
    // must leave its records and their order as they found them.
    static void SetUpTestSuite() { InstallOnce(); }
};

// The commands registered so far, in table order. Every command that gets its
// handler joins this list; once all are built the table holds 208 records.
TEST_F(CommandTable, RegisteredNamesSoFar) {
    // One name a line, in byte order, so that additions merge line by line.
    // clang-format off
    const std::vector<std::string> expected = {
        "##",
        "abs",
        "acos",
        "acosh",
        "adddata",
        "agglom",
        "append",
        "aseq",
        "asin",
        "asinh",
        "atan",
        "atan2",
        "atanh",
        "atof",
        "axesoff",
        "axeson",
        "bfgs",
        "bindata",
        "cartsplit",
        "cdfb",
        "cdfc",
        "cdff",
        "cdfn",
        "cdft",
        "ceil",
        "char",
        "chold",
        "cols",
        "comp",
        "connect",
        "contour2",
        "contour3",
        "conv",
        "convert",
        "cos",
        "cosh",
        "cov",
        "createcolor",
        "createdisplay",
        "cumprod",
        "cumsum",
        "dayofmonth",
        "dayofweek",
        "delete",
        "deletedata",
        "det",
        "diag",
        "dim",
        "distance",
        "dlcall",
        "dlcallex",
        "dlclose",
        "dlopen",
        "dlquery",
        "dwt",
        "eiggn",
        "eigsm",
        "erf",
        "erfc",
        "error",
        "exec",
        "execfile",
        "exist",
        "existglobal",
        "exp",
        "expm1",
        "fft",
        "filltime",
        "floor",
        "free",
        "freecolor",
        "func",
        "fwt",
        "fwt2",
        "fwtin",
        "fwtinshift",
        "genar",
        "getenv",
        "getglobal",
        "getgopt",
        "getlocalnow",
        "getnow",
        "grid",
        "hour",
        "index",
        "info",
        "insert",
        "inv",
        "invdwt",
        "invfft",
        "invfwt",
        "invfwt2",
        "invfwtin",
        "isoreg",
        "kmeans",
        "knn",
        "l1line",
        "lgamma",
        "library",
        "link",
        "list",
        "locpol",
        "locpoldis",
        "log",
        "log10",
        "log1p",
        "logfile",
        "lowess",
        "ludecomp",
        "matrix",
        "max",
        "maxind",
        "mean",
        "median",
        "min",
        "minind",
        "minute",
        "mknn",
        "month",
        "mseq",
        "names",
        "ndayofmonth",
        "ndayofweek",
        "nelmin",
        "nhour",
        "nminute",
        "nmonth",
        "nnfunc",
        "nninit",
        "nnrdovm",
        "nnrsetnet",
        "nnrsettrain",
        "nnrtest",
        "nnvisu",
        "normal",
        "nsecond",
        "nyear",
        "output",
        "paf",
        "pdfb",
        "pdfc",
        "pdff",
        "pdfn",
        "pdft",
        "print",
        "prod",
        "putglobal",
        "qfc",
        "qff",
        "qfn",
        "qft",
        "qr",
        "qrmat",
        "randomize",
        "read",
        "readascii",
        "readvalue",
        "reshape",
        "rint",
        "rmed",
        "rows",
        "second",
        "selectitem",
        "setbrushfunc",
        "setenv",
        "setfractions",
        "setfractions",
        "setgopt",
        "setheadline",
        "setmaskl",
        "setmaskp",
        "setmaskt",
        "setmode",
        "setsize",
        "settime",
        "settimegran",
        "settimezero",
        "setxaxis",
        "setyaxis",
        "show",
        "simpsonint",
        "sin",
        "sinh",
        "sinref",
        "size",
        "sker",
        "sknn",
        "slidevalue",
        "sort",
        "spline",
        "sqrt",
        "string",
        "strlen",
        "strtok",
        "substr",
        "sum",
        "svd",
        "tan",
        "tanh",
        "trans",
        "tree",
        "uniform",
        "var",
        "vec",
        "warning",
        "write",
        "year",
        "zeros",
    };
    // clang-format on
    EXPECT_EQ(TableNames(), expected);
}

// Comparing neighbours is enough for both claims: byte order is transitive, and in a sorted list
// equal names stand next to each other, so a repeat cannot hide further apart.
TEST_F(CommandTable, TableIsSortedByteWiseAndOnlySetfractionsRepeats) {
    const std::vector<std::string> names = TableNames();
    // Starts at 1 because each step looks back at i - 1.
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LE(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0) << i;
        if (names[i - 1] == names[i]) {
            EXPECT_EQ(names[i], "setfractions");
        }
    }
}

// Checks the declared rows, whether they have a handler or not, and at the end ties them to the
// installed table. The figures fit together: 208 rows less 38 by reference and 3 read-only leaves
// 167 passed by value.
TEST_F(CommandTable, RowsDeclareEveryCommandOnce) {
    // 208 rows, 207 names ("setfractions" twice), 38 rows passing the
    // caller's own objects, 3 passing them to a handler that only reads
    // them (atof, strlen, substr), and "##" first in byte order.
    const auto rows = CommandRows();
    EXPECT_EQ(rows.size(), 208u);
    // A multiset keeps both "setfractions" entries. Copying it into a set further down gives 207,
    // one fewer than the rows, so the count of 2 for "setfractions" accounts for the only repeat.
    std::multiset<std::string> names;
    int byReference = 0;
    std::set<std::string> readOnly;
    for (const CommandRow& r : rows) {
        names.insert(r.name);
        if (r.flag == ArgPassing::kByReference) ++byReference;
        if (r.flag == ArgPassing::kReadOnly) readOnly.insert(r.name);
        EXPECT_TRUE(r.flag == ArgPassing::kByReference || r.flag == ArgPassing::kByValue ||
                    r.flag == ArgPassing::kReadOnly)
            << r.name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 207u);
    EXPECT_EQ(names.count("setfractions"), 2u);
    EXPECT_EQ(byReference, 38);
    EXPECT_EQ(readOnly, (std::set<std::string>{"atof", "strlen", "substr"}));
    // The multiset iterates in byte order, so its first element is the smallest name; "#" (0x23)
    // sorts before digits and letters.
    EXPECT_EQ(*names.begin(), "##");
    // Byte order: digits before letters, upper case before lower case.
    EXPECT_LT(std::strcmp("log", "log10"), 0);
    // The first four characters are equal and the fifth decides: "0" (0x30) is below "p" (0x70).
    EXPECT_LT(std::strcmp("log10", "log1p"), 0);

    // The registered records are exactly the rows with a handler.
    std::size_t built = 0;
    for (const CommandRow& r : rows) built += r.handler != nullptr ? 1 : 0;
    EXPECT_EQ(static_cast<std::size_t>(funList.count), built);
}

TEST_F(CommandTable, FlagsOfSharedHandlers) {
    // "sin" works on copies, "sinref" on the caller's object; "##" is "vec".
    const auto rows = CommandRows();
    // Returns a copy of the first row with that name. The iterator is dereferenced directly, so
    // pass only names that CommandRows contains.
    auto row = [&](const char* name) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const CommandRow& r) { return std::strcmp(r.name, name) == 0; });
    };
    EXPECT_EQ(row("sin").flag, ArgPassing::kByValue);
    EXPECT_EQ(row("sinref").flag, ArgPassing::kByReference);
    // One handler serves both names. The difference in behaviour comes from the row's flag, so
    // changing a flag changes what the shared code is given to work on.
    EXPECT_EQ(row("sinref").handler, row("sin").handler);
    EXPECT_EQ(row("##").handler, row("vec").handler);
    EXPECT_EQ(row("##").flag, row("vec").flag);
    EXPECT_EQ(row("free").flag, ArgPassing::kByReference);
    EXPECT_EQ(row("sum").flag, ArgPassing::kByReference);
    EXPECT_EQ(row("median").flag, ArgPassing::kByValue);
}

TEST_F(CommandTable, LookupIsExactAndCaseSensitive) {
    for (const std::string& name : TableNames()) {
        // For "setfractions" the loop asks twice and may get the same record both times. Comparing
        // the text, not the record's position, keeps that valid.
        const Function* f = GetFunction(name.c_str());
        ASSERT_NE(f, nullptr) << name;
        EXPECT_STREQ(f->name, name.c_str());
    }
    // The misses cover a change of case, a name cut short ("prin"), a name with a tail ("printx"),
    // and the places around the table's entries: "" sorts before "##", "a" between "##" and "abs",
    // "zzzz" after "zeros".
    for (const char* miss : {"Print", "PRINT", "prin", "printx", "", "a", "zzzz"}) {
        EXPECT_EQ(GetFunction(miss), nullptr) << miss;
    }
    const Function* sf = GetFunction("setfractions");
    ASSERT_NE(sf, nullptr);
    // Two records bear this name and the lookup hands back one of them. The test fixes its flag
    // and kind of handler, not which of the two it is.
    EXPECT_EQ(sf->flag, ArgPassing::kByValue);
    EXPECT_TRUE(IsNoEffectCommand(sf->handler));
}

TEST_F(CommandTable, SecondInstallChangesNothing) {
    // Takes the record pointers, not the names, so that swapping a record for another of the same
    // name would show as well as a change of order or count.
    const std::vector<Function*> before(funList.data, funList.data + funList.count);
    // Capturing has to begin before the call; reading the text afterwards also ends the capture
    // and gives stderr back.
    testing::internal::CaptureStderr();
    InstallFunctions();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR:  InstallFunctions already called. Ignored!\n");
    EXPECT_EQ(std::vector<Function*>(funList.data, funList.data + funList.count), before);
}

TEST_F(CommandTable, RegistrationSkipsUnbuiltRowsAndSortsDuplicatesTogether) {
    using enum ArgPassing;
    // Eight rows in deliberately unsorted order: one has no handler, "alpha" occurs twice but not
    // side by side, and "Zeta" and "zeta" differ only in case.
    const CommandRow rows[] = {
        {"zeta", &Handler1, kByValue},      {"b", nullptr, kByReference},
        {"alpha", &Handler2, kByReference}, {"Zeta", &Handler1, kByValue},
        {"alpha", &Handler2, kByReference}, {"a1", &Handler1, kByValue},
        {"a", &Handler1, kByValue},         {"##", &Handler2, kByValue},
    };
    // A table of its own, so the shared funList used by the other tests is not touched.
    Vector<Function*> table;
    RegisterCommands(table, rows);
    // Eight rows less the one with a null handler. Both "alpha" rows count, since registration
    // does not merge duplicates.
    ASSERT_EQ(table.count, 7);
    EXPECT_STREQ(table.data[1]->name, "alpha");  // registration order first
    // Sorting is a separate step after registration. Before it, index 1 holds "alpha" because
    // "zeta" took index 0 and "b" was skipped.
    SortCommandTable(table);
    std::vector<std::string> names;
    for (zbllong i = 0; i < table.count; ++i) names.emplace_back(table.data[i]->name);
    // "Z" (0x5A) comes before "a" (0x61), so "Zeta" leads the lower-case names. "a" precedes "a1"
    // as its prefix, and "a1" precedes "alpha" because "1" is below "l".
    EXPECT_EQ(names, (std::vector<std::string>{"##", "Zeta", "a", "a1", "alpha", "alpha", "zeta"}));
    // The records of this local table are freed by hand here, after the last look at their names.
    for (zbllong i = 0; i < table.count; ++i) delete table.data[i];
}

// Calls the handlers directly, without the parser. The warning is given once per name, so "link"
// and "print" are names that no other test here runs; an earlier run of either could use up the
// warning expected below.
TEST_F(CommandTable, NoEffectCommandsWarnOncePerName) {
    const Function* link = GetFunction("link");
    const Function* print = GetFunction("print");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(print, nullptr);
    Liste<ZblObject*> args;
    auto* a = new ZblReal<double>(2, 2);
    ZblObject arg(a, "x");
    args.fuegeEin(&arg, 0);

    EXPECT_EQ(link->handler(&args), nullptr);
    EXPECT_FALSE(globalError.isSet);
    ASSERT_TRUE(globalWarning.isSet);
    EXPECT_EQ(globalWarning.code, kWarnGeneral);
    EXPECT_NE(std::strstr(globalWarning.text, "link: command has no effect"), nullptr);
    // Cleared so that a warning found after the next call must come from that call and not from
    // this one.
    globalWarning.Clear();

    EXPECT_EQ(link->handler(&args), nullptr);  // once per name
    EXPECT_FALSE(globalWarning.isSet);

    EXPECT_EQ(print->handler(&args), nullptr);  // another name warns on its own
    ASSERT_TRUE(globalWarning.isSet);
    EXPECT_NE(std::strstr(globalWarning.text, "print: command has no effect"), nullptr);
    // The argument is untouched.
    EXPECT_EQ(arg.defaultDouble, a);
    EXPECT_EQ(arg.ComponentCount(), 1);
    // arg is a local declared after args and is therefore destroyed before it, so the list is
    // dealt with while arg still exists.
    args.remove();
}

// ---- Constants ----

class Constants : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstallOnce(); }
};

// The order is part of the check: this test and the script test below fetch constants by index,
// with pi at 0.
TEST_F(Constants, FourProtectedScalarsInOrder) {
    // ASSERT rather than EXPECT, because the loop and the lines after it index entries 0 to 3.
    ASSERT_EQ(constList->count, 4);
    const char* names[] = {"pi", "eh", "NaN", "Inf"};
    for (int i = 0; i < 4; ++i) {
        const ZblObject* c = (*constList)[i];
        EXPECT_STREQ(c->Name(), names[i]);
        EXPECT_EQ(c->writeprot, 1);
        EXPECT_EQ(c->type, kObjReal);
        ASSERT_NE(c->defaultDouble, nullptr);
        EXPECT_EQ(c->defaultDouble->dimension(), 0);  // all eight extents 1
        EXPECT_EQ(c->defaultDouble->size(), 1);
    }
    // The nearest doubles to pi and e.
    EXPECT_EQ((*(*constList)[0]->defaultDouble)[0], std::numbers::pi);
    // Exact equality is meant, with no tolerance: the stored constant must be the very same double
    // as the library's.
    EXPECT_EQ((*(*constList)[1]->defaultDouble)[0], std::numbers::e);
    EXPECT_EQ((*(*constList)[0]->defaultDouble)[0], std::acos(-1.0));
    const double nan = (*(*constList)[2]->defaultDouble)[0];
    // NaN is the one value unequal to itself, so this inequality is the test; comparing with a NaN
    // for equality would fail.
    EXPECT_NE(nan, nan);
    const double inf = (*(*constList)[3]->defaultDouble)[0];
    // Only positive infinity is greater than the largest finite double; negative infinity and NaN
    // both fail here.
    EXPECT_GT(inf, std::numeric_limits<double>::max());
    EXPECT_EQ(inf, std::numeric_limits<double>::infinity());
}

TEST_F(Constants, SecondInstallChangesNothing) {
    testing::internal::CaptureStderr();
    InstallObjects();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR:  InstallObjects already called. Ignored!\n");
    EXPECT_EQ(constList->count, 4);
}

// ---- As scripts see them ----

// Runs script text at top level and collects what is shown to the client.
class CommandTableScript : public zbl_test::ErrorRecordTest {
  protected:
    // Static because the lambda installed in SetUp captures nothing and so cannot reach members of
    // a fixture object. As it is shared by the tests, SetUp empties it each time.
    static inline std::vector<std::string> shown;
    static void SetUpTestSuite() {
        InstallOnce();
        InitializeErrorList();
    }
    void SetUp() override {
        ErrorRecordTest::SetUp();
        shown.clear();
        // The previous hook is kept before it is overwritten and put back in TearDown, so that
        // output after the test no longer lands in shown.
        savedSend_ = sendStringHook;
        sendStringHook = [](const char* t) { shown.emplace_back(t); };
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        sendStringHook = savedSend_;
        // Empties the variable list so that no variable reaches the next test. The object is
        // fetched before its node is unlinked, then unprotected, then deleted; some tests protect
        // the objects they add.
        while (objList->count > 0) {
            ZblObject* o = objList->head->value;
            objList->loesche(0);
            o->DelWriteProtection();
            delete o;
        }
    }
    // Walks the list from the head and returns the first exact, case-sensitive match, or null. The
    // object still belongs to objList, so the pointer must not be deleted by the caller or used
    // after TearDown.
    static ZblObject* Variable(const char* name) {
        for (auto* n = objList->head; n != nullptr; n = n->next) {
            if (std::strcmp(n->value->Name(), name) == 0) return n->value;
        }
        return nullptr;
    }

  private:
    SendStringHook savedSend_ = nullptr;
};

TEST_F(CommandTableScript, ConstantsAreValuesOfTheirNamesOnly) {
    parse("a = pi\nb = Inf\nc = NaN\nd = eh");
    // Text sent to the client counts as a failure here. The streamed shown.front() is evaluated
    // only when the assertion fails, that is when shown is not empty.
    ASSERT_TRUE(shown.empty()) << shown.front();
    ASSERT_NE(Variable("a"), nullptr);
    EXPECT_EQ((*Variable("a")->defaultDouble)[0], std::numbers::pi);
    EXPECT_TRUE(std::isinf((*Variable("b")->defaultDouble)[0]));
    EXPECT_TRUE(std::isnan((*Variable("c")->defaultDouble)[0]));
    EXPECT_EQ((*Variable("d")->defaultDouble)[0], std::numbers::e);
    // The constant itself is not handed out: a stays when pi is read again.
    EXPECT_NE(Variable("a"), (*constList)[0]);

    // Case matters: PI, nan and e name nothing.
    for (const char* text : {"x = PI", "x = nan", "x = e"}) {
        // Without this, the message from the previous text would satisfy the check for the next
        // one.
        shown.clear();
        parse(text);
        EXPECT_FALSE(shown.empty()) << text;
        // The failed right side must also leave no half-made x behind, beyond producing a message.
        EXPECT_EQ(Variable("x"), nullptr) << text;
    }
}

TEST_F(CommandTableScript, ExistOfAProcedureReference) {
    // Scripts cannot make an object of one procedure-reference component
    // (type 32); the object is made here: given directly it is kind 5, looked
    // up by name kind 9.
    auto* r = new ZblObject(new ZblReal<double>(1), "r");
    // Set after construction, since the object was built around an ordinary real component. Only
    // the type field makes exist see a procedure reference.
    r->type = 32;
    r->SetWriteProtection();
    // Inserting at position count appends at the end. From here the list holds r, and TearDown
    // unprotects and deletes it.
    objList->fuegeEin(r, objList->count);
    // The same object is passed in two ways, as the variable itself and as its name in a string.
    // The result has one element per argument, in argument order: 5, then 9.
    parse("k = exist(r, \"r\")");
    ASSERT_TRUE(shown.empty()) << shown.front();
    ZblObject* k = Variable("k");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->defaultDouble, nullptr);
    ASSERT_EQ(k->defaultDouble->size(), 2);
    EXPECT_EQ((*k->defaultDouble)[0], 5.0);
    EXPECT_EQ((*k->defaultDouble)[1], 9.0);
}

TEST_F(CommandTableScript, NoEffectCommandRefusesAnEmptyVariable) {
    // A variable without components reaches no flag-1 handler: error 1015
    // names it.
    auto* v = new ZblObject("v");
    v->SetWriteProtection();
    objList->fuegeEin(v, objList->count);
    // The refusal is expected before the handler runs, so the client gets exactly one message, the
    // one about the empty object.
    parse("connect(v)");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Empty Object "), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("v"), std::string::npos) << shown[0];
}

TEST_F(CommandTableScript, NoEffectCommandYieldsNothingAndLeavesItsArgument) {
    parse("m = 5");
    // Kept so that the later comparison can tell the original object from a new one with the same
    // name and value.
    ZblObject* m = Variable("m");
    ASSERT_NE(m, nullptr);
    // The warning is expected on stderr and not through the client hook, so stderr is captured
    // while shown has to stay empty.
    testing::internal::CaptureStderr();
    // Two statements in one text: the second shows that a command yielding no value does not stop
    // the rest from running.
    parse("setheadline(m)\ny = 1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_NE(err.find("setheadline: command has no effect"), std::string::npos) << err;
    EXPECT_EQ(Variable("m"), m);
    EXPECT_EQ((*m->defaultDouble)[0], 5.0);
    EXPECT_NE(Variable("y"), nullptr);  // the statement after it ran
}

}  // namespace
}  // namespace zbl
