// The line zbl adds under an error that names no command or procedure: which
// error texts carry such a name, and what the line says of the help pages;
// and the line under "Index is 0", which points from a mask used as an index
// to paf.
#include <gtest/gtest.h>

#include <string>

#include "namehint.h"

namespace {

using namespace zblcli;

TEST(NameHint, NameTakenFromTheErrorsThatSayThereIsNone) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        // A call at run time: header, location, the name.
        {"Can not find tavel \nin a.zbl line: 2\nsd\n", "sd"},
        {"Can not find tavel \r\nin <stdin> line: 1\r\nnrow", "nrow"},
        // The check of a procedure before it runs.
        {"Syntax Error \nin a.zbl line: 2 (procedure g)\n\tCannot find tavel \nc\n"
         " on position 7 in line 2\n",
         "c"},
        // The same error code with what is no name: a message, a file.
        {"Can not find tavel \nin a.zbl line: 1\nString variable expected\n", ""},
        {"Can not find tavel \nin a.zbl line: 1\nlib/x.zbl\n", ""},
        {"Can not find tavel \n", ""},
        // Other errors.
        {"Syntax Error \nin a.zbl line: 1\nparse error\nunknown object q \n", ""},
        {"Component not found \nin a.zbl line: 2\nEvalVariable: Component doesn't exist\nx\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnknownName(c.text), c.name) << c.text;
}

TEST(NameHint, NamesThePagesThatHoldTheWord) {
    const auto index = ParseHelpIndex(
        "mean\tmean, average\n"
        "var\tvariance, standard deviation, sd\n"
        "sknn\tmoving average, running mean\n"
        "nelmin\tsimplex, minimum\n");
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"sd",
         "zbl: no command or procedure is called \"sd\"; help pages for the word: var "
         "(zbl --help var shows it)\n"},
        {"Mean",
         "zbl: no command or procedure is called \"Mean\" (names are told apart by case); "
         "help pages for the word: mean, sknn (zbl --help NAME shows one)\n"},
        {"lm",
         "zbl: no command or procedure is called \"lm\", and no help page holds the word; "
         "info() lists the commands, zbl --help NAME shows one\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnknownNameHint(c.name, index), c.line) << c.name;
    // Eight pages are named, a ninth and further ones are left to zbl --help.
    std::string many;
    for (char p = 'a'; p <= 'j'; ++p) many += std::string("p") + p + "\tword\n";
    const auto manyIndex = ParseHelpIndex(many);
    EXPECT_EQ(UnknownNameHint("word", manyIndex),
              "zbl: no command or procedure is called \"word\"; help pages for the word: pa, pb, "
              "pc, pd, pe, pf, pg, ph, ... (zbl --help NAME shows one)\n");
    many.resize(many.find("pi\t"));
    EXPECT_EQ(UnknownNameHint("word", ParseHelpIndex(many)),
              "zbl: no command or procedure is called \"word\"; help pages for the word: pa, pb, "
              "pc, pd, pe, pf, pg, ph (zbl --help NAME shows one)\n");
    // Without the pages the line says nothing of them.
    EXPECT_EQ(UnknownNameHint("sd", {}),
              "zbl: no command or procedure is called \"sd\"; info() lists the commands\n");
}

TEST(NameHint, RNamesSayWhatToWriteInstead) {
    const auto index = ParseHelpIndex(
        "aseq\tsequence\n"
        "rows\trows, nrow\n"
        "cols\tcolumns, ncol\n"
        "dlcall\tcall c function\n"
        "log1p\tlog(1 + x)\n"
        "language\tlanguage, operators\n");
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"c", "~ (side by side) and | (one below the other): 1 | 2 | 3 (zbl --help language)"},
        {"seq", "from:to (1:10) or aseq(start, n, step) (zbl --help aseq)"},
        {"nrow", "rows(x) (zbl --help rows)"},
        {"ncol", "cols(x) (zbl --help cols)"},
        {"cbind", "with ~: x ~ y (zbl --help language)"},
        {"rbind", "with |: x | y (zbl --help language)"},
        // A single letter: no page that merely holds it.
        {"x", "an element of a variable is x[2], not x(2)"},
    };
    for (const Case& c : cases) {
        const std::string line = UnknownNameHint(c.name, index);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find("dlcall"), std::string::npos) << line;
        EXPECT_EQ(line.find("log1p"), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\n');
    }
}

TEST(NameHint, IndexZeroPointsToPaf) {
    const std::string line =
        "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] reads it as row "
        "numbers; paf(x, x > 0) keeps the rows where it is 1";
    // The error of x[x > 0] where an element is not above 0, and of x[0].
    for (const char* text : {"ERROR: Selector for x\nError in selection \nin a.zbl line: 2\n"
                             "Index is 0\n",
                             "Error in selection \r\nin <stdin> line: 1\r\nIndex is 0"}) {
        EXPECT_EQ(IndexZeroHint(text, true), line + " (zbl --help paf)\n") << text;
        EXPECT_EQ(IndexZeroHint(text, false), line + "\n") << text;
    }
    for (const char* text : {"Error in selection \nin a.zbl line: 2\nIndex out of range\n",
                             "Can not find tavel \nin a.zbl line: 2\nIndex is 0x\n", ""})
        EXPECT_EQ(IndexZeroHint(text, true), "") << text;
}

}  // namespace
