// Work areas under the memory budget: for every command of the hostile table,
// at the smallest budget under which its call succeeds, the engine's peak
// resident memory stays within that budget plus the idle engine's own
// (baseline) plus a small margin. A work area that a kernel takes beside the
// budget (a vector, a copy, a scratch block) shows as the excess: the
// arguments are a few MB, so an area the size of one of them is beyond the
// margin.
//
// Each command gets one call: its first call in the hostile table with the
// marked places filled by a large valid form, or a call of its own below
// where that is no valid call. Every call must succeed under a generous
// budget, so a command added to the hostile table is measured or fails here.
// The set-up runs as a text of its own: when its own peak (temporaries of
// the interpreter, kept by the allocator after their release) is above the
// budget, the call is held to that peak instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_calls.h"

namespace {

// The order of the square forms of the O(n^3) kernels. The sanitizer build
// (debug code, checked accesses) runs them fifty to a hundred times slower
// and holds only its one generous run to a loose bound: smaller squares.
#if defined(ZBL_SANITIZED_PROGRAMS)
#define ZBL_SQUARE(release, sanitizer) #sanitizer
#else
#define ZBL_SQUARE(release, sanitizer) #release
#endif

// Large valid forms, each defined only for the calls that name it.
const std::map<std::string, std::string> kForms = {
    {"bc", "bc = uniform(1000000)\n"},                                             // 8 MB column
    {"bs", "bs = uniform(" ZBL_SQUARE(700, 200) ", " ZBL_SQUARE(700, 200) ")\n"},  // 3.9 MB
    {"bq", "bq = uniform(4000)\n"},    // for work quadratic in the rows
    {"bh", "bh = uniform(500000)\n"},  // for the smoothers' sorted copies
    {"bl", "bl = uniform(250000)\n"},
    {"bo", "bo = matrix(500000)\n"},
    {"bp", "bp = uniform(1048576)\n"},  // 8 MB column of 2^20 rows
    {"bt", "bt = uniform(1024, 1024)\n"},
    {"bk", "bk = floor(uniform(1000000) * 3) + 1\n"},
    {"bf", "bf = fwt(uniform(1048576), 2, d4)\n"},
    {"bw", "bw = fwtin(uniform(1048576), 2, h)\n"},
    {"bm", "bm = uniform(" ZBL_SQUARE(500, 150) ", " ZBL_SQUARE(500, 150) ")\n"},
    {"bn",
     "bn = uniform(" ZBL_SQUARE(600, 200) ", " ZBL_SQUARE(600, 200) ")\nbn = bn + trans(bn)\n"},
    {"ag", "ag = agglom(uniform(4000), \"SINGLE\", 2)\n"},
    {"ssq", "proc(f) = ssq(x)\n  f = sum(x .* x)\nendp\nproc(g) = ssqgrad(x)\n  g = 2 * x\nendp\n"},
    {"c2",
     "gg = grid(0|0, 0.001|0.001, 1000|1000)\n"
     "c2 = (gg[,2] ~ gg[,1]) ~ sin(3 * gg[,1]) .* cos(3 * gg[,2])\nfree(gg)\n"},
    {"c3",
     "g3 = grid(0|0|0, 0.01|0.01|0.01, 100|100|100)\n"
     "c3 = (g3[,3] ~ g3[,2] ~ g3[,1]) ~ sin(3 * g3[,1]) .* cos(3 * g3[,2]) + g3[,3]\n"
     "free(g3)\n"},
};

// The form put in the marked places of a command's first hostile call.
const std::set<std::string> kSquareCommands = {"inv", "det",   "ludecomp", "svd",
                                               "qr",  "qrmat", "cov",      "chold"};
const std::set<std::string> kQuadraticCommands = {"mknn", "distance"};

// Commands whose first hostile call holds no valid call of a large form.
struct OwnCall {
    const char* command;
    const char* statement;
    const char* forms;  // names of kForms, separated by blanks
};
const OwnCall kOwnCalls[] = {
    {"eigsm", "r = eigsm(bn)", "bn"},
    {"eiggn", "r = eiggn(bm)", "bm"},
    {"diag", "r = diag(uniform(1000))", ""},
    {"mseq", "r = mseq(1, 1000000, 1)", ""},
    {"aseq", "r = aseq(1, 1000000, 0.5)", ""},
    {"index", "r = index(bc, floor(bc * 999999) + 1)", "bc"},
    {"grid", "r = grid(0, 1, 1000000)", ""},
    {"knn", "r = knn(bc, 1)", "bc"},
    {"sknn", "r = sknn(bh, bh, 3)", "bh"},
    {"mknn", "r = mknn(bc, 2, bq[1:10])", "bc bq"},
    {"rmed", "r = rmed(bc, 400001)", "bc"},
    {"conv", "r = conv(floor(1000 * (bc ~ bc)), bc, floor(30 * uniform(30, 2)), uniform(30))",
     "bc"},
    {"matrix", "r = matrix(1000000)", ""},
    {"zeros", "r = zeros(1000000)", ""},
    {"reshape", "r = reshape(bc, 1000|1000)", "bc"},
    {"uniform", "r = uniform(1000000)", ""},
    {"normal", "r = normal(1000000)", ""},
    {"randomize", "randomize(7)", ""},
    {"fft", "r = fft(bp ~ bp)", "bp"},
    {"invfft", "r = invfft(bp ~ bp)", "bp"},
    {"fwt", "r = fwt(bp, 2, d4)", "bp"},
    {"invfwt", "r = invfwt(bf.fwtb, bf.fwta, 1048576, 2, d4)", "bf"},
    {"fwtin", "r = fwtin(bp, 2, h)", "bp"},
    {"invfwtin", "r = invfwtin(bw, 2, h)", "bw"},
    {"fwtinshift", "r = fwtinshift(bw, 2 | 0)", "bw"},
    {"fwt2", "r = fwt2(bt, 1, h, 0)", "bt"},
    {"invfwt2", "r = invfwt2(bt, 1, h, 0)", "bt"},
    {"dwt", "r = dwt(bp, 1, h)", "bp"},
    {"invdwt", "r = invdwt(bp, 1, h)", "bp"},
    {"l1line", "r = l1line(bc, bc)", "bc"},
    {"lowess", "r = lowess(bl, bl, 0.001)", "bl"},
    {"locpol", "r = locpol(bh, bq, bh, 0.001, 0)", "bh bq"},
    {"locpoldis", "r = locpoldis(bh, bq, bh, 0.001, 1)", "bh bq"},
    {"sker", "r = sker(bh, 0.0001, \"epa\", bo)", "bh bo"},
    {"spline", "r = spline(bh, bh, bh, 0.5)", "bh"},
    {"kmeans", "r = kmeans(bc, bk)", "bc bk"},
    {"cartsplit", "r = cartsplit(bq, bq, 1)", "bq"},
    {"tree", "r = tree(ag.g[,1], 0)", "ag"},
    {"agglom", "r = agglom(bc, \"SINGLE\", 2)", "bc"},
    {"nelmin", "r = nelmin(1:1000, \"rosen\", 200, 1e-8)", ""},
    {"bfgs", "r = bfgs(1:1000, \"ssq\", \"ssqgrad\", 100)", "ssq"},
    {"simpsonint", "r = simpsonint(\"sq\", 0, 1, 100000)", ""},
    {"nninit", "r = nninit((2~3~0.5)|(1~2~0.5), uniform(500000, 2))", ""},
    {"nnvisu", "r = nnvisu((1~2~3)|(1~3~4)|(2~3~5), uniform(50000, 2))", ""},
    {"nnrdovm", "r = nnrdovm(9|200|0, w0)", ""},
    {"nnrtest", "r = nnrtest(500000|1, uniform(500000, 2), w0)", ""},
    {"nnrsettrain", "nnrsettrain(500000, uniform(500000, 3), matrix(500000))", ""},
    {"contour2", "r = contour2(c2, 0.5)", "c2"},
    {"contour3", "r = contour3(c3, 1.5)", "c3"},
};

struct Row {
    std::string command, setup, statement;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.statement;
}

std::string CommandOf(const std::string& call) {
    return call.substr(0, call.find('('));
}

// One row per command of the hostile table, in the table's order.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    std::set<std::string> seen;
    for (const char* c : zble2e::kCalls) {
        std::string call = c;
        const std::string command = CommandOf(call);
        if (!seen.insert(command).second) continue;
        std::string forms, statement;
        bool own = false;
        for (const OwnCall& o : kOwnCalls) {
            if (command == o.command) {
                statement = o.statement;
                forms = o.forms;
                own = true;
            }
        }
        if (!own) {
            forms = kSquareCommands.contains(command)      ? "bs"
                    : kQuadraticCommands.contains(command) ? "bq"
                                                           : "bc";
            for (std::size_t at = call.find('@'); at != std::string::npos; at = call.find('@', at))
                call.replace(at, 1, forms);
            statement = "r = " + call;
        }
        std::string setup = "randomize(7)\n";
        std::istringstream names(forms);
        for (std::string name; names >> name;) setup += kForms.at(name);
        rows.push_back({command, setup, statement});
    }
    return rows;
}

