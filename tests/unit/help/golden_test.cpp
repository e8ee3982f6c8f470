// Whole runs of the converter over the fixture tree: every output file byte
// for byte against the files under fixtures/golden, and the pages checked
// for well-formed, escaped HTML whose links resolve and for balanced LaTeX.
//
// The golden files were written by a run and then read through line by line
// against the page layouts. To rewrite them after an intended change of the
// output, run the test once with ZBL_UPDATE_GOLDEN=1 in the environment and
// review the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "help_fixture.h"
#include "helpconv.h"
#include "output_checks.h"
#include "property.h"

namespace zbl::help {
namespace {

namespace fs = std::filesystem;
using testing_help::BrokenLinks;
using testing_help::CheckHtml;
using testing_help::CheckLatex;
using testing_help::ReadAll;

const fs::path kFixtures = ZBL_HELP_FIXTURES;

// Every regular file below root, by path relative to root, except help
// sources and the files below the skipped subdirectories.
std::map<std::string, std::string> Files(const fs::path& root,
                                         std::initializer_list<const char*> skip = {}) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const std::string rel = fs::relative(item.path(), root).generic_string();
        bool skipped = false;
        for (const char* s : skip) skipped |= rel.rfind(std::string(s) + "/", 0) == 0;
        if (!skipped && item.path().extension() != ".hlp2") files[rel] = ReadAll(item.path());
    }
    return files;
}

class HelpGolden : public testing_help::HelpDirTest {
  protected:
    // Copies the fixture tree into ./tree with empty output directories.
    void CopyTree() {
        fs::copy(kFixtures / "tree", "tree", fs::copy_options::recursive);
        fs::create_directories("tree/help/text");
    }
    // Compares the files of the working directory (sources left out) with
    // the golden set of that name.
    void ExpectGolden(const std::string& set) {
        const auto produced = Files(".", {"tree/hlp2", "tree/lib"});
        const fs::path golden = kFixtures / "golden" / set;
        if (std::getenv("ZBL_UPDATE_GOLDEN") != nullptr) {
            fs::remove_all(golden);
            for (const auto& [rel, bytes] : produced) {
                fs::create_directories((golden / rel).parent_path());
                Put((golden / rel).string(), bytes);
            }
        }
        const auto expected = Files(golden);
        std::string names, wanted;
        for (const auto& f : produced) names += f.first + "\n";
        for (const auto& f : expected) wanted += f.first + "\n";
        ASSERT_EQ(names, wanted) << "the set of files written";
        for (const auto& [rel, bytes] : expected) EXPECT_EQ(produced.at(rel), bytes) << rel;
    }
};

TEST_F(HelpGolden, WholeTreeEveryOutput) {
    CopyTree();
    const HelpDates dates = testing_help::FixedDates();
    // The nameless source ".hlp2" makes the run's result 2 after all outputs.
    EXPECT_EQ(dodud2izuz({"", "-fullhtml", "-ascii", "-latex", "-vertest", "-dump", "-rtf",
                          "-unknown", "tree"},
                         &dates),
              kHelpNoFilename);
    ExpectGolden("tree");

    // No page escapes the output directory through a group token.
    EXPECT_FALSE(fs::exists("tree/escape.html"));
    EXPECT_FALSE(fs::exists("escape.html"));

    int pages = 0;
    for (const auto& item : fs::directory_iterator("tree/help")) {
        if (item.path().extension() != ".html") continue;
        ++pages;
        EXPECT_EQ(CheckHtml(ReadAll(item.path())), "") << item.path();
        for (const std::string& b : BrokenLinks(item.path())) ADD_FAILURE() << "broken link " << b;
    }
    EXPECT_EQ(pages, 27 + 7 + 4 + 2);  // letters, entries, groups, 01 and 02
    EXPECT_EQ(CheckLatex(ReadAll("tree/overview.tex")), "");

    // The example's text shows as text: the page holds it escaped.
    const std::string mean = ReadAll("tree/help/mean.html");
    EXPECT_NE(mean.find("; x &lt; 3 &amp; y"), std::string::npos);
    EXPECT_NE(mean.find("&quot;a &lt;b&gt;&quot;"), std::string::npos);
    EXPECT_EQ(mean.find("<b>"), std::string::npos);
}

TEST_F(HelpGolden, SimpleSingleScriptAndCurrentDirectory) {
    CopyTree();
    fs::create_directories("out");
    property.setProperty("ZBL4OUTHELP", "out", 0);
    const HelpDates dates = testing_help::FixedDates();
    // -simple: only script headers, no navigation, no index pages.
    EXPECT_EQ(dodud2izuz({"", "-simple", "-html", "-ascii", "tree/lib/ksmooth.zbl"}, &dates),
              kHelpOk);
    // -m3 without a directory: sources and pages in the current directory.
    fs::create_directories("m3");
    fs::copy("tree/hlp2/median.hlp2", "m3/median.hlp2");
    fs::current_path("m3");
    EXPECT_EQ(dodud2izuz({"", "-m3", "-html", "-ascii"}, &dates), kHelpOk);
    fs::current_path("..");
    ExpectGolden("single");
    for (const char* page : {"out/ksmooth.html", "m3/median.html", "m3/0M.html"}) {
        EXPECT_EQ(CheckHtml(ReadAll(page)), "") << page;
    }
}

}  // namespace
}  // namespace zbl::help
