// When the lines typed in interactive mode make a statement to send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements.h"

namespace {

using zblcli::StatementReader;

TEST(StatementReader, CompleteAfterTheRightLine) {
    struct Case {
        std::vector<std::string> lines;
        int completeAfter;  // 1-based line after which the text is complete; 0: never
    } cases[] = {
        {{"x = 1"}, 1},
        {{"x"}, 1},
        {{""}, 1},
        // A procedure is sent when its endp arrives, in either case.
        {{"proc (y) = f(a)", "  y = a * 2", "endp"}, 3},
        {{"PROC (y) = f(a)", "  y = a", "ENDP"}, 3},
        {{"proc (y) = f(a)", "  y = a // endp in a comment", "endp"}, 3},
        // A semicolon anywhere starts a comment to the end of the line, as the
        // engine reads it: neither a keyword nor a quote after it counts.
        {{"proc (y) = f(a)", "  y = a ; endp"}, 0},
        {{"proc (y) = f(a)", "  y = a ; endp", "endp"}, 3},
        {{"x = 1 ; a \"quote"}, 1},
        {{"x = 2 ; proc"}, 1},
        {{"x = 3 ; /* open"}, 1},
        {{"/* a ; */", "*/"}, 2},
        {{"s = \"a ; b\" ; proc"}, 1},
        // Words inside names and texts are no keywords.
        {{"procx = 1"}, 1},
        {{"s = \"proc\""}, 1},
        {{"s = \"endp\"", "x"}, 1},
        // A text is sent when its quote closes, also lines later.
        {{"s = \"first", "second", "third\""}, 3},
        {{"s = \"a // b", "c\""}, 2},
        // Comments: block comments nest; in them proc counts for nothing.
        {{"/* start", "proc", "*/"}, 3},
        {{"/* a /* b */", "still */"}, 2},
        {{"x = 1 // proc"}, 1},
        {{"; proc at the start of a line"}, 1},
        {{"  ; proc after blanks"}, 1},
        // A procedure with a text spanning lines inside it.
        {{"proc () = g()", "  s = \"endp", "  \"", "endp"}, 4},
        // Nested definitions are counted.
        {{"proc () = g()", "proc () = h()", "endp", "endp"}, 4},
        {{"proc () = g()", "x = 1"}, 0},
        // An endp without its proc is a complete (wrong) statement: the
        // engine says so, and it holds no later line open.
        {{"endp"}, 1},
        {{"x = 1 ; ENDP", "y"}, 1},
    };
    for (const Case& c : cases) {
        StatementReader r;
        int done = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const bool complete = r.add(c.lines[i]);
            if (complete && done == 0) done = static_cast<int>(i) + 1;
            if (complete) break;
        }
        EXPECT_EQ(done, c.completeAfter) << c.lines.front();
    }
}

TEST(StatementReader, TextsAndTheirFirstLines) {
    StatementReader r;
    EXPECT_TRUE(r.add("x = 1"));
    EXPECT_EQ(r.firstLine(), 1);
    EXPECT_EQ(r.take(), "x = 1\n");
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(r.add("proc (y) = f(a)"));
    EXPECT_FALSE(r.add("  y = a"));
    EXPECT_TRUE(r.add("endp"));
    EXPECT_EQ(r.firstLine(), 2);
    EXPECT_EQ(r.take(), "proc (y) = f(a)\n  y = a\nendp\n");
    // A statement left open does not leak into the next text after take().
    EXPECT_FALSE(r.add("s = \"open"));
    EXPECT_EQ(r.firstLine(), 5);
    r.take();
    EXPECT_TRUE(r.add("x"));
    EXPECT_EQ(r.firstLine(), 6);
}

}  // namespace
