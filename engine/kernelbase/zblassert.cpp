#include "zblassert.h"

#include <cstdio>
#include <cstdlib>

namespace zbl {

void AssertionFailed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "FatalError: invariant broken: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace zbl
