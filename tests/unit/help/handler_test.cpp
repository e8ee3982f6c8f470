// The handler xaMakehelp: its argument checks, how it turns its arguments
// into a run, and the errors it records from the run's result.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "help_fixture.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "zblerror.h"
#include "zblfun_help.h"

namespace zbl {
namespace {

namespace fs = std::filesystem;

// An argument list that owns its objects.
class ArgList {
  public:
    // Deletes the objects that Text and Number allocated; the list holds bare pointers to them, so
    // each must be in one list only. Write protection is lifted before each delete, and the nodes
    // themselves are left to the list.
    ~ArgList() {
        for (auto* n = list.head; n != nullptr; n = n->next) {
            n->value->DelWriteProtection();
            delete n->value;
        }
    }
    // Appends one text matrix and returns the list, so calls can be chained in argument order. The
    // number of texts must be a multiple of cols: four texts with cols 2 make 2 rows and fill
    // indexes 0 to 3, while a fifth would still give 2 rows and be stored past the end.
    ArgList& Text(std::initializer_list<const char*> texts, zbllong cols = 1) {
        const zbllong rows = static_cast<zbllong>(texts.size()) / cols;
        auto* a = new ZblChar(rows, cols);
        zbllong i = 0;
        for (const char* t : texts) (*a)[i++] = zblstring(t);
        // Inserting at the current count puts the new object last, so the handler sees the
        // arguments in the order of the calls.
        list.fuegeEin(new ZblObject(a, "t"), list.count);
        return *this;
    }
    // Appends a one-element numeric array, which the tests use where the handler expects text.
    ArgList& Number(double v) {
        auto* a = new ZblReal<double>(1);
        (*a)[0] = v;
        list.fuegeEin(new ZblObject(a, "n"), list.count);
        return *this;
    }
    Liste<ZblObject*> list;
};

// Compares only the tail, so whatever precedes the message in the record does not matter. The size
// test must come first: with a shorter text the unsigned difference would wrap to a huge position
// and compare would throw.
bool RecordedEndsWith(const std::string& m) {
    if (globalError.text == nullptr) return false;
    const std::string t = globalError.text;
    return t.size() >= m.size() && t.compare(t.size() - m.size(), m.size(), m) == 0;
}

class MakehelpHandler : public testing_help::HelpDirTest {
  protected:
    // One help source and one library macro, enough for an entry page from each, a page for the
    // group "stat" and a "<" that has to be escaped.
    void Tree() {
        Put("tree/hlp2/mean.hlp2", "&cmd; mean\n&group; stat Basic\n&see; mean\n&desc; x < 3\n");
        Put("tree/lib/k.zbl", "; Library smoother\n; Macro k\n; See_also mean\n");
        fs::create_directories("tree/help/text");
    }
};

TEST_F(MakehelpHandler, ArgumentErrorsTouchNoFile) {
    struct Case {
        ArgList args;
        zbllong code;
        const char* message;
    };
    // The cases are filled in place rather than copied: two ArgLists holding the same pointers
    // would delete the objects twice.
    Case cases[3];
    cases[0].args.Text({"html"});
    cases[0].code = kErrArgCount;
    cases[0].message = "makehelp: Must be 2 or 3";
    cases[1].args.Number(1).Text({"tree"});
    cases[1].code = kErrNotText;
    cases[1].message = "makehelp: first argument";
    cases[2].args.Text({"html"}).Text({"tree"}).Number(3);
    cases[2].code = kErrNotText;
    cases[2].message = "makehelp: third argument";
    for (Case& c : cases) {
        EXPECT_EQ(xaMakehelp(&c.args.list), nullptr);
        EXPECT_EQ(globalError.code, c.code) << c.message;
        EXPECT_TRUE(RecordedEndsWith(c.message)) << c.message;
        // Without this the next case could pass or fail on the error left by the one before.
        globalError.Clear();
    }
    // A run writes its log to the current directory, so a missing log shows that the handler
    // returned before starting one.
    EXPECT_FALSE(Exists("makehelp.log"));
}

TEST_F(MakehelpHandler, RunsWithOptionsAndDirectory) {
    Tree();
    ArgList args;
    // The third argument only has to be text; its content neither stops the run nor sets an error.
    args.Text({"html"}).Text({"tree"}).Text({"unused"});
    EXPECT_EQ(xaMakehelp(&args.list), nullptr);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_TRUE(Exists("tree/help/mean.html"));
    EXPECT_TRUE(Exists("tree/help/k.html"));
    EXPECT_TRUE(Exists("tree/help/0stat.html"));
    // Text pages need the "ascii" option, which is not given here, although their directory
    // exists.
    EXPECT_FALSE(Exists("tree/help/text/mean.txt"));
    EXPECT_NE(Slurp("tree/help/mean.html").find("x &lt; 3"), std::string::npos);
}

TEST_F(MakehelpHandler, MultiColumnArgumentsAreFlattened) {
    Tree();
    ArgList args;
    // 2 x 2 options in storage order: "ascii", a long word that is only
    // ignored, "-dump" given as "dump", and "latex".
    args.Text({"ascii", "averyveryverylongoptionword", "dump", "latex"}, 2).Text({"", "tree"});
    EXPECT_EQ(xaMakehelp(&args.list), nullptr);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_TRUE(Exists("tree/help/text/mean.txt"));
    EXPECT_TRUE(Exists("tree/overview.tex"));
    EXPECT_TRUE(Exists("dud2izuz.dmp"));
}

// The whole log is compared, so the second case also shows that a run replaces the log of the one
// before. An unknown option ends without searching the directory; "html" searches both
// subdirectories and is not disturbed that empty/lib does not exist.
TEST_F(MakehelpHandler, NothingToDo) {
    // The handler takes no dates from its caller, so the banner is built from the current ones
    // instead of the fixed dates.
    const std::string banner =
        "\r\nDUD2IZUZ v 2.1 (" + help::CurrentHelpDates().buildDate + ") \r\n\r\n";
    struct Case {
        const char* option;
        std::string log;
    } cases[] = {
        {"nosuchoption", banner + "  Nothing to do!\r\n"
                                  "\r\nGenerating helpsystem(s) finished\r\n\r\n"},
        {"html", banner + "\r\nLooking for empty/hlp2/*.hlp2\r\n\r\n"
                          "\r\nLooking for empty/lib/*.zbl\r\n\r\n"
                          "  Nothing to do!\r\n"
                          "\r\nGenerating helpsystem(s) finished\r\n\r\n"},
    };
    fs::create_directories("empty/hlp2");
    for (const Case& c : cases) {
        ArgList args;
        args.Text({c.option}).Text({"empty"});
        EXPECT_EQ(xaMakehelp(&args.list), nullptr);
        EXPECT_EQ(globalError.isSet, 0);
        EXPECT_EQ(Slurp("makehelp.log"), c.log);
    }
    // Only the log was written.
    int files = 0;
    // Adds 1 for each regular file; directories such as empty/hlp2 add 0.
    for (const auto& f : fs::recursive_directory_iterator(".")) files += f.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Both failures are recorded under the same code, so only the message tells them apart.
TEST_F(MakehelpHandler, RunResultsBecomeErrors) {
    Tree();
    Put("tree/hlp2/.hlp2", "&cmd; nameless\n");
    ArgList args;
    args.Text({"html"}).Text({"tree"});
    EXPECT_EQ(xaMakehelp(&args.list), nullptr);
    EXPECT_EQ(globalError.code, kErrInternal);
    EXPECT_TRUE(RecordedEndsWith("makehelp: serious errors, please check 'makehelp.log'"));
    EXPECT_TRUE(Exists("tree/help/mean.html"));  // the outputs are written all the same
    globalError.Clear();

    // A log that cannot be created: the run goes on, the result is 1.
    fs::remove("makehelp.log");
    // A directory under the log's name makes opening it fail. The log file of the first run has to
    // be removed first, or it would block the directory.
    fs::create_directories("makehelp.log");
    // Removed so that finding the page again proves that the second run wrote it.
    fs::remove("tree/help/mean.html");
    EXPECT_EQ(xaMakehelp(&args.list), nullptr);
    EXPECT_EQ(globalError.code, kErrInternal);
    // The nameless source is still in the tree, yet the record names the log: that failure takes
    // precedence.
    EXPECT_TRUE(RecordedEndsWith("makehelp: could not open 'makehelp.log'"));
    EXPECT_TRUE(Exists("tree/help/mean.html"));
}

// Guards against state surviving a run, such as keywords or group members being listed twice. The
// first outputs are read into strings before the second run overwrites them.
TEST_F(MakehelpHandler, TwoRunsGiveTheSameOutputs) {
    Tree();
    ArgList args;
    args.Text({"html", "dump"}).Text({"tree"});
    xaMakehelp(&args.list);
    const std::string keywords = Slurp("tree/help/02.html");
    const std::string group = Slurp("tree/help/0stat.html");
    const std::string dump = Slurp("dud2izuz.dmp");
    xaMakehelp(&args.list);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(Slurp("tree/help/02.html"), keywords);
    EXPECT_EQ(Slurp("tree/help/0stat.html"), group);
    EXPECT_EQ(Slurp("dud2izuz.dmp"), dump);
}

}  // namespace
}  // namespace zbl
