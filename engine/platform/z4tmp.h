// Exclusive creation of temporary files, and output files created anew
// without following what already lies under their name.
//
// Temporary files lie in directories that other users may share, so a file
// is created only when no entry of that name exists (O_CREAT|O_EXCL), with
// access for the owner alone (mode 0600). A name that exists already is never
// opened, followed or truncated.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zbl {

enum class Z4CreateResult {
    kCreated,  // a new, empty file now exists under the name
    kExists,   // an entry of that name exists already; nothing was changed
    kFailed    // the file cannot be created (no directory, no permission, ...)
};

// Creates an empty file exclusively, mode 0600, and closes it again.
Z4CreateResult z4createexclusive(const char* path);

// The system's folder for temporary files: the environment variable TMPDIR
// when it is set and not empty, else /tmp.
std::string z4systemtempdir();
// The system's folders for temporary files in the order to try them: TMPDIR
// when it is set and not empty, then /tmp (once).
std::vector<std::string> z4systemtempdirs();

// Creates path anew and opens it for writing (binary): a new file is created
// exclusively beside it under a temporary name (mode 0666 before the umask)
// and renamed over path. Whatever lay under path before, a symbolic link
// above all, is replaced and never followed or written through, so nothing
// outside path's own directory is touched. Null (errno set) when the file
// cannot be created, or when path is a directory; the temporary name is then
// removed again.
std::FILE* z4fcreate(const char* path);

}  // namespace zbl
