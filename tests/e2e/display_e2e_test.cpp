// Display, plot, attribute and dialog commands through the real engine; the
// test plays the client: it decodes every command and answers the dialogs.
//
// Attribute words are written out from the two layouts (colours clamped to
// 0..255, style and size cut to four bits):
//   show     R << 24 | G << 16 | B << 8 | S << 4 | Z
//   adddata  S << 28 | Z << 24 | R << 16 | G << 8 | B
// and shown as the signed 32-bit values the client decodes.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using zblclient::Event;
using zblclient::WireWriter;

// A long array as the client shows it, from 32-bit patterns.
std::string L(std::initializer_list<std::uint32_t> v) {
    std::string s = "L[";
    bool first = true;
    for (std::uint32_t x : v) {
        if (!first) s += ' ';
        first = false;
        // The cast gives the signed reading the client prints: 0x38 stays 56, while 0xFF000003
        // comes out as -16777213. Writing x unsigned would make each word with its top bit set
        // differ from the transcript.
        s += std::to_string(static_cast<std::int32_t>(x));
    }
    return s + "]";
}

// One script with what it must produce. Designated initializers have to follow the order of these
// fields, so a new field goes where the existing cases can still name theirs in sequence. The
// default initializers let a case leave out what it does not expect.
struct DisplayCase {
    std::string script;
    // Compared in full and in order. Left empty, it asserts that the script sends no command,
    // which is how the refused createdisplay, selectitem and slidevalue calls are pinned down.
    std::vector<std::string> commands{};
    std::string error{};   // must occur in the error text; "" means no error
    std::string output{};  // exact text output
    // Left empty, no handler is installed and the one the session already has stays in force.
    zblclient::DialogHandler dialog{};
};

// Gives each case a session of its own, so display ids start again at 1 and no variable carries
// over. The expected ids in the tables rest on this. A session that fails to start ends this
// function through ASSERT_TRUE and skips the remaining cases, but the calling test goes on after
// the call.
void RunDisplayCases(std::initializer_list<DisplayCase> cases) {
    for (const DisplayCase& c : cases) {
        // The checks below sit at the same place for each case, so the script text in the trace is
        // what tells a reader which table row failed.
        SCOPED_TRACE(c.script);
        zble2e::Session s;
        ASSERT_TRUE(s.ok());
        // Has to come before the script runs, because a dialog is answered while Script is still
        // in progress.
        if (c.dialog) s.engine().setDialogHandler(c.dialog);
        const zblclient::Transcript t = zble2e::Script(s, c.script);
        EXPECT_EQ(zble2e::CommandLines(t), c.commands) << t.describe();
        // An expected error of "" needs its own branch: find("") returns 0 on any text, so the
        // search below would pass even when the script failed.
        if (c.error.empty()) {
            EXPECT_FALSE(t.hasError()) << t.error();
        } else {
            EXPECT_NE(t.error().find(c.error), std::string::npos) << t.error();
        }
        // Also checked for cases that expect an error. Leaving output out there demands that
        // nothing was printed, and a case that prints before it fails, such as the one with 2.7
        // rows, must list that text.
        EXPECT_EQ(t.output(), c.output);
        EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
        // Asked after expected errors too: a refused command must leave the engine able to end its
        // session normally.
        EXPECT_EQ(s.finish(), 0);
    }
}

// Answers every dialog with the given bytes.
zblclient::DialogHandler Answer(const WireWriter& w) {
    // The bytes are copied into the closure because the writer is often a temporary. In the
    // interrupt test it is gone at the end of the setDialogHandler statement, before the script
    // that needs the answer runs.
    const std::string bytes = w.bytes();
    return [bytes](const Event&) { return bytes; };
}

// The common start of a script: display d gets id 1 in a fresh session and has cells 1..2 in both
// directions, so row 5 and column 3 are out of range in the cases below. The closing line feed
// lets a case append its next statement directly.
const std::string kDisp = "d = createdisplay(2, 2)\n";
// The command that kDisp causes, as id, rows, columns. The two constants must change together.
const std::string kCreate = "cmd 10008 1 2 2";
// Three rows by two columns: "|" stacks values into a column and "~" puts columns side by side.
// Commands therefore carry 1 2 3 and then 4 5 6, column after column.
const std::string kX = "x = (1|2|3) ~ (4|5|6)\n";

