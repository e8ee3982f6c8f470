// Malformed sources: many files of tags, keywords, markers and stray bytes in
// random order (a fixed seed) go through a whole run with every output. The
// run ends normally, its log holds warnings, and the pages stay well formed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "help_fixture.h"
#include "helpconv.h"
#include "output_checks.h"

namespace zbl::help {
namespace {

namespace fs = std::filesystem;

class HelpMalformed : public testing_help::HelpDirTest {};

// A small linear congruential generator, so the files are the same on every run.
struct Lcg {
    std::uint64_t state;
    std::uint32_t next(std::uint32_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % n;
    }
};

TEST_F(HelpMalformed, RandomSourcesGiveWarningsNotCrashes) {
    static const char* const kPieces[] = {
        "&cmd;",       "&group;",    "&subgrp;", "&see;",      "&desc;",    "&usage;",
        "&xin;",       "&nin;",      "&xout;",   "&nout;",     "&var;",     "&def;",
        "&exsource;",  "&exresult;", "&link;",   "&note;",     "&author;",  "&refer;",
        "&keywords;",  ";",          "Library",  "Sublibrary", "See_also",  "Macro",
        "Description", "Usage",      "Input",    "Output",     "Parameter", "Definition",
        "Example",     "Result",     "Link",     "Notes",      "Author",    "Reference",
        "Keywords",    "---",        "&nl;",     "&val;",      "&means;",   "&rem;",
        "<",           ">",          "&",        "\"",         "\\",        "{",
        "}",           "#",          "%",        "_",          "^",         "|",
        "proc",        "endp",       "if",       "else",       "endif",     "do",
        "until",       "mean",       "x0",       "../up",      "a/b",       ",",
        " ",           "  ",         "\t",       "\n",         "\n",        "\n",
        "\r\n",        "\r",         "\x1A",     "\xff\xfe",   "0",         "Z"};
    const std::size_t n = sizeof kPieces / sizeof kPieces[0];
    Lcg rng{20240521};
    for (int f = 0; f < 40; ++f) {
        std::string text;
        const std::uint32_t len = rng.next(200);
        for (std::uint32_t i = 0; i < len; ++i) {
            const std::uint32_t k = rng.next(static_cast<std::uint32_t>(n + 1));
            text += k == n ? std::string(1, '\0') : std::string(kPieces[k]);
        }
        const bool script = f % 2 == 1;
        Put((script ? "tree/lib/s" : "tree/hlp2/h") + std::to_string(f) +
                (script ? ".zbl" : ".hlp2"),
            text);
    }
    fs::create_directories("tree/help/text");
    const HelpDates dates = testing_help::FixedDates();
    const int ret = dodud2izuz(
        {"", "-fullhtml", "-ascii", "-latex", "-vertest", "-dump", "-rtf", "tree"}, &dates);
    EXPECT_TRUE(ret == kHelpOk || ret == kHelpNoFilename) << ret;
    const std::string log = Slurp("makehelp.log");
    EXPECT_NE(log.find("    warning: "), std::string::npos);
    EXPECT_NE(log.find("Generating helpsystem(s) finished"), std::string::npos);
    EXPECT_TRUE(Exists("tree/overview.tex"));
    EXPECT_TRUE(Exists("dud2izuz.dmp"));
    int pages = 0;
    for (const auto& item : fs::recursive_directory_iterator(".")) {
        const std::string rel = fs::relative(item.path(), ".").generic_string();
        if (!item.is_regular_file()) continue;
        // Every output stays in its place: nothing but the sources, the
        // pages, the three files of the tree and the two of this directory.
        const bool known = rel.rfind("tree/hlp2/", 0) == 0 || rel.rfind("tree/lib/", 0) == 0 ||
                           rel.rfind("tree/help/", 0) == 0 || rel == "tree/overview.tex" ||
                           rel == "tree/vertestn.zbl" || rel == "makehelp.log" ||
                           rel == "dud2izuz.dmp";
        EXPECT_TRUE(known) << rel;
        if (item.path().extension() != ".html") continue;
        ++pages;
        EXPECT_EQ(testing_help::CheckHtml(Slurp(item.path().string())), "") << rel;
    }
    EXPECT_GT(pages, 29);
}

}  // namespace
}  // namespace zbl::help
