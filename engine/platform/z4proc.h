// Process services of the platform layer: the process id, environment
// variables, the interrupt signal, and a write to standard error that may be
// used inside a signal handler.
#pragma once

#include <cstddef>

namespace zbl {

// The platform's process id.
int z4getpid();

// The value of a process environment variable, or null when it is not set.
const char* z4getenv(const char* name);

// Ends the process (SIGKILL) as soon as the process that started it ends, so
// that an engine never computes on for a client that has gone, even one that
// was killed; also at once when the parent ends while the request is made.
// To be called first thing in main. The parent is the thread that started
// the process: a client that starts the engine from a thread of its own must
// keep that thread while the engine runs.
void z4endwithparent();

// Installs handler for the interrupt signal (SIGINT) unless the process was
// started with that signal ignored, which then stays ignored. The handler
// stays installed for every later interrupt; interrupted reads and writes are
// restarted. The signal is then unblocked in the calling thread (a client may
// start the engine with it blocked, to hold one sent during start-up).
// Returns true when the handler was installed.
bool z4catchinterrupt(void (*handler)(int));

// A write to a closed pipe fails with an error instead of ending the
// process with a signal.
void z4ignorebrokenpipe();

// Number of the interrupt signal.
int z4interruptsignal();

// Writes n bytes to standard error with the system's write call, retrying
// short writes; usable inside a signal handler (no allocation, no stdio).
void z4writeerr(const char* data, std::size_t n);

// Formats a signed number in decimal into buf (at least 21 bytes), without
// allocation; returns the number of characters (no terminator is written).
std::size_t z4formatint(long long value, char* buf);

// The CPU time (seconds) the calling thread has used.
double z4threadcpu() noexcept;

// The recorder of the gaps between the interrupt's questions (a test
// switch): once armed, z4notestopquestion, called at every question of the
// interrupt flag and where the engine goes idle, measures the calling
// thread's CPU time since that thread's previous question. A gap of
// kStopGapMin or more is written to the file: a line "gap <seconds>", the
// line "from:" and the frame of the question that began it, the line "to:"
// and the call stack of the question that ended it, one frame a line. An
// interrupt raised at the gap's start is heard at its end at the earliest.
inline constexpr double kStopGapMin = 0.02;
// Arms the recorder when file is not null (nor empty), writing "armed" as the
// first line.
void z4armstopgaps(const char* file);
void z4notestopquestion() noexcept;

}  // namespace zbl
