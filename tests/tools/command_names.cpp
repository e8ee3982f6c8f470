// Prints the name of every row of the engine's command table that has a
// handler, one a line, in row order (a name of two rows once); with the
// argument "--by-reference" only those whose handler gets the caller's own
// objects (the flag kByReference), which may change them. The end-to-end
// tests generated from the command table read these lists, so that a
// command added later has a row in them or fails them.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "init.h"

int main(int argc, char** argv) {
    const bool byReference = argc > 1 && std::strcmp(argv[1], "--by-reference") == 0;
    std::set<std::string> seen;
    for (const zbl::CommandRow& row : zbl::CommandRows()) {
        if (row.handler == nullptr || !seen.insert(row.name).second) continue;
        if (byReference && row.flag != zbl::ArgPassing::kByReference) continue;
        std::printf("%s\n", row.name);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
