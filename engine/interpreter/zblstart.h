// The command loop: serves the client's commands one at a time, each
// completely before the next command code is read.
//
//   10004  end of the conversation           message on standard error, exit 0
//   10005  script text (a string)            runs it, then answers 10019; an
//                                            empty text gets no answer: five in
//                                            a row are retried, the sixth ends
//                                            the process
//   10017  send a variable as text (name)
//   10018  store text data as a variable (name, data)
//   10027  send a variable as floats (name)
//   10028  store floats as a variable (name, data)
//   other  message on standard error, exit 0
//
// End of input, and a script text that does not arrive, end the process
// silently with exit code 0. Every end of the conversation has exit code 0,
// also the unknown command and the lost connection: the client relies on it.
#pragma once

#include <string>
#include <vector>

#include "zjprotocol.h"

namespace zbl {

// Empty script texts in a row that are retried; the next one ends the loop.
inline constexpr int kEmptyTextRetries = 5;

// Serves commands on p until the conversation ends, writing the loop's
// messages to standard error; returns the exit code of the process.
int ServeCommands(ZJprotocol& p);

// Creates the process's protocol object on standard input and output, serves
// the client and ends the process. The words of the command line are not
// read.
[[noreturn]] void StartZorbel(const std::vector<std::string>& words);

}  // namespace zbl
