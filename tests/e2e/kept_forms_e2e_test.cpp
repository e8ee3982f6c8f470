// A refused statement of any form leaves the session as if it had never run.
// Generated from the grammar table (every operator spelling and statement
// form) and from the assignments whose target is read by their own value:
// after the set-up, the row's statement is refused at its 1st, 2nd, 3rd ...
// request to the memory budget (the test switch of membudget.h: the k-th
// request alone, or the k-th and every later one, as a full budget refuses
// them), up to one past the requests of its unrefused run. Then the rest of
// the session runs unrefused: every variable printed, every procedure of the
// set-up called, the statement run once more and every variable printed
// again. All of it (text, errors, statuses, standard error) must equal the
// same session in which the statement never ran; where the refused
// statement's answer is exactly its unrefused one (a refusal it got past),
// the session in which it ran. The refused statement itself answers
// "No memory" and prints nothing, or exactly its unrefused answer.
//
// The same for the interrupt, with no timing: the switch raises the
// interrupt flag at the k-th question of it (membudget.h, "i<k>"), counted
// from the statement's start to its script's answer, for k from 1 to one
// past the questions of its uninterrupted run (or at chosen points of them,
// InterruptPoints). The statement answers
// "Interrupted", having printed at most the start of its uninterrupted
// output, and the rest of the session is the one in which it never ran; or
// it answers exactly its uninterrupted answer (the interrupt came after its
// change was made and is held, or after its last check point), and the rest
// is the one in which it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "grammar_calls.h"
#include "harness.h"

namespace {

using namespace zble2e;

using Row = StatementRow;

// Built once: the test registry names every case through it, at the start of
// every process of the suite.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        AppendCalls(r, kGrammarCalls);
        AppendCalls(r, kSelfAssignCalls);
        return r;
    }();
    return rows;
}

// Most engine CPU time a probe or a statement may take (each takes a few
// milliseconds): a loop that runs away after a fault is ended there.
constexpr double kRunawayCpuS = 5.0 * kInterruptBoundScale;

// The procedures a set-up text defines, each called once with a column.
std::vector<std::string> ProcedureCalls(const std::string& setup) {
    static const std::regex kDefinition(R"((^|\n)proc\([^)]*\) = (\w+)\()");
    std::vector<std::string> calls;
    for (auto it = std::sregex_iterator(setup.begin(), setup.end(), kDefinition);
         it != std::sregex_iterator(); ++it)
        calls.push_back((*it)[2].str() + "(gv)\n");
    return calls;
}

// What a script text answered: its transcript and its standard error.
std::string Answer(Session& s, const std::string& text) {
    const zblclient::Transcript t = s.run(text);
    s.engine().drain();
    return t.describe() + "stderr: " + s.engine().takeStderr() + "\n";
}

// The rest of the session: what it prints.
std::string Probe(Session& s, const Row& row) {
    const RunawayGuard guard(s.engine().pid(), kRunawayCpuS);
    std::string shown = PrintedVariables(s);
    std::vector<std::string> calls = ProcedureCalls(kGrammarSetUp);
    for (const std::string& c : ProcedureCalls(row.setup)) calls.push_back(c);
    calls.emplace_back("_gfn(gv)\n");
    for (const std::string& c : calls) shown += "> " + c + Answer(s, c);
    shown += "> " + row.statement + "\n" + Answer(s, row.statement + "\n");
    shown += PrintedVariables(s);
    return shown;
}

// The lines around the first difference of two probes.
std::string FirstDifference(const std::string& got, const std::string& want) {
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(),
                      got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), want.size())),
                      want.begin())
            .first -
        got.begin());
    auto around = [at](const std::string& s) {
        std::size_t from = at;
        for (int lines = 0; from > 0 && lines < 6; --from)
            if (s[from - 1] == '\n') ++lines;
        return s.substr(from, at - from + 400);
    };
    return "--- got, at byte " + std::to_string(at) + ":\n" + around(got) + "\n--- want:\n" +
           around(want);
}

