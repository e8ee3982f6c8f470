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

#include <functional>

namespace zbl {

// Answers the configured cap on the threads (0 or less: none); null for none.
using ThreadCapHook = int (*)();
extern ThreadCapHook threadCapHook;

int MaxWorkerThreads();
void RunParallel(int tasks, int threads, const std::function<void(int)>& fn);

}  // namespace zbl
