// The commands that change a variable of the caller in place (append, insert,
// delete, free, settimegran, settimezero, dlcall, dlcallex), stopped at every
// question of the interrupt and refused at every request of the memory
// budget, in two places:
// - alone as the value of an assignment (r = dlcall(...)): nothing that can
//   fail comes after the change, so the statement answers as if it never ran
//   or exactly as when it ran to its end, and an interrupt from the change on
//   is held for the statement after it;
// - inside a larger expression, with work after the command that still
//   hears the interrupt and asks for memory: the statement may then fail
//   after the change. Its answer then names the change ("append had already
//   changed ca") and the session is the one in which only the command ran;
//   without that line the session is the one in which nothing ran.
// Each run is followed by a statement that marks the session, so that a
// held interrupt that is lost, or one that falls on the wrong statement,
// shows. Which commands change their argument is not taken on trust: every
// by-reference command of the command table is run alone, and one that
// changes the session must have a row here.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "by_reference_rows.h"
#include "harness.h"

namespace {

using namespace zble2e;

// Work after the command in the larger expressions: a kernel loop that asks
// the interrupt and blocks that ask the budget.
#define ZBL_AFTER "sum(cumsum(1:300000))"

struct Row {
    const char* command;  // the command that changes its argument
    const char* alone;    // the command alone, as its own statement
    const char* note;     // the line that names its change
    const char* form;     // the statement under test
    bool inExpression;    // work that may fail follows the change
};

const Row kRows[] = {
    // Alone, as the value of an assignment: the two that give a value.
    {"dlcall", "dlcall(\"zbltest.so\", \"zt_twice\", 3, cv)", "dlcall had already changed cv",
     "r = dlcall(\"zbltest.so\", \"zt_twice\", 3, cv)", false},
    {"dlcallex", "dlcallex(\"zbltest.so\", \"zt_write\", cl, co)",
     "dlcallex had already changed cl", "r = dlcallex(\"zbltest.so\", \"zt_write\", cl, co)",
     false},
    // Inside a larger expression.
    {"append", "append(ca, 3:5)", "append had already changed ca",
     "q = list(append(ca, 3:5), " ZBL_AFTER ")", true},
    {"insert", "insert(ca, 1, \"first\")", "insert had already changed ca",
     "q = list(insert(ca, 1, \"first\"), " ZBL_AFTER ")", true},
    {"delete", "delete(ca, 2)", "delete had already changed ca",
     "q = list(delete(ca, 2), " ZBL_AFTER ")", true},
    {"free", "free(cv)", "free had already deleted cv", "q = list(free(cv), " ZBL_AFTER ")", true},
    {"settimegran", "settimegran(tt, 1)", "settimegran had already changed tt",
     "q = list(settimegran(tt, 1), " ZBL_AFTER ")", true},
    {"settimezero", "settimezero(tt, 2440588 + 10)", "settimezero had already changed tt",
     "q = list(settimezero(tt, 2440588 + 10), " ZBL_AFTER ")", true},
    {"dlcall", "dlcall(\"zbltest.so\", \"zt_twice\", 3, cv)", "dlcall had already changed cv",
     "q = dlcall(\"zbltest.so\", \"zt_twice\", 3, cv) + " ZBL_AFTER, true},
    {"dlcallex", "dlcallex(\"zbltest.so\", \"zt_write\", cl, co)",
     "dlcallex had already changed cl",
     "q = dlcallex(\"zbltest.so\", \"zt_write\", cl, co) + " ZBL_AFTER, true},
    // The assignment of a command that gives no value fails after the
    // change: the answer says so.
    {"append", "append(ca, 9)", "append had already changed ca", "ca = append(ca, 9)", true},
    {"free", "free(cv)", "free had already deleted cv", "cv = free(cv)", true},
};

void Prepare(RefusingEngine& e) {
    e.Refuse(0);
    Script(e.session(), "free()\n");
    Script(e.session(), kByReferenceSetUp);
}

std::string WithMark(const std::string& statement) {
    return statement + "\ncnext = 1\n";
}

// The session after script, from a fresh set-up.
std::string SessionAfter(RefusingEngine& e, const std::string& script) {
    Prepare(e);
    Script(e.session(), script);
    return PrintedVariables(e.session());
}

struct Sessions {
    std::string never;      // the statement never ran
    std::string changed;    // only the command ran
    std::string statement;  // the statement ran, not the mark
    std::string ran;        // the statement ran, then the mark
    zblclient::Transcript whole;
};

enum class Stop { kInterrupt, kRefusal };

struct Tally {
    int runs = 0;
    int differ = 0;
    int named = 0;  // runs that ended after the change and said so
};

// Runs the row's statement (and the mark) stopped at the k-th question or
// request; checks the answer and the session against the three sessions.
void RunStopped(RefusingEngine& e, const Row& row, const Sessions& s, Stop how, long long k,
                long long total, Tally& tally) {
    Prepare(e);
    if (how == Stop::kInterrupt) {
        e.Interrupt(k);
    } else {
        e.Refuse(k);
    }
    const zblclient::Transcript t = e.session().run(WithMark(row.form));
    e.session().engine().drain();
    e.session().engine().takeStderr();
    ++tally.runs;
    ASSERT_TRUE(t.completed) << "stopping at " << k << " ended the engine";
    const std::string rest = PrintedVariables(e.session());
    const std::string what =
        std::string(how == Stop::kInterrupt ? "interrupted at question " : "refused at request ") +
        std::to_string(k) + " of " + std::to_string(total) + ", answered\n" + t.describe() +
        "--- the session after it:\n" + rest;
    const std::string error = t.error();
    const bool failed = t.hasError();
    const bool named = error.find(row.note) != std::string::npos;
    bool right = false;
    if (!failed) {
        // Not stopped at all: exactly the whole run.
        right = t.describe() == s.whole.describe() && rest == s.ran;
    } else if (rest == s.never) {
        right = !named;
    } else if (rest == s.changed) {
        // Stopped after the change: allowed only where work follows it, and
        // the answer names the change.
        right = row.inExpression && named;
        if (right) ++tally.named;
    } else if (how == Stop::kInterrupt) {
        // The interrupt held from the change on falls on the mark: the
        // statement itself answered as finished.
        right = error.find("Interrupted") != std::string::npos && !named && rest == s.statement;
    }
    if (!right) ++tally.differ;
    EXPECT_TRUE(right) << what << "\n--- never ran:\n"
                       << s.never << "\n--- only the command ran:\n"
                       << s.changed << "\n--- ran:\n"
                       << s.ran;
}

// Every stop point: 1 to one past the last, or, for more than 400, the
// first and last 150 and 100 spread between.
std::vector<long long> EveryPoint(long long n) {
    std::vector<long long> points;
    if (n + 1 <= 400) {
        for (long long k = 1; k <= n + 1; ++k) points.push_back(k);
        return points;
    }
    for (long long k = 1; k <= 150; ++k) points.push_back(k);
    for (long long i = 1; i <= 100; ++i) points.push_back(150 + i * (n - 300) / 101);
    for (long long k = n - 149; k <= n + 1; ++k) points.push_back(k);
    return points;
}

class KeptChangesRow : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeptChangesRow, AStatementStoppedAfterAChangeSaysSoAndNoneIsHidden) {
    const Row& row = kRows[GetParam()];
    SCOPED_TRACE(row.form);
    RefusingEngine e(ByReferenceSettings());
    ASSERT_TRUE(e.ok());
    Sessions s;
    Prepare(e);
    s.never = PrintedVariables(e.session());
    s.changed = SessionAfter(e, row.alone);
    s.statement = SessionAfter(e, row.form);
    ASSERT_NE(s.changed, s.never) << row.alone << " changed nothing";
    Prepare(e);
    e.Interrupt(1LL << 60);  // raises nothing and counts the questions
    s.whole = e.session().run(WithMark(row.form));
    const long long questions = e.Requests();
    s.ran = PrintedVariables(e.session());
    Prepare(e);
    e.Refuse(1LL << 60);  // refuses nothing and counts the requests
    e.session().run(row.form);
    const long long requests = e.Requests();
    ASSERT_TRUE(s.whole.completed) << s.whole.describe();
    ASSERT_GT(questions, 0);  // cv = free(cv) asks the budget for nothing

