#include "interactive.h"

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "interruptrepeat.h"
#include "statements.h"

namespace zblcli {

namespace {

// The terminal's modes as the session found them, put back whenever zbl
// leaves the terminal: at every end of zbl (also by a signal) and while it
// is stopped. The line editor sets its own modes while it reads, and the
// session keeps NOFLSH while a statement runs (see LineEditor).
termios foundModes{};
bool haveFoundModes = false;

// True when zbl may set the terminal's modes now: it is in the terminal's
// foreground, or the terminal is not its controlling terminal (zbl started
// in a session of its own, setsid: no job control decides who has it). A
// job in the background leaves the terminal to the one in front.
// Async-signal-safe; errno is kept.
bool MaySetModes() {
    const int saved = errno;
    const pid_t front = tcgetpgrp(STDIN_FILENO);
    const bool may = front == getpgrp() || (front < 0 && errno == ENOTTY);
    errno = saved;
    return may;
}

// Puts the found modes back, where zbl may (MaySetModes). Async-signal-safe.
void GiveBackTerminal() {
    if (haveFoundModes && MaySetModes()) tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
}

// The suspend key (Ctrl-Z) at a prompt. The signal ends the wait for a key;
// so the handler only notes it, and the reader of typed bytes stops the
// session for real and goes on with the same line (see GetTypedChar).
volatile std::sig_atomic_t suspendPressed = 0;
volatile std::sig_atomic_t continued = 0;
// The suspend key is ignored (zbl was started so): it does nothing.
bool suspendIgnored = false;

void OnSuspend(int) {
    suspendPressed = 1;
}

void OnContinue(int) {
    continued = 1;
}

constexpr char kCannotSuspend[] =
    "zbl: Ctrl-Z cannot suspend zbl here (no job control); the session goes on\n";

// Clears the note of a continue and has OnContinue make it, keeping the old
// handler in *old for the caller to put back (usable inside a handler).
void WatchContinue(struct sigaction* old) {
    struct sigaction cont {};
    cont.sa_handler = OnContinue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    continued = 0;
    sigaction(SIGCONT, &cont, old);
}

// Stops zbl as the suspend key does by default, the terminal in the modes
// zbl found it in. Where no shell does job control (the process group is
// orphaned), the system discards the stop: then the session goes on, and
// says so. out is the terminal the editor writes to.
void Suspend(std::FILE* out) {
    GiveBackTerminal();
    struct sigaction oldCont {};
    WatchContinue(&oldCont);
    struct sigaction stop {};
    struct sigaction oldStop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &oldStop);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &oldStop, nullptr);
    sigaction(SIGCONT, &oldCont, nullptr);
    std::fputc('\n', out);
    std::fflush(out);
    if (continued == 0) std::fputs(kCannotSuspend, stderr);
}

