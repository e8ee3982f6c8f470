// The terminal after an interactive session: whatever of standard output and
// error is redirected (a file, a pipe, /dev/null), and however the session
// ends (quit, Ctrl-D, Ctrl-C, Ctrl-Z, --timeout, its engine killed, SIGTERM,
// SIGHUP, Ctrl-\), zbl leaves the terminal in exactly the modes it found
// it in, and the keys work during the session. A signal that ends zbl ends
// its engine too, and no process beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "terminal.h"

namespace {

using namespace zble2e;

// The terminal's modes, compared whole: every flag word, every control
// character and both speeds. Empty when equal, else what differs.
std::string ModesDiffer(const termios& was, const termios& is) {
    std::ostringstream d;
    auto flags = [&d](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b) d << name << " " << std::hex << a << " -> " << b << std::dec << "; ";
    };
    flags("c_iflag", was.c_iflag, is.c_iflag);
    flags("c_oflag", was.c_oflag, is.c_oflag);
    flags("c_cflag", was.c_cflag, is.c_cflag);
    flags("c_lflag", was.c_lflag, is.c_lflag);
    if (was.c_line != is.c_line) d << "c_line; ";
    for (int i = 0; i < NCCS; ++i)
        if (was.c_cc[i] != is.c_cc[i])
            d << "c_cc[" << i << "] " << +was.c_cc[i] << " -> " << +is.c_cc[i] << "; ";
    if (cfgetispeed(&was) != cfgetispeed(&is)) d << "input speed; ";
    if (cfgetospeed(&was) != cfgetospeed(&is)) d << "output speed; ";
    return d.str();
}

// Where standard output or error goes. Output: where standard output goes
// (2>&1).
enum class To { Terminal, File, Pipe, Null, Output };

struct Layout {
    const char* shell;  // the command line as typed at a shell
    To out;
    To err;
};

// A procedure that counts to n: minutes of work for a large n.
constexpr const char* kSpin[] = {"proc () = spin(n)", "  i = 0", "  while (i < n)",
                                 "    i = i + 1",     "  endo",  "endp"};

