// Reading data files under the memory budget: the readers collect a file's
// entries in blocks that grow with the file and then make the result's
// blocks; every one of them is asked of the budget. Under a budget too small
// for the file the call answers "No memory", under a larger one it succeeds;
// either way the engine's peak resident memory stays within the budget plus
// the idle engine's own plus a small margin, and the next statement is
// served.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "harness.h"

namespace {

// 2,000,000 fields of few distinct texts (the string store holds each once,
// so the entries' own blocks are what grows), and 1,000,000 numbers.
std::string Repeated(const std::string& line, int times) {
    std::string s;
    s.reserve(line.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

struct Row {
    const char* call;
    long budgetMiB;
    bool refused;  // the call must answer "No memory" (else it must succeed)
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.call << " under " << row.budgetMiB << " MiB";
}

const Row kRows[] = {
    {"r = readascii(\"fields.txt\", \" \")", 12, true},
    {"r = readascii(\"fields.txt\", \" \")", 24, true},
    {"r = readascii(\"fields.txt\", \" \")", 64, false},
    {"r = read(\"numbers.txt\")", 6, true},
    {"r = read(\"numbers.txt\")", 12, true},
    {"r = read(\"numbers.txt\")", 64, false},
};

zble2e::Settings SettingsUnder(long budgetMiB) {
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(budgetMiB) + "\n";
    settings.timeoutMs = 60000;
    settings.files["fields.txt"] = Repeated("1 22 x 4.5 7 8 9 10\n", 250000);
    settings.files["numbers.txt"] = Repeated("1 2 3 4 5 6 7 8\n", 125000);
    return settings;
}

long BaselineMiB() {
    static const long baseline = zble2e::PeakMiBAfter(SettingsUnder(1024), "w = 1\n");
    return baseline;
}

class ReadBudgetE2E : public ::testing::TestWithParam<Row> {};

TEST_P(ReadBudgetE2E, NoMemoryOrTheDataWithinTheBudget) {
    const Row& row = GetParam();
    const long baseline = BaselineMiB();
    ASSERT_GT(baseline, 0);
    zble2e::Session s(SettingsUnder(row.budgetMiB));
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, "w = 1\n");
    const zblclient::Transcript t = s.run(std::string(row.call) + "\n");
    ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
    const bool noMemory = (t.output() + t.error()).find("No memory") != std::string::npos;
    if (row.refused && !zble2e::kSanitizerBuild) {
        EXPECT_TRUE(noMemory) << t.describe();
    } else if (!row.refused) {
        EXPECT_FALSE(t.hasError()) << t.describe();
    } else {
        EXPECT_TRUE(!t.hasError() || noMemory) << t.describe();
    }
    const long peak = zble2e::PeakResidentKbOfEngineIn(s.dir()) / 1024;
    EXPECT_LE(peak, zble2e::AllowedPeakMiB(row.budgetMiB, baseline))
        << "baseline " << baseline << " MiB";
    std::printf("%s under %ld MiB: %s, peak %ld MiB, baseline %ld MiB\n", row.call, row.budgetMiB,
                noMemory ? "No memory" : "succeeded", peak, baseline);
    if (!noMemory) {
        const zblclient::Transcript rows = zble2e::Script(s, "rows(r)\n");
        EXPECT_EQ(rows.output(), zble2e::Scalar("rows", std::string(row.call).find("readascii") !=
                                                                std::string::npos
                                                            ? 2250000
                                                            : 125000))
            << rows.describe();
    }
    const zblclient::Transcript next = zble2e::Script(s, "w = 2\n1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Budgets, ReadBudgetE2E, ::testing::ValuesIn(kRows));

}  // namespace
