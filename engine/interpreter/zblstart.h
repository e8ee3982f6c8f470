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

// The four data commands. Each receives the protocol and the name that the
// loop read after the command code (never null; the loop frees it after the
// call); it reads the rest of the request and writes the answer. The
// interpreter's own versions know no variable: they answer as for a name that
// is not defined and read what comes with the request, so that the stream
// stays in step. The engine program installs the real ones before the loop
// starts.
using DataCommand = void (*)(ZJprotocol& p, const char* name);
struct DataCommands {
    DataCommand sendData = nullptr;    // 10017: a variable as text
    DataCommand getData = nullptr;     // 10018: text data stored as a variable
    DataCommand sendDouble = nullptr;  // 10027: a variable as floats
    DataCommand getDouble = nullptr;   // 10028: floats stored as a variable
};
// Installs the given commands; a null entry restores the interpreter's own.
void SetDataCommands(const DataCommands& commands);

// Serves commands on p until the conversation ends, writing the loop's
// messages to standard error; returns the exit code of the process.
int ServeCommands(ZJprotocol& p);

// Creates the process's protocol object on standard input and output, serves
// the client and ends the process. Of the words of the command line only
// kErrorMarksWord is read: it switches the error marks on.
[[noreturn]] void StartZorbel(const std::vector<std::string>& words);

}  // namespace zbl
