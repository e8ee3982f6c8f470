#include "runswitches.h"

#include <cstddef>

#include "z4proc.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

std::string zbl4parsefile;
int docheck = 1;

void InterruptHandler(int sig) {
    // Only async-signal-safe work here: a hand-formatted line and a flag.
    static const char kPrefix[] = "in InterruptHandler i = ";
    char line[sizeof kPrefix + 24];
    std::size_t len = sizeof kPrefix - 1;
    for (std::size_t i = 0; i < len; ++i) line[i] = kPrefix[i];
    len += z4formatint(sig, line + len);
    line[len++] = '\n';
    z4writeerr(line, len);
    interruptFlag = 1;
}

bool InterruptPending() {
    return interruptFlag != 0;
}

void DropIdleInterrupt() {
    interruptFlag = 0;
}

bool TakeInterrupt() {
    interruptFlag = 0;
    if (globalError.code != kErrInterrupt) globalError.Set(kErrInterrupt, "Interrupted");
    return true;
}

}  // namespace zbl