// Ids count up from 1 within a session, and a display prints as a column of id, rows and columns,
// so the second one shows 2, 1, 1. The calls with a missing or non-numeric argument list no
// command, since they must fail before anything is sent.
TEST(DisplayE2E, CreateDisplay) {
    RunDisplayCases({
        {.script = "d = createdisplay(2, 3)\nd2 = createdisplay(1, 1)\nd2",
         .commands = {"cmd 10008 1 2 3", "cmd 10008 2 1 1"},
         .output = zble2e::Column("d2", {2, 1, 1})},
        // The row count goes out truncated, the object keeps 2.7: row 2 is valid, 3 is not.
        {.script = "d = createdisplay(2.7, 3)\nd\n" + kX + "show(d, 2, 1, x)\nshow(d, 3, 1, x)",
         .commands = {"cmd 10008 1 2 3", "cmd 10009 " + L({1, 2, 1, 1, 2}) + " \"d\"",
                      "cmd 10010 1 3 F[1 2 3] F[4 5 6] " + L({0x38, 0x38, 0x38}), "cmd 10011"},
         .error = "showJava: number of row invalid",
         .output = zble2e::Column("d", {1, 2.7, 3})},
        {.script = "createdisplay(1)", .error = "createJavaDisplay: Must be 2"},
        {.script = "createdisplay(\"a\", 1)", .error = "createJavaDisplay: first argument"},
        {.script = "createdisplay(1, \"b\")", .error = "createJavaDisplay: second argument"},
    });
}

// Runs its three scripts in one session, which the table runner cannot do, because the id counter
// has to survive from one script to the next.
TEST(DisplayE2E, FailedCreateDoesNotUseAnId) {
    zble2e::Session s;
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(zble2e::CommandLines(zble2e::Script(s, "a = createdisplay(1, 1)")),
              std::vector<std::string>{"cmd 10008 1 1 1"});
    EXPECT_TRUE(zble2e::Script(s, "b = createdisplay(1)").hasError());
    // Proves the point of the test: the counter went from 1 to 2 across the failed call. Had that
    // call taken a number, this display would be 3.
    EXPECT_EQ(zble2e::CommandLines(zble2e::Script(s, "c = createdisplay(3, 1)")),
              std::vector<std::string>{"cmd 10008 2 3 1"});
    EXPECT_EQ(s.finish(), 0);
}

