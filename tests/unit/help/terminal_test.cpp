// The terminal page of an entry: sections in order, prose wrapped at the
// page width with its line and paragraph breaks, usage and examples as
// written; and the entry's line of the page index.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "helpterm.h"

namespace zbl::help {
namespace {

// The line between an example and its result.
const std::string kPrints = "prints (empty lines and blanks at line ends left out)\n";

HelpEntry MeanEntry() {
    HelpEntry e;
    e.name = "mean";
    e.filename = "mean";
    e.group = "Descriptive statistics ";
    e.description =
        "The arithmetic mean of the elements \nof a numeric array. &nl;&nl; A NaN element makes "
        "its mean NaN. \n";
    e.usage = "r = mean(x) \n";
    e.input.push_back({"x", "numeric array of any shape \n"});
    e.output.push_back({"r", "numeric array holding the means, \nnamed \"mean\" \n"});
    e.notes =
        "Errors a user meets most: &nl; \"xaMean: Must be 1\" (Wrong number of arguments). \n";
    e.example.push_back({"x = 1 | 2\nmean(x)\n\n", "Contents of mean\n[1,]      1.5\n"});
    e.seealsonames = {"var", "median"};
    e.nseealso = 2;
    e.keywords = "mean, average,\narithmetic mean \n";
    return e;
}

TEST(TerminalPage, WholeEntryWrappedAtTheWidth) {
    // Worked by hand for a width of 40: the indent is 4, the parameter
    // column 3 wide (the longest name and two blanks).
    const std::string expected =
        "mean - Descriptive statistics\n"
        "\n"
        "    The arithmetic mean of the elements\n"
        "    of a numeric array.\n"
        "\n"
        "    A NaN element makes its mean NaN.\n"
        "\n"
        "Usage\n"
        "    r = mean(x)\n"
        "\n"
        "Arguments\n"
        "    x  numeric array of any shape\n"
        "\n"
        "Result\n"
        "    r  numeric array holding the means,\n"
        "       named \"mean\"\n"
        "\n"
        "Notes\n"
        "    Errors a user meets most:\n"
        "    \"xaMean: Must be 1\" (Wrong number of\n"
        "    arguments).\n"
        "\n"
        "Example\n"
        "    x = 1 | 2\n"
        "    mean(x)\n"
        "  prints (empty lines and blanks at line ends left out)\n"
        "    Contents of mean\n"
        "    [1,]      1.5\n"
        "\n"
        "See also\n"
        "    var, median\n";
    EXPECT_EQ(TerminalPage(MeanEntry(), 40), expected);
}

TEST(TerminalPage, AbsentSectionsAreLeftOutAndProseFitsTheDefaultWidth) {
    HelpEntry e;
    e.name = "language";
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
    e.description = words;
    e.example.push_back({"1\n", "Contents of _tmp\n"});
    e.example.push_back({"quit\n", ""});
    const std::string page = TerminalPage(e);
    for (const char* absent : {"Usage", "Arguments", "Result", "Notes", "See also"})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    EXPECT_NE(page.find("Examples\n    1\n  " + kPrints + "    Contents of _tmp\n\n    quit\n  " +
                        kPrints),
              std::string::npos)
        << page;
    std::istringstream in(page);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_LE(line.size(), 78u) << line;
    EXPECT_GT(lines, 6);
    EXPECT_NE(page.find("word0 word1"), std::string::npos);
    EXPECT_NE(page.find("word59\n"), std::string::npos);
}

TEST(WrapProse, BreaksAndLongWords) {
    struct Case {
        const char* text;
        std::size_t indent, width;
        const char* first;
        const char* wrapped;
    } cases[] = {
        {"a b c", 2, 20, "", "  a b c\n"},
        {"aa bb cc", 0, 5, "", "aa bb\ncc\n"},
        {"a &nl; b", 1, 20, "", " a\n b\n"},
        {"a&nl;&nl;b", 1, 20, "", " a\n\n b\n"},
        {"a \n\n b", 0, 20, "", "a\n\nb\n"},                // an empty source line
        {"a\nb", 0, 20, "", "a b\n"},                       // a line feed alone is a blank
        {"abcdefghij k", 2, 6, "", "  abcdefghij\n  k\n"},  // too long, on its own line
        {"one two", 6, 12, "  x   ", "  x   one\n      two\n"},
        {"", 4, 20, "  name", "  name\n"},
        {"", 4, 20, "", ""},
        {"set \"% 8.5g\" now", 0, 10, "", "set\n\"% 8.5g\"\nnow\n"},  // a short quote is one word
        {"a \"b c d e f g h i j k l m n o\"", 0, 12, "",              // a long one breaks
         "a \"b c d e f\ng h i j k l\nm n o\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapProse(c.text, c.indent, c.width, c.first), c.wrapped) << '"' << c.text << '"';
    }
}

TEST(TerminalIndex, NameTabKeywords) {
    EXPECT_EQ(TerminalIndexLine(MeanEntry()), "mean\tmean, average, arithmetic mean\n");
    HelpEntry e;
    e.name = "chol";  // the page is named after its file
    e.filename = "chold";
    EXPECT_EQ(TerminalIndexLine(e), "chold\t\n");
}

}  // namespace
}  // namespace zbl::help
