#include "xthreads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace zbl {

namespace {

// Hard ceiling on the workers of one process, whatever the machine reports.
constexpr int kThreadCeiling = 64;

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, kThreadCeiling);
}

// Workers wait for a new round, claim task numbers until none is left and
// report when the last task of the round is done. The pool is never
// destroyed: its workers stay blocked on the condition until the process ends.
class Pool {
  public:
    void run(int tasks, int threads, const std::function<void(int)>& fn) {
        std::lock_guard<std::mutex> serial(runMutex_);
        std::unique_lock<std::mutex> lock(mutex_);
        const int wanted = std::min({tasks, threads, kThreadCeiling}) - 1;
        helpers_ = wanted;
        while (static_cast<int>(workers_.size()) < wanted) {
            // A new worker joins the round about to start.
            workers_.push_back(ThreadWithoutInterrupt([this, seen = round_] { work(seen); }));
            workers_.back().detach();
        }
        fn_ = &fn;
        tasks_ = tasks;
        next_ = 0;
        pending_ = tasks;
        ++round_;
        wake_.notify_all();
        drain(lock);
        done_.wait(lock, [this] { return pending_ == 0; });
        fn_ = nullptr;
    }

  private:
    void work(unsigned long seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return round_ != seen; });
            seen = round_;
            // Only as many workers as the round asked for take part.
            if (helpers_ <= 0) continue;
            --helpers_;
            drain(lock);
        }
    }

    // Runs tasks of the current round until none is left to claim.
    void drain(std::unique_lock<std::mutex>& lock) {
        while (fn_ != nullptr && next_ < tasks_) {
            const int task = next_++;
            const std::function<void(int)>* fn = fn_;
            lock.unlock();
            (*fn)(task);
            lock.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    const std::function<void(int)>* fn_ = nullptr;
    int tasks_ = 0;
    int next_ = 0;
    int pending_ = 0;
    int helpers_ = 0;  // workers that may still join the current round
    unsigned long round_ = 0;
};

}  // namespace

ThreadCapHook threadCapHook = nullptr;

int MaxWorkerThreads() {
    static const int processors = ProcessorCount();
    int n = processors;
    if (threadCapHook != nullptr) {
        const int cap = threadCapHook();
        if (cap >= 1) n = std::min(cap, n);
    }
    return n;
}

void RunParallel(int tasks, int threads, const std::function<void(int)>& fn) {
    if (tasks <= 0) return;
    if (tasks == 1 || threads <= 1) {
        for (int t = 0; t < tasks; ++t) fn(t);
        return;
    }
    // A child made by fork has none of the parent's workers: it runs alone.
    static const pid_t owner = getpid();
    if (getpid() != owner) {
        for (int t = 0; t < tasks; ++t) fn(t);
        return;
    }
    static Pool* const pool = new Pool;
    pool->run(tasks, threads, fn);
}

}  // namespace zbl