// A show is one 10009 header followed by a 10010 for each data set, whose first number is 1 for
// numbers and 2 for texts. Lines (10012) and labels (10020) come next, and 10011 closes a numeric
// set. The plain word 0x38 is colour 0, style 3, size 8. With setmaskp(x, 1 | 6 | 4, 5, 9) the
// first point is blue: 0xFF << 8 | 5 << 4 | 9 = 0xFF59.
TEST(DisplayE2E, Show) {
    // The five numbers are display id, row, column, number of data sets and plot dimension. Thus
    // show(d, 2, 2, y, x) has 1 2 2 2 2, and the three-column y then sends just its first two
    // columns.
    const std::string header = "cmd 10009 " + L({1, 1, 1, 1, 2}) + " \"d\"";
    // In the polyline 1 2 0 3 0 3 2 1 a zero lifts the pen: the runs are 1 2, a lone 3, which is
    // left out, and 3 2 1. Dropped rows renumber the rest: with rows 2 and 3 gone, points 4 and 5
    // go out as 2 and 3. In the error cases kCreate stands alone, so the arguments must be judged
    // before the header is sent, even when an earlier data set is good.
    RunDisplayCases({
        {.script = kDisp + kX + "show(d, 1, 1, x)",
         .commands = {kCreate, header, "cmd 10010 1 3 F[1 2 3] F[4 5 6] " + L({0x38, 0x38, 0x38}),
                      "cmd 10011"}},
        // Text form: one column of texts, an empty one as " ", no 10011.
        {.script = kDisp + "t = \"a\" | \"\" | \"c\"\nshow(d, 1, 1, t)",
         .commands = {kCreate, header, "cmd 10010 2 3 \"a\" \" \" \"c\""}},
        // Three columns everywhere: a 3-D plot; one set of two columns makes it 2-D.
        {.script =
             kDisp + "y = (1|2) ~ (3|4) ~ (5|6)\nshow(d, 1, 2, y)\n" + kX + "show(d, 2, 2, y, x)",
         .commands = {kCreate, "cmd 10009 " + L({1, 1, 2, 1, 3}) + " \"d\"",
                      "cmd 10010 1 2 F[1 2] F[3 4] F[5 6] " + L({0x38, 0x38}), "cmd 10011",
                      "cmd 10009 " + L({1, 2, 2, 2, 2}) + " \"d\"",
                      "cmd 10010 1 2 F[1 2] F[3 4] " + L({0x38, 0x38}), "cmd 10011",
                      "cmd 10010 1 3 F[1 2 3] F[4 5 6] " + L({0x38, 0x38, 0x38}), "cmd 10011"}},
        // Point colours; polyline runs of two or more; labels with their words.
        {.script = kDisp + kX + "setmaskp(x, 1 | 6 | 4, 5, 9)\n" +
                   "setmaskl(x, 1 ~ 2 ~ 0 ~ 3 ~ 0 ~ 3 ~ 2 ~ 1, 2, 4, 7)\n" +
                   "setmaskt(x, \"a\" | \"\" | \"c\", 4, 12, 16)\nshow(d, 1, 1, x)",
         .commands = {kCreate, header,
                      "cmd 10010 1 3 F[1 2 3] F[4 5 6] " +
                          L({0x0000FF59u, 0xFFFF0059u, 0xFF000059u}),
                      "cmd 10012 2 " + std::to_string(0x00FF0047) + " " + L({1, 2}),
                      "cmd 10012 3 " + std::to_string(0x00FF0047) + " " + L({3, 2, 1}),
                      "cmd 10020 \"a\" -16776993 \" \" -16776993 \"c\" -16776993", "cmd 10011"}},
        // Rows with missing values are dropped with their attributes; the
        // polyline through a dropped point breaks there.
        {.script = kDisp + "x = (1|NaN|3|4|5) ~ (1|2|Inf|4|5)\n" +
                   "setmaskp(x, 0 | 1 | 2 | 4 | 7)\nsetmaskl(x, 1 ~ 2 ~ 4 ~ 5)\nshow(d, 1, 1, x)",
         .commands = {kCreate, header,
                      "cmd 10010 1 3 F[1 4 5] F[1 4 5] " + L({0x38u, 0xFF000038u, 0xFFFFFF38u}),
                      "cmd 10012 2 16 " + L({2, 3}), "cmd 10011"}},
        // A set with no complete row: refused, nothing sent.
        {.script = kDisp + kX + "show(d, 1, 1, x, NaN ~ 1)",
         .commands = {kCreate},
         .error = "there are only NaNs!"},
        {.script = kDisp + kX + "show(d, 0, 1, x)",
         .commands = {kCreate},
         .error = "showJava: number of row invalid"},
        {.script = kDisp + kX + "show(d, NaN, 1, x)",
         .commands = {kCreate},
         .error = "showJava: number of row invalid"},
        {.script = kDisp + kX + "show(d, 1, 3, x)",
         .commands = {kCreate},
         .error = "showJava: number of col invalid"},
        {.script = kDisp + kX + "show(d, 1, \"c\", x)",
         .commands = {kCreate},
         .error = "showJava: third argument"},
        {.script = kDisp + "show(d, 1, 1)",
         .commands = {kCreate},
         .error = "showJava: Must be at least 4"},
        {.script = kDisp + kX + "show(d, 1, 1, x, 1 | 2)",
         .commands = {kCreate},
         .error = "showJava: 4. argument too less columns"},
        {.script = kDisp + kX + "show(d, 1, 1, x, \"t\")",
         .commands = {kCreate},
         .error = "showJava: 4. argument"},
    });
}

