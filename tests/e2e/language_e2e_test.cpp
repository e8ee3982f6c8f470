// The script language through the real engine: operators, precedence,
// statements and assignments, subscripts, component selection, list
// assignment, control keywords at top level, printed values, syntax and
// run-time errors, the end words, and deep nesting.
//
// Expected numbers are worked by hand; the printed layout is built from the
// printer's rules: a head line "\r\nContents of <name>\r\n\r\n", then per row
// the label "[<row>,] " (the row number right-aligned in as many places as
// the row count has digits), every element in "% 8.5g" followed by a blank,
// and a line feed.

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;

// The one-element value of an expression shown unassigned.
std::string Tmp(double v) {
    return Scalar("_tmp", v);
}

// ---- operators ---------------------------------------------------------------

TEST(LanguageE2E, OperatorsOnScalars) {
    RunCases({
        {.script = "1 + 2", .output = Tmp(3)},
        {.script = "7 - 10", .output = Tmp(-3)},
        {.script = "6 / 4", .output = Tmp(1.5)},
        {.script = "2 * 3", .output = Tmp(6)},
        {.script = "2 .* 3.5", .output = Tmp(7)},
        {.script = "7 % 3", .output = Tmp(1)},
        {.script = "2 ^ 10", .output = Tmp(1024)},
        {.script = "2 .^ 0.5", .output = Tmp(1.4142135623730951)},
        {.script = "3 == 3", .output = Tmp(1)},
        {.script = "3 != 3", .output = Tmp(0)},
        {.script = "3 <> 4", .output = Tmp(1)},
        {.script = "2 < 3", .output = Tmp(1)},
        {.script = "3 <= 2", .output = Tmp(0)},
        {.script = "3 > 2", .output = Tmp(1)},
        {.script = "2 >= 3", .output = Tmp(0)},
        {.script = "1 && 0", .output = Tmp(0)},
        {.script = "0 || 1", .output = Tmp(1)},
        {.script = "0.5 && 0.5", .output = Tmp(0)},
        {.script = "!0", .output = Tmp(1)},
        {.script = "!5", .output = Tmp(0)},
        {.script = "-3", .output = Tmp(-3)},
        {.script = "1e10 + 1", .output = Tmp(1e10 + 1)},
    });
}

