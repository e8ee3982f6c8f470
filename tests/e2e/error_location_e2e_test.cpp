// Every error zbl shows names the script's file and the line in it, once:
// top-level statements, procedure bodies (run-time errors and the check's
// findings), the block-structure check, the scanner's own errors, files
// with CR LF line ends, statements broken by backslashes and strings that
// run over lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(ErrorLocation, EachErrorNamesItsFileAndLineOnce) {
    struct Case {
        const char* what;
        const char* script;    // the file t.zbl
        const char* location;  // the one location shown
        const char* message;   // the engine's text, shown once
    } cases[] = {
        {.what = "a variable without a value in a procedure",
         .script = "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nproc(r) = g(a)\n  x = 1\n  y = 2\n"
                   "  z = 3\n  r = a + nosuch\nendp\ng(1)\n",
         .location = "in t.zbl line: 10 (procedure g)",
         .message = "Cannot access variable"},
        {.what = "a run-time error at the end of a statement in a procedure",
         .script = "a = 1\nb = 2\nc = 3\nd = 4\nproc(r) = g(a)\n  r = a * (1~2~3) * (1~2)\n"
                   "endp\ng(1)\n",
         .location = "in t.zbl line: 6 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a run-time error followed by blank and comment lines",
         .script = "proc(r) = g(a)\n  r = a * (1~2~3) * (1~2)\n\n  ; done\nendp\ng(1)\n",
         .location = "in t.zbl line: 2 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a run-time error inside a statement of a procedure",
         .script = "proc(r) = g(a)\n  x = 1\n  r = (1~2) * (1~2~3) + 1\n  y = 2\nendp\ng(1)\n",
         .location = "in t.zbl line: 3 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a procedure without endp",
         .script = "a = 1\nproc (r) = f(a)\n  r = a\nb = 2\n",
         .location = "t.zbl line: 2 (procedure f)",
         .message = "missing endp"},
        {.what = "endp alone at top level",
         .script = "a = 1\nb = 2\nendp\nc = 3\n",
         .location = "t.zbl line: 3",
         .message = "endp"},
        {.what = "control flow at top level",
         .script = "a = 1\nb = 2\nc = 3\nwhile (a < 3)\n  a = a + 1\nendo\n",
         .location = "t.zbl line: 4",
         .message = "Control flow only within procedures"},
        {.what = "a character the language does not know",
         .script = "a = 1\nx = 1 & 2\n",
         .location = "t.zbl line: 2",
         .message = "Invalid character"},
        {.what = "a parenthesis left open",
         .script = "a = 1\nb = 2\nfor (i = 1; i < 3; i = i + 1)\n",
         .location = "in t.zbl line: 3",
         .message = "one parenthesis ( not closed"},
        {.what = "a file with CR LF line ends",
         .script = "a = 1\r\nb = 2\r\nc = nosuch\r\nd = 4\r\n",
         .location = "in t.zbl line: 3",
         .message = "nosuch"},
        // A backslash ends a statement but not its line; a block comment
        // left open is named by the line where it opens.
        {.what = "a backslash at top level",
         .script = "x = 1 \\ y = 2\nz = 3\nw = nosuch\n",
         .location = "in t.zbl line: 3",
         .message = "nosuch"},
        {.what = "several backslashes on one line",
         .script = "a = 1 \\ b = 2 \\ c = 3\nd = 4 \\ e = 5\nf = 6\nw = nosuch\n",
         .location = "in t.zbl line: 4",
         .message = "nosuch"},
        {.what = "the error in the statement after a backslash",
         .script = "a = 1\nb = 2 \\ c = nosuch\nd = 3\n",
         .location = "in t.zbl line: 2",
         .message = "nosuch"},
        {.what = "backslashes inside a block comment",
         .script = "/* a \\ b \\ c\n  d \\ e */\nx = 1\nw = nosuch\n",
         .location = "in t.zbl line: 4",
         .message = "nosuch"},
        {.what = "a run-time error in a procedure after a backslash",
         .script = "a = 1 \\ b = 2\nproc(r) = g(a)\n  x = 1 \\ y = 2\n"
                   "  r = (1~2) * (1~2~3) + 1\n  z = 3\nendp\ng(1)\n",
         .location = "in t.zbl line: 4 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a run-time error after a backslash on its own line in a procedure",
         .script = "proc(r) = g(a)\n  x = 1 \\ y = 2\n  z = 3 \\ r = (1~2) * (1~2~3) + 1\n"
                   "  q = 4\nendp\ng(1)\n",
         .location = "in t.zbl line: 3 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a parse error in a procedure after a backslash",
         .script = "proc(r) = g(a)\n  x = 1 \\ y = 2\n  r = (a\nendp\ng(1)\n",
         .location = "in t.zbl line: 3",
         .message = "one parenthesis ( not closed"},
        {.what = "a string that runs over lines",
         .script = "s = \"a\nb\nc\"\nw = nosuch\n",
         .location = "in t.zbl line: 4",
         .message = "nosuch"},
        {.what = "a string that runs over lines in a procedure",
         .script = "proc(r) = g(a)\n  s = \"a\nb\"\n  r = (1~2) * (1~2~3) + 1\nendp\ng(1)\n",
         .location = "in t.zbl line: 4 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a block comment left open",
         .script = "a = 1\nb = 2 \\ c = 3\n/* open\nd = 4\n",
         .location = "t.zbl line: 3",
         .message = "missing"},
        {.what = "a block comment left open inside a closed one",
         .script = "a = 1\n/* one\n  /* two */\nd = 4\n",
         .location = "t.zbl line: 2",
         .message = "missing"},
        {.what = "a comment end without a start",
         .script = "a = 1\nb = 2\nc = 3 */\n",
         .location = "t.zbl line: 3",
         .message = "missing"},
        // The caller's procedure (or the top level) is named again once a
        // call returns.
        {.what = "a top-level error on the line after a procedure's call",
         .script = "proc(r) = g(a)\n  r = a\nendp\nx = g(1)\ny = (1~2) * (1~2~3)\n",
         .location = "in t.zbl line: 5\n",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "an error in a procedure on the line after its call of another",
         .script = "proc(r) = g(a)\n  r = a\nendp\nproc(r) = f(a)\n  x = g(a)\n"
                   "  r = (1~2) * (1~2~3)\nendp\nf(1)\n",
         .location = "in t.zbl line: 6 (procedure f)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a top-level error after a procedure definition",
         .script = "proc(r) = g(a)\n  r = a\nendp\nx = 1\ny = g(1) * (1~2~3) * (1~2)\n",
         .location = "in t.zbl line: 5",
         .message = "matmult: cols(x) <> rows(y)"},
    };
    for (const Case& c : cases) {
        Session s;
        std::ofstream(std::filesystem::path(s.dir()) / "t.zbl", std::ios::binary) << c.script;
        const CliRun r = RunZbl({"t.zbl"}, s.dir());
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, c.location), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, "t.zbl line: "), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, c.message), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, "CommandLine"), 0u) << c.what << "\n" << r.err;
    }
}

