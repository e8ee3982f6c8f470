// Loading of script files and libraries of procedures, and running text.
//
// Script commands:
//   execfile(name)  runs the script file name.zbl, else name, as given
//                   (relative to the current directory, or absolute). The
//                   path is used as the script wrote it, ".." included, like
//                   any path a script opens: this command is the script's own
//                   file access, not a search.
//   func(name)      finds name.zbl (or name, when it ends in ".zbl") in the
//                   library directories and runs it, also when it ran before.
//   library(name)   reads the library index name.lib (or name) found in the
//                   library directories, runs the library's main file and
//                   records every other procedure of the index to be loaded
//                   from the index's directory on its first call; then calls
//                   the main procedure namemain().
//   exec(text)      runs text as statements in the current frame.
// All four take one text argument and give no value. Errors raised by the
// text or file that runs stay pending and stop the calling statement.
//
// Library index files: one entry per line, the first word of the line after
// leading blanks and tabs; empty lines and lines beginning with ";" are
// skipped; one ";" at the end of the word and a final ".zbl" are dropped.
// An entry must be a plain name (a letter, then letters and digits), since it
// names a file in the index's directory; any other entry is refused with
// error 2011 and ends the reading of the index.
#pragma once

#include <string>
#include <string_view>

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// Runs the script file path.zbl, or path when that does not open: returns 1
// when a file was opened, else 0 (no error recorded). With force 0 a file
// that ran before and has not changed since (alreadyReadFile) is not run
// again; with force 1 it always runs. Errors of the file's text stay pending.
// Installed as the loader of library procedures (InstallScriptLoader).
int LoadMacro(const char* path, int force);

// Makes the procedure lookup load library procedures through LoadMacro.
void InstallScriptLoader();

// The entry of one piece of an index file (at most 1023 characters up to and
// including a line feed): the procedure name, empty when the piece holds no
// entry (blank, empty or comment line). The name is not validated here.
std::string IndexEntry(std::string_view piece);

// 1 when n is a power of two from 1 to 2^30, else 0.
int PowOf2(zbllong n);

// Handlers of "execfile", "func", "library" and "exec" (flag 1).
ZblObject* execFile(Liste<ZblObject*>* args);
ZblObject* readMac(Liste<ZblObject*>* args);
ZblObject* Z4LoadLibrary(Liste<ZblObject*>* args);
ZblObject* ExecCommand(Liste<ZblObject*>* args);

}  // namespace zbl