TEST(LanguageE2E, OperatorsOnVectorsAndMatrices) {
    RunCases({
        // The sequence operator gives a column, counting down as well.
        {.script = "1:3", .output = Column("_tmp", {1, 2, 3})},
        {.script = "3:1", .output = Column("_tmp", {3, 2, 1})},
        {.script = "-1.7:1", .output = Column("_tmp", {-1, 0, 1})},
        // Joins: | puts rows below, ~ puts columns after.
        {.script = "1 ~ 2 ~ 3", .output = Shown("_tmp", {{1, 2, 3}})},
        {.script = "(1 ~ 2) | (3 ~ 4)", .output = Shown("_tmp", {{1, 2}, {3, 4}})},
        {.script = "(1 | 2) ~ (3 | 4)", .output = Shown("_tmp", {{1, 3}, {2, 4}})},
        {.script = "(1:3)'", .output = Shown("_tmp", {{1, 2, 3}})},
        {.script = "((1 ~ 2) | (3 ~ 4))'", .output = Shown("_tmp", {{1, 3}, {2, 4}})},
        // Matrix products: [1 2; 3 4] [5 6; 7 8] = [19 22; 43 50].
        {.script = "(1 ~ 2) * (3 | 4)", .output = Tmp(11)},
        {.script = "((1 ~ 2) | (3 ~ 4)) * ((5 ~ 6) | (7 ~ 8))",
         .output = Shown("_tmp", {{19, 22}, {43, 50}})},
        // x'y of two columns is their dot product; the column times the row
        // is the outer product.
        {.script = "(1:3) '* (4:6)", .output = Tmp(32)},
        {.script = "(1:2) * (3 ~ 4)", .output = Shown("_tmp", {{3, 4}, {6, 8}})},
        // A scalar factor multiplies element by element.
        {.script = "2 * (1 ~ 2 ~ 3)", .output = Shown("_tmp", {{2, 4, 6}})},
        {.script = "(1:3) '* 2", .output = Shown("_tmp", {{2, 4, 6}})},
        {.script = "(1:3) .* (1:3)", .output = Column("_tmp", {1, 4, 9})},
        // Broadcasting: each operand repeats over the larger extent.
        {.script = "(1:3) + 10", .output = Column("_tmp", {11, 12, 13})},
        {.script = "(1:3) + (10 ~ 20)", .output = Shown("_tmp", {{11, 21}, {12, 22}, {13, 23}})},
        {.script = "(1:4) > 2", .output = Column("_tmp", {0, 0, 1, 1})},
        {.script = "(1:3) == (3:1)", .output = Column("_tmp", {0, 1, 0})},
        {.script = "2 ^ (1:3)", .output = Column("_tmp", {2, 4, 8})},
        {.script = "(1:3) ^ 2", .output = Column("_tmp", {1, 4, 9})},
        {.script = "-(1:2)", .output = Column("_tmp", {-1, -2})},
        {.script = "!((1:3) - 2)", .output = Column("_tmp", {0, 1, 0})},
        // Errors of the operations.
        {.script = "(1 ~ 2) * (1 ~ 2)", .error = "matmult: cols(x) <> rows(y)"},
        {.script = "(1 | 2) ^ (1 | 2 | 3)",
         .error =
             "Internal Error \nin CommandLine line: 1\npower: at least one arg has to be scalar"},
        {.script = "1 + \"a\"", .error = "Empty Object "},
        // A sequence from a column of two rows gives no value and no error.
        {.script = "(1 | 2):3", .output = ""},
        {.script = "(1 ~ 2):3", .output = Column("_tmp", {1, 2, 3})},
    });
}

TEST(LanguageE2E, TextValues) {
    RunCases({
        {.script = "\"abc\"", .output = Texts("_tmp", {"abc"})},
        {.script = "\"ab\" + \"cd\"", .output = Texts("_tmp", {"abcd"})},
        {.script = "t = \"a\" | \"bc\"\nt", .output = Texts("t", {"a", "bc"})},
        {.script = "\"a\" == \"a\"", .output = Scalar("_tmp", 1)},
        {.script = "\"a\" - \"b\"", .output = ""},
    });
}

TEST(LanguageE2E, PrecedenceAndAssociativity) {
    RunCases({
        {.script = "-2^2", .output = Tmp(-4)},
        {.script = "2^-1", .output = Tmp(0.5)},
        {.script = "2^3^2", .output = Tmp(512)},
        {.script = "2*3^2", .output = Tmp(18)},
        {.script = "2+3*4", .output = Tmp(14)},
        {.script = "(2+3)*4", .output = Tmp(20)},
        {.script = "10-4-3", .output = Tmp(3)},
        {.script = "12/3/2", .output = Tmp(2)},
        {.script = "2*-3", .output = Tmp(-6)},
        {.script = "3 - -2", .output = Tmp(5)},
        {.script = "1 < 2 == 1", .output = Tmp(1)},
        {.script = "0 || 1 && 0", .output = Tmp(0 || (1 && 0))},
        // : binds looser than + and is not associative.
        {.script = "1:1+2", .output = Column("_tmp", {1, 2, 3})},
        {.script = "1:2:3", .error = "Syntax Error \nin CommandLine line: 1\nparse error"},
        // | binds looser than &&: 1 | (0 && 0) is a column of two.
        {.script = "1|0&&0", .output = Column("_tmp", {1, 0})},
        // A prefix sign applies before a postfix transpose, a power before
        // the transpose.
        {.script = "-(1~2)'", .output = Column("_tmp", {-1, -2})},
        {.script = "x = 1~2\n2^x'", .output = Column("_tmp", {2, 4})},
        // A subscript binds to the value right before it.
        {.script = "x = 1:3\n1 + x[2]", .output = Tmp(3)},
        {.script = "x = 1:3\nx'[1, 3]", .output = Tmp(3)},
        // : is looser than +: the sequence 1:4, then its second element.
        {.script = "(1:3 + 1)[2]", .output = Tmp(2)},
    });
}

