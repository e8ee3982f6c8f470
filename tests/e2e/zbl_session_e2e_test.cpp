// The interactive session as a person uses it on a terminal: the interrupt
// key stops a long statement and keeps the session and its variables, clears
// the line at an idle prompt, and still ends a script run from a file; a
// stray endp does not hold later lines open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "terminal.h"

namespace {

using namespace zble2e;
using Clock = std::chrono::steady_clock;

// A procedure that counts to n: seconds of work for a large n.
constexpr const char kSpin[] =
    "proc () = spin(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n  endo\nendp\n";

// Types the procedure spin line by line; true once the prompt is back.
bool DefineSpin(Terminal& t) {
    std::string spin = kSpin;
    for (std::size_t nl; (nl = spin.find('\n')) != std::string::npos; spin.erase(0, nl + 1))
        t.type(spin.substr(0, nl));
    return t.until("endp\r\nzbl> ");
}

// A procedure that runs until told: waitgo(f) reads the data file f.dat of
// the session's folder until it holds a number other than 0 (Tell).
constexpr const char* kWaitGo[] = {"proc () = waitgo(f)", "  go = 0", "  while (go == 0)",
                                   "    go = read(f)",    "  endo",   "endp"};

// Types the procedure waitgo; true once the prompt is back.
bool DefineWaitGo(Terminal& t) {
    for (const char* line : kWaitGo) t.type(line);
    return t.until("endp\r\nzbl> ");
}

// At a session's first prompt: defines waitgo and types waitgo("go"), which
// runs (the editor has let the terminal go) until Tell(dir, "go", 1).
bool StartWaitGo(Terminal& t) {
    if (!t.ok() || !t.until("zbl> ") || !DefineWaitGo(t)) return false;
    t.type("waitgo(\"go\")");
    return t.waitFor([&] { return !t.editing(); });
}

// Writes value to the data file name.dat of dir whole at once (a reader
// never finds it half written): waitgo(name) goes on until it is not 0.
void Tell(const std::string& dir, const std::string& name, int value) {
    const std::string path = dir + "/" + name + ".dat";
    std::ofstream(path + ".new") << value << "\n";
    std::filesystem::rename(path + ".new", path);
}

// The number a scalar's contents show ("[1,]  42"); -1 when none shows.
long ScalarShown(const std::string& answer) {
    const std::size_t at = answer.rfind("[1,]");
    return at == std::string::npos ? -1 : std::strtol(answer.c_str() + at + 4, nullptr, 10);
}

// Types line at a fresh prompt and reads up to the next prompt; what came.
std::string Ask(Terminal& t, const std::string& line, const std::string& prompt = "zbl> ") {
    t.take();
    t.type(line);
    EXPECT_TRUE(t.until(prompt)) << line << "\n--- seen:\n" << t.seen();
    return t.take();
}

// Types the procedure pr, which prints its counter i on every round: pr(n)
// prints without end for a large n. True once the prompt is back.
bool DefinePrinter(Terminal& t) {
    for (const char* line :
         {"proc () = pr(n)", "  i = 0", "  while (i < n)", "    i = i + 1", "    i", "  endo"})
        t.type(line);
    t.type("endp");
    return t.until("endp\r\nzbl> ");
}

// The last n bytes of text (all of a shorter one).
std::string Last(const std::string& text, std::size_t n) {
    return text.substr(text.size() > n ? text.size() - n : 0);
}

// Reads until want comes, keeping only the last bytes of what comes before
// it (a statement that prints without end fills no memory here); success
// once it came, else a failure with the last bytes that came and where zbl
// and its engine are.
::testing::AssertionResult UntilAmidFlood(Terminal& t, const std::string& want,
                                          std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string tail;
    while (Clock::now() < deadline) {
        if (t.until(want, std::chrono::milliseconds(200))) return ::testing::AssertionSuccess();
        tail += t.take();
        if (tail.find(want) != std::string::npos) return ::testing::AssertionSuccess();
        if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
    return ::testing::AssertionFailure()
           << "no " << ::testing::PrintToString(want) << " in " << limit.count()
           << " s; the last bytes: " << ::testing::PrintToString(Last(tail, 600)) << "; "
           << t.describe();
}

// The line that says that output of an interrupted statement was dropped,
// and that of a run that outlasted the timeout.
constexpr std::string_view kDroppedOutputLine = "(output after the interrupt dropped)";
constexpr std::string_view kDroppedAfterTimeoutLine = "(output after the timeout dropped)";

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The lines a terminal shows for bytes: a carriage return goes back to the
// start of the line, where what follows writes over it; blanks at the ends
// of lines are left out.
std::vector<std::string> ShownLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            column = 0;
            if (c == '\n') lines.emplace_back();
            continue;
        }
        std::string& line = lines.back();
        if (column < line.size()) {
            line[column] = c;
        } else {
            line += c;
        }
        ++column;
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// True when the terminal shows notice on a line of its own, and zbl ended
// no line for it: it stands in the line the output was cut in, or in the
// line after the last one shown (a line end of its own there was a blank
// line).
bool NoticeStandsAlone(const std::string& bytes, const std::string& notice) {
    const std::size_t at = bytes.find(notice);
    if (at == std::string::npos || (at > 0 && bytes[at - 1] == '\n')) return false;
    const std::vector<std::string> lines = ShownLines(bytes);
    return std::find(lines.begin(), lines.end(), notice) != lines.end();
}

TEST(ZblSession, InterruptStopsTheStatementAndKeepsTheVariables) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "x = 42");
    ASSERT_TRUE(DefineSpin(t)) << t.seen();
    t.take();
    // Unstopped, the loop runs for minutes.
    t.type("spin(1000000000)");
    ASSERT_TRUE(t.until("spin(1000000000)")) << t.seen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto pressed = Clock::now();
    t.send("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    const double stopped = SecondsSince(pressed);
    EXPECT_NE(t.seen().find("Interrupted"), std::string::npos) << t.seen();
    EXPECT_LT(stopped, 5.0);
    RecordProperty("seconds_to_prompt", std::to_string(stopped));
    // The session and its variables are still there.
    const std::string answer = Ask(t, "x + 1");
    EXPECT_NE(answer.find("43"), std::string::npos) << answer;
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
}

// The interrupt key pressed at many moments of a statement that prints
// without end: while the terminal reads what comes at once, while it reads
// nothing (zbl's writes wait on the full terminal) and while its output is
// stopped (Ctrl-S: zbl's next write waits before a byte of it is written,
// where a signal that breaks the write makes it fail). Each time the
// statement stops with its error, the session and its variables stay, and
// the next statement prints all of its output.
TEST(ZblSession, InterruptDuringOutputKeepsTheSessionAndTheNextOutput) {
    constexpr int kPresses = 48;
    enum class Reader { Prompt, Idle, Stopped };
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "x = 1:3");
    for (const char* line :
         {"proc () = pr(n)", "  i = 0", "  while (i < n)", "    i = i + 1", "    i", "  endo"})
        t.type(line);
    Ask(t, "endp");
    int survived = 0;
    for (int k = 0; k < kPresses; ++k) {
        const Reader reader = static_cast<Reader>(k % 3);
        // Moments spread over the first 300 ms of output.
        const auto moment = std::chrono::milliseconds(5 + (k * 67) % 300);
        SCOPED_TRACE("press " + std::to_string(k) + " after " + std::to_string(moment.count()) +
                     " ms of output, terminal " +
                     (reader == Reader::Prompt ? "reading"
                      : reader == Reader::Idle ? "not reading"
                                               : "stopped"));
        t.take();
        t.type("pr(1000000000)");
        ASSERT_TRUE(t.until("Contents of i")) << t.seen();
        if (reader == Reader::Idle) {
            std::this_thread::sleep_for(moment);
        } else {
            t.until("\x01 never printed", moment);
        }
        if (reader == Reader::Stopped) {
            t.press("\x13");
            t.until("\x01 never printed", std::chrono::milliseconds(50));
        }
        t.press("\x03");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen().substr(t.seen().size() - 400);
        const std::string stopped = t.take();
        EXPECT_NE(stopped.find("Interrupted"), std::string::npos) << stopped.substr(0, 400);
        EXPECT_EQ(stopped.find("zbl: "), std::string::npos) << stopped;
        const std::string next = Ask(t, "x");
        const bool whole = next.find("Contents of x") != std::string::npos &&
                           next.find("[3,]        3 ") != std::string::npos;
        EXPECT_TRUE(whole) << next;
        if (!whole) break;
        ++survived;
    }
    RecordProperty("presses_survived", survived);
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);  // the interrupts were shown as errors
}