constexpr const char* kDone = "\"workarea done\"\n";

struct Probe {
    bool ran = false;        // the engine answered every text
    bool succeeded = false;  // set-up and call without an error
    long baselineMiB = -1;   // the peak after the common set-up
    long setUpPeakMiB = -1;  // the peak after the set-up
    long peakMiB = -1;       // the peak after the call
    std::string transcript;
};

// A fresh engine under the budget runs the common set-up (its peak is then
// the idle engine's own, the baseline), the row's set-up, then the
// statement.
Probe RunUnder(long budgetMiB, const std::string& setUp, const std::string& statement) {
    Probe p;
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(budgetMiB) + "\n";
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    if (!s.ok()) return p;
    const zblclient::Transcript common = s.run(zble2e::kSetUp);
    p.baselineMiB = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    const zblclient::Transcript first = s.run(setUp);
    p.setUpPeakMiB = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    const zblclient::Transcript t = s.run(statement + "\n" + kDone);
    p.peakMiB = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    p.ran = common.completed && first.completed && t.completed;
    p.succeeded = p.ran && !common.hasError() && !first.hasError() && !t.hasError() &&
                  t.output().find("workarea done") != std::string::npos;
    p.transcript = common.describe() + first.describe() + t.describe() + s.engine().stderrText();
    s.finish();
    return p;
}