// ---- statements and assignments -------------------------------------------------

TEST(LanguageE2E, StatementsAndAssignments) {
    RunCases({
        // Statements need no separator.
        {.script = "x = 1 2", .output = Tmp(2)},
        {.script = "x = 1\ny = 2\nx y", .output = Scalar("x", 1) + Scalar("y", 2)},
        // An operator continues the expression.
        {.script = "x = 5\nx -1", .output = Tmp(4)},
        {.script = "x = 5\n(x) (2)", .output = Scalar("x", 5) + Tmp(2)},
        // +x is x itself, -x a new value.
        {.script = "x = 5\n+x", .output = Scalar("x", 5)},
        {.script = "x = 5\n-x", .output = Tmp(-5)},
        // y gets a copy: a later change of x does not reach it.
        {.script = "x = 1\ny = x\nx = 2\ny x", .output = Scalar("y", 1) + Scalar("x", 2)},
        {.script = "x = 1:2\nx = x\nx", .output = Column("x", {1, 2})},
        {.script = "x = 1\nx = x + 1\nx = x * 10\nx", .output = Scalar("x", 20)},
        // Two assignments to a new name on one line make one object.
        {.script = "z = 1 z = 2\nz", .output = Scalar("z", 2)},
        // Names are bound when their line starts: one made on the line is
        // not yet a variable there.
        {.script = "w = 1 w", .error = "unknown object w"},
        // A constant is no target: the expression statement pi ends at "=",
        // which then is a syntax error, so the statement runs nothing (pi is
        // not shown).
        {.script = "pi = 3", .output = "", .error = "Syntax Error"},
        {.script = "(x) = 1", .error = "Syntax Error"},
        {.script = "x = 1\nx = y = 1", .error = "Syntax Error"},
        // A name that was never assigned is no value.
        {.script = "nothere",
         .error = "Syntax Error \nin CommandLine line: 1\nparse error\n"
                  "unknown object nothere "},
        {.script = "x = nothere", .error = "unknown object nothere"},
        // The list assignment with one name takes the whole value.
        {.script = "{a} = 3\na", .output = Scalar("a", 3)},
        {.script = "{a, b} = 3",
         .error = "Error in assignment \nin CommandLine line: 1\n"
                  "object has less components than requested"},
        {.script = "{a} = nosuch(1)",
         .error = "Can not find tavel \nin CommandLine line: 1\nnosuch"},
        {.script = "y = nosuch(1)", .error = "Can not find tavel"},
        // Empty lines and lines of blanks do nothing.
        {.script = "\n\n   \n", .output = ""},
        // A definition defines; its body does not run.
        {.script = "proc(y) = f(x)\n  y = x + 1\n  nothere\nendp\n", .output = ""},
    });
}

// ---- subscripts and component selection ---------------------------------------

const std::string kMatrix = "m = (1~2~3~4) | (5~6~7~8) | (9~10~11~12)\n";