// A statement that runs past --timeout is interrupted as by the interrupt
// key: it ends with its error and the session and its variables stay (the
// whole session used to end). Only an engine that does not answer the
// interrupt either ends the session.
TEST(ZblSession, AStatementPastTheTimeoutIsInterruptedAndTheSessionStays) {
    {
        Session s;
        Terminal t(s.dir(), {"--timeout", "1"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        Ask(t, "x = 42");
        ASSERT_TRUE(DefineSpin(t)) << t.seen();
        const std::string stopped = Ask(t, "spin(1000000000)");  // minutes unstopped
        EXPECT_NE(stopped.find("zbl: the statement ran longer than the timeout; zbl interrupts it"),
                  std::string::npos)
            << stopped;
        EXPECT_NE(stopped.find("Interrupted"), std::string::npos) << stopped;
        const std::string answer = Ask(t, "x + 1");
        EXPECT_NE(answer.find("43"), std::string::npos) << answer;
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
    }
    {
        Session s;
        std::ofstream(s.dir() + "/deaf.sh") << "#!/bin/sh\ntrap '' INT\nexec sleep 60\n";
        std::filesystem::permissions(s.dir() + "/deaf.sh", std::filesystem::perms::owner_all);
        Terminal t(s.dir(), {"--timeout", "1", "--engine", "./deaf.sh"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        t.type("x = 1");
        ASSERT_TRUE(t.until("zbl: timeout waiting for the engine")) << t.seen();
        EXPECT_EQ(t.wait(), 2);
    }
}

// An engine stopped from outside (SIGSTOP) still answers the interrupt, of
// the key and of the timeout: zbl continues it (it used to wait for the
// timeout, an hour by default, and then end the session). Stopped before the
// statement is typed, the engine has not read it when the key comes: it
// drops that interrupt (no statement runs then), and zbl repeats it until
// the statement, once read, answers "Interrupted".
TEST(ZblSession, AnEngineStoppedFromOutsideAnswersTheInterrupt) {
    const struct {
        const char* what;
        bool key;         // else the timeout
        bool beforeRead;  // stopped before the statement is typed
    } ways[] = {
        {"the key", true, false},
        {"the timeout", false, false},
        {"the key before the engine reads the statement", true, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        Session s;
        Terminal t(s.dir(), way.key ? std::vector<std::string>{}
                                    : std::vector<std::string>{"--timeout", "1"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        const pid_t engine = Terminal::ChildOf(t.process());
        ASSERT_GT(engine, 0);
        ASSERT_TRUE(DefineSpin(t)) << t.seen();
        t.take();
        const auto stop = [&] {
            kill(engine, SIGSTOP);
            return t.waitFor([&] { return Terminal::State(engine) == 'T'; });
        };
        if (way.beforeRead) {
            ASSERT_TRUE(stop());
        }
        t.type("spin(1000000000)");  // minutes unstopped
        if (way.beforeRead) {
            // The key once zbl has sent the statement (it waits in the
            // engine's input), not while zbl still reads the line.
            ASSERT_TRUE(t.waitFor([&] { return Terminal::PipeBytes(engine, 0) > 0; })) << t.seen();
        } else {
            ASSERT_TRUE(t.until("spin(1000000000)")) << t.seen();
            ASSERT_TRUE(stop());
        }
        if (way.key) t.press("\x03");
        const bool answered = t.until("Interrupted") && t.until("zbl> ");
        kill(engine, SIGCONT);  // not left stopped when the test fails
        ASSERT_TRUE(answered) << t.seen();
        EXPECT_NE(Ask(t, "1 + 1").find("2"), std::string::npos);
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
    }
}

// A line typed while a statement runs whose own line was typed ahead (its
// prompt came back with the line already on it, so the next one is typed as
// at a prompt) shows once, where the editor reads it; the terminal used to
// echo it too, and it showed twice. The statements run until told, so the
// line comes while the second runs.
TEST(ZblSession, ALineTypedWhileATypedAheadStatementRunsShowsOnce) {
    Session s;
    Tell(s.dir(), "a", 0);
    Tell(s.dir(), "b", 0);
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    ASSERT_TRUE(DefineWaitGo(t)) << t.seen();
    t.type("waitgo(\"a\")");
    ASSERT_TRUE(t.waitFor([&] { return !t.editing(); })) << t.seen();  // a runs
    t.type("waitgo(\"b\")");                                           // typed ahead while a runs
    ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() > 0; })) << t.seen();
    Tell(s.dir(), "a", 1);
    ASSERT_TRUE(t.until("zbl> waitgo(\"b\")")) << t.seen();
    ASSERT_TRUE(t.waitFor([&] { return !t.editing(); })) << t.seen();  // b runs
    t.take();
    t.send("x = 12345\n");
    // The line is in the terminal, echoed or not, while b still runs.
    ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() >= 10; })) << t.seen();
    ASSERT_FALSE(t.editing());
    Tell(s.dir(), "b", 1);
    ASSERT_TRUE(t.until("x = 12345")) << t.seen();
    std::string shown = t.takeThrough("x = 12345");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    shown += t.take();
    EXPECT_EQ(Occurrences(shown, "x = 12345"), 1u) << shown;
    const std::string x = Ask(t, "x");
    EXPECT_NE(x.find("12345"), std::string::npos) << x;
    t.send("\x04");
    t.wait();
}

// Ctrl-D typed while a statement runs (the terminal then reads whole lines
// and takes the key for the end of its input) ends the session once the
// statement and the lines typed before the key have run; it used to be
// lost, and the session went on (19 of 20 runs). The statement runs until
// told, after the keys are in the terminal.
TEST(ZblSession, ControlDTypedWhileAStatementRunsEndsTheSessionAfterIt) {
    Session s;
    Tell(s.dir(), "go", 0);
    Terminal t(s.dir());
    ASSERT_TRUE(StartWaitGo(t)) << t.seen();  // it runs
    t.send("y = 7\n\x04");
    ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() >= 6; })) << t.seen();
    ASSERT_FALSE(t.editing());
    Tell(s.dir(), "go", 1);
    const pid_t zbl = t.process();
    ASSERT_TRUE(t.waitFor([&] {
        const char state = Terminal::State(zbl);
        return state == 'Z' || state == 0;
    })) << "the session went on\n"
        << t.seen();
    EXPECT_EQ(t.wait(), 0) << t.seen();
}

// Text typed while a statement runs without its line end, then the end of
// input twice (Ctrl-D Ctrl-D): the text is the last line and goes to the
// engine, which says what is wrong with it; the session then ends. It used
// to be dropped without a word.
TEST(ZblSession, UnfinishedTextAtTheEndOfInputStillRuns) {
    Session s;
    Tell(s.dir(), "go", 0);
    Terminal t(s.dir());
    ASSERT_TRUE(StartWaitGo(t)) << t.seen();
    t.send("1+\x04\x04");
    ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() >= 2; })) << t.seen();
    ASSERT_FALSE(t.editing());
    Tell(s.dir(), "go", 1);
    EXPECT_TRUE(t.until("Syntax Error")) << t.seen();
    EXPECT_EQ(t.wait(), 1) << t.seen();  // the engine's error was shown
}