// Holds the given signals back for its life; each one that came meanwhile
// is handled as it ends. before() is the mask it found, for a wait that lets
// them in again (ppoll). errno is kept across the release.
class HeldSignals {
  public:
    explicit HeldSignals(std::initializer_list<int> signals) {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : signals) sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() {
        const int saved = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t& before() const { return before_; }

  private:
    sigset_t before_{};
};

// The interrupt key, noted by the session's handler (below) in every case:
// it ends the line editor's read.
volatile std::sig_atomic_t interruptPressed = 0;

// A resized window, and a continue after a stop from outside (SIGSTOP),
// while the editor reads: it takes the new width, or its modes and the line
// again (whoever had the terminal meanwhile may have set other modes).
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t resumed = 0;

void OnResize(int) {
    resized = 1;
}

void OnResume(int) {
    resumed = 1;
}

// Typed bytes that form no character of the locale travel through the line
// editor as these wide characters (lone surrogates, which no decoded
// character is), and come out as the bytes again.
constexpr wchar_t kByteEscape = 0xDC00;

bool IsEscapedByte(wchar_t c) {
    return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF;
}

// The typed text the terminal holds while it reads whole lines (as it does
// while a statement runs), line ends included: the system's line buffer
// less the place its line end takes when it is full.
constexpr std::size_t kWholeLineBytes = 4096;

constexpr char kLineTooLong[] =
    "zbl: a line typed while a statement ran reached the 4095 bytes that the terminal "
    "keeps of a line then, and may have been cut; it was not run (type or paste it at "
    "the prompt)\n";

// Decodes the bytes typed on the terminal into the line editor's wide
// characters: a character of the locale as such, any other byte escaped.
class TypedBytes {
  public:
    // One character for the editor: 1, 0 at the end of input, -1 when a
    // signal of the session ended the read, kOtherSignal when another
    // signal met it (a resized window, a continued job: the line goes on).
    static constexpr int kOtherSignal = -2;
    int next(wchar_t* out) {
        for (;;) {
            if (!ready_.empty()) {
                *out = ready_.front();
                ready_.pop_front();
                return 1;
            }
            if (endAhead_ && pending_.empty()) {
                endAhead_ = false;
                return 0;
            }
            const int waited = WaitForByte();
            if (waited != 1) return waited;
            unsigned char b = 0;
            ssize_t n = 0;
            {
                // The keys are held from the look at their flags over the
                // read: the interrupt's handler empties the input, and one
                // that came between the wait and the read would leave the
                // read waiting for a byte that is gone (the line typed with
                // the key, and the next, were lost).
                const HeldSignals keys({SIGINT, SIGTSTP});
                if (interruptPressed != 0 || suspendPressed != 0) return -1;
                n = read(STDIN_FILENO, &b, 1);
            }
            if (n < 0 && errno == EINTR && interruptPressed == 0 && suspendPressed == 0)
                return kOtherSignal;
            if (n <= 0) {
                if (n < 0 || pending_.empty()) return static_cast<int>(n);
                escapeFirst();  // an unfinished character at the end of input
                continue;
            }
            if (skipLine_) {
                skipLine_ = b != '\n' && b != '\r';
                continue;
            }
            pending_ += static_cast<char>(b);
            decode();
        }
    }

