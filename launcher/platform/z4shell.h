// The launcher's stand-ins for the desktop shell: opening a document or
// starting a program, and the error box.
//
// z4shellexecute answers with the shell's result codes: above 32 is
// success; 2 file not found, 3 path not found, 5 access denied, 11 invalid
// executable, 24 argument line too long for the system, 31 no association
// (no program could open the document).
//   - A program request (only the middleware is one) whose file is a regular
//     file that may be executed starts it as a program: its parameters are
//     split into words at blanks (a double-quoted part is one word, without
//     its quotes), it runs in the given directory with standard input from
//     /dev/null, and the launcher does not wait for it. No command
//     interpreter is involved, so no text of the settings becomes a command.
//   - Everything else is a document, whatever its execute bits say (pages
//     unpacked from archives often keep them): it is handed as one argument
//     to the opener command, by default "xdg-open" (the environment variable
//     LAUVIKA_OPENER names another one), which runs in the given directory
//     with standard input from /dev/null; the launcher does not wait for it
//     either. An opener that cannot be run means no association; what it
//     does with the document afterwards is its own to report.
// The show mode is accepted for the shell's sake; a terminal has no windows
// to show or minimise.
#pragma once

#include <string>
#include <vector>

namespace lauvika {

inline constexpr int kShowNormal = 1;       // SW_SHOWNORMAL
inline constexpr int kShowMinNoActive = 7;  // SW_SHOWMINNOACTIVE
inline constexpr int kShellSuccess = 42;    // any value above 32
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellBadExecutable = 11;
inline constexpr int kShellArgumentsTooLong = 24;
inline constexpr int kShellNoAssociation = 31;

struct ShellRequest {
    std::string verb;        // "open"
    std::string file;        // the document or program
    std::string parameters;  // the program's command line; "" for documents
    std::string directory;   // working directory; "" for the current one
    int show = kShowNormal;
    bool program = false;  // may start the file as a program; else a document
};

int z4shellexecute(const ShellRequest& request);

// The words of a command line: split at blanks and tabs; a double-quoted
// part belongs to its word without the quotes.
std::vector<std::string> z4splitcommandline(const std::string& line);

// A modal message box: here the caption and the text on standard error.
void z4messagebox(const std::string& text, const std::string& caption);

}  // namespace lauvika
