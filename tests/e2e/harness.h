// End-to-end harness: every case runs against a fresh engine process in its
// own temporary directory, with its own settings file and temporary directory.
//
// A case is one row of a table:
//
//   const zble2e::Case cases[] = {
//       {.script = "x = 1", .output = ""},
//       {.script = "y = nosuch(1)", .error = "Can not find tavel"},
//       {.script = "quit", .end = zble2e::End::Exit},
//   };
//   zble2e::RunCases(cases);
//
// For each row the harness starts the engine, sends the script text (command
// 10005), collects the transcript up to the completion code, ends the input
// and waits for the engine, then checks the text output, the error text, the
// completion code and the exit code.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zblclient.h"

namespace zble2e {

// How the conversation of a case ends.
enum class End {
    Done,  // the script text is answered with 10019; the engine then exits 0
           // at end of input
    Exit   // the engine ends without answering (quit, bye, fatal errors)
};

struct Case {
    std::string script{};
    std::string output{};  // exact text output (the error text excluded)
    std::string error{};   // must occur in the error text; "" means no error
    End end = End::Done;
    int exitCode = 0;                            // exit code of the engine after the case
    std::string ini{};                           // extra lines for the settings file
    std::map<std::string, std::string> files{};  // files to create in the working directory
};

// Where and how an engine of a case runs.
struct Settings {
    std::string ini{};                           // Zorbel.ini in the working directory
    std::map<std::string, std::string> files{};  // further files (relative names)
    std::vector<std::string> args{};             // command-line words
    // The longest wait for the engine at any point, as on a quiet machine;
    // the session waits kWaitScale times as long (see there).
    int timeoutMs = 20000;
    // Arms the engine's recorder of the gaps between its questions of the
    // interrupt (ZBL_STOP_GAPS, a file in the session's folder), which
    // InterruptRunning reads.
    bool stopGaps = false;
};

// A wait for the engine catches a hang and measures nothing: a machine of
// two cores beside other work runs a statement five to ten times slower
// than a quiet one, so a session waits this many times its timeoutMs before
// it gives up on an answer.
inline constexpr int kWaitScale = 8;

// Path of the engine under test.
std::string EnginePath();

// The names of the engine's command table (each once, in row order), for
// tests generated from it: a command added later is covered or fails them.
const std::vector<std::string>& CommandNames();

// What a run of the command-line client zbl gave.
struct CliRun {
    std::string out, err;
    int status = -1;
};
// Runs the program at path with args in dir, with input as its standard
// input (then closed) and the environment changed by setEnv and unsetEnv.
CliRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& input = "",
                  const std::vector<std::pair<std::string, std::string>>& setEnv = {},
                  const std::vector<std::string>& unsetEnv = {});
// Runs zbl (the one built beside the engine under test, which it uses unless
// args name another) with args in dir, with its input closed.
CliRun RunZbl(const std::vector<std::string>& args, const std::string& dir);
// The same with input as zbl's standard input (then closed).
CliRun RunZbl(const std::vector<std::string>& args, const std::string& dir,
              const std::string& input);

// A fresh engine in a fresh temporary directory, removed again afterwards
// (kept when the environment variable ZBL_E2E_KEEP is set). The directory
// holds Zorbel.ini and the case's files; its subdirectory tmp is the
// engine's temporary directory (TEMP).
class Session {
  public:
    explicit Session(const Settings& settings = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return started_; }
    zblclient::Engine& engine() { return engine_; }
    const std::string& dir() const { return dir_; }
    std::string tempDir() const { return dir_ + "/tmp"; }
    // The gap recorder's file (Settings::stopGaps).
    std::string stopGapsFile() const { return dir_ + "/stopgaps"; }

    // Sends a script text and collects the transcript.
    zblclient::Transcript run(const std::string& script) { return engine_.run(script); }
    // Ends the input and returns the engine's exit code.
    int finish();

  private:
    std::string dir_;
    zblclient::Engine engine_;
    bool started_ = false;
};

// Checks one case against a fresh engine; the message names what differs and
// shows the whole transcript and the engine's standard error.
::testing::AssertionResult CaseHolds(const Case& c, const Settings& settings = {});

// Runs every row of a table, each against a fresh engine.
void RunCases(std::span<const Case> cases, const Settings& settings = {});
inline void RunCases(std::initializer_list<Case> cases, const Settings& settings = {}) {
    RunCases(std::span<const Case>(cases.begin(), cases.size()), settings);
}

