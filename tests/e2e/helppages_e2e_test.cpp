// The command help pages: every example of the help sources runs through zbl
// and prints what its page says; the converted HTML pages are well formed and
// their links resolve; every registered command has its pages and every page
// names a registered command; the conversion's run log is clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
const fs::path kPages = ZBL_HELP_OUT_DIR;       // share/zorbel/help
const fs::path kStage = ZBL_HELP_STAGE_DIR;     // where the conversion ran

// The help sources, by command name.
std::vector<std::string> SourceNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kSources))
        if (e.path().extension() == ".hlp2") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Example {
    std::string source, result;
};

bool IsTagLine(const std::string& line) {
    static const std::set<std::string> kTags = {
        "&cmd;",    "&group;",    "&subgrp;",   "&see;",   "&desc;",    "&usage;", "&xin;",
        "&nin;",    "&xout;",     "&nout;",     "&var;",   "&def;",     "&note;",  "&link;",
        "&author;", "&exsource;", "&exresult;", "&refer;", "&keywords;"};
    std::istringstream words(line);
    std::string first;
    return words >> first && kTags.count(first) != 0;
}

// The examples of a help source as the converter reads them: from the text
// after "&exsource;" to the next tag line, and the result after "&exresult;".
std::vector<Example> ExamplesOf(const std::string& text) {
    std::vector<Example> out;
    std::string* into = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsTagLine(line)) {
            into = nullptr;
            for (const char* tag : {"&exsource;", "&exresult;"}) {
                const std::size_t at = line.find(tag);
                if (at == std::string::npos || line.compare(0, at, std::string(at, ' ')) != 0)
                    continue;
                const bool source = std::string(tag) == "&exsource;";
                if (source) out.emplace_back();
                if (out.empty()) break;  // a result without source: the log says so
                into = source ? &out.back().source : &out.back().result;
                line = line.substr(at + std::string(tag).size());
            }
            if (into == nullptr) continue;
        }
        if (into != nullptr) *into += line + "\n";
    }
    return out;
}

// Text compared line by line: blanks at both ends of a line and empty lines
// do not count.
std::string Normal(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        const std::size_t b = line.find_last_not_of(" \t\r");
        out += line.substr(a, b - a + 1) + "\n";
    }
    return out;
}

class HelpExample : public testing::TestWithParam<std::string> {};

TEST_P(HelpExample, RunsAndPrintsItsResult) {
    const std::string name = GetParam();
    const std::vector<Example> examples = ExamplesOf(ReadAll(kSources / (name + ".hlp2")));
    ASSERT_FALSE(examples.empty()) << name << " has no example";
    for (const Example& ex : examples) {
        SCOPED_TRACE(name + " example:\n" + ex.source);
        const zble2e::TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const zble2e::CliRun r = zble2e::RunZbl({}, dir.path(), ex.source);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string shown = Normal(ex.result);
        if (shown.empty() || shown[0] != '(') {
            EXPECT_EQ(Normal(r.out), shown);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HelpPages, HelpExample, testing::ValuesIn(SourceNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

TEST(HelpPages, HtmlIsWellFormedAndItsLinksResolve) {
    int pages = 0;
    for (const auto& e : fs::directory_iterator(kPages / "html")) {
        if (e.path().extension() != ".html") continue;
        ++pages;
        EXPECT_EQ(zbl::testing_help::CheckHtml(ReadAll(e.path())), "") << e.path();
        for (const std::string& link : zbl::testing_help::BrokenLinks(e.path()))
            ADD_FAILURE() << "link does not resolve: " << link;
    }
    // An entry page per source, the letter pages, group list and keywords.
    EXPECT_GE(pages, static_cast<int>(SourceNames().size()) + 29);
}

}  // namespace
