#include "interactive.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "statements.h"

namespace zblcli {

namespace {

// One line from the terminal without its line end (entered into the
// history when not blank); nullopt at the end of input.
std::optional<std::string> ReadLine(const std::string& prompt) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::unique_ptr<char, decltype(&std::free)> line(readline(prompt.c_str()), &std::free);
    if (!line) return std::nullopt;
    std::string s(line.get());
    if (s.find_first_not_of(" \t") != std::string::npos) add_history(line.get());
    return s;
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

Answers TerminalAnswers() {
    Answers a;
    a.read = ReadLine;
    a.echo = false;  // the terminal shows what was typed
    return a;
}

int RunInteractive(Runner& runner, const std::string& name, std::optional<std::size_t>& endedAt) {
    StatementReader reader;
    int status = 0;
    for (;;) {
        const std::optional<std::string> line = ReadLine(reader.empty() ? kPrompt : kMorePrompt);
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
        const Outcome out = runner.run(text, name, first);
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
