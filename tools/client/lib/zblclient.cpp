#include "zblclient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zblclient {

namespace {

// The exit code of a wait status: 128 + the signal for a signal's end.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// How often a wait for the engine's pipes looks whether the engine has ended.
constexpr int kExitCheckMs = 200;

// Moves a close-on-exec descriptor to a number above 2 (fd becomes -1 when
// that fails).
bool LiftAboveStandard(int& fd) {
    if (fd > 2) return true;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    return moved >= 0;
}

// Four close-on-exec pipes: the child's standard input, output and error,
// and one on which it reports why it could not run the engine (it closes on
// a successful exec); false (nothing left open) when one cannot be made.
// With a standard descriptor of ours closed, a pipe end takes its number;
// the child's dup2 onto it would then keep close-on-exec, or another end
// would overwrite it: every end is moved above 2.
bool OpenPipes(int (&ends)[8]) {
    auto closeAll = [&ends] {
        for (int& fd : ends) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    };
    for (std::ptrdiff_t k = 0; k < 4; ++k) {
        if (pipe2(ends + 2 * k, O_CLOEXEC) != 0) {
            closeAll();
            return false;
        }
    }
    for (int& fd : ends) {
        if (!LiftAboveStandard(fd)) {
            closeAll();
            return false;
        }
    }
    return true;
}

// Our environment without the variables the options unset or set, then
// those they set.
std::vector<std::string> ChildEnvironment(const EngineOptions& opt) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        const std::string_view key = kv.substr(0, kv.find('='));
        bool drop = false;
        for (const auto& u : opt.unsetEnv) drop = drop || key == u;
        for (const auto& s : opt.setEnv) drop = drop || key == s.first;
        if (!drop) env.emplace_back(kv);
    }
    for (const auto& s : opt.setEnv) env.push_back(s.first + "=" + s.second);
    return env;
}

// The null-terminated list of the words, for execve; the words must outlive it.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> list;
    list.reserve(words.size() + 1);
    for (std::string& w : words) list.push_back(w.data());
    list.push_back(nullptr);
    return list;
}

// The child's side of the start: sets up the pipes, the signals and the
// working folder, then runs the engine. Only async-signal-safe calls here.
// What failed and its errno go to the parent through whyWrite.
[[noreturn]] void RunChild(const EngineOptions& opt, const int pipes[4], char** argv, char** envp) {
    const int inRead = pipes[0], outWrite = pipes[1], errWrite = pipes[2], whyWrite = pipes[3];
    auto failed = [whyWrite](int stage) {
        const int report[2] = {stage, errno};
        (void)!write(whyWrite, report, sizeof report);
        _exit(127);
    };
    signal(SIGPIPE, SIG_DFL);
    // The interrupt is blocked here (from before the fork, see start) and
    // the engine unblocks it once its handler is in place. The client
    // decides what interrupts the engine (Ctrl-C, --timeout), so an
    // interrupt ignored where the client was started (a job in the
    // background) is not ignored there, unless keepIgnoredInterrupt.
    if (!opt.keepIgnoredInterrupt) signal(SIGINT, SIG_DFL);
    if (opt.ownProcessGroup) setpgid(0, 0);
    if (dup2(inRead, 0) < 0 || dup2(outWrite, 1) < 0 || dup2(errWrite, 2) < 0) failed(0);
    if (!opt.workDir.empty() && chdir(opt.workDir.c_str()) != 0) failed(1);
    execve(opt.path.c_str(), argv, envp);
    failed(2);
    _exit(127);
}

// The message for a start the child reported as failed at report[0] (0
// pipes, 1 working folder, 2 exec) with errno report[1].
std::string StartFailure(const EngineOptions& opt, const int report[2]) {
    static const char* const kStage[] = {"cannot set up the pipes of ",
                                         "cannot enter the working directory of ", "cannot start "};
    // A directory cannot be run; the system says only "Permission denied".
    const std::string seen =
        opt.workDir.empty() || opt.path.starts_with('/') ? opt.path : opt.workDir + "/" + opt.path;
    struct stat st {};
    const bool directory = report[0] == 2 && report[1] == EACCES && stat(seen.c_str(), &st) == 0 &&
                           S_ISDIR(st.st_mode);
    return std::string(kStage[report[0] >= 0 && report[0] <= 2 ? report[0] : 2]) + opt.path + ": " +
           (directory ? "it is a directory" : std::strerror(report[1]));
}

}  // namespace

// ---- engine process ----

Engine::Engine()
    : decoder_([this] { return fill(); }, [this](const std::string& a) { sendWire(a); }) {}