TEST(LanguageE2E, Subscripts) {
    RunCases({
        {.script = kMatrix + "m[2]", .output = Shown("_tmp", {{5, 6, 7, 8}})},
        {.script = kMatrix + "m[,3]", .output = Column("_tmp", {3, 7, 11})},
        {.script = kMatrix + "m[2,3]", .output = Tmp(7)},
        {.script = kMatrix + "m[2.9,3]", .output = Tmp(7)},
        {.script = kMatrix + "m[2,3,1]", .output = Tmp(7)},
        {.script = kMatrix + "m[,]",
         .output = Shown("_tmp", {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}})},
        {.script = kMatrix + "m[1|3, 2|4]", .output = Shown("_tmp", {{2, 4}, {10, 12}})},
        {.script = kMatrix + "m[3|1|3, 1]", .output = Column("_tmp", {9, 1, 9})},
        // Subscripting the result of a subscript.
        {.script = kMatrix + "m[2][1, 3]", .output = Tmp(7)},
        {.script = kMatrix + "(m)[2, 2]", .output = Tmp(6)},
        {.script = "v = 1:5\nv[2, 7]", .output = Tmp(2)},
        {.script = "t = \"a\" | \"b\" | \"c\"\nt[2]", .output = Texts("_tmp", {"b"})},
        // Errors.
        {.script = kMatrix + "m[1 2]",
         .error = "Error in selection \nin CommandLine line: 2\nmissing , "},
        {.script = kMatrix + "m[0]",
         .error = "Error in selection \nin CommandLine line: 2\nIndex is 0"},
        {.script = kMatrix + "m[-0.5]", .error = "Index is 0"},
        {.script = kMatrix + "m[4]",
         .error = "Range too large \nin CommandLine line: 2\nAccess refused"},
        {.script = "r = (1:5)'\nr[2]", .error = "Access refused"},
        {.script = kMatrix + "m[\"a\"]", .error = "can not find object's component \nm"},
        {.script = kMatrix + "m[]", .error = "Syntax Error"},
        {.script = kMatrix + "m[m[]]", .error = "Syntax Error"},
        // The rest of the text does not run after a failed subscript.
        {.script = kMatrix + "m[0]\nm", .output = "", .error = "Index is 0"},
    });
}

TEST(LanguageE2E, SubscriptAssignments) {
    RunCases({
        {.script = kMatrix + "m[2,3] = 0\nm",
         .output = Shown("m", {{1, 2, 3, 4}, {5, 6, 0, 8}, {9, 10, 11, 12}})},
        {.script = kMatrix + "m[,2] = 0\nm",
         .output = Shown("m", {{1, 0, 3, 4}, {5, 0, 7, 8}, {9, 0, 11, 12}})},
        // A shorter source repeats.
        {.script = kMatrix + "m[2] = 7 ~ 8\nm",
         .output = Shown("m", {{1, 2, 3, 4}, {7, 8, 7, 8}, {9, 10, 11, 12}})},
        {.script = "t = \"a\" | \"b\"\nt[2] = \"x\"\nt", .output = Texts("t", {"a", "x"})},
        {.script = "v = 1:3\nv[2] = \"a\"\nv",
         .error = "Type mismatch \nin CommandLine line: 2\nv"},
        {.script = "t = \"a\" | \"b\"\nt[2] = 5", .error = "Type mismatch"},
        {.script = kMatrix + "m[4] = 1", .error = "Access refused"},
        // One subscript at most before "=": the double subscript is an
        // expression statement that ends at "=", a syntax error, so the
        // statement runs nothing (its value is not shown).
        {.script = kMatrix + "m[2][1, 3] = 0", .output = "", .error = "Syntax Error"},
        {.script = "v = 1:3\nv[2] = nosuch(1)", .error = "Can not find tavel"},
    });
}

TEST(LanguageE2E, ComponentSelectionOfPlainValues) {
    // Only nested objects can be selected; a number holds none.
    RunCases({
        {.script = "x = 1\nx{1}",
         .error = "Internal Error \nin CommandLine line: 2\nno such component"},
        {.script = "x = 1\nx{0}", .error = "selection index not valid"},
        {.script = "x = 1\n(x){1}", .error = "no such component"},
        {.script = "x = 1\nx{1}[1]", .error = "no such component"},
        {.script = "x = 1\nx{1} = 2", .error = "no such component"},
        {.script = "x = 1\nx{1}[1] = 2", .error = "no such component"},
        {.script = "x = 1\nx{1}{1} = 2", .error = "no such component"},
    });
}

// ---- control keywords at top level ------------------------------------------------

