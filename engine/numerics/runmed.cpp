// Running median by the double-heap method.
#include "runmed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "sortasking.h"

namespace zbl {

namespace {

// One value of the window with the slot it came from.
struct SlotValue {
    double value;
    std::int64_t slot;
    // The order of std::pair: by value, then by slot.
    friend bool operator<(const SlotValue& p, const SlotValue& q) {
        return p.value < q.value || (!(q.value < p.value) && p.slot < q.slot);
    }
};

// Elements of work a window step counts for the stop test: one per level of
// the heaps a sift may walk (a step of a window of a million values takes
// about 0.4 us, a level some 20 ns).
std::int64_t StepWork(std::int64_t K) {
    std::int64_t levels = 1;
    while ((std::int64_t{1} << levels) < K) ++levels;
    return levels + 1;
}

class DoubleHeap {
  public:
    // Heaps for a window of K = 2h + 1 values. The arrays are left unfilled:
    // Start writes every element, between its questions.
    explicit DoubleHeap(std::int64_t h)
        : K_(2 * h + 1),
          h_(h),
          t_(new double[static_cast<std::size_t>(2 * K_ + 1)]),
          slotPosition_(new std::int64_t[static_cast<std::size_t>(K_ + 1)]),
          positionSlot_(new std::int64_t[static_cast<std::size_t>(2 * K_ + 1)]) {}

    // Fills the heaps with the first K values of y, asking stop per block
    // of the scan for the bound, of the copy and sort of the window and of
    // the placing; false when it said stop.
    bool Start(const double* y, std::int64_t n, StopTest stop) {
        double b = 0.0;
        if (ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) b = std::max(b, std::fabs(y[i]));
            }).stopped()) {
            return false;
        }
        const std::unique_ptr<SlotValue[]> first(new SlotValue[static_cast<std::size_t>(K_)]);
        if (ForEachStopBlock(K_, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) first[i] = {y[i], i};
            }).stopped()) {
            return false;
        }
        {
            const std::int64_t bufferSize = SortBufferSize(K_);
            const std::unique_ptr<SlotValue[]> buffer(
                bufferSize > 0 ? new SlotValue[static_cast<std::size_t>(bufferSize)] : nullptr);
            if (SortAsking(first.get(), K_, std::less<>(), stop, buffer.get()).stopped())
                return false;
        }
        const std::int64_t sentinel = K_;  // the slot of every sentinel
        // Positions 0..h hold -b, h+1..h+K the window, K+h+1..2K +b.
        return !ForEachStopBlock(2 * K_ + 1, stop, [&](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t p = lo; p < hi; ++p) {
                        if (p <= h_) {
                            Place(p, -b, sentinel);
                        } else if (p <= h_ + K_) {
                            const SlotValue& v = first[p - h_ - 1];
                            Place(p, v.value, v.slot);
                        } else {
                            Place(p, b, sentinel);
                        }
                    }
                }).stopped();
    }

    double Median() const { return t_[K_]; }

    // The value of slot s leaves, v enters in its slot.
    void Replace(std::int64_t s, double v) {
        const std::int64_t p = slotPosition_[s];
        t_[p] = v;
        if (p > K_) {
            const std::int64_t i = p - K_;
            if (!(v >= t_[K_])) {
                ToRoot(i, v, s);
                if (t_[K_] < t_[K_ - 1]) {
                    Swap(K_, K_ - 1);
                    DownToLeave(-1);
                }
            } else {
                UpSiftUp(UpToLeave(i));
            }
        } else if (p < K_) {
            const std::int64_t i = p - K_;
            if (v < t_[K_]) {
                DownSiftUp(DownToLeave(i));
            } else {
                ToRoot(i, v, s);
                if (t_[K_ + 1] < t_[K_]) {
                    Swap(K_, K_ + 1);
                    UpToLeave(1);
                }
            }
        } else if (t_[K_] > t_[K_ + 1]) {
            Swap(K_, K_ + 1);
            UpToLeave(1);
        } else if (t_[K_] < t_[K_ - 1]) {
            Swap(K_, K_ - 1);
            DownToLeave(-1);
        }
    }

  private:
    void Place(std::int64_t p, double v, std::int64_t slot) {
        t_[p] = v;
        positionSlot_[p] = slot;
        slotPosition_[slot] = p;
    }
    void Swap(std::int64_t p, std::int64_t q) {
        std::swap(t_[p], t_[q]);
        std::swap(positionSlot_[p], positionSlot_[q]);
        slotPosition_[positionSlot_[p]] = p;
        slotPosition_[positionSlot_[q]] = q;
    }
    double At(std::int64_t i) const { return t_[K_ + i]; }

    // Sift-down in the upper (min-) heap from index i; the final index.
    std::int64_t UpToLeave(std::int64_t i) {
        for (;;) {
            std::int64_t c = 2 * i;
            if (c > K_) return i;
            if (c + 1 <= K_ && At(c + 1) < At(c)) ++c;
            if (!(At(c) < At(i))) return i;
            Swap(K_ + i, K_ + c);
            i = c;
        }
    }
    // Sift-down in the lower (max-) heap from index i < 0; the final index.
    std::int64_t DownToLeave(std::int64_t i) {
        for (;;) {
            std::int64_t c = 2 * i;
            if (c < -K_) return i;
            if (c - 1 >= -K_ && At(c) < At(c - 1)) --c;
            if (!(At(i) < At(c))) return i;
            Swap(K_ + i, K_ + c);
            i = c;
        }
    }
    // Sift-up in the upper heap: while strictly below its parent (never
    // above index 1: the parent of 1 is the median cell).
    void UpSiftUp(std::int64_t i) {
        while (i > 1 && At(i) < At(i / 2)) {
            Swap(K_ + i, K_ + i / 2);
            i /= 2;
        }
    }
    void DownSiftUp(std::int64_t i) {
        while (i < -1 && At(i / 2) < At(i)) {
            Swap(K_ + i, K_ + i / 2);
            i /= 2;
        }
    }
    // Moves every ancestor on the path from i to the median cell one step
    // down toward i, then puts v with slot s into the median cell.
    void ToRoot(std::int64_t i, double v, std::int64_t s) {
        while (i != 0) {
            const std::int64_t parent = i / 2;
            Place(K_ + i, t_[K_ + parent], positionSlot_[K_ + parent]);
            i = parent;
        }
        Place(K_, v, s);
    }

    std::int64_t K_, h_;
    std::unique_ptr<double[]> t_;
    std::unique_ptr<std::int64_t[]> slotPosition_;
    std::unique_ptr<std::int64_t[]> positionSlot_;
};

}  // namespace

