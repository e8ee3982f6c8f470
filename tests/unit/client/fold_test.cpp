// Repeated levels of an error and repeated diagnostic lines folded into a
// count, and everything else left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fold.h"

namespace {

using namespace zblcli;

// An error that left n levels of procedures, innermost first, as the engine
// writes it: each level's frame line, then the variable its caller could not
// assign ("\ny"); the outermost caller's variable is z. names cycle.
std::string Unwound(int n, const std::vector<std::string>& names) {
    std::string t = "Internal Error \nin a.zbl line: 3 (procedure f)\nMax frame number reached\n";
    for (int depth = n; depth >= 1; --depth) {
        t += names[static_cast<std::size_t>(n - depth) % names.size()] +
             " frame: " + std::to_string(depth) + "\n\n" + (depth > 1 ? "y" : "z") + "\n";
    }
    return t;
}

TEST(FoldFrames, LikeLevelsBecomeACount) {
    const std::string head =
        "Internal Error \nin a.zbl line: 3 (procedure f)\nMax frame number reached\n";
    struct Case {
        std::string text;
        std::string folded;
    } cases[] = {
        {Unwound(129, {"f"}),
         head + "f frame: 129\n\ny\n... and 127 more of f, frames 128 to 2\nf frame: 1\n\nz\n"},
        {Unwound(6, {"f"}), head + "f frame: 6\n\ny\n... and 4 more of f, frames 5 to 2\n"
                                   "f frame: 1\n\nz\n"},
        // Two procedures calling each other: the cycle is shown once.
        {Unwound(9, {"f", "g"}), head + "f frame: 9\n\ny\ng frame: 8\n\ny\n"
                                        "... and 6 more of f and g, frames 7 to 2\n"
                                        "f frame: 1\n\nz\n"},
        {Unwound(10, {"a", "b", "c"}), head + "a frame: 10\n\ny\nb frame: 9\n\ny\nc frame: 8\n\ny\n"
                                              "... and 6 more of a, b and c, frames 7 to 2\n"
                                              "a frame: 1\n\nz\n"},
        // Too few like levels to fold, or none alike.
        {Unwound(3, {"f"}), Unwound(3, {"f"})},
        {Unwound(6, {"a", "b", "c", "d", "e"}), Unwound(6, {"a", "b", "c", "d", "e"})},
        {"E\nf frame: 4\nu\nf frame: 3\nv\nf frame: 2\nw\nf frame: 1\n",
         "E\nf frame: 4\nu\nf frame: 3\nv\nf frame: 2\nw\nf frame: 1\n"},
        // Lines that only look like frame lines.
        {"a frame: x\na frame: x\na frame: x\na frame: x\n",
         "a frame: x\na frame: x\na frame: x\na frame: x\n"},
        {"Syntax Error \nin a.zbl line: 1\nparse error\n",
         "Syntax Error \nin a.zbl line: 1\nparse error\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldFrames(c.text), c.folded) << c.text;
}

TEST(RepeatFolder, IdenticalLinesBecomeACountWhereverTheStreamIsCut) {
    const std::string a = "Error in assignment: Variable y not changed\n";
    const std::string b = "Error in assignment: Variable z not generated\n";
    struct Case {
        std::vector<std::string> pieces;  // fed one after the other, then flushed
        std::string shown;
    } cases[] = {
        {{a + a + a + a + b}, a + "... and 3 more\n" + b},
        {{a, a + a, a, b}, a + "... and 3 more\n" + b},
        {{a + a + a}, a + "... and 2 more\n"},
        // Two alike lines are shown as they are.
        {{a + a + b + b}, a + a + b + b},
        {{a + b + a + b}, a + b + a + b},
        // An unfinished line is no repeat of a finished one.
        {{a + a + a.substr(0, a.size() - 1)}, a + a + a.substr(0, a.size() - 1)},
        {{"\n\n\n\n"}, "\n... and 3 more\n"},
        // Pieces of one line that happen to be alike are no repeated lines.
        {{"ab", "ab", "ab", "\n"}, "ababab\n"},
    };
    for (const Case& c : cases) {
        RepeatFolder f;
        std::string shown;
        for (const std::string& p : c.pieces) shown += f.feed(p);
        shown += f.flush();
        EXPECT_EQ(shown, c.shown) << c.pieces.front();
    }
    // A flush ends a run: what comes after it starts anew.
    RepeatFolder f;
    std::string shown = f.feed(a + a + a);
    shown += f.flush();
    shown += f.feed(a) + f.flush();
    EXPECT_EQ(shown, a + "... and 2 more\n" + a);
}

}  // namespace
