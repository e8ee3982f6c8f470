// The state of a file as the script loader compares it: when a script file
// that ran before has changed on disk, it must be run again.
#pragma once

#include <cstdint>

namespace zbl {

// What tells one version of a file from another: the time of its last
// modification (seconds and nanoseconds), its size, and which file-system
// entry it is (a file replaced by renaming another over it is a new entry).
// Any difference counts as a change, whichever way the time moved.
struct Z4FileStamp {
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const Z4FileStamp&, const Z4FileStamp&) = default;
};

// Reads the stamp of the file at path (symbolic links followed). Returns
// false when its status cannot be read (no such file, no access); out is then
// unchanged.
bool z4filestamp(const char* path, Z4FileStamp& out);

}  // namespace zbl
