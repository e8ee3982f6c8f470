// The stop test of long kernels, and the interrupt flag it reads.
//
// The interpreter's interrupt handler raises interruptFlag; the interpreter
// clears it at its next check point, where it records error 4000
// "Interrupted". A kernel that can run for seconds takes a StopTest (a plain
// value: it holds no object of the interpreter) and asks it in its outer
// loops, a few hundred times a second at least; when it says stop, the
// kernel ends at once with its stopped status (kStopped where the kernel
// returns an int status), its outputs then being valid numbers or NaN but
// no result. A default StopTest never stops, so that kernels run alone in
// tests. The array adapters pass InterruptStop() and turn the stopped status
// into RecordInterrupt() (xinterrupt.h, in the array core): error 4000 and
// no result for the command.
//
// A StopTest over a StopCounter counts its questions and says stop from a
// chosen one on: tests count the check points of a kernel's run and then
// stop it at each of them in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <vector>

namespace zbl {

// Raised by the interrupt handler (an async-signal-safe write), cleared by
// the interpreter at its next check point.
extern volatile std::sig_atomic_t interruptFlag;

// Status a kernel with an int status returns when its stop test ended it.
inline constexpr int kStopped = -1;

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
    explicit constexpr StopTest(const volatile std::sig_atomic_t* flag) : flag_(flag) {}
    explicit constexpr StopTest(StopCounter* counter) : counter_(counter) {}
    bool operator()() const noexcept {
        if (flag_ != nullptr) return *flag_ != 0;
        if (counter_ == nullptr) return false;
        const std::int64_t k = counter_->asked.fetch_add(1, std::memory_order_relaxed) + 1;
        return counter_->stopAt > 0 && k >= counter_->stopAt;
    }

  private:
    const volatile std::sig_atomic_t* flag_ = nullptr;
    StopCounter* counter_ = nullptr;
};

// Sorts the n elements at a by less, asking stop between pieces of the
// work: runs of kSortRun elements are sorted one by one, then merged
// pairwise back and forth between a and a buffer as large, with a question
// after every kSortRun elements merged. False when stop said stop (a then
// holds the elements only in part). less must be a total order, so that
// the result is the one std::sort gives.
inline constexpr std::int64_t kSortRun = std::int64_t{1} << 16;

template <class T, class Less>
bool SortAsking(T* a, std::int64_t n, Less less, StopTest stop) {
    for (std::int64_t lo = 0; lo < n; lo += kSortRun) {
        if (n > kSortRun && stop()) return false;
        std::sort(a + lo, a + std::min(n, lo + kSortRun), less);
    }
    if (n <= kSortRun) return true;
    std::vector<T> buffer(static_cast<std::size_t>(n));
    T* from = a;
    T* to = buffer.data();
    std::int64_t sinceAsked = 0;
    for (std::int64_t width = kSortRun; width < n; width *= 2) {
        for (std::int64_t lo = 0; lo < n; lo += 2 * width) {
            const std::int64_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
                if (++sinceAsked == kSortRun) {
                    sinceAsked = 0;
                    if (stop()) return false;
                }
            }
            std::copy(from + j, from + hi, std::copy(from + i, from + mid, to + k));
        }
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
    return true;
}

// The stop test bound to the interrupt flag.
inline StopTest InterruptStop() {
    return StopTest(&interruptFlag);
}

}  // namespace zbl
