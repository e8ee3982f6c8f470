// The launcher's stand-ins for the system services it reads: its own path,
// the entries of a folder and the bytes of a regular file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lauvika {

// The full path of the running program (/proc/self/exe); "" when unknown.
std::string z4modulepath();

// One folder entry: its name and whether it is a directory.
struct Z4Entry {
    std::string name;
    bool directory = false;
};
// The entries of a folder in the order in which the file system gives them
// ("." and ".." included); empty when the folder cannot be read.
std::vector<Z4Entry> z4listfolder(const std::string& folder);

// The content of path up to its first limit bytes when it is a regular file
// (a link to one included); none for anything else. Opening never blocks: a
// FIFO, a device or a directory under the name is refused without being read.
std::optional<std::string> z4readregularfile(const std::string& path, std::size_t limit);

}  // namespace lauvika
