// A command that gets the caller's own objects (the command table's flag
// kByReference) and is interrupted leaves the session as if it never ran, or
// runs to its end and the interrupt falls on what follows: "Interrupted"
// never stands over a change it made through its argument (append, insert,
// delete, free, settimegran, dlcall ...).
//
// Generated from the command table: every by-reference command has a row
// here, or the coverage test fails. Four engines serve a quarter of the
// rows each. After the set-up, the row's statement is interrupted at its
// k-th question of the flag (the refusal switch, membudget.h "i<k>") for
// k = 1 to one past its questions, or at 12 points of them, twice:
// - alone, the last of its script: it answers "Interrupted", having printed
//   at most the start of its output, and the variables are those of the
//   session in which it never ran; or it answers exactly as uninterrupted
//   and the variables are those of the session in which it ran;
// - followed in its script by a statement that marks the session
//   (cnext = 1): the script answers "Interrupted" at every k up to the
//   marking statement's assignment, and the variables are those of the
//   session in which the statement never ran, or ran to its end (its whole
//   output printed) with the held interrupt stopping the marking statement;
//   from there on it answers as uninterrupted.
// The questions are counted to the script's end: an interrupt after the
// statement's last check point, before its answer, is tried too.
// An interrupt taken over a change leaves the change under "Interrupted";
// a held interrupt that is lost lets the marking statement run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "by_reference_rows.h"
#include "harness.h"