TEST(ErrorLocation, ProceduresOfEarlierFilesNameTheirOwnFile) {
    Session s;
    const std::filesystem::path dir(s.dir());
    std::ofstream(dir / "lib.zbl") << "a = 1\n\nproc(r) = g(a)\n  r = a * (1~2~3)\nendp\n";
    std::ofstream(dir / "main.zbl") << "x = 1\ny = g(1~2)\n";
    const CliRun r = RunZbl({"lib.zbl", "main.zbl"}, s.dir());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Occurrences(r.err, "in lib.zbl line: 4 (procedure g)"), 1u) << r.err;
    EXPECT_EQ(Occurrences(r.err, "matmult"), 1u) << r.err;
}

}  // namespace

// Statements and procedures that a script brings in with execfile are named
// by the file they stand in, also two files deep, and by their line there.
TEST(ErrorLocation, FilesRunByExecfileNameTheirOwnFileAndLine) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // main.zbl runs first
        const char* location;                      // the one location shown
        const char* message;
    } cases[] = {
        {.what = "a statement of a file run by execfile",
         .files = {{"main.zbl", "k = 0\nexecfile(\"lib3\")\n"},
                   {"lib3.zbl", "x = 1\ny = 2\nz = 1 + nosuchv\n"}},
         .location = "in lib3.zbl line: 3\n",
         .message = "nosuchv"},
        {.what = "a statement of a file run by a file run by execfile",
         .files = {{"main.zbl", "k = 0\nexecfile(\"mid\")\n"},
                   {"mid.zbl", "a = 1\nb = 2\nexecfile(\"lib3\")\nc = 3\n"},
                   {"lib3.zbl", "x = 1\n\ny = 2\nz = 1 + nosuchv\n"}},
         .location = "in lib3.zbl line: 4\n",
         .message = "nosuchv"},
        {.what = "a run-time error on the 4th line of a procedure of a file",
         .files = {{"main.zbl", "execfile(\"lib2\")\nq = f(1)\n"},
                   {"lib2.zbl",
                    "a = 1\nproc(r) = f(a)\n  x = 1\n  r = (1~2) * (1~2~3)\n"
                    "  y = 2\nendp\n"}},
         .location = "in lib2.zbl line: 4 (procedure f)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a run-time error at the end of a procedure's statement, blank lines after",
         .files = {{"main.zbl", "execfile(\"lib2\")\nq = f(1)\n"},
                   {"lib2.zbl",
                    "proc(r) = f(a)\n  x = 1\n  y = 2\n  r = a * (1~2~3) * (1~2)\n"
                    "\n  ; done\nendp\n"}},
         .location = "in lib2.zbl line: 4 (procedure f)",
         .message = "matmult: cols(x) <> rows(y)"},
        {.what = "a variable without a value on the 4th line of a procedure of a file",
         .files = {{"main.zbl", "execfile(\"lib2\")\nq = f(1)\n"},
                   {"lib2.zbl", "proc(r) = f(a)\n  x = 1\n  y = 2\n  r = a + nosuchw\nendp\n"}},
         .location = "in lib2.zbl line: 4 (procedure f)",
         .message = "Cannot access variable"},
        {.what = "a file run by execfile from a procedure",
         .files = {{"main.zbl",
                    "proc(r) = g(a)\n  execfile(\"lib3\")\n  r = a\nendp\n"
                    "q = g(1)\n"},
                   {"lib3.zbl", "x = 1\ny = 2\nz = 1 + nosuchv\n"}},
         .location = "in lib3.zbl line: 3\n",
         .message = "nosuchv"},
        {.what = "a procedure of the main script called from a file",
         .files = {{"main.zbl",
                    "proc(r) = g(a)\n  x = 1\n  y = 2\n  r = (1~2) * (1~2~3)\n"
                    "endp\nexecfile(\"lib4\")\n"},
                   {"lib4.zbl", "a = 1\nb = g(a)\n"}},
         .location = "in main.zbl line: 4 (procedure g)",
         .message = "matmult: cols(x) <> rows(y)"},
    };
    for (const Case& c : cases) {
        Session s;
        for (const auto& [name, text] : c.files)
            std::ofstream(std::filesystem::path(s.dir()) / name, std::ios::binary) << text;
        const CliRun r = RunZbl({"main.zbl"}, s.dir());
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, c.location), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, " line: "), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, c.message), 1u) << c.what << "\n" << r.err;
        EXPECT_EQ(Occurrences(r.err, "CommandLine"), 0u) << c.what << "\n" << r.err;
    }
}

