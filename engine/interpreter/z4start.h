// Start-up and shutdown of the engine process.
//
// The entry point joins the program's arguments into one command line,
// splits it into words (make_arg), sets the trace switch from the word count,
// fills the settings store (InitializeProperties), builds the interpreter's
// global state (InitializeInterpreter) and hands control to the command loop
// (StartZorbel, zblstart.h), which never returns: the process ends only
// through an exit with a code.
//
// Command line: words separated by blanks, commas, tabs or newlines. "-v"
// prints the identification line on standard output and exits with 0;
// "-ini <file>" loads a further settings file at once. Then Zorbel.ini of
// the current directory is always loaded, so it overrides the -ini files.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "directory.h"
#include "property.h"
#include "runswitches.h"
#include "zbltypes.h"

namespace zbl {

// The identification line, "Zorbel version 4.6" and CR LF.
extern const char programId[];

// Splits a command line into words: blank, comma, tab and newline separate,
// a run of separators counts as one, there is no quoting.
std::vector<std::string> make_arg(std::string_view line);
// The program's arguments after its name, joined by blanks.
std::string JoinCommandLine(int argc, char** argv);

// ---- Settings, filled before the interpreter exists ----

// The settings file read at every start, in the current directory.
inline constexpr const char kSettingsFileName[] = "Zorbel.ini";

// Stores the built-in defaults, protecting system, os, build, builddate and
// machineeps.
void SetBuiltinDefaults(Properties& store);

// Path of a settings file named on the command line: unchanged when it is
// absolute (after a backslash is read as "/") or contains a colon, otherwise
// the current directory, "/" and the name. An unknown current directory
// leaves the name relative to it.
std::string SettingsFilePath(const std::string& cwd, const std::string& name);

// What the command-line walk asks of the caller.
enum class SettingsOutcome {
    kContinue,           // go on with Zorbel.ini
    kPrintVersion,       // "-v": print the identification line, exit 0
    kMissingIniArgument  // "-ini" as the last word: message, exit 1
};
// Walks the words: each "-ini" loads the next word as a settings file (the
// word is consumed, not examined as an option); "-v" stops the walk; other
// words are ignored. Options are compared exactly, with case.
SettingsOutcome LoadCommandLineSettings(Properties& store, const std::vector<std::string>& words,
                                        const std::string& cwd);

// The 15 location keys that no one may change after start-up.
void ProtectLocationKeys(Properties& store);

// The settings start-up on a store: the defaults, the command line, then
// (unless the command line asks to stop) Zorbel.ini in env.cwd, the
// directory lists and the protection of the location keys.
SettingsOutcome InitializeSettings(Properties& store, Z4DirTable& table,
                                   const std::vector<std::string>& words, const Z4DirEnv& env);

// The settings start-up on the process's store and lists. May end the
// process ("-v": the identification line, exit 0; "-ini" without a name:
// a message, exit 1).
void InitializeProperties(const std::vector<std::string>& words);

// Stores name as the setting logfile (a protected logfile keeps its value).
void SetLogfileName(const char* name);

// ---- Interpreter state ----

// Builds the interpreter state once; a second call writes a message to
// standard error and does nothing else. Makes a temporary file (xtmpnam, in
// the out-temp folder or else the system's) and removes it again at once;
// ends the process with code 1 when none can be made.
void InitializeInterpreter();

// InitializeProperties, then InitializeInterpreter.
void Z4Start(const std::vector<std::string>& words);

// The out-of-memory handler: three lines on standard error, exit code 1.
void NewHandler();

// The engine's entry: joins argv, sets the trace switch, starts up and runs
// the command loop. Does not return.
[[noreturn]] void ZorbelMain(int argc, char** argv);

}  // namespace zbl