    // Takes what was typed ahead while the terminal read whole lines (as it
    // does while a statement runs): the lines, and an end of input (Ctrl-D)
    // typed after them, which the editor's modes would lose (the session
    // went on). Called before the editor takes the terminal. A line the
    // terminal may have cut is refused (see takeTypedLine). keyByKey: the
    // editor sets the terminal's modes when it reads (see
    // takeUnfinishedLine).
    void takeTypedAhead(bool keyByKey) {
        termios modes{};
        if (endAhead_ || tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & ICANON) == 0)
            return;
        for (;;) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            char bytes[kWholeLineBytes + 1];
            ssize_t n = 0;
            {
                // As in next: the interrupt's handler empties the input.
                const HeldSignals keys({SIGINT, SIGTSTP});
                if (interruptPressed != 0 || suspendPressed != 0) break;
                n = read(STDIN_FILENO, bytes, sizeof bytes);
            }
            if (n < 0) break;
            if (n == 0) {
                endAhead_ = true;
                break;
            }
            // A read of whole lines gives one line at most, or the part of
            // one that the end-of-input key sent on.
            takeTypedLine(std::string_view(bytes, static_cast<std::size_t>(n)));
        }
        if (!endAhead_ && keyByKey) takeUnfinishedLine(modes);
        // Text the end-of-input key sent without a line end stays the start
        // of the line the editor reads.
        if (!line_.empty()) {
            pending_ += line_;
            line_.clear();
            decode();
        }
    }
    // Takes every byte typed that waits in the input now, without waiting
    // (before zbl stops: the keys typed before the suspend key are zbl's,
    // and come back with the line after the continue, never to the shell).
    void takeWaiting() {
        for (;;) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
            char bytes[4096];
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0) {
                if (n == 0) endAhead_ = true;
                return;
            }
            pending_.append(bytes, static_cast<std::size_t>(n));
            decode();
        }
    }
    // Drops what was typed ahead (the interrupt key at a prompt).
    void clear() {
        ready_.clear();
        pending_.clear();
        line_.clear();
        endAhead_ = false;
        skipLine_ = false;
    }
    // True when bytes typed ahead wait to be read: here, or in the input.
    bool waiting() const {
        if (!ready_.empty() || !pending_.empty()) return true;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    // Lines typed ahead that were refused since the last look, and the
    // count set back to 0.
    int takeRefused() { return std::exchange(refused_, 0); }

  private:
    // Takes the line that the terminal holds unfinished (being typed or
    // pasted as the statement ended): the terminal reads key by key from
    // here on, without echo, until the editor sets its own modes (which
    // give the found ones back at its end), so that no line typed from now
    // on is cut. One that has reached kWholeLineBytes may have lost bytes
    // while the terminal read whole lines, and the rest of it would follow
    // the gap: it is refused, with the rest of it up to its line end.
    void takeUnfinishedLine(const termios& whole) {
        termios keys = whole;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        if (!MaySetModes() || tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return;
        for (;;) {
            char bytes[4096];
            ssize_t n = 0;
            {
                const HeldSignals held({SIGINT, SIGTSTP});
                pollfd p{STDIN_FILENO, POLLIN, 0};
                if (interruptPressed != 0 || suspendPressed != 0 || poll(&p, 1, 0) <= 0) break;
                n = read(STDIN_FILENO, bytes, sizeof bytes);
            }
            if (n <= 0) break;
            line_.append(bytes, static_cast<std::size_t>(n));
        }
        if (line_.size() < kWholeLineBytes - 1) return;
        ++refused_;
        const std::size_t end = line_.find_first_of("\r\n");
        skipLine_ = end == std::string::npos;
        line_.erase(0, end == std::string::npos ? line_.size() : end + 1);
    }

    // Takes bytes of a line typed while the terminal read whole lines. The
    // terminal holds kWholeLineBytes of typed text (line ends among them)
    // then: a line that has reached that length alone may have lost its
    // rest, and the part would run as if whole. Such a line is refused and
    // counted; the others go to the editor as typed.
    void takeTypedLine(std::string_view bytes) {
        line_.append(bytes);
        if (line_.back() != '\n') return;
        if (line_.size() >= kWholeLineBytes) {
            ++refused_;
        } else {
            pending_ += line_;
            decode();
        }
        line_.clear();
    }

    // 1 once a byte (or the end of input) can be read; -1 when a key of the
    // session was pressed, also one pressed outside a read, while the editor
    // wrote its echo to a stopped terminal (Ctrl-S): that key ends this line
    // at once, since a key only noted would drop the next line typed instead;
    // kOtherSignal when another signal met the wait. The keys are blocked
    // from the look at their flags until ppoll waits, so none falls between.
    static int WaitForByte() {
        const HeldSignals keys({SIGINT, SIGTSTP});
        if (interruptPressed != 0 || suspendPressed != 0) return -1;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int r = ppoll(&p, 1, nullptr, &keys.before());
        const bool signalled = r < 0 && errno == EINTR;
        return !signalled ? 1 : interruptPressed != 0 || suspendPressed != 0 ? -1 : kOtherSignal;
    }
    void escapeFirst() {
        ready_.push_back(kByteEscape + static_cast<unsigned char>(pending_[0]));
        pending_.erase(0, 1);
    }
    // Moves the characters complete in pending_ to ready_; an unfinished one
    // waits for its next byte.
    void decode() {
        while (!pending_.empty()) {
            wchar_t c = 0;
            std::mbstate_t state{};
            const std::size_t n = std::mbrtowc(&c, pending_.data(), pending_.size(), &state);
            if (n == static_cast<std::size_t>(-2)) return;
            if (n == static_cast<std::size_t>(-1) || IsEscapedByte(c)) {
                escapeFirst();
                continue;
            }
            ready_.push_back(c);
            pending_.erase(0, n == 0 ? 1 : n);
        }
    }

    std::string pending_;
    std::deque<wchar_t> ready_;
    bool endAhead_ = false;  // an end of input typed ahead, after what is here
    std::string line_;       // a line typed ahead, not yet whole
    int refused_ = 0;
    bool skipLine_ = false;  // the rest of a refused line is still to come
};

TypedBytes typed;

// The next typed character for the line editor. The suspend key stops zbl
// here, in the middle of the line: the terminal gets the modes zbl found
// back for the shell, and after the continue the editor's modes and the
// prompt with the line typed so far, which goes on being edited.
int GetTypedChar(EditLine* editor, wchar_t* out) {
    for (;;) {
        const int n = typed.next(out);
        if (n == TypedBytes::kOtherSignal) {
            if (resized != 0) {
                resized = 0;
                el_resize(editor);
            }
            if (resumed != 0) {
                resumed = 0;
                el_wset(editor, EL_PREP_TERM, 0);
                el_wset(editor, EL_PREP_TERM, 1);
                el_wset(editor, EL_REFRESH);
            }
            continue;
        }
        if (n >= 0 || suspendPressed == 0 || interruptPressed != 0) return n;
        suspendPressed = 0;
        if (suspendIgnored) continue;
        std::FILE* terminal = stdout;
        el_wget(editor, EL_GETFP, 1, &terminal);
        typed.takeWaiting();
        el_wset(editor, EL_PREP_TERM, 0);
        Suspend(terminal);
        el_wset(editor, EL_PREP_TERM, 1);
        el_wset(editor, EL_REFRESH);
    }
}

// The line editor's wide text as the bytes that were typed.
std::string TypedText(const wchar_t* text, std::size_t size) {
    std::string out;
    std::mbstate_t state{};
    char buf[MB_LEN_MAX];
    for (std::size_t i = 0; i < size; ++i) {
        if (IsEscapedByte(text[i])) {
            out += static_cast<char>(text[i] - kByteEscape);
            continue;
        }
        const std::size_t n = std::wcrtomb(buf, text[i], &state);
        if (n != static_cast<std::size_t>(-1)) out.append(buf, n);
    }
    return out;
}

// The character type of the environment's locale, so that the line editor
// decodes and shows what is typed as the terminal encodes it; in the plain
// C locale, UTF-8 (of which ASCII is part), as terminals mostly speak it.
// Bytes that are no character pass through the editor either way.
void TakeLocaleForTyping() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0 &&
        std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale(LC_CTYPE, "C");
}