// The session's state as the statement finds it: no variables but the
// set-up's, every set-up procedure defined anew.
void Prepare(RefusingEngine& e, const Row& row) {
    e.Refuse(0);
    Script(e.session(), "free()\n");
    Script(e.session(), kGrammarSetUp);
    if (!row.setup.empty()) Script(e.session(), row.setup + "\n");
}

// The row's statement run once: its transcript and its whole answer (as
// Answer gives it), under the runaway guard.
struct StatementRun {
    zblclient::Transcript t;
    std::string answer;
};
StatementRun RunStatement(RefusingEngine& e, const Row& row) {
    const RunawayGuard guard(e.session().engine().pid(), kRunawayCpuS);
    StatementRun r{e.session().run(row.statement + "\n"), ""};
    e.session().engine().drain();
    r.answer = r.t.describe() + "stderr: " + e.session().engine().takeStderr() + "\n";
    return r;
}

// What the rest of the session is, with and without the row's statement,
// and what the statement answers unhindered; count is what the switch
// counted meanwhile (the requests or the questions, as arm set it to
// count).
struct Baseline {
    std::string never, served, ran;
    std::string servedOutput;  // the statement's text output alone
    long long count = -1;
    // The engine is used again for the next run where setting up anew
    // undoes the statement (not a new procedure, which stays defined).
    bool again = false;
};
template <class Arm>
Baseline Measure(RefusingEngine& e, const Row& row, Arm arm) {
    Baseline b;
    Prepare(e, row);
    b.never = Probe(e.session(), row);
    Prepare(e, row);
    arm();
    const StatementRun served = RunStatement(e, row);
    b.served = served.answer;
    b.servedOutput = served.t.output();
    b.count = e.Requests();
    b.ran = Probe(e.session(), row);
    Prepare(e, row);
    b.again = Probe(e.session(), row) == b.never;
    return b;
}

class KeptFormsE2E : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeptFormsE2E, TheRestOfTheSessionIsAsIfItNeverRan) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.label + ": " + row.statement);
    Settings settings;
    settings.timeoutMs = 60000;
    RefusingEngine e(settings);
    ASSERT_TRUE(e.ok());

    // A k beyond every request refuses nothing and counts the requests.
    const Baseline b = Measure(e, row, [&e] { e.Refuse(1LL << 60); });
    const std::string &never = b.never, &served = b.served, &ran = b.ran;
    const long long requests = b.count;
    const bool again = b.again;
    ASSERT_GE(requests, 0) << served;

    int runs = 0, refused = 0, differ = 0;
    for (const bool rest : {false, true}) {
        for (long long k = 1; k <= requests + 1; ++k) {
            const std::string setting = std::to_string(k) + (rest ? "+" : "");
            if (!again) e.Restart();
            ASSERT_TRUE(e.ok());
            Prepare(e, row);
            e.Refuse(k, rest);
            const StatementRun r = RunStatement(e, row);
            const std::string& answer = r.answer;
            const bool completed = r.t.completed;
            ++runs;
            if (completed && answer != served) {
                ++refused;
                EXPECT_TRUE(r.t.error().starts_with("No memory") && r.t.output().empty())
                    << "refusing request " << setting
                    << " gave neither No memory alone nor the unrefused answer\n"
                    << answer << "unrefused:\n"
                    << served;
            }
            if (!completed) {
                ADD_FAILURE() << "refusing request " << setting << " ended the engine\n" << answer;
                ++differ;
                e.Restart();
                continue;
            }
            const std::string restOfSession = Probe(e.session(), row);
            const std::string& want = answer == served ? ran : never;
            if (restOfSession != want) {
                ++differ;
                ADD_FAILURE() << "after refusing request " << setting
                              << ", the rest of the session differs from the session in which "
                              << (answer == served ? "the statement ran" : "it never ran")
                              << "\nthe statement answered\n"
                              << answer << FirstDifference(restOfSession, want);
            }
        }
    }
    std::printf("%s: %lld requests, %d runs, %d refused, %d differ%s\n", row.label.c_str(),
                requests, runs, refused, differ, again ? "" : " (a fresh engine each)");
}

