// The launcher's stand-ins for the system services it reads: its own path
// and the entries of a folder.
#pragma once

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

}  // namespace lauvika
