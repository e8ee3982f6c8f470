// Every command under injected refusals: the engine's test switch
// (ZBL_REFUSE_BLOCK, membudget.h) refuses the k-th request a statement puts
// to the memory budget. Each call of the hostile tables runs with k = 1, 2,
// 3, ... until a run makes fewer than k requests; every run must answer
// "No memory" or exactly what the call answers without a refusal, and the
// next statement must be served, and a run that answers "No memory" must
// leave every variable of the session as it was. The calls cover the command
// table and the grammar table (every operator spelling and statement form):
// a command, operator or grammar action without a call fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grammar_calls.h"
#include "harness.h"
#include "hostile_calls.h"

namespace {

// Commands that are not called, with the reason.
const std::map<std::string, std::string> kNotCalled = {};

// The value put in a call's marked place (@): a factor of 1 where the call
// multiplies it into valid data, else the command's valid argument.
const std::map<std::string, std::string> kValidArgument = {
    {"inv", "m33"},
    {"det", "m33"},
    {"ludecomp", "m33"},
    {"eigsm", "m33"},
    {"eiggn", "m33"},
    {"svd", "m33"},
    {"chold", "m33"},
    {"qr", "m33"},
    {"qrmat", "m33"},
    {"cov", "m33"},
    {"mseq", "1"},
    {"aseq", "1"},
    {"grid", "2"},
    {"matrix", "3|2"},
    {"zeros", "3|2"},
    {"reshape", "4|2"},
    {"uniform", "4"},
    {"normal", "4"},
    {"randomize", "7"},
    {"knn", "2"},
    {"mknn", "2"},
    {"sknn", "2"},
    {"bindata", "1"},
    {"fft", "x8"},
    {"invfft", "x8"},
    {"fwt", "x8"},
    {"invfwt", "x8"},
    {"fwtin", "x8"},
    {"invfwtin", "x8"},
    {"fwtinshift", "x8"},
    {"dwt", "x8"},
    {"invdwt", "x8"},
    {"genar", "matrix(5) * 0"},
    {"rmed", "3"},
    {"lowess", "0.5"},
    {"locpol", "x5"},
    {"locpoldis", "y5"},
    {"sker", "x5"},
    {"spline", "x5"},
    {"kmeans", "1|1|2|2|2"},
    {"agglom", "1|3|2|4|5|6"},
    {"cartsplit", "x5"},
    {"tree", "1|2|3"},
    {"nelmin", "-1.2 | 1"},
    {"bfgs", "-1.2 | 1"},
    {"simpsonint", "1"},
    {"nninit", "(2~3~0.5)|(1~2~0.5)"},
    {"nnvisu", "2|2|1"},
    {"nnrdovm", "9|200|0"},
    {"nnrtest", "4|1"},
    {"contour2", "sq4"},
    {"contour3", "cube"},
    {"atan2", "x5"},
};

// The four calls whose refused blocks ended the engine, each with its set-up.
const char* const kRefusedBefore[] = {
    "g = matrix(10)\ninfo()",
    "bq = (1:1200) / 1200\ncartsplit(bq, bq, 1)",
    "bl = list(x5, tx, m33, x8, 1, 2, 3, 4)\nnames(bl)",
    "bc = (1:4096) / 4096\nbw = reshape(1:2048, 64|32)\nbt = string(\"%g\", 1:200)\n"
    "bl = list(bc, list(bw, bt))\nconv(bl, bl, bl, bl)",
};

// Calls whose refused result was once assigned all the same, or that change
// a variable in place: each must leave its variables as they were.
const char* const kAssigned[] = {
    "r = 5\nr = getenv()",
    "l = list(1, 2)\nappend(l, 3)",
    "l = list(1, 2)\nappend(l, 1:3)",
    "l = list(1, 2)\ninsert(l, 1, 9)",
    "l = list(1, 2)\ndelete(l, 1)",
    "r = 5\nr = list(x5, tx, m33)",
    "r = 5\nr = string(\"t%g\", x5)",
};

// The command a call line names: the first name followed by "(" ("#(" is
// the command "##", as the scanner reads it).
std::string CommandOf(const std::string& line) {
    std::size_t open = line.find('(');
    std::size_t start = line.rfind(' ', open);
    start = start == std::string::npos ? 0 : start + 1;
    std::string name = line.substr(start, open - start);
    return name == "#" ? "##" : name;
}

struct Call {
    std::string command;  // empty for a row of the grammar table
    std::string prepare;  // run first, without refusals
    std::string call;     // one statement
};

Call MakeCall(const std::string& text) {
    const std::size_t last = text.rfind('\n');
    Call c;
    c.prepare = last == std::string::npos ? "" : text.substr(0, last + 1);
    c.call = last == std::string::npos ? text : text.substr(last + 1);
    c.command = CommandOf(c.call);
    return c;
}

std::vector<Call> AllCalls() {
    std::vector<Call> calls;
    for (const char* text : zble2e::kCalls) {
        std::string call = text;
        const std::string command = CommandOf(call);
        const auto valid = kValidArgument.find(command);
        for (std::size_t at; (at = call.find('@')) != std::string::npos;) {
            const bool factor = at >= 2 && call.compare(at - 2, 2, "* ") == 0;
            call.replace(at, 1,
                         factor                          ? "1"
                         : valid != kValidArgument.end() ? "(" + valid->second + ")"
                                                         : "x5");
        }
        calls.push_back(MakeCall(call));
    }
    for (const char* text : zble2e::kMoreCalls) calls.push_back(MakeCall(text));
    for (const char* text : kRefusedBefore) calls.push_back(MakeCall(text));
    for (const char* text : kAssigned) calls.push_back(MakeCall(text));
    for (const zble2e::GrammarCall& g : zble2e::kGrammarCalls) {
        calls.push_back(
            Call{"", g.setup[0] != '\0' ? std::string(g.setup) + "\n" : "", g.statement});
    }
    return calls;
}

TEST(OomInjectionE2E, EveryCommandHasACall) {
    std::set<std::string> called;
    for (const Call& c : AllCalls()) called.insert(c.command);
    for (const std::string& name : zble2e::CommandNames()) {
        EXPECT_TRUE(called.contains(name) || kNotCalled.contains(name))
            << "command " << name << " has no call in the hostile tables";
    }
}

TEST(OomInjectionE2E, EveryOperatorAndStatementFormHasACall) {
    for (const std::string& missing : zble2e::GrammarCoverage(ZBL_GRAMMAR_FILE))
        ADD_FAILURE() << missing << " has no row in the grammar table";
}

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.output() + t.error()).find("No memory") != std::string::npos;
}

