// zbl on a pseudo-terminal, for the end-to-end tests: lines typed as a person
// types them, and what zbl writes read up to a wanted text. zbl (the one
// built beside the engine under test) runs with the given arguments in the
// given directory with TERM=dumb (and the environment variables given); the
// destructor kills what is left of it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"

namespace zble2e {

// How long a wait on the terminal goes before it fails: a hang catcher that
// measures nothing (a busy machine of two cores is slow).
inline constexpr std::chrono::seconds kTerminalHangLimit{60};

// zbl on a pseudo-terminal; what it writes is read up to a wanted text.
class Terminal {
  public:
    // With jobControl, zbl runs as a job of a shell would: in a process
    // group of its own in the terminal's foreground, below a parent in the
    // terminal's session (which makes the suspend key stop it); the parent
    // ends with zbl's status.
    // With shellAtStops too, the parent acts as a shell at each stop of
    // zbl: it takes the terminal, reads what waits there for it (as a
    // shell's line editor does, key by key), says so on the terminal
    // ("[shell read N bytes]"), gives the terminal back and continues zbl
    // (fg).
    explicit Terminal(const std::string& dir, const std::vector<std::string>& args = {},
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      bool jobControl = false, bool shellAtStops = false) {
        const std::string engine = EnginePath();
        const std::string zbl = engine.substr(0, engine.rfind('/')) + "/zbl";
        std::vector<std::string> words{zbl};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        jobControl_ = jobControl;
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            signal(SIGINT, SIG_DFL);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "dumb", 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            if (jobControl) RunAsJob(STDIN_FILENO, shellAtStops);
            execv(zbl.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        if (pid_ > 0) {
            if (const pid_t job = jobControl_ ? ChildOf(pid_) : 0; job > 0) kill(job, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return pid_ > 0; }
    void type(const std::string& line) { send(line + "\n"); }
    void send(const std::string& raw) {
        // As a person types: not in the instant the prompt appears, while the
        // line editor may still be setting the terminal up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        press(raw);
    }
    // Keys pressed at once, in the middle of output.
    void press(const std::string& raw) {
        ASSERT_EQ(write(master_, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    }
    // Keys pressed at once, as a paste of any length: written as the
    // terminal takes them, while what zbl writes (the echo) is read, so
    // that neither side waits on the other. False when the hang limit
    // passed first.
    bool paste(const std::string& raw) {
        const auto deadline = std::chrono::steady_clock::now() + kTerminalHangLimit;
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        struct Restore {
            int fd, flags;
            ~Restore() { fcntl(fd, F_SETFL, flags); }
        } restore{master_, flags};
        for (std::size_t done = 0; done < raw.size();) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{master_, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if ((p.revents & POLLIN) != 0) {
                char buf[4096];
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) seen_.append(buf, static_cast<std::size_t>(n));
            }
            if ((p.revents & POLLOUT) != 0) {
                const std::size_t piece = std::min<std::size_t>(raw.size() - done, 256);
                const ssize_t n = write(master_, raw.data() + done, piece);
                if (n > 0) done += static_cast<std::size_t>(n);
            }
        }
        return true;
    }
    // The bytes zbl wrote to the terminal that wait to be read here.
    int outputWaiting() const {
        int n = -1;
        if (::ioctl(master_, FIONREAD, &n) != 0) n = -1;
        return n;
    }
    // The bytes of whole lines typed that wait in the terminal for zbl
    // (while it reads whole lines, as during a statement); -1 when that
    // cannot be looked at.
    int typedAhead() const {
        const char* name = ptsname(master_);
        const int d = name != nullptr ? ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK) : -1;
        if (d < 0) return -1;
        int n = -1;
        if (::ioctl(d, FIONREAD, &n) != 0) n = -1;
        ::close(d);
        return n;
    }
    // Reads until the text seen since the last call holds want (true), or
    // the limit passes; seen() tells what came. The default limit catches a
    // hang and measures nothing: a busy machine of two cores is slow.
    bool until(const std::string& want, std::chrono::milliseconds limit = kTerminalHangLimit) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + limit;
        while (seen_.find(want) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            seen_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    std::string take() { return std::exchange(seen_, std::string()); }
    // Takes what was seen up to and including the first want, and keeps what
    // came after it (read in the same piece) for the next until().
    std::string takeThrough(const std::string& want) {
        const std::size_t at = seen_.find(want);
        const std::size_t end = at == std::string::npos ? seen_.size() : at + want.size();
        std::string taken = seen_.substr(0, end);
        seen_.erase(0, end);
        return taken;
    }
    const std::string& seen() const { return seen_; }
    // In the child of forkpty (the session's leader): runs the rest (zbl)
    // in a process group of its own in the terminal's foreground (terminal:
    // its descriptor), and ends with its status.
    static void RunAsJob(int terminal = STDIN_FILENO, bool shellAtStops = false) {
        const pid_t job = fork();
        if (job < 0) _exit(127);
        if (job == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(terminal, getpid());
            signal(SIGTTOU, SIG_DFL);
            return;
        }
        setpgid(job, job);
        int status = 0;
        for (;;) {
            if (waitpid(job, &status, shellAtStops ? WUNTRACED : 0) < 0) {
                if (errno == EINTR) continue;
                _exit(127);
            }
            if (!WIFSTOPPED(status)) break;
            ShellAtStop(terminal, job);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // The shell's part at a stop of job (RunAsJob).
    static void ShellAtStop(int terminal, pid_t job) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(terminal, getpgrp());
        termios found{};
        tcgetattr(terminal, &found);
        termios keys = found;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        tcsetattr(terminal, TCSANOW, &keys);
        std::size_t got = 0;
        char buf[256];
        for (ssize_t n; (n = read(terminal, buf, sizeof buf)) > 0;)
            got += static_cast<std::size_t>(n);
        tcsetattr(terminal, TCSANOW, &found);
        const std::string said = "[shell read " + std::to_string(got) + " bytes]\r\n";
        (void)!write(terminal, said.data(), said.size());
        tcsetpgrp(terminal, job);
        signal(SIGTTOU, SIG_DFL);
        kill(-job, SIGCONT);
    }

    // Waits for zbl to end; its exit status, -1 when a signal ended it (then
    // endedBy() names the signal).
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int endedBy() const { return signal_; }

    // True while the terminal reads key by key (no ICANON), as zbl's line
    // editor sets it at a prompt, not while a statement runs.
    bool editing() const {
        termios modes{};
        return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
    }

    // The processes below this one: zbl's own (with jobControl), the engine
    // (below zbl); 0 until there is one.
    static pid_t ChildOf(pid_t parent) {
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        pid_t child = 0;
        children >> child;
        return child;
    }
    pid_t process() const { return pid_; }
    // The state letter of a process in /proc (T: stopped); 0 when it is gone.
    static char State(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
    }
    // The bytes waiting to be read in the pipe that is descriptor fd of
    // process pid (the statement zbl has sent to its engine, for one); -1
    // when that is no pipe that can be looked at.
    static int PipeBytes(pid_t pid, int fd) {
        const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        const int d = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (d < 0) return -1;
        int n = -1;
        if (::ioctl(d, FIONREAD, &n) != 0) n = -1;
        ::close(d);
        return n;
    }
    // Where zbl and the processes below it are, for a failure's message:
    // how zbl ended (it stays to be waited for), or each process's state,
    // the kernel function it waits in, and its blocked, pending and
    // ignored signals; with the bytes waiting on the terminal.
    std::string describe() const {
        if (pid_ <= 0) return "zbl: waited for already";
        std::string d;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
            d = info.si_code == CLD_EXITED
                    ? "zbl: exited with " + std::to_string(info.si_status)
                    : "zbl: ended by signal " + std::to_string(info.si_status);
        }
        if (d.empty())
            for (pid_t at = pid_; at > 0; at = ChildOf(at)) d += Process(at);
        return d + "; output waiting on the terminal: " + std::to_string(outputWaiting()) +
               " bytes";
    }
    // One process as describe() shows it.
    static std::string Process(pid_t pid) {
        const std::string dir = "/proc/" + std::to_string(pid);
        std::ifstream comm(dir + "/comm"), wchan(dir + "/wchan"), status(dir + "/status");
        std::string name, waits, line, signals;
        std::getline(comm, name);
        std::getline(wchan, waits);
        while (std::getline(status, line))
            if (line.starts_with("SigPnd") || line.starts_with("ShdPnd") ||
                line.starts_with("SigBlk") || line.starts_with("SigIgn")) {
                std::replace(line.begin(), line.end(), '\t', ' ');
                signals += " " + line;
            }
        return "[" + std::to_string(pid) + " " + name + " state " + std::string(1, State(pid)) +
               " in " + waits + signals + "] ";
    }
    // Waits until pred() holds (true) or the limit passes, reading what zbl
    // writes meanwhile.
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds limit = kTerminalHangLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            until("\x01 never printed", std::chrono::milliseconds(20));
        }
        return true;
    }
    // Reads as a slow terminal does, piece bytes every pause, until the text
    // seen since the last take() holds want (true) or the limit passes.
    bool untilSlowly(const std::string& want, std::size_t piece, std::chrono::milliseconds pause,
                     std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (seen_.find(want) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(pause.count())) <= 0) continue;
            std::string buf(piece, '\0');
            const ssize_t n = read(master_, buf.data(), piece);
            if (n <= 0) return false;
            seen_.append(buf.data(), static_cast<std::size_t>(n));
            std::this_thread::sleep_for(pause);
        }
        return true;
    }

  private:
    pid_t pid_ = -1;
    bool jobControl_ = false;
    int signal_ = 0;
    int master_ = -1;
    std::string seen_;
};

}  // namespace zble2e