// Here the whole plot travels in one 11000 to 11001 frame, with a 10010 to 10011 pair around each
// data argument. Attribute words are run-length coded: a word, then 0xFF000000 plus the run length
// if the run is longer than one. Styles 5 5 give 0x58000000 and 0xFF000002, while the single style
// 2 at the end has no count behind it.
TEST(DisplayE2E, AddData) {
    // Display id, row, column, number of parts and dimension. The part count takes in texts and
    // times as well, so a call with a time, a row of numbers and a text has 3 in fourth place.
    const std::string frame = "cmd 11000 \"adddata\" " + L({1, 1, 1, 1, 2}) + " \"d\"";
    // The matrix kX as an array: eight extents, rows and columns first and the rest 1, then the
    // values column by column.
    const std::string data3x2 = "cmd 11020 \"data\" L[3 2 1 1 1 1 1 1] F[1 2 3 4 5 6]";
    // Unlike show, a polyline keeps its zeros. When row 2 of four is dropped, the indices 1 2 3 4
    // become 1 0 2 3: the lost point turns into a break and the later ones move down by one. Its
    // word 0x230000FF is style 2, size 3 and colour 1, blue. The label "b" goes with the same row,
    // so labels and points still pair up.
    RunDisplayCases({
        {.script = kDisp + kX + "adddata(d, 1, 1, x)",
         .commands = {kCreate, frame, "cmd 10010", data3x2,
                      "cmd 11021 " + L({0x38000000u, 0xFF000003u}), "cmd 10011", "cmd 11001"}},
        // Styles 5 5 7 7 7 2: each word once with its repeat count.
        {.script = kDisp + "x = (1:6) ~ (1:6)\nsetmaskp(x, 0, 5|5|7|7|7|2)\nadddata(d, 1, 1, x)",
         .commands = {kCreate, frame, "cmd 10010",
                      "cmd 11020 \"data\" L[6 2 1 1 1 1 1 1] F[1 2 3 4 5 6 1 2 3 4 5 6]",
                      "cmd 11021 " +
                          L({0x58000000u, 0xFF000002u, 0x78000000u, 0xFF000003u, 0x28000000u}),
                      "cmd 10011", "cmd 11001"}},
        // Parts: numeric "data", composite "data" with its words, text "data2".
        {.script = kDisp + kX + "z = x\nsetmaskp(z, 1)\nadddata(d, 1, 1, x, z, \"t\" | \"u\")",
         .commands = {kCreate, "cmd 11000 \"adddata\" " + L({1, 1, 1, 3, 2}) + " \"d\"",
                      "cmd 10010", data3x2, "cmd 11021 " + L({0x38000000u, 0xFF000003u}),
                      "cmd 10011", "cmd 10010", data3x2,
                      "cmd 11021 " + L({0x380000FFu, 0xFF000003u}), "cmd 10011", "cmd 10010",
                      "cmd 11010 \"data2\" L[2 1 1 1 1 1 1 1] \"t\" \"u\"", "cmd 11011",
                      "cmd 10011", "cmd 11001"}},
        // Data, lines and labels in this order; a dropped row leaves them in step.
        {.script = kDisp + "x = (1|NaN|3|4) ~ (1|2|3|4)\nsetmaskp(x, 0 | 1 | 2 | 4)\n" +
                   "setmaskl(x, 1 ~ 2 ~ 3 ~ 4, 1, 2, 3)\n" +
                   "setmaskt(x, \"a\" | \"b\" | \"c\" | \"e\", 0, 3, 8)\nadddata(d, 1, 1, x)",
         .commands = {kCreate, frame, "cmd 10010",
                      "cmd 11020 \"data\" L[3 2 1 1 1 1 1 1] F[1 3 4 1 3 4]",
                      "cmd 11021 " + L({0x38000000u, 0x3800FF00u, 0x38FF0000u}),
                      "cmd 11020 \"lines\" L[1 4 1 1 1 1 1 1] F[1 0 2 3]",
                      "cmd 11021 " + L({0x230000FFu}),
                      "cmd 11010 \"ptext\" L[3 1 1 1 1 1 1 1] \"a\" \"c\" \"e\"",
                      "cmd 11011 " + L({0x38000000u, 0xFF000003u}), "cmd 10011", "cmd 11001"}},
        {.script = kDisp + "y = (1|2) ~ (3|4) ~ (5|6)\nadddata(d, 2, 1, y)",
         .commands = {kCreate, "cmd 11000 \"adddata\" " + L({1, 2, 1, 1, 3}) + " \"d\"",
                      "cmd 10010", "cmd 11020 \"data\" L[2 3 1 1 1 1 1 1] F[1 2 3 4 5 6]",
                      "cmd 11021 " + L({0x38000000u, 0xFF000002u}), "cmd 10011", "cmd 11001"}},
        // A time argument is an empty part and does not count as a numeric part.
        {.script = kDisp + "t = getnow()\nadddata(d, 1, 1, t, 1 ~ 2, \"a\")",
         .commands = {kCreate, "cmd 11000 \"adddata\" " + L({1, 1, 1, 3, 2}) + " \"d\"",
                      "cmd 10010", "cmd 10011", "cmd 10010",
                      "cmd 11020 \"data\" L[1 2 1 1 1 1 1 1] F[1 2]",
                      "cmd 11021 " + L({0x38000000u}), "cmd 10011", "cmd 10010",
                      "cmd 11010 \"data2\" L[1 1 1 1 1 1 1 1] \"a\"", "cmd 11011", "cmd 10011",
                      "cmd 11001"}},
        {.script = kDisp + kX + "adddata(d, 1, 1, x, NaN ~ NaN)",
         .commands = {kCreate},
         .error = "there are only NaNs!"},
        // The row is judged before the column argument is looked at.
        {.script = kDisp + kX + "adddata(d, 5, \"c\", x)",
         .commands = {kCreate},
         .error = "adddata: number of row invalid"},
        {.script = kDisp + kX + "adddata(d, 1, 3, x)",
         .commands = {kCreate},
         .error = "adddata: number of col invalid"},
        {.script = kDisp + "adddata(d, 1, 1)",
         .commands = {kCreate},
         .error = "adddata: Must be at least 4 arguments"},
        {.script = kDisp + kX + "adddata(\"d\", 1, 1, x)",
         .commands = {kCreate},
         .error = "adddata: first argument must be display"},
    });
}