// A line of any length arrives whole or is refused with a word, never run
// cut: typed at the prompt, while a statement runs, and while a statement
// whose own line was typed ahead runs. The terminal keeps 4,095 bytes of a
// line while it reads whole lines, and the cut line used to run (5,003
// bytes gave s = 2046, not 1250). The line is "s =", blanks, then n ones
// added, so that a cut anywhere in the ones changes the sum or the syntax.
TEST(ZblSession, ALongLineArrivesWholeOrIsRefused) {
    enum class When { AtThePrompt, DuringAStatement, DuringATypedAheadStatement };
    struct Row {
        std::size_t bytes;
        When when;
    };
    std::vector<Row> rows;
    for (const std::size_t bytes : {4095, 4096, 5003, 100000})
        for (const When w :
             {When::AtThePrompt, When::DuringAStatement, When::DuringATypedAheadStatement})
            rows.push_back({.bytes = bytes, .when = w});
    const char* whenNames[] = {"at the prompt", "during a statement",
                               "during a typed-ahead statement"};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.bytes) + " bytes " + whenNames[static_cast<int>(r.when)]);
        const std::size_t ones = (r.bytes - 1) / 4;
        std::string line = "s =" + std::string(r.bytes - 1 - 4 * ones, ' ') + " 1";
        for (std::size_t i = 1; i < ones; ++i) line += " + 1";
        ASSERT_EQ(line.size(), r.bytes);
        Session s;
        Tell(s.dir(), "a", 0);
        Tell(s.dir(), "b", 0);
        Terminal t(s.dir());
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        Ask(t, "s = 0");
        if (r.when != When::AtThePrompt) {
            ASSERT_TRUE(DefineWaitGo(t)) << t.seen();
            t.type("waitgo(\"a\")");
            ASSERT_TRUE(t.waitFor([&] { return !t.editing(); })) << t.seen();
        }
        if (r.when == When::DuringATypedAheadStatement) {
            t.type("waitgo(\"b\")");
            ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() > 0; })) << t.seen();
            Tell(s.dir(), "a", 1);
            ASSERT_TRUE(t.until("zbl> waitgo(\"b\")")) << t.seen();
            ASSERT_TRUE(t.waitFor([&] { return !t.editing(); })) << t.seen();
        }
        t.take();
        ASSERT_TRUE(t.paste(line + "\n"));
        if (r.when != When::AtThePrompt) {
            // The line is in the terminal while the statement still runs.
            ASSERT_TRUE(t.waitFor([&] { return t.typedAhead() > 0; })) << t.seen();
            ASSERT_FALSE(t.editing());
            Tell(s.dir(), r.when == When::DuringAStatement ? "a" : "b", 1);
        }
        // Everything from the line on: a refusal, an error, the answer.
        t.type("s");
        ASSERT_TRUE(t.until("Contents of s")) << t.seen().substr(0, 2000);
        ASSERT_TRUE(t.until("zbl> ")) << t.seen().substr(0, 2000);
        const std::string shown = t.take();
        const std::string answer = shown.substr(shown.rfind("Contents of s"));
        const bool refused = shown.find("may have been cut; it was not run") != std::string::npos;
        EXPECT_EQ(ScalarShown(answer), refused ? 0 : static_cast<long>(ones))
            << (refused ? "refused, yet s changed: " : "neither whole nor refused: ") << answer;
        EXPECT_EQ(shown.find("rror"), std::string::npos)
            << shown.substr(shown.size() > 2000 ? shown.size() - 2000 : 0);
        if (r.when == When::AtThePrompt) {
            EXPECT_FALSE(refused);
        }
        t.send("\x04");
        t.wait();
    }
}

// A line and the interrupt key in one write (a paste, a fast hand): the key
// ends or interrupts that line, a prompt comes back at once and the next
// line runs. The key's handler used to empty the input between the wait for
// a byte and its read, which then waited for bytes that were gone: the line
// and the next were lost, and zbl did not answer (10 of 10 runs).
TEST(ZblSession, ALineTypedWithTheKeyInOneWriteLeavesTheSessionGoing) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    EXPECT_NE(Ask(t, "x = 0").find("zbl> "), std::string::npos);
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        t.take();
        t.send("x = x + 1\n\x03");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        const std::string shown = Ask(t, "x");
        EXPECT_NE(shown.find("Contents of x"), std::string::npos) << shown;
    }
    t.send("\x04");
    t.wait();
}

// The interrupt key in a flood of output, with the terminal read at once,
// read slowly (64 bytes each 20 ms), not read for a while, or stopped
// (Ctrl-S, the key, Ctrl-Q). What the statement printed and the terminal
// has not taken is dropped, and one line says so: at most 64 KB reach the
// terminal after the key (zbl read up to 1 MiB ahead and printed all of it
// first, 108-868 KB measured), then the error and the prompt; the session
// and the next output stay whole.
TEST(ZblSession, InterruptDropsTheOutputTheTerminalHasNotTaken) {
    constexpr std::size_t kMostAfterTheKey = 64 * 1024;
    constexpr std::string_view kDroppedLine = kDroppedOutputLine;
    enum class Reader { Reading, Slow, Idle, Stopped };
    const char* const kReaderName[] = {"reading", "reading slowly", "not reading", "stopped"};
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "x = 1:3");
    ASSERT_TRUE(DefinePrinter(t)) << t.seen();
    for (int k = 0; k < 8; ++k) {
        const Reader reader = static_cast<Reader>(k % 4);
        SCOPED_TRACE(std::string("press ") + std::to_string(k) + ", terminal " +
                     kReaderName[k % 4]);
        t.take();
        t.type("pr(1000000000)");
        ASSERT_TRUE(t.until("Contents of i")) << t.seen();
        // Output flows for a while (zbl reads ahead of the terminal).
        const auto flowing = std::chrono::milliseconds(100 + 50 * k);
        switch (reader) {
            case Reader::Reading:
            case Reader::Stopped:
                t.until("\x01 never printed", flowing);
                break;
            case Reader::Slow:
                t.untilSlowly("\x01 never printed", 64, std::chrono::milliseconds(20), flowing);
                break;
            case Reader::Idle:
                std::this_thread::sleep_for(flowing);
                break;
        }
        if (reader == Reader::Stopped) {
            t.press("\x13");
            t.until("\x01 never printed", std::chrono::milliseconds(50));
        }
        t.take();
        t.press("\x03");
        if (reader == Reader::Stopped) t.press("\x11");
        if (reader == Reader::Idle) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Failure time-outs only: more than 64 KB of output take 20 s at the
        // slow terminal's pace.
        const bool prompt = reader == Reader::Slow
                                ? t.untilSlowly("zbl> ", 64, std::chrono::milliseconds(20),
                                                std::chrono::seconds(30))
                                : t.until("zbl> ");
        const std::string after = t.take();
        ASSERT_TRUE(prompt) << after.size() << " bytes after the key, no prompt";
        EXPECT_LE(after.size(), kMostAfterTheKey);
        EXPECT_NE(after.find("Interrupted"), std::string::npos) << after.substr(after.size() - 400);
        const std::size_t said = after.find(kDroppedLine);
        EXPECT_EQ(after.find(kDroppedLine, said + 1), std::string::npos);
        // A terminal that takes nothing leaves the whole rest to drop.
        if (reader == Reader::Idle || reader == Reader::Stopped) {
            EXPECT_NE(said, std::string::npos) << after.substr(after.size() - 400);
        }
        const std::string next = Ask(t, "x");
        const bool whole = next.find("Contents of x") != std::string::npos &&
                           next.find("[3,]        3 ") != std::string::npos &&
                           next.find(kDroppedLine) == std::string::npos;
        EXPECT_TRUE(whole) << next;
        if (!whole) break;
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);  // the interrupts were shown as errors
}

