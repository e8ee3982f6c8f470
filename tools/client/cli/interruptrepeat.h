// The interrupt of a running statement, repeated until the statement
// answers. The engine drops an interrupt that reaches it between statements
// (it cannot tell one meant for the statement that just ended from one meant
// for the next), so one sent just after zbl sent a statement, before the
// engine has read it, is lost; the repetition reaches the statement once it
// runs. One that comes after the answer is dropped by the engine too, so
// repeating never stops a later statement.
//
// Order: InstallInterruptRepeater once, before any statement; then for each
// run RepeatInterrupt when zbl interrupts it (safe in a signal handler) and
// StopRepeatingInterrupt when its answer has come.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace zblcli {

// How often the interrupt is sent again.
inline constexpr long kInterruptRepeatMs = 100;

// Makes the timer (its signal is one of the real-time signals); without one
// nothing is repeated.
void InstallInterruptRepeater();

// Sends the interrupt to engine (and continues it: an engine stopped from
// outside answers too), then again every kInterruptRepeatMs. Safe in a
// signal handler.
void RepeatInterrupt(pid_t engine);

// Ends the repetition.
void StopRepeatingInterrupt();

// zbl's timers (this one, the run's deadline) take signals that end a
// process by default. Their handlers call ForeignTimerSignal for one that no
// timer sent (one sent with kill): it goes to the handler given here (the
// session's, which gives the terminal back before zbl ends), or, with none,
// has its default action: zbl ends by it. Safe in a signal handler.
void OnForeignTimerSignal(void (*handler)(int));
void ForeignTimerSignal(int sig);
// Sends sig to zbl again with its default action in place and let through,
// as if zbl had no handler for it (async-signal-safe).
void RaiseWithDefault(int sig);
// True when the signal described by info was sent by a timer.
bool SentByTimer(const siginfo_t* info);

}  // namespace zblcli
