// Exclusive creation of temporary files.
//
// Temporary files lie in directories that other users may share, so a file
// is created only when no entry of that name exists (O_CREAT|O_EXCL), with
// access for the owner alone (mode 0600). A name that exists already is never
// opened, followed or truncated.
#pragma once

namespace zbl {

enum class Z4CreateResult {
    kCreated,  // a new, empty file now exists under the name
    kExists,   // an entry of that name exists already; nothing was changed
    kFailed    // the file cannot be created (no directory, no permission, ...)
};

// Creates an empty file exclusively, mode 0600, and closes it again.
Z4CreateResult z4createexclusive(const char* path);

}  // namespace zbl