// Checks that a session's whole output stream was protocol bytes only.
::testing::AssertionResult ProtocolOnly(const zblclient::Engine& engine);

// Sends a script text that must be answered with the completion code (a
// test failure otherwise, showing the transcript and the engine's standard
// error); the transcript.
zblclient::Transcript Script(Session& s, const std::string& script);

// ---- the interrupt's promise ----
//
// A statement stopped by an interrupt answers within kInterruptBoundCpuS of
// the engine's CPU time after the signal (the promise: half a second), read
// from /proc/<pid>/stat and /proc/<pid>/task/<tid>/stat (utime + stime), so
// that a loaded machine, which slows the wall clock, does not decide. Where
// a kernel runs on several threads the bound holds for each thread. The
// sanitizer build (Debug, every access checked) runs the loops between two
// questions and the release of large blocks several times slower: this is
// the one place that scales the bound for it (measured there: matrix,
// zeros and mseq answer 4.0-4.8 s after the signal, most of it the release
// of the large block they had begun; minind's copy of 2*10^8 numbers 0.95 s
// on a quiet machine and 6.8 s in the whole suite at -j8, where the page
// faults and releases of many large blocks at once slow every one). The
// promise itself is held in the normal build.
#if defined(ZBL_SANITIZED_PROGRAMS)
inline constexpr double kInterruptBoundScale = 20.0;
#else
inline constexpr double kInterruptBoundScale = 1.0;
#endif
inline constexpr double kInterruptBoundCpuS = 0.5 * kInterruptBoundScale;

// The text of a file (a record an engine writes while it runs), which is
// then emptied.
std::string TakeFile(const std::string& path);

// The CPU time (s) of a process and of each of its live threads.
struct CpuTimes {
    double total = 0;                     // the process, ended threads included
    std::map<long, double> threads = {};  // thread id -> its CPU time
};
CpuTimes EngineCpu(pid_t pid);
// The CPU time spent between two readings, as the bound counts it: the
// thread that ran longest (threads that ended in between count as one).
double CpuBetween(const CpuTimes& before, const CpuTimes& after);

// What an interrupted call came to.
struct StoppedCall {
    zblclient::Transcript transcript;
    bool signalled = false;  // false: the call ended before the signal
    double cpuBefore = 0;    // engine CPU (s, all threads) of the call before the signal
    double cpuAfter = 0;     // engine CPU (s, per thread: CpuBetween) from the signal to the answer
    std::string stderrText;  // what the engine wrote to standard error meanwhile
    // With the gap recorder armed: the longest CPU time (s) a thread of the
    // engine spent between two questions of the interrupt while the call ran
    // (an interrupt at its start would have waited that long), and the
    // recorder's entries, their frames named; -1 when not armed.
    double longestGap = -1;
    std::string gaps;
};
// Sends a statement and interrupts it (SIGINT) once the engine has spent
// cpuBeforeS of CPU time on it: the call has then started, however loaded
// the machine. A call that ends first is not signalled (signalled false).
// The test process's own handling of SIGINT is reset to the default first:
// an ignored interrupt would be inherited by the engine.
StoppedCall InterruptRunning(Session& s, const std::string& statement, double cpuBeforeS = 0.1);
// Stops the engine of pid (SIGSTOP) and waits until every thread of it has
// stopped: what it has written then stays as it is. False when it did not
// stop (the look is bounded by a count). ThawEngine lets it go on (SIGCONT).
bool FreezeEngine(pid_t pid);
void ThawEngine(pid_t pid);
// Sends SIGINT to the engine only while the script text in progress runs:
// the engine is frozen, and the signal sent only when it has read all that
// was sent (before that it waits for its command, and would drop a signal)
// and no completion code is among what it wrote (after its answer it would
// drop it too); then the engine goes on.
enum class Signal {
    Sent,      // while the statement ran
    Answered,  // not sent: the answer had come
    Unread     // not sent: the engine had not read the statement yet
};
Signal InterruptUnanswered(zblclient::Engine& engine);