TEST(LanguageE2E, ControlFlowOnlyWithinProcedures) {
    // The structure check names the procedure (none at top level) and the
    // line of the keyword. Without a procedure name the message has no
    // "<procedure> line:" line, so the client cannot tell it from output.
    auto structure = [](const std::string& keyword, int line, const std::string& text) {
        return keyword + " \n line: " + std::to_string(line) + "\n" + text;
    };
    const std::string onlyIn = "Control flow only within procedures";
    RunCases({
        {.script = "if (1)\n  x = 1\nendif", .error = structure("Internal Error", 1, onlyIn)},
        {.script = "x = 1\nwhile (x < 3)\n  x = x + 1\nendo\nx",
         .error = structure("Internal Error", 2, onlyIn)},
        {.script = "do\n  x = 1\nuntil (1)", .error = structure("Internal Error", 1, onlyIn)},
        {.script = "switch\ncase (1)\nbreak\nendsw",
         .error = structure("Internal Error", 1, onlyIn)},
        // The check runs before anything of the unit: x is not made.
        {.script = "x = 1 if (1) endif\nx", .error = structure("Internal Error", 1, onlyIn)},
        // A closing keyword without its opening one.
        {.script = "else", .error = structure("else", 1, "")},
        {.script = "endif", .error = structure("endif", 1, "")},
        {.script = "endo", .output = "endo "},
        {.script = "until (1)", .error = structure("until", 1, "")},
        {.script = "case (1)", .error = structure("case", 1, "missing switch")},
        {.script = "default", .error = structure("default", 1, "missing switch")},
        {.script = "break", .error = structure("break", 1, "missing switch")},
        {.script = "endsw", .error = structure("endsw", 1, "missing switch")},
        // The same check finds characters that are no token.
        {.script = "x = 1 @ 2", .error = structure("Invalid character", 1, "@")},
    });
}

// Control flow inside procedure bodies. The procedures report what they
// computed through their output.
const std::string kProcedures =
    "proc(y) = sign(x)\n"
    "  if (x < 0)\n    y = -1\n  else\n"
    "    if (x == 0)\n      y = 0\n    else\n      y = 1\n    endif\n"
    "  endif\n"
    "endp\n"
    "proc(s) = total(n)\n"
    "  s = 0\n  i = 1\n"
    "  while (i <= n)\n    s = s + i\n    i = i + 1\n  endo\n"
    "endp\n"
    "proc(k) = atleast(n)\n"
    "  k = 0\n  do\n    k = k + 1\n  until (k >= n)\n"
    "endp\n"
    "proc(y) = pick(x)\n"
    "  y = 0\n"
    "  switch\n"
    "    case (x == 1)\n      y = 10\n      break\n"
    "    case (x == 2)\n      y = 20\n"
    "    case (x <= 3)\n      y = y + 30\n      break\n"
    "    default\n      y = -1\n"
    "  endsw\n"
    "endp\n"
    "proc(c) = offdiagonal(n)\n"
    "  c = 0\n  i = 0\n"
    "  while (i < n)\n    j = 0\n"
    "    while (j < n)\n"
    "      switch\n        case (i == j)\n          break\n"
    "        default\n          c = c + 1\n      endsw\n"
    "      j = j + 1\n    endo\n"
    "    i = i + 1\n  endo\n"
    "endp\n";

TEST(LanguageE2E, ControlFlowInProcedures) {
    RunCases({
        {.script = kProcedures + "r = sign(-5) | sign(0) | sign(7)\nr",
         .output = Column("r", {-1, 0, 1})},
        {.script = kProcedures + "r = total(100) | total(0)\nr", .output = Column("r", {5050, 0})},
        // The body of do runs once before its condition is tested.
        {.script = kProcedures + "r = atleast(3) | atleast(0)\nr", .output = Column("r", {3, 1})},
        // A case without break runs into the next case, whose condition is
        // tested in turn; no case holds: the default.
        {.script = kProcedures + "r = pick(1) | pick(2) | pick(3) | pick(9)\nr",
         .output = Column("r", {10, 50, 30, -1})},
        // A break in a switch nested in two loops leaves the switch only.
        {.script = kProcedures + "offdiagonal(4)", .output = Scalar("c", 12)},
        // The condition must be numeric.
        {.script = "proc() = f()\n  if (\"a\")\n  endif\nendp\nf()",
         .error = "argument not numeric"},
    });
}