// A prompt (a dialog's field label among them) as the editor shows it:
// decoded in the locale, where a byte that is no character shows as \xHH
// instead of being lost.
std::wstring PromptText(const std::string& prompt) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < prompt.size();) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, prompt.data() + i, prompt.size() - i, &state);
        if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            const auto b = static_cast<unsigned char>(prompt[i]);
            out += L"\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        out += c;
        i += n;
    }
    return out;
}

// The terminal of standard input, open for writing: where standard output
// is not a terminal (redirected to a file or a pipe), the prompt and the
// echo of what is typed go there. The editor takes the terminal's modes
// only from one that it writes to; without, it would neither edit nor let
// the terminal's keys work. Null when it cannot be opened.
std::FILE* OpenTypingTerminal() {
    int fd = -1;
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    } else if (const char* name = ttyname(STDIN_FILENO); name != nullptr) {
        fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    std::FILE* terminal = fdopen(fd, "w");
    if (terminal == nullptr) close(fd);
    return terminal;
}

// The line editor with the session's history, made at its first use.
class LineEditor {
  public:
    LineEditor() {
        TakeLocaleForTyping();
        history_ = history_winit();
        HistEventW ev;
        history_w(history_, &ev, H_SETSIZE, INT_MAX);
        if (!isatty(STDOUT_FILENO)) terminal_ = OpenTypingTerminal();
        out_ = terminal_ != nullptr ? terminal_ : stdout;
        editor_ = el_init("zbl", stdin, out_, stderr);
        el_wset(editor_, EL_EDITOR, L"emacs");
        // The editor's own handling of signals stays off: it sends each one
        // on to zbl's whole process group, so that SIGTERM or SIGHUP to zbl
        // would end the shell beside it too. zbl handles those it reads
        // through (ReadLine) and those that end it (TerminalKeeper).
        el_wset(editor_, EL_SIGNAL, 0);
        el_wset(editor_, EL_HIST, history_w, history_);
        el_wset(editor_, EL_PROMPT, &LineEditor::Prompt);
        el_wset(editor_, EL_GETCFN, &GetTypedChar);
        el_wset(editor_, EL_BIND, L"^R", L"em-inc-search-prev", nullptr);
        el_source(editor_, nullptr);  // the user's ~/.editrc
        // The interrupt key leaves the terminal's output queue alone (the
        // kernel would throw away the report of an interrupted statement
        // that the terminal has not shown yet); zbl drops what it must
        // itself. The modes the editor found come back at its end. Only on
        // a terminal that the editor writes to, whose modes it read: else
        // it would set modes of its own making.
        termios modes{};
        if (isatty(fileno(out_)) && tcgetattr(STDIN_FILENO, &modes) == 0) {
            el_wset(editor_, EL_SETTY, L"-d", L"+noflsh", nullptr);
            el_wset(editor_, EL_SETTY, L"-x", L"+noflsh", nullptr);
        }
    }
    ~LineEditor() {
        el_end(editor_);
        history_wend(history_);
        if (terminal_ != nullptr) std::fclose(terminal_);
    }
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // The terminal that the prompt and the echo go to; null when the editor
    // writes to none.
    std::FILE* terminal() const { return isatty(fileno(out_)) ? out_ : nullptr; }

