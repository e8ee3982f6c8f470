// Runs script texts through the engine and prints what comes back as it
// arrives: text output on standard output, errors on standard error, display
// commands and dialogs in a readable form, the engine's diagnostics on
// standard error (-q hides them), status texts, other events and the
// engine's notes of interrupt signals only with -v.
// Nothing is kept once printed: a script of any length runs in flat memory,
// and a text output is printed line by line as its chunks arrive (the engine
// must be started with EngineOptions::textPieces); only an error text is
// gathered whole to be shown, up to kMaxErrorText.
// The engine's standard error is taken as it comes; each diagnostic is held
// until the protocol output the engine sent before it has been shown
// (DiagnosticStream places it), or shown at once when much has gathered.
//
// A run fails (Outcome::Ending::Failed) on a timeout, on output of the engine
// that cannot be decoded, and when standard output cannot be written; the
// engine cannot be trusted or served after that, and the caller ends it
// (zblclient::Engine::terminate).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "fold.h"
#include "namehint.h"
#include "show.h"
#include "zblclient.h"

namespace zblcli {

// The engine's start-up word that switches its error marks on.
inline constexpr const char kEngineErrorMarksWord[] = "-errormarks";
// The line the engine writes to standard error when a script ends it (quit,
// bye): the one way it ends on purpose without answering a script text.
inline constexpr const char kEngineQuitLine[] = "ExitZbl ...";
// How the engine's line on standard error for each interrupt signal starts;
// zbl shows these lines only with -v.
inline constexpr const char kEngineInterruptNote[] = "in InterruptHandler i = ";

// The most of one error text that is shown; the rest is counted.
inline constexpr std::size_t kMaxErrorText = std::size_t{1} << 20;

struct RunOptions {
    bool quiet = false;    // hide the engine's diagnostics
    bool verbose = false;  // show status texts and other protocol events
    // Standard output is a terminal: control bytes in what is printed show
    // as \xHH, as in error texts, so that the data cannot act on the
    // terminal; a file or a pipe gets the bytes as they are.
    bool terminalOutput = false;
    // The terminal help pages, for the line under an unknown name (namehint.h).
    std::string helpDir;
    // A statement that outlasts the timeout is interrupted (SIGINT, as the
    // interrupt key does) and its answer awaited for kInterruptAnswerMs; only
    // an engine that does not answer then fails the run.
    bool interruptOnTimeout = false;
};

// The line that says that output of an interrupted statement was dropped
// (Runner::dropOutputOnInterrupt), on standard error.
inline constexpr const char kDroppedOutputLine[] = "(output after the interrupt dropped)";
// The same for output dropped once a run outlasted the timeout on a terminal.
inline constexpr const char kDroppedAfterTimeoutLine[] = "(output after the timeout dropped)";

// The code of the engine's "Interrupted" error.
inline constexpr long kEngineInterruptError = 4000;

// The line that says output was dropped (without its line end): after the
// interrupt key, or after the timeout; finished: the engine had finished the
// statement all the same (it answered without its "Interrupted" error), so
// that only output was lost.
std::string DroppedOutputNotice(bool afterTimeout, bool finished);

// How long an engine interrupted for a timeout may take to answer.
inline constexpr int kInterruptAnswerMs = 10000;

struct Outcome {
    enum class Ending {
        Done,         // the completion code came
        EngineEnded,  // the engine closed its output (quit, bye, or it died, also
                      // in the middle of a message) or stopped reading its input
        Failed        // timeout, a malformed stream or standard output that cannot
                      // be written (failure says which)
    };
    Ending ending = Ending::Done;
    bool error = false;   // an error text was shown
    bool output = false;  // the engine sent anything before its completion or its end
    // The engine ended without reading all of the text: none of it ran.
    bool unread = false;
    std::string failure;
};

// The timer of a run's end on a terminal (runner.cpp).
class DeadlineTimer;

class Runner {
  public:
    // The engine must have been started with the error marks on.
    Runner(zblclient::Engine& engine, const RunOptions& options, Answers& answers);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Sends text, which starts at line firstLine of the file name, and prints
    // everything up to its completion code; locations are shown as the
    // files' lines (see Locations).
    Outcome run(std::string_view text, const std::string& name, int firstLine);
    // Shows what the engine wrote to standard error after the last text
    // (call after the engine has ended); always when force is set, otherwise
    // unless diagnostics are hidden.
    void finish(bool force);
    // True once a run has failed.
    bool failed() const { return failed_; }
    // True when a write to standard output failed (the run failed with it).
    bool outputFailed() const { return outError_ != 0; }
    // True when the engine has said that a script ended it (kEngineQuitLine).
    bool engineQuit() const { return quit_; }
    // For a session whose standard output is a terminal: once interrupted()
    // is true during a run, the text output of the statement that has not
    // reached the terminal is dropped, the rest of it as it comes, what
    // waits in zbl and in the terminal's output queue (tcflush) alike, with
    // one line that says so (DroppedOutputNotice), shown when the statement
    // has ended or ends with its error; its errors and all else still show.
    // Between writes to the terminal, interrupted() is asked every
    // kDropCheckBytes. A run that the engine times (EngineOptions::
    // timeAnswers) is cut the same way when it outlasts the timeout on a
    // terminal, in a session or not: a timer drops what the terminal has not
    // taken at that moment, so that a write waiting on a slow terminal ends.
    void dropOutputOnInterrupt(std::function<bool()> interrupted) {
        interrupted_ = std::move(interrupted);
    }
    // How a statement past the timeout is interrupted (interruptOnTimeout):
    // in a session, as the interrupt key does, so that its output is dropped
    // the same way; by default the engine gets SIGINT.
    void interruptWith(std::function<void()> interrupt) { interrupt_ = std::move(interrupt); }

