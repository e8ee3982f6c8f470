// Interpreter-state and settings commands through the real engine: error,
// warning, exist, existglobal, getglobal, putglobal, info, free, setenv,
// getenv, logfile and output.
//
// Expected values are the commands' documented answers, worked by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

using namespace zble2e;

// A procedure file: proc(y) = name(x) with the body line y = <expr>.
std::string Proc(const std::string& name, const std::string& expr) {
    return "proc(y) = " + name + "(x)\n  y = " + expr + "\nendp\n";
}

// A library "mine" whose index names a main file and two procedures loaded
// on first call, one of which does not parse.
const std::map<std::string, std::string> kMine = {
    {"lib/mine.lib", "minemain.zbl\nlazy\nbroken\n"},
    {"lib/minemain.zbl", "proc() = minemain()\nendp\n"},
    {"lib/lazy.zbl", Proc("lazy", "x + 1")},
    {"lib/broken.zbl", "proc(y) = broken(x)\n  y = (x +\nendp\n"},
};

std::string ReadFile(const Session& s, const std::string& name) {
    std::ifstream f(fs::path(s.dir()) / name, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

TEST(StateE2E, ErrorAndWarning) {
    RunCases({
        // A condition truncated to 0 raises nothing.
        {.script = "error(0, \"no\")\nerror(0.7, \"no\")\n1", .output = Scalar("_tmp", 1)},
        // Non-zero (NaN included) raises 4001 with the text; the script stops.
        {.script = "error(-1, \"boom\")\n1", .error = "boom"},
        {.script = "error(-1, \"boom\")", .error = "Error in tavel"},
        {.script = "error(NaN, \"nan raised\")", .error = "nan raised"},
        {.script = "proc() = f()\n  error(1, \"inside f\")\nendp\nf()\n2", .error = "inside f"},
        // Counts and kinds: the type code must be exactly numeric / text.
        {.script = "error(1)", .error = "setError:  Must be 2"},
        {.script = "c = list(1, 2)\nerror(c, \"x\")", .error = "setError:  first argument"},
        {.script = "error(\"1\", \"x\")", .error = "setError:  first argument"},
        {.script = "error(1, 2)", .error = "setError:  second argument"},
        {.script = "error(1, list(\"a\"))", .error = "setError:  second argument"},
        // A warning never stops the script.
        {.script = "warning(1, \"careful\")\n3", .output = Scalar("_tmp", 3)},
        {.script = "warning(1, 2, 3)", .error = "setWarning:  Must be 2"},
        {.script = "warning(\"a\", \"b\")", .error = "setWarning:  first argument"},
        {.script = "warning(1, 1)", .error = "setWarning:  second argument"},
    });
    Session s;
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t = zble2e::Script(s, "warning(2, \"careful now\")\nx = 1");
    EXPECT_FALSE(t.hasError()) << t.describe();
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.engine().stderrText().find("Warning in tavel"), std::string::npos);
    EXPECT_NE(s.engine().stderrText().find("careful now"), std::string::npos);
}

TEST(StateE2E, Exist) {
    const std::string procA = "proc() = a()\nendp\n";
    RunCases({
        {.script = "exist(\"a\")", .output = Scalar("exist", -1)},
        {.script = "a = 1\nexist(\"a\")", .output = Scalar("exist", 1)},
        {.script = procA + "exist(\"a\")", .output = Scalar("exist", 10)},
        {.script = procA + "a = 1\nexist(\"a\")", .output = Scalar("exist", 11)},
        // A text variable is its own kind, whatever it holds; a text given
        // directly names what to look for.
        {.script = "a = 1\ns = \"a\"\nexist(s)", .output = Scalar("exist", 2)},
        {.script = "t = \"q\"\nexist(\"t\")", .output = Scalar("exist", 2)},
        {.script = "a = 1\nb = \"t\"\nexist(\"a\", b, \"c\")",
         .output = Column("exist", {1, 2, -1})},
        // Values given directly: a number and a list. A computed text has no
        // name of its own and is looked up like a literal.
        {.script = "exist(1 + 2, list(1, 2), \"x\" + \"y\")",
         .output = Column("exist", {1, 9, -1})},
        {.script = "exist()", .error = "isNotEmpty:  Must be >= 1"},
    });
}

TEST(StateE2E, ExistLoadsLibraryProcedures) {
    RunCases({
        {.script = "library(\"mine\")\nexist(\"lazy\")\nlazy(1)",
         .output = Scalar("exist", 10) + Scalar("y", 2),
         .files = kMine},
        {.script = "library(\"mine\")\nexistglobal(\"lazy\")",
         .output = Scalar("exglb", 10),
         .files = kMine},
        // The file that the lookup loads does not parse: the statement stops.
        {.script = "library(\"mine\")\nexist(\"broken\")\n5",
         .error = "not closed",
         .files = kMine},
    });
}

TEST(StateE2E, ExistGlobalGetGlobalPutGlobal) {
    RunCases({
        {.script = "existglobal(\"a\")", .output = Scalar("exglb", 0)},
        {.script = "a = \"t\"\nexistglobal(\"a\")", .output = Scalar("exglb", 2)},
        {.script = "proc() = a()\nendp\na = 1\nexistglobal(\"a\")", .output = Scalar("exglb", 11)},
        {.script = "proc(r) = f()\n  r = existglobal(\"g\")\nendp\ng = 1\nf()",
         .output = Scalar("r", 1)},
        {.script = "existglobal(1)", .error = "existGlobal:  first argument"},
        {.script = "existglobal()", .error = "existGlobal:  Must be 1"},
        // getglobal: a copy under the global's own name.
        {.script = "g = 5\ngetglobal(\"g\")", .output = Scalar("g", 5)},
        {.script = "g = 5\nh = getglobal(\"g\")\nh = h + 1\ng\nh",
         .output = Scalar("g", 5) + Scalar("h", 6)},
        {.script = "g = 5\nproc(y) = f()\n  y = getglobal(\"g\") * 2\nendp\nf()",
         .output = Scalar("y", 10)},
        {.script = "getglobal(\"nosuch\")",
         .error = "getGlobal:  can not find global object nosuch"},
        {.script = "getglobal(1)", .error = "getGlobal:  first argument"},
        {.script = "getglobal()", .error = "getGlobal:  Must be 1"},
        // putglobal: nothing to do at top level, but the object must exist.
        {.script = "x = 1\nputglobal(\"x\")\nx", .output = Scalar("x", 1)},
        {.script = "putglobal(\"nosuch\")", .error = "putGlobal: object not found"},
        {.script = "putglobal(2)", .error = "putGlobal:  first argument"},
        {.script = "putglobal()", .error = "putGlobal:  Must be 1"},
        // Inside a procedure: a new global, and a replaced one.
        {.script = "proc() = f()\n  z = 42\n  putglobal(\"z\")\nendp\nf()\nz",
         .output = Scalar("z", 42)},
        {.script = "g = 1\nproc() = f()\n  g = 1:2\n  putglobal(\"g\")\nendp\nf()\ng",
         .output = Column("g", {1, 2})},
        {.script = "proc() = f()\n  putglobal(\"nolocal\")\nendp\nf()",
         .error = "putGlobal: object not found"},
        // The statement that called the procedure holds the global as an
        // operand: it stays a valid object and holds the new value.
        {.script = "g = 1\nproc(r) = f()\n  g = 10\n  putglobal(\"g\")\n  r = 0\nendp\n"
                   "y = g + f()\ny\ng",
         .output = Scalar("y", 10) + Scalar("g", 10)},
        // The replaced global is still a variable: a list command may change it.
        {.script = "g = 1\nproc() = f()\n  g = 2\n  putglobal(\"g\")\nendp\nf()\n"
                   "append(g, 3)\nsize(g)",
         .output = Scalar("size", 2)},
    });
}

TEST(StateE2E, Info) {
    RunCases({
        {.script = "info(1)", .error = "info: no arguments required"},
        // Without variables and procedures only the command names.
        {.script = "i = info()\nnames(i)", .output = Texts("names", {"functions"})},
        {.script = "x = 1\ni = info()\nnames(i)\ni.objects",
         .output = Texts("names", {"objects", "functions"}) + Texts("objects", {"x"})},
        {.script = "proc() = p()\nendp\ni = info()\nnames(i)\ni.tavels",
         .output = Texts("names", {"functions", "tavels"}) + Texts("tavels", {"p"})},
        // Every registered name but "##" ("setfractions" twice).
        {.script = "i = info()\nf = i.functions\nsum(f == \"info\")\nsum(f == \"##\")\n"
                   "sum(f == \"setfractions\")\nsum(f == \"vec\")",
         .output = Scalar("sum", 1) + Scalar("sum", 0) + Scalar("sum", 2) + Scalar("sum", 1)},
        // Procedures a library index names are listed before their load.
        {.script = "library(\"mine\")\ni = info()\ni.tavels",
         .output = Texts("tavels", {"minemain", "broken", "lazy"}),
         .files = kMine},
    });
}

TEST(StateE2E, Free) {
    RunCases({
        {.script = "x = 1\nfree(x)\nexist(\"x\")", .output = Scalar("exist", -1)},
        {.script = "x = 1\nfree(\"x\")\nexist(\"x\")", .output = Scalar("exist", -1)},
        {.script = "x = 1\ny = \"a\"\nfree()\nexist(\"x\", \"y\")",
         .output = Column("exist", {-1, -1})},
        {.script = "x = 1\ny = 2\nfree(x, y)\nexist(\"x\", \"y\")",
         .output = Column("exist", {-1, 1})},
        {.script = "x = 1\nfree(1)\nfree(\"a\" + \"\")\nx", .error = "a"},
        {.script = "x = 1\nfree(1)\nx", .output = Scalar("x", 1)},
        {.script = "free(pi)", .error = "should not happen"},
        {.script = "free(\"nosuch\")", .error = "Can not find object"},
        // A freed name can be assigned again.
        {.script = "x = 1\nfree(x)\nx = 2\nx", .output = Scalar("x", 2)},
        // The statement still holds the freed variable as an operand: a
        // defined error, no freed memory read.
        {.script = "a = 5\na = a + free(a)", .error = "Error in assignment"},
        {.script = "a = 1:3\nb = a + free(a)\nexist(\"a\", \"b\")", .error = "Error"},
        {.script = "a = 1:3\nb = sum(a, free(a))", .error = "sum: an argument gives no value"},
        // Inside a procedure free only warns.
        {.script = "proc(r) = f()\n  x = 1\n  free(x)\n  r = x\nendp\nf()",
         .output = Scalar("r", 1)},
    });
    Session s;
    ASSERT_TRUE(s.ok());
    zble2e::Script(s, "proc(r) = f()\n  x = 1\n  free(x)\n  r = x\nendp\nf()");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.engine().stderrText().find("free not allowed inside of procedures"),
              std::string::npos);
}