// The questions at which a statement that asks q questions of the flag is
// interrupted: 1 to q + 1 (one past them: the statement runs to its end)
// when that is at most kMostPoints; otherwise 1, 2, 3, q - 2 to q + 1 (where
// a change is made and held) and points evenly spread between, kMostPoints
// in all.
constexpr long long kMostPoints = 12;
std::vector<long long> InterruptPoints(long long q) {
    std::vector<long long> points;
    if (q + 1 <= kMostPoints) {
        for (long long k = 1; k <= q + 1; ++k) points.push_back(k);
        return points;
    }
    points = {1, 2, 3};
    const long long spread = kMostPoints - 7;
    for (long long i = 1; i <= spread; ++i) points.push_back(3 + i * (q - 6) / (spread + 1));
    for (long long k = q - 2; k <= q + 1; ++k) points.push_back(k);
    return points;
}

TEST_P(KeptFormsE2E, InterruptedAtEachQuestionItIsAsIfItNeverRanOrRan) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.label + ": " + row.statement);
    Settings settings;
    settings.timeoutMs = 60000;
    RefusingEngine e(settings);
    ASSERT_TRUE(e.ok());

    // A k beyond every question raises nothing and counts the questions.
    const Baseline b = Measure(e, row, [&e] { e.Interrupt(1LL << 60); });
    ASSERT_GT(b.count, 0) << "the statement asked no question of the interrupt\n" << b.served;

    int runs = 0, stopped = 0, differ = 0;
    for (const long long k : InterruptPoints(b.count)) {
        if (!b.again) e.Restart();
        ASSERT_TRUE(e.ok());
        Prepare(e, row);
        e.Interrupt(k);
        const StatementRun r = RunStatement(e, row);
        ++runs;
        if (!r.t.completed) {
            ADD_FAILURE() << "interrupting question " << k << " ended the engine\n" << r.answer;
            ++differ;
            e.Restart();
            continue;
        }
        const bool finished = r.answer == b.served;
        if (!finished) {
            ++stopped;
            EXPECT_TRUE(r.t.error().find("Interrupted") != std::string::npos &&
                        b.servedOutput.starts_with(r.t.output()))
                << "interrupting question " << k << " of " << b.count
                << " gave neither Interrupted nor the uninterrupted answer\n"
                << r.answer << "uninterrupted:\n"
                << b.served;
        }
        const std::string restOfSession = Probe(e.session(), row);
        const std::string& want = finished ? b.ran : b.never;
        if (restOfSession != want) {
            ++differ;
            ADD_FAILURE() << "after interrupting question " << k << " of " << b.count
                          << ", the rest of the session differs from the session in which "
                          << (finished ? "the statement ran" : "it never ran")
                          << "\nthe statement answered\n"
                          << r.answer << FirstDifference(restOfSession, want);
        }
    }
    std::printf("%s: %lld questions, %d runs, %d interrupted, %d differ%s\n", row.label.c_str(),
                b.count, runs, stopped, differ, b.again ? "" : " (a fresh engine each)");
}

INSTANTIATE_TEST_SUITE_P(Forms, KeptFormsE2E, ::testing::Range<std::size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = Rows()[info.param].label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return std::to_string(info.param) + "_" + name;
                         });

// Every assignment action of the grammar has a row whose target is read by
// its own value.
TEST(KeptForms, EveryAssignmentFormHasASelfReferentialRow) {
    const std::vector<std::string> missing = SelfAssignCoverage(ZBL_GRAMMAR_FILE);
    EXPECT_TRUE(missing.empty()) << missing.front() << " and " << missing.size() - 1 << " more";
}

}  // namespace
