/*
 * Sends an interrupt to the engine at once, then again from the signal handler of a POSIX timer
 * until told to stop. The handler shares repeatTo, the engine to signal, with the calls that start
 * and stop the repetition. A signal of that number that no timer sent goes to the registered
 * handler instead, or has its default action.
 */
#include "interruptrepeat.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <csignal>

namespace zblcli {

namespace {

// The engine the repetition goes to; 0 when none.
volatile std::sig_atomic_t repeatTo = 0;
timer_t timer{};
// True once both handler and timer are in place; while false, an interrupt is sent just once.
bool made = false;

void SendInterrupt(pid_t engine) {
    kill(engine, SIGINT);
    kill(engine, SIGCONT);
}

// The handler of a signal that no timer sent; null: the default action.
void (*volatile foreignHandler)(int) = nullptr;

void OnRepeat(int sig, siginfo_t* info, void*) {
    if (!SentByTimer(info)) {
        ForeignTimerSignal(sig);
        return;
    }
    // The handler can run between a failed call and the reading of its errno, which kill may
    // overwrite.
    const int saved = errno;
    const pid_t engine = repeatTo;
    if (engine > 0) SendInterrupt(engine);
    errno = saved;
}

// 100 ms becomes 0 s and 100000000 ns, for first wait and interval alike; 0 disarms the timer.
void SetTimer(long ms) {
    itimerspec spec{};
    spec.it_value.tv_sec = ms / 1000;
    spec.it_value.tv_nsec = (ms % 1000) * 1000000;
    spec.it_interval = spec.it_value;
    timer_settime(timer, 0, &spec, nullptr);
}

}  // namespace

void InstallInterruptRepeater() {
    if (made) return;
    const int signo = SIGRTMIN;
    struct sigaction act {};
    act.sa_sigaction = OnRepeat;
    // Reads and writes of zbl that the signal meets go on.
    act.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    if (sigaction(signo, &act, nullptr) != 0) return;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = signo;
    made = timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0;
}

void RepeatInterrupt(pid_t engine) {
    const int saved = errno;
    if (engine <= 0) return;
    SendInterrupt(engine);
    repeatTo = engine;
    if (made) SetTimer(kInterruptRepeatMs);
    errno = saved;
}

void StopRepeatingInterrupt() {
    // Cleared first, so that a tick still arriving finds no engine.
    repeatTo = 0;
    if (made) SetTimer(0);
}

}  // namespace zblcli

namespace zblcli {

void OnForeignTimerSignal(void (*handler)(int)) {
    foreignHandler = handler;
}

bool SentByTimer(const siginfo_t* info) {
    return info != nullptr && info->si_code == SI_TIMER;
}

void ForeignTimerSignal(int sig) {
    if (void (*const handler)(int) = foreignHandler; handler != nullptr) {
        handler(sig);
        return;
    }
    RaiseWithDefault(sig);
}

void RaiseWithDefault(int sig) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(sig, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    // Within its own handler sig is normally blocked, and raise would leave it pending until the
    // handler returns.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

}  // namespace zblcli