// ---- settings and output --------------------------------------------------------

TEST(SettingsE2E, SetenvGetenv) {
    RunCases({
        {.script = "setenv(\"os\", \"x\")", .error = "setenv: environment protected"},
        {.script = "setenv(\"OS\", \"x\")", .error = "setenv: environment protected"},
        {.script = "setenv(\"zbl4syslib\", \"x\")", .error = "setenv: environment protected"},
        {.script = "setenv(\"NewKey\", \"v\")\ngetenv(\"NEWKEY\")",
         .output = Texts("getenv", {"v"})},
        // A new key is listed in lower case, a key from the settings file
        // keeps its spelling.
        {.script = "setenv(\"MiXed\", \"1\")\ng = getenv()\nsum(g == \"mixed\")",
         .output = Shown("sum", {{1, 0}})},
        {.script =
             "setenv(\"mykey\", \"new\")\ng = getenv()\nsum(g == \"MyKey\")\ngetenv(\"MYKEY\")",
         .output = Shown("sum", {{1, 0}}) + Texts("getenv", {"new"}),
         .ini = "MyKey=old"},
        // Escapes are taken once, for new and existing keys alike; getenv
        // writes a tab and a backslash back as escapes.
        {.script = "setenv(\"k1\", \"a\\tb\")\ngetenv(\"k1\")",
         .output = Texts("getenv", {"a\\tb"})},
        {.script = "setenv(\"k2\", \"a\\\\tb\")\ngetenv(\"k2\")",
         .output = Texts("getenv", {"a\\\\tb"})},
        {.script = "setenv(\"k3\", \"a\\\\tb\")\ngetenv(\"k3\")",
         .output = Texts("getenv", {"a\\\\tb"}),
         .ini = "k3=x"},
        {.script = "getenv(\"nokey\")", .output = Texts("getenv", {""})},
        // The whole store for any other number of arguments.
        {.script =
             "g = getenv()\nh = getenv(1, 2)\ncols(g)\nsum(sum(g != h), 2)\nrows(g) == rows(h)",
         .output = Scalar("cols", 2) + Scalar("sum", 0) + Scalar("_tmp", 1)},
        {.script = "getenv(1)", .error = "getenv: first argument"},
        {.script = "setenv(\"a\")", .error = "setenv: Must be 2"},
        {.script = "setenv(1, \"a\")", .error = "setenv: first argument"},
        {.script = "setenv(\"a\", 1)", .error = "setenv: second argument"},
    });
}

