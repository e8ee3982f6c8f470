// The e-book scan over fixture folders, the start dialog's list and
// commands, and the terminal interface driven as a person would use it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "books.h"
#include "dialog.h"
#include "fixture.h"
#include "terminal.h"

namespace lauvika {
namespace {

using lvtest::Recorder;
using lvtest::TempDir;

// A null title in the table stands for an empty optional, which differs from "<title></title>":
// that line has a title, and it is the empty string.
TEST(Books, TitleOfLine) {
    const struct {
        const char* line;
        const char* title;  // null: none
    } cases[] = {
        {"<html><head><title>Alpha</title></head>", "Alpha"},
        {"<TITLE>Upper</TITLE>", "Upper"},
        {"<title> Intro </title>", " Intro "},
        {"<title>a &amp; b</title>", "a &amp; b"},
        {"<title></title>", ""},
        {"<Title>Capital</Title>", nullptr},
        {"<title>Open only", nullptr},
        // Both tags: the lower-case one counts; without its closing tag none.
        {"<TITLE>Up</TITLE><title>low</title>", "low"},
        {"<title>low<TITLE>Up</TITLE>", nullptr},
        {"no tag at all", nullptr},
    };
    for (const auto& c : cases) {
        const auto title = TitleOfLine(c.line);
        if (c.title == nullptr) {
            EXPECT_FALSE(title.has_value()) << c.line;
        } else {
            // The fallback text keeps a missing title from passing as the empty one.
            EXPECT_EQ(title.value_or("<none>"), c.title) << c.line;
        }
    }
}

TEST(Books, ScanOfTheEbooksFolder) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    t.Write("ebooks/b/start.html", "<html>\n<head>\n<title>Zeta</title>\n");
    // The first line with a title decides, so this book is Alpha and "Later" is ignored.
    t.Write("ebooks/a/start.html", "<TITLE>Alpha</TITLE>\n<title>Later</title>\n");
    // Neither tag spelling matches here, and a folder whose page yields no title is left out of
    // the result.
    t.Write("ebooks/notitle/start.html", "<html><Title>Capital</Title></html>\n");
    t.Write("ebooks/nopage/index.html", "<title>Elsewhere</title>\n");
    t.Write("ebooks/.hidden/start.html", "<title>Hidden</title>\n");
    t.Write("ebooks/plainfile", "<title>File</title>\n");
    t.Write("ebooks/dup1/start.html", "<title>Same</title>\n");
    t.Write("ebooks/dup2/start.html", "<title>Same</title>\n");
    const std::vector<Book> books = ScanBooks(t.dir());
    // The order in which a directory is read is not fixed, so the books are compared as a
    // multiset, which still counts both entries called Same.
    std::multiset<std::string> listed;
    for (const Book& b : books) {
        listed.insert(b.title + "=" + b.path);
    }
    EXPECT_EQ(listed, (std::multiset<std::string>{
                          "Zeta=ebooks/b/start.html", "Alpha=ebooks/a/start.html",
                          "Same=ebooks/dup1/start.html", "Same=ebooks/dup2/start.html"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(ScanBooks(t.dir() + "nonexistent/").empty());
}

TEST(Books, AtMostOneHundred) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    // More folders than the limit, so the scan has to cut off. Only the number is checked, because
    // which books are met first depends on the directory order.
    for (int i = 0; i < 120; ++i) {
        t.Write("ebooks/book" + std::to_string(i) + "/start.html",
                "<title>Book " + std::to_string(i) + "</title>\n");
    }
    EXPECT_EQ(ScanBooks(t.dir()).size(), kMaxBooks);
}

// A dialog over the books Zeta (index 0), Alpha (1) and two called Same.
struct DialogFixture {
    // Must stay declared before launcher, whose initializer calls r.Shell() and r.Message();
    // members are built in declaration order.
    Recorder r;
    Launcher launcher{DefaultSettings(Build::kFull), "/apps/", r.Shell(), r.Message()};
    // Deliberately unsorted, so that a position in the dialog's list differs from the index of its
    // book: item 0 is Alpha, which is book 1.
    std::vector<Book> books = {{"ebooks/b/start.html", "Zeta"},
                               {"ebooks/a/start.html", "Alpha"},
                               {"ebooks/s1/start.html", "Same"},
                               {"ebooks/s2/start.html", "Same"},
                               {"ebooks/l/start.html", "beta"}};
};

TEST(Dialog, ListSortedWithTheBookOfEachItem) {
    DialogFixture f;
    StartDialog d(f.launcher, f.books, Build::kFull);
    std::vector<std::string> titles;
    for (const auto& item : d.items()) titles.push_back(item.title);
    // Sorting ignores case: by plain character codes "beta" would come after "Zeta".
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "beta", "Same", "Same", "Zeta"}));
    // The book field is an index into the vector passed in, not a list position. The two equal
    // titles keep their original order, so items 2 and 3 point to books 2 and 3.
    EXPECT_EQ(d.items()[2].book, 2u);
    EXPECT_EQ(d.items()[3].book, 3u);
}