    Tally tally;
    for (const long long k : EveryPoint(questions))
        RunStopped(e, row, s, Stop::kInterrupt, k, questions, tally);
    for (const long long k : EveryPoint(requests))
        RunStopped(e, row, s, Stop::kRefusal, k, requests, tally);
    // Where work that can fail follows the change, some stop falls after it
    // (else the row proves nothing about the note).
    if (row.inExpression) {
        EXPECT_GT(tally.named, 0) << "no stop fell after the change";
    }
    std::printf("%s: %lld questions, %lld requests, %d runs, %d named the change, %d differ\n",
                row.form, questions, requests, tally.runs, tally.named, tally.differ);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeptChangesRow, ::testing::Range<std::size_t>(0, std::size(kRows)));

// The assignment of a command that gives no value: the line on standard
// error says what the command did to the variable, not that it did nothing.
TEST(KeptChangesE2E, TheAssignmentsLineSaysWhatTheCommandDid) {
    const struct {
        const char* statement;
        const char* line;
    } cases[] = {
        {"ca = append(ca, 9)",
         "Error in assignment: Variable ca not assigned (append had already changed it)"},
        {"cv = free(cv)",
         "Error in assignment: Variable cv not assigned (free had already deleted it)"},
        {"cm = sum(cm) + size()", "Error in assignment: Variable cm not changed"},
    };
    RefusingEngine e(ByReferenceSettings());
    ASSERT_TRUE(e.ok());
    for (const auto& c : cases) {
        Prepare(e);
        e.session().engine().drain();
        e.session().engine().takeStderr();
        const zblclient::Transcript t = e.session().run(std::string(c.statement) + "\n");
        e.session().engine().drain();
        const std::string err = e.session().engine().takeStderr();
        EXPECT_TRUE(t.hasError()) << t.describe();
        EXPECT_NE(err.find(c.line), std::string::npos) << c.statement << "\n" << err;
    }
}