    // One line with its line end taken off; nullopt at the end of input or
    // when a signal ended the read.
    std::optional<std::string> read(const std::string& prompt) {
        if (ended_) return std::nullopt;
        prompt_ = PromptText(prompt);
        int count = 0;
        const wchar_t* line = el_wgets(editor_, &count);
        std::wstring text;
        if (line == nullptr || count <= 0) {
            // The end of input after text without its line end (typed ahead,
            // then Ctrl-D twice): that text is the last line, and the end
            // comes at the next read. A signal that ended the read leaves
            // the line to its caller (the interrupt drops it).
            const LineInfoW* info = el_wline(editor_);
            if (interruptPressed != 0 || info == nullptr || info->lastchar <= info->buffer)
                return std::nullopt;
            text.assign(info->buffer, info->lastchar);
            ended_ = true;
            std::fputc('\n', out_);  // the line of its prompt ends
            std::fflush(out_);
        } else {
            text.assign(line, static_cast<std::size_t>(count));
        }
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
        if (text.find_first_not_of(L" \t") != std::wstring::npos) {
            HistEventW ev;
            history_w(history_, &ev, H_ENTER, text.c_str());
        }
        return TypedText(text.data(), text.size());
    }

  private:
    static wchar_t* Prompt(EditLine*) { return prompt_.data(); }

    static inline std::wstring prompt_;
    EditLine* editor_ = nullptr;
    HistoryW* history_ = nullptr;
    std::FILE* terminal_ = nullptr;  // opened by OpenTypingTerminal
    std::FILE* out_ = nullptr;       // what the editor writes to
    bool ended_ = false;             // the input has ended
};

// The session's line editor, made at the first prompt; its end gives the
// terminal back the modes it found (TerminalKeeper ends it).
std::unique_ptr<LineEditor> lineEditor;

// The interrupt key: while a statement runs it is passed on to the engine
// (which stops the statement with its "Interrupted" error and keeps every
// variable); at the prompt it only tells the loop to drop the line.
volatile std::sig_atomic_t runningEngine = 0;  // the engine's pid while a statement runs
volatile std::sig_atomic_t interruptedAtPrompt = 0;
// The key was pressed while the statement ran: a dialog of it has ended.
volatile std::sig_atomic_t interruptedStatement = 0;

// One line from the terminal without its line end (entered into the
// history when not blank); nullopt at the end of input.
// The line ReadLine read last was typed ahead: its bytes waited when the
// editor began to read it (see QuietTypingAhead).
bool lineTypedAhead = false;

