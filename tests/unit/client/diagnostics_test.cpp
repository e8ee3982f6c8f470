// The engine's standard error as zbl reads it: error marks and diagnostics,
// and location lines named after the script's file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "diagnostics.h"

namespace {

using zblcli::DiagnosticStream;
using zblcli::Locations;
using zblcli::NameLocations;
using zblcli::ParseErrorMark;

TEST(ErrorMarks, OnlyWellFormedLinesAreMarks) {
    struct Case {
        const char* line;
        bool mark;
        std::uint64_t at;
        long code = 0;
    } cases[] = {
        {"zorbelsrv: error 2011 shown at 0", true, 0, 2011},
        {"zorbelsrv: error 4000 shown at 123456789012", true, 123456789012u, 4000},
        {"zorbelsrv: error -3 shown at 7", true, 7, -3},
        {"zorbelsrv: error 2011 shown", false, 0},  // no position
        {"zorbelsrv: error 2011 shown at ", false, 0},
        {"zorbelsrv: error 2011 shown at 12x", false, 0},
        {"zorbelsrv: error x shown at 12", false, 0},
        {"zorbelsrv: error 1 shown at 99999999999999999999999", false, 0},  // overflows
        {"Dimensions not conformable", false, 0},
        {" zorbelsrv: error 1 shown at 5", false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t at = 0;
        long code = 0;
        EXPECT_EQ(ParseErrorMark(c.line, at, code), c.mark) << c.line;
        if (c.mark) {
            EXPECT_EQ(at, c.at) << c.line;
            EXPECT_EQ(code, c.code) << c.line;
        }
    }
}

TEST(ErrorMarks, SplitFromDiagnosticsAcrossPieces) {
    DiagnosticStream d;
    // Pieces cut anywhere, a mark among diagnostics.
    EXPECT_EQ(d.feed("warn one\nzorbelsrv: err"), "warn one\n");
    EXPECT_EQ(d.feed("or 2011 shown at 40\nwarn "), "");
    EXPECT_EQ(d.feed("two\nzorbelsrv: error 9 shown at 90\n"), "warn two\n");
    EXPECT_EQ(d.feed("no end"), "");
    EXPECT_EQ(d.rest(), "no end");
    EXPECT_EQ(d.rest(), "");
    // A text before the first mark is no error; marks are used once, in
    // order, and a text after a mark's position uses up the older mark.
    EXPECT_FALSE(d.isError(10));
    EXPECT_EQ(d.errorCode(), 0);
    EXPECT_TRUE(d.isError(40));
    EXPECT_EQ(d.errorCode(), 2011);  // its code, for the kind of the error
    EXPECT_FALSE(d.isError(40));
    EXPECT_FALSE(d.isError(95));  // the mark at 90 is gone with it
    EXPECT_FALSE(d.isError(90));
}

TEST(NameLocations, TopLevelLinesNameTheFile) {
    struct Case {
        const char* text;
        int firstLine;
        const char* expected;
    } cases[] = {
        {"Can not find tavel nosuch\nin CommandLine line: 3\n", 1,
         "Can not find tavel nosuch\nin s.zbl line: 3\n"},
        {"x\nCommandLine line: 2\nmore", 1, "x\nin s.zbl line: 2\nmore"},
        // A text sent from line 10 of the file.
        {"e\nin CommandLine line: 3\n", 10, "e\nin s.zbl line: 12\n"},
        // Line 0 (found while the text was scanned) takes the line the
        // balance error names; without one it stays 0.
        {"  \nin CommandLine line: 0\n2 parentheses ( not closed. Line 1\n", 10,
         "  \nin s.zbl line: 10\n2 parentheses ( not closed. Line 1\n"},
        {"x\nin CommandLine line: 0\nother\n", 10, "x\nin s.zbl line: 0\nother\n"},
        // The block-structure check names the top level with no name; every
        // location named reads "in FILE line: N".
        {"endp \n line: 3\n", 2, "endp \nin s.zbl line: 4\n"},
        // Procedures keep their names; lines of other shapes stay as they are.
        {"e\nin f line: 2\n", 5, "e\nin f line: 2\n"},
        {"the CommandLine line: 2 was bad\n", 1, "the CommandLine line: 2 was bad\n"},
        {"in CommandLine line: 2x\n", 1, "in CommandLine line: 2x\n"},
        {"in CommandLine line: \n", 1, "in CommandLine line: \n"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameLocations(c.text, "s.zbl", c.firstLine), c.expected) << c.text;
}

TEST(Locations, ProcedureLinesNameTheLineOfTheFile) {
    // Sent from line 3 of p.zbl: the header is file line 5.
    const char* text =
        "x = 1\n"
        "\n"
        "proc (r) = g(a, b)\n"  // text line 3
        "  c = \"endp\" // proc\n"
        "  r = a + nosuch\n"
        "\n"
        "  ; a comment\n"
        "endp\n"
        "PROC () = open()\n"  // text line 9, no endp
        "  y = 2\n";
    struct Case {
        const char* what;
        const char* shown;
        const char* expected;
    } cases[] = {
        {"a check finding names the first line that uses the name",
         "Syntax Error \nin g line: 3\n\tCannot access variable \nnosuch\n on position 0 in line "
         "3\n",
         "Syntax Error \nin p.zbl line: 7 (procedure g)\n\tCannot access variable \nnosuch\n"
         " on position 0 in line 7\n"},
        {"an error after a statement leads back over blank, comment and endp lines",
         "e \nin g line: 8\nmsg\n", "e \nin p.zbl line: 7 (procedure g)\nmsg\n"},
        {"an error inside a statement keeps its line", "e \nin g line: 5\n",
         "e \nin p.zbl line: 7 (procedure g)\n"},
        {"the structure check past a definition's end names its header", "proc \nopen line: 12\n",
         "proc \nin p.zbl line: 11 (procedure open)\n"},
        {"a procedure zbl never saw keeps the engine's words", "e \nin other line: 2\n",
         "e \nin other line: 2\n"},
        {"no location", "in g line: x\n", "in g line: x\n"},
    };
    Locations l;
    l.sent(text, "p.zbl", 3);
    for (const Case& c : cases) EXPECT_EQ(l.name(c.shown), c.expected) << c.what;
    // A later text keeps the procedures of the earlier ones, and their files.
    l.sent("y = g(1)\n", "main.zbl", 1);
    EXPECT_EQ(l.name("e \nin g line: 5\n"), "e \nin p.zbl line: 7 (procedure g)\n");
    EXPECT_EQ(l.name("e \nin CommandLine line: 1\n"), "e \nin main.zbl line: 1\n");
    // A line that runs nothing leads back over the body only: with nothing
    // that runs before it, the error stays on the body's first line, never
    // on the header.
    l.sent("proc () = k()\n  ; a comment\n\n  x = 1\nendp\n", "k.zbl", 1);
    EXPECT_EQ(l.name("e \nin k line: 3\n"), "e \nin k.zbl line: 2 (procedure k)\n");
    EXPECT_EQ(l.name("e \nin k line: 5\n"), "e \nin k.zbl line: 4 (procedure k)\n");
    // A redefinition replaces the lines.
    l.sent("proc (r) = g(a)\n  r = a * 2\nendp\n", "<stdin>", 20);
    EXPECT_EQ(l.name("e \nin g line: 2\n"), "e \nin <stdin> line: 21 (procedure g)\n");
}

// A name the check found called but no command or procedure: the line is
// the first that calls it (v = x names v first), and the line of the
// definition is found from the location, also for a later text.
TEST(Locations, ACalledNameNamesTheLineThatCallsIt) {
    Locations l;
    l.sent("proc (y) = h(x)\n  v = x\n  y = w + v (2)\nendp\n", "h.zbl", 4);
    EXPECT_EQ(l.name("Syntax Error \nin h line: 2\n\tCannot find tavel \nv\n on position 11 in "
                     "line 2\n"),
              "Syntax Error \nin h.zbl line: 6 (procedure h)\n\tCannot find tavel \nv\n on "
              "position 11 in line 6\n");
    // Not called anywhere: the first line that names it.
    EXPECT_EQ(l.name("Syntax Error \nin h line: 2\n\tCannot find tavel \nw\n"),
              "Syntax Error \nin h.zbl line: 6 (procedure h)\n\tCannot find tavel \nw\n");
    l.sent("h(1:3)\n", "<stdin>", 9);
    struct Case {
        const char *procedure, *file;
        int line;
        const char* code;  // "" for none
    } cases[] = {
        {"h", "h.zbl", 6, "  y = w + v (2)"},
        {"h", "h.zbl", 4, "proc (y) = h(x)"},
        {"h", "h.zbl", 7, "endp"},
        {"h", "h.zbl", 8, ""},
        {"h", "h.zbl", 3, ""},
        {"h", "<stdin>", 6, ""},
        {"g", "h.zbl", 6, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l.procedureLine(c.procedure, c.file, c.line), c.code)
            << c.procedure << " " << c.file << " " << c.line;
}

}  // namespace
