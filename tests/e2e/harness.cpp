/*
 * Runs the engine and its helper programs as child processes for the end-to-end tests, compares
 * what they answer, and measures how soon a running statement gives way to SIGINT. A Session owns
 * a temporary directory and the engine started in it; the interrupt functions send it a statement,
 * follow its CPU time in /proc, freeze it to signal it and return a record that the assertion
 * functions judge. Their order matters: old output and old gap entries are cleared before the
 * statement goes out, and the gap file is read after one more round trip. RefusingEngine steers
 * its engine through a small file named in the environment. The functions near the end build, byte
 * for byte, the text expected for printed values.
 */
#include "harness.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace zble2e {

namespace fs = std::filesystem;

// The environment wins over the path compiled in, and it is read anew at each call. RunZbl and
// NameFrames use the result too, so the programs they run or look into belong to the same engine.
std::string EnginePath() {
    if (const char* p = std::getenv("ZBL_ENGINE")) return p;
    return ZBL_ENGINE_PATH;
}

const std::vector<std::string>& CommandNames() {
    // The program runs once, at the first call; later calls return the same list, so the reference
    // stays valid to the end of the process.
    static const std::vector<std::string> names = [] {
        const CliRun r = RunProgram(ZBL_COMMAND_NAMES, {}, fs::temp_directory_path().string());
        std::vector<std::string> list;
        std::size_t from = 0;
        // A name counts once its newline is found: "a\nb\nc" gives a and b, and the unended rest
        // is left out.
        for (std::size_t end; (end = r.out.find('\n', from)) != std::string::npos; from = end + 1) {
            list.push_back(r.out.substr(from, end - from));
        }
        // A list that cannot be read fails every test generated from it.
        if (r.status != 0 || list.empty()) list.assign(1, "(the command list could not be read)");
        return list;
    }();
    return names;
}

CliRun RunZbl(const std::vector<std::string>& args, const std::string& dir) {
    return RunZbl(args, dir, "");
}

// A one-shot run: the whole input is sent, then closed, and the output is read after the program
// has ended. A program that cannot be started gives back the CliRun as it was constructed, without
// output.
CliRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& input,
                  const std::vector<std::pair<std::string, std::string>>& setEnv,
                  const std::vector<std::string>& unsetEnv) {
    zblclient::Engine e;
    zblclient::EngineOptions opt;
    opt.path = path;
    opt.args = args;
    opt.workDir = dir;
    opt.setEnv = setEnv;
    opt.unsetEnv = unsetEnv;
    CliRun r;
    if (!e.start(opt)) return r;
    if (!input.empty()) e.sendWire(input);  // plain bytes: the program reads text
    // Must come before the wait: a program that reads to the end of its input would otherwise not
    // end, and wait() would not return.
    e.closeInput();
    r.status = e.wait();
    r.out = e.rawOutput();
    r.err = e.stderrText();
    return r;
}

CliRun RunZbl(const std::vector<std::string>& args, const std::string& dir,
              const std::string& input) {
    const std::string engine = EnginePath();
    // The command line program is looked for beside the engine: an engine at "/a/bin/srv" gives
    // "/a/bin/zbl". The engine's path therefore has to contain a slash.
    return RunProgram(engine.substr(0, engine.rfind('/')) + "/zbl", args, dir, input);
}