Engine::~Engine() {
    if (pid_ > 0) {
        closeInput();
        wait();
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

bool Engine::start(const EngineOptions& options) {
    opt_ = options;
    decoder_.setTextPieces(opt_.textPieces);
    // A write to an engine that has gone must fail with EPIPE, not kill us.
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    if (old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

    int ends[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    if (!OpenPipes(ends)) return lastError_ = "pipe failed", false;
    const int inRead = ends[0], inWrite = ends[1], outRead = ends[2], outWrite = ends[3];
    const int errRead = ends[4], errWrite = ends[5], whyRead = ends[6], whyWrite = ends[7];

    // Everything the child needs is built before fork: after it, the child
    // only calls async-signal-safe functions.
    std::vector<std::string> argStore{opt_.path};
    for (const auto& a : opt_.args) argStore.push_back(a);
    std::vector<char*> argv = Pointers(argStore);
    std::vector<std::string> envStore = ChildEnvironment(opt_);
    std::vector<char*> envp = Pointers(envStore);

    // The engine starts with the interrupt blocked, from before the fork:
    // the child inherits the blocked mask, so no moment of it can die of an
    // interrupt meant for the engine it becomes; one sent during the start
    // waits for the engine's handler. The parent takes its own mask back at
    // once.
    sigset_t interrupt;
    sigset_t before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &before);
    const pid_t pid = fork();
    if (pid != 0) sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        for (int fd : ends) close(fd);
        return lastError_ = "fork failed", false;
    }
    if (pid == 0) {
        const int pipes[4] = {inRead, outWrite, errWrite, whyWrite};
        RunChild(opt_, pipes, argv.data(), envp.data());
    }
    // Both sides set the group, so it is in place whichever runs first.
    if (opt_.ownProcessGroup) setpgid(pid, pid);
    for (int fd : {inRead, outWrite, errWrite, whyWrite}) close(fd);
    int report[2] = {0, 0};
    ssize_t got = 0;
    while ((got = read(whyRead, report, sizeof report)) < 0 && errno == EINTR) {
    }
    close(whyRead);
    if (got == static_cast<ssize_t>(sizeof report)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (int fd : {inWrite, outRead, errRead}) close(fd);
        lastError_ = StartFailure(opt_, report);
        return false;
    }
    pid_ = pid;
    in_ = inWrite;
    out_ = outRead;
    err_ = errRead;
    for (int fd : {in_, out_, err_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool Engine::inputUnread() const {
    if (inputLost_ || !pendingIn_.empty()) return true;
    int queued = 0;
    return in_ >= 0 && ioctl(in_, FIONREAD, &queued) == 0 && queued > 0;
}

void Engine::loseInput(const std::string& why) {
    inputLost_ = true;
    lastError_ = "the engine stopped reading its input (" + why + ")";
}

bool Engine::engineGone() {
    if (gone_ || pid_ <= 0) return gone_;
    siginfo_t info{};
    // WNOWAIT: the process stays to be reaped by wait() with its status.
    const int r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    gone_ = (r == 0 && info.si_pid == pid_) || (r < 0 && errno == ECHILD);
    return gone_;
}

bool Engine::pump(int timeoutMs, Reading reading) {
    pollfd fds[3];
    int n = 0;
    int iOut = -1, iErr = -1, iIn = -1;
    // Without keepRaw, a full read-ahead leaves the engine's output in its
    // pipe: the engine waits until the client has consumed some.
    const bool full = !opt_.keepRaw && decoder_.unread() >= kReadAhead;
    if (out_ >= 0 && !(reading == Reading::Ahead && full)) {
        iOut = n;
        fds[n++] = {out_, POLLIN, 0};
    }
    if (err_ >= 0) {
        iErr = n;
        fds[n++] = {err_, POLLIN, 0};
    }
    // The input is watched even with nothing to send: an engine that closes
    // it is seen at once (POLLERR), not after the timeout.
    if (in_ >= 0) {
        iIn = n;
        fds[n++] = {in_, static_cast<short>(pendingIn_.empty() ? 0 : POLLOUT), 0};
    }
    if (n == 0) return false;
    // The wait goes in slices, each ending with a look at the engine
    // process: once it has ended, what its pipes hold is all it wrote, and a
    // pipe still open past that is held by a process it left behind.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const bool wasGone = gone_ || inputLost_;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int slice =
            wasGone ? 0 : static_cast<int>(std::clamp<long long>(left, 0, kExitCheckMs));
        const int r = poll(fds, static_cast<nfds_t>(n), slice);
        if (r < 0) return errno == EINTR;
        if (r > 0) break;
        if (wasGone) {
            // Nothing more is waiting: the output ends here.
            bool closed = false;
            for (const int i : {iOut, iErr}) {
                if (i < 0) continue;
                int& fd = i == iOut ? out_ : err_;
                close(fd);
                fd = -1;
                closed = true;
            }
            return closed;
        }
        // A look without waiting (drain) asks nothing of the process.
        if (left <= 0) return false;
        if (!engineGone() && left <= slice) return false;
    }
    if (iOut >= 0 && fds[iOut].revents) {
        readOutput(reading);
        // The engine writes out its output before each diagnostic: read
        // after the output, standard error holds every diagnostic written
        // before what was read, though it was empty at the poll.
        readStderr();
    } else if (iErr >= 0 && fds[iErr].revents) {
        readStderr();
    }
    if (iIn >= 0 && fds[iIn].revents != 0) serveInput();
    return true;
}

void Engine::serveInput() {
    if (pendingIn_.empty()) {
        // No reader is left. Bytes still in the pipe never reach the engine:
        // it cannot answer what they held.
        int queued = 0;
        if (ioctl(in_, FIONREAD, &queued) == 0 && queued > 0) loseInput("it closed it");
        close(in_);
        in_ = -1;
        return;
    }
    const ssize_t w = write(in_, pendingIn_.data(), pendingIn_.size());
    if (w > 0) {
        pendingIn_.erase(0, static_cast<std::size_t>(w));
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        // The engine has closed its input; what is pending cannot go.
        loseInput(std::strerror(errno));
        pendingIn_.clear();
        close(in_);
        in_ = -1;
    }
}

namespace {

// Reads what is waiting on fd into buf; closes fd (sets it to -1) at the end
// of the stream or on a dead pipe. Returns the bytes read, 0 when none.
std::size_t ReadPiece(int& fd, char* buf, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buf, size);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return 0;
        close(fd);
        fd = -1;
        return 0;
    }
}

constexpr std::size_t kPiece = 65536;

}  // namespace

void Engine::readOutput(Reading reading) {
    char buf[kPiece];
    bool first = true;
    while (out_ >= 0) {
        const bool held = !opt_.keepRaw && decoder_.unread() >= kReadAhead;
        if (held && reading == Reading::Ahead) return;
        if (held && reading == Reading::Need && !first) return;
        first = false;
        const std::size_t got = ReadPiece(out_, buf, sizeof buf);
        if (got == 0) return;
        if (opt_.keepRaw) raw_.append(buf, got);
        std::string plain;
        unstuff_.feed(buf, got, plain);
        if (held && reading == Reading::All) {
            discarded_ += plain.size();  // the end is near: counted, not kept
        } else {
            decoder_.append(plain);
            received_ += plain.size();
        }
        if (unstuff_.invalidEscapes() > 0) {
            // The engine escapes four byte values only: anything else is not
            // its output, and nothing after it can be trusted.
            decoder_.fail("undefined escape code in the engine's output");
        }
    }
}

void Engine::readStderr() {
    char buf[kPiece];
    while (err_ >= 0) {
        const std::size_t got = ReadPiece(err_, buf, sizeof buf);
        if (got == 0) return;
        if (stderrSink_) {
            stderrSink_(std::string_view(buf, got));
        } else {
            stderr_.append(buf, got);
        }
    }
}

bool Engine::flushInput() {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(opt_.timeoutMs);
    while (!pendingIn_.empty() && in_ >= 0) {
        const std::size_t before = pendingIn_.size();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Output is read past the read-ahead here: an engine blocked on its
        // full output would never take the input.
        if (left <= 0 || !pump(static_cast<int>(left), Reading::Need)) {
            if (gone_) {
                // The engine has ended; a process it left holds its input.
                loseInput("it has ended");
                pendingIn_.clear();
                close(in_);
                in_ = -1;
                return false;
            }
            timedOut_ = true;
            lastError_ = "timeout writing to the engine";
            return false;
        }
        if (pendingIn_.size() != before)
            deadline = Clock::now() + std::chrono::milliseconds(opt_.timeoutMs);
    }
    return pendingIn_.empty() && !inputLost_;
}

bool Engine::fill() {
    if (timedOut_) return false;
    using Clock = std::chrono::steady_clock;
    const int waitMs = nextWaitMs_ > 0 ? std::min(nextWaitMs_, opt_.timeoutMs) : opt_.timeoutMs;
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Inside a text output, the wait ends at the latest at the text's deadline.
    const bool textBound = decoder_.inText() && textStarted() <= deadline;
    if (textBound) deadline = textDeadline_;
    // Between messages, the wait ends at the latest at the end of the script
    // text's run (inside one, the message is awaited whole).
    const bool answerBound =
        answerTimed_ && decoder_.unread() == 0 && !textBound && answerDeadline_ < deadline;
    if (answerBound) deadline = answerDeadline_;
    const std::size_t before = decoder_.unread();
    while (out_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !pump(static_cast<int>(left), Reading::Need)) {
            timedOut_ = true;
            answerExpired_ = answerBound;
            // The end of the script text's run can fall inside this wait:
            // an engine that has sent output of the run meanwhile was
            // running the statement, as next() says of one past its end.
            const bool talking = answerBound && received_ > receivedAtScript_;
            lastError_ = textBound ? "timeout waiting for the end of a text output"
                         : talking ? "timeout waiting for the end of the statement"
                                   : "timeout waiting for the engine";
            return false;
        }
        if (!decoder_.failure().empty()) return false;
        if (decoder_.unread() != before) return true;
    }
    return decoder_.unread() != before;
}

bool Engine::sendWire(std::string_view stuffed) {
    if (in_ < 0) {
        // Closed by the engine, not by closeInput(): what is sent now is lost.
        if (!inputClosed_ && !inputLost_) loseInput("it closed it");
        if (inputClosed_) lastError_ = "the engine's input is closed";
        return false;
    }
    pendingIn_.append(stuffed.data(), stuffed.size());
    return flushInput();
}

bool Engine::sendScript(std::string_view text) {
    receivedAtScript_ = received_;
    answerTimed_ = opt_.timeAnswers;
    answerExpired_ = false;
    answerDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.timeoutMs);
    return sendWire(WireWriter().token(code::kScript).counted(text).bytes());
}