// Axis flags are cut to integers and then reduced to 0 or 1: 0.7 gives 0 and -2 gives 1. A
// negative dispsize becomes 0, and setsize raises values below 50 to 50. Keys are case-sensitive,
// so "Title" is refused. "xlim" is a known key that sends nothing here.
TEST(DisplayE2E, PlotOptionsAxesAndSize) {
    // Opens the options of cell 1, 1 of display 1; the dispsize case spells out its own because it
    // addresses row 2.
    const std::string open = "cmd 10100 " + L({1, 1, 1});
    // Expected after errors in the key and value pairs too, so that an opened block is closed on
    // the client. A bad argument count or cell is found before the opening and sends neither.
    const std::string close = "cmd 10150";
    // An empty label differs from the other bad pairs: the xaxis option before it has already gone
    // out as 10103 1 when the error comes. A lone key without a value passes silently, but one
    // left over after a complete pair is an error. The axeson, axesoff and setsize scripts need no
    // display.
    RunDisplayCases({
        {.script = kDisp + "setgopt(d, 1, 1, \"title\", \"Plot\")",
         .commands = {kCreate, open, "cmd 10101 \"Plot\"", close}},
        {.script = kDisp + "setgopt(d, 1, 1, \"xlim\", 0 ~ 1)", .commands = {kCreate, open, close}},
        {.script = kDisp + "setgopt(d, 1, 1, \"title\")", .commands = {kCreate, open, close}},
        {.script = kDisp + "setgopt(d, 1, 1, \"Title\", \"Plot\")",
         .commands = {kCreate, open, close},
         .error = "setgopt: no such option 'Title'"},
        {.script = kDisp +
                   "setgopt(d, 1, 1, \"xaxis\", 0.7, \"yaxis\", -2, \"zaxis\", 1, \"xlabel\", "
                   "\"u\", \"ylabel\", \"v\")",
         .commands = {kCreate, open, "cmd 10103 0", "cmd 10104 1", "cmd 10105 1", "cmd 10106 \"u\"",
                      "cmd 10107 \"v\"", close}},
        {.script = kDisp + "setgopt(d, 2, 1, \"dispsize\", -5 | 300)",
         .commands = {kCreate, "cmd 10100 " + L({1, 2, 1}), "cmd 10102 " + L({0, 300}), close}},
        {.script = kDisp + "setgopt(d, 1, 1, \"xaxis\", 1, \"xlabel\", \"\")",
         .commands = {kCreate, open, "cmd 10103 1", close},
         .error = "setgopt: a bad string for a label"},
        // A failure among the pairs sends no option at all.
        {.script = kDisp + "setgopt(d, 1, 1, \"xaxis\", 1, \"title\")",
         .commands = {kCreate, open, close},
         .error = "setgopt: no value for 'title'"},
        {.script = kDisp + "setgopt(d, 1, 1, \"dispsize\", 5)",
         .commands = {kCreate, open, close},
         .error = "setgopt: wrong type"},
        {.script = kDisp + "setgopt(d, 1, 1, \"title\", 5)",
         .commands = {kCreate, open, close},
         .error = "setgopt: wrong type"},
        {.script = kDisp + "setgopt(d, 1, 1, 5, 5)",
         .commands = {kCreate, open, close},
         .error = "setgopt: arg 3 wrong, key expected"},
        {.script = kDisp + "setgopt(d, 1, 1)",
         .commands = {kCreate},
         .error = "setgopt: need at least 4 parameter"},
        {.script = kDisp + "setgopt(d, 1, NaN, \"title\", \"a\")",
         .commands = {kCreate},
         .error = "setgopt: number of col invalid"},
        {.script = "axeson()\naxesoff()", .commands = {"cmd 10201", "cmd 10202"}},
        {.script = "axeson(1)", .error = "axeson: no parameters required"},
        {.script = "axesoff(1)", .error = "axesoff: no parameters required"},
        {.script = "setsize(40, 600)\nsetsize(49.9, 50)",
         .commands = {"cmd 10200 " + L({50, 600}), "cmd 10200 " + L({50, 50})}},
        {.script = "setsize(1)", .error = "setsize: need 2 parameter"},
        {.script = "setsize(\"a\", 1)", .error = "setsize: first argument"},
    });
}