constexpr int kShards = 16;
// A call that makes more requests than this is cut short (a fault of its own).
constexpr int kMaxK = 20000;
// Calls that make hundreds of requests or more: every shard runs them,
// each refusing every kShards-th request, so that no shard holds most of the
// work. Any other call is run by one shard alone, and one that makes more
// than kMostUnspread requests fails the test until it is listed here.
const std::set<std::string> kSpread = {
    "cartsplit(bq, bq, 1)",
    "nelmin((-1.2 | 1), \"rosen\", 200, 1e-8)",
    "nelmin((-1.2 | 1) * 1, \"rosen\", 200, 1e-8)",
    "bfgs((-1.2 | 1), \"rosen\", \"rosengrad\", 100)",
    "bfgs((-1.2 | 1) * 1, \"rosen\", \"rosengrad\", 100)",
    "simpsonint(\"sq\", (1), 1, 100)",
    "simpsonint(\"sq\", 0, (1), 100)",
};
constexpr long kMostUnspread = 300;

// One engine with the switch armed; the file names k for each statement and
// gets the count of requests back when a statement with k > 0 ends.
class Injected {
  public:
    Injected() { Start(); }
    bool ok() const { return s_ != nullptr && s_->ok(); }
    zble2e::Session& session() { return *s_; }

