// The line zbl adds under an error that names no command or procedure: which
// error texts carry such a name, and what the line says of the help pages;
// and the line under "Index is 0", which points from a mask used as an index
// to paf.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
        // Below it, notes of changes made in place and frame lines.
        {"Can not find tavel \nin a.zbl line: 2\nsd\nappend had already changed l\n", "sd"},
        {"Can not find tavel \nin a.zbl line: 2\nsd\nfree had already deleted l\n"
         "and 2 more changes in place\n",
         "sd"},
        {"Can not find tavel \nin inner.zbl line: 1\nsd\ng frame: 2\nf frame: 1\n", "sd"},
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
        {"variance",
         "zbl: no command or procedure is called \"variance\"; help pages for the word: var "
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
    EXPECT_EQ(UnknownNameHint("variance", {}),
              "zbl: no command or procedure is called \"variance\"; info() lists the commands\n");
}

TEST(NameHint, RNamesSayWhatToWriteInstead) {
    const auto index = ParseHelpIndex(
        "aseq\tsequence\n"
        "rows\trows, nrow\n"
        "cols\tcolumns, ncol\n"
        "dlcall\tcall c function\n"
        "log1p\tlog(1 + x)\n"
        "language\tlanguage, operators\n"
        "var\tvariance\n"
        "size\tsize, length of a list\n"
        "matrix\tones\n"
        "mean\tmean\n");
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
        {"sd", "the standard deviation is sqrt(var(x)) (zbl --help var)"},
        {"length", "the number of elements is size(x), of rows rows(x) (zbl --help size)"},
        {"rep",
         "n copies of a number x are x * matrix(n); a column v twice is v | v, side by "
         "side v ~ v (zbl --help matrix)"},
        {"apply", "and each row with 2: mean(x, 2) (zbl --help mean)"},
        // A single letter: no page that merely holds it, and nothing of
        // elements: the name is no variable (NameHints::hint tells those).
        {"x", "\"x\"; info() lists the commands\n"},
    };
    for (const Case& c : cases) {
        const std::string line = UnknownNameHint(c.name, index);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find("dlcall"), std::string::npos) << line;
        EXPECT_EQ(line.find("log1p"), std::string::npos) << line;
        EXPECT_EQ(line.find("x[2]"), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\n');
    }
}

// R's binomial and Poisson functions are pointed to the pages that hold the
// word only where there are such pages; else they are told as any name.
TEST(NameHint, DistributionsPointToThePagesThatHoldTheWord) {
    const auto with = ParseHelpIndex(
        "cdfb\tbeta distribution, binomial distribution\n"
        "cdfc\tchi-square distribution, Poisson distribution\n");
    EXPECT_EQ(UnknownNameHint("pbinom", with),
              "zbl: no command or procedure is called \"pbinom\"; the binomial distribution: help "
              "pages for the word \"binomial\": cdfb\n");
    EXPECT_EQ(UnknownNameHint("ppois", with),
              "zbl: no command or procedure is called \"ppois\"; the Poisson distribution: help "
              "pages for the word \"poisson\": cdfc\n");
    const auto without = ParseHelpIndex("cdfb\tbeta distribution\n");
    EXPECT_EQ(UnknownNameHint("dbinom", without),
              "zbl: no command or procedure is called \"dbinom\", and no help page holds the "
              "word; info() lists the commands, zbl --help NAME shows one\n");
}

TEST(NameHint, CalledVariablesFromTheEnginesLines) {
    EXPECT_EQ(CalledVariables("Error:  VAR followd by (: v\nWarning\nError:  VAR followd by (: "
                              "data\r\nError:  VAR followd by (\nx Error:  VAR followd by (: w\n"),
              (std::vector<std::string>{"v", "data"}));
    EXPECT_TRUE(CalledVariables("").empty());
}