// The setmask commands only change a script variable, so no case lists a command. They need a
// named variable as first argument; a matrix expression is refused.
TEST(DisplayE2E, AttributeCommandErrors) {
    // With three rows in x, a line index of 4 is out of range, while 0 is accepted in other tests
    // as a break. Colours run up to 7. The call with colour 9 and one argument too many reports
    // the colour, which fixes the order of the checks. Texts must match what they label: one for
    // each row in setmaskt, one for each polyline in setmaskl, so three texts for two lines fail.
    RunDisplayCases({
        {.script = kX + "setmaskp(x, 8)", .error = "color vector is bad!"},
        {.script = kX + "setmaskp(x, 9, 1, 1, 1)", .error = "color vector is bad!"},
        {.script = kX + "setmaskp(x, 1, 1, 1, 1)", .error = "too many arguments!"},
        {.script = kX + "setmaskp(x)", .error = "wrong number of args"},
        {.script = "setmaskp((1|2) ~ (3|4), 1)", .error = "first  argument does not exist"},
        {.script = kX + "setmaskp(x, 1, 1 | 2)", .error = "symbol vector is bad!"},
        {.script = kX + "setmaskl(x, 1 | 2)", .error = "index is bad!"},
        {.script = kX + "setmaskl(x, 1 ~ 4)", .error = "index is bad!"},
        {.script = kX + "setmaskl(x, 1 ~ NaN)", .error = "index is bad!"},
        {.script = kX + "setmaskl(x, 1 ~ 2, 1, 1, 1, 7)", .error = "sixth argument"},
        {.script = kX + "setmaskl(x, (1 ~ 2) | (2 ~ 3), 1, 1, 1, \"a\" | \"b\" | \"c\")",
         .error = "text vector is bad"},
        {.script = kX + "setmaskt(x, \"a\")", .error = "second argument has a wrong dimension"},
        {.script = kX + "setmaskt(x, 1 | 2 | 3)", .error = "second argument"},
        {.script = kX + "setmaskt(x, \"a\" | \"b\" | \"c\", 1, 1)",
         .error = "direction vector is bad!"},
        {.script = kX + "setmaskt(x, \"a\" | \"b\" | \"c\", 1, 12, 7)",
         .error = "size vector is bad!"},
        // A failing call leaves the variable as it was.
        {.script = kX + "setmaskp(x, 1, 2)\nsetmaskp(x, 1, 17)", .error = "symbol vector is bad!"},
    });
}

// The second call names just a colour. Had style 5 and size 10 survived from the first, the word
// would be 0x5A00FF00 instead of 0x3800FF00. Printing x.data shows that the values themselves are
// untouched.
TEST(DisplayE2E, AttributesAreReplacedAtEveryCall) {
    // setmaskp(x, 1, 5, 10) then setmaskp(x, 2): style and size back to 3 and 8.
    const std::string d = "cmd 11020 \"data\" L[2 2 1 1 1 1 1 1] F[1 2 3 4]";
    RunDisplayCases({
        {.script = kDisp + "x = (1|2) ~ (3|4)\nsetmaskp(x, 1, 5, 10)\nsetmaskp(x, 2)\n" +
                   "adddata(d, 1, 1, x)\nx.data",
         .commands = {kCreate, "cmd 11000 \"adddata\" " + L({1, 1, 1, 1, 2}) + " \"d\"",
                      "cmd 10010", d, "cmd 11021 " + L({0x3800FF00u, 0xFF000002u}), "cmd 10011",
                      "cmd 11001"},
         .output = zble2e::Shown("data", {{1, 3}, {2, 4}})},
    });
}

