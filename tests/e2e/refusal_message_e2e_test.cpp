// A refused block ends its statement with one "No memory" that says where
// (the file or procedure, and the line) and what was refused (the operator,
// the command, the call, the script text), never with another error that an
// empty value caused further on. Generated from the grammar table and a few
// command calls: each request of a statement is refused in turn, alone and
// as a budget that is full from that request on; and, through zbl, under a
// real budget at each placement of the refused statement.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "grammar_calls.h"
#include "harness.h"

namespace {

using namespace zble2e;

using Row = StatementRow;

// The grammar table's forms and commands whose refusals take other paths:
// a generator, a sort's work area, texts made from numbers, a sequence.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    AppendCalls(rows, kGrammarCalls);
    rows.push_back({"command uniform", "", "r = uniform(60000)"});
    rows.push_back({"command sort", "", "r = sort(ga)"});
    rows.push_back({"command string", "", "r = string(\"%g\", gv)"});
    rows.push_back({"command aseq", "", "r = aseq(1, 10000, 1)"});
    rows.push_back(
        {"command in a procedure", "proc(y) = gmk(n)\n  y = uniform(n)\nendp\n", "r = gmk(60000)"});
    rows.push_back({"condition of a loop after a refusal",
                    "proc(y) = gcount(n)\n  y = 0\n  i = 0\n  while (i < n)\n    y = y + 1\n"
                    "    i = i + 1\n  endo\nendp\n",
                    "r = gcount(20)"});
    rows.push_back({"join then sum in a procedure",
                    "proc(y) = gjoin(w1)\n  w2 = w1 ~ w1\n  y = sum(w2)\nendp\n", "r = gjoin(ga)"});
    return rows;
}

// What the refusal's text must hold, beyond "No memory" once and first: a
// location line, and after it the refused work by kind and name, or a text
// of its own that starts with the command's name.
const std::regex kLocation(R"((^|\n)in [^\n ]+ line: [0-9]+\n)");
const std::regex kWhat(R"((^|\n)in [^\n ]+ line: [0-9]+\n)"
                       R"((operator [^ \n]+: |command \w+: |call of procedure \w+: |)"
                       R"((assignment to|selection of) [^ \n]+: |\w+ ?: |)"
                       R"(no memory for the (script text|selection)))");

::testing::AssertionResult NamesTheRefusal(const std::string& error) {
    if (!error.starts_with("No memory"))
        return ::testing::AssertionFailure() << "another error than the refusal";
    if (Occurrences(error, "No memory") != 1)
        return ::testing::AssertionFailure() << "\"No memory\" more than once";
    if (!std::regex_search(error, kLocation)) return ::testing::AssertionFailure() << "no location";
    if (!std::regex_search(error, kWhat) || error.find("the statement:") != std::string::npos)
        return ::testing::AssertionFailure() << "the refused work is not named";
    return ::testing::AssertionSuccess();
}

// One engine with the test switch armed, after the grammar table's set-up.
class Injected : public RefusingEngine {
  public:
    Injected() : RefusingEngine(Settings{.timeoutMs = 60000}) { SetUpSession(); }
    void Start() {
        Restart();
        SetUpSession();
    }

  private:
    void SetUpSession() {
        if (ok()) Script(session(), kGrammarSetUp);
    }
};

// The requests refused of a statement that makes n: the first ones, where
// the statement's own blocks are, then a tenth of the rest.
bool Tried(long k, long n) {
    return k <= 24 || k == n || (k - 24) % std::max(1L, (n - 24) / 10) == 0;
}

void CheckRows(int shard, int shards) {
    const std::vector<Row> rows = Rows();
    Injected e;
    ASSERT_TRUE(e.ok());
    int refused = 0;
    for (std::size_t i = static_cast<std::size_t>(shard); i < rows.size();
         i += static_cast<std::size_t>(shards)) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.label + ": " + row.statement);
        if (!row.setup.empty()) Script(e.session(), row.setup);
        e.Refuse(0, false);
        const zblclient::Transcript want = e.session().run(row.statement + "\n");
        ASSERT_TRUE(want.completed) << want.describe();
        long requests = 1;
        for (long k = 1; k <= requests && k <= 20000; ++k) {
            if (!Tried(k, requests)) continue;
            for (const bool rest : {false, true}) {
                e.Refuse(static_cast<int>(k), rest);
                const zblclient::Transcript got = e.session().run(row.statement + "\n");
                if (!rest) requests = e.Requests();
                if (!got.completed) {
                    ADD_FAILURE() << "refusing request " << k << " ended the engine\n"
                                  << got.describe();
                    e.Start();
                    ASSERT_TRUE(e.ok());
                    if (!row.setup.empty()) Script(e.session(), row.setup);
                    continue;
                }
                const std::string diagnostics = e.session().engine().takeStderr();
                if (got.output() == want.output() && got.error() == want.error()) continue;
                ++refused;
                EXPECT_TRUE(NamesTheRefusal(got.error()))
                    << "refusing request " << k << (rest ? " and the rest" : "") << "\n"
                    << got.describe();
                // Nor does the engine's standard error name another fault.
                EXPECT_EQ(Occurrences(diagnostics, "ERROR") + Occurrences(diagnostics, "Error"), 0u)
                    << "refusing request " << k << (rest ? " and the rest" : "") << "\n"
                    << diagnostics;
            }
        }
    }
    EXPECT_GT(refused, 0) << "no statement of the shard was refused";
}

