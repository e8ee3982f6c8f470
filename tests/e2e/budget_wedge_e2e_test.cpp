// Blocks that grow with the input or the data are asked of the memory
// budget, so that none of them leaves the budget too full for the next
// script's text: after each case the session still serves free and 1 + 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

bool SaysNoMemory(const zblclient::Transcript& t) {
    return (t.output() + t.error()).find("No memory") != std::string::npos;
}

struct Wedge {
    const char* name;
    int maxmemory;  // MiB
    // The scripts, run in order; each may be refused. Made when the case
    // runs: a table of texts would be built, and copied by the test
    // registry, at the start of every process of the suite (9 MB here).
    std::vector<std::string> (*scripts)();
    const char* freed;  // the variable freed afterwards
};

// A script text of one comment line of the given size.
std::string CommentLine(std::size_t bytes) {
    return "; " + std::string(bytes, 'c') + "\n";
}

// One script of n assignments to new names of the given length.
std::string NewNames(int n, std::size_t length = 100) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string name = "v" + std::to_string(i);
        name += std::string(length - name.size(), 'q');
        text += name + " = 1\n";
    }
    return text;
}

const Wedge kWedges[] = {
    // The product's packing space of every worker thread; a refused product
    // stores no r, so the operand is what is freed.
    {"product_64", 64,
     [] {
         return std::vector<std::string>{"x = uniform(2000, 2000)\n", "r = x * x\n"};
     },
     "x"},
    {"product_8", 8,
     [] {
         return std::vector<std::string>{"x = uniform(600, 600)\n", "r = x * x\n"};
     },
     "x"},
    {"tproduct_8", 8,
     [] {
         return std::vector<std::string>{"x = uniform(600, 600)\n", "r = x' * x\n"};
     },
     "x"},
    // A script text longer than the budget.
    {"long_text", 8,
     [] {
         return std::vector<std::string>{"g = 1\n", CommentLine(9 << 20)};
     },
     "g"},
    // The new names of a refused script.
    {"refused_names", 8,
     [] {
         return std::vector<std::string>{"g = 1\nfree(g)\ng = matrix(1000000)\n", NewNames(2000)};
     },
     "g"},
// The largest fill as the first statement of a fresh session.
#if defined(ZBL_SANITIZED_PROGRAMS)
    // The sanitizers' allocator counts other sizes: the fill stays well below
    // the top there (the normal build fills to the last element).
    {"fresh_top", 16, [] { return std::vector<std::string>{"g = matrix(1000000)\n"}; }, "g"},
#else
    {"fresh_top", 16, [] { return std::vector<std::string>{"g = matrix(2063869)\n"}; }, "g"},
#endif
};

class BudgetWedgeE2E : public ::testing::TestWithParam<Wedge> {};

TEST_P(BudgetWedgeE2E, TheSessionServesFreeAndOnePlusOneAfter) {
    const Wedge& w = GetParam();
    zble2e::Settings settings;
    settings.ini = "maxmemory=" + std::to_string(w.maxmemory) + "\n";
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    for (const std::string& script : w.scripts()) {
        const zblclient::Transcript t = s.run(script);
        ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        EXPECT_TRUE(!t.hasError() || SaysNoMemory(t)) << t.describe();
    }
    const zblclient::Transcript freed = zble2e::Script(s, std::string("free(") + w.freed + ")\n");
    EXPECT_FALSE(freed.hasError()) << freed.describe();
    const zblclient::Transcript next = zble2e::Script(s, "1 + 1\n");
    EXPECT_EQ(next.output(), zble2e::Scalar("_tmp", 2)) << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Wedges, BudgetWedgeE2E, ::testing::ValuesIn(kWedges),
                         [](const ::testing::TestParamInfo<Wedge>& info) {
                             return std::string(info.param.name);
                         });