// Each dialog has its own answer format. For selectitem it is a leading token, which does not
// reach the result, and then one token per item: 9 1 0 1 yields 1 0 1. For readvalue it is one
// frame of doubles, or one counted text, per prompt. For slidevalue it is the number of extents,
// the extents, and floats to match: 2, then 2 and 1, then two values.
TEST(DisplayE2E, Dialogs) {
    // The title of readvalue is its first prompt, so "a" appears twice in the command. The two
    // numbers after the title are the count of prompts and the kind, 1 for numbers and 2 for
    // texts. Cases with bad arguments list no command: no dialog may open on the client for a call
    // that fails.
    RunDisplayCases({
        {.script = "s = selectitem(\"T\", \"a\" | \"b\" | \"c\")\ns",
         .commands = {"cmd 10016 \"T\" 3 \"a\" \"b\" \"c\""},
         .output = zble2e::Column("s", {1, 0, 1}),
         .dialog = Answer(WireWriter().token(9).token(1).token(0).token(1))},
        // An empty title or item goes as " ", never as nothing.
        {.script = "s = selectitem(\"\", \"a\" | \"\")",
         .commands = {"cmd 10016 \" \" 2 \"a\" \" \""}},
        {.script = "selectitem(\"T\", 1 | 2)", .error = "selectItemJava: second argument"},
        {.script = "selectitem(1, \"a\")", .error = "selectItemJava: first argument"},
        {.script = "selectitem(\"T\")", .error = "selectItemJava: Must be 2"},
        {.script = "r = readvalue(\"a\" | \"b\", 1 | 2)\nr",
         .commands = {"cmd 10015 \"a\" 2 1 \"a\" D[1] \"b\" D[2]"},
         .output = zble2e::Column("r", {3.5, -1}),
         .dialog = Answer(WireWriter().doubles({3.5}).doubles({-1}))},
        // A number's frame of more values gives its first, an empty one NaN.
        {.script = "r = readvalue(\"a\" | \"b\" | \"c\", 1 | 2 | 3)\nr",
         .commands = {"cmd 10015 \"a\" 3 1 \"a\" D[1] \"b\" D[2] \"c\" D[3]"},
         .output = zble2e::Column("r", {3.5, std::nan(""), -1}),
         .dialog = Answer(WireWriter().doubles({3.5, 9}).doubles({}).doubles({-1}))},
        // Text answers lose one trailing line feed; shown back as a text column.
        {.script = "d = createdisplay(1, 1)\nr = readvalue(\"a\" | \"b\", \"x\" | \"\")\n"
                   "show(d, 1, 1, r)",
         .commands = {"cmd 10008 1 1 1", "cmd 10015 \"a\" 2 2 \"a\" \"x\" \"b\" \" \"",
                      "cmd 10009 " + L({1, 1, 1, 1, 2}) + " \"d\"", "cmd 10010 2 2 \"abc\" \"q\""},
         .dialog = Answer(WireWriter().counted("abc\n").counted("q"))},
        {.script = "readvalue(\"a\" | \"b\", 1)", .error = "readValueJava: second argument"},
        {.script = "readvalue(\"a\" | \"b\")", .error = "readValueJava: Must be 2"},
        {.script = "readvalue(1, 1)", .error = "readValueJava: first argument"},
        {.script = "v = slidevalue(\"a\" | \"b\", 1 | 2, 0 | 0, 5 | 5)\nv",
         .commands = {"cmd 11000 \"slidevalue\"",
                      "cmd 11010 \"valuesnames\" L[2 1 1 1 1 1 1 1] \"a\" \"b\"", "cmd 11011",
                      "cmd 11020 \"defaults\" L[2 1 1 1 1 1 1 1] F[1 2]", "cmd 11021",
                      "cmd 11020 \"minima\" L[2 1 1 1 1 1 1 1] F[0 0]", "cmd 11021",
                      "cmd 11020 \"maxima\" L[2 1 1 1 1 1 1 1] F[5 5]", "cmd 11021", "cmd 11001"},
         .output = zble2e::Column("v", {0.5, 4}),
         .dialog = Answer(WireWriter().longs({2}).longs({2, 1}).floats({0.5f, 4.0f}))},
        {.script = "slidevalue(\"a\", 1, 0)", .error = "slidevalue: Must be 4 arguments"},
        {.script = "slidevalue(1, 1, 0, 1)", .error = "slidevalue: first argument must be text"},
        {.script = "slidevalue(\"a\", \"b\", 0, 1)",
         .error = "slidevalue: second, third and fourth argument must be numeric"},
    });
}