std::optional<std::string> ReadLine(const std::string& prompt) {
    if (!lineEditor) lineEditor = std::make_unique<LineEditor>();
    std::fflush(stdout);
    std::fflush(stderr);
    suspendPressed = 0;
    // The key pressed at the prompt before the editor reads (while the
    // editor is made for the first prompt, reading ~/.editrc, or while
    // output is flushed) ends this line at once, as one pressed during the
    // read: cleared here, it would drop the next line typed instead. The
    // key is held back from the look at the flag to its reset.
    {
        const HeldSignals key({SIGINT});
        interruptPressed = runningEngine == 0 && interruptedAtPrompt != 0 ? 1 : 0;
    }
    struct sigaction act {};
    struct sigaction old {};
    act.sa_handler = OnSuspend;
    sigemptyset(&act.sa_mask);
    sigaction(SIGTSTP, nullptr, &old);
    suspendIgnored = old.sa_handler == SIG_IGN;
    if (!suspendIgnored) sigaction(SIGTSTP, &act, nullptr);
    // A resized window and a continue end the wait for a key, for the
    // editor to take them (GetTypedChar).
    resized = 0;
    resumed = 0;
    struct sigaction watch {};
    struct sigaction oldResize {};
    struct sigaction oldResume {};
    sigemptyset(&watch.sa_mask);
    watch.sa_handler = OnResize;
    sigaction(SIGWINCH, &watch, &oldResize);
    watch.sa_handler = OnResume;
    sigaction(SIGCONT, &watch, &oldResume);
    typed.takeTypedAhead(lineEditor->terminal() != nullptr);
    for (int n = typed.takeRefused(); n > 0; --n) std::fputs(kLineTooLong, stderr);
    std::fflush(stderr);
    lineTypedAhead = typed.waiting();
    std::optional<std::string> line = lineEditor->read(prompt);
    sigaction(SIGCONT, &oldResume, nullptr);
    sigaction(SIGWINCH, &oldResize, nullptr);
    sigaction(SIGTSTP, &old, nullptr);
    // The suspend key pressed after the line's end, while the editor gave
    // the terminal back, found the prompt's handler: zbl stops now, and the
    // line runs after the continue (it was lost, and the statement ran
    // unsuspended). From here on the key finds the statement's handler.
    if (line && suspendPressed != 0 && !suspendIgnored) {
        suspendPressed = 0;
        std::FILE* terminal = lineEditor->terminal();
        Suspend(terminal != nullptr ? terminal : stdout);
    }
    // The editor's own writes are unchecked; one that a signal cut short
    // must not be taken for a broken output at the next statement.
    std::clearerr(stdout);
    return line;
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Standard output is a terminal: output of an interrupted statement that
// has not reached it is dropped (Runner::dropOutputOnInterrupt).
volatile std::sig_atomic_t dropOnInterrupt = 0;

// Interrupts the running statement: the key's handler and a statement past
// the timeout (Runner::interruptWith) both come here.
void InterruptStatement(pid_t engine) {
    const int saved = errno;
    const bool first = interruptedStatement == 0;
    interruptedStatement = 1;
    // Repeated until the answer: one that reaches the engine before it has
    // read the statement is dropped (an engine stopped from outside is
    // continued, so that it answers too).
    RepeatInterrupt(engine);
    // What the terminal has not taken goes at once: a write of zbl
    // waiting on a full terminal goes on, to find the interrupt. A second
    // press leaves what came since (the line that says so, the error).
    if (dropOnInterrupt != 0 && first) tcflush(STDOUT_FILENO, TCOFLUSH);
    errno = saved;
}

void OnInterrupt(int) {
    interruptPressed = 1;
    // What was typed ahead goes, as it did before the session kept the
    // terminal's NOFLSH mode.
    const int saved = errno;
    tcflush(STDIN_FILENO, TCIFLUSH);
    errno = saved;
    const pid_t engine = runningEngine;
    if (engine > 0) {
        InterruptStatement(engine);
    } else {
        interruptedAtPrompt = 1;
    }
}

// Catches the interrupt signal for the life of the session; the old handler
// comes back at the end. With SA_RESTART: a read or write of zbl that the
// signal meets (a write blocked on a slow terminal, most often) goes on, and
// is never taken for a failure. The line editor's read still ends: its wait
// for a key (ppoll) ends at any signal, and the key is noted.
class InterruptKey {
  public:
    InterruptKey() {
        struct sigaction act {};
        act.sa_handler = OnInterrupt;
        act.sa_flags = SA_RESTART;
        sigemptyset(&act.sa_mask);
        sigaction(SIGINT, &act, &old_);
    }
    ~InterruptKey() {
        runningEngine = 0;
        sigaction(SIGINT, &old_, nullptr);
    }
    InterruptKey(const InterruptKey&) = delete;
    InterruptKey& operator=(const InterruptKey&) = delete;

  private:
    struct sigaction old_ {};
};

// Sets the terminal's NOFLSH mode again (see LineEditor) after the shell
// had the terminal, while zbl is in its foreground; the line editor does
// so itself at the next prompt.
void KeepNoFlush() {
    termios modes{};
    if (!MaySetModes() || tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & NOFLSH) != 0)
        return;
    modes.c_lflag |= NOFLSH;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// The suspend key while a statement runs: the engine, in a process group
// of its own which the key does not reach, stops with zbl and goes on with
// it. The handler stops the engine's group, then zbl as the key does by
// default; once continued (or when the system discards the stop: no job
// control), it continues the engine.
void OnSuspendWhileRunning(int) {
    const int saved = errno;
    const pid_t engine = runningEngine;
    auto signalEngine = [engine](int sig) {
        if (engine > 0 && kill(-engine, sig) != 0) kill(engine, sig);
    };
    signalEngine(SIGSTOP);
    struct sigaction oldCont {};
    WatchContinue(&oldCont);
    struct sigaction byDefault {};
    struct sigaction mine {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &mine);
    sigset_t key;
    sigemptyset(&key);
    sigaddset(&key, SIGTSTP);
    GiveBackTerminal();  // the shell gets the terminal as zbl found it
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &key, nullptr);  // zbl stops here
    sigprocmask(SIG_BLOCK, &key, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    sigaction(SIGCONT, &oldCont, nullptr);
    signalEngine(SIGCONT);
    KeepNoFlush();
    // No job control: the system discarded the stop, as at the prompt.
    if (continued == 0) (void)!write(STDERR_FILENO, kCannotSuspend, sizeof kCannotSuspend - 1);
    errno = saved;
}

// Catches the suspend key for the run of one statement, unless zbl was
// started to ignore it; the old handler comes back at the end.
class SuspendKey {
  public:
    SuspendKey() {
        sigaction(SIGTSTP, nullptr, &old_);
        if (old_.sa_handler == SIG_IGN) return;
        struct sigaction act {};
        act.sa_handler = OnSuspendWhileRunning;
        act.sa_flags = SA_RESTART;
        sigemptyset(&act.sa_mask);
        sigaction(SIGTSTP, &act, nullptr);
    }
    ~SuspendKey() { sigaction(SIGTSTP, &old_, nullptr); }
    SuspendKey(const SuspendKey&) = delete;
    SuspendKey& operator=(const SuspendKey&) = delete;

  private:
    struct sigaction old_ {};
};

// Ends the line of the prompt on the terminal that shows it.
void EndPromptLine() {
    if (std::FILE* terminal = lineEditor ? lineEditor->terminal() : nullptr) {
        std::fputc('\n', terminal);
        std::fflush(terminal);
    }
}

// The session's engine, for a signal that ends zbl; 0 outside a session.
volatile std::sig_atomic_t sessionEngine = 0;

// The signals whose default action is other than the end of the process:
// it ignores them (SIGCHLD, SIGURG, SIGWINCH), continues (SIGCONT) or stops
// (SIGSTOP and the job control stops); SIGKILL cannot be caught. Every other
// signal from 1 to SIGRTMAX ends zbl by default, a fault (SIGSEGV, SIGABRT)
// as a signal sent with kill.
constexpr int kNotEnding[] = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU,
                              SIGCONT, SIGCHLD, SIGURG,  SIGWINCH};

