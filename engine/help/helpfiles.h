// Help converter: where its output files go, and writing one file whole.
// Shared by the page writers only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "helpentry.h"

namespace zbl::help {

// The output directory for the pages of a single given file: the first entry
// of the setting ZBL4OUTHELP ("." when it is absent or empty).
std::string OutHelpDirectory();

// True when the directory argument names a single file (a script or a help
// source) rather than a help tree.
bool IsSingleFile(const char* dir);

// A directory argument with "\" taken as a separator.
std::string SlashedDir(const char* dir);

// True when name can be a file inside a directory: not empty, not "." or
// "..", and free of "/" and "\" (a backslash is a separator too).
bool IsPlainFileName(std::string_view name);

// With the run's makeDirs set, creates dir (and the directories above it)
// when it is missing; a failure shows when the pages are written.
void PrepareOutputDirectory(const HelpRun& run, const std::string& dir);

// Creates the file dir "/" name anew for writing (z4fcreate: an entry of that
// name, a symbolic link above all, is replaced, never followed); null when the
// name is not a plain file name or the file cannot be created.
std::FILE* OpenFileIn(const std::string& dir, std::string_view name);
// Writes the text and closes the file; false when either fails.
bool WriteAndClose(std::FILE* f, std::string_view text);

// Creates (or replaces) dir "/" name with the text. False when the name is
// not a plain file name or the file cannot be created or written.
bool WriteFileIn(const std::string& dir, std::string_view name, std::string_view text);

// "%i.%i.%i" of today's date (day, month, year).
std::string DateText(const HelpRun& run);

}  // namespace zbl::help
