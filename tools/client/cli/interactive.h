// zbl's interactive mode: a prompt on the terminal, line editing and history
// (libedit), each statement sent as soon as it is complete and its answer
// printed before the next prompt. End of input ends it, and so do quit and
// bye, which end the engine. The interrupt key stops the statement that runs
// and keeps the session; at the prompt it drops the line typed so far. The
// suspend key at a prompt stops zbl where a shell does job control, and is
// otherwise answered with a message; either way the line typed so far is
// shown again after it and goes on being edited. Every byte typed
// reaches the engine as typed, in any locale: the editor decodes what the
// locale's character type (UTF-8 in the plain C locale) makes characters and
// carries any other byte through unchanged.
//
// The session is the same whatever of standard output and error goes to a
// file or a pipe: the prompt and the echo go to the terminal of standard
// input, and its keys work as ever. However zbl ends, the terminal has the
// modes it had when zbl started (and has them while zbl is stopped), also
// on a terminal that is not zbl's controlling terminal (setsid); every
// signal whose default action ends a process (SIGTERM, SIGHUP, the quit
// key's SIGQUIT, SIGALRM, a fault) ends its engine too and reaches no other
// process, and zbl ends by that signal.
//
// The interrupt key belongs to the session whatever zbl found: a key typed
// on the terminal it reads is meant for it, also when zbl was started with
// the interrupt ignored. The engine, in a process group of its own, is
// interrupted only by zbl.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "runner.h"
#include "show.h"

namespace zblcli {

// Prompt shown before a statement, and before each further line of one.
inline constexpr const char kPrompt[] = "zbl> ";
inline constexpr const char kMorePrompt[] = "...> ";

// Dialog answers read from the terminal with the line editor.
Answers TerminalAnswers();

// Reads statements from the terminal and runs them until the end of input or
// the end of the engine; returns 1 when an error was shown, 2 when the engine
// could not be talked to, 0 otherwise. endedAt is set (to 0) when the engine
// ended during a statement. engine is the engine's process id, started in a
// process group of its own (so that the terminal's interrupt reaches it only
// through zbl, while a statement runs).
int RunInteractive(Runner& runner, pid_t engine, const std::string& name,
                   std::optional<std::size_t>& endedAt);

}  // namespace zblcli