TEST(Dialog, Commands) {
    const std::string start = "/apps/start.html";
    const std::string java = "/apps/zorbel/vrel/jre/bin/javaw.exe";
    const std::string setup = "/apps/Start/help.html";
    const struct {
        const char* what;
        std::function<void(StartDialog&)> command;
        // Order matters: a start asks for the page first and then for javaw.exe, while Setup asks
        // for the help page alone.
        std::vector<std::string> opened;  // files asked of the shell, in order
    } cases[] = {
        {"Ok", [](StartDialog& d) { d.Ok(); }, {start, java}},
        {"Open Alpha", [](StartDialog& d) { d.Open(0); }, {"/apps/ebooks/a/start.html", java}},
        // Equal titles: each item opens its own book.
        {"Open first Same",
         [](StartDialog& d) { d.Open(2); },
         {"/apps/ebooks/s1/start.html", java}},
        {"Open second Same",
         [](StartDialog& d) { d.Open(3); },
         {"/apps/ebooks/s2/start.html", java}},
        {"Setup", [](StartDialog& d) { d.Setup(); }, {setup}},
        {"Cancel", [](StartDialog& d) { d.Cancel(); }, {}},
        {"No such item", [](StartDialog& d) { EXPECT_FALSE(d.Open(5)); }, {}},
        // A closed dialog takes no more commands.
        {"Ok twice",
         [](StartDialog& d) {
             d.Ok();
             d.Ok();
             d.Setup();
         },
         {start, java}},
    };
    for (const auto& c : cases) {
        // Each case gets its own recorder and dialog, since a closed dialog would ignore the next
        // command.
        DialogFixture f;
        StartDialog d(f.launcher, f.books, Build::kFull);
        c.command(d);
        std::vector<std::string> opened;
        for (const auto& request : f.r.requests) opened.push_back(request.file);
        EXPECT_EQ(opened, c.opened) << c.what;
        // The list has items 0 to 4, so Open(5) is refused and returns false. This is the one case
        // not required to close the dialog.
        if (std::string(c.what) != "No such item") {
            EXPECT_TRUE(d.closed()) << c.what;
        }
    }
}

TEST(Dialog, PlainBuild) {
    Recorder r;
    Launcher l(DefaultSettings(Build::kPlain), "/apps/", r.Shell(), r.Message());
    // A book is passed in on purpose: the plain build must leave it out of its items.
    StartDialog d(l, {{"ebooks/a/start.html", "Alpha"}}, Build::kPlain);
    EXPECT_TRUE(d.items().empty());
    d.Setup();  // only closes
    EXPECT_TRUE(d.closed());
    EXPECT_TRUE(r.requests.empty());
}

// ---- the terminal ----------------------------------------------------------------

struct Outcome {
    std::string screen;
    std::vector<std::string> opened;
    bool closed = false;
};

// Feeds the input to a new dialog through string streams and returns what was shown, opened and
// closed. The fixture serves only for its recorder; its launcher is fixed to the full build, so
// another is made here for the requested one. The two books sort to 1 Alpha and 2 Zeta.
Outcome Drive(const std::string& input, Build build = Build::kFull) {
    DialogFixture f;
    Launcher l(DefaultSettings(build), "/apps/", f.r.Shell(), f.r.Message());
    StartDialog d(l, {{"ebooks/b/start.html", "Zeta"}, {"ebooks/a/start.html", "Alpha"}}, build);
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(RunTerminal(d, in, out), 0);
    Outcome run{out.str(), {}, d.closed()};
    for (const auto& request : f.r.requests) run.opened.push_back(request.file);
    return run;
}

TEST(Terminal, ShowsTheList) {
    // The typed answer is not part of the output stream, so the newline after the last prompt is
    // written by the terminal code itself.
    EXPECT_EQ(Drive("q\n").screen,
              "Nedrix StartUp\n  1  Alpha\n  2  Zeta\n"
              "Enter: start   1-2: start that e-book   s: Setup   q or Esc: close\n> \n");
    EXPECT_EQ(Drive("q\n", Build::kPlain).screen,
              "Nedrix StartUp\nEnter: Start e-book   s: Setup   q or Esc: close\n> \n");
}

TEST(Terminal, AnswersAsAPersonGivesThem) {
    const std::string java = "/apps/zorbel/vrel/jre/bin/javaw.exe";
    // Menu numbers start at 1 while the dialog's items start at 0, so "1" opens item 0, Alpha. In
    // "3, 0, x, 2" the first three answers lie above the range, below it and outside the known
    // letters; only the fourth opens a book, Zeta.
    const struct {
        const char* input;
        std::vector<std::string> opened;
    } cases[] = {
        {"\n", {"/apps/start.html", java}},
        {"\r\n", {"/apps/start.html", java}},
        {"1\n", {"/apps/ebooks/a/start.html", java}},
        {"2\n", {"/apps/ebooks/b/start.html", java}},
        {"s\n", {"/apps/Start/help.html"}},
        {"\x1b\n", {}},
        {"q\n", {}},
        {"", {}},  // the end of the input closes
        // Refused answers are asked again.
        {"3\n0\nx\n2\n", {"/apps/ebooks/b/start.html", java}},
        // Nothing is read after the dialog closed.
        {"q\n1\n", {}},
    };
    for (const auto& c : cases) {
        const Outcome run = Drive(c.input);
        EXPECT_EQ(run.opened, c.opened) << c.input;
        EXPECT_TRUE(run.closed) << c.input;
    }
    // The refusal must name the rejected answer and be followed directly by a new prompt.
    EXPECT_NE(Drive("3\nq\n").screen.find("No such choice: 3\n> "), std::string::npos);
    // The plain build has no list to choose from.
    EXPECT_EQ(Drive("1\ns\n", Build::kPlain).opened, std::vector<std::string>{});
}

}  // namespace
}  // namespace lauvika