void Engine::closeInput() {
    inputClosed_ = true;
    flushInput();
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

void Engine::drain() {
    // Bounded: an engine that keeps writing does not hold the caller here.
    for (int round = 0; round < 64 && pump(0); ++round) {
    }
}

bool Engine::answerArrived() {
    drain();
    // The look starts at the next event: inside a text handed over in pieces
    // it would not start at a message.
    if (decoder_.inText()) return false;
    // A decoder of its own over a copy of the bytes: the events stay unread
    // for collect(), and a message not yet whole ends the look.
    Decoder look([] { return false; }, [](const std::string&) {});
    look.setTextPieces(true);
    look.append(decoder_.undecoded());
    Event ev;
    while (look.next(ev))
        if (ev.kind == Event::Kind::Done) return true;
    return false;
}

void Engine::setDialogHandler(DialogHandler h) {
    decoder_.setDialogHandler([this, h = std::move(h)](const Event& ev) {
        const auto asked = std::chrono::steady_clock::now();
        std::string answer = h(ev);
        // The time a person takes to answer is no time of the statement.
        answerDeadline_ += std::chrono::steady_clock::now() - asked;
        return answer;
    });
}

bool Engine::next(Event& ev) {
    using Clock = std::chrono::steady_clock;
    if (answerTimed_ && !timedOut_ && Clock::now() >= answerDeadline_) {
        // The script text runs past the timeout, whatever it sends; here
        // the stream stands between events (or the pieces of a text, whose
        // end is what is missing then).
        timedOut_ = true;
        answerExpired_ = true;
        lastError_ = decoder_.inText() ? "timeout waiting for the end of a text output"
                                       : "timeout waiting for the end of the statement";
        return false;
    }
    if (decoder_.inText() && !timedOut_ && Clock::now() >= textStarted()) {
        // The bytes of the text keep coming, but its end does not.
        timedOut_ = true;
        lastError_ = "timeout waiting for the end of a text output";
        return false;
    }
    const bool got = decoder_.next(ev);
    if (decoder_.inText()) {
        textStarted();
    } else {
        textTimed_ = false;
    }
    if (got && ev.kind == Event::Kind::Done) {
        nextWaitMs_ = 0;  // the answer came
        answerTimed_ = false;
    }
    return got;
}

std::chrono::steady_clock::time_point Engine::textStarted() {
    if (!textTimed_) {
        textTimed_ = true;
        textDeadline_ =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.timeoutMs);
    }
    return textDeadline_;
}

