// zbl --help over the pages the build made: the whole entry of a command as
// text, names whatever their case, a word that names no page answered with
// the pages that hold it, the page of the language (also as HTML), and a
// terminal page for every help source, listed once in the index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/help/output_checks.h"
#include "programs.h"

namespace {

namespace fs = std::filesystem;
using zbl::testing_help::ReadAll;

const fs::path kSources = ZBL_HELP_SOURCE_DIR;  // help/commands
const fs::path kTopics = kSources.parent_path() / "topics";
const fs::path kPages = ZBL_HELP_OUT_DIR;  // share/zorbel/help

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HelpTerminal, WholeEntriesByNameOrWord) {
    const zble2e::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // parts of standard output, in this order
        std::vector<std::string> err;  // parts of standard error
    } cases[] = {
        {{"--help", "mean"},
         0,
         {"mean - Descriptive statistics\n", "The arithmetic mean of the elements",
          "\nUsage\n    r = mean(x [, d [, g]])\n", "\nArguments\n    x  ", "\nResult\n    r  ",
          "\nNotes\n    Errors a user meets most:\n", "\"xaMean: Must be 1, 2 or 3\"",
          "\nExample\n    x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\n",
          "  prints (empty lines and blanks at line ends left out)\n    Contents of mean\n",
          "[1,]      2.5      3.5      4.5\n", "\nSee also\n    var, median, sum, cov\n"},
         {}},
        {{"--help", "MEAN"}, 0, {"mean - Descriptive statistics\n"}, {}},
        {{"--help", "Chold"}, 0, {"chold - Linear algebra\n", "\"chol: Must be 2\""}, {}},
        {{"--help", "sd"}, 1, {}, {"no help page for \"sd\"", "\n  var "}},
        {{"--help", "average"}, 1, {}, {"no help page for \"average\"", "\n  mean "}},
        {{"--help", "qnorm"}, 1, {}, {"\n  qfn "}},
        {{"--help", "nosuchword"}, 1, {}, {"no help page for \"nosuchword\"\n"}},
        {{"--help", "language"},
         0,
         {"language - The language\n", "x <- 5", "quit", "outputformat", "\nExamples\n",
          "    proc(s, n) = sumto(k)\n", "\nSee also\n"},
         {}},
        // The session's keys, signals and redirections have their page.
        {{"--help", "session"},
         0,
         {"session - Session, environment and libraries\n", "Ctrl-D", "tee -i", "SIGHUP",
          "Ctrl-C stops the statement", "zbl --timeout SECONDS", "Ctrl-Z suspends zbl"},
         {}},
        // An operator is explained in the page of the language; a word of
        // other signs names no page.
        {{"--help", "~"}, 0, {"language - The language\n", "a ~ b joins side by side"}, {}},
        {{"--help", "|"}, 0, {"language - The language\n"}, {}},
        {{"--help", ".*"}, 0, {"language - The language\n"}, {}},
        {{"--help", "%%"}, 1, {}, {"no help page for \"%%\"\n"}},
    };
    for (const Case& c : cases) {
        const zble2e::CliRun r = zble2e::RunZbl(c.args, dir.path());
        const std::string what = c.args.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        std::size_t at = 0;
        for (const std::string& part : c.out) {
            const std::size_t found = r.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << what << ": no \"" << part << "\" in order in\n"
                                                << r.out;
            if (found != std::string::npos) at = found + part.size();
        }
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << what;
        }
        for (const std::string& part : c.err)
            EXPECT_TRUE(Has(r.err, part)) << what << "\n" << r.err;
    }
    // The case of the name does not change the page.
    EXPECT_EQ(zble2e::RunZbl({"--help", "MeAn"}, dir.path()).out,
              zble2e::RunZbl({"--help", "mean"}, dir.path()).out);
}

// A word is looked up whole among the words of names and keywords: the
// letters of "lm" inside "nelmin" or of "rep" inside "reproducible" are no
// match.
TEST(HelpTerminal, LookupMatchesWholeWords) {
    const zble2e::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    struct Case {
        const char* word;
        std::vector<std::string> listed;  // "  <page> " lines expected
        std::vector<std::string> absent;  // pages that must not be offered
    } cases[] = {
        {"lm", {}, {"nelmin"}},
        {"rep", {}, {"randomize"}},
        {"seed", {"\n  randomize "}, {}},
        {"regression", {"\n  isoreg ", "\n  lowess "}, {}},
        {"standard deviation", {"\n  var "}, {}},
        {"deviation standard", {}, {"var"}},
    };
    for (const Case& c : cases) {
        const zble2e::CliRun r = zble2e::RunZbl({"--help", c.word}, dir.path());
        EXPECT_EQ(r.status, 1) << c.word;
        EXPECT_EQ(r.out, "") << c.word;
        EXPECT_TRUE(Has(r.err, "no help page for \"" + std::string(c.word) + "\""))
            << c.word << "\n"
            << r.err;
        for (const std::string& page : c.listed)
            EXPECT_TRUE(Has(r.err, page)) << c.word << "\n" << r.err;
        for (const std::string& page : c.absent)
            EXPECT_FALSE(Has(r.err, "  " + page + " ")) << c.word << "\n" << r.err;
        if (c.listed.empty()) {
            EXPECT_FALSE(Has(r.err, "Show one with")) << c.word << "\n" << r.err;
        }
    }
}

