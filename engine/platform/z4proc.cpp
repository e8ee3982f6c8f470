#include "z4proc.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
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
    bool installed = false;
    if (old.sa_handler != SIG_IGN) {
        struct sigaction act {};
        act.sa_handler = handler;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        installed = ::sigaction(SIGINT, &act, nullptr) == 0;
    }
    // A client may start the engine with the signal blocked, so that one sent
    // before the handler is in place waits instead of ending the process; it
    // is taken now (an ignored one is dropped, and the programs the engine
    // starts do not inherit the block).
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    return installed;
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

double z4threadcpu() noexcept {
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace {

int gapFile = -1;
std::mutex gapWrite;
// The thread's CPU time at its previous question (negative: none yet) and
// where that question was asked.
constinit thread_local double lastQuestionCpu = -1;
constinit thread_local void* lastQuestionAt = nullptr;

}  // namespace

void z4armstopgaps(const char* file) {
    if (file == nullptr || *file == '\0') return;
    gapFile = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (gapFile < 0) return;
    (void)!::write(gapFile, "armed\n", 6);
    // The stack walker loads its library at its first use: not inside a gap.
    void* frames[2];
    (void)::backtrace(frames, 2);
}

void z4notestopquestion() noexcept {
    void* const at = __builtin_return_address(0);
    double now = z4threadcpu();
    if (gapFile >= 0 && lastQuestionCpu >= 0 && now - lastQuestionCpu >= kStopGapMin) {
        const std::lock_guard<std::mutex> lock(gapWrite);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "gap %.3f\nfrom:\n", now - lastQuestionCpu);
        if (n > 0) (void)!::write(gapFile, line, static_cast<std::size_t>(n));
        void* from = lastQuestionAt;
        ::backtrace_symbols_fd(&from, 1, gapFile);
        (void)!::write(gapFile, "to:\n", 4);
        void* frames[24];
        const int depth = ::backtrace(frames, 24);
        ::backtrace_symbols_fd(frames, depth, gapFile);
        // The record's own time is no part of the next gap.
        now = z4threadcpu();
    }
    lastQuestionCpu = now;
    lastQuestionAt = at;
}

}  // namespace zbl
