// cartsplit's tree under the memory budget: its outputs (the nodes, the
// split values, up to n per level for a categorical column, and the split
// labels' texts) grow with the tree, beyond any bound per observation. At
// every budget the call either succeeds or answers "No memory", the engine's
// peak resident memory stays within the budget plus the idle engine's own
// plus a small margin, and the next statement is served.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "harness.h"

namespace {

// Distinct values: a categorical split holds every value of its node.
constexpr const char* kSetUp = "randomize(1)\nx = uniform(100000)\ny = uniform(100000)\nw = 1\n";

struct Row {
    const char* call;
    long budgetMiB;
    bool succeeds;  // a generous budget: the call must succeed there
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.call << " under " << row.budgetMiB << " MiB";
}

// The budgets run up to where each call succeeds (about 165 MiB and 130 MiB
// at the peak), so that the refusal falls on the work areas, the tree's
// outputs and the result's labels in turn; just above the work areas' own
// need the outputs used to grow far past the budget.
const Row kRows[] = {
    {"r = cartsplit(x, y, 0)", 30, false},  {"r = cartsplit(x, y, 0)", 38, false},
    {"r = cartsplit(x, y, 0)", 48, false},  {"r = cartsplit(x, y, 0)", 96, false},
    {"r = cartsplit(x, y, 0)", 144, false}, {"r = cartsplit(x, y, 0)", 160, false},
    {"r = cartsplit(x, y, 0)", 1024, true}, {"r = cartsplit(x, y, 1)", 30, false},
    {"r = cartsplit(x, y, 1)", 34, false},  {"r = cartsplit(x, y, 1)", 48, false},
    {"r = cartsplit(x, y, 1)", 96, false},  {"r = cartsplit(x, y, 1)", 128, false},
    {"r = cartsplit(x, y, 1)", 1024, true},
};

class TreeBudgetE2E : public ::testing::TestWithParam<Row> {};

TEST_P(TreeBudgetE2E, NoMemoryOrTheTreeWithinTheBudget) {
    const Row& row = GetParam();
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(row.budgetMiB) + "\n";
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    // The set-up's data fit every budget of the table: the engine's peak
    // after it is the idle engine's own, the baseline.
    const zblclient::Transcript setUp = zble2e::Script(s, kSetUp);
    ASSERT_FALSE(setUp.hasError()) << setUp.describe();
    const long baseline = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    ASSERT_GT(baseline, 0);
    const zblclient::Transcript t = s.run(std::string(row.call) + "\n");
    ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
    const bool noMemory = (t.output() + t.error()).find("No memory") != std::string::npos;
    if (row.succeeds) {
        EXPECT_FALSE(t.hasError()) << t.describe();
    } else {
        EXPECT_TRUE(!t.hasError() || noMemory) << t.describe();
    }
    const long peak = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    EXPECT_LE(peak, zble2e::AllowedPeakMiB(row.budgetMiB, baseline))
        << "baseline " << baseline << " MiB, " << (noMemory ? "refused" : "succeeded");
    std::printf("%s under %ld MiB: %s, peak %ld MiB, baseline %ld MiB\n", row.call, row.budgetMiB,
                noMemory ? "No memory" : "succeeded", peak, baseline);
    const zblclient::Transcript next =
        zble2e::Script(s, std::string(noMemory ? "" : "free(r)\n") + "w = 2\n1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Budgets, TreeBudgetE2E, ::testing::ValuesIn(kRows));

}  // namespace
