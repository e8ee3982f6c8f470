// Loading of script files and libraries against the real engine: "func" along
// the library directories, "execfile" by path, "library" with its index, main
// file and main procedure, procedures of a library loaded on their first
// call, scripts edited on disk read again, "exec", and the errors for missing
// files and bad index entries.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "harness.h"
#include "zblclient.h"

namespace {

namespace fs = std::filesystem;
using namespace zble2e;

// The text output of a 1 x 1 whole number printed under name.
std::string Shown(const std::string& name, long long v) {
    const std::string value = std::to_string(v);
    return "\r\nContents of " + name + "\r\n\r\n[1,]" + std::string(9 - value.size(), ' ') + value +
           " \n";
}

// Runs a script in a session that must complete without error; its output.
std::string Output(Session& s, const std::string& script) {
    const zblclient::Transcript t = zble2e::Script(s, script);
    EXPECT_FALSE(t.hasError()) << script << "\n" << t.describe();
    return t.output();
}

void Write(const Session& s, const std::string& name, const std::string& text) {
    std::ofstream f(fs::path(s.dir()) / name, std::ios::binary | std::ios::trunc);
    f << text;
    ASSERT_TRUE(f.good()) << name;
}

// A procedure file: proc(y) = name(x) with the body line y = <expr>.
std::string Proc(const std::string& name, const std::string& expr) {
    return "proc(y) = " + name + "(x)\n  y = " + expr + "\nendp\n";
}

// The library "stats": a comment, the main file, and two procedures written
// in the index's other forms (a ";" after the name, a description after it).
const std::map<std::string, std::string> kStats = {
    {"lib/stats.lib", "; statistics\r\nstatsmain.zbl\n   mean2;\ntrimmed the trimmed mean\n"},
    {"lib/statsmain.zbl", "proc() = statsmain()\n  m = 7\n  m\nendp\nfileruns = fileruns + 1\n"},
    {"lib/mean2.zbl", Proc("mean2", "x + 2")},
    {"lib/trimmed.zbl", Proc("trimmed", "x * 3")},
};

TEST(LoadingE2E, FuncSearchesTheLibraryDirectoriesInOrder) {
    const std::string ini = "zbl4lib=one;two";
    const std::map<std::string, std::string> files = {
        {"one/a.zbl", "v = 1\ncount = count + 1\n"},
        {"two/a.zbl", "v = 2\n"},
        {"two/b.zbl", Proc("bee", "x + 10")},
    };
    zble2e::RunCases({
        // The first directory that holds the file wins; the file runs again
        // on every call, changed or not.
        {.script = "count = 0\nfunc(\"a\")\nfunc(\"a\")\nv\ncount",
         .output = Shown("v", 1) + Shown("count", 2),
         .ini = ini,
         .files = files},
        // With the extension given; its procedures are defined.
        {.script = "func(\"b.zbl\")\nbee(5)", .output = Shown("y", 15), .ini = ini, .files = files},
        // Not in any library directory: the name with its extension.
        {.script = "func(\"nosuch\")", .error = "nosuch.zbl", .ini = ini, .files = files},
        {.script = "func(\"nosuch\")", .error = "Can not find tavel", .ini = ini, .files = files},
        // The search refuses names that climb out of the directories.
        {.script = "func(\"../one/a\")", .error = "../one/a.zbl", .ini = ini, .files = files},
    });
}

TEST(LoadingE2E, ExecfileRunsThePathAsGiven) {
    const std::map<std::string, std::string> files = {
        {"sub/x.zbl", "e = 4\n"},
        {"sub/plain", "p = 9\n"},
        {"lib/x.zbl", "e = 99\n"},
    };
    zble2e::RunCases({
        {.script = "execfile(\"sub/x\")\ne", .output = Shown("e", 4), .files = files},
        {.script = "execfile(\"sub/x.zbl\")\ne", .output = Shown("e", 4), .files = files},
        // Without ".zbl" on disk, the name itself.
        {.script = "execfile(\"sub/plain\")\np", .output = Shown("p", 9), .files = files},
        // No search along the library directories.
        {.script = "execfile(\"x\")", .error = "Can not find tavel", .files = files},
        {.script = "execfile(\"sub\")", .error = "Can not find tavel", .files = files},
    });
}

TEST(LoadingE2E, LibraryRunsMainAndLoadsProceduresOnFirstCall) {
    Session s({.files = kStats});
    ASSERT_TRUE(s.ok());
    // The main file runs (its statements and its definition), then the main
    // procedure is called.
    EXPECT_EQ(Output(s, "fileruns = 0\nlibrary(\"stats\")\nfileruns"),
              Shown("m", 7) + Shown("fileruns", 1));
    // mean2 was only recorded: the file as it is at the first call counts.
    Write(s, "lib/mean2.zbl", Proc("mean2", "x + 20"));
    EXPECT_EQ(Output(s, "mean2(1)"), Shown("y", 21));
    EXPECT_EQ(Output(s, "z = trimmed(2)\nz"), Shown("z", 6));
    // Loaded once: a later change of the file is not seen by calls.
    Write(s, "lib/mean2.zbl", Proc("mean2", "x + 200"));
    EXPECT_EQ(Output(s, "mean2(1)"), Shown("y", 21));
    EXPECT_EQ(s.finish(), 0);
}

TEST(LoadingE2E, LibraryRunsAnEditedMainFileAgain) {
    Session s({.files = kStats});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(Output(s, "fileruns = 0\nlibrary(\"stats\")"), Shown("m", 7));
    // Unchanged: the main procedure is called again, the file not run again.
    // The ".lib" may be given.
    EXPECT_EQ(Output(s, "library(\"stats.lib\")\nfileruns"), Shown("m", 7) + Shown("fileruns", 1));

    // Edited in place to a different size.
    Write(s, "lib/statsmain.zbl",
          "proc() = statsmain()\n  m = 80\n  m\nendp\nfileruns = fileruns + 1\n");
    EXPECT_EQ(Output(s, "library(\"stats\")\nfileruns"), Shown("m", 80) + Shown("fileruns", 2));

    // The same size, and an older modification time (a copy put back): a
    // change all the same.
    const fs::path main = fs::path(s.dir()) / "lib/statsmain.zbl";
    const auto before = fs::last_write_time(main);
    Write(s, "lib/statsmain.zbl",
          "proc() = statsmain()\n  m = 81\n  m\nendp\nfileruns = fileruns + 1\n");
    fs::last_write_time(main, before - std::chrono::hours(24));
    EXPECT_EQ(Output(s, "library(\"stats\")\nfileruns"), Shown("m", 81) + Shown("fileruns", 3));
    EXPECT_EQ(s.finish(), 0);
}

TEST(LoadingE2E, LibraryEdgeCases) {
    const std::string ini = "zbl4lib=one;two";
    zble2e::RunCases({
        // A procedure named by two libraries keeps the first directory.
        {.script = "library(\"libb\")\nlibrary(\"liba\")\nshared(0)",
         .output = Shown("y", 2),
         .ini = ini,
         .files = {{"one/liba.lib", "shared\n"},
                   {"one/shared.zbl", Proc("shared", "x + 1")},
                   {"two/libb.lib", "shared\n"},
                   {"two/shared.zbl", Proc("shared", "x + 2")}}},
        // A main procedure that loads its own library again ends.
        {.script = "library(\"loop\")",
         .output = Shown("k", 1),
         .files = {{"lib/loop.lib", "loopmain\n"},
                   {"lib/loopmain.zbl",
                    "proc() = loopmain()\n  library(\"loop\")\n  k = 1\n  k\nendp\n"}}},
        // A library without a main entry only records its procedures.
        {.script = "library(\"nomain\")\nsq(3)",
         .output = Shown("y", 9),
         .files = {{"lib/nomain.lib", "sq\n"}, {"lib/sq.zbl", Proc("sq", "x * x")}}},
    });
}

TEST(LoadingE2E, LibraryErrors) {
    const std::map<std::string, std::string> files = {
        {"lib/broken.lib", "brokenmain\nhelper\n"},
        {"lib/helper.zbl", Proc("helper", "x - 1")},
        {"lib/evil.lib", "ok\n../../x\nlater\n"},
        {"lib/ok.zbl", Proc("ok", "x")},
        {"lib/later.zbl", Proc("later", "x")},
        {"lib/slash.lib", "sub/x\n"},
        {"lib/my-lib.lib", "ok\n"},
        {"x.zbl", "pwned = 1\n"},
    };
    zble2e::RunCases({
        {.script = "library(\"nosuch\")",
         .error = "Can not open library: nosuch.lib",
         .files = files},
        {.script = "library(\"../lib/broken\")", .error = "Can not open library", .files = files},
        // Entries that are not plain names are refused.
        {.script = "library(\"evil\")",
         .error = "Bad entry in library index\n../../x",
         .files = files},
        {.script = "library(\"slash\")", .error = "sub/x", .files = files},
        // The main procedure's name must be a plain name.
        {.script = "library(\"my-lib\")", .error = "plain name", .files = files},
        {.script = "library(1)", .error = "LoadLibrary:", .files = files},
        {.script = "library(\"a\", \"b\")", .error = "LoadLibrary: Must be 1", .files = files},
    });

    // A missing main file: the error names it, the library and its index;
    // the other entries are recorded all the same.
    Session s({.files = files});
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t = s.run("library(\"broken\")");
    EXPECT_NE(t.error().find("Can not load tavel\nbrokenmain\nfrom library\n"), std::string::npos)
        << t.error();
    EXPECT_NE(t.error().find("lib/broken.lib"), std::string::npos) << t.error();
    EXPECT_EQ(Output(s, "helper(5)"), Shown("y", 4));
    // A refused entry ends the reading: what came before it is recorded,
    // what came after it is not, and nothing outside the directory ran.
    EXPECT_TRUE(s.run("library(\"evil\")").hasError());
    EXPECT_EQ(Output(s, "ok(3)"), Shown("y", 3));
    EXPECT_TRUE(s.run("later(3)").hasError());
    EXPECT_TRUE(s.run("pwned").hasError());
    EXPECT_EQ(s.finish(), 0);
}

TEST(LoadingE2E, ExecAndArgumentChecks) {
    zble2e::RunCases({
        // The text runs in the caller's frame.
        {.script = "exec(\"a = 1\")\na", .output = Shown("a", 1)},
        {.script = "proc(y) = f(x)\n  exec(\"y = x * 2\")\nendp\nf(4)", .output = Shown("y", 8)},
        // An error of the text stops the calling statement and is reported.
        {.script = "exec(\"b = nosuch(1)\")\nc = 1", .error = "Can not find tavel"},
        {.script = "exec()", .error = "ExecCommand: Must be 1"},
        {.script = "exec(2)", .error = "ExecCommand:"},
        {.script = "execfile()", .error = "execFile: Must be 1"},
        {.script = "execfile(3)", .error = "Must be text"},
        {.script = "func(\"a\", \"b\")", .error = "readMac: Must be 1"},
        {.script = "func(3)", .error = "readMac:"},
    });
}

// A file whose read fails (here a link to the process's own memory, which
// opens as a regular file but fails on its first read) fails the command
// that reads it, with the error shown: the rest of the text does not run,
// and the session goes on.
TEST(LoadingE2E, AFailedReadIsAnError) {
    Session s({.files = {{"lib/auto.lib", "memproc\n"}}});
    ASSERT_TRUE(s.ok());
    for (const char* link : {"mem.zbl", "lib/mem.lib", "lib/memproc.zbl", "mem.dat"})
        fs::create_symlink("/proc/self/mem", fs::path(s.dir()) / link);
    struct Row {
        std::string statement, error;
    };
    const Row rows[] = {
        {"execfile(\"mem\")", "Can not read file : mem.zbl"},
        {"func(\"memproc\")", "Can not read file : "},
        // A procedure of a library, loaded on its first call.
        {"library(\"auto\")\ny = memproc(1)", "Can not read file : "},
        {"library(\"mem\")", "Can not read library : "},
        {"x = read(\"mem.dat\")", "Cannot read data file : mem.dat"},
        {"x = readascii(\"mem.dat\", \" \")", "Cannot read data file : mem.dat"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        const zblclient::Transcript t = s.run(row.statement + "\nafter = 1");
        EXPECT_NE(t.error().find(row.error), std::string::npos) << t.describe();
        EXPECT_TRUE(s.run("after").hasError());
    }
    EXPECT_EQ(Output(s, "ok = 2\nok"), Shown("ok", 2));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