namespace {

// mkdtemp writes the final name over the six X in place, hence the string of its own. An empty
// result means failure, and the Session constructor then starts nothing.
std::string MakeTempDir() {
    const fs::path base = fs::temp_directory_path();
    std::string templ = (base / "zbl-e2e-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) return "";
    return templ;
}

// Parent directories are made on the way, so a name such as "sub/a.txt" works. Their error code is
// dropped because a directory that is missing shows up as a file that cannot be opened, and so as
// false.
bool WriteFile(const fs::path& p, const std::string& text) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

// All files are in place before the engine starts. Each early return leaves the engine unstarted,
// so callers have to ask ok() before they run a script.
Session::Session(const Settings& settings) {
    dir_ = MakeTempDir();
    if (dir_.empty()) return;
    std::error_code ec;
    fs::create_directory(tempDir(), ec);
    if (!WriteFile(fs::path(dir_) / "Zorbel.ini", settings.ini)) return;
    for (const auto& [name, text] : settings.files)
        if (!WriteFile(fs::path(dir_) / name, text)) return;

    zblclient::EngineOptions opt;
    opt.path = EnginePath();
    opt.workDir = dir_;
    opt.args = settings.args;
    opt.setEnv = {{"TEMP", tempDir()}};
    // The recorder is asked for by this variable alone; the interrupt functions later tell that it
    // is armed by the file being there.
    if (settings.stopGaps) opt.setEnv.emplace_back("ZBL_STOP_GAPS", stopGapsFile());
    opt.timeoutMs = settings.timeoutMs * kWaitScale;
    started_ = engine_.start(opt);
}

// The engine is ended before its working directory is removed. ZBL_E2E_KEEP keeps the directory
// whatever its value, even an empty one, and a session without a directory removes nothing.
Session::~Session() {
    if (engine_.running()) finish();
    if (!dir_.empty() && std::getenv("ZBL_E2E_KEEP") == nullptr) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

// Closing the input is what asks the engine to end, so it has to come before the wait. After this
// call the session takes no more scripts.
int Session::finish() {
    engine_.closeInput();
    return engine_.wait();
}

::testing::AssertionResult CaseHolds(const Case& c, const Settings& settings) {
    // The case's additions go into a copy, so they do not reach the next case that RunCases runs
    // with the same settings.
    Settings s = settings;
    // The newline in front keeps the case's first line apart from a last line of the common
    // settings that has no newline of its own.
    if (!c.ini.empty()) s.ini += "\n" + c.ini + "\n";
    // A case's file replaces a common file of the same name.
    for (const auto& f : c.files) s.files[f.first] = f.second;
    Session session(s);
    if (!session.ok())
        return ::testing::AssertionFailure()
               << "engine not started: " << session.engine().lastError();
    const zblclient::Transcript t = session.run(c.script);
    // The engine is ended before the checks, so the exit code is known and the protocol check
    // further down sees the stream up to its end.
    const int exitCode = session.finish();

    // The differences are collected rather than reported one at a time, so one failure shows
    // everything that went wrong in the case.
    std::string problems;
    if (!t.failure.empty()) problems += "transport: " + t.failure + "\n";
    if (c.end == End::Done && !t.completed) problems += "no completion code 10019\n";
    if (c.end == End::Exit && t.completed)
        problems += "completion code, but the engine should end\n";
    // Output has to be equal byte for byte, while for the error it is enough that the expected
    // words occur in it.
    if (t.output() != c.output) problems += "text output differs\n";
    if (c.error.empty() && t.hasError()) problems += "unexpected error\n";
    if (!c.error.empty() && t.error().find(c.error) == std::string::npos)
        problems += "error text lacks \"" + c.error + "\"\n";
    if (exitCode != c.exitCode)
        problems += "exit code " + std::to_string(exitCode) + ", expected " +
                    std::to_string(c.exitCode) + "\n";
    std::string why;
    if (!zblclient::IsProtocolStream(session.engine().rawOutput(), &why))
        problems += "standard output is not protocol only: " + why + "\n";
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems << "--- script:\n"
                                         << c.script << "\n--- expected output:\n"
                                         << c.output << "\n--- transcript:\n"
                                         << t.describe() << "--- engine stderr:\n"
                                         << session.engine().stderrText();
}

// CaseHolds starts an engine for each case, so variables do not carry over, and a case that fails
// does not keep the later ones from running.
void RunCases(std::span<const Case> cases, const Settings& settings) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].script.substr(0, 60));
        EXPECT_TRUE(CaseHolds(cases[i], settings));
    }
}

::testing::AssertionResult ProtocolOnly(const zblclient::Engine& engine) {
    std::string why;
    if (zblclient::IsProtocolStream(engine.rawOutput(), &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

// Asks for an answer, not for success: a script that ends in an engine error passes here as long
// as it is completed. Callers that need it free of errors check hasError() on the result.
zblclient::Transcript Script(Session& s, const std::string& script) {
    zblclient::Transcript t = s.run(script);
    EXPECT_TRUE(t.completed) << script << "\n" << t.describe() << s.engine().stderrText();
    return t;
}

namespace {

// utime + stime (s) of one /proc stat file; -1 when it cannot be read.
double CpuOfStatFile(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    if (!std::getline(f, line)) return -1;
    // The name (field 2) is in parentheses and may hold blanks: count from
    // the last ')' on, where the state (field 3) comes first.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    double utime = -1, stime = -1;
    // The first word after the name is field 3, so k starts there; user time is field 14 and
    // system time field 15.
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) utime = std::stod(field);
        if (k == 15) stime = std::stod(field);
    }
    // A line that ends too early leaves one of the two at -1 and counts as unreadable.
    if (utime < 0 || stime < 0) return -1;
    // From clock ticks to seconds: at 100 ticks a second, 120 user and 30 system ticks give 1.5 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// An address "0x..." without leading zeros after the "0x".
std::string AddressKey(const std::string& hex) {
    // "0x000d4772" becomes "0xd4772". For an address of zeros alone the search finds nothing, and
    // min() turns that into the string's end: the key is then "0x", the same for the recorder's
    // and addr2line's spelling.
    return "0x" + hex.substr(std::min(hex.find_first_not_of('0', 2), hex.size()));
}

// The engine's offset in a frame line of the recorder ("zorbelsrv(+0x..)")
// as addr2line prints addresses, without leading zeros ("0xd4772"); empty
// for another line.
std::string FrameOffset(const std::string& line) {
    const std::size_t at = line.find("zorbelsrv(+0x");
    // Where the first search fails, this one starts at npos and fails as well, so the test below
    // covers both.
    const std::size_t end = line.find(')', at);
    if (at == std::string::npos || end == std::string::npos) return "";
    // Skips the 11 characters "zorbelsrv(+", so the part handed on starts at "0x" and ends before
    // the parenthesis.
    return AddressKey(line.substr(at + 11, end - at - 11));
}

// The gap recorder's entries with every frame of the engine named by
// addr2line (the inlined functions too, innermost first); frames it cannot
// name stay as they are.
std::string NameFrames(const std::string& record) {
    std::string command = "addr2line -a -f -C -i -e '" + EnginePath() + "'";
    bool any = false;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        const std::string offset = FrameOffset(line);
        if (!offset.empty()) command += " " + offset;
        any = any || !offset.empty();
    }
    // Without an address on its command line addr2line would read addresses from standard input
    // and wait there.
    if (!any) return record;
    // One addr2line run for all frames: "-a" starts each frame's names with
    // its address; function names and file lines alternate after it.
    std::map<std::string, std::string> names;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        std::string current;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string l(buf);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            if (l.starts_with("0x")) {
                // An address given twice is named twice: the last naming stands.
                current = AddressKey(l);
                names[current].clear();
            } else if (l.find(".cpp:") == std::string::npos && l.find(".h:") == std::string::npos &&
                       !l.starts_with("??:")) {
                // Lines with a source position were sorted out above, so this is a function name.
                // Inlined functions join the chain from the inside out: inner, inlined into outer,
                // gives "inner < outer".
                std::string& n = names[current];
                n += (n.empty() ? "" : " < ") + l;
            }
        }
        ::pclose(p);
    }
    std::string named;
    std::istringstream again(record);
    for (std::string line; std::getline(again, line);) {
        const std::string offset = FrameOffset(line);
        const auto n = offset.empty() ? names.end() : names.find(offset);
        // When addr2line could not be run the map is empty, and the record comes back line by line
        // as it was.
        named += (n != names.end() ? "  " + n->second : line) + "\n";
    }
    return named;
}

