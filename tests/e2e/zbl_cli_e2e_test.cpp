// The command-line client zbl as a person meets it: output that streams,
// errors that name their file, an engine that dies, the options, help pages,
// an installed copy that finds its engine, and the interactive mode on a
// pseudo-terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zble2e;

std::string ZblPath() {
    const std::string engine = zble2e::EnginePath();
    return engine.substr(0, engine.rfind('/')) + "/zbl";
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// zbl (the one given) run with args in dir, with env set, input closed.
CliRun RunWith(const std::string& zbl, const std::vector<std::string>& args, const std::string& dir,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::vector<std::string>& unset = {}) {
    return zble2e::RunProgram(zbl, args, dir, "", env, unset);
}

// ---- streaming ----

TEST(ZblStreams, FirstLineAppearsLongBeforeTheEnd) {
    // The script prints, works, then waits in a dialog that is answered only
    // two seconds after the first line has shown (or would have to): the end
    // cannot come before the answer, whatever the engine's speed, so a first
    // line held back until the end fails here.
    Session s;
    Write(fs::path(s.dir()) / "s.zbl",
          "proc () = spin(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n  endo\nendp\n"
          "\"first\"\nspin(2000000)\nr = readvalue(\"go\", 1)\n\"second\"\n");
    zblclient::Engine e;
    zblclient::EngineOptions opt;
    opt.path = ZblPath();
    opt.args = {"s.zbl"};
    opt.workDir = s.dir();
    opt.timeoutMs = 60000;
    const auto start = Clock::now();
    ASSERT_TRUE(e.start(opt));
    double firstAt = -1;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        e.drain();
        if (Has(e.rawOutput(), "first")) {
            firstAt = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    e.sendWire("\n");  // the dialog's default
    e.closeInput();
    EXPECT_EQ(e.wait(), 0) << e.stderrText();
    const double endAt = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(Has(e.rawOutput(), "second"));
    ASSERT_GE(firstAt, 0) << "first line never seen";
    std::printf("first line after %.3f s, end after %.3f s\n", firstAt, endAt);
    EXPECT_LT(firstAt, endAt - 1.5) << "first line held back";
}

// ---- errors name their file ----

TEST(ZblErrors, LocationsNameTheFileAndItsLine) {
    Session s;
    Write(fs::path(s.dir()) / "a.zbl", "x = 1\n\ny = nosuch + 1\n");
    Write(fs::path(s.dir()) / "b.zbl", "; a comment\nz = 2\nw = z + (1:2) + (1:3)\nq = alsonot\n");
    CliRun r = RunZbl({"a.zbl", "b.zbl"}, s.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "in a.zbl line: 3\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "in b.zbl line: 4\n")) << r.err;  // the error
    EXPECT_TRUE(Has(r.err, "in b.zbl line: 3")) << r.err;    // the warning
    EXPECT_FALSE(Has(r.err, "CommandLine")) << r.err;
    // Standard input, also between files.
    r = RunZbl({"a.zbl", "-"}, s.dir(), "\n\n\n\nv = nothere\n");
    EXPECT_TRUE(Has(r.err, "in a.zbl line: 3\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "in <stdin> line: 5\n")) << r.err;
    // A procedure's errors name the file's line and the procedure.
    Write(fs::path(s.dir()) / "p.zbl", "proc () = f()\n  k = nosuch\nendp\nf()\n");
    r = RunZbl({"p.zbl"}, s.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "in p.zbl line: 2 (procedure f)\n")) << r.err;
    // The engine heads the error of an unclosed parenthesis with a line of
    // blanks: the error starts with its location all the same.
    Write(fs::path(s.dir()) / "u.zbl", "y = 2\nx = (1\n");
    r = RunZbl({"u.zbl"}, s.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("in u.zbl line: 2\none parenthesis ( not closed")) << r.err;
}

// A stray control byte of a script comes back in the engine's error text;
// zbl shows it as \xHH, so that it cannot act on the terminal (0x0E
// switches many terminals to line drawing, 0x1B starts a sequence).
TEST(ZblErrors, ControlBytesInErrorsShowAsHex) {
    Session s;
    for (const unsigned char byte : {0x01, 0x07, 0x08, 0x0B, 0x0C, 0x0E, 0x1B, 0x7F, 0x9B}) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        SCOPED_TRACE(hex);
        Write(fs::path(s.dir()) / "c.zbl", std::string("x = 1") + static_cast<char>(byte) + "2\n");
        const CliRun r = RunZbl({"c.zbl"}, s.dir());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "Invalid character")) << r.err;
        EXPECT_TRUE(Has(r.err, hex)) << r.err;
        EXPECT_FALSE(Has(r.err, std::string(1, static_cast<char>(byte)))) << r.err;
        // Lines and tabs of the messages stay as they are; the location
        // reads "in FILE line: N" as every other does.
        EXPECT_TRUE(Has(r.err, "\nin c.zbl line: 1\n")) << r.err;
    }
}

// Text data that holds control bytes: on a terminal they show as in error
// texts (\xHH), so that an escape sequence of the data cannot act on it
// (a Latin-1 letter, no control, passes); a file or a pipe gets the bytes
// as they are.
TEST(ZblStreams, ControlBytesOfTextDataShowAsHexOnATerminalOnly) {
    Session s;
    Write(fs::path(s.dir()) / "t.zbl", "s = \"a\x1b[31mRED\x07\tb\xe9\"\ns\n");
    const CliRun piped = RunZbl({"t.zbl"}, s.dir());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(Has(piped.out, "a\x1b[31mRED\x07\tb\xe9")) << piped.out;

    Terminal t(s.dir(), {"t.zbl"});
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t.until("\tb\xe9")) << t.seen();
    EXPECT_TRUE(Has(t.seen(), "a\\x1B[31mRED\\x07\tb\xe9")) << t.seen();
    EXPECT_FALSE(Has(t.seen(), "\x1b")) << t.seen();
    EXPECT_EQ(t.wait(), 0);
}

