// The interrupt as kernels see it: the flag, the stop test that reads it and
// the status a stoppable kernel returns.
//
// The interrupt handler (xinterrupt.h, in the array core) raises
// interruptFlag and does nothing else. A kernel that can run for more than a
// few milliseconds takes a StopTest (a plain value: it holds no object of
// the interpreter) and asks it in its outer loops, per block of work (every
// few milliseconds; never per element); when it says stop, the kernel ends at
// once and returns KernelStatus::Stopped() (its outputs then hold valid
// numbers or NaN, but no result). A default StopTest never stops, so that
// kernels run alone in tests. The array adapters pass InterruptStop() and
// turn a stopped status into RecordInterrupt() (xinterrupt.h): error 4000
// "Interrupted" and no result for the command, which the interpreter then
// stores nowhere.
//
// A StopTest over a StopCounter counts its questions and says stop from a
// chosen one on: tests count the check points of a kernel's run and then
// stop it at each of them in turn.
#pragma once

#include <atomic>
#include <cstdint>

namespace zbl {

// The interrupt flag: raised by the interrupt handler, cleared where the
// interrupt is taken (xinterrupt.h) or dropped. Worker threads read it too,
// so it is an atomic (lock-free, hence safe in a signal handler); every
// access is relaxed, since it orders nothing but itself.
using InterruptFlag = std::atomic<int>;
static_assert(InterruptFlag::is_always_lock_free, "the handler may only write a lock-free flag");
extern InterruptFlag interruptFlag;

// Called at every question of the flag when set (a test's recorder of the
// CPU time between questions; null otherwise). It may be called from any
// thread.
using StopQuestionHook = void (*)() noexcept;
extern std::atomic<StopQuestionHook> stopQuestionHook;
inline void NoteStopQuestion() noexcept {
    if (const StopQuestionHook hook = stopQuestionHook.load(std::memory_order_relaxed)) [[unlikely]]
        hook();
}

// True while an interrupt waits to be taken.
inline bool InterruptPending() {
    NoteStopQuestion();
    return interruptFlag.load(std::memory_order_relaxed) != 0;
}

// Raises the flag (the handler's one write).
inline void RaiseInterrupt() {
    interruptFlag.store(1, std::memory_order_relaxed);
}

// Clears the flag where the interrupt is taken. (One that arrives while the
// engine waits for the client is dropped by that wait: SocketIO::awaitCommand.)
inline void ClearInterrupt() {
    interruptFlag.store(0, std::memory_order_relaxed);
}

// What the run of a stoppable kernel came to: stopped by its stop test, or
// run to its end with the kernel's own code (0 where the kernel has none;
// the kernel's header says what its codes mean). Every stoppable kernel
// returns one; a caller that dropped it would hand out an unfinished result
// as a finished one, hence [[nodiscard]].
class [[nodiscard]] KernelStatus {
  public:
    // Ran to its end with code 0.
    constexpr KernelStatus() = default;
    // Ran to its end with the kernel's code.
    explicit constexpr KernelStatus(std::int64_t code) : code_(code) {}
    static constexpr KernelStatus Stopped() {
        KernelStatus s;
        s.stopped_ = true;
        return s;
    }

    constexpr bool stopped() const { return stopped_; }
    // The kernel's code; 0 when it was stopped.
    constexpr std::int64_t code() const { return code_; }

    friend constexpr bool operator==(KernelStatus, KernelStatus) = default;

  private:
    std::int64_t code_ = 0;
    bool stopped_ = false;
};

// The two statuses of a kernel without codes of its own.
inline constexpr KernelStatus kFinished{};
inline constexpr KernelStatus kStopped = KernelStatus::Stopped();

// kStopped when the stop test said stop, else kFinished: for a kernel whose
// one loop ended early or not.
constexpr KernelStatus StoppedIf(bool stopped) {
    return stopped ? kStopped : kFinished;
}

// The questions asked of a stop test (from any thread), and the first one
// answered "stop" (1-based; 0: none).
struct StopCounter {
    std::atomic<std::int64_t> asked{0};
    std::int64_t stopAt = 0;
};

// Asked by kernels in their outer loops: true means stop now.
class StopTest {
  public:
    constexpr StopTest() = default;  // never stops
    explicit constexpr StopTest(const InterruptFlag* flag) : flag_(flag) {}
    explicit constexpr StopTest(StopCounter* counter) : counter_(counter) {}
    bool operator()() const noexcept {
        if (flag_ != nullptr) {
            NoteStopQuestion();
            return flag_->load(std::memory_order_relaxed) != 0;
        }
        if (counter_ == nullptr) return false;
        const std::int64_t k = counter_->asked.fetch_add(1, std::memory_order_relaxed) + 1;
        return counter_->stopAt > 0 && k >= counter_->stopAt;
    }

  private:
    const InterruptFlag* flag_ = nullptr;
    StopCounter* counter_ = nullptr;
};

// The stop test bound to the interrupt flag.
inline StopTest InterruptStop() {
    return StopTest(&interruptFlag);
}

// The stop granularity: elements of work between two questions of a loop (a
// fill, a copy, an element-wise operation): well under a millisecond each.
// Every loop of the engine that asks the stop test counts its work in these;
// a loop whose element costs much more asks per kStopBlock / k (the cost
// factor k named beside it).
inline constexpr std::int64_t kStopBlock = std::int64_t{1} << 16;

// Runs body(lo, hi) over [0, n) in blocks of kStopBlock elements, asking
// stop before every block but the first: stopped when it said stop (the
// blocks before it are done, the rest not). The inner loop of a block has no
// question in it, so it vectorises as a plain loop does; a range of one
// block asks nothing.
template <class F>
KernelStatus ForEachStopBlock(std::int64_t n, StopTest stop, F&& body);

// Counts the elements of work a loop is about to do and asks stop once more
// than kStopBlock of them were counted since the last question: for loops
// whose steps differ in size (rows, columns, bands).
class StopPacer {
  public:
    explicit StopPacer(StopTest stop) : stop_(stop) {}
    // Counts k elements; true when stop was asked and said stop.
    bool Ask(std::int64_t k) {
        unasked_ += k;
        if (unasked_ <= kStopBlock) return false;
        unasked_ = 0;
        return stop_();
    }

  private:
    StopTest stop_;
    std::int64_t unasked_ = 0;
};

template <class F>
KernelStatus ForEachStopBlock(std::int64_t n, StopTest stop, F&& body) {
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && stop()) return kStopped;
        body(lo, n - lo < kStopBlock ? n : lo + kStopBlock);
    }
    return kFinished;
}

}  // namespace zbl