// The longest gap of the recorder's entries ("gap <seconds>" lines), or 0.
double LongestGap(const std::string& record) {
    // Zero stands for a record without a gap line. Callers leave their own field negative when the
    // recorder was not armed, and the reports tell the two apart by that.
    double longest = 0;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("gap ")) longest = std::max(longest, std::stod(line.substr(4)));
    return longest;
}

// The entries of gaps of at least min seconds (each "gap" line and the
// frames after it).
std::string GapsFrom(const std::string& record, double min) {
    std::string kept;
    // Set by each "gap" line and kept for the frames below it: with min 0.2, a gap of 0.1 goes
    // with its frames and a following one of 0.3 stays with its own. Lines before the first gap
    // are dropped.
    bool keep = false;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("gap ")) keep = std::stod(line.substr(4)) >= min;
        if (keep) kept += line + "\n";
    }
    return kept;
}

// Gaps shorter than this part of the bound are left out of a failure's
// report.
constexpr double kStopGapReportS = 0.2 * kInterruptBoundCpuS;

}  // namespace

// Empties the file instead of removing it, because its existence is how the interrupt functions
// see that the recorder is armed. Truncating also creates a file that was missing, so they look
// for it before they call this.
std::string TakeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::ofstream(path, std::ios::trunc).close();
    return text.str();
}

CpuTimes EngineCpu(pid_t pid) {
    CpuTimes t;
    const std::string proc = "/proc/" + std::to_string(pid);
    // A process that is gone reads as -1, which becomes 0. The total comes from the process's own
    // stat file, which also counts threads that have ended; CpuBetween relies on that.
    t.total = std::max(0.0, CpuOfStatFile(proc + "/stat"));
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc + "/task", ec)) {
        const double cpu = CpuOfStatFile((task.path() / "stat").string());
        // A thread may end between the listing and the reading; it is then left out of the map.
        if (cpu >= 0) t.threads[std::stol(task.path().filename().string())] = cpu;
    }
    return t;
}

// The most CPU time one thread can have spent, not the sum, since threads work side by side.
// Example: A gains 0.3 s, B 0.1 s and a new thread 0.05 s, so live is 0.45; if the process total
// grew by 0.85 s, ended threads had 0.4 s, and 0.4 is the result.
double CpuBetween(const CpuTimes& before, const CpuTimes& after) {
    double longest = 0, live = 0;
    for (const auto& [tid, cpu] : after.threads) {
        const auto was = before.threads.find(tid);
        // A thread missing from the first reading started in between, so all its time counts.
        const double spent = cpu - (was != before.threads.end() ? was->second : 0.0);
        longest = std::max(longest, spent);
        live += spent;
    }
    // What the process spent beyond its live threads went to threads that
    // ended in between.
    return std::max(longest, after.total - before.total - live);
}

// The search goes on one character further, so overlapping finds count: "aa" occurs twice in
// "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

namespace {

// The state letter of a task's stat file ('R', 'S', 'D', 'T', 't', 'Z', ...),
// or 0 when it cannot be read.
char TaskState(const std::string& statPath) {
    std::ifstream f(statPath);
    std::string line;
    if (!std::getline(f, line)) return 0;
    const std::size_t close = line.rfind(')');
    // Behind the last ')' come a blank and then the state, as in "12 (name) T 1": the letter
    // stands two places on.
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// True once every thread of the process has stopped (or is ending).
bool EveryThreadStopped(pid_t pid) {
    std::error_code ec;
    bool any = false;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const char state = TaskState((task.path() / "stat").string());
        // A state of 0 is a thread that could not be read, as when it ended since the listing; it
        // must not hold up the freeze.
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X' && state != 0)
            return false;
        any = true;
    }
    // A task directory that cannot be listed counts as stopped too, so a process that has gone is
    // not waited for. An empty listing without an error does not count.
    return any || ec;
}

// How often the freeze looks for every thread stopped, 50 us apart: a thread
// in a page fault stops when the fault is served.
constexpr int kFreezeLooks = 40000;

}  // namespace

