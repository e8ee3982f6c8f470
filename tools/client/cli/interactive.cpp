#include "interactive.h"

#include <editline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "statements.h"

namespace zblcli {

namespace {

// The suspend key (Ctrl-Z) at a prompt. The line editor passes the signal on
// to the handler it found and its read returns as at the end of input; so
// the handler only notes it, and the session stops itself for real.
volatile std::sig_atomic_t suspendPressed = 0;
volatile std::sig_atomic_t continued = 0;

void OnSuspend(int) {
    suspendPressed = 1;
}

void OnContinue(int) {
    continued = 1;
}

// Stops zbl as the suspend key does by default. Where no shell does job
// control (the process group is orphaned), the system discards the stop:
// then the session goes on, and says so.
void Suspend() {
    struct sigaction cont {};
    struct sigaction oldCont {};
    cont.sa_handler = OnContinue;
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, &oldCont);
    continued = 0;
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigaction(SIGCONT, &oldCont, nullptr);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (continued == 0)
        std::fputs("zbl: Ctrl-Z cannot suspend zbl here (no job control); the session goes on\n",
                   stderr);
}

// One line from the terminal without its line end (entered into the
// history when not blank); nullopt at the end of input.
std::optional<std::string> ReadLine(const std::string& prompt) {
    for (;;) {
        std::fflush(stdout);
        std::fflush(stderr);
        suspendPressed = 0;
        struct sigaction act {};
        struct sigaction old {};
        act.sa_handler = OnSuspend;
        sigemptyset(&act.sa_mask);
        sigaction(SIGTSTP, &act, &old);
        const std::unique_ptr<char, decltype(&std::free)> line(readline(prompt.c_str()),
                                                               &std::free);
        sigaction(SIGTSTP, &old, nullptr);
        if (!line && suspendPressed != 0) {
            // Ignored when zbl was started with the key ignored.
            if (old.sa_handler == SIG_DFL) {
                Suspend();
            } else {
                std::fputc('\n', stdout);
            }
            continue;  // the same prompt again
        }
        if (!line) return std::nullopt;
        std::string s(line.get());
        if (s.find_first_not_of(" \t") != std::string::npos) add_history(line.get());
        return s;
    }
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The interrupt key: while a statement runs it is passed on to the engine
// (which stops the statement with its "Interrupted" error and keeps every
// variable); at the prompt it only tells the loop to drop the line.
volatile std::sig_atomic_t runningEngine = 0;  // the engine's pid while a statement runs
volatile std::sig_atomic_t interruptedAtPrompt = 0;

void OnInterrupt(int) {
    const pid_t engine = runningEngine;
    if (engine > 0) {
        kill(engine, SIGINT);
    } else {
        interruptedAtPrompt = 1;
    }
}

// Catches the interrupt signal for the life of the session (without
// SA_RESTART, so that the line editor's read returns); the old handler comes
// back at the end.
class InterruptKey {
  public:
    InterruptKey() {
        struct sigaction act {};
        act.sa_handler = OnInterrupt;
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

}  // namespace

Answers TerminalAnswers() {
    Answers a;
    a.read = ReadLine;
    a.echo = false;  // the terminal shows what was typed
    return a;
}

int RunInteractive(Runner& runner, pid_t engine, const std::string& name,
                   std::optional<std::size_t>& endedAt) {
    const InterruptKey key;
    StatementReader reader;
    int status = 0;
    for (;;) {
        interruptedAtPrompt = 0;
        const std::optional<std::string> line = ReadLine(reader.empty() ? kPrompt : kMorePrompt);
        if (interruptedAtPrompt != 0) {
            // The line and any unfinished statement are dropped: a new prompt.
            std::fputc('\n', stdout);
            reader.take();
            continue;
        }
        // At the end of input an unfinished statement still goes: the engine
        // says what is wrong with it.
        if (!line && isatty(STDOUT_FILENO)) std::fputc('\n', stdout);  // after the prompt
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
        runningEngine = engine;
        const Outcome out = runner.run(text, name, first);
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
