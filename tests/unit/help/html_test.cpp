// HTML pages built from entries made in the test: see-also links to local
// help pages, link texts, the jump line of the letter pages and keyword
// separators.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "directory.h"
#include "help_fixture.h"
#include "helpconv.h"
#include "helptext.h"
#include "output_checks.h"

namespace zbl::help {
namespace {

namespace fs = std::filesystem;

class HelpHtml : public testing_help::HelpDirTest {
  protected:
    // The directory table outlives the test, so the slot is emptied here; otherwise later tests
    // would look up names in a directory that the base class is about to remove.
    void TearDown() override {
        z4dir[DirSlot(kGroupOut, kKindHelp)].clear();
        testing_help::HelpDirTest::TearDown();
    }
    // Uses the name as file name too, so the page of "aa" is aa.html. The returned reference
    // points to the object the run now owns and is valid only as long as the run keeps the entry.
    HelpEntry& Add(HelpRun& run, const std::string& name, const char* seealso = nullptr) {
        auto e = std::make_unique<HelpEntry>();
        e->name = name;
        e->filename = name;
        if (seealso != nullptr) {
            e->seealsotext = seealso;
            // The link count is kept apart from the text, so the two must be set together.
            e->nseealso = numberoflinks(seealso);
        }
        // Taken before the move, which leaves e empty.
        HelpEntry* p = e.get();
        run.InsertEntry(std::move(e));
        return *p;
    }
};

TEST_F(HelpHtml, UnresolvedSeeAlsoLinksOnlyToLocalPages) {
    Put("localhelp/var.html", "<HTML></HTML>\n");
    z4dir[DirSlot(kGroupOut, kKindHelp)].paths = {(dir_ / "localhelp").string()};
    HelpRun run;
    // Neither name is an entry of this run, so linkall cannot resolve them; only "var" has a page
    // in the local help directory.
    HelpEntry& e = Add(run, "mean", "var, sd");
    linkall(run);
    const std::string local = "<A HREF=\"" + (dir_ / "localhelp/var.html").string() + "\">var</A>";
    const std::string page = HtmlEntryPage(run, e, false);
    EXPECT_NE(page.find(local), std::string::npos);
    // "sd" is found nowhere here: no remote address, no link at all.
    EXPECT_EQ(page.find("sd"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    run.m3 = true;  // with -m3 unresolved names are not looked up
    EXPECT_EQ(HtmlEntryPage(run, e, false).find("var.html"), std::string::npos);
}

TEST_F(HelpHtml, LinkWithoutTextShowsItsTarget) {
    HelpRun run;
    HelpEntry& e = Add(run, "f");
    // Holds both characters that need escaping in a quoted attribute: "&" becomes "&amp;" and each
    // quote "&quot;", in the address and in the visible text alike.
    e.linktarget = "http://example.org/f?a=1&b=\"2\"";
    const std::string page = HtmlEntryPage(run, e, false);
    const std::string target = "http://example.org/f?a=1&amp;b=&quot;2&quot;";
    EXPECT_NE(page.find("<A HREF=\"" + target + "\" target=\"_top\">" + target + "</A>"),
              std::string::npos);
    EXPECT_EQ(testing_help::CheckHtml(page), "");
}

TEST_F(HelpHtml, JumpLinesAndKeywordSeparators) {
    fs::create_directories("help");
    HelpRun run;
    // Makes aa to al, twelve names; the next loop makes ba to bk, eleven. The 11th name has i = 10
    // and so ends in "k".
    for (int i = 0; i < 12; ++i) Add(run, "a" + std::string(1, static_cast<char>('a' + i)));
    for (int i = 0; i < 11; ++i) Add(run, "b" + std::string(1, static_cast<char>('a' + i)));
    Add(run, "2nd");
    Add(run, "zeta");
    // Three objects under one keyword show the separators: a comma after the first two, a line
    // break after the last.
    for (const char* n : {"aa", "ab", "ac"}) run.InsertKeyword("triple", run.FindByName(n));
    linkall(run);
    generatehtml(run, nullptr, false);
    // Cuts out the text from the first link within the page up to the next rule. If a page has no
    // such link, start is npos and substr throws, which fails the test.
    const auto jump = [&](const char* page) {
        const std::string html = Slurp(std::string("help/") + page);
        const std::size_t start = html.find("<A HREF=\"#");
        return html.substr(start, html.find("<HR>", start) - start);
    };
    // Twelve entries: the 1st, the 11th and the last; eleven: the 1st and 11th.
    EXPECT_EQ(jump("0A.html"),
              "<A HREF=\"#aa\"><TT>aa</TT></A> - <A HREF=\"#ak\"><TT>ak</TT></A> - "
              "<A HREF=\"#al\"><TT>al</TT></A>");
    // With eleven entries the last is also the 11th, so it is not linked a second time.
    EXPECT_EQ(jump("0B.html"), "<A HREF=\"#ba\"><TT>ba</TT></A> - <A HREF=\"#bk\"><TT>bk</TT></A>");
    // Names starting with a digit are on page 00; a single entry gives one link and no separator.
    EXPECT_EQ(jump("00.html"), "<A HREF=\"#2nd\"><TT>2nd</TT></A>");
    EXPECT_EQ(Slurp("help/0C.html").find("<TABLE"), std::string::npos);  // no match, no table
    EXPECT_NE(Slurp("help/02.html")
                  .find("<LI><B>triple</B><BR><UL>\n<A HREF=\"aa.html\">aa</A>, \n"
                        "<A HREF=\"ab.html\">ab</A>, \n<A HREF=\"ac.html\">ac</A><br>\n</UL>\n"),
              std::string::npos);
    // Also follows the jump links: each "#" anchor must have a matching NAME in its page.
    for (const auto& f : fs::directory_iterator("help")) {
        EXPECT_EQ(testing_help::CheckHtml(Slurp(f.path().string())), "") << f.path();
        EXPECT_TRUE(testing_help::BrokenLinks(f.path()).empty()) << f.path();
    }
}

}  // namespace
}  // namespace zbl::help