bool Engine::resume(int waitMs) {
    // A run past its end leaves the stream between events, also with bytes
    // read ahead.
    if (!timedOut_ || !decoder_.failure().empty() || (decoder_.unread() > 0 && !answerExpired_))
        return false;
    timedOut_ = false;
    nextWaitMs_ = std::max(waitMs, 1);
    if (answerExpired_) {
        answerExpired_ = false;
        answerDeadline_ = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(waitMs, opt_.timeoutMs));
    }
    if (decoder_.inText()) {
        textTimed_ = true;
        textDeadline_ = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::min(nextWaitMs_, opt_.timeoutMs));
    }
    return true;
}

Transcript Engine::collect() {
    Transcript t;
    Event ev;
    while (decoder_.next(ev)) {
        t.events.push_back(ev);
        if (ev.kind == Event::Kind::Done) {
            t.completed = true;
            break;
        }
    }
    if (!t.completed) {
        t.failure = decoder_.failure();
        if (timedOut_) t.failure = lastError_;
        t.ended = out_ < 0 && !timedOut_;
    }
    MarkError(t);
    return t;
}

Transcript Engine::run(std::string_view script) {
    if (!sendScript(script)) {
        Transcript t;
        t.failure = lastError_;
        return t;
    }
    return collect();
}