// The largest fill (in elements, to 1024) that the session grants.
long LargestFill(zble2e::Session& s, long hi) {
    long lo = 0;
    while (hi - lo > 1024) {
        const long mid = (lo + hi) / 2;
        const zblclient::Transcript t =
            zble2e::Script(s, "g = 1\ng = matrix(" + std::to_string(mid) + ")\n");
        (t.hasError() ? hi : lo) = mid;
    }
    zble2e::Script(s, "g = 1\n");
    return lo;
}

// A product keeps nothing that a fill cannot have: the largest fill after
// one 2000 x 2000 product is within 2 MiB of a fresh session's.
TEST(BudgetWedgeE2E, AProductLeavesTheWholeBudgetToAFill) {
    zble2e::Settings settings;
    settings.ini = "maxmemory=64\n";
    settings.timeoutMs = 120000;
    constexpr long kAll = (64L << 20) / 8;
    long fresh = 0;
    {
        zble2e::Session s(settings);
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        fresh = LargestFill(s, kAll);
        EXPECT_EQ(s.finish(), 0);
    }
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    const zblclient::Transcript p =
        zble2e::Script(s, "x = uniform(2000, 2000)\nr = x * x\nfree(x)\nfree(r)\n");
    EXPECT_FALSE(p.hasError()) << p.describe();
    const long after = LargestFill(s, kAll);
    EXPECT_GT(after, fresh - (2L << 20) / 8)
        << "fresh " << fresh << ", after the product " << after;
    std::printf("largest fill under 64 MiB: fresh %ld, after a 2000 x 2000 product %ld elements\n",
                fresh, after);
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace

namespace {

// A refused script of new names, with room for its text and some of the
// names, not for all of them: the names that entered before the refusal go
// with it.
struct RefusedNames {
    const char* name;
    int count;           // new names, one assignment a line
    std::size_t length;  // characters a name
};

const RefusedNames kRefusedNames[] = {
    // 300 KB of text, about 100 KB of names before the refusal: each name
    // a block of its own.
    {"long_names", 60, 5000},
    // 250 KB of text, about 700 names of 200 characters before the refusal:
    // names share blocks, and the name table grows on the way.
    {"many_names", 1200, 200},
};

class RefusedNamesE2E : public ::testing::TestWithParam<RefusedNames> {};

// The largest fill after the refused script is the largest fill before it,
// and the names known before it (and none of its own) are still known.
TEST_P(RefusedNamesE2E, ARefusedScriptGivesBackItsNewNames) {
    const RefusedNames& r = GetParam();
    zble2e::Settings settings;
    settings.ini = "maxmemory=8\n";
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    constexpr long kAll = (8L << 20) / 8;
    zble2e::Script(s, "g = 1\nfree(g)\nkeep = 7\n");
    const long before = LargestFill(s, kAll);
    zble2e::Script(s, "g = matrix(" + std::to_string(before - 50000) + ")\n");
    const std::string names = NewNames(r.count, r.length);
    const zblclient::Transcript t = s.run(names);
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_TRUE(SaysNoMemory(t)) << t.describe();
    zble2e::Script(s, "free(g)\n");
    const long after = LargestFill(s, kAll);
    EXPECT_GE(after, before - 1024) << "before " << before << ", after " << after;
    std::printf("%s: largest fill under 8 MiB: %ld before the refused script, %ld after\n", r.name,
                before, after);
    // The table after the rollback: the old name is found, a name of the
    // refused script is new again and can be stored and read.
    const std::string first = names.substr(0, names.find(' '));
    const zblclient::Transcript known =
        zble2e::Script(s, "keep\n" + first + " = 3\n" + first + " + keep\n");
    EXPECT_EQ(known.output(), zble2e::Scalar("keep", 7) + zble2e::Scalar("_tmp", 10))
        << known.describe();
    EXPECT_EQ(s.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RefusedNamesE2E, ::testing::ValuesIn(kRefusedNames),
                         [](const ::testing::TestParamInfo<RefusedNames>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
