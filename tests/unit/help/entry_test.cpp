// Help entries: the name order, entry and keyword insertion, the helpers for
// file names, and the run log's headings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helpentry.h"
#include "help_fixture.h"

namespace zbl::help {
namespace {

TEST(HelpNameOrder, Table) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"abc", "abcd", true}, {"abcd", "abc", false},  // a prefix sorts first
        {"Abc", "abc", false}, {"abc", "Abc", false},   // case alone decides nothing
        {"a b", "ab", true},                            // blank before a letter
        {"B", "a", false},     {"a", "B", true},        // letters by lower-case form
        {"_x", "a", true},     {"9", "a", true},
        {"Z", "9", false},     {"x-1", "x_1", true},  // '-' (45) before '_' (95)
        {"", "a", true},       {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameLess(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
    }
}

TEST(HelpNames, Helpers) {
    EXPECT_EQ(name2number("A"), "0A");
    EXPECT_TRUE(ismacro("lib/X.ZBL"));
    EXPECT_TRUE(ismacro("a.zbl"));
    EXPECT_FALSE(ismacro("zbl"));
    EXPECT_FALSE(ismacro("a.zbl2"));
    EXPECT_TRUE(ishelp2("x.HLP2"));
    EXPECT_FALSE(ishelp2("xhlp2"));
    EXPECT_FALSE(ishelp2("hlp2"));
}

std::unique_ptr<HelpEntry> Named(const char* name, const char* file) {
    auto e = std::make_unique<HelpEntry>();
    e->name = name;
    e->filename = file;
    return e;
}

TEST(HelpEntries, InsertionOrderAndNamelessRefused) {
    HelpRun run;
    for (auto [n, f] :
         {std::pair{"mean", "m1"}, {"Abs", "a"}, {"zeta", "z"}, {"mean", "m2"}, {"abs2", "a2"}}) {
        EXPECT_TRUE(run.InsertEntry(Named(n, f)));
    }
    EXPECT_FALSE(run.InsertEntry(std::make_unique<HelpEntry>()));  // no name
    std::string order;
    for (const auto& e : run.entries()) order += *e->filename + " ";
    // Of two equal names the later one stands first.
    EXPECT_EQ(order, "a a2 m2 m1 z ");
    EXPECT_EQ(*run.FindByName("mean")->filename, "m2");
    EXPECT_EQ(run.FindByName("Mean"), nullptr);
    run.DeleteAll();
    EXPECT_TRUE(run.entries().empty());
}

TEST(HelpEntries, KeywordsShareOneNodeRegardlessOfCase) {
    HelpRun run;
    run.InsertEntry(Named("a", "a"));
    run.InsertEntry(Named("b", "b"));
    HelpEntry* a = run.entries()[0].get();
    HelpEntry* b = run.entries()[1].get();
    run.InsertKeyword("Smoothing", a);
    run.InsertKeyword("kernel", b);
    run.InsertKeyword("SMOOTHING", b);
    run.InsertKeyword("smoothing", a);  // listed twice, counted twice
    run.InsertKeyword("density estimation", a);
    ASSERT_EQ(run.keywords().size(), 3u);
    EXPECT_EQ(run.keywords()[0].name, "density estimation");
    EXPECT_EQ(run.keywords()[1].name, "kernel");
    EXPECT_EQ(run.keywords()[2].name, "Smoothing");  // the first spelling seen
    EXPECT_EQ(run.keywords()[2].objects, (std::vector<HelpEntry*>{a, b, a}));
}

class HelpLog : public testing_help::HelpDirTest {};

TEST_F(HelpLog, HeadingsComeWithWarningsOnly) {
    HelpRun run;
    ASSERT_TRUE(run.OpenLog("makehelp.log"));
    run.Print(1, "  one\r\n");
    run.Print(2, "progress\r\n");  // drops the heading
    run.Print(1, "  two\r\n");
    run.Print(1, "  three\r\n");  // replaces the heading
    run.Print(0, "warning\r\n");
    run.Print(0, "second warning\r\n");
    EXPECT_TRUE(run.CloseLog());
    EXPECT_EQ(Slurp("makehelp.log"), "progress\r\n  three\r\nwarning\r\nsecond warning\r\n");
    EXPECT_FALSE(run.CloseLog());
}

}  // namespace
}  // namespace zbl::help