TEST(NameHint, CallArgumentsAsWritten) {
    struct Case {
        const char* line;
        const char* name;
        std::optional<std::string> args;
    } cases[] = {
        {"v(7)", "v", "7"},
        {"y = m(2, 3) + 1", "m", "2, 3"},
        {"y = data (f(1) + 2) // v(9)", "data", "f(1) + 2"},
        {"y = v(", "v", ""},
        {"z = w(\"a(b\")", "w", "\"a(b\""},
        // No call of the name: in a text, in a comment, a longer word.
        {"execfile(\"x\")", "x", std::nullopt},
        {"y = 1 // v(7)", "v", std::nullopt},
        {"y = vv(7) + v", "v", std::nullopt},
        {"", "v", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CallArguments(c.line, c.name), c.args) << c.line;
}

TEST(NameHint, AnAssignmentOfNothingSaysWhatToWrite) {
    const char* changed = "Internal Error \nin s.zbl line: 3\nError in assignment: \nl\n";
    const char* generated =
        "Internal Error \nin s.zbl line: 1\nError in assignment: obj not generated \ny\n";
    struct Case {
        const char* text;
        const char* line;
        const char* hint;
    } cases[] = {
        {changed, "l = append(l, x)",
         "zbl: append changes its list in place and gives no value: write append(l, x)\n"},
        {changed, "  l = insert(l, 1, x) // first",
         "zbl: insert changes its list in place and gives no value: write insert(l, 1, x)\n"},
        {generated, "y = print(1)",
         "zbl: print gives no value and shows nothing; a statement that is a bare name or "
         "expression shows it: write y = 1, then y\n"},
        {generated, "y = setenv(\"a\", \"b\")",
         "zbl: setenv gives no value to assign to y: write setenv(\"a\", \"b\") on its own\n"},
        {generated, "y = f(1) + g(2)",
         "zbl: the right side gives no value, so y is not assigned\n"},
        // Another variable, another error, no assignment in the line.
        {generated, "x = print(1)", ""},
        {"Internal Error \nin s.zbl line: 1\nother\ny\n", "y = print(1)", ""},
        {generated, "print(1)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NoValueHint(c.text, c.line), c.hint) << c.line;
}

// The line under an unknown name follows what the engine said of it, not
// its shape.
TEST(NameHint, TheContextChoosesTheLine) {
    NameHints hints("/nonexistent");
    const char* unknownV = "Can not find tavel \nin s.zbl line: 2\nv\n";
    EXPECT_EQ(hints.hint(unknownV, {{"v"}, "y = v(7) + 1"}),
              "zbl: v is a variable, not a command: its element is v[7], not v(7)\n");
    const char* unknownData = "Can not find tavel \nin s.zbl line: 2\ndata\n";
    EXPECT_EQ(hints.hint(unknownData, {{"v", "data"}, "data(2)"}),
              "zbl: data is a variable, not a command: its element is data[2], not data(2)\n");
    // The check of a procedure's body says it in its own words: the same.
    EXPECT_EQ(hints.hint("Syntax Error \nin s.zbl line: 3 (procedure f)\n\tCannot find tavel "
                         "\nx\n on position 7 in line 3\n",
                         {{"x"}, "  y = x(2)"}),
              "zbl: x is a variable, not a command: its element is x[2], not x(2)\n");
    // No variable of that name (q(2) + v(1): v is one, q none): the name is
    // unknown, whatever its length.
    EXPECT_EQ(hints.hint("Can not find tavel \nin s.zbl line: 2\nq\n", {{"v"}, "y = q(2) + v(1)"}),
              "zbl: no command or procedure is called \"q\"; info() lists the commands\n");
    EXPECT_EQ(hints.hint(unknownV, {{}, "v(7)"}),
              "zbl: no command or procedure is called \"v\"; info() lists the commands\n");
    EXPECT_EQ(hints.hint(unknownData, {{}, "data(2)"}),
              "zbl: no command or procedure is called \"data\"; info() lists the commands\n");
    // A name that is no call in its line: what a command did not find.
    EXPECT_EQ(hints.hint("Can not find tavel \nin s.zbl line: 1\nx\n", {{}, "execfile(\"x\")"}),
              "");
    EXPECT_EQ(hints.hint("Can not find tavel \nin s.zbl line: 1\nx\n", {{"v"}, "execfile(\"x\")"}),
              "");
    // Without the line (a procedure defined by an earlier text) the name is
    // told as unknown.
    EXPECT_EQ(hints.hint(unknownV, {}),
              "zbl: no command or procedure is called \"v\"; info() lists the commands\n");
}

TEST(NameHint, IndexZeroPointsToPaf) {
    const std::string line =
        "zbl: indices count from 1, and a mask of 1 and 0 is no index: x[x > 0] reads it as row "
        "numbers; paf(x, x > 0) keeps the rows where it is 1";
    // The error of x[x > 0] where an element is not above 0, and of x[0].
    for (const char* text : {"ERROR: Selector for x\nError in selection \nin a.zbl line: 2\n"
                             "Index is 0\n",
                             "Error in selection \r\nin <stdin> line: 1\r\nIndex is 0",
                             "Error in selection \nin a.zbl line: 3\nIndex is 0\n"
                             "append had already changed l\n",
                             "Error in selection \nin a.zbl line: 2 (procedure g)\nIndex is 0\n"
                             "g frame: 1\n"}) {
        EXPECT_EQ(IndexZeroHint(text, true), line + " (zbl --help paf)\n") << text;
        EXPECT_EQ(IndexZeroHint(text, false), line + "\n") << text;
    }
    for (const char* text : {"Error in selection \nin a.zbl line: 2\nIndex out of range\n",
                             "Can not find tavel \nin a.zbl line: 2\nIndex is 0x\n", ""})
        EXPECT_EQ(IndexZeroHint(text, true), "") << text;
}

TEST(NameHint, ObjectTakenFromTheErrorsThatSayThereIsNone) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        // A statement's check: the name on the line of the message.
        {"Syntax Error \nin a.zbl line: 2\nparse error\nunknown object sum \n", "sum"},
        {"Syntax Error \r\nin <stdin> line: 1\r\nparse error\r\nunknown object f\r\n", "f"},
        // A procedure's check: the name on the next line.
        {"Syntax Error \nin a.zbl line: 2 (procedure g)\n\tCannot access variable \nf\n"
         " on position 8 in line 2\n",
         "f"},
        // No plain name, or another error.
        {"Syntax Error \nin a.zbl line: 1\nparse error\nunknown object a.b \n", ""},
        {"Can not find tavel \nin a.zbl line: 2\nsd\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnknownObject(c.text), c.name) << c.text;
}

// A bare name where a command takes the name of a procedure as a text: the
// line says to quote it, with the call as written, and every other such
// argument of the call that is a known name; a name zbl did not see defined
// is told "if it is a procedure"; elsewhere (another argument, an
// expression, a text, no such call) there is no line.
TEST(NameHint, ABareNameForAProcedureIsToldToQuoteIt) {
    const auto index = ParseHelpIndex("mean\tmean, average\n");
    struct Case {
        const char* name;
        const char* line;
        const char* hint;
        std::vector<std::string> procedures = {"f", "g", "sq"};  // defined
    } cases[] = {
        {"f", "r = nelmin(x0, f)",
         "zbl: nelmin takes the name of the procedure to minimise as a text, in quotes: "
         "nelmin(x0, \"f\")\n"},
        {"g", "r = bfgs(x0, \"f\", g, 100)  ; the gradient",
         "zbl: bfgs takes the name of the procedure of the gradient as a text, in quotes: "
         "bfgs(x0, \"f\", \"g\", 100)\n"},
        // Both names, so that the call as told does not stop at the second.
        {"f", "r = bfgs(x0, f, g)",
         "zbl: bfgs takes the name of the procedure to minimise and the name of the procedure "
         "of the gradient as texts, in quotes: bfgs(x0, \"f\", \"g\")\n"},
        {"f", "r = bfgs(1|2, f, f)",
         "zbl: bfgs takes the name of the procedure to minimise and the name of the procedure "
         "of the gradient as texts, in quotes: bfgs(1|2, \"f\", \"f\")\n"},
        // gv, no known name, may be a variable that holds one.
        {"f", "r = bfgs(x0, f, gv)",
         "zbl: bfgs takes the name of the procedure to minimise as a text, in quotes: "
         "bfgs(x0, \"f\", gv)\n"},
        // A command's name (it has a page) is known.
        {"f", "r = bfgs(x0, f, mean)",
         "zbl: bfgs takes the name of the procedure to minimise and the name of the procedure "
         "of the gradient as texts, in quotes: bfgs(x0, \"f\", \"mean\")\n"},
        // Not seen defined: perhaps a procedure, perhaps nothing.
        {"g",
         "r = nelmin(1|2, g)",
         "zbl: g is no variable; if it is a procedure, nelmin takes the name of the procedure to "
         "minimise as a text, in quotes: nelmin(1|2, \"g\")\n",
         {}},
        {"sq", "s = simpsonint(sq, 0, 1 | (2 ~ 3)[1, 2], 10)",
         "zbl: simpsonint takes the name of the procedure to integrate as a text, in quotes: "
         "simpsonint(\"sq\", 0, 1 | (2 ~ 3)[1, 2], 10)\n"},
        // A built-in kernel is known without a procedure; the arguments keep
        // their brackets and the commas inside them.
        {"epa",
         "s = sker(x[1, 1], h, epa, w)",
         "zbl: sker takes the name of the kernel as a text, in quotes: "
         "sker(x[1, 1], h, \"epa\", w)\n",
         {}},
        // R's apply: what to write instead.
        {"sum", "y = apply(x, 1, sum)",
         "zbl: no command or procedure is called \"apply\"; sum, mean, var, min, max and the "
         "like reduce each column of x by themselves, and each row with 2: mean(x, 2) "
         "(zbl --help mean)\n"},
        {"mean", "y = sapply(x, mean)",
         "zbl: no command or procedure is called \"sapply\"; sum, mean, var, min, max and the "
         "like reduce each column of x by themselves, and each row with 2: mean(x, 2) "
         "(zbl --help mean)\n"},
        // No procedure's name there.
        {"f", "r = nelmin(f, \"f\")", ""},
        {"f", "r = nelmin(x0, f + 1)", ""},
        {"f", "r = nelmin(x0, \"a, f\")", ""},
        {"f", "y = f + 1", ""},
        {"sum", "y = apply(x, sum, 1)", ""},
    };
    for (const Case& c : cases) {
        const KnownName defined = [&c](std::string_view n) {
            return std::find(c.procedures.begin(), c.procedures.end(), n) != c.procedures.end();
        };
        EXPECT_EQ(QuotedNameHint(c.name, c.line, index, defined), c.hint) << c.line;
    }
}

}  // namespace