// ---- errors and the end words ------------------------------------------------------

TEST(LanguageE2E, ErrorsStopTheRestOfTheText) {
    RunCases({
        // The first line runs, the second fails, the third does not run.
        {.script = "x = 1\nx\nx = = 2\nx",
         .output = Scalar("x", 1),
         .error = "Syntax Error \nin CommandLine line: 3\nparse error\n...  ..."},
        {.script = "x = 1\nnosuch(2)\nx",
         .output = "",
         .error = "Can not find tavel \nin CommandLine line: 2\nnosuch"},
        // An error inside an argument list stops the call.
        {.script = "x = 1 + (2 * nosuch(3))\nx", .error = "Can not find tavel"},
        {.script = "x = 1\n(x + 1) * (1 ~ 2) * (1 ~ 2)\nx", .error = "matmult"},
        // Unbalanced brackets are found before anything runs.
        {.script = "x = 1\n(x", .output = "", .error = "one parenthesis ( not closed. Line 2"},
        {.script = "x = 1 )", .error = "one parenthesis ) unmatched. Line 1"},
        {.script = "x = 1 + ", .error = "Syntax Error"},
        {.script = "x = [1]", .error = "Syntax Error"},
    });
}

TEST(LanguageE2E, QuitAndByeEndTheEngine) {
    RunCases({
        {.script = "x = 1\nquit", .end = End::Exit},
        {.script = "bye", .end = End::Exit},
        // Also inside a comment and as a name: the scanner ends the engine.
        {.script = "/* quit */ x = 1", .end = End::Exit},
        {.script = "x = 1 + bye", .end = End::Exit},
        // Only the lower-case words.
        {.script = "QUIT = 1\nQUIT", .output = Scalar("QUIT", 1)},
    });
}

TEST(LanguageE2E, OneSessionShowsEachErrorOnceAndGoesOn) {
    Session s;
    ASSERT_TRUE(s.ok());
    zblclient::Transcript t = s.run("x = 1\nx = = 2");
    EXPECT_TRUE(t.completed);
    EXPECT_NE(t.error().find("parse error"), std::string::npos) << t.describe();
    // The next text runs normally and sees the state the first one left.
    t = s.run("x");
    EXPECT_TRUE(t.completed);
    EXPECT_FALSE(t.hasError()) << t.describe();
    EXPECT_EQ(t.output(), Scalar("x", 1));
    // A text that holds nothing but an unclosed comment has no unit to
    // show its error: it is shown still, and does not stop the next text.
    t = s.run("/* open");
    EXPECT_TRUE(t.completed);
    EXPECT_NE(t.describe().find("'*/' "), std::string::npos) << t.describe();
    t = s.run("x");
    EXPECT_EQ(t.output(), Scalar("x", 1));
    EXPECT_FALSE(t.hasError()) << t.describe();
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
}

// ---- printing ------------------------------------------------------------------------

TEST(LanguageE2E, LongOutputsAreChunkedAndLimited) {
    Session s;
    ASSERT_TRUE(s.ok());
    // 1000 rows: labels four places wide, 18 bytes a row, sent in chunks.
    zblclient::Transcript t = s.run("1:1000");
    std::vector<double> values;
    for (int i = 1; i <= 1000; ++i) values.push_back(i);
    EXPECT_EQ(t.output(), Column("_tmp", values));
    bool chunked = false;
    for (const zblclient::Event& e : t.events)
        if (e.kind == zblclient::Event::Kind::Text) chunked = chunked || e.chunked;
    EXPECT_TRUE(chunked);
    // At most outmaxdata (2048) elements, then the notice.
    t = s.run("1:3000");
    values.clear();
    for (int i = 1; i <= 2048; ++i) values.push_back(i);
    std::string limited = Column("_tmp", values);
    // Labels are as wide as the row count of the whole array.
    std::string expected = "\r\nContents of _tmp\r\n\r\n";
    for (int i = 1; i <= 2048; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "[%4d,] % 8.5g \n", i, static_cast<double>(i));
        expected += row;
    }
    expected += "\r\nSorry, this object is too big !!\r\n";
    EXPECT_EQ(t.output(), expected);
    EXPECT_EQ(s.finish(), 0);
}

