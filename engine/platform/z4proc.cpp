#include "z4proc.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zbl {

int z4getpid() {
    return static_cast<int>(::getpid());
}

const char* z4getenv(const char* name) {
    return name ? std::getenv(name) : nullptr;
}

void z4endwithparent() {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the request took effect sent nothing: the
    // process was already handed to another one.
    if (::getppid() != parent) ::raise(SIGKILL);
}

int z4interruptsignal() {
    return SIGINT;
}

void z4ignorebrokenpipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

bool z4catchinterrupt(void (*handler)(int)) {
    struct sigaction old {};
    if (::sigaction(SIGINT, nullptr, &old) != 0) return false;
    if (old.sa_handler == SIG_IGN) return false;
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &act, nullptr) == 0;
}

void z4writeerr(const char* data, std::size_t n) {
    int saved = errno;
    while (n > 0) {
        ssize_t w = ::write(2, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    errno = saved;
}

std::size_t z4formatint(long long value, char* buf) {
    char digits[24];
    std::size_t n = 0;
    // Work on the magnitude as unsigned so that the smallest value is exact.
    unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    std::size_t len = 0;
    if (value < 0) buf[len++] = '-';
    while (n > 0) buf[len++] = digits[--n];
    return len;
}

}  // namespace zbl