// The words R users type lead to the page that does the job.
TEST(HelpTerminal, RUsersWordsFindThePagesThatDoTheJob) {
    const zble2e::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    struct Case {
        const char* word;
        const char* page;
    } cases[] = {
        {"cor", "cov"},
        {"eigen", "eigsm"},
        {"eigen", "eiggn"},
        {"eigenvalue", "eigsm"},
        {"eigenvalue", "eiggn"},
        {"hclust", "agglom"},
        {"cutree", "agglom"},
        {"qt", "qft"},
        {"qchisq", "qfc"},
        {"qf", "qff"},
        {"optim", "nelmin"},
        {"optim", "bfgs"},
        {"minimize", "nelmin"},
        {"minimise", "bfgs"},
        {"optimization", "nelmin"},
        {"tapply", "mean"},
        {"tapply", "sum"},
        {"group", "mean"},
        {"group", "max"},
        {"integrate", "simpsonint"},
        {"runmed", "rmed"},
        {"smooth", "lowess"},
        {"smooth", "rmed"},
        {"smooth", "sker"},
        {"pnorm", "cdfn"},
        {"dnorm", "pdfn"},
        {"pt", "cdft"},
        {"pchisq", "cdfc"},
        {"pf", "cdff"},
        {"rnorm", "normal"},
        {"runif", "uniform"},
        {"set.seed", "randomize"},
        {"chol", "chold"},
        {"nchar", "strlen"},
        {"strsplit", "strtok"},
        {"dist", "distance"},
        {"which.max", "maxind"},
        {"which.min", "minind"},
        {"colSums", "sum"},
        {"colMeans", "mean"},
        {"loess", "lowess"},
        {"smooth.spline", "spline"},
        {"read.table", "readascii"},
        {"write.table", "write"},
        {"Sys.time", "getnow"},
        {"weekdays", "dayofweek"},
    };
    for (const Case& c : cases) {
        const zble2e::CliRun r = zble2e::RunZbl({"--help", c.word}, dir.path());
        EXPECT_EQ(r.status, 1) << c.word << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, "\n  " + std::string(c.page) + " "))
            << c.word << " does not lead to " << c.page << "\n"
            << r.err;
    }
}

// The printed output an example shows keeps its indentation: every line of
// every example result of the sources stands on its page as written, four
// blanks in (the one blank after the tag parts it from the first line).
TEST(HelpTerminal, ExampleResultsKeepTheirIndentation) {
    std::size_t indented = 0;
    for (const fs::path& d : {kSources, kTopics}) {
        for (const auto& e : fs::directory_iterator(d)) {
            if (e.path().extension() != ".hlp2") continue;
            const std::string name = e.path().stem().string();
            const std::string page = ReadAll(kPages / "page" / (name + ".txt"));
            std::istringstream lines(ReadAll(e.path()));
            bool result = false;
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("&exresult;")) {
                    result = true;
                    line.erase(0, 10 + (line.size() > 10 && line[10] == ' '));
                } else if (line.starts_with("&")) {
                    result = false;
                }
                while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                    line.pop_back();
                if (!result || line.empty() || line.find('&') != std::string::npos) continue;
                if (line.starts_with(" ")) ++indented;
                EXPECT_TRUE(Has(page, "\n    " + line + "\n")) << name << ": no \"" << line << "\"";
            }
        }
    }
    // show, slidevalue and the other pages of displays and dialogs.
    EXPECT_GE(indented, 20u);
}

TEST(HelpTerminal, EverySourceHasItsPageAndItsLineInTheIndex) {
    std::vector<fs::path> sources;
    for (const fs::path& d : {kSources, kTopics})
        for (const auto& e : fs::directory_iterator(d))
            if (e.path().extension() == ".hlp2") sources.push_back(e.path());
    ASSERT_GT(sources.size(), 200u);
    std::multiset<std::string> listed;
    std::istringstream index(ReadAll(kPages / "page" / "index.tsv"));
    for (std::string line; std::getline(index, line);)
        listed.insert(line.substr(0, line.find('\t')));
    for (const fs::path& src : sources) {
        const std::string name = src.stem().string();
        EXPECT_EQ(listed.count(name), 1u) << name;
        const std::string page = ReadAll(kPages / "page" / (name + ".txt"));
        EXPECT_TRUE(page.starts_with(name + " - ")) << name << ": " << page.substr(0, 80);
        // The first example's first line stands on the page.
        const std::string text = ReadAll(src);
        const std::size_t ex = text.find("&exsource;");
        ASSERT_NE(ex, std::string::npos) << name;
        const std::string first = text.substr(ex + 10, text.find('\n', ex) - ex - 10);
        const std::size_t start = first.find_first_not_of(' ');
        if (start != std::string::npos) {
            EXPECT_TRUE(Has(page, "    " + first.substr(start) + "\n"))
                << name << ": no \"" << first << "\"";
        }
        std::istringstream lines(page);
        for (std::string line; std::getline(lines, line);) {
            // Prose is wrapped; only an example's own long line may be wider.
            if (line.size() > 78) {
                EXPECT_TRUE(Has(text, line.substr(4))) << name << ": " << line;
            }
        }
    }
    EXPECT_EQ(listed.size(), sources.size());
    EXPECT_TRUE(fs::is_regular_file(kPages / "html" / "language.html"));
    EXPECT_TRUE(Has(ReadAll(kPages / "html" / "language.html"), "outputformat"));
}

}  // namespace
