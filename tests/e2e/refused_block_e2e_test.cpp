// Commands under the memory budget (the setting maxmemory): a block the
// budget refuses is never written or read. The command records error 1
// "No memory", gives no result, and the session goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_calls.h"

namespace {

struct Refused {
    const char* name;
    int maxmemory;        // MiB
    const char* setup;    // fits the budget
    const char* refused;  // needs a block beyond it
};

// Each of these ended the engine with signal 11: the command went on after
// the budget refused one of its blocks and wrote through or read from it.
const Refused kRefused[] = {
    {"string", 40, "", "t = string(\"t%g\", 1:4000000)\n"},
    {"vec", 56, "a = 1:3000000\n", "vec(a, 1:3)\n"},
    {"l1line", 56, "a = reshape(1:2097152, #(8,8,8,8,8,8,8,1))\nb = a\n", "l1line(a, b)\n"},
    {"kmeans", 72, "a = 1:3000000\nb = a\nc = a\n", "kmeans(a, b, c)\n"},
    {"setmaskp_1", 64, "a = 1:1500000\n", "setmaskp(a, 1)\n"},
    {"setmaskp_2", 72, "a = 1:3000000\n", "setmaskp(a, 2)\n"},
};

class RefusedBlockE2E : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedBlockE2E, RecordsNoMemoryAndTheSessionGoesOn) {
    const Refused& r = GetParam();
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(r.maxmemory) + "\n";
    settings.timeoutMs = 60000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    if (*r.setup != '\0') zble2e::Script(s, r.setup);
    const zblclient::Transcript t = s.run(r.refused);
    ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
    EXPECT_NE((t.output() + t.error()).find("No memory"), std::string::npos) << t.describe();
    // The variable that setmaskp would have changed is left as it was.
    if (std::string(r.name).starts_with("setmaskp")) {
        const zblclient::Transcript a = zble2e::Script(s, "rows(a)\n");
        EXPECT_EQ(a.output(), zble2e::Scalar("rows", r.maxmemory == 64 ? 1500000 : 3000000))
            << a.describe();
    }
    const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(RefusedBlock, RefusedBlockE2E, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// ---- every command under a squeezed budget -----------------------------------
//
// The engine holds the call's arguments (tens of MB) and two fillers that
// take the rest of the budget: "big" (calibrated once) and "small" (sized to
// leave the call a chosen room). The rooms run from nothing to a few times
// the argument's size, so that the refusal falls on the copies of the
// arguments, on the result and on the work areas in turn.

constexpr int kSqueezeMiB = 96;

// Forms put in the marked place (@) of a call, defined once per engine:
//   bc a column of 10^6 numbers (8 MB), the representative argument;
//   bs a 300 x 300 matrix, for the commands of square matrices;
//   bq a column of 4000, for the commands whose work grows with the square
//      of the rows (their results and work areas are still tens of MB).
const char kForms[] =
    "bc = (1:1000000) / 1000000\n"
    "bs = reshape(1:90000, 300|300) / 90000 + 0\n"
    "bq = (1:4000) / 4000\n"
    "b8 = reshape(1:2097152, #(8,8,8,8,8,8,8,1))\n"
    "bk = floor(bc * 3) + 1\n";

struct Form {
    const char* name;  // variable of kForms
    double mib;        // its size
};
constexpr Form kColumn{"bc", 8.0}, kSquare{"bs", 0.7}, kQuadratic{"bq", 8.0};

const std::set<std::string> kSquareCommands = {"inv", "det",   "ludecomp", "eigsm", "eiggn",
                                               "svd", "chold", "qr",       "qrmat", "cov"};
const std::set<std::string> kQuadraticCommands = {
    "knn",       "mknn",      "sknn", "distance", "agglom", "lowess", "locpol", "sker",
    "locpoldis", "cartsplit", "tree", "spline",   "kmeans", "nelmin", "bfgs"};

// Calls whose marked place is a count, replaced by a call of the same size.
struct Whole {
    const char* command;
    const char* call;
};
const Whole kWholeCalls[] = {
    {"matrix", "matrix(1000000)"},
    {"zeros", "zeros(1000000)"},
    {"uniform", "uniform(1000000)"},
    {"normal", "normal(1000000)"},
    {"reshape", "reshape(bc, 1000|1000)"},
    {"aseq", "aseq(1, 1000000, 0.5)"},
    {"mseq", "mseq(1, 1000000, 1)"},
    {"grid", "grid(0, 1, 1000000)"},
    {"index", "index(bc, bk)"},
};

// Commands beyond the numerical table whose refused blocks ended the engine,
// and text and display commands of the same kind.
const char* const kMoreCalls[] = {
    "string(\"t%g\", bc)",
    "vec(bc, 1:3)",
    "setmaskp(bc, 1)",
    "setmaskp(bc, 2)",
    "l1line(b8, b8)",
    "kmeans(bc, bk, bk)",
    "strlen(string(\"%g\", bq))",
};

std::string CommandOf(const std::string& call) {
    return call.substr(0, call.find('('));
}

// One call per command of the hostile table: its first call, the marked
// places filled with the command's form.
std::vector<std::pair<std::string, Form>> SqueezeCalls() {
    std::vector<std::pair<std::string, Form>> calls;
    std::set<std::string> seen;
    for (const char* c : zble2e::kCalls) {
        std::string call = c;
        const std::string command = CommandOf(call);
        if (!seen.insert(command).second) continue;
        bool whole = false;
        for (const Whole& w : kWholeCalls) {
            if (command == w.command) {
                calls.emplace_back(w.call, kColumn);
                whole = true;
            }
        }
        if (whole) continue;
        const Form form = kSquareCommands.contains(command)      ? kSquare
                          : kQuadraticCommands.contains(command) ? kQuadratic
                                                                 : kColumn;
        for (std::size_t at = call.find('@'); at != std::string::npos; at = call.find('@', at))
            call.replace(at, 1, form.name);
        calls.emplace_back(call, form);
    }
    for (const char* c : kMoreCalls) calls.emplace_back(c, kColumn);
    return calls;
}

// Room left to the call, in multiples of its form's size; off the round
// multiples, since a result that fills the budget to the byte leaves no room
// for the text of the next script.
constexpr double kRoom[] = {0.0, 0.45, 1.45, 2.95};

class Squeeze {
  public:
    Squeeze() { Start(); }
    bool ok() const { return s_ != nullptr && s_->ok(); }
    int refused() const { return refused_; }
    // Ends the engine; its exit code (the sanitizer build's leak check
    // makes it nonzero when a refused call lost a block).
    int finish() { return s_->finish(); }

    // Runs the call with room MiB left; true when the engine answered and
    // runs the next script. Counts the calls refused for memory.
    bool Run(const std::string& call, double room, std::string* why) {
        const long elements = static_cast<long>(room * (1 << 20) / 8);
        Fits("r = 0\nsmall = 0\nsmall = matrix(" + std::to_string(small_ - elements) + ")\n");
        const zblclient::Transcript t = s_->run("r = " + call + "\n");
        const zblclient::Transcript probe =
            t.completed ? s_->run("r = 0\nsqueezeprobe = 1\n") : zblclient::Transcript{};
        refused_ += (t.output() + t.error()).find("No memory") != std::string::npos;
        if (t.completed && probe.completed) return true;
        *why = t.describe() + probe.describe() + s_->engine().stderrText();
        Start();
        return false;
    }

  private:
    bool Fits(const std::string& script) {
        const zblclient::Transcript t = s_->run(script);
        return t.completed && !t.hasError();
    }

    // The largest big filler (in steps of 64 KiB) that leaves room for the
    // small filler at its largest.
    void Calibrate() {
        small_ = static_cast<long>(kRoom[std::size(kRoom) - 1] * kColumn.mib * (1 << 20) / 8);
        Fits("small = matrix(" + std::to_string(small_) + ")\n");
        long lo = 0, hi = (long{kSqueezeMiB} << 20) / 8;
        while (hi - lo > 8192) {
            const long mid = (lo + hi) / 2;
            if (Fits("big = 0\nbig = matrix(" + std::to_string(mid) + ")\n"))
                lo = mid;
            else
                hi = mid;
        }
        Fits("big = 0\nbig = matrix(" + std::to_string(std::max(lo, 1L)) + ")\n");
    }

    void Start() {
        zble2e::Settings settings;
        settings.ini = "maxmemory=" + std::to_string(kSqueezeMiB) + "\n";
        settings.timeoutMs = 60000;
        s_ = std::make_unique<zble2e::Session>(settings);
        if (!s_->ok()) return;
        zble2e::Script(*s_, zble2e::kSetUp);
        zble2e::Script(*s_, kForms);
        Calibrate();
    }

    std::unique_ptr<zble2e::Session> s_;
    long small_ = 0;
    int refused_ = 0;
};

TEST(RefusedBlockE2E, EveryCommandSurvivesASqueezedBudget) {
    const auto calls = SqueezeCalls();
    const bool timing = std::getenv("ZBL_SQUEEZE_TIMES") != nullptr;
    Squeeze sq;
    ASSERT_TRUE(sq.ok());
    int runs = 0, deaths = 0;
    for (const auto& [call, form] : calls) {
        const auto start = std::chrono::steady_clock::now();
        for (const double room : kRoom) {
            ++runs;
            std::string why;
            if (!sq.Run(call, room * form.mib, &why)) {
                ++deaths;
                ADD_FAILURE() << call << " with " << room * form.mib << " MiB of room ended the "
                              << "engine\n"
                              << why;
            }
        }
        if (timing)
            std::printf(
                "%8.3f s  %s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                call.c_str());
    }
    std::printf(
        "squeezed budget: %zu calls x %zu rooms = %d runs, %d refused for memory, %d engine "
        "deaths\n",
        calls.size(), std::size(kRoom), runs, sq.refused(), deaths);
    EXPECT_EQ(sq.finish(), 0);
}

// ---- a full budget still runs a short script ---------------------------------

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.output() + t.error()).find("No memory") != std::string::npos;
}

// Once results have filled the budget, the next script's text and names must
// still be had: free and a plain assignment always run. The fwt result may
// fit or be refused; either way the user can free memory afterwards.
TEST(RefusedBlockE2E, AFullBudgetStillFreesMemory) {
    zble2e::Settings settings;
    settings.ini = "maxmemory=16\n";
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, zble2e::kSetUp);
    zble2e::Script(s, "bc = (1:131072) / 131072\nw = 1\n");
    zble2e::Script(s, "g = matrix(1750016)\n");
    const zblclient::Transcript fwt = zble2e::Script(s, "r = fwt(bc, 2, d4)\n");
    EXPECT_TRUE(!fwt.hasError() || SaysNoMemory(fwt)) << fwt.describe();
    std::vector<std::string> scripts = {"free(g)\n", "w = 3\n"};
    if (!SaysNoMemory(fwt)) scripts.push_back("free(r)\n");
    for (const std::string& script : scripts) {
        const zblclient::Transcript t = zble2e::Script(s, script);
        EXPECT_FALSE(t.hasError()) << script << t.describe();
    }
    const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// The same at every size of the filler near the largest that fits, in steps
// of 128 bytes: no size leaves the budget too full for free, an assignment
// of a number and 1 + 1.
TEST(RefusedBlockE2E, NoFillerLeavesTooLittleForAShortScript) {
    zble2e::Settings settings;
    settings.ini = "maxmemory=16\n";
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, "bc = (1:131072) / 131072\nw = 1\n");
    auto fits = [&](long n) {
        const zblclient::Transcript t =
            zble2e::Script(s, "g = 1\ng = matrix(" + std::to_string(n) + ")\n");
        return !t.hasError();
    };
    long lo = 1, hi = (16L << 20) / 8;
    while (hi - lo > 1) {
        const long mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    int refused = 0;
    for (long n = lo - 1024; n <= lo + 64; n += 16) {
        SCOPED_TRACE(n);
        zble2e::Script(s, "g = 1\n");
        const zblclient::Transcript fill =
            zble2e::Script(s, "g = matrix(" + std::to_string(n) + ")\n");
        refused += SaysNoMemory(fill) ? 1 : 0;
        for (const char* script : {"free(g)\n", "w = 3\n"}) {
            const zblclient::Transcript t = zble2e::Script(s, script);
            ASSERT_FALSE(t.hasError()) << script << t.describe();
        }
        const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
        ASSERT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    }
    // The window reaches past the largest filler.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(s.finish(), 0);
}

// The same at the top of a fresh session, where the fill is the first
// statement: nothing made after it (names, buffers met for the first time)
// may take the room of the next script. Each size runs in an engine of its
// own; the names of free and 1 + 1 are no new names.
TEST(RefusedBlockE2E, NoFirstFillLeavesTooLittleForAShortScript) {
    zble2e::Settings settings;
    settings.ini = "maxmemory=16\n";
    // Runs the fill first in a fresh engine; true when it was granted.
    auto firstFill = [&](long n) {
        zble2e::Session s(settings);
        EXPECT_TRUE(s.ok()) << s.engine().lastError();
        // g is known even when the fill is refused.
        const zblclient::Transcript fill =
            zble2e::Script(s, "g = 1\ng = matrix(" + std::to_string(n) + ")\n");
        const zblclient::Transcript freed = zble2e::Script(s, "free(g)\n");
        EXPECT_FALSE(freed.hasError()) << n << freed.describe();
        const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
        EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << n << next.describe();
        EXPECT_EQ(s.finish(), 0);
        return !SaysNoMemory(fill);
    };
    long lo = 1, hi = (16L << 20) / 8;
    while (hi - lo > 1) {
        const long mid = (lo + hi) / 2;
        (firstFill(mid) ? lo : hi) = mid;
    }
    int refused = 0;
    for (long n = lo - 256; n <= lo + 64; n += 16) refused += firstFill(n) ? 0 : 1;
    // The window reaches past the largest filler.
    EXPECT_GT(refused, 0);
}

}  // namespace