// kill() returns before the threads have stopped, hence the looks, which last at least 2 s in all
// (40000 times 50 us). After a false result the stop may still take hold, so callers thaw the
// engine whatever comes back.
bool FreezeEngine(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return false;
    for (int look = 0; look < kFreezeLooks; ++look) {
        if (EveryThreadStopped(pid)) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

// A SIGINT sent while the process stood still is taken up once this lets it run again, so the
// signal has to be sent before the thaw.
void ThawEngine(pid_t pid) {
    ::kill(pid, SIGCONT);
}

// Looks and signals while the engine is frozen, so it can neither answer nor take up its input
// between the two. Unread covers an engine that has not read the statement yet, and also a freeze
// or a kill that failed; the caller then looks again.
Signal InterruptUnanswered(zblclient::Engine& engine) {
    const pid_t pid = engine.pid();
    Signal sent = Signal::Unread;
    if (FreezeEngine(pid)) {
        // Asked first: once an answer is there, the signal would reach an engine that is done with
        // the statement.
        if (engine.answerArrived())
            sent = Signal::Answered;
        else if (!engine.inputUnread() && ::kill(pid, SIGINT) == 0)
            sent = Signal::Sent;
    }
    ThawEngine(pid);
    return sent;
}

// Sends the statement without waiting, polls the engine's CPU time until cpuBeforeS is reached,
// signals, and then collects the answer. When the call ends or goes idle first, signalled stays
// false and the transcript holds what the call answered by itself.
StoppedCall InterruptRunning(Session& s, const std::string& statement, double cpuBeforeS) {
    using Clock = std::chrono::steady_clock;
    std::signal(SIGINT, SIG_DFL);
    StoppedCall c;
    const pid_t pid = s.engine().pid();
    // Leftovers of earlier statements go first: AnswerWithinBound accepts nothing on standard
    // error but the handler's note, so an older line would fail this call.
    s.engine().drain();
    s.engine().takeStderr();
    const std::string gapFile = s.stopGapsFile();
    const bool gapsArmed = fs::exists(gapFile);
    if (gapsArmed) (void)TakeFile(gapFile);  // what ran before the call
    const double start = EngineCpu(pid).total;
    EXPECT_TRUE(s.engine().sendScript(statement)) << s.engine().lastError();
    // A call that gains no CPU time for this long has ended (or waits).
    constexpr auto kIdle = std::chrono::seconds(3);
    double last = start;
    // The idle time is measured from the last gain in CPU time, not from the start, so a long call
    // is not given up while it works.
    Clock::time_point gained = Clock::now();
    CpuTimes atSignal;
    // A point within the first tick of CPU time is looked for more often:
    // the call may take no more than that.
    const auto look =
        cpuBeforeS < 0.01 ? std::chrono::microseconds(100) : std::chrono::microseconds(2000);
    for (;;) {
        std::this_thread::sleep_for(look);
        s.engine().drain();  // what the call sends to the client never blocks it
        // Read before the freeze, so what the engine still spends until it stands still counts as
        // time after the signal.
        atSignal = EngineCpu(pid);
        if (atSignal.total - start >= cpuBeforeS) {
            const Signal sent = InterruptUnanswered(s.engine());
            c.signalled = sent == Signal::Sent;
            // Both a sent signal and an answer end the polling. Unread goes on to the idle check,
            // so an engine that never takes the statement up is left after 3 s without progress.
            if (sent != Signal::Unread) break;
        }
        if (atSignal.total > last) {
            last = atSignal.total;
            gained = Clock::now();
        } else if (Clock::now() - gained > kIdle) {
            break;
        }
    }
    c.cpuBefore = atSignal.total - start;
    c.transcript = s.engine().collect();
    // Without a signal there is no time after it, and the field keeps its initial value.
    if (c.signalled) c.cpuAfter = CpuBetween(atSignal, EngineCpu(pid));
    s.engine().drain();  // the note was written before the answer
    c.stderrText = s.engine().takeStderr();
    // An engine that did not answer could not serve the extra round trip either, so its gaps are
    // not fetched.
    if (gapsArmed && c.transcript.completed) {
        // The engine notes the gap up to its answer as it waits for the
        // next command: a round trip makes sure it has.
        (void)s.run("\n");
        c.gaps = TakeFile(gapFile);
        c.longestGap = LongestGap(c.gaps);
    }
    return c;
}

namespace {

::testing::AssertionResult AnswerWithinBound(const std::string& name, const StoppedCall& c,
                                             bool mayFinish) {
    // The checks run from missing facts to times: a call without signal or answer has no times
    // worth judging, so it fails first. mayFinish lifts the demand for "Interrupted" and, when
    // standard error is empty, for the note; both time bounds stay in force.
    std::printf("interrupt %-24s CPU before the signal %7.3f s, after it %7.3f s", name.c_str(),
                c.cpuBefore, c.cpuAfter);
    if (c.longestGap >= 0) std::printf(", longest gap %7.3f s", c.longestGap);
    std::printf("\n");
    // The long gaps are shown even within the bound: the margin a loaded
    // machine eats into.
    if (c.longestGap >= kStopGapReportS && c.longestGap < kInterruptBoundCpuS)
        std::printf("%s", NameFrames(GapsFrom(c.gaps, kStopGapReportS)).c_str());
    std::fflush(stdout);
    if (!c.signalled)
        return ::testing::AssertionFailure()
               << name << ": the call ended after " << c.cpuBefore
               << " s of engine CPU, before the signal (its row is too small)\n"
               << c.transcript.describe();
    if (!c.transcript.completed)
        return ::testing::AssertionFailure() << name << ": no answer\n" << c.transcript.describe();
    if (!mayFinish && c.transcript.error().find("Interrupted") == std::string::npos)
        return ::testing::AssertionFailure() << name << ": the call was not interrupted\n"
                                             << c.transcript.describe();
    // The note is cut out wherever it occurs. Exactly notes and nothing else passes: the rest must
    // be empty and must differ from the whole, so an empty standard error fails unless the note
    // may come later.
    const std::string note = "in InterruptHandler i = " + std::to_string(SIGINT) + "\n";
    std::string others = c.stderrText;
    for (std::size_t at; (at = others.find(note)) != std::string::npos;)
        others.erase(at, note.size());
    // A call that finished as the signal came may answer before the
    // handler has written its note.
    const bool noteLater = mayFinish && c.stderrText.empty() &&
                           c.transcript.error().find("Interrupted") == std::string::npos;
    if (!noteLater && (others == c.stderrText || !others.empty()))
        return ::testing::AssertionFailure()
               << name << ": standard error holds more than the handler's note as a line:\n"
               << c.stderrText;
    // Both bounds are needed: a signal may happen to fall just before a question and be answered
    // at once, while the gap shows a long stretch elsewhere in the call.
    if (c.cpuAfter >= kInterruptBoundCpuS)
        return ::testing::AssertionFailure()
               << name << ": answered after " << c.cpuAfter
               << " s of engine CPU time after the signal (bound " << kInterruptBoundCpuS << " s)";
    if (c.longestGap >= kInterruptBoundCpuS)
        return ::testing::AssertionFailure()
               << name << ": a thread of the engine ran " << c.longestGap
               << " s of CPU time without asking the interrupt (bound " << kInterruptBoundCpuS
               << " s); the gaps from " << kStopGapReportS << " s on:\n"
               << NameFrames(GapsFrom(c.gaps, kStopGapReportS));
    return ::testing::AssertionSuccess();
}

}  // namespace

bool HadItsMoment(const StoppedCall& c, bool mayFinish) {
    // Without a signal the answer is no. With a signal but no answer it is yes: that is a failure
    // to report, and another try would hide it.
    if (!c.signalled || !c.transcript.completed) return c.signalled;
    return mayFinish || c.transcript.error().find("Interrupted") != std::string::npos;
}

// Tries the call until the signal falls within it, each time on a session newly got from start(),
// so that what a finished try changed does not matter. If start() fails, the call is left
// unfilled, so callers check the session first.
SignalledTry InterruptWithItsMoment(const SessionStart& start, const std::string& statement,
                                    double cpuBeforeS, bool mayFinish) {
    SignalledTry t;
    double point = cpuBeforeS;
    for (t.tries = 1;; ++t.tries) {
        t.session = start();
        if (t.session == nullptr || !t.session->ok()) return t;
        t.call = InterruptRunning(*t.session, statement, point);
        // The last try is handed back even if its signal missed; StoppedWithinBound or
        // AnsweredWithinBound then reports it.
        if (HadItsMoment(t.call, mayFinish) || t.tries == kMomentTries) return t;
        const double whole = t.call.cpuBefore + t.call.cpuAfter;
        // The CPU time is counted in clock ticks: a point within the first
        // tick cannot be told from the start, so the next try signals as
        // soon as the engine has taken the statement up.
        const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
        // The next signal goes at a third of the measured call, and no later than before. With a
        // tick of 0.01 s and a point of 0.5 s, a call of 0.24 s gives 0.08; one of 0.024 s would
        // give 0.008, less than a tick, so 0.
        const double next = whole / 3 < tick ? 0.0 : std::min(point, whole / 3);
        std::printf("signal of %s came %s (call %.3f s, signal at %.3f s); try %d at %.3f s\n",
                    statement.substr(0, statement.find('\n')).c_str(),
                    t.call.signalled ? "past its last question" : "after its answer", whole, point,
                    t.tries + 1, next);
        std::fflush(stdout);
        point = next;
    }
}

// How long (ms) a frozen engine's output is left to the collecting thread.
constexpr int kCollectLooks = 200;

// Unlike InterruptRunning, this thread reads the answer while the statement runs, and a second
// thread watches the CPU time and signals. The engine's output is therefore taken in all along,
// through the same run() the other tests use.
StoppedCall InterruptCollecting(Session& s, const std::string& statement, double cpuBeforeS) {
    std::signal(SIGINT, SIG_DFL);
    StoppedCall c;
    const pid_t pid = s.engine().pid();
    s.engine().drain();
    s.engine().takeStderr();
    const std::string gapFile = s.stopGapsFile();
    const bool gapsArmed = fs::exists(gapFile);
    if (gapsArmed) (void)TakeFile(gapFile);
    const double start = EngineCpu(pid).total;
    std::atomic<bool> answered{false};
    // Written by the watcher without a lock, like c.signalled. Both may be read here only after
    // the join.
    CpuTimes atSignal;
    std::thread watcher([&] {
        while (!answered.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const CpuTimes now = EngineCpu(pid);
            if (now.total - start >= cpuBeforeS) {
                atSignal = now;
                // The engine stands still while the collecting thread reads
                // what it wrote: an answer among that ends the run, and then
                // no signal goes.
                const bool frozen = FreezeEngine(pid);
                for (int look = 0; frozen && look < kCollectLooks && !answered.load(); ++look)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // An engine that could not be frozen gets no signal, as its answer might already
                // be on the way.
                if (frozen && !answered.load()) c.signalled = ::kill(pid, SIGINT) == 0;
                ThawEngine(pid);
                return;
            }
        }
    });
    c.transcript = s.run(statement);
    // Has to be set before the join: a call that stays below cpuBeforeS gives the watcher no other
    // reason to end.
    answered = true;
    watcher.join();
    if (c.signalled) {
        c.cpuBefore = atSignal.total - start;
        c.cpuAfter = CpuBetween(atSignal, EngineCpu(pid));
    } else {
        // With no signal the whole call counts as before it, so cpuBefore holds all the CPU time
        // spent.
        c.cpuBefore = EngineCpu(pid).total - start;
    }
    s.engine().drain();
    c.stderrText = s.engine().takeStderr();
    if (gapsArmed && c.transcript.completed) {
        (void)s.run("\n");
        c.gaps = TakeFile(gapFile);
        c.longestGap = LongestGap(c.gaps);
    }
    return c;
}

::testing::AssertionResult StoppedWithinBound(const std::string& name, const StoppedCall& c) {
    return AnswerWithinBound(name, c, false);
}

::testing::AssertionResult AnsweredWithinBound(const std::string& name, const StoppedCall& c) {
    // The call may also end by itself as the signal arrives, but the answer has to come within the
    // same bounds.
    return AnswerWithinBound(name, c, true);
}

// True for a failure by time alone. A call without signal or answer gives false here, although
// AnswerWithinBound fails it.
bool OverTheBound(const StoppedCall& c) {
    return c.signalled && c.transcript.completed &&
           (c.cpuAfter >= kInterruptBoundCpuS || c.longestGap >= kInterruptBoundCpuS);
}

namespace {

WatchedCall RunWatchedOnce(Session& s, const std::string& statement) {
    // The signal point is the ceiling, so a call that needs less CPU time runs to its end
    // undisturbed; signalled then tells that it was cut off.
    const StoppedCall c = InterruptCollecting(s, statement, kWholeRunCeilingCpuS);
    WatchedCall w;
    w.transcript = c.transcript;
    w.cpu = c.cpuBefore + c.cpuAfter;
    w.longestGap = c.longestGap;
    w.gaps = c.gaps;
    w.ceiling = c.signalled;
    w.cpuAfter = c.cpuAfter;
    return w;
}

}  // namespace

// The statement may run twice in the same session, so it has to bear repeating. The second run's
// result replaces the first one whole.
WatchedCall RunWatched(Session& s, const std::string& statement) {
    WatchedCall w = RunWatchedOnce(s, statement);
    // Over the bound by time alone: once more. A phase that never asks is
    // over every time, while a stall of the machine (the kernel reclaiming
    // memory for the other tests, charged to the engine as it touches fresh
    // pages: 0.509 s between two questions of a block copy that asks every
    // 64 K elements, at load 20) seldom comes twice.
    if (w.transcript.completed &&
        (w.longestGap >= kInterruptBoundCpuS || (w.ceiling && w.cpuAfter >= kInterruptBoundCpuS))) {
        std::printf("whole run %s: longest gap %.3f s, %.3f s after the ceiling; once more\n",
                    statement.c_str(), w.longestGap, w.cpuAfter);
        w = RunWatchedOnce(s, statement);
    }
    return w;
}

::testing::AssertionResult AskedThroughout(const std::string& name, const WatchedCall& c) {
    std::printf("whole run %-24s CPU %7.3f s, longest gap %7.3f s%s\n", name.c_str(), c.cpu,
                c.longestGap, c.ceiling ? " (signalled at the ceiling)" : "");
    if (c.longestGap >= kStopGapReportS && c.longestGap < kInterruptBoundCpuS)
        std::printf("%s", NameFrames(GapsFrom(c.gaps, kStopGapReportS)).c_str());
    std::fflush(stdout);
    if (!c.transcript.completed)
        return ::testing::AssertionFailure() << name << ": no answer\n" << c.transcript.describe();
    // Without this check an unarmed recorder, whose gap stays negative, would pass as a call
    // without long gaps.
    if (c.longestGap < 0)
        return ::testing::AssertionFailure() << name << ": the gap recorder was not armed";
    // A run cut off at the ceiling is accepted if it was interrupted in time; its gaps up to there
    // are still judged below.
    if (c.ceiling && (c.transcript.error().find("Interrupted") == std::string::npos ||
                      c.cpuAfter >= kInterruptBoundCpuS))
        return ::testing::AssertionFailure() << name << ": signalled at " << kWholeRunCeilingCpuS
                                             << " s of CPU, answered after " << c.cpuAfter << " s\n"
                                             << c.transcript.describe();
    if (c.longestGap >= kInterruptBoundCpuS)
        return ::testing::AssertionFailure()
               << name << ": run to its end, a thread of the engine ran " << c.longestGap
               << " s of CPU time without asking the interrupt (bound " << kInterruptBoundCpuS
               << " s); the gaps from " << kStopGapReportS << " s on:\n"
               << NameFrames(GapsFrom(c.gaps, kStopGapReportS));
    return ::testing::AssertionSuccess();
}

// The result follows CpuBetween: the largest share of one thread, not the sum. The transcript is
// handed over when t is not null; Script has already checked that the call completed.
double CpuOfCall(Session& s, const std::string& statement, zblclient::Transcript* t) {
    const pid_t pid = s.engine().pid();
    const CpuTimes before = EngineCpu(pid);
    zblclient::Transcript run = Script(s, statement);
    const double spent = CpuBetween(before, EngineCpu(pid));
    if (t != nullptr) *t = std::move(run);
    return spent;
}

RefusingEngine::RefusingEngine(Settings settings) : settings_(std::move(settings)) {
    Restart();
}

RefusingEngine::~RefusingEngine() {
    // The session ends the engine first, so the file is not removed while the engine may still use
    // it.
    s_.reset();
    if (!file_.empty()) std::remove(file_.c_str());
}

// Replaces the whole file, and with it an earlier order of either kind: Refuse(5, true) writes
// "5+", and Refuse(0) also takes back an Interrupt. The stream closes within the statement, so the
// order is on file before the next script is sent.
void RefusingEngine::Refuse(long long k, bool rest) {
    std::ofstream(file_) << k << (rest ? "+" : "") << "\n";
}

void RefusingEngine::Interrupt(long long k) {
    // The leading "i" sets this apart from a refusal: Interrupt(7) writes "i7".
    std::ofstream(file_) << "i" << k << "\n";
}

// The second number of the file, or -1 while it holds only the order: after "i7" the first read
// fails at the letter, and n is left as it was. Read it before the next Refuse or Interrupt, which
// write over it.
long long RefusingEngine::Requests() const {
    std::ifstream in(file_);
    long long k = -1, n = -1;
    in >> k >> n;
    return n;
}

// The third number, found in the same way; -1 when the file has fewer.
long long RefusingEngine::StatementQuestions() const {
    std::ifstream in(file_);
    long long k = -1, n = -1, first = -1;
    in >> k >> n >> first;
    return first;
}

void RefusingEngine::Restart() {
    static std::atomic<int> starts{0};
    // As in the destructor, the old engine ends before its file goes.
    s_.reset();
    if (!file_.empty()) std::remove(file_.c_str());
    // Process id and a running number keep the files of test processes running side by side, and
    // of several engines in one test, apart.
    file_ = (fs::temp_directory_path() /
             ("zbl_refuse_" + std::to_string(::getpid()) + "_" + std::to_string(starts++)))
                .string();
    // The file has to exist with a neutral order before the engine starts, because the variable
    // set next points to it.
    Refuse(0);
    // The engine inherits the variable as it starts.
    ::setenv("ZBL_REFUSE_BLOCK", file_.c_str(), 1);
    // The Session constructor starts the engine, so the variable is needed just for this line;
    // engines started later do not inherit it.
    s_ = std::make_unique<Session>(settings_);
    ::unsetenv("ZBL_REFUSE_BLOCK");
}

// Shared by the guard and its thread. done is read and written under m.
struct RunawayGuard::State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watch;
};

RunawayGuard::RunawayGuard(pid_t pid, double cpuS) : state_(std::make_unique<State>()) {
    State* st = state_.get();
    // The thread gets the State's plain pointer, which stays valid because the destructor joins it
    // before the State goes.
    st->watch = std::thread([st, pid, cpuS] {
        const double start = EngineCpu(pid).total;
        std::unique_lock lock(st->m);
        // Waiting on the condition paces the looks at 20 ms and still lets the guard end at once:
        // it returns true as soon as done is set.
        while (!st->cv.wait_for(lock, std::chrono::milliseconds(20), [st] { return st->done; })) {
            // The sum over all threads counts here, so a parallel statement reaches the limit
            // sooner than its running time suggests.
            if (EngineCpu(pid).total - start > cpuS) {
                ::kill(pid, SIGKILL);
                return;
            }
        }
    });
}

RunawayGuard::~RunawayGuard() {
    {
        // Setting done under the lock keeps it from falling between the thread's test and its
        // wait, where the notification would be lost.
        const std::lock_guard lock(state_->m);
        state_->done = true;
    }
    state_->cv.notify_one();
    // Also right after a kill: the thread has then returned but still has to be joined.
    state_->watch.join();
}

std::string PrintedVariables(Session& s) {
    const zblclient::Transcript list = s.run("(info()){1}\n");
    std::vector<std::string> names;
    const std::string out = list.output();
    // Each name follows its row label in quotes, as in [1,] "x"; the search for the label's end
    // and the opening quote finds it three characters on.
    for (std::size_t at = 0; (at = out.find("] \"", at)) != std::string::npos;) {
        const std::size_t from = at + 3, to = out.find('"', from);
        if (to == std::string::npos) break;
        names.push_back(out.substr(from, to - from));
        at = to;
    }
    // The list itself is part of the text, so a comparison also notices variables that were added
    // or lost.
    std::string shown = list.describe();
    for (std::size_t first = 0; first < names.size();) {
        std::string script;
        for (std::size_t i = first; i < names.size(); ++i) script += names[i] + "\n";
        const zblclient::Transcript t = s.run(script);
        shown += t.describe();
        const std::string error = t.error();
        if (error.empty()) break;
        // The error names the line of the variable that could not be shown.
        const std::size_t line = error.find("line: ");
        const std::size_t failed = line == std::string::npos
                                       ? names.size()
                                       : first + std::stoul(error.substr(line + 6)) - 1;
        // An error without a line, or with one past the names, cannot be tied to a variable. Going
        // on would not help, so the text records it and the loop ends.
        if (failed >= names.size()) {
            shown += "the variables could not be shown\n";
            break;
        }
        // Its date and time parts stand in for the value, so a change in it still changes the
        // text.
        const std::string& v = names[failed];
        const zblclient::Transcript time =
            s.run("year(" + v + ") ~ month(" + v + ") ~ dayofmonth(" + v + ") ~ hour(" + v +
                  ") ~ minute(" + v + ") ~ second(" + v + ")\n");
        shown += time.describe();
        first = failed + 1;
    }
    return shown;
}

std::vector<std::string> CommandLines(const zblclient::Transcript& t) {
    std::vector<std::string> lines;
    for (const zblclient::Event& e : t.commands()) lines.push_back(e.describe());
    return lines;
}

namespace {

// The label "[<row>,] " of row r (from 0) of a value with count rows.
std::string RowLabel(std::size_t r, std::size_t count) {
    // Row numbers are padded to the width of the count: with 12 rows the first label is "[ 1,] "
    // and the last "[12,] ".
    const int width = static_cast<int>(std::to_string(count).size());
    char label[32];
    std::snprintf(label, sizeof label, "[%*zu,] ", width, r + 1);
    return label;
}

}  // namespace

// Line ends are part of the expected bytes: the heading has "\r\n", the rows a bare "\n". TextRows
// uses others, so the two cannot share this code as it stands.
std::string Shown(const std::string& name, const std::vector<std::vector<double>>& rows) {
    std::string text = "\r\nContents of " + name + "\r\n\r\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        text += RowLabel(r, rows.size());
        for (double v : rows[r]) {
            char element[64];
            // NaN and infinity are spelled out because printf would write them in small letters,
            // and a NaN possibly with a sign.
            if (std::isnan(v)) {
                std::snprintf(element, sizeof element, "%8s ", "NaN");
            } else if (std::isinf(v)) {
                std::snprintf(element, sizeof element, "%8s ", v > 0 ? "Inf" : "-Inf");
            } else {
                // Five significant digits, at least eight wide, with a blank kept for the sign:
                // 2.5 becomes five blanks, "2.5" and the closing blank.
                std::snprintf(element, sizeof element, "% 8.5g ", v);
            }
            text += element;
        }
        text += '\n';
    }
    return text;
}

