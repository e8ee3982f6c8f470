// Statements that name one variable twice: a part that reads it and a part
// that deletes or changes it in place. A value read before free or delete
// removed it is read as it was (the removed parts live until the statement
// ends); a later change in place of the deleted variable, or an assignment
// to a removed part, is refused; free of an argument that gives no value
// deletes nothing; dlcall with a variable passed twice keeps the change.
// And the notes of a failed statement name exactly the variables whose value
// changed, each once, and count the rest as variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// Every row: the set-up, then the statement under test alone (its answer is
// checked), then a script whose output is compared.
struct Row {
    std::string setUp;
    std::string statement;
    std::vector<std::string> errorHas;  // parts of the statement's error ({}: no error)
    std::vector<std::string> errorHasNot;
    std::string after;  // printed afterwards
    std::string output;
};

const std::string kIni = "zbl4dll=" + std::string(ZBL_TESTLIB_DIR) + "/dll\n";

// Work after the command that fails for sure: the statement ends with an
// error after the change, so that its notes show.
#define ZBL_FAIL "zeros(1e6, 1e6)"

void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        Session s({.ini = kIni});
        ASSERT_TRUE(s.ok());
        Script(s, row.setUp);
        const zblclient::Transcript t = s.run(row.statement + "\n");
        // An engine that ended fails this row; the others still run.
        EXPECT_TRUE(t.completed) << "the engine ended\n" << t.describe() << s.engine().stderrText();
        if (!t.completed) continue;
        if (row.errorHas.empty()) {
            EXPECT_FALSE(t.hasError()) << t.describe();
        } else {
            EXPECT_TRUE(t.hasError()) << t.describe();
        }
        for (const std::string& part : row.errorHas)
            EXPECT_NE(t.error().find(part), std::string::npos) << part << "\n" << t.describe();
        for (const std::string& part : row.errorHasNot)
            EXPECT_EQ(t.error().find(part), std::string::npos) << part << "\n" << t.describe();
        const zblclient::Transcript a = Script(s, row.after);
        EXPECT_FALSE(a.hasError()) << a.describe();
        EXPECT_EQ(a.output(), row.output) << a.describe();
        EXPECT_EQ(s.finish(), 0);
    }
}

// exist's codes: 1 a number, 9 a list, -1 no such variable.
TEST(SameVariableE2E, AValueReadBeforeItsDeletionIsReadAsItWas) {
    const char* kL = "l = list(10, 20, 30)\n";
    // A command that gives no value as an argument refuses the call it is
    // an argument of (the arguments after it would move up); it has run, and
    // its note says so.
    const char* kNoValue = "an argument gives no value";
    RunRows({
        {kL,
         "q = list(l.el1, free(l))",
         {kNoValue, "free had already deleted l"},
         {},
         "exist(\"q\") ~ exist(\"l\")",
         Shown("_tmp", {{-1, -1}})},
        {kL,
         "q = list(l.el1, delete(l, 1))",
         {kNoValue, "delete had already changed l"},
         {},
         "l",
         Scalar("l.el2", 20) + Scalar("l.el3", 30)},
        {kL,
         "q = l.el1 + size(free(l))",
         {kNoValue, "free had already deleted l"},
         {},
         "exist(\"l\") ~ exist(\"q\")",
         Shown("_tmp", {{-1, -1}})},
        // What was read of a variable before a procedure the statement calls
        // gave it a new value (putglobal) is read as it was.
        {"v = list(10, 20)\nproc(r) = pg()\n  v = 5\n  putglobal(\"v\")\n  r = 1\nendp\n",
         "q = list(v.el1, pg())",
         {},
         {},
         "q.el1\nv",
         Scalar("el1", 10) + Scalar("v", 5)},
        // An assignment to a part the statement removed is refused.
        {kL,
         "l.el1 = list(free(l), 2)",
         {kNoValue, "free had already deleted l"},
         {},
         "exist(\"l\")",
         Scalar("exist", -1)},
        // A variable deleted earlier in the statement is not changed back.
        {kL,
         "x = list(free(l), append(l, 1), " ZBL_FAIL ")",
         {"this statement had deleted l", "free had already deleted l"},
         {"append had already"},
         "exist(\"l\") ~ exist(\"x\")",
         Shown("_tmp", {{-1, -1}})},
        {"l = list(10)\n",
         "q = list(delete(l, 1), insert(l, 1, 5))",
         {"this statement had deleted l", "delete had already deleted l"},
         {"insert had already"},
         "exist(\"l\")",
         Scalar("exist", -1)},
    });
}