// A row about an interrupt proves nothing when its signal came after the
// answer (the engine drops it then) or after the statement's last question
// (the statement answers as finished): a call of data that the allocator
// happens to serve from a block in place can end ten times sooner than
// otherwise. Each try starts a fresh session through `start` (its data
// made), signals the statement after cpuBeforeS of engine CPU time, and goes
// again when the call had answered first, or (unless mayFinish) answered as
// finished though signalled while it ran: the next try signals after a third
// of the CPU time the call took. After kMomentTries tries the last one
// stands, for the row's checks to fail on.
inline constexpr int kMomentTries = 4;
struct SignalledTry {
    std::unique_ptr<Session> session;
    StoppedCall call;
    int tries = 0;
};
using SessionStart = std::function<std::unique_ptr<Session>()>;
SignalledTry InterruptWithItsMoment(const SessionStart& start, const std::string& statement,
                                    double cpuBeforeS = 0.1, bool mayFinish = false);
// True when a stopped call had its moment: signalled before its answer and,
// unless mayFinish, stopped by it.
bool HadItsMoment(const StoppedCall& c, bool mayFinish);

// The same for a call that waits for the client (a dialog): the transcript
// is collected meanwhile, so that the test's client answers, and a thread of
// the test sends the signal.
StoppedCall InterruptCollecting(Session& s, const std::string& statement, double cpuBeforeS);
// Checks a stopped call: it answered "Interrupted" within the bound of
// engine CPU time after the signal, and wrote nothing to standard error but
// the handler's note, a whole line of its own (a note run into the next line
// would hide that line from the client's filter); with the gap recorder
// armed, no thread went the bound's time without a question while the call
// ran, signal or none. Prints the figures (name, CPU before and after the
// signal, the longest gap) for the table of the interrupt.
::testing::AssertionResult StoppedWithinBound(const std::string& name, const StoppedCall& c);
// The same for a statement that may also answer as finished (a change in
// place that had begun when the signal came runs to its end): the answer,
// "Interrupted" or not, within the bound.
::testing::AssertionResult AnsweredWithinBound(const std::string& name, const StoppedCall& c);

// True when a stopped call answered, but past the bound (after the signal
// or in its longest gap): the time alone failed it.
bool OverTheBound(const StoppedCall& c);

// A call run to its end with the gap recorder armed: its transcript, the
// engine CPU (s, per thread as CpuBetween counts it) it took, and the
// longest CPU time a thread of the engine went between two questions of the
// interrupt meanwhile (-1: the recorder was not armed) with the recorder's
// entries. Every moment of a call is watched so, not only those up to a
// signal.
// A call that runs past kWholeRunCeilingCpuS of engine CPU is signalled
// there (ceiling true), and must then answer "Interrupted" within the bound:
// its phases up to the ceiling are watched. The ceiling keeps a row within
// the test's time limit of 60 s on a loaded machine (lowess's and func's
// rows, whose calls run longer, passed it at a ceiling of 30 s).
inline constexpr double kWholeRunCeilingCpuS = 10;
struct WatchedCall {
    zblclient::Transcript transcript;
    double cpu = 0;
    double longestGap = -1;
    std::string gaps;
    bool ceiling = false;
    double cpuAfter = 0;  // from the signal at the ceiling to the answer
};
// A call over the bound by time alone runs once more, and that run counts.
WatchedCall RunWatched(Session& s, const std::string& statement);
// Checks a watched call: it was answered, the recorder was armed, and no
// thread went the bound's CPU time without a question. Prints the figures.
::testing::AssertionResult AskedThroughout(const std::string& name, const WatchedCall& c);

// Runs a statement to its end and returns the engine's CPU time (s, per
// thread as CpuBetween counts it) that it took: for the calls that no
// interrupt needs to stop, since they end within the bound.
double CpuOfCall(Session& s, const std::string& statement, zblclient::Transcript* t = nullptr);

// The commands of a transcript (neither text, status nor completion), one
// line each as zblclient::Event::describe() writes them, for example
// "cmd 10008 1 2 3" or "cmd 11020 \"data\" L[3 2 1 1 1 1 1 1] F[1 2 3 4 5 6]".
std::vector<std::string> CommandLines(const zblclient::Transcript& t);

// ---- the refusal switch ----
//
// An engine started with the memory budget's test switch armed
// (ZBL_REFUSE_BLOCK, engine/core/membudget.h): Refuse(k) makes each later
// top-level statement refuse its k-th request to the budget, and with rest
// the k-th and every later one, as a budget that is full from there on
// refuses them. A statement that ran with k > 0 writes "0 <its requests>"
// back as it ends, so the statements after it are served. The switch's file
// is the engine's own and is removed with it.
class RefusingEngine {
  public:
    explicit RefusingEngine(Settings settings = {});
    ~RefusingEngine();
    RefusingEngine(const RefusingEngine&) = delete;
    RefusingEngine& operator=(const RefusingEngine&) = delete;

