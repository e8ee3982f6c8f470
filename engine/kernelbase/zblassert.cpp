/*
 * Reports a failed ZBL_ASSERT, then ends the process at once.
 */
#include "zblassert.h"

#include <cstdio>
#include <cstdlib>

#include "diagnostic.h"

namespace zbl {

void AssertionFailed(const char* condition, const char* file, int line) noexcept {
    WriteDiagnosticF("FatalError: invariant broken: %s (%s:%d)\n", condition, file, line);
    // Runs no static destructors or atexit handlers.
    std::_Exit(1);
}

}  // namespace zbl