KernelStatus runmed(std::int64_t n, std::int64_t k, const double* y, double* m, StopTest stop) {
    if (n < 1) return kFinished;
    std::int64_t h = k / 2;
    if (k < 1 || 2 * h + 1 > n) h = (n - 1) / 2;
    const std::int64_t K = 2 * h + 1;
    DoubleHeap heap(h);
    if (!heap.Start(y, n, stop)) return kStopped;
    const double firstMedian = heap.Median();
    if (ForEachStopBlock(h + 1, stop, [&](std::int64_t lo, std::int64_t hi) {
            std::fill(m + lo, m + hi, firstMedian);
        }).stopped()) {
        return kStopped;
    }
    StopPacer pacer(stop);
    const std::int64_t work = StepWork(K);
    for (std::int64_t i = h + 1; i < n - h; ++i) {
        if (pacer.Ask(work)) return kStopped;
        heap.Replace((i - h - 1) % K, y[i + h]);
        m[i] = heap.Median();
    }
    const std::int64_t tail = std::max<std::int64_t>(n - h, h + 1);
    const double lastMedian = heap.Median();
    if (ForEachStopBlock(n - tail, stop, [&](std::int64_t lo, std::int64_t hi) {
            std::fill(m + tail + lo, m + tail + hi, lastMedian);
        }).stopped()) {
        return kStopped;
    }
    return kFinished;
}

}  // namespace zbl
