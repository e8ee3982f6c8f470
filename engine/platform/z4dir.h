// File-system services of the platform layer: the current directory, tests
// for files and directories, removing files, a directory listing with one
// wildcard, and today's date.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zbl {

// The current working directory; an empty text when it cannot be read.
std::string z4getcwd();

// True when path names an existing file system entry.
bool z4exists(const char* path);
// True when path names an existing entry that is not a directory and that
// this process may read.
bool z4isreadablefile(const char* path);
// True when path names an existing directory.
bool z4isdir(const char* path);
// True when a file may be created or written at path: the entry is absent
// and its directory exists and is writable, or the entry is a writable file.
bool z4iswritablefile(const char* path);

// Removes a file: 0 on success, -1 on failure.
int z4unlink(const char* path);
// Creates a directory (mode 0700 before the umask): 0 on success, -1 on failure.
int z4mkdir(const char* path);

// Today's date in universal time: day 1..31, month 1..12, the calendar year.
void z4date(int* day, int* month, int* year);

// Name matching of the directory listing. The text before the first "*" of
// the pattern is a prefix and the text after it a suffix (a further "*" is an
// ordinary character); a name matches when it begins with the prefix and ends
// with the suffix, and is at least as long as each of them. Without "*" the
// name must equal the pattern, so an empty pattern matches nothing.
// Comparison is exact.
bool z4matchpattern(std::string_view name, std::string_view pattern);

// A listing of one directory, filtered by a pattern (z4matchpattern). Entries
// come in the order the platform delivers them.
class Z4DirListing {
  public:
    Z4DirListing();
    ~Z4DirListing();
    Z4DirListing(const Z4DirListing&) = delete;
    Z4DirListing& operator=(const Z4DirListing&) = delete;

    // Begins a new listing (an unfinished one is abandoned) and returns the
    // first matching name, or null (no match, or the directory cannot be
    // opened). The text stays valid until the next call on this object.
    const char* first(const char* dir, const char* pattern);
    // The next matching name, or null when the listing is exhausted; the
    // listing is then closed.
    const char* next();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's one current listing (the help converter lists its sources
// with it): z4findfirst begins a listing, z4findnext continues it. Both
// return null at the end; the name text is valid until the next call.
const char* z4findfirst(const char* dir, const char* pattern);
const char* z4findnext();

}  // namespace zbl