// ---- deep nesting and long inputs ------------------------------------------------------

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The pieces one after another (appended: GCC 12 warns wrongly, -Wrestrict,
// on "literal" + string).
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string r;
    for (const std::string_view piece : pieces) r.append(piece);
    return r;
}

TEST(LanguageE2E, DeepNestingIsRefusedNotFatal) {
    const std::string overflow = "Syntax Error \nin CommandLine line: 1\nparser stack overflow";
    RunCases({
        // The parser's stacks hold 10000 entries.
        {.script = Repeat("(", 9995) + "1" + Repeat(")", 9995), .output = Tmp(1)},
        {.script = Repeat("(", 9996) + "1" + Repeat(")", 9996), .error = overflow},
        {.script = Repeat("(", 100000) + "1" + Repeat(")", 100000), .error = overflow},
        // ^ is right-associative: every operand waits on the stack.
        {.script = Joined({"1", Repeat("^1", 4998)}), .output = Tmp(1)},
        {.script = Joined({"1", Repeat("^1", 4999)}), .error = overflow},
        // Subscripts nested far deeper than any fixed table of collectors.
        {.script = Joined({"v = 1:3\n", Repeat("v[", 300), "1", Repeat("]", 300)}),
         .output = Tmp(1)},
        {.script = Joined({"v = 1:3\n", Repeat("v[", 300), "0", Repeat("]", 300)}),
         .error = "Index is 0"},
        {.script = Joined({"v = 1:3\n", Repeat("v[", 300), "nosuch(1)", Repeat("]", 300)}),
         .error = "Can not find tavel"},
    });
}

// Blocks nested deeper than the parsers' stacks: the error says that the
// nesting limit was reached, with the procedure's line where it was, and a
// procedure as deep as the stacks allow runs.
TEST(LanguageE2E, DeepBlocksSayTheNestingLimitWasReached) {
    const auto nested = [](int depth) {
        return Joined({"proc(y) = deep()\n", Repeat("if (1)\n", depth), "y = 7\n",
                       Repeat("endif\n", depth), "endp\ndeep()"});
    };
    RunCases({
        {.script = nested(1000), .output = Scalar("y", 7)},
        // The checking parser fills its stacks on the line after the last if.
        {.script = nested(1999),
         .error = "in deep line: 2001\nparser stack overflow: nesting limit reached\n"
                  " on position 9999 in line 2001"},
        {.script = nested(5000), .error = "nesting limit reached"},
        {.script = Repeat("(", 9996) + "1" + Repeat(")", 9996),
         .error = "line: 1\nparser stack overflow: nesting limit reached"},
    });
}

TEST(LanguageE2E, LongInputs) {
    RunCases({
        // 20000 units, each bound and run in turn.
        {.script = Joined({"x = 0\n", Repeat("x = x + 1\n", 20000), "x"}),
         .output = Scalar("x", 20000)},
        // 20000 statements in one unit.
        {.script = Joined({"x = 0\n", Repeat("x = x + 1 ", 20000), "\nx"}),
         .output = Scalar("x", 20000)},
        // A long expression.
        {.script = Joined({"1", Repeat(" + 1", 50000)}), .output = Tmp(50001)},
    });
}

// A UTF-8 byte-order mark that an editor put before a script is skipped, in
// the text the client sends and in a file run by execfile.
TEST(LanguageE2E, ByteOrderMarkBeforeAScriptIsSkipped) {
    RunCases({
        {.script = "\xEF\xBB\xBFx = 1\nx", .output = Scalar("x", 1)},
        {.script = "execfile(\"b\")\ny",
         .output = Scalar("y", 2),
         .files = {{"b.zbl", "\xEF\xBB\xBFy = 2\n"}}},
        // Only at the start: elsewhere the bytes are refused as before.
        {.script = "x = 1\n\xEF\xBB\xBFy = 2", .error = "Invalid character"},
    });
}

}  // namespace
