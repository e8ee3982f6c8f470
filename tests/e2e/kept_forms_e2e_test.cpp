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

std::vector<Row> Rows() {
    std::vector<Row> rows;
    AppendCalls(rows, kGrammarCalls);
    AppendCalls(rows, kSelfAssignCalls);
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

class KeptFormsE2E : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeptFormsE2E, TheRestOfTheSessionIsAsIfItNeverRan) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.label + ": " + row.statement);
    Settings settings;
    settings.timeoutMs = 60000;
    RefusingEngine e(settings);
    ASSERT_TRUE(e.ok());

    Prepare(e, row);
    const std::string never = Probe(e.session(), row);
    Prepare(e, row);
    e.Refuse(1LL << 60);  // refuses nothing and counts the requests
    const std::string served = Answer(e.session(), row.statement + "\n");
    const long long requests = e.Requests();
    ASSERT_GE(requests, 0) << served;
    const std::string ran = Probe(e.session(), row);
    // The engine is used again for the next refusal where setting up anew
    // undoes the statement (not a new procedure, which stays defined).
    Prepare(e, row);
    const bool again = Probe(e.session(), row) == never;

    int runs = 0, refused = 0, differ = 0;
    for (const bool rest : {false, true}) {
        for (long long k = 1; k <= requests + 1; ++k) {
            const std::string setting = std::to_string(k) + (rest ? "+" : "");
            if (!again) e.Restart();
            ASSERT_TRUE(e.ok());
            Prepare(e, row);
            e.Refuse(k, rest);
            std::string answer;
            bool completed = false;
            {
                const RunawayGuard guard(e.session().engine().pid(), kRunawayCpuS);
                const zblclient::Transcript t = e.session().run(row.statement + "\n");
                completed = t.completed;
                e.session().engine().drain();
                answer = t.describe() + "stderr: " + e.session().engine().takeStderr() + "\n";
                ++runs;
                if (completed && answer != served) {
                    ++refused;
                    EXPECT_TRUE(t.error().starts_with("No memory") && t.output().empty())
                        << "refusing request " << setting
                        << " gave neither No memory alone nor the unrefused answer\n"
                        << answer << "unrefused:\n"
                        << served;
                }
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