// An argument that gives no value is refused, whatever the command: free
// deletes nothing more, and no argument moves into its place (free's next
// one, dlcall's buffers, substr's positions).
TEST(SameVariableE2E, FreeOfAnArgumentWithoutValueDeletesNothing) {
    const char* kSetUp = "a = 1\nb = 2\nl = list(1)\nx = 3\n";
    const char* kExist = "exist(\"a\") ~ exist(\"b\") ~ exist(\"l\") ~ exist(\"x\")";
    const char* kNoValue = "an argument gives no value";
    RunRows({
        {kSetUp, "free(append(l, 1))", {kNoValue}, {}, kExist, Shown("_tmp", {{1, 1, 9, 1}})},
        {kSetUp, "free(delete(l, 1))", {kNoValue}, {}, kExist, Shown("_tmp", {{1, 1, -1, 1}})},
        {kSetUp, "free(free(x))", {kNoValue}, {}, kExist, Shown("_tmp", {{1, 1, 9, -1}})},
        {kSetUp, "free(append(l, 1), x)", {kNoValue}, {}, kExist, Shown("_tmp", {{1, 1, 9, 1}})},
        {kSetUp,
         "dlcall(\"zbltest.so\", \"zt_bump\", free(a))",
         {"dlcall: an argument gives no value", "free had already deleted a"},
         {},
         kExist,
         Shown("_tmp", {{-1, 1, 9, 1}})},
        {kSetUp,
         "s = substr(\"hello\", free(a), 2, 4)",
         {"substr: an argument gives no value"},
         {},
         "exist(\"s\")",
         Scalar("exist", -1)},
        // Written without an argument, free deletes every variable.
        {kSetUp, "free()", {}, {}, kExist, Shown("_tmp", {{-1, -1, -1, -1}})},
    });
}

// zt_bump adds 1 to the first element of its one buffer and returns -5;
// zt_twice(n, x) doubles the first n[0] elements of x.
TEST(SameVariableE2E, DlcallWithAVariablePassedTwiceKeepsTheChange) {
    const char* kA = "a = 5|7\nb = 1|2\nn0 = 0\n";
    RunRows({
        {kA, "r = dlcall(\"zbltest.so\", \"zt_bump\", a, a)", {}, {}, "a", Column("a", {6, 7})},
        {kA,
         "q = dlcall(\"zbltest.so\", \"zt_bump\", a, a) + " ZBL_FAIL,
         {"dlcall had already changed a"},
         {},
         "a",
         Column("a", {6, 7})},
        // Only what the function wrote is named.
        {kA,
         "q = dlcall(\"zbltest.so\", \"zt_bump\", a, b) + " ZBL_FAIL,
         {"dlcall had already changed a"},
         {"changed b"},
         "a ~ b",
         Shown("_tmp", {{6, 1}, {7, 2}})},
        {kA,
         "q = dlcall(\"zbltest.so\", \"zt_twice\", n0, a) + " ZBL_FAIL,
         {"result too large"},
         {"had already"},
         "a",
         Column("a", {5, 7})},
        {kA,
         "q = dlcall(\"zbltest.so\", \"zt_twice\", n0, a, a) + " ZBL_FAIL,
         {"result too large"},
         {"had already"},
         "a",
         Column("a", {5, 7})},
    });
}

