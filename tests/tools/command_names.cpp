// Prints the name of every row of the engine's command table that has a
// handler, one a line, in row order (a name of two rows once). The
// end-to-end tests generated from the command table read this list, so that
// a command added later has a row in them or fails them.
#include <cstdio>
#include <set>
#include <string>

#include "init.h"

int main() {
    std::set<std::string> seen;
    for (const zbl::CommandRow& row : zbl::CommandRows()) {
        if (row.handler == nullptr || !seen.insert(row.name).second) continue;
        std::printf("%s\n", row.name);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