namespace {

using namespace zble2e;

// The session's variables, every one printed.
std::string Probe(Session& s) {
    return PrintedVariables(s);
}

void Prepare(RefusingEngine& e) {
    e.Refuse(0);
    Script(e.session(), "free()\n");
    Script(e.session(), kByReferenceSetUp);
}

// The statement of a row followed by the statement that marks the session.
std::string WithMark(const ByReferenceRow& row) {
    return std::string(row.statement) + "\ncnext = 1\n";
}

// The questions at which a script of q questions, the first qs of them its
// statement's, is interrupted: 1 to q + 1 when that is at most 12;
// otherwise 1, 2, 3, five spread between, and from qs - 2 (where a change is
// made) to q + 1 (the rest of the script, to its answer).
std::vector<long long> Points(long long qs, long long q) {
    std::vector<long long> points;
    if (q + 1 <= 12) {
        for (long long k = 1; k <= q + 1; ++k) points.push_back(k);
        return points;
    }
    points = {1, 2, 3};
    const long long end = std::max(qs - 2, 4LL);
    for (long long i = 1; i <= 5; ++i) points.push_back(3 + i * (end - 3) / 6);
    for (long long k = end; k <= q + 1; ++k) points.push_back(k);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// The questions that the marking statement asks, with the script's end,
// after its own assignment: an interrupt there finds the script's work
// done, and the script answers as finished.
long long MarkTail(RefusingEngine& e) {
    Prepare(e);
    e.Interrupt(1LL << 60);
    e.session().run("cnext = 1\n");
    const long long q = e.Requests();
    long long tail = 0;
    for (long long k = q; k >= 1; --k, ++tail) {
        Prepare(e);
        e.Interrupt(k);
        if (e.session().run("cnext = 1\n").hasError()) break;
    }
    return tail;
}

TEST(KeptCommandsE2E, EveryByReferenceCommandHasARow) {
    std::set<std::string> covered;
    for (const ByReferenceRow& row : kByReferenceRows) covered.insert(row.command);
    const std::vector<std::string> names = ByReferenceCommandNames();
    // A list that cannot be read fails: the dozens of by-reference rows of
    // the table are there (append, free, sum ...).
    ASSERT_GE(names.size(), 30u);
    ASSERT_TRUE(std::find(names.begin(), names.end(), "append") != names.end());
    for (const std::string& name : names) {
        EXPECT_TRUE(covered.contains(name))
            << name << " gets the caller's own objects and has no row in kByReferenceRows";
    }
}

// What a script answered once its statement was interrupted at question k,
// and the variables after it.
struct Interrupted {
    zblclient::Transcript t;
    std::string rest;
};
Interrupted RunInterrupted(RefusingEngine& e, const std::string& script, long long k) {
    Prepare(e);
    e.Interrupt(k);
    Interrupted r{e.session().run(script), ""};
    e.session().engine().drain();
    e.session().engine().takeStderr();
    if (r.t.completed) r.rest = Probe(e.session());
    return r;
}

// The rows run in kShards tests of one engine each (row i in shard
// i % kShards), so that each stays far within the time limit of a test on
// a loaded machine.
constexpr int kShards = 4;

class KeptCommandsShard : public ::testing::TestWithParam<int> {};

TEST_P(KeptCommandsShard, InterruptedAtEachQuestionItIsAsIfItNeverRanOrRanToItsEnd) {
    RefusingEngine e(ByReferenceSettings());
    ASSERT_TRUE(e.ok());
    const long long markTail = MarkTail(e);
    int rows = 0, runs = 0, differ = 0;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < std::size(kByReferenceRows);
         i += kShards) {
        const ByReferenceRow& row = kByReferenceRows[i];
        ++rows;
        SCOPED_TRACE(row.statement);
        const std::string statement = std::string(row.statement) + "\n";
        // The sessions in which the statement never ran, ran alone, and ran
        // with the marking statement after it; the questions it asked.
        Prepare(e);
        const std::string never = Probe(e.session());
        Prepare(e);
        e.Interrupt(1LL << 60);  // raises nothing and counts the questions
        const zblclient::Transcript alone = e.session().run(statement);
        const long long qAlone = e.Requests();
        const long long qStatement = e.StatementQuestions();
        const std::string ran = Probe(e.session());
        Prepare(e);
        e.Interrupt(1LL << 60);
        const zblclient::Transcript whole = e.session().run(WithMark(row));
        const long long q = e.Requests();
        const std::string marked = Probe(e.session());
        ASSERT_TRUE(alone.completed && whole.completed) << alone.describe() << whole.describe();
        ASSERT_GT(std::min(q, qAlone), 0) << "the statement asked no question of the interrupt\n"
                                          << whole.describe();
        ASSERT_FALSE(whole.hasError()) << whole.describe();

        // The statement alone, the last of its script: "Interrupted" and the
        // session as if it never ran, or exactly its answer and the session
        // in which it ran.
        for (const long long k : Points(qStatement, qAlone)) {
            const Interrupted r = RunInterrupted(e, statement, k);
            ++runs;
            ASSERT_TRUE(r.t.completed) << "interrupting question " << k << " ended the engine";
            const bool finished = r.t.describe() == alone.describe();
            const bool asNever = !finished &&
                                 r.t.error().find("Interrupted") != std::string::npos &&
                                 alone.output().starts_with(r.t.output()) && r.rest == never;
            const bool asRan = finished && r.rest == ran;
            if (!asNever && !asRan) ++differ;
            EXPECT_TRUE(asNever || asRan)
                << "interrupting question " << k << " of " << qAlone << " answered\n"
                << r.t.describe() << "uninterrupted:\n"
                << alone.describe() << "--- the session after it:\n"
                << r.rest << "\n--- never ran:\n"
                << never << "\n--- ran:\n"
                << ran;
        }

        // Followed by the marking statement: "Interrupted" at every question
        // before the marking statement's assignment, on the statement or,
        // held, on the marking one.
        for (const long long k : Points(qStatement, q)) {
            const Interrupted r = RunInterrupted(e, WithMark(row), k);
            ++runs;
            ASSERT_TRUE(r.t.completed) << "interrupting question " << k << " ended the engine";
            const std::string what = "interrupting question " + std::to_string(k) + " of " +
                                     std::to_string(q) + " answered\n" + r.t.describe();
            if (k > q - markTail) {
                if (r.t.describe() != whole.describe() || r.rest != marked) ++differ;
                EXPECT_EQ(r.t.describe(), whole.describe()) << what;
                EXPECT_EQ(r.rest, marked) << what;
                continue;
            }
            const bool interrupted = r.t.error().find("Interrupted") != std::string::npos;
            const bool asNever = r.rest == never && alone.output().starts_with(r.t.output());
            const bool asRan = r.rest == ran && r.t.output() == alone.output();
            if (!interrupted || !(asNever || asRan)) ++differ;
            EXPECT_TRUE(interrupted) << what << "(the held interrupt must stop cnext = 1)";
            EXPECT_TRUE(asNever || asRan)
                << what << "the session after it is neither the one in which the statement "
                << "never ran nor the one in which it ran to its end\n--- got:\n"
                << r.rest << "\n--- never ran:\n"
                << never << "\n--- ran:\n"
                << ran;
        }
    }
    std::printf("%d rows, %d interrupted runs, %d differ\n", rows, runs, differ);
}

INSTANTIATE_TEST_SUITE_P(Shards, KeptCommandsShard, ::testing::Range(0, kShards));

}  // namespace