// A second press of the key after the first one's report was written but
// before the terminal took it (at the prompt): the report stays (the kernel
// threw it away with what it held, the line that says output was dropped
// and the error alike, in 26 of 30 trials), and the second press clears
// the prompt's line as ever.
TEST(ZblSession, ASecondInterruptKeepsTheFirstOnesReport) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "x = 1:3");
    ASSERT_TRUE(DefinePrinter(t)) << t.seen();
    t.take();
    t.type("pr(1000000000)");
    ASSERT_TRUE(t.until("Contents of i")) << t.seen();
    // The terminal shows a line up to its middle, and reads no more: its
    // queue fills, and the report waits in it.
    for (const auto deadline = Clock::now() + zble2e::kTerminalHangLimit;
         t.seen().back() == '\n' || t.seen().back() == '\r';) {
        ASSERT_LT(Clock::now(), deadline) << "no more output";
        t.untilSlowly("\x01 never printed", 1, std::chrono::milliseconds(1),
                      std::chrono::milliseconds(5));
    }
    t.take();
    t.press("\x03");
    for (const auto deadline = Clock::now() + zble2e::kTerminalHangLimit; !t.editing();) {
        ASSERT_LT(Clock::now(), deadline) << "no prompt";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.press("\x03");
    ASSERT_TRUE(t.until("Interrupted")) << t.seen().substr(0, 400);
    const std::size_t said = t.seen().find(kDroppedOutputLine);
    ASSERT_NE(said, std::string::npos) << t.seen().substr(0, 400);
    // On a line of its own, the cut line ended.
    EXPECT_TRUE(NoticeStandsAlone(t.seen(), std::string(kDroppedOutputLine)))
        << ::testing::PrintToString(t.seen().substr(said > 300 ? said - 300 : 0, 400));
    // The prompt after the error, and the new one after the second press.
    ASSERT_TRUE(t.until("zbl> \r\nzbl> ")) << t.seen();
    t.take();
    const std::string next = Ask(t, "x");
    EXPECT_NE(next.find("[3,]        3 "), std::string::npos) << next;
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

// --timeout bounds a statement's run whatever it prints: a statement that
// prints without end (which the timeout never stopped, each output being
// the engine's answer in time) is interrupted in a session, and a script
// run that does so is ended.
TEST(ZblSession, TheTimeoutStopsAStatementThatKeepsPrinting) {
    {
        Session s;
        Terminal t(s.dir(), {"--timeout", "1"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        Ask(t, "x = 42");
        ASSERT_TRUE(DefinePrinter(t)) << t.seen();
        t.take();
        t.type("pr(1000000000)");  // hours unstopped
        ASSERT_TRUE(UntilAmidFlood(t, "ran longer than the timeout", std::chrono::seconds(120)));
        ASSERT_TRUE(UntilAmidFlood(t, "zbl> ", std::chrono::seconds(120)));
        const std::string answer = Ask(t, "x + 1");
        EXPECT_NE(answer.find("43"), std::string::npos) << answer;
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
    }
    {
        // On a terminal that reads slowly (256 bytes each 20 ms) what it has
        // not taken is dropped as after the key, with a line that says so and
        // the same bound (106-230 KB came after the timeout's line, no line
        // said so).
        constexpr std::size_t kMostAfterTheTimeout = 64 * 1024;
        Session s;
        Terminal t(s.dir(), {"--timeout", "1"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        ASSERT_TRUE(DefinePrinter(t)) << t.seen();
        t.take();
        t.type("pr(1000000000)");  // hours unstopped
        const std::string timeoutLine = "ran longer than the timeout; zbl interrupts it\r\n";
        std::string window;  // the last bytes before the timeout's line, and all after it
        for (const auto deadline = Clock::now() + std::chrono::seconds(120);;) {
            ASSERT_LT(Clock::now(), deadline) << "no timeout line; " << t.describe();
            t.untilSlowly(timeoutLine, 256, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(200));
            window += t.take();
            if (window.find(timeoutLine) != std::string::npos) break;
            if (window.size() > 4096) window.erase(0, window.size() - 4096);
        }
        const std::size_t after = window.find(timeoutLine) + timeoutLine.size();
        for (const auto deadline = Clock::now() + zble2e::kTerminalHangLimit;
             window.find("zbl> ", after) == std::string::npos &&
             window.size() - after <= kMostAfterTheTimeout;) {
            ASSERT_LT(Clock::now(), deadline) << "no prompt; " << t.describe();
            t.untilSlowly("zbl> ", 256, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(200));
            window += t.take();
        }
        EXPECT_LE(window.size() - after, kMostAfterTheTimeout);
        const std::size_t said = window.find(kDroppedAfterTimeoutLine);
        EXPECT_NE(said, std::string::npos) << window.substr(0, 600);
        EXPECT_EQ(window.find(kDroppedAfterTimeoutLine, said + 1), std::string::npos);
        EXPECT_NE(window.find("Interrupted", after), std::string::npos);
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
    }
    {
        Session s;
        std::ofstream(std::filesystem::path(s.dir()) / "flood.zbl")
            << "proc () = pr(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n    i\n  endo\nendp\n"
               "pr(1000000000)\n\"never\"\n";
        Terminal t(s.dir(), {"--timeout", "1", "flood.zbl"});
        ASSERT_TRUE(t.ok());
        // The end of the statement, or of the text it was printing then.
        ASSERT_TRUE(
            UntilAmidFlood(t, "zbl: timeout waiting for the end of", std::chrono::seconds(120)));
        ASSERT_TRUE(t.until("(running flood.zbl)")) << t.seen();
        EXPECT_EQ(t.wait(), 2);
    }
}

// A terminal read at its own pace: a person's terminal (all at once) or a
// slow one (piece bytes every pause).
struct Reader {
    const char* name;
    std::size_t piece;  // 0: all that has come
    std::chrono::milliseconds pause;
};

// Reads from t at the reader's pace for about slice, or until want has come;
// what came.
std::string ReadSlice(Terminal& t, const Reader& r, const std::string& want,
                      std::chrono::milliseconds slice) {
    if (r.piece == 0) {
        t.until(want, slice);
    } else {
        t.untilSlowly(want, r.piece, r.pause, slice);
    }
    return t.take();
}

// What a terminal showed of a run at its pace: all bytes from a moment on,
// and those up to the first of a line.
struct Shown {
    std::size_t afterMoment = 0;   // bytes read after the moment
    std::size_t momentToLine = 0;  // of them, before line came
    std::string tail;              // the last bytes, with line
    bool sawLine = false;
};

// Reads at the reader's pace until end comes after line (true) or the hang
// limit passes, counting the bytes read after moment (when it is set; else
// after line).
bool ReadRun(Terminal& t, const Reader& r, const std::string& line, const std::string& end,
             std::optional<Clock::time_point> moment, Shown& shown) {
    const auto deadline = Clock::now() + zble2e::kTerminalHangLimit;
    while (Clock::now() < deadline) {
        const std::string got =
            ReadSlice(t, r, shown.sawLine ? end : line, std::chrono::milliseconds(20));
        shown.tail += got;
        const bool counted = moment ? Clock::now() >= *moment : shown.sawLine;
        if (counted) shown.afterMoment += got.size();
        if (!shown.sawLine && shown.tail.find(line) != std::string::npos) {
            shown.sawLine = true;
            if (counted) shown.momentToLine = shown.afterMoment;
        }
        if (shown.sawLine && shown.tail.find(end, shown.tail.find(line)) != std::string::npos)
            return true;
        if (shown.tail.size() > 65536 && !shown.sawLine)
            shown.tail.erase(0, shown.tail.size() - 4096);
    }
    return false;
}

// --timeout on a terminal: what the terminal has not taken when a run
// outlasts it is dropped at once, as after the interrupt key, for a typed
// statement and a script run alike; no more comes after the timeout than
// after the key on the same terminal, and the timeout's line no later.
// (zbl used to write all it held to a slow terminal first: at 256 bytes
// each 20 ms 15 KB came after the timeout, the line 1.3 s late; at 64 bytes
// each 20 ms 14 KB, 4.4 s late; after the key 4.3-4.5 KB.) A terminal that
// reads all at once is counted from the timeout's line, which comes at the
// timeout; a slow one from the timeout on the clock of this test, which
// starts with the echo of the statement or the script's first output (no
// earlier than zbl's own: a busy machine only counts fewer bytes).
TEST(ZblSession, TheTimeoutDropsWhatTheTerminalHasNotTakenAsTheKeyDoes) {
    using std::chrono::milliseconds;
    const Reader readers[] = {
        {.name = "reading at once", .piece = 0, .pause = milliseconds(0)},
        {.name = "256 bytes each 20 ms", .piece = 256, .pause = milliseconds(20)},
        {.name = "64 bytes each 20 ms", .piece = 64, .pause = milliseconds(20)},
    };
    // What a second of the slow test's clock running ahead of zbl's
    // shows at 256 bytes each 20 ms, and more.
    constexpr std::size_t kMargin = 4096;
    const std::string timeoutLine = "zbl: the statement ran longer than the timeout";
    const std::string kPrinter =
        "proc () = pr(n)\n  i = 0\n  while (i < n)\n    i = i + 1\n    i\n  endo\nendp\n";
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        Session s;
        std::ofstream(std::filesystem::path(s.dir()) / "flood.zbl")
            << kPrinter << "pr(1000000000)\n\"never\"\n";
        Terminal t(s.dir(), {"--timeout", "2"});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        ASSERT_TRUE(DefinePrinter(t)) << t.seen();
        // The key, a second into the output.
        t.take();
        t.type("pr(1000000000)");
        Shown before;
        ASSERT_TRUE(ReadRun(t, r, "Contents of i", "Contents of i", std::nullopt, before))
            << t.describe();
        for (const auto started = Clock::now(); Clock::now() - started < std::chrono::seconds(1);)
            ReadSlice(t, r, "\x01 never printed", milliseconds(20));
        t.press("\x03");
        Shown key;
        ASSERT_TRUE(ReadRun(t, r, "Interrupted", "zbl> ", Clock::now(), key))
            << key.tail << t.describe();
        // The timeout, in the session.
        t.take();
        t.type("pr(1000000000)");
        Shown echo;
        ASSERT_TRUE(ReadRun(t, r, "pr(1000000000)\r\n", "pr(1000000000)\r\n", std::nullopt, echo))
            << t.describe();
        const auto typedEnd = Clock::now() + std::chrono::seconds(2);
        Shown typed;
        ASSERT_TRUE(ReadRun(t, r, timeoutLine, "zbl> ",
                            r.piece == 0 ? std::nullopt : std::optional(typedEnd), typed))
            << ::testing::PrintToString(Last(typed.tail, 600)) << t.describe();
        // A terminal that reads at once has nothing to drop.
        if (r.piece != 0) {
            EXPECT_TRUE(NoticeStandsAlone(typed.tail, std::string(kDroppedAfterTimeoutLine)))
                << typed.tail.substr(0, 600);
        }
        EXPECT_NE(typed.tail.find("Interrupted"), std::string::npos);
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);  // the interrupts were shown as errors
        // The timeout of a script run on the terminal, which ends it.
        Terminal file(s.dir(), {"--timeout", "2", "flood.zbl"});
        ASSERT_TRUE(file.ok());
        Shown first;
        ASSERT_TRUE(ReadRun(file, r, "Contents of i", "Contents of i", std::nullopt, first))
            << file.describe();
        const auto scriptEnd = Clock::now() + std::chrono::seconds(2);
        Shown script;
        ASSERT_TRUE(ReadRun(file, r, "zbl: timeout waiting for the end of", "(running flood.zbl)",
                            r.piece == 0 ? std::nullopt : std::optional(scriptEnd), script))
            << ::testing::PrintToString(Last(script.tail, 600)) << file.describe();
        if (r.piece != 0) {
            EXPECT_TRUE(NoticeStandsAlone(script.tail, std::string(kDroppedAfterTimeoutLine)))
                << script.tail.substr(0, 600);
        }
        EXPECT_EQ(file.wait(), 2);

        RecordProperty(std::string("bytes_after_key_") + std::to_string(r.piece), key.afterMoment);
        RecordProperty(std::string("bytes_after_timeout_") + std::to_string(r.piece),
                       typed.afterMoment);
        EXPECT_LE(typed.afterMoment, key.afterMoment + kMargin) << "typed statement";
        EXPECT_LE(typed.momentToLine, key.afterMoment + kMargin) << "typed statement";
        EXPECT_LE(script.afterMoment, key.afterMoment + kMargin) << "script";
        EXPECT_LE(script.momentToLine, key.afterMoment + kMargin) << "script";
    }
}

// --timeout on a terminal that stops reading until after the deadline:
// at the deadline zbl drops what the terminal has not taken (its output
// queue) and goes on, so that the timeout's line and the prompt come
// without the rest of the flood. Without that drop zbl waits on the full
// terminal until it reads again, and all that waited comes first. Told
// from outside: zbl's line editor takes the terminal (the next prompt)
// while nothing has been read since the queue filled.
TEST(ZblSession, TheTimeoutDropsTheQueueOfATerminalThatStoppedReading) {
    Session s;
    Terminal t(s.dir(), {"--timeout", "2"});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    ASSERT_TRUE(DefinePrinter(t)) << t.seen();
    t.take();
    t.type("pr(1000000000)");
    ASSERT_TRUE(t.until("Contents of i")) << t.seen();
    // Reading stops: the terminal's queue fills, and zbl waits on it.
    const auto bound = Clock::now() + kTerminalHangLimit;
    auto untilQueue = [&](auto pred) {
        while (!pred(t.outputWaiting())) {
            if (Clock::now() > bound) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    constexpr int kFull = 4000;
    ASSERT_TRUE(untilQueue([](int n) { return n >= kFull; })) << t.outputWaiting();
    // Past the deadline zbl drops what waits, goes on, and its editor reads
    // the next line: the terminal is in the editor's modes, with nothing
    // read here yet.
    const bool prompted = [&] {
        while (!t.editing()) {
            if (Clock::now() > bound) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }();
    ASSERT_TRUE(prompted) << "zbl waits on the full terminal";
    t.take();
    ASSERT_TRUE(t.until("ran longer than the timeout")) << t.seen().substr(0, 600);
    ASSERT_TRUE(t.until("zbl> ")) << t.seen().substr(0, 600);
    const std::string after = t.take();
    // The terminal's own line buffer (4 KB, which the drop does not reach),
    // then at most a piece of zbl's and the lines of the end.
    EXPECT_LT(after.find("ran longer than the timeout"), std::size_t{8192}) << after.substr(0, 600);
    EXPECT_NE(after.find("Interrupted"), std::string::npos) << after.substr(0, 600);
    t.send("\x04");
    EXPECT_EQ(t.wait(), 1);
}

// The key pressed after the engine has finished the statement, while the
// terminal still has its output to show: the output is cut as ever, and the
// line that says so says that the statement had finished (there is no
// "Interrupted", and the statement's last act, a file, is there); pressed
// while it runs, the line is the plain one and "Interrupted" follows. The
// terminal reads nothing until the key.
TEST(ZblSession, AKeyAfterTheStatementFinishedSaysThatItHad) {
    struct Case {
        const char* what;
        int rounds;     // of the printing loop
        bool finishes;  // before the key
        const char* notice;
    } cases[] = {
        {.what = "finished",
         .rounds = 1500,  // some 50 KB, which the terminal and the pipes hold
         .finishes = true,
         .notice = "(the statement had finished; only its output after the interrupt was "
                   "dropped)"},
        {.what = "running",
         .rounds = 1000000000,
         .finishes = false,
         .notice = "(output after the interrupt dropped)"},
    };
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    const pid_t engine = Terminal::ChildOf(t.process());
    ASSERT_GT(engine, 0);
    for (const char* line : {"proc () = fin(n, f)", "  i = 0", "  while (i < n)", "    i = i + 1",
                             "    i", "  endo", "  write(n, f)"})
        t.type(line);
    t.type("endp");
    ASSERT_TRUE(t.until("endp\r\nzbl> ")) << t.seen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string done = s.dir() + "/" + c.what + ".txt";
        const std::string statement =
            "fin(" + std::to_string(c.rounds) + ", \"" + c.what + ".txt\")";
        t.take();
        t.type(statement);
        ASSERT_TRUE(t.until(statement + "\r\n")) << t.seen();
        // The terminal reads nothing now.
        if (c.finishes) {
            const auto limit = Clock::now() + zble2e::kTerminalHangLimit;
            while (!std::filesystem::exists(done) || Terminal::State(engine) != 'S') {
                ASSERT_LT(Clock::now(), limit) << "the statement never ended";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        t.press("\x03");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen().substr(0, 400);
        const std::string after = t.take();
        EXPECT_TRUE(NoticeStandsAlone(after, c.notice)) << after.substr(after.size() - 600);
        EXPECT_EQ(Occurrences(after, "output after the"), 1u);
        EXPECT_EQ(after.find("Interrupted") != std::string::npos, !c.finishes)
            << after.substr(after.size() - 600);
        EXPECT_EQ(std::filesystem::exists(done), c.finishes);
        const std::string next = Ask(t, "1 + 1");
        EXPECT_NE(next.find("]        2 "), std::string::npos) << next;
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
}

// The line that says output was dropped stands on a line of its own and
// after no blank one, wherever the key cut the output and whether or not
// the terminal shows the key's echo ("^C", which the system drops with the
// output at times): it used to follow a line end of its own, a blank line
// when the terminal's last line had ended (1 press in 10 on a terminal that
// reads at once).
TEST(ZblSession, TheDroppedOutputLineFollowsNoBlankLine) {
    constexpr int kPresses = 16;
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    ASSERT_TRUE(DefinePrinter(t)) << t.seen();
    for (int k = 0; k < kPresses; ++k) {
        const bool reading = k % 2 == 0;
        SCOPED_TRACE("press " + std::to_string(k) + (reading ? ", terminal reading" : ", idle"));
        t.take();
        t.type("pr(1000000000)");
        ASSERT_TRUE(t.until("Contents of i")) << t.seen();
        const auto moment = std::chrono::milliseconds(20 + 13 * k);
        if (reading) {
            t.until("\x01 never printed", moment);
        } else {
            std::this_thread::sleep_for(moment);
        }
        t.take();
        t.press("\x03");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen().substr(0, 400);
        const std::string after = t.take();
        if (after.find(kDroppedOutputLine) == std::string::npos) continue;  // nothing was cut
        EXPECT_TRUE(NoticeStandsAlone(after, std::string(kDroppedOutputLine)))
            << after.substr(0, 200) << "\n...\n"
            << after.substr(after.size() - std::min<std::size_t>(after.size(), 300));
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

// The suspend key while a statement runs stops the engine with zbl (it used
// to go on alone, at full speed, while the shell said "Stopped"), and both
// go on when the job is continued; at the prompt the key stops zbl as ever.
TEST(ZblSession, SuspendDuringAStatementStopsTheEngineToo) {
    Session s;
    Terminal t(s.dir(), {}, {}, /*jobControl=*/true);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    pid_t zbl = 0;
    ASSERT_TRUE(t.waitFor([&] { return (zbl = Terminal::ChildOf(t.process())) > 0; }));
    const pid_t engine = Terminal::ChildOf(zbl);
    ASSERT_GT(engine, 0);
    Ask(t, "x = 42");
    // At the prompt: zbl stops, and is back at the prompt when continued.
    t.send("\x1a");
    ASSERT_TRUE(t.waitFor([&] { return Terminal::State(zbl) == 'T'; })) << t.seen();
    t.take();
    kill(-zbl, SIGCONT);  // as the shell's fg does
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    EXPECT_NE(Ask(t, "x + 1").find("43"), std::string::npos);
    // During a statement: the engine stops as well, and goes on with zbl.
    ASSERT_TRUE(DefineSpin(t)) << t.seen();
    t.take();
    t.type("spin(1000000000)");  // minutes unstopped
    ASSERT_TRUE(t.until("spin(1000000000)")) << t.seen();
    t.send("\x1a");
    ASSERT_TRUE(t.waitFor([&] { return Terminal::State(zbl) == 'T'; })) << t.seen();
    EXPECT_TRUE(t.waitFor([&] { return Terminal::State(engine) == 'T'; }))
        << "engine state " << Terminal::State(engine);
    kill(-zbl, SIGCONT);
    EXPECT_TRUE(t.waitFor([&] {
        const char state = Terminal::State(engine);
        return state != 'T' && state != 0;
    })) << "engine state "
        << Terminal::State(engine);
    t.press("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    EXPECT_NE(t.take().find("Interrupted"), std::string::npos);
    EXPECT_NE(Ask(t, "x + 1").find("43"), std::string::npos);
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

// Keys typed just before the suspend key at a prompt (in two writes with
// no gap, as a fast hand types them) are zbl's: none reaches the shell that
// takes the terminal while zbl is stopped, and after fg they are on the
// line, which goes on being edited. The shell used to read them (3 of 5
// rounds), and the line came back without them. Five rounds: zbl must not
// have read the keys before the suspend key for the fault to show.
TEST(ZblSession, KeysTypedWithTheSuspendKeyStayOnTheLine) {
    Session s;
    Terminal t(s.dir(), {}, {}, /*jobControl=*/true, /*shellAtStops=*/true);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Ask(t, "x = 0");
        t.press("x = 4");
        t.press("\x1a");
        ASSERT_TRUE(t.until("bytes]")) << t.seen();  // the shell had the terminal
        EXPECT_NE(t.seen().find("[shell read 0 bytes]"), std::string::npos) << t.seen();
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();  // fg: the prompt and the line again
        t.take();
        t.type("2");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        const std::string x = Ask(t, "x");
        EXPECT_EQ(ScalarShown(x), 42) << x;
    }
    t.send("\x04");
    EXPECT_EQ(t.wait(), 0);
}

// Every byte typed reaches the engine as typed, whatever the locale: UTF-8
// characters (in a statement and in its comment) and bytes that form no
// character at all.
TEST(ZblSession, TypedBytesReachTheEngineInEveryLocale) {
    for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(locale);
        Session s;
        Terminal t(s.dir(), {}, {{"LC_ALL", locale}});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        Ask(t, "s = \"caf\xc3\xa9 \xe2\x82\xac\" ; caf\xc3\xa9 in a comment");
        std::string answer = Ask(t, "strlen(s)");
        EXPECT_NE(answer.find("]        9 "), std::string::npos) << answer;
        answer = Ask(t, "s");
        EXPECT_NE(answer.find("\"caf\xc3\xa9 \xe2\x82\xac\""), std::string::npos) << answer;
        // Latin-1 bytes, no character of UTF-8 or ASCII.
        Ask(t, "u = \"\xe9t\xe9\xff\"");
        answer = Ask(t, "strlen(u)");
        EXPECT_NE(answer.find("]        4 "), std::string::npos) << answer;
        answer = Ask(t, "u");
        EXPECT_NE(answer.find("\"\xe9t\xe9\xff\""), std::string::npos) << answer;
        // A line recalled from the history is the line typed.
        Ask(t, "u = 0");
        t.take();
        t.send("\x1b[A\x1b[A\x1b[A\x1b[A\r");
        ASSERT_TRUE(t.until("\"\r\nzbl> ")) << t.seen();  // not a prompt of the redrawn line
        answer = Ask(t, "u");
        EXPECT_NE(answer.find("\"\xe9t\xe9\xff\""), std::string::npos) << answer;
        t.send("\x04");
        EXPECT_EQ(t.wait(), 0);
    }
}

// The engine notes each interrupt signal on standard error; zbl shows that
// note only with -v: the interrupt itself shows as the statement's error.
TEST(ZblSession, InterruptNoteOnlyWithVerbose) {
    for (const bool verbose : {false, true}) {
        Session s;
        Terminal t(s.dir(), verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        ASSERT_TRUE(DefineSpin(t)) << t.seen();
        t.take();
        t.type("spin(1000000000)");
        ASSERT_TRUE(t.until("spin(1000000000)")) << t.seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.send("\x03");
        ASSERT_TRUE(t.until("zbl> ")) << t.seen();
        const std::string seen = t.take();
        EXPECT_NE(seen.find("Interrupted"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("in InterruptHandler i = ") != std::string::npos, verbose) << seen;
        t.send("\x04");
        EXPECT_EQ(t.wait(), 1);
    }
}

// A ';' starts a comment wherever it stands: what follows it (a quote, a
// keyword) holds no line open. The suspend key where no shell does job
// control (this terminal's session has none) leaves the session and its
// variables as they were.
TEST(ZblSession, CommentsAfterStatementsAndSuspendKeepTheSession) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    struct Step {
        const char* line;
        const char* answer;  // in what comes before the next prompt
    } steps[] = {
        {"x = 1 ; a \"quote", ""},    {"x", "]        1 "}, {"x = 2 ; proc", ""},
        {"x = x + 1 // proc \"", ""}, {"x", "]        3 "},
    };
    for (const Step& st : steps) {
        const std::string answer = Ask(t, st.line);
        EXPECT_EQ(answer.find("...> "), std::string::npos) << st.line << "\n" << answer;
        EXPECT_NE(answer.find(st.answer), std::string::npos) << st.line << "\n" << answer;
    }
    t.send("\x1a");
    ASSERT_TRUE(t.until("no job control")) << t.seen();
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    const std::string answer = Ask(t, "x * 10");
    EXPECT_NE(answer.find("]       30 "), std::string::npos) << answer;
    // A half-typed line stays through the key, and is finished after it.
    t.send("x * 10");
    t.send("\x1a");
    ASSERT_TRUE(t.until("no job control")) << t.seen();
    ASSERT_TRUE(t.until("zbl> x * 10")) << t.seen();
    const std::string finished = Ask(t, "0");
    EXPECT_NE(finished.find("]      300 "), std::string::npos) << finished;
    // During a statement zbl says the same (it used to say nothing).
    ASSERT_TRUE(DefineSpin(t)) << t.seen();
    t.take();
    t.type("spin(1000000000)");  // minutes unstopped
    ASSERT_TRUE(t.until("spin(1000000000)")) << t.seen();
    t.send("\x1a");
    ASSERT_TRUE(t.until("no job control")) << t.seen();
    t.press("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    EXPECT_NE(t.take().find("Interrupted"), std::string::npos);
    EXPECT_NE(Ask(t, "x * 10").find("]       30 "), std::string::npos);
    t.send("\x04");
    EXPECT_EQ(t.wait(), 1);  // the interrupt was shown as an error
}

TEST(ZblSession, InterruptAtThePromptClearsTheLine) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "y = 7");
    // A half-typed line, then an unfinished procedure: each is dropped.
    t.send("y = 1");
    t.send("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "proc () = f()", "...> ");
    t.send("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    // A line typed while the terminal's output is stopped (Ctrl-S): zbl
    // waits on its echo, in no read, when the key comes. After Ctrl-Q the
    // line is gone and a new prompt is there; the key must not be kept for
    // the next line (which it used to drop without a word).
    t.take();
    t.send("\x13");
    t.send("y = 2\n");
    t.send("\x03");
    t.send("\x11");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    // The next statement runs at once, unharmed by the interrupts: the
    // engine never saw them.
    const std::string answer = Ask(t, "y + 1");
    EXPECT_NE(answer.find("8"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Interrupted"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("...> "), std::string::npos) << answer;
    t.send("\x04");
    EXPECT_EQ(t.wait(), 0);  // no error was shown
}

// The key pressed before the first prompt's read, while zbl sets up its line
// editor (here held in reading ~/.editrc, a FIFO, as a slow home folder
// holds it): the first line typed after it must run, not be dropped as the
// line the key ended.
TEST(ZblSession, InterruptBeforeThePromptReadsKeepsTheNextLine) {
    Session s;
    const std::string home = s.dir() + "/home";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    const std::string editrc = home + "/.editrc";
    ASSERT_EQ(mkfifo(editrc.c_str(), 0600), 0);
    Terminal t(s.dir(), {}, {{"HOME", home}});
    ASSERT_TRUE(t.ok());
    // The FIFO opens for writing only once zbl has it open for reading: zbl
    // is then in its set-up, its interrupt handler in place, and waits there
    // until the writer closes.
    int writer = -1;
    for (int i = 0; i < 2000 && writer < 0; ++i) {
        writer = open(editrc.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0) << "zbl never read " << editrc << "\n--- seen:\n" << t.seen();
    t.press("\x03");
    ASSERT_TRUE(t.until("^C")) << t.seen();  // the terminal has sent the key
    close(writer);                           // an empty ~/.editrc
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    // The key may still draw a new prompt: the answer is read after the
    // echo of the second line, whatever prompts came before it.
    t.type("y = 7");
    t.type("y + 1");
    ASSERT_TRUE(t.until("y + 1\r\n")) << t.seen();
    // The answer may come in the same piece as the echo: only the echo goes.
    t.takeThrough("y + 1\r\n");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    const std::string answer = t.take();
    EXPECT_NE(answer.find("8"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Error"), std::string::npos) << answer;
    t.send("\x04");
    EXPECT_EQ(t.wait(), 0);  // no error was shown
}

TEST(ZblSession, InterruptEndsAScriptRunFromAFile) {
    Session s;
    std::ofstream(std::filesystem::path(s.dir()) / "long.zbl")
        << kSpin << "\"started\"\nspin(1000000000)\n\"never\"\n";
    Terminal t(s.dir(), {"long.zbl"});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("started")) << t.seen();
    t.send("\x03");
    EXPECT_EQ(t.wait(), -1);
    EXPECT_EQ(t.endedBy(), SIGINT);
    EXPECT_EQ(t.seen().find("never"), std::string::npos) << t.seen();
}

// The CPU time of a process so far, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
    return std::lround(zble2e::EngineCpu(pid).total * static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// A script run that zbl was started for with the interrupt ignored, as a
// shell starts a command in the background (sh -c 'zbl long.zbl > log &
// sleep 30'): the interrupt key pressed for another program of the same
// process group stops neither zbl nor its engine, and the script runs to
// its end. The engine used to take it: "Interrupted" in the log.
TEST(ZblSession, AnInterruptIgnoredAtTheStartStaysIgnoredInAScriptRun) {
    Session s;
    Tell(s.dir(), "go", 0);
    {
        std::ofstream script(std::filesystem::path(s.dir()) / "long.zbl");
        for (const char* line : kWaitGo) script << line << "\n";
        script << "waitgo(\"go\")\n\"finished\"\n";
    }
    const std::string engine = EnginePath();
    const std::string zbl = engine.substr(0, engine.rfind('/')) + "/zbl";
    const std::string log = s.dir() + "/log";
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_IGN);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        if (fd < 0 || null < 0 || chdir(s.dir().c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(zbl.c_str(), zbl.c_str(), "long.zbl", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(job, 0);
    setpgid(job, job);
    auto running = [job] { return Terminal::State(job) != 0 && Terminal::State(job) != 'Z'; };
    auto logText = [&log] {
        std::ifstream f(log);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    pid_t spinning = 0;
    const auto deadline = Clock::now() + kTerminalHangLimit;
    auto waitUntil = [&](auto pred) {
        while (!pred() && running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    // The engine runs waitgo: it has read the script and works.
    ASSERT_TRUE(waitUntil([&] {
        spinning = Terminal::ChildOf(job);
        return spinning > 0 && CpuTicks(spinning) >= 5;
    })) << logText();
    kill(-job, SIGINT);  // the key, for the process group in the terminal's foreground
    // The statement goes on: 100 more clock ticks of the engine's CPU, twice
    // the time in which an interrupt stops a statement, with zbl running.
    const long after = CpuTicks(spinning);
    EXPECT_TRUE(waitUntil([&] { return CpuTicks(spinning) >= after + 100; })) << logText();
    Tell(s.dir(), "go", 1);
    int status = 0;
    waitpid(job, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << logText();
    EXPECT_NE(logText().find("finished"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("Interrupted"), std::string::npos) << logText();
}

TEST(ZblSession, StrayEndpLeavesTheNextLineToRun) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "endp");
    const std::string answer = Ask(t, "2 + 3");
    EXPECT_NE(answer.find("5"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("...> "), std::string::npos) << answer;
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

// quit and bye end the engine as it reads a script, wherever the scanner meets
// them: zbl says so on one line, naming the file, and keeps the status.
TEST(ZblScriptEnd, QuitWhileReadingIsNamedOnStandardError) {
    struct Case {
        const char* what;
        const char* first;   // a.zbl
        const char* second;  // b.zbl; none when null
        const char* said;    // the line on standard error; none when null
    } cases[] = {
        {"quit in a block comment", "x = 1\nx\n/* quit */\n", nullptr,
         "zbl: quit or bye ended the engine as it read a.zbl: none of its statements ran\n"},
        {"bye in a branch that never runs",
         "proc () = f()\n  if (0 == 1)\n    bye\n  endif\nendp\nx = 1\nx\n", "y = 2\ny\n",
         "zbl: quit or bye ended the engine as it read a.zbl: none of its statements ran; "
         "not run: b.zbl\n"},
        {"quit in the second file", "x = 1\nx\n", "y = 2\nquit\n",
         "zbl: quit or bye ended the engine as it read b.zbl: none of its statements ran\n"},
        {"quit in a text or a comment line", "s = \"quit\"\n; quit\nx = 1 // bye\nx\n", nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        Session s;
        const std::filesystem::path dir(s.dir());
        std::ofstream(dir / "a.zbl") << c.first;
        std::vector<std::string> args{"a.zbl"};
        if (c.second != nullptr) {
            std::ofstream(dir / "b.zbl") << c.second;
            args.push_back("b.zbl");
        }
        const CliRun r = RunZbl(args, s.dir());
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        const std::size_t at = r.err.find("zbl: quit or bye");
        if (c.said == nullptr) {
            EXPECT_EQ(at, std::string::npos) << c.what << "\n" << r.err;
            EXPECT_NE(r.out.find("Contents of x"), std::string::npos) << c.what;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err.substr(at), c.said) << c.what;
        // The file that held the word ran nothing, and so did those after it.
        const bool secondHeldIt = std::string(c.said).find("read b.zbl") != std::string::npos;
        EXPECT_EQ(r.out.find("Contents of y"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.find("Contents of x") != std::string::npos, secondHeldIt) << c.what << "\n"
                                                                                  << r.out;
    }
}

// The interrupt key in a dialog ends the dialog and its statement: nothing
// is stored, no further field is asked for, and the lines typed afterwards
// run as statements.
TEST(ZblSession, InterruptEndsADialog) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    t.take();
    t.type("r = readvalue(\"a\" | \"b\", 1 | 2)");
    ASSERT_TRUE(t.until("a [1]: ")) << t.seen();
    t.send("\x03");
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    const std::string ended = t.take();
    EXPECT_NE(ended.find("Interrupted"), std::string::npos) << ended;
    EXPECT_EQ(ended.find("b [2]: "), std::string::npos) << ended;
    const std::string next = Ask(t, "x = 40 + 2");
    EXPECT_EQ(next.find("[2]: "), std::string::npos) << next;
    const std::string shown = Ask(t, "x");
    EXPECT_NE(shown.find("42"), std::string::npos) << shown;
    const std::string r = Ask(t, "r");
    EXPECT_EQ(r.find("Contents of r"), std::string::npos) << r;
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

// Every text of a dialog shown on a terminal (title, items, field labels,
// text defaults, slider names) shows its control bytes as printed text data
// does (\xHH): none of its bytes is lost, none reaches the terminal raw.
TEST(ZblSession, ControlBytesOfDialogTextsShowAsHex) {
    // e is ESC [2J ESC [H Hi BEL: raw, it clears the screen and rings the bell.
    const std::string e = "\\x1B[2J\\x1B[HHi\\x07";
    struct Case {
        const char* statement;
        std::vector<std::string> shown;   // lines shown before the fields
        std::vector<std::string> fields;  // the prompts, each answered by Enter
    } cases[] = {
        {"k = selectitem(e, e | \"b\")",
         {"[dialog \"" + e + "\": choose from 1=" + e + " 2=b]"},
         {"  item numbers (none): "}},
        {"r = readvalue(e | \"n\", 1 | 2)",
         {"[dialog \"" + e + "\": 2 value(s)]"},
         {"  " + e + " [1]: ", "  n [2]: "}},
        {"r = readvalue(\"t\" | e, \"x\" | e)",
         {"[dialog \"t\": 2 value(s)]"},
         {"  t [x]: ", "  " + e + " [" + e + "]: "}},
        {"h = slidevalue(e | \"b\", 1 | 2, 0 | 0, 5 | 5)",
         {"[dialog: 2 slider(s)]"},
         {"  " + e + " (0 .. 5) [1]: ", "  b (0 .. 5) [2]: "}},
        // Field labels keep every byte: UTF-8 as it is, a Latin-1 byte, no
        // character to the line editor, as \xHH.
        {"r = readvalue(u | l, 1 | 2)",
         {"[dialog \"caf\xc3\xa9\": 2 value(s)]"},
         {"  caf\xc3\xa9 [1]: ", "  t\\xE9t [2]: "}},
    };
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    Ask(t, "e = convert(27 | 91 | 50 | 74 | 27 | 91 | 72 | 72 | 105 | 7)");
    Ask(t, "u = convert(99 | 97 | 102 | 195 | 169)");  // café in UTF-8
    Ask(t, "l = convert(116 | 233 | 116)");            // tét in Latin-1
    for (const Case& c : cases) {
        t.take();
        t.type(c.statement);
        std::string seen;
        for (const std::string& field : c.fields) {
            ASSERT_TRUE(t.until(field)) << c.statement << "\n--- seen:\n" << t.seen();
            seen += t.take();
            t.type("");
        }
        ASSERT_TRUE(t.until("zbl> ")) << c.statement << "\n--- seen:\n" << t.seen();
        seen += t.take();
        for (const std::string& line : c.shown)
            EXPECT_NE(seen.find(line), std::string::npos) << line << seen;
        EXPECT_EQ(seen.find('\x1b'), std::string::npos) << c.statement << seen;
        EXPECT_EQ(seen.find('\x07'), std::string::npos) << c.statement << seen;
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 0);
}

// A variable written as a call inside a procedure defined by an earlier
// statement of the session: the same line as at top level, with the
// user's own name and index.
TEST(ZblSession, AVariableCalledInAnEarlierProcedureIsToldItsElement) {
    Session s;
    Terminal t(s.dir());
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.until("zbl> ")) << t.seen();
    for (const char* line : {"proc(y) = f(x)", "  v = x", "  y = v(2) + x(3)"}) t.type(line);
    t.type("endp");
    ASSERT_TRUE(t.until("endp\r\nzbl> ")) << t.seen();
    // The first call binds the body, the second finds it bound: the same.
    for (int call = 1; call <= 2; ++call) {
        const std::string shown = Ask(t, "f(1:3)");
        EXPECT_NE(shown.find("zbl: v is a variable, not a command: its element is v[2], not v(2)"),
                  std::string::npos)
            << call << shown;
        EXPECT_EQ(shown.find("no command or procedure"), std::string::npos) << call << shown;
    }
    t.type("quit");
    EXPECT_EQ(t.wait(), 1);
}

}  // namespace