TEST(ZblErrors, EngineDeathNamesTheFileItRanAndThoseNotRun) {
    // The C library's abort, called as an external function, ends the engine.
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::abort), &libc), 0);
    const fs::path lib = libc.dli_fname;
    Session s(zble2e::Settings{.ini = "zbl4dll=" + lib.parent_path().string() + "\n"});
    Write(fs::path(s.dir()) / "a.zbl", "\"in a\"\n");
    Write(fs::path(s.dir()) / "b.zbl", "\"in b\"\nh = dlopen(\"" + lib.filename().string() +
                                           "\")\ndlcall(h, \"abort\")\n\"after\"\n");
    Write(fs::path(s.dir()) / "c.zbl", "\"in c\"\n");
    const CliRun r = RunZbl({"a.zbl", "b.zbl", "c.zbl"}, s.dir());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.out, "in a")) << r.out;
    EXPECT_FALSE(Has(r.out, "after")) << r.out;
    EXPECT_FALSE(Has(r.out, "in c")) << r.out;
    EXPECT_TRUE(Has(r.err, "while running b.zbl; not run: c.zbl")) << r.err;
    // quit ends a run without a fault: the files after it are not run.
    Write(fs::path(s.dir()) / "q.zbl", "\"in q\"\nquit\n");
    const CliRun q = RunZbl({"q.zbl", "c.zbl"}, s.dir());
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_FALSE(Has(q.out, "in c"));
}

// ---- options, help pages and an installed copy ----

TEST(ZblOptions, VersionAndOptionList) {
    Session s;
    CliRun r = RunZbl({"--version"}, s.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("zbl ")) << r.out;
    r = RunZbl({"-h"}, s.dir());
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"-h", "--help NAME", "--version", "-q", "-v", "--engine PATH",
                               "--timeout SECONDS", "ZBL_ENGINE"}) {
        EXPECT_TRUE(Has(r.out, option)) << option;
    }
    EXPECT_EQ(RunZbl({"--nosuch"}, s.dir()).status, 2);
}