TEST(DisplayE2E, MalformedSliderAnswersAreRefused) {
    // Each reply breaks the counts it gives; the engine reads it whole, refuses
    // it and stays in step for the next script text.
    const WireWriter replies[] = {
        WireWriter().longs({9}).longs({1, 1, 1, 1, 1, 1, 1, 1, 1}).floats({1}),  // k > 8
        WireWriter().longs({-1}).longs({1}).floats({1}),                         // k < 0
        WireWriter().longs({2}).longs({2}).floats({1, 2}),                       // extents short
        WireWriter().longs({2}).longs({2, 2}).floats({1, 2, 3}),                 // floats short
        WireWriter().longs({1}).longs({-3}).floats({1}),                         // bad extent
        WireWriter().longs({2}).longs({65536, 65536}).floats({1}),               // too large
    };
    // The replies break one rule at a time where they can: nine extents of 1 do match one float,
    // so only the number of extents is wrong. In the last, 65536 * 65536 is 2^32, which would wrap
    // to 0 in 32-bit arithmetic.
    for (const WireWriter& w : replies) {
        zble2e::Session s;
        ASSERT_TRUE(s.ok());
        s.engine().setDialogHandler(Answer(w));
        const zblclient::Transcript t = zble2e::Script(s, "v = slidevalue(\"a\", 1, 0, 5)");
        EXPECT_NE(t.error().find("slidevalue: bad answer"), std::string::npos) << t.describe();
        // The complete slider frame went out, so the refusal concerns the reply and not the
        // arguments.
        EXPECT_EQ(zble2e::CommandLines(t).back(), "cmd 11001");
        // Bytes of the reply left unread would be taken for the start of this script, so a correct
        // 7 shows that the stream is still in step.
        EXPECT_EQ(zble2e::Script(s, "y = 7\ny").output(), zble2e::Scalar("y", 7));
        EXPECT_EQ(s.finish(), 0);
    }
}

// SIGINT while the engine waits for a dialog's answer ends the wait: the
// statement stops with "Interrupted" and stores nothing. The answer that the
// client sends afterwards is read and dropped, so the next script text runs
// in step.
TEST(DisplayE2E, InterruptEndsTheWaitForAnAnswer) {
    // Each late answer has the format of its own dialog, for instance two frames of doubles for
    // two prompts, because the engine must know how much to read and drop. The scripts all assign
    // to s, so one check further down serves them all.
    struct Row {
        const char* script;
        WireWriter late;  // the answer the client sends after the interrupt
    } rows[] = {
        {"s = selectitem(\"T\", \"a\" | \"b\")", WireWriter().token(0).token(1).token(0)},
        {"s = readvalue(\"a\" | \"b\", 1 | 2)", WireWriter().doubles({3}).doubles({4})},
        {"s = readvalue(\"a\", \"x\")", WireWriter().counted("y\n")},
        {"s = slidevalue(\"a\", 1, 0, 5)", WireWriter().longs({1}).longs({1}).floats({2})},
    };
    // An ignored interrupt would be inherited by the engine.
    std::signal(SIGINT, SIG_DFL);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        zble2e::Session s;
        ASSERT_TRUE(s.ok());
        // The dialog is interrupted and left unanswered.
        s.engine().setDialogHandler([&s](const Event&) {
            // Sent from inside the handler, which runs once the client has received the dialog
            // command, so the signal falls in the wait for the answer and not in earlier work.
            kill(s.engine().pid(), SIGINT);
            return std::string();
        });
        const zblclient::Transcript t = zble2e::Script(s, r.script);
        EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
        // Takes the interrupting handler out before more script text runs, or the next dialog
        // would be interrupted as well.
        s.engine().setDialogHandler(zblclient::DefaultDialogAnswer);
        // Written straight to the engine, since the dialog event is over and no handler will be
        // called for it. It must go before the next script text, because the engine reads the
        // stream in order and expects the old answer first.
        ASSERT_TRUE(s.engine().sendWire(r.late.bytes()));
        EXPECT_EQ(zble2e::Script(s, "y = 7\ny").output(), zble2e::Scalar("y", 7));
        // Reading a variable that was never assigned is an error, so an empty error text here
        // would mean that the interrupted statement stored a result.
        EXPECT_NE(zble2e::Script(s, "s").error(), "") << "s was stored";
        // A dialog after the interrupted one gets its own answer.
        s.engine().setDialogHandler(Answer(WireWriter().doubles({5})));
        // The 5 must come from the new handler; a remainder of the late answer would show up as
        // another value or an error.
        EXPECT_EQ(zble2e::Script(s, "v = readvalue(\"a\", 1)\nv").output(),
                  zble2e::Column("v", {5}));
        EXPECT_EQ(s.finish(), 0);
        EXPECT_TRUE(zble2e::ProtocolOnly(s.engine()));
    }
}

}  // namespace