// The largest peak the call may reach under the budget: the budget and the
// baseline, or the set-up's own peak (the interpreter's temporaries, held
// by the allocator after their release) when that is higher.
long AllowedFor(const Probe& p, long budget, long baseline) {
    return std::max(zble2e::AllowedPeakMiB(budget, baseline),
                    p.setUpPeakMiB + zble2e::kPeakMarginMiB);
}

class WorkareaE2E : public ::testing::TestWithParam<Row> {};

TEST_P(WorkareaE2E, PeakStaysWithinTheBudgetAndTheBaseline) {
    const Row& row = GetParam();
    // Under a generous budget the call must succeed: else it measures nothing.
    // Its engine's peak after the common set-up is the baseline.
    constexpr long kGenerous = 1024;
    const Probe generous = RunUnder(kGenerous, row.setup, row.statement);
    ASSERT_TRUE(generous.succeeded) << row.statement << "\n" << generous.transcript;
    const long baseline = generous.baselineMiB;
    ASSERT_GT(baseline, 0);
    EXPECT_LE(generous.peakMiB, AllowedFor(generous, kGenerous, baseline));
#if !defined(ZBL_SANITIZED_PROGRAMS)
    // The smallest budget (whole MiB) under which it succeeds; every probe on
    // the way is held to its own budget. What the engine held at the
    // generous run's peak beside the baseline is about what the call asks of
    // the budget: the search starts there and steps away from it by 1, 2,
    // 4, ... MiB until it brackets the smallest budget (a refusal below, a
    // success above; the generous run is the success of last resort), then
    // bisects the bracket. A work area taken beside the budget raises the
    // start above the smallest budget, and the steps go down past it.
    long low = 0, high = kGenerous;
    Probe atHigh = generous;
    long worstExcess =
        generous.peakMiB - AllowedFor(generous, kGenerous, baseline) + zble2e::kPeakMarginMiB;
    const auto probe = [&](long budget) {
        const Probe p = RunUnder(budget, row.setup, row.statement);
        EXPECT_TRUE(p.ran) << row.statement << " under " << budget << " MiB\n" << p.transcript;
        EXPECT_LE(p.peakMiB, AllowedFor(p, budget, baseline))
            << row.statement << " under " << budget << " MiB (baseline " << baseline
            << " MiB, set-up peak " << p.setUpPeakMiB << " MiB)";
        worstExcess = std::max(
            worstExcess, p.peakMiB - AllowedFor(p, budget, baseline) + zble2e::kPeakMarginMiB);
        if (p.succeeded) {
            high = budget;
            atHigh = p;
        } else {
            low = budget;
        }
        return p.ran;
    };
    const long start = std::clamp(generous.peakMiB - baseline, 1L, kGenerous - 1);
    if (!probe(start)) return;
    const bool startSucceeded = high == start;
    for (long step = 1; high - low > 1; step *= 2) {
        const long next = startSucceeded ? start - step : start + step;
        if (next <= low || next >= high) break;
        if (!probe(next)) return;
        if (startSucceeded ? high == next : low == next) continue;
        break;
    }
    while (high - low > 1) {
        if (!probe((low + high) / 2)) return;
    }
    // A call that the budget refuses at twice its generous peak asks the
    // budget for far more than it uses.
    EXPECT_LE(high, 2 * generous.peakMiB + 16)
        << row.statement << " refused under " << 2 * generous.peakMiB + 16 << " MiB";
    std::printf(
        "%s: smallest budget %ld MiB (searched from %ld), peak %ld MiB, baseline %ld MiB, "
        "excess %ld MiB\n",
        row.command.c_str(), high, start, atHigh.peakMiB, baseline, worstExcess);
#endif
}

INSTANTIATE_TEST_SUITE_P(Commands, WorkareaE2E, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return info.param.command;
                         });

}  // namespace