    bool ok() const { return s_ != nullptr && s_->ok(); }
    Session& session() { return *s_; }
    // k = 0 refuses nothing; a k beyond every request counts the requests.
    void Refuse(long long k, bool rest = false);
    // Raises the interrupt at the k-th question of the interrupt flag instead
    // ("i<k>"; a k beyond every question counts them), counted from the start
    // of the next script's first statement to that script's end (its later
    // statements and a trailing line end included: a signal may come at any
    // moment until the answer). Requests() then reads the questions of the
    // script, StatementQuestions() those of its first statement.
    void Interrupt(long long k);
    // The requests the last statement run with k > 0 made, or the questions
    // of the last script run with "i<k>" (-1: it did not end).
    long long Requests() const;
    // The questions of the first statement of the last script run with
    // "i<k>" (-1: it did not end).
    long long StatementQuestions() const;
    // Ends the engine and starts a fresh one with the same settings.
    void Restart();

  private:
    Settings settings_;
    std::string file_;
    std::unique_ptr<Session> s_;
};

// Kills the engine of pid once it has spent cpuS of CPU time (all threads)
// after the guard was made, so that a loop that runs away after a fault
// ends its test with a transcript instead of filling memory with output.
// Releases at once when it goes out of scope.
class RunawayGuard {
  public:
    RunawayGuard(pid_t pid, double cpuS);
    ~RunawayGuard();
    RunawayGuard(const RunawayGuard&) = delete;
    RunawayGuard& operator=(const RunawayGuard&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Every variable of a session, printed: the names info() lists (its first
// part), each printed in turn, in the transcripts' own form; a time vector
// is shown by its calendar fields, since it is not printed directly. What
// cannot be shown (an error) is part of the text, for the caller to compare.
std::string PrintedVariables(Session& s);

// ---- expected printed forms ----
//
// The printer's layout of a numeric value: a head line
// "\r\nContents of <name>\r\n\r\n", then per row the label "[<row>,] " (the
// row number right-aligned in as many places as the row count has digits),
// every element in "% 8.5g" (NaN, Inf and -Inf right-aligned in 8 places)
// followed by a blank, and a line feed.

// A value given row by row (each row a list of its elements).
std::string Shown(const std::string& name, const std::vector<std::vector<double>>& rows);
// A column of values.
std::string Column(const std::string& name, const std::vector<double>& values);
// A one-element value.
std::string Scalar(const std::string& name, double v);

// Elements that tables of expected values name often.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The text printer's layout: the head line "\r\r\nContents of <name>\r\r\n\r\r\n"
// (it ends its lines with "\r\n" after the head format's own), then per row
// the same label as above and every element in double quotes, separated by one
// blank, and "\r\n". A line feed inside a text goes out as "\r\n" too.

// A text value given row by row.
std::string TextRows(const std::string& name, const std::vector<std::vector<std::string>>& rows);
// A column of texts.
std::string Texts(const std::string& name, const std::vector<std::string>& values);

// How often part stands in text, overlapping occurrences counted.
std::size_t Occurrences(const std::string& text, const std::string& part);

// The peak resident memory (kB, VmHWM) of this process's child that runs in
// dir, or -1 when there is none.
long PeakResidentKbOfEngineIn(const std::string& dir);

// The peak resident memory (MiB) that an engine under a budget of `budget`
// MiB may reach, beside `baseline`, the idle engine's own: the margin holds
// the pages of the protocol's buffers and the allocator's free lists (a
// released block of a few MB that a later, larger one cannot reuse). The
// sanitizer's allocator keeps released blocks for a while, puts shadow
// memory beside every block and counts its blocks otherwise: there the peak
// is held to a loose bound (and a refusal may not come where it is due).
inline constexpr long kPeakMarginMiB = 4;
#if defined(ZBL_SANITIZED_PROGRAMS)
inline constexpr bool kSanitizerBuild = true;
inline long AllowedPeakMiB(long budget, long baseline) {
    return 3 * budget + baseline + 512;
}
#else
inline constexpr bool kSanitizerBuild = false;
inline long AllowedPeakMiB(long budget, long baseline) {
    return budget + baseline + kPeakMarginMiB;
}
#endif

// The peak resident memory (MiB) of an engine started with `settings` once
// it has run `script`; -1 when it does not start.
long PeakMiBAfter(const Settings& settings, const std::string& script);

}  // namespace zble2e