// An interrupt or a refused block while execfile reads its file, or between
// the file's statements, is located at the calling line or in the file at a
// line it has (it used to name the file with the caller's line: "in
// chg.zbl line: 16" for a file of four lines).
TEST(ErrorLocation, ExecfileStoppedAnywhereNamesARealPlace) {
    Settings settings;
    settings.files = {
        {"chg.zbl", "a = 1\nb = list(1, 2)\nappend(b, 3)\nc = sum(cumsum(1:200000))\n"}};
    RefusingEngine e(settings);
    ASSERT_TRUE(e.ok());
    std::string caller;
    for (int i = 0; i < 15; ++i) caller += "; a comment\n";
    caller += "execfile(\"chg.zbl\")\n";
    const auto stopped = [&](bool interrupt, long long k) {
        if (interrupt) {
            e.Interrupt(k);
        } else {
            e.Refuse(k);
        }
        return e.session().run(caller);
    };
    for (const bool interrupt : {true, false}) {
        stopped(interrupt, 1LL << 60);  // counts the questions or requests
        const long long n = e.Requests();
        ASSERT_GT(n, 0);
        int errors = 0;
        for (long long k = 1; k <= n; ++k) {
            SCOPED_TRACE((interrupt ? "question " : "request ") + std::to_string(k));
            const zblclient::Transcript t = stopped(interrupt, k);
            ASSERT_TRUE(t.completed) << t.describe();
            if (!t.hasError()) continue;
            ++errors;
            const std::string error = t.error();
            const bool atCaller = error.find("in CommandLine line: 16\n") != std::string::npos;
            bool inFile = false;
            for (int line = 1; line <= 5; ++line)
                inFile = inFile || error.find("in chg.zbl line: " + std::to_string(line) + "\n") !=
                                       std::string::npos;
            EXPECT_TRUE(atCaller != inFile) << error;
        }
        EXPECT_GT(errors, 0);
    }
}