// Every by-reference command of the command table has a statement among the
// by-reference rows; run alone, each one of a command that has no row here
// must leave the session as it was, and the commands alone of the rows here
// must change it.
TEST(KeptChangesE2E, EveryCommandThatChangesItsArgumentHasARow) {
    std::set<std::string> rowsFor;
    for (const Row& row : kRows) rowsFor.insert(row.command);
    std::set<std::string> stated;
    for (const ByReferenceRow& row : kByReferenceRows) stated.insert(row.command);
    const std::vector<std::string> names = ByReferenceCommandNames();
    ASSERT_GE(names.size(), 30u);
    for (const std::string& name : names)
        EXPECT_TRUE(stated.contains(name)) << name << " has no statement in kByReferenceRows";

    RefusingEngine e(ByReferenceSettings());
    ASSERT_TRUE(e.ok());
    Prepare(e);
    const std::string never = PrintedVariables(e.session());
    for (const ByReferenceRow& row : kByReferenceRows) {
        if (rowsFor.contains(row.command)) continue;
        EXPECT_EQ(SessionAfter(e, row.statement), never)
            << row.statement << " changed the session: its command needs a row in kRows";
    }
    for (const Row& row : kRows) {
        EXPECT_NE(SessionAfter(e, row.alone), never) << row.alone << " changed nothing";
    }
}

}  // namespace
