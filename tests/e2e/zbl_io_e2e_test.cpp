// zbl where its input and output are unusual: standard descriptors closed,
// output that cannot be written, scripts that are no regular files or too
// large, engines that end without answering or send what cannot be decoded,
// and long output to a slow reader or a flood on standard error, where zbl's
// memory must stay flat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zble2e;

std::string ZblPath() {
    const std::string engine = EnginePath();
    return engine.substr(0, engine.rfind('/')) + "/zbl";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void Write(const fs::path& p, const std::string& text, bool executable = false) {
    std::ofstream(p, std::ios::binary) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

// ---- descriptors, scripts and engines ----

struct ShellCase {
    const char* name;
    std::string command;  // sh -c text; $ZBL is the zbl under test
    int status;
    std::string out;     // exact standard output
    std::string errHas;  // must occur on standard error ("" for none)
};

TEST(ZblIo, DescriptorsScriptFilesAndEnginesThatEndOrGarble) {
    Session s;
    const fs::path dir = s.dir();
    Write(dir / "ok.zbl", "\"ran\"\n");
    Write(dir / "q.zbl", "\"quitting\"\nquit\n");  // ends as it is read: nothing printed
    Write(dir / "silent.zbl", "x = 1\n");
    fs::create_directory(dir / "data");
    // One byte past the largest script, as a sparse file.
    {
        std::ofstream(dir / "big.zbl") << "x = 1\n";
        fs::resize_file(dir / "big.zbl", (std::uintmax_t{64} << 20) + 1);
    }
    Write(dir / "exit0.sh", "#!/bin/sh\nexit 0\n", true);
    Write(dir / "readexit0.sh", "#!/bin/sh\nhead -c 4 >/dev/null\nexit 0\n", true);
    Write(dir / "zeros.sh", "#!/bin/sh\nexec cat /dev/zero\n", true);
    Write(dir / "silent.sh", "#!/bin/sh\nexec sleep 60\n", true);
    // Prints a number, then computes for a while without a word, again and
    // again: the timeout falls while zbl waits for its next output.
    Write(dir / "gaps.zbl",
          "proc () = gaps(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n    i\n    j = 0\n"
          "    while (j < 5000000)\n      j = j + 1\n    endo\n  endo\nendp\ngaps(1000)\n");
    // 0xC8 0x41: an escape the protocol does not define, without end.
    Write(dir / "escapes.sh", "#!/bin/sh\nexec yes \"$(printf '\\310A')\"\n", true);
    const std::string ran = "ran";
    const ShellCase cases[] = {
        {"plain run", R"(exec "$ZBL" ok.zbl)", 0, ran, ""},
        {"stdin closed", R"(exec "$ZBL" ok.zbl <&-)", 0, ran, ""},
        {"stdin and stderr closed", R"(exec "$ZBL" ok.zbl <&- 2>&-)", 0, ran, ""},
        // A closed standard input as the script is one that cannot be read,
        // not an empty one.
        {"the script on a closed stdin", R"(exec "$ZBL" <&-)", 2, "",
         "zbl: cannot read <stdin>: Bad file descriptor"},
        {"stdin closed, named as a file", R"(exec "$ZBL" ok.zbl - <&-)", 2, ran,
         "zbl: cannot read <stdin>: Bad file descriptor"},
        // A closed standard output is one that cannot be written: the first
        // write fails, as to a full device; a run that prints nothing is done.
        {"stdout closed", R"(exec "$ZBL" ok.zbl >&-)", 2, "",
         "zbl: cannot write standard output: Bad file descriptor (running ok.zbl)\n"},
        {"stdout closed, nothing printed", R"(exec "$ZBL" silent.zbl >&-)", 0, "", ""},
        {"the version to a closed stdout", R"(exec "$ZBL" --version >&-)", 2, "",
         "zbl: cannot write standard output: Bad file descriptor\n"},
        {"all three closed", R"(exec "$ZBL" ok.zbl <&- >&- 2>&-)", 2, "", ""},
        {"stdout full", R"(exec "$ZBL" ok.zbl >/dev/full)", 2, "",
         "cannot write standard output: No space left on device"},
        {"version to a full stdout", R"(exec "$ZBL" --version >/dev/full)", 2, "",
         "cannot write standard output"},
        {"a directory", R"(exec "$ZBL" data/ ok.zbl)", 2, "",
         "cannot read data/: it is a directory"},
        {"a device", R"(exec "$ZBL" /dev/zero ok.zbl)", 2, "",
         "cannot read /dev/zero: it is not a regular file"},
        {"a FIFO", R"(mkfifo f.fifo && { printf '"by fifo"\n' >f.fifo & } && exec "$ZBL" f.fifo)",
         0, "by fifo", ""},
        {"a FIFO without a writer", R"(mkfifo g.fifo && exec "$ZBL" --timeout 1 g.fifo ok.zbl)", 2,
         "",
         "cannot read g.fifo: nothing came from it within the timeout of 1 s (--timeout); "
         "not run: ok.zbl\n"},
        {"a file past the cap", R"(exec "$ZBL" big.zbl)", 2, "",
         "cannot read big.zbl: it is larger than 64 MiB, the largest script zbl reads"},
        {"stdin past the cap", R"(exec "$ZBL" - </dev/zero)", 2, "",
         "cannot read <stdin>: it is larger than 64 MiB"},
        {"no such file", R"(exec "$ZBL" nosuch.zbl)", 2, "",
         "cannot read nosuch.zbl: No such file or directory"},
        {"an unreadable script names those not run", R"(exec "$ZBL" ok.zbl nosuch.zbl - ok.zbl)", 2,
         ran, "cannot read nosuch.zbl: No such file or directory; not run: <stdin> ok.zbl\n"},
        {"quit ends the run", R"(exec "$ZBL" q.zbl ok.zbl)", 0, "", ""},
        {"engine ends at once", R"(exec "$ZBL" --engine ./exit0.sh ok.zbl)", 2, "",
         "the engine ended before it read ok.zbl"},
        {"engine ends after reading", R"(exec "$ZBL" --engine ./readexit0.sh ok.zbl - q.zbl)", 2,
         "", "the engine ended before it read ok.zbl; not run: <stdin> q.zbl"},
        {"engine sends zeros", R"(exec "$ZBL" --engine ./zeros.sh ok.zbl - q.zbl)", 2, "",
         "the engine sent 0, which is no command of the protocol (running ok.zbl); not run: "
         "<stdin> q.zbl\n"},
        {"engine answers nothing", R"(exec "$ZBL" --timeout 1 --engine ./silent.sh ok.zbl - q.zbl)",
         2, "", "timeout waiting for the engine (running ok.zbl); not run: <stdin> q.zbl\n"},
        // The end of the run falls while zbl waits for the next output of a
        // statement that has printed: it is the statement's end that timed
        // out (it said "waiting for the engine" then).
        {"a statement that prints now and then past the timeout",
         R"(exec "$ZBL" --timeout 1 gaps.zbl)", 2, "Contents of i",
         "zbl: timeout waiting for the end of the statement (running gaps.zbl)\n"},
        {"engine sends bad escapes", R"(exec "$ZBL" --engine ./escapes.sh ok.zbl)", 2, "",
         "undefined escape code"},
    };
    for (const ShellCase& c : cases) {
        const auto start = Clock::now();
        const CliRun r =
            RunProgram("/bin/sh", {"-c", c.command}, s.dir(), "", {{"ZBL", ZblPath()}});
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << c.name;
        } else {
            EXPECT_TRUE(Has(r.out, c.out)) << c.name << "\n" << r.out;
        }
        if (!c.errHas.empty()) {
            EXPECT_TRUE(Has(r.err, c.errHas)) << c.name << "\n" << r.err;
        }
        // Each ends on its own: none waits for a timeout or reads without end.
        EXPECT_LT(took, 60.0) << c.name;
    }
}

// ---- engines that misbehave, scripts with stray bytes ----

struct EndCase {
    const char* name;
    std::string command;  // sh -c text; $ZBL is the zbl under test
    int status;
    std::string errHas;    // must occur on standard error
    std::string errLacks;  // must not ("" for no check)
    std::string outHas;    // must occur on standard output ("": it stays empty)
    std::string outLacks;  // must not ("" for no check)
};

// Each ends within seconds whatever the engine does (the timeout, where one
// is given, is far above), and says what happened; the rows run side by
// side, as a few wait out zbl's grace for an engine that does not end.
TEST(ZblIo, MisbehavingEnginesAndStrayBytesEndPromptlyAndAreNamed) {
    Session s;
    const fs::path dir = s.dir();
    Write(dir / "ok.zbl", "\"ran\"\n");
    // Larger than a pipe holds: the write meets the closed input.
    std::string big;
    for (int i = 0; i < 40000; ++i) big += "x = 1\n";
    Write(dir / "big.zbl", big);
    Write(dir / "nul.zbl", std::string("x = 5\nx\n\0\ny = 1\ny\n", 19));
    Write(dir / "nul1.zbl", std::string("\0x = 1\n", 7));
    Write(dir / "sub.zbl", "x = 5\nx\n\x1a\ny = 1\ny\n");
    Write(dir / "mark.zbl", "x = 5\r\nx\r\n\x1a");
    Write(dir / "closeout.sh", "#!/bin/sh\nexec >&-\nexec sleep 60\n", true);
    Write(dir / "closein.sh", "#!/bin/sh\nexec <&-\nexec sleep 60\n", true);
    // Answers the first script text (15 bytes, its line feed stuffed), then
    // closes its input and runs on.
    Write(dir / "answerclose.sh",
          "#!/bin/sh\nhead -c 15 >/dev/null\nexec <&-\nprintf '\\000\\000\\047\\043'\n"
          "exec sleep 60\n",
          true);
    Write(dir / "orphan.sh", "#!/bin/sh\nsleep 30 &\nexit 0\n", true);
    // The same, the process left behind holding its input too.
    Write(dir / "orphanin.sh", "#!/bin/sh\nexec 3<&0\nsleep 30 <&3 3<&- &\nexit 0\n", true);
    // Reads the script text's code and size, starts a text output whose
    // string says 100 bytes, sends 3 of them and is killed.
    Write(dir / "killed.sh",
          "#!/bin/sh\nhead -c 8 >/dev/null\n"
          "printf '\\000\\000\\047\\027\\000\\000\\047\\036\\000\\000\\000\\144abc'\n"
          "kill -9 $$\n",
          true);
    Write(dir / "nofiles.sh", "#!/bin/sh\nulimit -n 3\nexec \"$ZBL_REAL\" \"$@\"\n", true);
    Write(dir / "plain.txt", "not a program\n");
    fs::permissions(dir / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    const std::string lost = "the engine stopped reading its input but did not end; zbl ended it";
    const EndCase cases[] = {
        {"closes its output and runs on", R"(exec "$ZBL" --engine ./closeout.sh ok.zbl)", 2,
         "the engine closed its output but did not end; zbl ended it before it read ok.zbl", "", "",
         ""},
        {"the same with a timeout", R"(exec "$ZBL" --timeout 30 --engine ./closeout.sh ok.zbl)", 2,
         "closed its output but did not end; zbl ended it", "code -1", "", ""},
        {"exits while a child keeps its pipes", R"(exec "$ZBL" --engine ./orphan.sh ok.zbl)", 2,
         "the engine ended before it read ok.zbl", "", "", ""},
        {"exits while a child keeps all its pipes (a large script)",
         R"(exec "$ZBL" --engine ./orphanin.sh big.zbl)", 2,
         "the engine ended before it read big.zbl", "timeout", "", ""},
        {"closes its input (a small script)", R"(exec "$ZBL" --engine ./closein.sh ok.zbl)", 2,
         lost, "", "", ""},
        {"closes its input (a large script)", R"(exec "$ZBL" --engine ./closein.sh big.zbl)", 2,
         lost, "", "", ""},
        {"closes its input after an answer",
         R"(exec "$ZBL" --engine ./answerclose.sh ok.zbl ok.zbl)", 2,
         lost + " before it read ok.zbl", "", "", ""},
        // The real engine, failing as it starts (no descriptor left to load
        // its libraries, as with no temporary space it ends before reading):
        // no script was running.
        {"the engine fails as it starts", R"(exec "$ZBL" --engine ./nofiles.sh ok.zbl)", 2,
         "the engine ended unexpectedly with code 127 before it read ok.zbl", "while running", "",
         ""},
        {"killed while printing", R"(exec "$ZBL" --engine ./killed.sh ok.zbl ok.zbl)", 2,
         "the engine was ended by signal 9 (SIGKILL", "stream ended", "", ""},
        {"no such engine", R"(exec "$ZBL" --engine ./nosuch ok.zbl)", 2,
         "cannot start ./nosuch: No such file or directory; nothing was run", "code 127", "", ""},
        {"an engine that is no program", R"(exec "$ZBL" --engine ./plain.txt ok.zbl)", 2,
         "cannot start ./plain.txt: Permission denied; nothing was run", "code 127", "", ""},
        {"an engine that is a directory", R"(exec "$ZBL" --engine . ok.zbl)", 2,
         "cannot start .: it is a directory; nothing was run", "Permission denied", "", ""},
        {"an empty engine path", R"(exec "$ZBL" --engine "" ok.zbl)", 2, "--engine needs", "", "",
         ""},
        {"a NUL byte", R"(exec "$ZBL" nul.zbl ok.zbl)", 2,
         "zbl: nul.zbl line 3 holds a NUL byte, which no script text holds: none of nul.zbl was "
         "run; not run: ok.zbl",
         "", "", ""},
        {"a NUL byte first on standard input", R"(exec "$ZBL" --timeout 30 <nul1.zbl)", 2,
         "<stdin> line 1 holds a NUL byte", "", "", ""},
        // The first 0x1A ends the text, as in text mode: no fault, the later
        // files run; zbl names where the text ended.
        {"byte 0x1A before more lines", R"(exec "$ZBL" sub.zbl ok.zbl)", 0,
         "zbl: sub.zbl line 3 holds byte 0x1A, which ends a text file's data: the rest of "
         "sub.zbl was not run\n",
         "not run: ok.zbl", "ran", "Contents of y"},
        {"byte 0x1A as the end mark", R"(exec "$ZBL" mark.zbl ok.zbl)", 0, "", "0x1A", "ran", ""},
        {"a help page to a full device", R"(exec "$ZBL" --help abs >/dev/full)", 2,
         "cannot write standard output: No space left on device", "Input/output", "", ""},
        {"the options to a full device", R"(exec "$ZBL" -h >/dev/full)", 2,
         "cannot write standard output: No space left on device", "Input/output", "", ""},
        {"the version to a full device", R"(exec "$ZBL" --version >/dev/full)", 2,
         "cannot write standard output: No space left on device", "Input/output", "", ""},
    };
    std::vector<std::future<std::pair<CliRun, double>>> runs;
    for (const EndCase& c : cases) {
        runs.push_back(std::async(std::launch::async, [&s, &c] {
            const auto start = Clock::now();
            CliRun r = RunProgram("/bin/sh", {"-c", c.command}, s.dir(), "",
                                  {{"ZBL", ZblPath()}, {"ZBL_REAL", EnginePath()}});
            return std::make_pair(r, std::chrono::duration<double>(Clock::now() - start).count());
        }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const EndCase& c = cases[i];
        const auto [r, took] = runs[i].get();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (!c.errHas.empty()) {
            EXPECT_TRUE(Has(r.err, c.errHas)) << c.name << "\n" << r.err;
        }
        if (!c.errLacks.empty()) {
            EXPECT_FALSE(Has(r.err, c.errLacks)) << c.name << "\n" << r.err;
        }
        if (c.outHas.empty()) {
            EXPECT_EQ(r.out, "") << c.name;
        } else {
            EXPECT_TRUE(Has(r.out, c.outHas)) << c.name << "\n" << r.out;
        }
        if (!c.outLacks.empty()) {
            EXPECT_FALSE(Has(r.out, c.outLacks)) << c.name << "\n" << r.out;
        }
        // Within seconds: none waits for the timeout (an hour, or 30 s).
        EXPECT_LT(took, 20.0) << c.name;
    }
}

// Output that cannot be written stops the run: the engine is ended, not left
// to print a long loop into nothing.
TEST(ZblIo, FullStandardOutputEndsALongRunEarly) {
    Session s;
    Write(fs::path(s.dir()) / "long.zbl",
          "proc () = p(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n    i\n  endo\nendp\n"
          "p(100000000)\n");
    const auto start = Clock::now();
    const CliRun r = RunProgram("/bin/sh", {"-c", R"(exec "$ZBL" long.zbl >/dev/full)"}, s.dir(),
                                "", {{"ZBL", ZblPath()}});
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "cannot write standard output")) << r.err;
    EXPECT_LT(took, 60.0);
}

// ---- memory on long output ----

// Peak resident memory of a running zbl, in kB (0 once it has ended). A
// child that has not yet called exec still shares this test's pages and
// shows its peak: it counts only once the process is zbl.
long PeakKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool isZbl = false;
    while (std::getline(f, line)) {
        if (line.starts_with("Name:")) isZbl = line.ends_with("\tzbl");
        if (line.starts_with("VmHWM:")) return isZbl ? std::stol(line.substr(6)) : 0;
    }
    return 0;
}

struct Watched {
    int status = -1;
    long peakKb = 0;           // zbl's own peak resident memory
    std::size_t outBytes = 0;  // read from standard output (slow reader)
    bool finished = false;     // ended within the time allowed
};

// Runs zbl with args in dir, standard error to the file err, standard output
// to the file out or, when out is empty, to a pipe read 4 KiB a millisecond;
// polls zbl's peak resident memory until it ends (or, unfinished, until
// limitSec pass or its peak passes killAboveKb, when that is set).
Watched RunWatched(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& out, const std::string& err, int limitSec = 240,
                   long killAboveKb = 0) {
    Watched w;
    int pfd[2] = {-1, -1};
    if (out.empty() && pipe(pfd) != 0) return w;
    const std::string zbl = ZblPath();
    std::vector<std::string> words{zbl};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return w;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int o = out.empty() ? pfd[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        if (pfd[0] >= 0) close(pfd[0]);
        execv(zbl.c_str(), argv.data());
        _exit(127);
    }
    if (pfd[1] >= 0) close(pfd[1]);
    const auto deadline = Clock::now() + std::chrono::seconds(limitSec);
    bool outOpen = pfd[0] >= 0;
    int status = 0;
    for (;;) {
        w.peakKb = std::max(w.peakKb, PeakKb(pid));
        if (outOpen) {
            char buf[4096];
            const ssize_t got = read(pfd[0], buf, sizeof buf);
            if (got > 0) w.outBytes += static_cast<std::size_t>(got);
            if (got == 0) outOpen = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!outOpen && waitpid(pid, &status, WNOHANG) == pid) {
            w.finished = true;
            break;
        }
        if (Clock::now() > deadline || (killAboveKb > 0 && w.peakKb > killAboveKb)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    if (pfd[0] >= 0) close(pfd[0]);
    w.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return w;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// zbl's resident memory stays flat however far the engine runs ahead: on
// 500,000 printed numbers to a reader slower than the engine (17 MB), and on
// a flood of the engine's standard error while nothing goes to standard
// output (300,000 library calls write three lines each there, 16 MB).
// Unbounded, zbl held what the engine had written ahead of what it had
// shown.
TEST(ZblIo, MemoryStaysFlatOnLongOutput) {
    Session s({.ini = "zbl4dll=" + std::string(ZBL_TESTLIB_DIR) + "/dll"});
    const fs::path dir = s.dir();
    Write(dir / "print.zbl",
          "proc () = p(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n    i\n  endo\nendp\n"
          "p(500000)\n\"end\"\n");
    Write(dir / "flood.zbl",
          "proc () = f(n)\n  h = dlopen(\"zbltestprint.so\")\n  x = 0\n  i = 0\n"
          "  while (i < n)\n    i = i + 1\n    r = dlcall(h, \"zt_print\", x)\n  endo\n  "
          "dlclose(h)\nendp\n"
          "f(300000)\n\"end\"\n");
#if defined(ZBL_SANITIZED_PROGRAMS)
    // The sanitizer's allocator keeps released blocks in a quarantine of up
    // to 256 MB and shadow memory beside every block: here the bound only
    // catches growth with the output (the flat figure is the other build's).
    constexpr long kMaxPeakKb = 320 * 1024;
#else
    constexpr long kMaxPeakKb = 16 * 1024;
#endif
    const Watched slow = RunWatched({"print.zbl"}, s.dir(), "", (dir / "err1").string());
    ASSERT_TRUE(slow.finished);
    EXPECT_EQ(slow.status, 0) << ReadFile(dir / "err1");
    EXPECT_GT(slow.outBytes, std::size_t{500000} * 30);  // four lines a number, all read
    EXPECT_LT(slow.peakKb, kMaxPeakKb);
    const Watched flood =
        RunWatched({"flood.zbl"}, s.dir(), (dir / "out2").string(), (dir / "err2").string());
    ASSERT_TRUE(flood.finished);
    EXPECT_EQ(flood.status, 0);
    EXPECT_TRUE(Has(ReadFile(dir / "out2"), "end"));
    // Every line arrives, none is lost to the bound.
    EXPECT_EQ(Occurrences(ReadFile(dir / "err2"), "zt_print by write\n"), 300000u);
    EXPECT_LT(flood.peakKb, kMaxPeakKb);
    std::printf("zbl peak resident: %ld kB (slow reader), %ld kB (standard error flood)\n",
                slow.peakKb, flood.peakKb);
}

// A text output of 64 MB, and one without end, from an engine that sends
// nothing else: zbl prints each as it arrives and its memory stays flat
// (it held a whole text, in four copies: 263 MB for the 64 MB text, and
// grew without bound on the endless one); the timeout ends the endless
// text although its bytes keep coming.
TEST(ZblIo, LongTextOutputsArePrintedAsTheyArrive) {
    Session s;
    const fs::path dir = s.dir();
    std::string payload(zblclient::kTextChunkMax, 'a');
    for (std::size_t i = 63; i < payload.size(); i += 64) payload[i] = '\n';
    const std::string chunk =
        zblclient::WireWriter().token(zblclient::code::kTextChunk).string(payload).bytes();
    constexpr std::size_t kChunks = (std::size_t{64} << 20) / zblclient::kTextChunkMax + 1;
    {
        std::ofstream f(dir / "text.bin", std::ios::binary);
        f << zblclient::WireWriter().token(zblclient::code::kTextStart).bytes();
        for (std::size_t i = 0; i < kChunks; ++i) f << chunk;
        f << zblclient::WireWriter()
                 .token(zblclient::code::kTextLast)
                 .string("end\n")
                 .token(zblclient::code::kDone)
                 .bytes();
        std::ofstream g(dir / "start.bin", std::ios::binary);
        g << zblclient::WireWriter().token(zblclient::code::kTextStart).bytes();
        std::ofstream h(dir / "chunks.bin", std::ios::binary);
        for (int i = 0; i < 256; ++i) h << chunk;
    }
    Write(dir / "text.sh", "#!/bin/sh\nexec cat text.bin\n", true);
    Write(dir / "endless.sh", "#!/bin/sh\ncat start.bin\nwhile cat chunks.bin; do :; done\n", true);
    Write(dir / "ok.zbl", "\"ran\"\n");
#if defined(ZBL_SANITIZED_PROGRAMS)
    constexpr long kMaxPeakKb = 320 * 1024;
#else
    constexpr long kMaxPeakKb = 16 * 1024;
#endif
    const Watched text =
        RunWatched({"--engine", "./text.sh", "ok.zbl"}, s.dir(), (dir / "out1").string(),
                   (dir / "err1").string(), 240, 4 * kMaxPeakKb);
    ASSERT_TRUE(text.finished);
    EXPECT_EQ(text.status, 0) << ReadFile(dir / "err1");
    EXPECT_EQ(fs::file_size(dir / "out1"), kChunks * payload.size() + 4);
    EXPECT_LT(text.peakKb, kMaxPeakKb);
    const Watched endless =
        RunWatched({"--timeout", "2", "--engine", "./endless.sh", "ok.zbl", "-"}, s.dir(),
                   (dir / "out2").string(), (dir / "err2").string(), 120, 4 * kMaxPeakKb);
    ASSERT_TRUE(endless.finished) << "peak " << endless.peakKb << " kB";
    EXPECT_EQ(endless.status, 2);
    EXPECT_TRUE(Has(ReadFile(dir / "err2"),
                    "zbl: timeout waiting for the end of a text output (running ok.zbl); not "
                    "run: <stdin>\n"))
        << ReadFile(dir / "err2");
    EXPECT_GT(fs::file_size(dir / "out2"), payload.size());  // printed while it came
    EXPECT_LT(endless.peakKb, kMaxPeakKb);
    std::printf("zbl peak resident: %ld kB (64 MB text), %ld kB (endless text)\n", text.peakKb,
                endless.peakKb);
}

// An interrupt sent to the engine's process the moment it exists (a user's
// kill of the engine's pid, say) is held until the engine's handler takes
// it: the engine never dies of it. The child used to run its first
// milliseconds with the signal open, until it blocked it itself; a signal
// then ended about one start in three.
TEST(ZblIo, AnInterruptToTheEngineAsItIsStartedNeverEndsIt) {
    constexpr int kStarts = 30;
    Session s;
    const fs::path dir(s.dir());
    Write(dir / "s.zbl", "x = 1 + 41\nx\n");
    const std::string zbl = ZblPath();
    const std::string errFile = (dir / "err").string();
    int ended = 0;
    for (int k = 0; k < kStarts; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int out = open("/dev/null", O_WRONLY);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(s.dir().c_str()) != 0)
                _exit(127);
            execl(zbl.c_str(), zbl.c_str(), "s.zbl", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The engine's pid as soon as the system lists zbl's child.
        const std::string children =
            "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
        int status = 0;
        bool zblEnded = false;
        pid_t engine = 0;
        while (engine == 0 && !zblEnded) {
            std::ifstream list(children);
            if (!(list >> engine)) engine = 0;
            if (engine == 0) zblEnded = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (engine > 0) {
            ASSERT_EQ(kill(engine, SIGINT), 0);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        const std::string err = ReadFile(errFile);
        const bool died = Has(err, "ended by signal");
        EXPECT_FALSE(died) << "start " << k << ": " << err;
        // The script ran (0) or was stopped with its "Interrupted" error (1).
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "start " << k << ": " << err;
        ended += died ? 1 : 0;
    }
    RecordProperty("engines_ended", ended);
}

}  // namespace