class RefusalMessageE2E : public ::testing::TestWithParam<int> {};
constexpr int kShards = 4;

TEST_P(RefusalMessageE2E, EveryRefusalSaysWhereAndWhatAndNothingElse) {
    CheckRows(GetParam(), kShards);
}

INSTANTIATE_TEST_SUITE_P(Shards, RefusalMessageE2E, ::testing::Range(0, kShards));

// Under a real budget, through zbl: the refused statement at each placement
// (top level, the second file, a file run by execfile, a procedure of
// another file) and of each kind (an operator, a command, a join in a
// procedure followed by a use of its result) is named by its own file and
// line, once.
TEST(RefusalMessage, RealBudgetNamesFileLineAndWork) {
    struct Kind {
        const char* statement;  // refused under maxmemory=8 after kFill
        const char* what;
    } kinds[] = {
        {"y = x^2", "operator ^"},
        {"y = uniform(600000)", "command uniform"},
        {"y = x ~ x", "operator ~"},
    };
    const std::string kFill = "x = uniform(600000)";
    for (const Kind& k : kinds) {
        // The statement on line 3 of t.zbl, or on line 5 (procedure f) of lib.zbl.
        const std::string top = "a = 1\n" + kFill + "\n" + k.statement + "\nb = 2\n";
        const std::string lib = "a = 1\nb = 2\nproc(r) = f(n)\n  x = uniform(n)\n  " +
                                std::string(k.statement) + "\n  r = sum(y)\nendp\n";
        struct Placement {
            const char* what;
            std::map<std::string, std::string> files;
            std::vector<std::string> args;
            const char* location;
        } placements[] = {
            {"top level", {{"t.zbl", top}}, {"t.zbl"}, "in t.zbl line: 3\n"},
            {"second file",
             {{"f.zbl", "q = 0\n\n\n\n"}, {"t.zbl", top}},
             {"f.zbl", "t.zbl"},
             "in t.zbl line: 3\n"},
            {"execfile",
             {{"main.zbl", "q = 0\nexecfile(\"t\")\n"}, {"t.zbl", top}},
             {"main.zbl"},
             "in t.zbl line: 3\n"},
            {"procedure of the first file",
             {{"lib.zbl", lib}, {"main.zbl", "q = 0\nz = f(600000)\n"}},
             {"lib.zbl", "main.zbl"},
             "in lib.zbl line: 5 (procedure f)\n"},
            {"procedure of a file run by execfile",
             {{"lib.zbl", lib}, {"main.zbl", "execfile(\"lib\")\nz = f(600000)\n"}},
             {"main.zbl"},
             "in lib.zbl line: 5 (procedure f)\n"},
        };
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(k.statement) + ", " + p.what);
            Settings settings;
            settings.ini = "maxmemory=8\n";
            Session s(settings);
            const std::filesystem::path dir(s.dir());
            for (const auto& [name, text] : p.files)
                std::ofstream(dir / name, std::ios::binary) << text;
            const CliRun r = RunZbl(p.args, s.dir());
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(Occurrences(r.err, "No memory"), 1u) << r.err;
            EXPECT_EQ(Occurrences(r.err, p.location), 1u) << r.err;
            EXPECT_EQ(Occurrences(r.err, " line: "), 1u) << r.err;
            EXPECT_EQ(Occurrences(r.err, std::string(k.what) + ": "), 1u) << r.err;
            EXPECT_EQ(Occurrences(r.err, "not numeric") + Occurrences(r.err, "without elements"),
                      0u)
                << r.err;
        }
    }
}

}  // namespace
