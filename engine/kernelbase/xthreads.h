// A persistent pool of worker threads for large numerical kernels.
//
// RunParallel(tasks, threads, fn) calls fn(0) .. fn(tasks - 1), each exactly
// once, on the calling thread and up to min(tasks, threads) - 1 workers,
// which claim the tasks in order as they become free, and returns when all
// have finished. Workers are started on first use, kept for the life of the
// process and never exceed 63. Calls from several threads
// at once are run one after the other. fn must not call RunParallel itself
// and must not throw.
//
// MaxWorkerThreads() is the number of threads a kernel may use in all: the
// processors this process may run on, lowered by the cap that threadCapHook
// answers when that is positive; at least 1. The settings store installs the
// hook (property.cpp): the setting "maxthreads" is the cap.
#pragma once

#include <csignal>
#include <functional>
#include <pthread.h>
#include <thread>
#include <utility>

namespace zbl {

// Starts a thread of the engine that never takes the interrupt signal: the
// signal goes to the main thread, whose waits for the client let it in, so
// that an interrupt sent before an answer is seen before that answer.
template <class F>
std::thread ThreadWithoutInterrupt(F&& f) {
    sigset_t interrupt;
    sigset_t old;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &old);  // inherited by the new thread
    std::thread t(std::forward<F>(f));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

// Answers the configured cap on the threads (0 or less: none); null for none.
using ThreadCapHook = int (*)();
extern ThreadCapHook threadCapHook;

int MaxWorkerThreads();
void RunParallel(int tasks, int threads, const std::function<void(int)>& fn);

}  // namespace zbl
