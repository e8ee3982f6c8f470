// zbl on a pseudo-terminal, for the end-to-end tests: lines typed as a person
// types them, and what zbl writes read up to a wanted text. zbl (the one
// built beside the engine under test) runs with the given arguments in the
// given directory with TERM=dumb (and the environment variables given); the
// destructor kills what is left of it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"

namespace zble2e {

// zbl on a pseudo-terminal; what it writes is read up to a wanted text.
class Terminal {
  public:
    explicit Terminal(const std::string& dir, const std::vector<std::string>& args = {},
                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const std::string engine = EnginePath();
        const std::string zbl = engine.substr(0, engine.rfind('/')) + "/zbl";
        std::vector<std::string> words{zbl};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            signal(SIGINT, SIG_DFL);
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "dumb", 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            execv(zbl.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        if (pid_ > 0) {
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
    // Reads until the text seen since the last call holds want (true), or
    // the limit (20 seconds) passes; seen() tells what came.
    bool until(const std::string& want,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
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
    const std::string& seen() const { return seen_; }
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

  private:
    pid_t pid_ = -1;
    int signal_ = 0;
    int master_ = -1;
    std::string seen_;
};

}  // namespace zble2e