namespace {

// Every kind of error at every placement of its line is named by that file
// and line, exactly and once: the kinds (a run-time error, a name without a
// value, a bracket left open, a refused block) crossed with the placements
// (top level, the second file given to zbl, a file run by execfile, a
// procedure of another file given to zbl or run by execfile). A finding of
// the procedure check that also says "in line <n>" says the same line.
TEST(ErrorLocation, EveryKindAtEveryPlacementIsExact) {
    struct Kind {
        const char* what;
        const char* statement;
        const char* message;
        bool found_while_read;  // a build error: located without the procedure
    } kinds[] = {
        {"run-time", "r = (1~2) * (1~2~3)", "matmult", false},
        {"no value", "r = 1 + nosuchv", "nosuchv", false},
        {"bracket left open", "r = (1 + 2", "not closed", true},
        {"refused block", "r = uniform(600000) ~ uniform(600000)", "No memory", false},
    };
    for (const Kind& k : kinds) {
        const std::string top = "a = 1\nb = 2\nc = 3\n" + std::string(k.statement) + "\nd = 4\n";
        const std::string lib =
            "a = 1\nproc(r) = f(x)\n  y = 1\n  " + std::string(k.statement) + "\n  z = 2\nendp\n";
        const std::string inProc = k.found_while_read ? "" : " (procedure f)";
        struct Placement {
            const char* what;
            std::map<std::string, std::string> files;
            std::vector<std::string> args;
            std::string location;
            int line;
            // The file that defines f is given before the one that calls it:
            // when its reading fails, the call fails too, at its own line.
            bool callAfterLib = false;
        } placements[] = {
            {"top level", {{"t.zbl", top}}, {"t.zbl"}, "in t.zbl line: 4", 4},
            {"second file",
             {{"first.zbl", "q = 0\n\n"}, {"t.zbl", top}},
             {"first.zbl", "t.zbl"},
             "in t.zbl line: 4",
             4},
            {"execfile",
             {{"main.zbl", "q = 0\nexecfile(\"t\")\n"}, {"t.zbl", top}},
             {"main.zbl"},
             "in t.zbl line: 4",
             4},
            {"procedure of another file given first",
             {{"lib.zbl", lib}, {"main.zbl", "q = 0\nq = f(1)\n"}},
             {"lib.zbl", "main.zbl"},
             "in lib.zbl line: 4" + inProc,
             4,
             true},
            {"procedure of a file run by execfile",
             {{"lib.zbl", lib}, {"main.zbl", "execfile(\"lib\")\nq = f(1)\n"}},
             {"main.zbl"},
             "in lib.zbl line: 4" + inProc,
             4},
        };
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(k.what) + ", " + p.what);
            Settings settings;
            settings.ini = "maxmemory=8\n";
            Session s(settings);
            for (const auto& [name, text] : p.files)
                std::ofstream(std::filesystem::path(s.dir()) / name, std::ios::binary) << text;
            const CliRun r = RunZbl(p.args, s.dir());
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(Occurrences(r.err, p.location + "\n"), 1u) << r.err;
            const bool callFails = p.callAfterLib && k.found_while_read;
            EXPECT_EQ(Occurrences(r.err, " line: "), callFails ? 2u : 1u) << r.err;
            if (callFails) {
                EXPECT_EQ(Occurrences(r.err, "in main.zbl line: 2\n"), 1u) << r.err;
            }
            EXPECT_EQ(Occurrences(r.err, k.message), 1u) << r.err;
            EXPECT_EQ(Occurrences(r.err, "CommandLine"), 0u) << r.err;
            // The line number the message itself names is the same line.
            const std::regex other(R"((in line|\. Line) ([0-9]+))");
            std::smatch m;
            if (std::regex_search(r.err, m, other)) {
                EXPECT_EQ(m[2].str(), std::to_string(p.line)) << r.err;
            }
        }
    }
}

// Two procedures that call each other without end: the run that is one too
// deep is refused at the line that makes the call, in the file and the
// procedure of that line, whichever way the files came in.
TEST(ErrorLocation, RecursionTooDeepNamesTheCallingLine) {
    const std::string ra = "proc(r) = a1(x)\n  r = b1(x)\nendp\n";
    const std::string rb =
        "x = 1\ny = 2\nz = 3\nu = 4\nv = 5\nw = 6\n"
        "proc(r) = b1(x)\n  r = a1(x)\nendp\n";
    struct Placement {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> args;
        const char* location;
    } placements[] = {
        {"two files given to zbl",
         {{"ra.zbl", ra}, {"rb.zbl", rb + "q = a1(1)\n"}},
         {"ra.zbl", "rb.zbl"},
         "in rb.zbl line: 8 (procedure b1)"},
        {"both run by execfile",
         {{"ra.zbl", ra},
          {"rb.zbl", rb},
          {"main.zbl", "execfile(\"ra\")\nexecfile(\"rb\")\nq = a1(1)\n"}},
         {"main.zbl"},
         "in rb.zbl line: 8 (procedure b1)"},
        {"one file",
         {{"one.zbl", rb + ra + "q = a1(1)\n"}},
         {"one.zbl"},
         "in one.zbl line: 8 (procedure b1)"},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.what);
        Session s;
        for (const auto& [name, text] : p.files)
            std::ofstream(std::filesystem::path(s.dir()) / name, std::ios::binary) << text;
        const CliRun r = RunZbl(p.args, s.dir());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Occurrences(r.err, "Max frame number reached"), 1u) << r.err;
        EXPECT_EQ(Occurrences(r.err, std::string(p.location) + "\n"), 1u) << r.err;
        EXPECT_EQ(Occurrences(r.err, " line: "), 1u) << r.err;
    }
}

}  // namespace