// A copy of zbl at <root>/bin/zbl, as an install lays it out.
struct Installed {
    Session s;
    fs::path root = fs::path(s.dir()) / "inst";
    std::string zbl = (root / "bin" / "zbl").string();
    Installed() {
        fs::create_directories(root / "bin");
        fs::copy_file(ZblPath(), zbl);
        Write(fs::path(s.dir()) / "s.zbl", "\"ran\"\n");
    }
};

TEST(ZblOptions, HelpPagesBesideTheProgram) {
    Installed in;
    Write(in.root / "share/zorbel/help/page/mean.txt", "mean(x)\n  the mean of x\n");
    Write(in.root / "share/zorbel/help/page/index.tsv", "mean\taverage\n");
    // A page that the index does not list is never opened.
    Write(in.root / "share/zorbel/help/page/secret.txt", "not a page\n");
    CliRun r = RunWith(in.zbl, {"--help", "mean"}, in.s.dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mean(x)\n  the mean of x\n");
    for (const char* name : {"nosuch", "../page/mean", "", "mean.txt", "secret"}) {
        r = RunWith(in.zbl, {"--help", name}, in.s.dir());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_TRUE(Has(r.err, "no help page")) << name << r.err;
    }
}

TEST(ZblOptions, EngineBesideItThenEnvironmentThenOption) {
    Installed in;
    const std::string dir = in.s.dir();
    const std::string real = zble2e::EnginePath();
    // Nothing beside the copy and no setting: it cannot start.
    CliRun r = RunWith(in.zbl, {"s.zbl"}, dir, {}, {"ZBL_ENGINE"});
    EXPECT_EQ(r.status, 2);
    // The environment variable.
    r = RunWith(in.zbl, {"s.zbl"}, dir, {{"ZBL_ENGINE", real}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "ran"));
    // The option wins over the environment.
    r = RunWith(in.zbl, {"--engine", real, "s.zbl"}, dir, {{"ZBL_ENGINE", dir + "/nothing"}});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunWith(in.zbl, {"--engine", dir + "/nothing", "s.zbl"}, dir, {{"ZBL_ENGINE", real}});
    EXPECT_EQ(r.status, 2);
    // The engine beside it.
    fs::copy_file(real, in.root / "bin" / "zorbelsrv");
    r = RunWith(in.zbl, {"s.zbl"}, dir, {}, {"ZBL_ENGINE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "ran"));
}

// ---- interactive mode ----

TEST(ZblInteractive, EachStatementAnsweredBeforeTheNextLine) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    t.take();
    struct Step {
        const char* line;
        const char* answer;  // must come before the next line is typed
        const char* prompt;
    } steps[] = {
        {"x = 6", "", "zbl> "},
        {"x", "Contents of x", "zbl> "},
        {"proc (y) = twice(a)", "", "...> "},
        {"  y = a * 2", "", "...> "},
        {"endp", "", "zbl> "},
        {"twice(x) + 0.5", "12.5", "zbl> "},
        {"s = \"two", "", "...> "},
        {"lines\"", "", "zbl> "},
        {"w = nosuch", "in <stdin> line: 9", "zbl> "},
        // The error starts with its location, not with the engine's blank line.
        {"w = (1", "w = (1\r\nin <stdin> line: 10\r\none parenthesis ( not closed", "zbl> "},
    };
    for (const Step& st : steps) {
        t.type(st.line);
        const std::string want = std::string(st.answer);
        ASSERT_TRUE(t.until(st.prompt)) << st.line << "\n--- seen:\n" << t.seen();
        // The prompt came after the answer: the answer is in what came.
        if (!want.empty()) {
            const std::string seen = t.seen();
            const std::size_t at = seen.find(want);
            ASSERT_NE(at, std::string::npos) << st.line << "\n--- seen:\n" << seen;
            EXPECT_LT(at, seen.rfind(st.prompt)) << seen;
        }
        t.take();
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);  // an error was shown
}

TEST(ZblInteractive, EndOfInputEnds) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> "));
    t.send("\x04");  // end of input at the start of a line
    EXPECT_EQ(t.wait(), 0);
}

}  // namespace