// The notes of a failed statement: one per variable whose value changed.
TEST(SameVariableE2E, NotesNameWhatChangedOnly) {
    const char* kT = "tt = settime(2003, 12, 5)\ng = tt\n";
    // zt_write writes item 3 into item 2: cs holds there what it writes
    // (the same bytes), cz has the count 0 (nothing is written).
    const char* kL =
        "type = -4|8|8\nbyrow = 0|0|0\nco = list(type, byrow)\nd = zeros(3, 1)\n"
        "cl = list(3, d, 1:3)\ncs = list(3, 1:3, 1:3)\ncz = list(0, d, 1:3)\n";
    std::vector<Row> rows;
    // Weeks, months and years are refused: tt stays as it was.
    for (const char* g : {"5", "6", "7"}) {
        rows.push_back({kT,
                        std::string("q = list(settimegran(tt, ") + g + "), " ZBL_FAIL ")",
                        {"Granulation not supported"},
                        {"settimegran had already"},
                        "ndayofmonth(tt) ~ nhour(tt)",
                        Shown("_tmp", {{5, 0}})});
    }
    // The unit it has (days), and the zero day it has: no change.
    rows.push_back({kT,
                    "q = list(settimegran(tt, 4), " ZBL_FAIL ")",
                    {"result too large"},
                    {"had already"},
                    "ndayofmonth(tt) ~ nhour(tt)",
                    Shown("_tmp", {{5, 0}})});
    rows.push_back({kT,
                    "q = list(settimezero(tt, 2440588), " ZBL_FAIL ")",
                    {"result too large"},
                    {"had already"},
                    "ndayofmonth(tt) ~ nhour(tt)",
                    Shown("_tmp", {{5, 0}})});
    rows.push_back({kL,
                    "q = dlcallex(\"zbltest.so\", \"zt_write\", cs, co) + " ZBL_FAIL,
                    {"result too large"},
                    {"had already"},
                    "cs.el2",
                    Column("el2", {1, 2, 3})});
    rows.push_back({kL,
                    "q = dlcallex(\"zbltest.so\", \"zt_write\", cz, co) + " ZBL_FAIL,
                    {"result too large"},
                    {"had already"},
                    "cz.d",
                    Column("d", {0, 0, 0})});
    rows.push_back({kL,
                    "q = dlcallex(\"zbltest.so\", \"zt_write\", cl, co) + " ZBL_FAIL,
                    {"dlcallex had already changed cl"},
                    {},
                    "cl.d",
                    Column("d", {1, 2, 3})});
    // Deleting a list's last element deletes the variable.
    rows.push_back({"l = list(1)\n",
                    "q = list(delete(l, 1), " ZBL_FAIL ")",
                    {"delete had already deleted l"},
                    {"changed l"},
                    "exist(\"l\")",
                    Scalar("exist", -1)});
    // free by name and free of everything delete.
    rows.push_back({"cv = 1:3\n",
                    "q = list(free(\"cv\"), " ZBL_FAIL ")",
                    {"free had already deleted cv"},
                    {"changed"},
                    "exist(\"cv\")",
                    Scalar("exist", -1)});
    rows.push_back({"cv = 1:3\nca = list(1)\n",
                    "q = list(free(), " ZBL_FAIL ")",
                    {"free had already deleted cv", "free had already deleted ca"},
                    {"changed"},
                    "exist(\"cv\") ~ exist(\"ca\")",
                    Shown("_tmp", {{-1, -1}})});
    // One note per variable, whatever changed it how often.
    rows.push_back({"l = list(1)\n",
                    "q = list(append(l, 2), insert(l, 1, 3), " ZBL_FAIL ")",
                    {"append had already changed l"},
                    {"insert had already"},
                    "size(l)",
                    Scalar("size", 3)});
    RunRows(rows);
}