// zbl on a pseudo-terminal as a job of a shell, or as a command of
// sh -c "zbl; echo after $?" (shell): in a new session whose controlling
// terminal the pseudo-terminal is, standard output and error as the layout
// says. What comes on the terminal is read as it comes; the destructor kills
// what is left.
class Job {
  public:
    // ownSession: zbl in a session of its own (setsid -w zbl typed at a
    // shell), whose controlling terminal the pseudo-terminal is not.
    Job(const std::string& dir, const Layout& layout, const std::vector<std::string>& args,
        bool shell = false, bool ownSession = false)
        : dir_(dir) {
        // Jobs may start in several threads at once: no fork of another
        // takes this terminal along before it is closed on exec.
        std::unique_lock<std::mutex> forking(ForkLock());
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        for (const int fd : {master_, slave_}) fcntl(fd, F_SETFD, FD_CLOEXEC);
        forking.unlock();
        tcgetattr(slave_, &found_);
        const std::string engine = EnginePath();
        const std::string zbl = engine.substr(0, engine.rfind('/')) + "/zbl";
        // Only this job's output is in the files (shown()).
        for (const char* name : {"/out.txt", "/err.txt"}) unlink((dir + name).c_str());
        std::vector<std::string> words{zbl};
        words.insert(words.end(), args.begin(), args.end());
        int out = Target(layout.out, dir + "/out.txt", outPipe_);
        int err = layout.err == To::Output ? out : Target(layout.err, dir + "/err.txt", errPipe_);
        if (out < 0 || err < 0) return;
        std::string command;
        for (const std::string& w : words) command += "'" + w + "' ";
        command += "; echo \"after $?\"";
        std::vector<char*> argv;
        const char* shellWords[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        forking.lock();
        leader_ = fork();
        if (leader_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "dumb", 1);
#if defined(ZBL_SANITIZED_PROGRAMS)
            // The sanitizer's runtime takes SIGSEGV, SIGBUS, SIGFPE and
            // SIGILL for its own report unless told not to: the rows send
            // them to zbl itself.
            setenv("ASAN_OPTIONS",
                   "detect_leaks=1:abort_on_error=1:handle_segv=0:handle_sigbus=0:"
                   "handle_sigfpe=0:handle_sigill=0",
                   1);
#endif
            // Ctrl-\ ends zbl with a core dump where the limit allows one:
            // none here.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // Every signal at its default and let through, as a shell
            // starts a command (the test's own may differ).
            for (int sig = 1; sig <= SIGRTMAX; ++sig) signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (ownSession) {
                RunInOwnSession();
            } else if (!shell) {
                Terminal::RunAsJob(slave_);
            }
            if (dup2(slave_, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
            if (shell) {
                execv(shellWords[0], const_cast<char**>(shellWords));
            } else {
                execv(zbl.c_str(), argv.data());
            }
            _exit(127);
        }
        forking.unlock();
        if (out != slave_) close(out);
        if (err != slave_ && err != out) close(err);
    }
    ~Job() {
        // zbl and its engine while the job runs; an engine left behind by a
        // zbl that has ended (a process group of its own, so no process
        // that took its number since).
        if (leader_ > 0) {
            for (const pid_t pid : {engine(), zbl_, leader_})
                if (pid > 0) kill(pid, SIGKILL);
            waitpid(leader_, nullptr, 0);
        } else if (engine_ > 0 && getpgid(engine_) == engine_) {
            kill(engine_, SIGKILL);
        }
        for (const int fd : {master_, slave_, outPipe_, errPipe_})
            if (fd >= 0) close(fd);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    bool ok() const {
        return leader_ > 0;
    }
    const termios& found() const {
        return found_;
    }
    termios modes() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    // zbl and its engine; 0 until there is one.
    pid_t zbl() {
        if (zbl_ <= 0) zbl_ = Terminal::ChildOf(leader_);
        return zbl_;
    }
    pid_t engine() {
        if (engine_ <= 0 && zbl() > 0) engine_ = Terminal::ChildOf(zbl_);
        return engine_;
    }

    // True while the line editor reads key by key (no ICANON), at a prompt.
    bool editing() const {
        return (modes().c_lflag & ICANON) == 0;
    }
    // Waits for a new prompt of zbl, read by the line editor.
    bool prompt() {
        const bool come = waitFor([this] { return Prompts() > prompts_ && editing(); });
        prompts_ = Prompts();
        return come;
    }
    // Types a line at the prompt, and waits for the next.
    bool type(const std::string& line) {
        press(line + "\n");
        return prompt();
    }
    void press(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Defines spin and starts spin(1000000000); true once it runs in the
    // engine (the editor has given the terminal back, the engine computes).
    // ticks: the clock ticks of the engine's CPU past the start to wait for
    // (30: the engine computes spin, not what followed the definition's
    // answer, which a slow build can still be doing while zbl reads the
    // line); 0 where zbl's side is what counts.
    bool startSpin(long ticks = 30) {
        for (const char* line : kSpin)
            if (!type(line)) return false;
        const long before = EngineTicks();
        press("spin(1000000000)\n");
        return waitFor([this, before, ticks] {
            return !editing() && Terminal::State(engine()) == 'R' &&
                   EngineTicks() >= before + ticks;
        });
    }
    // The engine's CPU time so far, in clock ticks (user and system).
    long EngineTicks() {
        std::ifstream stat("/proc/" + std::to_string(engine()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) stime = std::atol(field.c_str());
        }
        return utime + stime;
    }
    // Waits until pred() holds (true) or the hang limit passes, reading
    // what comes meanwhile.
    template <typename Pred>
    bool waitFor(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + kTerminalHangLimit;
        for (;;) {
            drain();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p[3] = {{master_, POLLIN, 0}, {outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
            poll(p, 3, 20);
        }
    }
    // Waits for the end of the job's first process (zbl, or the shell);
    // its exit status, 128 + the signal that ended it.
    int end() {
        int status = -1;
        const bool ended = waitFor([&] {
            int s = 0;
            if (waitpid(leader_, &s, WNOHANG) != leader_) return false;
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        });
        if (ended) leader_ = -1;
        drain();
        return status;
    }
    // All that came: on the terminal, in the files, through the pipes.
    std::string shown() const {
        std::string all = terminal_ + piped_;
        for (const char* name : {"/out.txt", "/err.txt"}) {
            std::ifstream f(dir_ + name);
            all += std::string(std::istreambuf_iterator<char>(f), {});
        }
        return all;
    }
    const std::string& terminal() const {
        return terminal_;
    }

  private:
    static std::mutex& ForkLock() {
        static std::mutex lock;
        return lock;
    }
    // In the child that becomes the session's leader: runs the rest (zbl) in
    // a new session without a controlling terminal, and ends with its
    // status, as setsid -w does.
    static void RunInOwnSession() {
        const pid_t child = fork();
        if (child < 0) _exit(127);
        if (child == 0) {
            setsid();
            return;
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // The descriptor for standard output or error; a pipe's reading end is
    // kept in readEnd.
    int Target(To to, const std::string& file, int& readEnd) {
        switch (to) {
            case To::Terminal:
                return slave_;
            case To::File:
                return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            case To::Null:
                return open("/dev/null", O_WRONLY | O_CLOEXEC);
            case To::Pipe: {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) != 0) return -1;
                readEnd = ends[0];
                fcntl(readEnd, F_SETFL, O_NONBLOCK);
                return ends[1];
            }
            case To::Output:
                break;
        }
        return -1;
    }
    void drain() {
        char buf[4096];
        for (pollfd p{master_, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            terminal_.append(buf, static_cast<std::size_t>(n));
        }
        for (const int fd : {outPipe_, errPipe_}) {
            for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
                piped_.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::size_t Prompts() const {
        std::size_t count = 0;
        for (const char* prompt : {"zbl> ", "...> "})
            for (std::size_t at = 0; (at = terminal_.find(prompt, at)) != std::string::npos; ++at)
                ++count;
        return count;
    }

    std::string dir_;
    termios found_{};
    int master_ = -1;
    int slave_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    pid_t leader_ = -1;
    pid_t zbl_ = -1;
    pid_t engine_ = -1;
    std::string terminal_;
    std::string piped_;
    std::size_t prompts_ = 0;
};

constexpr Layout kLayouts[] = {
    {.shell = "zbl", .out = To::Terminal, .err = To::Terminal},
    {.shell = "zbl > out.txt", .out = To::File, .err = To::Terminal},
    {.shell = "zbl | tee log", .out = To::Pipe, .err = To::Terminal},
    {.shell = "zbl 2> err.txt", .out = To::Terminal, .err = To::File},
    {.shell = "zbl > /dev/null 2>&1", .out = To::Null, .err = To::Output},
    {.shell = "zbl 2>&1 | tee log", .out = To::Pipe, .err = To::Output},
};

enum class Ending {
    Quit,          // quit typed at the prompt
    EndOfInput,    // Ctrl-D at the prompt
    Interrupt,     // Ctrl-C during a statement, then quit
    Suspend,       // Ctrl-Z at the prompt and during a statement, fg, then quit
    Timeout,       // a statement past --timeout, then quit
    EngineKilled,  // the engine killed during a statement
    SignalAtPrompt,
    SignalDuringStatement,
};

struct Way {
    const char* name;
    Ending ending;
    int signal = 0;             // the signal that ends zbl
    const char* key = nullptr;  // the key that sends it; kill() when null
    int status = 0;             // how zbl ends: its exit status, 128 + a signal
};

constexpr Way kWays[] = {
    {.name = "quit", .ending = Ending::Quit, .status = 0},
    {.name = "Ctrl-D", .ending = Ending::EndOfInput, .status = 0},
    {.name = "Ctrl-C during a statement, quit", .ending = Ending::Interrupt, .status = 1},
    {.name = "Ctrl-Z and fg at the prompt and during a statement, quit",
     .ending = Ending::Suspend,
     .status = 1},
    {.name = "--timeout during a statement, quit", .ending = Ending::Timeout, .status = 1},
    {.name = "the engine killed during a statement", .ending = Ending::EngineKilled, .status = 2},
    {.name = "SIGTERM at the prompt",
     .ending = Ending::SignalAtPrompt,
     .signal = SIGTERM,
     .status = 128 + SIGTERM},
    {.name = "SIGTERM during a statement",
     .ending = Ending::SignalDuringStatement,
     .signal = SIGTERM,
     .status = 128 + SIGTERM},
    {.name = "SIGHUP at the prompt",
     .ending = Ending::SignalAtPrompt,
     .signal = SIGHUP,
     .status = 128 + SIGHUP},
    {.name = "SIGHUP during a statement",
     .ending = Ending::SignalDuringStatement,
     .signal = SIGHUP,
     .status = 128 + SIGHUP},
    {.name = "Ctrl-\\ at the prompt",
     .ending = Ending::SignalAtPrompt,
     .signal = SIGQUIT,
     .key = "\x1c",
     .status = 128 + SIGQUIT},
    {.name = "Ctrl-\\ during a statement",
     .ending = Ending::SignalDuringStatement,
     .signal = SIGQUIT,
     .key = "\x1c",
     .status = 128 + SIGQUIT},
};

// Notes that the session did not come where it should, with the terminal's
// modes then (those of the editor at a prompt); false.
bool Stuck(Job& job, const char* what) {
    std::string processes;
    for (const pid_t pid : {job.zbl(), job.engine()}) {
        if (pid <= 0) continue;
        processes +=
            Terminal::Process(pid) + "CPU " + std::to_string(zble2e::EngineCpu(pid).total) + " s\n";
    }
    ADD_FAILURE() << what << "\n--- modes now, against those found: "
                  << ModesDiffer(job.found(), job.modes()) << "\n--- zbl and its engine:\n"
                  << processes << "--- on the terminal:\n"
                  << ::testing::PrintToString(job.terminal());
    return false;
}

// Ctrl-Z, then fg (as a shell continues its job): zbl stops with the
// terminal in the modes it found, and during a statement its engine stops
// with it.
bool SuspendAndContinue(Job& job, bool duringStatement) {
    const pid_t zbl = job.zbl();
    job.press("\x1a");
    if (!job.waitFor([&] { return Terminal::State(zbl) == 'T'; })) return Stuck(job, "no stop");
    if (duringStatement && !job.waitFor([&] { return Terminal::State(job.engine()) == 'T'; }))
        return Stuck(job, "the engine did not stop");
    EXPECT_EQ(ModesDiffer(job.found(), job.modes()), "") << "while stopped";
    kill(-zbl, SIGCONT);
    return true;
}

// Runs the session to its end in the given way, checking that the keys work
// on the way; false when it did not come there.
bool EndSession(Job& job, const Way& way) {
    if (!job.prompt()) return Stuck(job, "no first prompt");
    switch (way.ending) {
        case Ending::Quit:
            job.press("quit\n");
            return true;
        case Ending::EndOfInput:
            job.press("\x04");  // ends the session: the status tells
            return true;
        case Ending::Interrupt:
        case Ending::Timeout:
            if (!job.startSpin()) return Stuck(job, "spin did not start");
            if (way.ending == Ending::Interrupt) job.press("\x03");
            // The statement stops: the next prompt comes (it would take
            // minutes unstopped).
            if (!job.prompt()) return Stuck(job, "spin was not stopped");
            job.press("quit\n");
            return true;
        case Ending::Suspend:
            if (!SuspendAndContinue(job, false)) return false;
            if (!job.prompt()) return Stuck(job, "no prompt after fg");  // the line again
            if (!job.startSpin()) return Stuck(job, "spin did not start");
            if (!SuspendAndContinue(job, true)) return false;
            job.press("\x03");
            if (!job.prompt()) return Stuck(job, "spin was not stopped");
            job.press("quit\n");
            return true;
        case Ending::EngineKilled:
            if (!job.startSpin()) return Stuck(job, "spin did not start");
            kill(job.engine(), SIGKILL);
            return true;
        case Ending::SignalAtPrompt:
        case Ending::SignalDuringStatement:
            if (way.ending == Ending::SignalDuringStatement && !job.startSpin())
                return Stuck(job, "spin did not start");
            if (way.key != nullptr) {
                job.press(way.key);
            } else {
                kill(job.zbl(), way.signal);
            }
            return true;
    }
    return false;
}

// Every layout of standard output and error, times every way of ending:
// the terminal's modes after the session are those before it, and the keys
// and the end of input work during it. The engine ends with zbl.
TEST(ZblTerminalModes, EveryEndLeavesTheTerminalAsFound) {
    Session s;
    int rows = 0;
    for (const Layout& layout : kLayouts) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(layout.shell) + ", " + way.name);
            ++rows;
            std::vector<std::string> args;
            if (way.ending == Ending::Timeout) args = {"--timeout", "1"};
            Job job(s.dir(), layout, args);
            ASSERT_TRUE(job.ok());
            if (!job.waitFor([&] { return job.engine() > 0; })) {
                ADD_FAILURE() << "no engine";
                continue;
            }
            if (!EndSession(job, way)) continue;
            const int status = job.end();
            EXPECT_EQ(status, way.status) << job.shown();
            EXPECT_EQ(ModesDiffer(job.found(), job.modes()), "");
            EXPECT_EQ(Terminal::State(job.engine()), 0) << "the engine goes on after zbl";
            // The interrupt shows as the statement's error, wherever the
            // output goes.
            if ((way.ending == Ending::Interrupt || way.ending == Ending::Timeout) &&
                layout.out != To::Null) {
                EXPECT_NE(job.shown().find("Interrupted"), std::string::npos) << job.shown();
            }
        }
    }
    RecordProperty("rows", rows);
}

// SIGTERM or SIGHUP to zbl run by a shell without job control (sh -c): zbl
// ends by that signal, the shell sees so and goes on (the signal used to
// reach the whole process group, the shell with it), and the terminal is
// as found.
TEST(ZblTerminalModes, AnEndingSignalEndsZblAlone) {
    constexpr Layout kTerminal{
        .shell = "sh -c 'zbl; echo \"after $?\"'", .out = To::Terminal, .err = To::Terminal};
    struct Case {
        int signal;
        bool duringStatement;
        const char* after;  // what the shell says after zbl
    } cases[] = {
        {.signal = SIGTERM, .duringStatement = false, .after = "after 143"},
        {.signal = SIGTERM, .duringStatement = true, .after = "after 143"},
        {.signal = SIGHUP, .duringStatement = false, .after = "after 129"},
        {.signal = SIGHUP, .duringStatement = true, .after = "after 129"},
    };
    Session s;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.duringStatement ? " during a statement" : " at the prompt"));
        Job job(s.dir(), kTerminal, {}, /*shell=*/true);
        ASSERT_TRUE(job.ok());
        ASSERT_TRUE(job.prompt()) << job.terminal();
        if (c.duringStatement) {
            ASSERT_TRUE(job.startSpin()) << job.terminal();
        }
        const pid_t engine = job.engine();
        ASSERT_GT(engine, 0);
        kill(job.zbl(), c.signal);
        EXPECT_EQ(job.end(), 0) << job.terminal();  // the shell's own end
        EXPECT_NE(job.terminal().find(c.after), std::string::npos) << job.terminal();
        EXPECT_EQ(Terminal::State(engine), 0) << "the engine goes on after zbl";
        EXPECT_EQ(ModesDiffer(job.found(), job.modes()), "");
    }
}

// What a signal does to a process that has no handler for it: found by
// raising it in a child with the default in place.
enum class DefaultAction { Ends, Stops, Nothing };

DefaultAction DefaultOf(int sig) {
    const pid_t child = fork();
    if (child == 0) {
        signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return DefaultAction::Stops;
    }
    return WIFSIGNALED(status) ? DefaultAction::Ends : DefaultAction::Nothing;
}

// Every signal from 1 to SIGRTMAX whose default action ends a process,
// as the system has them, but SIGKILL (which nothing catches), those the
// C library keeps for itself (no program can catch them) and the two the
// session takes for its own: the interrupt key (SIGINT, which keeps the
// session) and SIGPIPE (ignored: a closed output is an error zbl reports).
std::vector<int> SignalsThatEnd() {
    std::vector<int> list;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        struct sigaction now {};
        if (sig == SIGKILL || sig == SIGINT || sig == SIGPIPE || sigaction(sig, nullptr, &now) != 0)
            continue;
        if (DefaultOf(sig) == DefaultAction::Ends) list.push_back(sig);
    }
    return list;
}

// When the signal comes.
enum class Moment { AtThePrompt, DuringAStatement, WhileStopped };

struct SignalRow {
    int signal;
    Moment moment;
    bool ownSession;  // setsid: the terminal is not zbl's controlling terminal
};

std::string Describe(const SignalRow& r) {
    const char* abbrev = sigabbrev_np(r.signal);
    std::string name = abbrev != nullptr ? std::string("SIG") + abbrev
                                         : "SIGRTMIN+" + std::to_string(r.signal - SIGRTMIN);
    const char* moments[] = {"at the prompt", "during a statement", "while stopped"};
    return name + " (" + std::to_string(r.signal) + ") " + moments[static_cast<int>(r.moment)] +
           (r.ownSession ? ", setsid" : ", controlling terminal");
}

// Runs one row: zbl ends by the signal, the terminal has the modes it had
// before zbl, and the engine is gone. While stopped: during a statement,
// by the suspend key on the controlling terminal (zbl and the engine stop)
// or by SIGSTOP where the terminal is not zbl's; the signal comes while it
// is stopped, then the continue, as a shell sends both.
void RunSignalRow(const std::string& dir, const SignalRow& r) {
    SCOPED_TRACE(Describe(r));
    constexpr Layout kTerminal{.shell = "zbl", .out = To::Terminal, .err = To::Terminal};
    Job job(dir, kTerminal, {}, false, r.ownSession);
    ASSERT_TRUE(job.ok());
    if (!job.prompt()) return (void)Stuck(job, "no first prompt");
    const pid_t engine = job.engine();
    ASSERT_GT(engine, 0);
    const pid_t zbl = job.zbl();
    if (r.moment != Moment::AtThePrompt) {
        // spin runs for minutes: it still runs when the signal comes.
        if (!job.startSpin(0)) return (void)Stuck(job, "spin did not start");
    }
    if (r.moment == Moment::WhileStopped) {
        if (r.ownSession) {
            kill(zbl, SIGSTOP);
        } else {
            job.press("\x1a");
        }
        if (!job.waitFor([&] { return Terminal::State(zbl) == 'T'; }))
            return (void)Stuck(job, "no stop");
    }
    kill(zbl, r.signal);
    if (r.moment == Moment::WhileStopped) kill(zbl, SIGCONT);
    EXPECT_EQ(job.end(), 128 + r.signal) << job.terminal();
    EXPECT_EQ(ModesDiffer(job.found(), job.modes()), "");
    EXPECT_TRUE(job.waitFor([&] { return Terminal::State(engine) == 0; }))
        << "the engine goes on after zbl";
}

// Every signal whose default action ends a process, at the prompt, during a
// statement and while zbl is stopped, on its controlling terminal and on a
// terminal that is not (setsid): zbl ends by that signal, and leaves the
// terminal as it found it and no engine behind. The rows run a few at a
// time, each in a session of its own.
TEST(ZblTerminalModes, EverySignalThatEndsZblLeavesTheTerminalAsFound) {
    const std::vector<int> signals = SignalsThatEnd();
    // SIGTERM and the first real-time signal are in any system's list.
    ASSERT_NE(std::find(signals.begin(), signals.end(), SIGTERM), signals.end());
    ASSERT_NE(std::find(signals.begin(), signals.end(), SIGRTMIN), signals.end());
    std::vector<SignalRow> rows;
    for (const int sig : signals)
        for (const Moment m : {Moment::AtThePrompt, Moment::DuringAStatement, Moment::WhileStopped})
            for (const bool own : {false, true})
                rows.push_back({.signal = sig, .moment = m, .ownSession = own});
    Session s;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < rows.size();) RunSignalRow(s.dir(), rows[i]);
        });
    }
    for (std::thread& w : workers) w.join();
    RecordProperty("rows", static_cast<int>(rows.size()));
}

}  // namespace