    void SetK(int k) { std::ofstream(file_) << k << "\n"; }
    // The requests the last statement with k > 0 made.
    long Requests() {
        std::ifstream in(file_);
        long k = -1, n = -1;
        in >> k >> n;
        return n;
    }
    void Start() {
        zble2e::Settings settings;
        settings.files[zble2e::kMoreFileName] = zble2e::kMoreFileText;
        settings.files[zble2e::kMoreScriptName] = zble2e::kMoreScriptText;
        settings.timeoutMs = 60000;
        // The engine inherits the variable; the file is the session's own.
        file_ = std::string(::testing::TempDir()) + "zbl_refuse_" + std::to_string(::getpid()) +
                "_" + std::to_string(starts_++);
        SetK(0);
        ::setenv("ZBL_REFUSE_BLOCK", file_.c_str(), 1);
        s_.reset();
        s_ = std::make_unique<zble2e::Session>(settings);
        ::unsetenv("ZBL_REFUSE_BLOCK");
        if (!s_->ok()) return;
        zble2e::Script(*s_, zble2e::kSetUp);
        zble2e::Script(*s_, zble2e::kMoreSetUp);
        zble2e::Script(*s_, zble2e::kGrammarSetUp);
    }
    ~Injected() { std::remove(file_.c_str()); }

  private:
    std::unique_ptr<zble2e::Session> s_;
    std::string file_;
    int starts_ = 0;
};

class OomInjectionE2E : public ::testing::TestWithParam<int> {};

TEST_P(OomInjectionE2E, EveryRefusalEndsInNoMemoryOrTheFullResult) {
    const int shard = GetParam();
    const std::vector<Call> calls = AllCalls();
    Injected e;
    ASSERT_TRUE(e.ok());
    long runs = 0, deaths = 0, compared = 0, differences = 0;
    std::set<std::string> spreadSeen;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const bool spread = kSpread.contains(c.call);
        if (!spread && i % kShards != static_cast<std::size_t>(shard)) continue;
        if (spread) spreadSeen.insert(c.call);
        SCOPED_TRACE(c.prepare + c.call);
        long requests = 0;
        auto run = [&](int k) {
            e.SetK(0);
            e.session().run("randomize(1)\n" + c.prepare);
            e.SetK(k);
            // The engine sets k back to 0 as the call ends.
            zblclient::Transcript t = e.session().run(c.call + "\n");
            requests = e.Requests();
            return t;
        };
        const zblclient::Transcript want = run(0);
        ASSERT_TRUE(want.completed) << want.describe();
        // The variables as a refused call must leave them: those after the
        // set-up, with what the call assigned when it was served.
        e.SetK(0);
        e.session().run("randomize(1)\n" + c.prepare);
        const std::string before = zble2e::PrintedVariables(e.session());
        const int step = spread ? kShards : 1;
        for (int k = spread ? 1 + shard : 1; k <= kMaxK; k += step) {
            ++runs;
            const zblclient::Transcript got = run(k);
            if (!got.completed) {
                ++deaths;
                ADD_FAILURE() << "refusing request " << k << " ended the engine\n"
                              << got.describe() << e.session().engine().stderrText();
                e.Start();
                ASSERT_TRUE(e.ok());
                break;
            }
            const bool same = got.output() == want.output() && got.error() == want.error();
            EXPECT_TRUE(same || SaysNoMemory(got))
                << "refusing request " << k << " gave neither No memory nor the result\n"
                << "got:\n"
                << got.describe() << "want:\n"
                << want.describe();
            if (!same && SaysNoMemory(got)) {
                ++compared;
                const std::string after = zble2e::PrintedVariables(e.session());
                if (after != before) ++differences;
                EXPECT_EQ(after, before) << "refusing request " << k << " changed a variable\n"
                                         << got.describe();
            }
            const zblclient::Transcript next = e.session().run("1 + 1\n");
            EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2))
                << "after refusing request " << k << "\n"
                << next.describe();
            if (!next.completed) {
                e.Start();
                ASSERT_TRUE(e.ok());
                break;
            }
            if (requests < k || !(same || SaysNoMemory(got))) break;
            EXPECT_LT(k, kMaxK) << "more requests than the test runs";
        }
        EXPECT_TRUE(spread || requests <= kMostUnspread)
            << "the call makes " << requests << " requests: list it in kSpread";
    }
    EXPECT_EQ(spreadSeen.size(), kSpread.size()) << "a call of kSpread is in no table";
    std::printf(
        "shard %d: %ld runs with a refused request, %ld engine deaths, %ld refused runs with "
        "the variables compared, %ld with a difference\n",
        shard, runs, deaths, compared, differences);
}

INSTANTIATE_TEST_SUITE_P(Shards, OomInjectionE2E, ::testing::Range(0, kShards));

}  // namespace