// Beyond eight variables the notes count the rest: variables, not changes.
TEST(SameVariableE2E, TheCountOfChangesNotNamedIsOfVariables) {
    const std::string longName = "v" + std::string(200, 'x');
    struct Count {
        int variables;
        bool ninthTwice;  // the ninth variable is changed twice
        bool longFirst;   // the first variable has a name of 201 letters
        int named;
        const char* more;  // the line that counts the rest, or ""
    };
    const Count counts[] = {
        {1, false, false, 1, ""},
        {8, false, false, 8, ""},
        {9, false, false, 8, "and 1 more change in place"},
        {10, false, false, 8, "and 2 more changes in place"},
        {10, true, false, 8, "and 2 more changes in place"},
        {9, true, true, 8, "and 1 more change in place"},
        {10, true, true, 8, "and 2 more changes in place"},
    };
    for (const Count& c : counts) {
        std::vector<std::string> names;
        for (int i = 1; i <= c.variables; ++i)
            names.push_back(i == 1 && c.longFirst ? longName : "v" + std::to_string(i));
        std::string setUp;
        std::string statement = "q = list(";
        for (const std::string& n : names) {
            setUp += n + " = list(1)\n";
            statement += "append(" + n + ", 2), ";
        }
        if (c.ninthTwice) statement += "append(" + names[8] + ", 3), ";
        statement += ZBL_FAIL ")";
        SCOPED_TRACE(statement);
        Session s;
        ASSERT_TRUE(s.ok());
        Script(s, setUp);
        const zblclient::Transcript t = s.run(statement + "\n");
        ASSERT_TRUE(t.completed) << t.describe();
        const std::string error = t.error();
        EXPECT_EQ(Occurrences(error, "append had already changed "), std::size_t(c.named)) << error;
        // Each named line is whole (a long name may be cut, never another).
        for (int i = 0; i < c.named; ++i) {
            const std::string line =
                "append had already changed " +
                names[i].substr(0, std::min<std::size_t>(names[i].size(), 100));
            const std::size_t at = error.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << error;
            const std::size_t end = at + line.size();
            EXPECT_TRUE(end == error.size() || error[end] == '\n' || error[end] == '\r' ||
                        names[i].size() > 100)
                << names[i] << "\n"
                << error;
        }
        if (c.more[0] == '\0') {
            EXPECT_EQ(error.find(" more change"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find(c.more), std::string::npos) << error;
        }
        EXPECT_EQ(s.finish(), 0);
    }
}

// dlcall's buffers are asked of the budget before they are made: refused
// at the same size as other commands, within the same peak.
TEST(SameVariableE2E, DlcallAsksTheBudgetForItsBuffers) {
    Settings under{.ini = kIni + "maxmemory=48\n"};
    Settings roomy{.ini = kIni + "maxmemory=1024\n"};
    const long baseline = PeakMiBAfter(roomy, "w = 1\n");
    ASSERT_GT(baseline, 0);
    // 34 MB of numbers, every page written.
    const std::string setUp = "a = 1:4250000\n";
    for (const char* call : {"r = dlcall(\"zbltest.so\", \"zt_bump\", a)",
                             "r = dlcall(\"zbltest.so\", \"zt_twice\", a, a)"}) {
        SCOPED_TRACE(call);
        Session s(under);
        ASSERT_TRUE(s.ok());
        Script(s, setUp);
        const zblclient::Transcript t = s.run(std::string(call) + "\n");
        ASSERT_TRUE(t.completed) << t.describe();
        if (!kSanitizerBuild) {
            EXPECT_NE(t.error().find("No memory"), std::string::npos) << t.describe();
        }
        const long peak = PeakResidentKbOfEngineIn(s.dir()) / 1024;
        EXPECT_LE(peak, AllowedPeakMiB(48, baseline)) << "baseline " << baseline << " MiB";
        std::printf("%s under 48 MiB: peak %ld MiB, baseline %ld MiB\n", call, peak, baseline);
        // Refused, the call changed nothing.
        const zblclient::Transcript v = Script(s, "a[1] ~ a[4250000]\n");
        EXPECT_EQ(v.output(), Shown("_tmp", {{1, 4250000}})) << v.describe();
        EXPECT_EQ(s.finish(), 0);
    }
}

}  // namespace
