// The help pages: every example of the help sources (the commands' and the
// topics', such as the language) runs through zbl and prints what its page
// says; the converted HTML pages are well formed and
// their links resolve; every registered command has its pages and every page
// names a registered command; the conversion's run log is clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/help/output_checks.h"
#include "programs.h"

namespace {

namespace fs = std::filesystem;
using zbl::testing_help::ReadAll;

const fs::path kSources = ZBL_HELP_SOURCE_DIR;               // help/commands
const fs::path kTopics = kSources.parent_path() / "topics";  // pages that are no command
const fs::path kPages = ZBL_HELP_OUT_DIR;                    // share/zorbel/help
const fs::path kStage = ZBL_HELP_STAGE_DIR;                  // where the conversion ran

// The help sources of a folder, by name (the commands' by command name).
std::vector<std::string> SourceNames(const fs::path& dir = kSources) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".hlp2") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The help source of a page: a command's, or else a topic's.
fs::path SourcePath(const std::string& name) {
    const fs::path command = kSources / (name + ".hlp2");
    return fs::exists(command) ? command : kTopics / (name + ".hlp2");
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
    const std::vector<Example> examples = ExamplesOf(ReadAll(SourcePath(name)));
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
INSTANTIATE_TEST_SUITE_P(HelpTopics, HelpExample, testing::ValuesIn(SourceNames(kTopics)),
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

// The names of the command table, as info() lists them.
std::set<std::string> CommandNames() {
    zble2e::Session s;
    EXPECT_TRUE(s.ok());
    const std::string out = zble2e::Script(s, "i = info()\ni.functions").output();
    std::set<std::string> names;
    for (std::size_t a = out.find('"'); a != std::string::npos; a = out.find('"', a + 1)) {
        const std::size_t b = out.find('"', a + 1);
        names.insert(out.substr(a + 1, b - a - 1));
        a = b;
    }
    return names;
}

TEST(HelpPages, EveryCommandHasItsPagesAndEveryPageACommand) {
    const std::set<std::string> commands = CommandNames();
    ASSERT_GT(commands.size(), 100u);
    for (const std::string& name : commands) {
        // The text page is the usage card: it starts with the usage line.
        const std::string text = ReadAll(kPages / "text" / (name + ".txt"));
        EXPECT_EQ(text.rfind(" Usage:  ", 0), 0u) << "no text page for " << name;
        EXPECT_NE(text.find(name + "("), std::string::npos) << name << ": " << text.substr(0, 80);
        EXPECT_TRUE(fs::is_regular_file(kPages / "html" / (name + ".html")))
            << "no HTML page for " << name;
    }
    for (const std::string& name : SourceNames())
        EXPECT_EQ(commands.count(name), 1u) << name << ".hlp2 names no command";
}

// The run log of the conversion: both outputs written, no warning (a missing
// section, an example without result, a see-also name without page) and no
// error; a text page for every source and none for a source since removed.
TEST(HelpPages, ConversionLogIsClean) {
    std::string log = ReadAll(kStage / "makehelp.log");
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
        EXPECT_EQ(line.find("error:"), std::string::npos) << line;
        EXPECT_EQ(line.find("can not open"), std::string::npos) << line;
    }
    EXPECT_NE(log.find("Writing HTML page(s) to"), std::string::npos);
    EXPECT_NE(log.find("Writing ASCII page(s) to"), std::string::npos);
    EXPECT_NE(log.find("Generating helpsystem(s) finished"), std::string::npos);
    // One text page per source, and no page left from a source since removed.
    std::vector<std::string> sources = SourceNames();
    for (const std::string& topic : SourceNames(kTopics)) sources.push_back(topic);
    std::sort(sources.begin(), sources.end());
    int written = 0;
    for (const auto& e : fs::directory_iterator(kPages / "text")) {
        EXPECT_TRUE(std::binary_search(sources.begin(), sources.end(), e.path().stem().string()))
            << e.path();
        ++written;
    }
    EXPECT_EQ(written, static_cast<int>(sources.size()));
    int examples = 0;
    for (const std::string& name : sources)
        examples += static_cast<int>(ExamplesOf(ReadAll(SourcePath(name))).size());
    std::cout << sources.size() << " help sources, " << written << " text pages, " << examples
              << " examples\n";
}

}  // namespace
