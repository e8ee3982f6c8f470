// What the array library needs of the interpreter.
//
// The core classes report errors with the running procedure's name and the
// current script line, show errors to the client through the protocol, and
// print trace lines when the trace switch is on. The interpreter fills these
// hooks at start-up; until then the defaults below apply (top level, line 0,
// error texts to standard error, trace off).
#pragma once

#include <cstdio>
#include <string>

#include "zbltypes.h"

namespace zbl {

// Diagnostic trace switch; non-zero means on.
extern int vmkdebug;

// Name of the procedure being run: "CommandLine" at top level.
extern const char* CurrentMacro;

// The script file whose code runs (a file run by execfile, func or library,
// or the file that defined the running procedure); null for the client's
// text. Error locations name it, so that they point into the right file.
extern const char* CurrentSource;

// Sets CurrentSource (and, for a file's own statements, CurrentMacro) for
// the lifetime of the scope and puts back what it found.
class SourceScope {
  public:
    SourceScope(const char* source, const char* macro)
        : source_(CurrentSource), macro_(CurrentMacro) {
        CurrentSource = source;
        if (macro != nullptr) CurrentMacro = macro;
    }
    ~SourceScope() {
        CurrentSource = source_;
        CurrentMacro = macro_;
    }
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

  private:
    const char* source_;
    const char* macro_;
};

// The piece of work that runs now, for the text of a refused block: an
// operator, a command, a procedure's call, a copy of a value. kind is "" when
// only the statement itself runs. WorkScope names the work for its lifetime
// and puts back what it found, so the innermost work is named.
struct CurrentWorkName {
    const char* kind;  // "operator", "command", ...; "" for none
    const char* name;  // the operator's spelling, the command's name; may be null
};
extern CurrentWorkName CurrentWork;
class WorkScope {
  public:
    WorkScope(const char* kind, const char* name) noexcept : saved_(CurrentWork) {
        CurrentWork = {kind, name};
    }
    ~WorkScope() { CurrentWork = saved_; }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

  private:
    CurrentWorkName saved_;
};

// Script line of the token at the interpreter's cursor.
using LineHook = zbllong (*)();
extern LineHook currentLineHook;
zbllong CurrentLine();

// Sends one text message to the client (10007, 10014, then the text).
// Without a protocol the text goes to standard error: standard output
// belongs to the protocol alone.
using SendStringHook = void (*)(const char*);
extern SendStringHook sendStringHook;
void SendString(const char* text);

// Called with the error's code just before an error text is sent with
// SendString; null (the default) for no call.
using ErrorShownHook = void (*)(zbllong code);
extern ErrorShownHook errorShownHook;

// Writes a diagnostic text to standard error, without a line end.
void error(const char* text);
void vmkerror(const char* text);

// Trace-log entry point: there is no trace log, so it does nothing.
void logt(const char* text);

// The search that finds and opens a data file: the interpreter installs its
// directory search (filesearch.h: SearchDataFile) at start-up; until then the
// name is opened as given.
using OpenDataFileHook = std::FILE* (*)(const char* name, const char* mode);
extern OpenDataFileHook opendatafileHook;

// Where the search of a data file looked, added to the message of a file
// that could not be opened (" - looked in: <folder>, <folder>"); the
// interpreter installs its own (filesearch.h: DataFileSearchNote). Empty
// until then.
using DataFileNoteHook = std::string (*)(const char* name, const char* mode);
extern DataFileNoteHook datafileNoteHook;
std::string DataFileNote(const char* name, const char* mode);

// Opens a data file, found through the data directories, in an fopen mode
// ("r", "rb", "w", "a", ...) with the installed search; null when no file is
// found or it does not open. The caller closes the file.
std::FILE* opendatafile(const char* name, const char* mode);

}  // namespace zbl
