// The launcher's settings: the five lines of lauvika.ini and the program
// directory against which every target is resolved.
//
// lauvika.ini is read from the program directory, where the launcher is
// installed together with its targets. Each of its first five lines is one
// field, whole, in the order of LauncherSettings; a line the file does not
// have leaves its field empty, and so does a line longer than
// kMaxSettingsLine. Only a regular file is read, and no more than five
// lines of that length: a FIFO, a device or a directory under the name
// counts as no file. Without a readable file the defaults of the build
// apply. Every field is cleaned by StripControlChars.
#pragma once

#include <cstddef>
#include <string>

namespace lauvika {

// The full build lists the e-books; the plain build has a start button
// instead and a Setup button that only closes the dialog.
enum class Build { kFull, kPlain };

struct LauncherSettings {
    std::string startPage;            // document opened first
    std::string middlewareProgram;    // the Java runtime program
    std::string middlewareArguments;  // its command line, passed unchanged
    std::string middlewareDirectory;  // its working directory
    std::string setupDocument;        // the document of the Setup button
};

// The longest settings line taken, in bytes before cleaning: room for a long
// middleware command line, yet a bound on what a settings file can make the
// launcher read.
inline constexpr std::size_t kMaxSettingsLine = std::size_t{256} << 10;

LauncherSettings DefaultSettings(Build build);

// Removes control characters in place: the bytes 0 to 31 and 127, the C1
// controls U+0080 to U+009F written in UTF-8, and the bytes 0x80 to 0x9F
// that are not part of a well-formed UTF-8 sequence (a raw 0x9B starts a
// terminal command). Accented letters stay, in UTF-8 and in Latin-1.
void StripControlChars(std::string& line);

// The settings of the file at path, or the defaults when it cannot be read.
LauncherSettings ReadSettings(const std::string& path, Build build);

// The directory of a program path: everything up to and including the last
// "/" ("" for a path without one).
std::string ProgramDirectory(const std::string& programPath);

// A target path: dir followed by a settings field whose backslashes are
// taken as separators.
std::string JoinTarget(const std::string& dir, const std::string& field);

}  // namespace lauvika