bool EndsByDefault(int sig) {
    for (const int s : kNotEnding)
        if (s == sig) return false;
    return true;
}

// A signal that ends zbl: the terminal gets the modes zbl found back, the
// engine ends (with whatever it started), and zbl ends by the same signal,
// so that its parent sees why. The signal goes to no other process: those
// beside zbl (the shell that runs it) go on.
void OnEndingSignal(int sig) {
    GiveBackTerminal();
    if (const pid_t engine = sessionEngine; engine > 0) {
        if (kill(-engine, SIGKILL) != 0) kill(engine, SIGKILL);
        while (waitpid(engine, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    RaiseWithDefault(sig);
}

// Holds the terminal for the session's life: notes its modes as found,
// catches every signal that would end zbl by default (OnEndingSignal), and
// at the end has the line editor give back the modes it found, then puts
// back those found here, whatever came between. A signal zbl was started to
// ignore (nohup) stays ignored, and one that zbl has a handler for already
// keeps it: the interrupt key's, and the timers' (their handlers pass a
// signal that no timer sent to OnEndingSignal, see ForeignTimerSignal). The
// signals the C library keeps for itself (between SIGRTMAX of the kernel's
// numbering and the library's SIGRTMIN) cannot be caught.
class TerminalKeeper {
  public:
    explicit TerminalKeeper(pid_t engine) : old_(static_cast<std::size_t>(SIGRTMAX) + 1) {
        haveFoundModes = tcgetattr(STDIN_FILENO, &foundModes) == 0;
        sessionEngine = engine;
        struct sigaction act {};
        act.sa_handler = OnEndingSignal;
        sigfillset(&act.sa_mask);
        for (int sig = 1; sig <= SIGRTMAX; ++sig) {
            if (!EndsByDefault(sig) || sigaction(sig, nullptr, &old_[sig]) != 0 ||
                old_[sig].sa_handler != SIG_DFL)
                continue;
            caught_[sig] = sigaction(sig, &act, nullptr) == 0;
        }
        OnForeignTimerSignal(OnEndingSignal);
    }
    ~TerminalKeeper() {
        lineEditor.reset();
        GiveBackTerminal();
        OnForeignTimerSignal(nullptr);
        for (int sig = 1; sig <= SIGRTMAX; ++sig)
            if (caught_[sig]) sigaction(sig, &old_[sig], nullptr);
        sessionEngine = 0;
        haveFoundModes = false;
    }
    TerminalKeeper(const TerminalKeeper&) = delete;
    TerminalKeeper& operator=(const TerminalKeeper&) = delete;

  private:
    std::vector<struct sigaction> old_;
    std::bitset<_NSIG> caught_;
};

// While a statement whose line was typed ahead runs, the terminal does not
// echo: its prompt came back with the line already on it, so the next line
// is typed as at a prompt, and the editor shows it when it reads it (echoed
// by the terminal too, it showed twice). Only the echo is put back after.
class QuietTypingAhead {
  public:
    explicit QuietTypingAhead(bool typedAhead) {
        termios modes{};
        if (!typedAhead || !MaySetModes() || tcgetattr(STDIN_FILENO, &modes) != 0 ||
            (modes.c_lflag & ECHO) == 0)
            return;
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet_ = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
    }
    ~QuietTypingAhead() {
        termios modes{};
        if (!quiet_ || !MaySetModes() || tcgetattr(STDIN_FILENO, &modes) != 0) return;
        modes.c_lflag |= ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    QuietTypingAhead(const QuietTypingAhead&) = delete;
    QuietTypingAhead& operator=(const QuietTypingAhead&) = delete;

  private:
    bool quiet_ = false;
};

}  // namespace

Answers TerminalAnswers() {
    Answers a;
    a.read = ReadLine;
    a.echo = false;  // the terminal shows what was typed
    // The interrupt key ends a dialog as it ends its statement: the engine
    // stops waiting for the answer, and no line typed after it is taken
    // for one.
    a.interrupted = [] { return interruptedStatement != 0; };
    return a;
}

int RunInteractive(Runner& runner, pid_t engine, const std::string& name,
                   std::optional<std::size_t>& endedAt) {
    const TerminalKeeper terminal(engine);
    const InterruptKey key;
    if (isatty(STDOUT_FILENO)) {
        dropOnInterrupt = 1;
        runner.dropOutputOnInterrupt([] { return interruptedStatement != 0; });
    }
    runner.interruptWith([engine] { InterruptStatement(engine); });
    StatementReader reader;
    int status = 0;
    for (;;) {
        interruptedAtPrompt = 0;
        const std::optional<std::string> line = ReadLine(reader.empty() ? kPrompt : kMorePrompt);
        if (interruptedAtPrompt != 0) {
            // The line, any unfinished statement and what was typed ahead
            // are dropped: a new prompt.
            EndPromptLine();
            reader.take();
            typed.clear();
            continue;
        }
        // At the end of input an unfinished statement still goes: the engine
        // says what is wrong with it.
        if (!line) EndPromptLine();
        if (line ? !reader.add(*line) : reader.empty()) {
            if (!line) break;
            continue;
        }
        const int first = reader.firstLine();
        const std::string text = reader.take();
        if (IsBlank(text)) {
            if (!line) break;
            continue;
        }
        interruptedStatement = 0;
        runningEngine = engine;
        Outcome out;
        {
            const SuspendKey suspend;
            const QuietTypingAhead quiet(lineTypedAhead);
            out = runner.run(text, name, first);
        }
        runningEngine = 0;
        if (out.error) status = 1;
        if (out.ending != Outcome::Ending::Done) {
            endedAt = 0;
            if (out.ending == Outcome::Ending::Failed) {
                std::fprintf(stderr, "zbl: %s\n", out.failure.c_str());
                return 2;
            }
            break;
        }
        if (!line) break;
    }
    return status;
}

}  // namespace zblcli