std::optional<std::string> Engine::fetchText(std::string_view name) {
    // The blank script text after the request marks the end of the reply.
    if (!sendWire(WireWriter()
                      .token(code::kSendData)
                      .string(name)
                      .token(code::kScript)
                      .counted(" ")
                      .bytes()))
        return std::nullopt;
    std::int32_t first = 0;
    if (!decoder_.peek(first)) return std::nullopt;
    std::optional<std::string> text;
    if (first == code::kTextChunk || first == code::kTextLast) {
        text.emplace();
        Event ev;
        while (decoder_.next(ev)) {
            if (ev.kind != Event::Kind::Text) return std::nullopt;
            *text += ev.text;
            if (ev.code == code::kTextLast) break;
        }
    } else {
        std::string marker;
        if (!decoder_.string(marker)) return std::nullopt;
    }
    const Transcript rest = collect();
    if (!rest.completed) return std::nullopt;
    return text;
}

std::optional<FloatMatrix> Engine::fetchFloats(std::string_view name) {
    if (!sendWire(WireWriter().token(code::kSendDouble).string(name).bytes())) return std::nullopt;
    std::int32_t k = 0;
    if (!decoder_.token(k) || k != 8) return std::nullopt;
    FloatMatrix m;
    bool allZero = true;
    for (int i = 0; i < 8; ++i) {
        std::int32_t e = 0;
        if (!decoder_.token(e)) return std::nullopt;
        m.extents.push_back(e);
        allZero = allZero && e == 0;
    }
    if (!allZero && !decoder_.floats(m.values)) return std::nullopt;
    return m;
}

bool Engine::storeText(std::string_view name, std::string_view table) {
    return sendWire(WireWriter().token(code::kGetData).string(name).string(table).bytes());
}

std::int32_t Engine::storeFloats(std::string_view name, const std::vector<std::int32_t>& dims,
                                 const std::vector<std::int32_t>& extents,
                                 const std::vector<float>& values) {
    if (!sendWire(WireWriter()
                      .token(code::kGetDouble)
                      .string(name)
                      .longs(dims)
                      .longs(extents)
                      .floats(values)
                      .bytes()))
        return 0;
    std::int32_t answer = 0;
    if (!decoder_.token(answer)) return 0;
    return answer;
}

int Engine::wait() {
    return wait(opt_.timeoutMs);
}

int Engine::wait(int limitMs) {
    if (pid_ <= 0) return exitCode_;
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::min(limitMs, opt_.timeoutMs));
    int status = 0;
    for (;;) {
        // Keep reading, so that an engine writing on exit is not blocked.
        if (out_ >= 0 || err_ >= 0) pump(10, Reading::All);
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return exitCode_ = -1;
        }
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            timedOut_ = true;
            killed_ = true;
            lastError_ = "the engine did not end";
            return exitCode_ = -1;
        }
        if (out_ < 0 && err_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Collect what is still buffered in the pipes.
    while ((out_ >= 0 || err_ >= 0) && pump(0, Reading::All)) {
    }
    pid_ = -1;
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return exitCode_ = ExitCode(status);
}

int Engine::terminate() {
    if (pid_ > 0) {
        // An engine that has ended already keeps its own status.
        killed_ = !engineGone();
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        exitCode_ = ExitCode(status);
    }
    for (int* fd : {&in_, &out_, &err_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    pendingIn_.clear();
    return exitCode_;
}

}  // namespace zblclient
