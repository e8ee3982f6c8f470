// Where a run's output files land: every one is created anew inside its own
// directory (a symbolic link under its name is replaced, never followed),
// missing output directories are made when asked, and files that cannot be
// written are counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "help_fixture.h"
#include "helpconv.h"

namespace zbl {
namespace {

namespace fs = std::filesystem;

class HelpOutputFiles : public testing_help::HelpDirTest {
  protected:
    void Source() {
        Put("t/hlp2/abs.hlp2",
            "&cmd; abs\n&group; math Mathematical functions\n&desc; Absolute values.\n"
            "&usage; y = abs(x)\n&ex; abs(-1)\n&see; abs\n");
    }
    int Run(const std::vector<std::string>& args, help::HelpRunControl* control) {
        std::vector<std::string> words{""};
        words.insert(words.end(), args.begin(), args.end());
        const help::HelpDates dates = testing_help::FixedDates();
        return help::dodud2izuz(words, &dates, control);
    }
};

// Every output of a help tree run, the log and the dump included, sits where
// a link to a file outside the output directories lay: the linked files keep
// their bytes, the outputs are regular files of their own.
TEST_F(HelpOutputFiles, SymbolicLinksAreReplacedNeverFollowed) {
    Source();
    const std::vector<std::string> outputs = {
        "t/help/abs.html", "t/help/00.html",    "t/help/0A.html",      "t/help/01.html",
        "t/help/02.html",  "t/help/0math.html", "t/help/text/abs.txt", "t/overview.tex",
        "t/vertestn.zbl",  "dud2izuz.dmp",      "makehelp.log"};
    fs::create_directories("t/help/text");
    fs::create_directories("elsewhere");
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string victim = "elsewhere/victim" + std::to_string(i);
        Put(victim, "precious\n");
        fs::create_symlink(fs::absolute(victim), outputs[i]);
    }
    help::HelpRunControl control;
    EXPECT_EQ(Run({"-html", "-ascii", "-latex", "-vertest", "-dump", "t"}, &control), 0);
    EXPECT_EQ(control.notWritten, 0);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        EXPECT_EQ(Slurp("elsewhere/victim" + std::to_string(i)), "precious\n");
        EXPECT_FALSE(fs::is_symlink(outputs[i]));
        EXPECT_TRUE(fs::is_regular_file(outputs[i]));
        EXPECT_GT(fs::file_size(outputs[i]), 0u);
    }
    EXPECT_NE(Slurp("t/help/text/abs.txt").find("y = abs(x)"), std::string::npos);
    // No temporary name is left beside the outputs.
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST_F(HelpOutputFiles, MissingDirectoriesAreMadeOnlyWhenAsked) {
    const struct {
        bool makeDirs;
        int notWritten;  // abs.html, 27 letter pages, the group page, 01, 02, abs.txt
        bool written;
    } cases[] = {{false, 32, false}, {true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.makeDirs);
        fs::remove_all("t");
        Source();
        help::HelpRunControl control;
        control.makeDirs = c.makeDirs;
        EXPECT_EQ(Run({"-html", "-ascii", "t"}, &control), 0);
        EXPECT_EQ(control.notWritten, c.notWritten);
        EXPECT_EQ(Exists("t/help/abs.html"), c.written);
        EXPECT_EQ(Exists("t/help/text/abs.txt"), c.written);
    }
}

// A page whose name is taken by a directory cannot be written: the run goes
// on, logs it and counts it.
TEST_F(HelpOutputFiles, APageThatCannotBeWrittenIsCounted) {
    Source();
    fs::create_directories("t/help/abs.html");
    fs::create_directories("t/help/text");
    help::HelpRunControl control;
    EXPECT_EQ(Run({"-html", "-ascii", "t"}, &control), 0);
    EXPECT_EQ(control.notWritten, 1);
    EXPECT_TRUE(fs::is_directory("t/help/abs.html"));
    EXPECT_TRUE(Exists("t/help/0A.html"));
    EXPECT_TRUE(Exists("t/help/text/abs.txt"));
    EXPECT_NE(Slurp("makehelp.log").find("  abs.html\r\n    can not open file\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zbl