std::string Column(const std::string& name, const std::vector<double>& values) {
    std::vector<std::vector<double>> rows;
    for (double v : values) rows.push_back({v});
    return Shown(name, rows);
}

std::string Scalar(const std::string& name, double v) {
    return Shown(name, {{v}});
}

std::string TextRows(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    std::string text = "\r\r\nContents of " + name + "\r\r\n\r\r\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        text += RowLabel(r, rows.size());
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) text += ' ';
            text += '"';
            for (char ch : rows[r][c]) {
                // A newline inside a text is printed as "\r\n", so "a\nb" is expected as "a\r\nb".
                if (ch == '\n') text += '\r';
                text += ch;
            }
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

std::string Texts(const std::string& name, const std::vector<std::string>& values) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& v : values) rows.push_back({v});
    return TextRows(name, rows);
}

// Finds the engine among this process's children by its working directory, so it has to be called
// while the engine still runs. Returns -1 when no child matches.
long PeakResidentKbOfEngineIn(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The cwd link in /proc holds the resolved path, so a directory reached through a symbolic
    // link would not compare equal without this.
    const fs::path where = fs::canonical(dir, ec);
    // The kernel lists a child under the thread that started it, so all threads are searched.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        long pid = 0;
        while (children >> pid) {
            const std::string proc = "/proc/" + std::to_string(pid);
            if (fs::read_symlink(proc + "/cwd", ec) != where) continue;
            std::ifstream status(proc + "/status");
            std::string line;
            while (std::getline(status, line)) {
                // Skips the six characters "VmHWM:"; stol passes over the blanks and stops before
                // the unit.
                if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
            }
        }
    }
    return -1;
}

long PeakMiBAfter(const Settings& settings, const std::string& script) {
    Session s(settings);
    if (!s.ok()) return -1;
    Script(s, script);
    // Read before finish(), because the status file goes with the process.
    const long kb = PeakResidentKbOfEngineIn(s.dir());
    s.finish();
    // Whole MiB, rounded down: 2047 kB gives 1. The failure value is passed on by itself, since -1
    // / 1024 would be 0 and look like a measurement.
    return kb < 0 ? -1 : kb / 1024;
}

}  // namespace zble2e