TEST(SettingsE2E, SetenvTakesEffectInTheNextPrint) {
    RunCases({
        {.script = "x = 3.14159\nsetenv(\"outputformat\", \"%6.2f\")\nx",
         .output = "\r\nContents of x\r\n\r\n[1,]   3.14 \n"},
        {.script = "setenv(\"outheadline\", \"== %s ==\\n\")\n7",
         .output = "== _tmp ==\n[1,]        7 \n"},
        // Formats that the printer cannot use are refused; the old one stays.
        {.script = "setenv(\"outputformat\", \"%n\")", .error = "setenv: format not accepted"},
        {.script = "setenv(\"outputformat\", \"%d\")", .error = "setenv: format not accepted"},
        {.script = "setenv(\"outputformat\", \"%g %g\")", .error = "setenv: format not accepted"},
        {.script = "setenv(\"outputformat\", \"%s\")\n1", .error = "setenv: format not accepted"},
    });
}

TEST(SettingsE2E, SetenvDirectoryKeyIsUsedAtOnce) {
    RunCases({
        {.script = "setenv(\"zbl4lib\", \"elsewhere\")\nfunc(\"b\")\nbee(1)",
         .output = Scalar("y", 11),
         .files = {{"elsewhere/b.zbl", Proc("bee", "x + 10")}}},
        {.script = "func(\"b\")",
         .error = "b.zbl",
         .files = {{"elsewhere/b.zbl", Proc("bee", "x")}}},
    });
}

