// zbl --help: pages found by name whatever the case, pages searched by a
// word in their names and keywords, and what is shown for each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "helppage.h"

namespace {

namespace fs = std::filesystem;
using namespace zblcli;

const char kIndex[] =
    "mean\tmean, average, arithmetic mean\n"
    "var\tvariance, standard deviation, sd\r\n"
    "sknn\tmoving average, running mean\n"
    "\tno name\n"
    "language\t\n";

TEST(HelpIndex, ParsedLineByLine) {
    const auto index = ParseHelpIndex(kIndex);
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index[1].name, "var");
    EXPECT_EQ(index[1].keywords,
              (std::vector<std::string>{"variance", "standard deviation", "sd"}));
    EXPECT_TRUE(index[3].keywords.empty());
}

TEST(HelpIndex, FoundWhateverTheCase) {
    const auto index = ParseHelpIndex(kIndex);
    struct Case {
        const char* word;
        const char* page;
    } cases[] = {
        {"mean", "mean"}, {"MEAN", "mean"}, {"Var", "var"}, {"LANGUAGE", "language"},
        {"sd", ""},       {"", ""},         {"mea", ""},    {"../mean", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindHelpPage(index, c.word), c.page) << c.word;
}

TEST(HelpIndex, SearchedForWholeWordsInNamesAndKeywords) {
    const auto index = ParseHelpIndex(std::string(kIndex) +
                                      "nelmin\tNelder-Mead simplex, minimum\n"
                                      "randomize\treproducible simulation, seed\n"
                                      "lm_fit\tlinear model, least squares\n");
    struct Case {
        const char* word;
        const char* found;  // "name:where" in index order
    } cases[] = {
        {"sd", "var:sd "},
        {"SD", "var:sd "},
        {"average", "mean:average sknn:moving average "},
        {"deviation", "var:standard deviation "},
        // Parts of words find nothing; whole words of names and phrases do.
        {"mea", ""},
        {"lm", "lm_fit:name "},
        {"rep", ""},
        {"simp", ""},
        {"Mead", "nelmin:Nelder-Mead simplex "},
        {"least squares", "lm_fit:least squares "},
        {"LINEAR  model", "lm_fit:linear model "},
        {"squares least", ""},
        {"-", ""},
        {"nosuch", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string found;
        for (const HelpMatch& m : SearchHelp(index, c.word)) found += m.name + ":" + m.where + " ";
        EXPECT_EQ(found, c.found) << c.word;
    }
}

class HelpPages : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zblhelppage_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "index.tsv") << kIndex;
        std::ofstream(dir_ / "mean.txt") << "mean - Descriptive statistics\n";
        std::ofstream(dir_ / "secret.txt") << "not listed\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    int Show(const std::string& word) {
        out_.str("");
        err_.str("");
        return ShowHelp(dir_.string(), word, out_, err_);
    }
    fs::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(HelpPages, PageOrTheNamesThatHoldTheWord) {
    EXPECT_EQ(Show("MEAN"), 0);
    EXPECT_EQ(out_.str(), "mean - Descriptive statistics\n");
    EXPECT_EQ(err_.str(), "");

    EXPECT_EQ(Show("sd"), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str().find("no help page for \"sd\""), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("  var  (sd)\n"), std::string::npos) << err_.str();

    EXPECT_EQ(Show("average"), 1);
    EXPECT_NE(err_.str().find("  mean  (average)\n  sknn  (moving average)\n"), std::string::npos)
        << err_.str();

    // Listed but without its file, unlisted, or no word at all.
    for (const char* word : {"var", "secret", "../mean", ""}) {
        EXPECT_EQ(Show(word), 1) << word;
        EXPECT_EQ(out_.str(), "") << word;
        EXPECT_NE(err_.str().find("no help page"), std::string::npos) << word;
    }
}

// Text data on a terminal: the control bytes show as codes, line feeds and
// tabs kept; bytes of another encoding (Latin-1) pass as they are.
TEST(VisibleControls, OnlyControlBytesBecomeCodes) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"a\x1b[31mRED\x07\tb\n", "a\\x1B[31mRED\\x07\tb\n"},
        {"\r\x7f\x0e", "\\x0D\\x7F\\x0E"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8
        {"\xe9t\xe9\xff", "\xe9t\xe9\xff"},                        // Latin-1
        {"\x9b"
         "1m",
         "\\x9B"
         "1m"},  // a C1 control as a byte
        {"\xc2\x9b"
         "1m",
         "\xc2\\x9B"
         "1m"},  // and in UTF-8: what is left is no control
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleControls(c.text, "\n\t"), c.shown) << c.text;
}

// The word comes back in the message as the terminal can show it: escape
// sequences typed into it do not act on the terminal.
TEST_F(HelpPages, ControlBytesOfTheWordAreShownAsCodes) {
    const struct {
        std::string word, shown;
    } cases[] = {
        {"ab\x1b[31mc", "ab\\x1B[31mc"},
        {"a\tb\x7f", "a\\x09b\\x7F"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 as it is
        {"\xc2\x9b"
         "1m",
         "\\xC2\\x9B"
         "1m"},                      // a C1 control in UTF-8
        {"\xff\xc3", "\\xFF\\xC3"},  // no UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Visible(c.word), c.shown);
        EXPECT_EQ(Show(c.word), 1);
        EXPECT_NE(err_.str().find("no help page for \"" + c.shown + "\""), std::string::npos)
            << err_.str();
        fs::remove(dir_ / "index.tsv");
        EXPECT_EQ(Show(c.word), 1);
        EXPECT_NE(err_.str().find("no help page for \"" + c.shown + "\""), std::string::npos)
            << err_.str();
        SetUp();
    }
}

TEST_F(HelpPages, NoIndexSaysWhereThePagesShouldBe) {
    fs::remove(dir_ / "index.tsv");
    EXPECT_EQ(Show("mean"), 1);
    EXPECT_NE(err_.str().find(dir_.string()), std::string::npos) << err_.str();
}

}  // namespace
