#include "runner.h"

#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "interruptrepeat.h"

namespace zblcli {

using zblclient::Event;

namespace {

// CR LF (and a CR before CR LF, as text arrays arrive) becomes LF.
std::string ForReading(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            std::size_t j = i;
            while (j < text.size() && text[j] == '\r') ++j;
            if (j < text.size() && text[j] == '\n') {
                i = j - 1;  // drop the CRs; the LF follows
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// text without the blank lines it starts with (the engine heads some
// errors, such as an unclosed parenthesis, with a line of blanks).
std::string_view WithoutLeadingBlankLines(std::string_view text) {
    for (;;) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos ||
            text.substr(0, nl).find_first_not_of(" \t\r") != std::string_view::npos)
            return text;
        text.remove_prefix(nl + 1);
    }
}

// The control bytes that pass in the engine's messages: their lines and the
// tabs that indent them. Any other (a stray byte of a script that an error
// quotes) shows as \xHH, so that it cannot act on the terminal; so does one
// in text output printed on a terminal (RunOptions::terminalOutput).
constexpr std::string_view kMessageControls = "\n\t";

// Writes messages to standard error whole, after what waits for standard
// output, with control bytes other than kMessageControls as \xHH. A write
// that a signal cuts short goes on from where it stopped, so that no error
// text is cut. A standard error that cannot be written (closed, a full
// disk) has nowhere to be reported, and is let be.
void ToStderr(const std::string& messages) {
    if (messages.empty()) return;
    const std::string text = Visible(messages, kMessageControls);
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t w = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

// The variables followed by "(" kept for the hint under the next error at
// most (a statement names few; the memory stays bounded).
constexpr std::size_t kCalledVariables = 64;

// Diagnostic lines held for the next event at most: more are shown at once,
// or, while hidden, only the last ones are kept (an engine's last words).
constexpr std::size_t kHeldDiagnostics = 65536;

bool HasLine(std::string_view lines, std::string_view line) {
    for (std::size_t at = lines.find(line); at != std::string_view::npos;
         at = lines.find(line, at + 1)) {
        const std::size_t end = at + line.size();
        if ((at == 0 || lines[at - 1] == '\n') && end < lines.size() && lines[end] == '\n')
            return true;
    }
    return false;
}

// lines without the engine's note of each interrupt signal it takes
// ("in InterruptHandler i = 2"): the interrupt itself shows as its error.
std::string WithoutInterruptNotes(std::string lines) {
    std::size_t at = 0;
    while ((at = lines.find(kEngineInterruptNote, at)) != std::string::npos) {
        if (at != 0 && lines[at - 1] != '\n') {
            ++at;
            continue;
        }
        const std::size_t nl = lines.find('\n', at);
        lines.erase(at, nl == std::string::npos ? std::string::npos : nl + 1 - at);
    }
    return lines;
}

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

}  // namespace

namespace {

// Set by the deadline timer's signal; cleared as a run starts.
volatile std::sig_atomic_t deadlinePassed = 0;

// The run has outlasted the timeout: what the terminal has not taken is
// dropped at once, as after the interrupt key, so that a write of zbl
// waiting on a slow terminal goes on to find the note (SA_RESTART).
void OnDeadline(int sig, siginfo_t* info, void*) {
    // A signal sent with kill, not by the timer: what it does without zbl.
    if (!SentByTimer(info)) {
        ForeignTimerSignal(sig);
        return;
    }
    const int saved = errno;
    deadlinePassed = 1;
    tcflush(STDOUT_FILENO, TCOFLUSH);
    errno = saved;
}

}  // namespace

// A timer on the monotonic clock (that of std::chrono::steady_clock) whose
// signal calls OnDeadline; the signal's handler is zbl's only while the
// timer is set.
class DeadlineTimer {
  public:
    DeadlineTimer() {
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = SIGALRM;
        made_ = timer_create(CLOCK_MONOTONIC, &ev, &id_) == 0;
    }
    ~DeadlineTimer() {
        stop();
        if (made_) timer_delete(id_);
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    void start(std::chrono::steady_clock::time_point at) {
        if (!made_) return;
        if (!set_) {
            struct sigaction act {};
            act.sa_sigaction = OnDeadline;
            act.sa_flags = SA_RESTART | SA_SIGINFO;
            sigemptyset(&act.sa_mask);
            sigaction(SIGALRM, &act, &old_);
            set_ = true;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(ns.count() % 1000000000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        timer_settime(id_, TIMER_ABSTIME, &spec, nullptr);
    }
    void stop() {
        if (!set_) return;
        const itimerspec off{};
        timer_settime(id_, 0, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
        set_ = false;
    }

  private:
    timer_t id_{};
    bool made_ = false;
    bool set_ = false;
    struct sigaction old_ {};
};

std::string DroppedOutputNotice(bool afterTimeout, bool finished) {
    const char* cause = afterTimeout ? "the timeout" : "the interrupt";
    if (!finished) return afterTimeout ? kDroppedAfterTimeoutLine : kDroppedOutputLine;
    return std::string("(the statement had finished; only its output after ") + cause +
           " was dropped)";
}

Runner::Runner(zblclient::Engine& engine, const RunOptions& options, Answers& answers)
    : engine_(engine), options_(options), hints_(options.helpDir) {
    InstallInterruptRepeater();
    answers.terminalOutput = options.terminalOutput;
    engine_.setDialogHandler([this, &answers](const Event& ev) {
        // The statement asks: it has not finished. The time a person takes
        // to answer is no time of the run.
        settleNotice(false);
        const auto asked = std::chrono::steady_clock::now();
        if (timer_) timer_->stop();
        std::string answer = AnswerDialog(answers, ev);
        deadline_ += std::chrono::steady_clock::now() - asked;
        if (timer_ && engine_.runDeadline()) timer_->start(deadline_);
        return answer;
    });
    engine_.setStderrSink([this](std::string_view bytes) { takeStderr(bytes); });
}

Runner::~Runner() {
    engine_.setStderrSink(nullptr);
    engine_.setDialogHandler(zblclient::DefaultDialogAnswer);
}

void Runner::takeStderr(std::string_view bytes) {
    for (PlacedLines& placed : diagnostics_.feedPlaced(bytes)) {
        if (!quit_ && HasLine(placed.lines, kEngineQuitLine)) quit_ = true;
        heldBytes_ += placed.lines.size();
        if (!held_.empty() && held_.back().at == placed.at) {
            held_.back().lines += placed.lines;
        } else {
            held_.push_back(std::move(placed));
        }
    }
    if (heldBytes_ <= kHeldDiagnostics) return;
    if (!options_.quiet) {
        // Too much to hold for its place: shown now, in its own order.
        takeDiagnostics(UINT64_MAX);
        return;
    }
    while (heldBytes_ > kHeldDiagnostics) {
        std::string& front = held_.front().lines;
        const std::size_t over = heldBytes_ - kHeldDiagnostics;
        if (over >= front.size()) {
            heldBytes_ -= front.size();
            held_.pop_front();
            continue;
        }
        const std::size_t cut = front.find('\n', over);
        const std::size_t drop = cut == std::string::npos ? over : cut + 1;
        front.erase(0, drop);
        heldBytes_ -= drop;
    }
}

void Runner::takeDiagnostics(std::uint64_t upTo, bool all) {
    // While the line about dropped output waits, so do the diagnostics that
    // would come after it, unless too many have gathered.
    if (noticeOwed_ && !all && heldBytes_ <= kHeldDiagnostics) return;
    settleNotice(false);
    std::string lines;
    while (!held_.empty() && (all || held_.front().at <= upTo)) {
        lines += held_.front().lines;
        heldBytes_ -= held_.front().lines.size();
        held_.pop_front();
    }
    if (all) lines += diagnostics_.rest();
    if (lines.empty() && !all) return;
    if (lines.find(kEngineVariableCall) != std::string::npos) {
        for (std::string& name : CalledVariables(lines))
            if (calledVariables_.size() < kCalledVariables)
                calledVariables_.push_back(std::move(name));
    }
    if (options_.quiet) return;
    if (!options_.verbose) lines = WithoutInterruptNotes(std::move(lines));
    std::string shown = repeats_.feed(locations_.name(ForReading(lines)));
    if (all) shown += repeats_.flush();
    ToStderr(shown);
}

namespace {

// A write to the terminal that waits this long found the terminal behind.
constexpr std::chrono::milliseconds kTerminalBehind{20};

}  // namespace

void Runner::toStdout(std::string_view text) {
    if (outError_ != 0) return;  // nothing more goes after a failed write
    std::string visible;
    if (options_.terminalOutput) {
        visible = VisibleControls(text, kMessageControls);
        text = visible;
        noteColumns(text);
    }
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) outError_ = ErrnoOr(EIO);
    noteWait(start);
}

void Runner::noteWait(std::chrono::steady_clock::time_point start) {
    // A write that waited on the terminal found its queue full: a cut of
    // the queue drops some of what zbl wrote.
    if (options_.terminalOutput && !behind_ &&
        std::chrono::steady_clock::now() - start >= kTerminalBehind)
        behind_ = true;
}

namespace {

// Text output goes to a terminal that drops it after an interrupt in pieces
// of this size, with a look at the key between them: after the key, at most
// one piece (and the line that says so) reaches the terminal.
constexpr std::size_t kDropCheckBytes = 1024;

}  // namespace

void Runner::noteColumns(std::string_view text) {
    for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        column_ += (nl == std::string_view::npos ? text.size() : nl) - at;
        longestLine_ = std::max(longestLine_, column_);
        if (nl == std::string_view::npos) return;
        column_ = 0;
        at = nl + 1;
    }
}

bool Runner::dropping() {
    if (dropping_) return true;
    const bool key = interrupted_ && interrupted_();
    const bool late = timer_ != nullptr && deadlinePassed != 0;
    if (!key && !late) return false;
    dropping_ = true;
    afterTimeout_ = late || timedOutRun_;
    // What zbl holds for the terminal, and what the terminal has not taken.
    const std::size_t held = __fpending(stdout);
    __fpurge(stdout);
    int queued = 0;
    if (ioctl(STDOUT_FILENO, TIOCOUTQ, &queued) != 0) queued = 0;
    tcflush(STDOUT_FILENO, TCOFLUSH);
    if (held > 0 || queued > 0 || behind_) sayDropped();
    return true;
}

void Runner::sayDropped() {
    if (saidDropped_) return;
    noticeOwed_ = true;
}

namespace {

// The columns of the terminal on standard output (80 when it does not say).
std::size_t TerminalColumns() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
    return ws.ws_col;
}

}  // namespace

void Runner::settleNotice(bool finished) {
    if (!noticeOwed_) return;
    noticeOwed_ = false;
    saidDropped_ = true;
    // The terminal shows what was cut at any column, or a whole line (the
    // system may have dropped the echo of the key, "^C", with the rest):
    // zbl cannot know which. The notice goes at the start of that line,
    // which is cleared first, so that it stands on a line of its own and
    // after no blank one; a line that may have wrapped (or a notice that
    // goes elsewhere) has its line ended instead.
    if (outError_ == 0) {
        const std::size_t reach = longestLine_ + 2;  // and "^C"
        if (reach < TerminalColumns() && isatty(STDERR_FILENO)) {
            std::string clear = "\r";
            clear.append(reach, ' ');
            clear += '\r';
            std::fputs(clear.c_str(), stdout);
        } else {
            std::fputs("\r\n", stdout);
        }
    }
    ToStderr(DroppedOutputNotice(afterTimeout_, finished) + "\n");
}

void Runner::showOutput(std::string_view text) {
    if (!interrupted_ && !timer_) {
        toStdout(text);
        return;
    }
    for (std::size_t at = 0; at < text.size(); at += kDropCheckBytes) {
        if (dropping()) {
            sayDropped();
            return;
        }
        toStdout(text.substr(at, kDropCheckBytes));
    }
}

void Runner::interruptForTimeout() {
    timedOutRun_ = true;
    // The timeout is handled here, at the deadline the timer was set for:
    // its signal, coming after the line below, would drop the line with
    // what the terminal has not taken yet.
    if (timer_) timer_->stop();
    if (interrupt_) {
        interrupt_();
    } else {
        RepeatInterrupt(engine_.pid());
    }
    // Dropped as after the key, before the line is shown (which flushes
    // what waits for standard output); the statement had not finished.
    dropping();
    settleNotice(false);
    ToStderr("zbl: the statement ran longer than the timeout; zbl interrupts it\n");
}

void Runner::flushStdout() {
    if (outError_ != 0) return;
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outError_ = ErrnoOr(EIO);
    noteWait(start);
}

namespace {

// An output line held for its end at most; a longer one is printed as it
// comes (without the naming of locations, which are short lines).
constexpr std::size_t kLongestHeldLine = 65536;

}  // namespace

bool Runner::showText(const Event& ev) {
    if (!text_.open) {
        // The error mark, if any, was written before the text: it is waiting,
        // and so is every diagnostic written before the text.
        engine_.drain();
        takeDiagnostics(ev.at);
        ToStderr(repeats_.flush());
        text_ = OpenText{};
        text_.open = true;
        text_.at = ev.at;
        // An unmarked text with an error location line is taken for an error
        // too, when it came in one piece.
        const bool marked = diagnostics_.isError(ev.at);
        errorCode_ = marked ? diagnostics_.errorCode() : 0;
        text_.error = marked || (!ev.partial && !ev.chunked && zblclient::LooksLikeError(ev.text));
    }
    text_.open = ev.partial;
    if (text_.error) {
        const std::size_t room = kMaxErrorText - text_.held.size();
        text_.held.append(ev.text, 0, std::min(room, ev.text.size()));
        text_.dropped += ev.text.size() - std::min(room, ev.text.size());
        if (!ev.partial) showErrorText();
        return true;
    }
    if (dropping()) {
        // The statement was interrupted: its output is let go as it comes.
        if (!text_.held.empty() || !ev.text.empty()) sayDropped();
        text_.held.clear();
        return false;
    }
    text_.held += ev.text;
    std::size_t cut = text_.held.size();
    if (ev.partial) {
        // Whole lines go out; a line too long to wait for goes as it is,
        // but for the carriage returns at its end, which a line feed may drop.
        const std::size_t nl = text_.held.rfind('\n');
        cut = nl != std::string::npos                ? nl + 1
              : text_.held.size() > kLongestHeldLine ? text_.held.find_last_not_of('\r') + 1
                                                     : 0;
    }
    if (cut > 0) {
        showOutput(locations_.name(ForReading(std::string_view(text_.held).substr(0, cut))));
        text_.held.erase(0, cut);
    }
    return false;
}

void Runner::showErrorText() {
    // The statement ended with this error: it finished unless the error is
    // the interrupt's (an error of its own that came first stays).
    settleNotice(errorCode_ != 0 && errorCode_ != kEngineInterruptError);
    takeDiagnostics(text_.at);
    std::string text = locations_.name(ForReading(text_.held));
    text.erase(0, text.size() - WithoutLeadingBlankLines(text).size());
    if (!text.empty() && text.back() != '\n') text += '\n';
    const ErrorContext context{std::move(calledVariables_), errorLine(text),
                               [this](std::string_view n) { return locations_.defines(n); }};
    calledVariables_.clear();
    std::string shown = FoldFrames(text) + hints_.hint(text, context);
    if (text_.dropped > 0)
        shown += "zbl: the error text goes on for " + std::to_string(text_.dropped) +
                 " more bytes, not shown\n";
    ToStderr(shown);
    text_ = OpenText{};
}

std::string_view Runner::errorLine(std::string_view errorText) const {
    // The location as named for the person: "in NAME line: N", perhaps with
    // the procedure after it.
    constexpr std::string_view kLine = " line: ";
    constexpr std::string_view kProcedure = " (procedure ";
    for (std::string_view line : TextLines(errorText)) {
        if (line.starts_with("in ")) line.remove_prefix(3);
        // In a procedure: the line of its definition, which may have come
        // with an earlier text.
        if (const std::size_t p = line.find(kProcedure);
            p != std::string_view::npos && line.ends_with(")")) {
            const std::string_view head = line.substr(0, p);
            const std::size_t at = head.rfind(kLine);
            if (at == std::string_view::npos) continue;
            const std::string_view num = head.substr(at + kLine.size());
            int n = 0;
            const auto r = std::from_chars(num.data(), num.data() + num.size(), n);
            if (r.ec != std::errc() || r.ptr != num.data() + num.size()) continue;
            const std::string_view name =
                line.substr(p + kProcedure.size(), line.size() - p - kProcedure.size() - 1);
            return locations_.procedureLine(name, head.substr(0, at), n);
        }
        if (!line.starts_with(sentName_) || !line.substr(sentName_.size()).starts_with(" line: "))
            continue;
        line.remove_prefix(sentName_.size() + 7);
        int n = 0;
        const auto r = std::from_chars(line.data(), line.data() + line.size(), n);
        if (r.ec != std::errc() || (r.ptr != line.data() + line.size() && *r.ptr != ' ')) continue;
        const int index = n - sentFirstLine_;
        if (index < 0) return {};
        std::string_view text = sent_;
        for (int i = 0; i < index; ++i) {
            const std::size_t nl = text.find('\n');
            if (nl == std::string_view::npos) return {};
            text.remove_prefix(nl + 1);
        }
        return text.substr(0, text.find('\n'));
    }
    return {};
}

void Runner::showEvent(const Event& ev) {
    if (ev.kind == Event::Kind::Command) settleNotice(false);
    // A run of repeated diagnostics ends before what is shown, not at an
    // event that shows nothing (status texts without -v arrive between them).
    if (ev.kind == Event::Kind::Command || options_.verbose) ToStderr(repeats_.flush());
    if (ev.kind == Event::Kind::Command) {
        toStdout(Readable(ev));
    }
    if (options_.verbose) ToStderr("zbl: " + ev.describe() + "\n");
}

bool Runner::startRun(std::string_view text, const std::string& name, int firstLine, Outcome& out) {
    locations_.sent(text, name, firstLine);
    sent_ = text;
    sentName_ = name;
    sentFirstLine_ = firstLine;
    calledVariables_.clear();
    text_ = OpenText{};
    dropping_ = false;
    saidDropped_ = false;
    noticeOwed_ = false;
    afterTimeout_ = false;
    timedOutRun_ = false;
    column_ = 0;
    longestLine_ = 0;
    behind_ = false;
    deadlinePassed = 0;
    if (engine_.sendScript(text)) {
        // On a terminal, the run's end drops output there at once.
        if (options_.terminalOutput) {
            if (const auto at = engine_.runDeadline()) {
                if (!timer_) timer_ = std::make_unique<DeadlineTimer>();
                deadline_ = *at;
                timer_->start(deadline_);
            }
        }
        return true;
    }
    // An engine that stops reading is ending, or will not answer: either
    // way the caller waits a little for its end, then ends it.
    out.ending = engine_.inputLost() ? Outcome::Ending::EngineEnded : Outcome::Ending::Failed;
    out.unread = engine_.inputLost();
    out.failure = engine_.lastError();
    failed_ = out.ending == Outcome::Ending::Failed;
    return false;
}

void Runner::finishRun(Outcome& out) {
    StopRepeatingInterrupt();
    if (timer_) timer_->stop();
    // A run ended at the timeout has its output cut there as well.
    if (timer_ && deadlinePassed != 0) dropping();
    if (text_.open) {
        // The text was cut off (a timeout, the engine's end): what came shows.
        if (text_.error) {
            showErrorText();
        } else {
            showOutput(locations_.name(ForReading(text_.held)));
        }
        text_ = OpenText{};
    }
    // Ended without its answer (a failure, the engine's end): not finished.
    settleNotice(out.ending == Outcome::Ending::Done);
    flushStdout();
    if (outError_ != 0 && out.ending != Outcome::Ending::Failed) {
        out.ending = Outcome::Ending::Failed;
        out.failure = std::string("cannot write standard output: ") + std::strerror(outError_);
    }
    failed_ = failed_ || out.ending == Outcome::Ending::Failed;
    engine_.drain();
    takeDiagnostics(UINT64_MAX, true);
    sent_ = {};  // the caller's text is not kept past the run
}

Outcome Runner::run(std::string_view text, const std::string& name, int firstLine) {
    Outcome out;
    if (!startRun(text, name, firstLine, out)) return out;
    Event ev;
    bool interrupted = false;
    for (;;) {
        const bool got = engine_.next(ev);
        if (!got && engine_.timedOut() && options_.interruptOnTimeout && !interrupted &&
            engine_.pid() > 0 && engine_.resume(kInterruptAnswerMs)) {
            // The statement stops with its "Interrupted" error; the session stays.
            interrupted = true;
            interruptForTimeout();
            continue;
        }
        if (!got) {
            // Output cut off inside a message is the engine's end (a signal,
            // most often), not a stream that breaks the protocol.
            const bool broken =
                engine_.timedOut() || (!engine_.failure().empty() && !engine_.outputCutOff());
            out.ending = broken ? Outcome::Ending::Failed : Outcome::Ending::EngineEnded;
            out.unread = !broken && engine_.inputUnread();
            out.failure = engine_.timedOut() ? engine_.lastError() : engine_.failure();
            break;
        }
        if (ev.kind == Event::Kind::Done) break;
        if (ev.kind == Event::Kind::Bare) {
            // Not a command: the rest of the stream cannot be decoded.
            out.ending = Outcome::Ending::Failed;
            out.failure = "the engine sent " + std::to_string(ev.code) +
                          ", which is no command of the protocol";
            break;
        }
        out.output = true;
        // The diagnostics placed before this event were read with its bytes
        // at the latest (Engine::setStderrSink): they go first.
        takeDiagnostics(ev.at);
        if (ev.kind == Event::Kind::Text) {
            if (showText(ev)) out.error = true;
        } else {
            showEvent(ev);
        }
        takeDiagnostics(engine_.decodedBytes());
        // Output waits in the buffer only while more is already here.
        if (engine_.unreadBytes() == 0) flushStdout();
        if (outError_ != 0) break;
    }
    finishRun(out);
    return out;
}

void Runner::finish(bool force) {
    const bool quiet = options_.quiet;
    options_.quiet = quiet && !force;
    takeDiagnostics(UINT64_MAX, true);
    options_.quiet = quiet;
}

}  // namespace zblcli