TEST(SettingsE2E, Logfile) {
    RunCases({
        {.script = "logfile(\"run\")\ngetenv(\"logfile\")", .output = Texts("getenv", {"run.log"})},
        {.script = "logfile(\"run.log\")\ngetenv(\"logfile\")",
         .output = Texts("getenv", {"run.log"})},
        {.script = "logfile(\"run.LOG\")\ngetenv(\"logfile\")",
         .output = Texts("getenv", {"run.LOG.log"})},
        {.script = "logfile(\".log\")\ngetenv(\"logfile\")", .output = Texts("getenv", {".log"})},
        {.script = "logfile()", .error = "logfile: Must be 1"},
        {.script = "logfile(1)", .error = "logfile: first argument"},
        {.script = "logfile(list(\"a\"))", .error = "logfile: first argument"},
    });
}

TEST(SettingsE2E, Output) {
    RunCases({
        {.script = "output(\"o.txt\")", .error = "outputFile: Must be 2"},
        {.script = "output(1, \"reset\")", .error = "outputFile: first argument"},
        {.script = "output(\"o.txt\", 1)", .error = "outputFile: second argument"},
        {.script = "output(\"o.txt\", \"Reset\")", .error = "outputFile: second argument"},
        {.script = "output(\"o.txt\", \"close\")\n1", .output = Scalar("_tmp", 1)},
        {.script = "output(\"nodir/o.txt\", \"reset\")", .error = "nodir/o.txt"},
        {.script = "output(\"nodir/o.txt\", \"append\")", .error = "Can not open file"},
    });
    Session s({.files = {{"old.txt", "old text"}, {"keep.txt", "kept"}}});
    ASSERT_TRUE(s.ok());
    zble2e::Script(s, "output(\"old.txt\", \"reset\")");
    EXPECT_EQ(ReadFile(s, "old.txt"), "");
    zble2e::Script(s, "output(\"keep.txt\", \"append\")\noutput(\"x\", \"close\")");
    EXPECT_EQ(ReadFile(s, "keep.txt"), "kept");
    zble2e::Script(s, "output(\"new.txt\", \"append\")\noutput(\"new.txt\", \"close\")");
    EXPECT_TRUE(fs::exists(fs::path(s.dir()) / "new.txt"));
    // A second close warns only.
    const zblclient::Transcript t = zble2e::Script(s, "output(\"new.txt\", \"close\")");
    EXPECT_FALSE(t.hasError());
    EXPECT_EQ(s.finish(), 0);
    EXPECT_NE(s.engine().stderrText().find("no output file was open"), std::string::npos);
}

}  // namespace