  private:
    void takeStderr(std::string_view bytes);
    // Shows the held diagnostics placed at or before the protocol position
    // upTo; all: every one, with an unfinished last line.
    void takeDiagnostics(std::uint64_t upTo, bool all = false);
    // Writes to standard output; a failure is kept in outError_.
    void toStdout(std::string_view text);
    // Notes a terminal behind (behind_) after a write begun at start.
    void noteWait(std::chrono::steady_clock::time_point start);
    // Writes text output of the statement to standard output, or drops it
    // once the statement was interrupted (dropOutputOnInterrupt).
    void showOutput(std::string_view text);
    // True once the running statement's output is dropped (after the key,
    // or on a terminal once the run outlasted the timeout); the first time,
    // drops what waits for the terminal.
    bool dropping();
    // Notes once per statement that output was dropped. The line that says
    // so waits until it is known whether the statement finished all the
    // same (settleNotice); diagnostics wait with it.
    void sayDropped();
    // Shows the line that says output was dropped, if one is owed, on a
    // line of its own; finished: the statement was not stopped.
    void settleNotice(bool finished);
    // Takes note of text written to a terminal: the longest line, for the
    // start of the notice's line.
    void noteColumns(std::string_view text);
    void flushStdout();
    // Interrupts the statement that ran past the timeout (interruptWith).
    void interruptForTimeout();
    // The start of a run: its state reset and the text sent; false (out
    // says why) when the engine did not take it.
    bool startRun(std::string_view text, const std::string& name, int firstLine, Outcome& out);
    // The end of a run: a cut-off text shown, the output written out, the
    // diagnostics taken and out settled.
    void finishRun(Outcome& out);
    // Prints a text output, or a piece of one; true when it is an error.
    bool showText(const zblclient::Event& ev);
    void showErrorText();
    void showEvent(const zblclient::Event& ev);

    // The line of the text being run that the location in an error text
    // names; empty when it names another text or none.
    std::string_view errorLine(std::string_view errorText) const;

    zblclient::Engine& engine_;
    RunOptions options_;
    // The text being run, its name and its first line (for errorLine).
    std::string_view sent_;
    std::string sentName_;
    int sentFirstLine_ = 1;
    // The variables the engine said were followed by "(" since the last
    // error text (ErrorContext), at most kCalledVariables.
    std::vector<std::string> calledVariables_;
    DiagnosticStream diagnostics_;
    Locations locations_;
    NameHints hints_;
    RepeatFolder repeats_;          // the diagnostics shown, runs of like lines folded
    std::deque<PlacedLines> held_;  // diagnostic lines not shown yet, in order
    std::size_t heldBytes_ = 0;
    // The text output arriving in pieces: whether one is open and an error,
    // the error gathered so far (with the bytes past kMaxErrorText counted)
    // or the output's unfinished line.
    struct OpenText {
        bool open = false;
        bool error = false;
        std::uint64_t at = 0;  // where it starts in the protocol stream
        std::string held;
        std::size_t dropped = 0;
    } text_;
    std::function<bool()> interrupted_;
    std::function<void()> interrupt_;
    bool dropping_ = false;      // the running statement's output is dropped
    bool saidDropped_ = false;   // and the notice was shown
    bool noticeOwed_ = false;    // output was dropped; the notice waits
    bool afterTimeout_ = false;  // dropped for the timeout, not the key
    bool timedOutRun_ = false;   // the run was interrupted for the timeout
    long errorCode_ = 0;         // of the error text being gathered
    // Of the text output written to the terminal in this run: the length of
    // its unfinished line and its longest line.
    std::size_t column_ = 0;
    std::size_t longestLine_ = 0;
    // A write of this run waited on the terminal (its queue was full): a
    // cut of the queue (tcflush) drops some of what zbl wrote.
    bool behind_ = false;
    // On a terminal, with a timed run: drops the output at the run's end
    // (see dropping()), also while a write waits on a slow terminal.
    std::unique_ptr<DeadlineTimer> timer_;
    std::chrono::steady_clock::time_point deadline_{};
    int outError_ = 0;  // errno of the first failed write to standard output
    bool failed_ = false;
    bool quit_ = false;
};

}  // namespace zblcli
