// Running median by the double-heap method.
#include "runmed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sortasking.h"

namespace zbl {

namespace {

// Window steps between two questions to the stop test (a step takes a few
// hundred nanoseconds with a large window).

class DoubleHeap {
  public:
    // Heaps for a window of K = 2h + 1 values.
    explicit DoubleHeap(std::int64_t h)
        : K_(2 * h + 1), h_(h), t_(2 * K_ + 1), slotPosition_(K_ + 1), positionSlot_(2 * K_ + 1) {}

    // Fills the heaps with the first K values of y; false when stop said
    // stop during the sort of the window.
    bool Start(const double* y, std::int64_t n, StopTest stop) {
        double b = 0.0;
        for (std::int64_t i = 0; i < n; ++i) b = std::max(b, std::fabs(y[i]));
        std::vector<std::pair<double, std::int64_t>> first(K_);
        for (std::int64_t i = 0; i < K_; ++i) first[i] = {y[i], i};
        std::vector<std::pair<double, std::int64_t>> buffer(SortBufferSize(K_));
        if (SortAsking(first.data(), K_, std::less<>(), stop, buffer.data()).stopped())
            return false;
        const std::int64_t sentinel = K_;  // the slot of every sentinel
        for (std::int64_t p = 0; p <= h_; ++p) Place(p, -b, sentinel);
        for (std::int64_t j = 0; j < K_; ++j) Place(h_ + 1 + j, first[j].first, first[j].second);
        for (std::int64_t p = K_ + h_ + 1; p <= 2 * K_; ++p) Place(p, b, sentinel);
        return true;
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
    std::vector<double> t_;
    std::vector<std::int64_t> slotPosition_;
    std::vector<std::int64_t> positionSlot_;
};

}  // namespace

KernelStatus runmed(std::int64_t n, std::int64_t k, const double* y, double* m, StopTest stop) {
    if (n < 1) return kFinished;
    std::int64_t h = k / 2;
    if (k < 1 || 2 * h + 1 > n) h = (n - 1) / 2;
    const std::int64_t K = 2 * h + 1;
    DoubleHeap heap(h);
    if (!heap.Start(y, n, stop)) return kStopped;
    for (std::int64_t i = 0; i <= h; ++i) m[i] = heap.Median();
    for (std::int64_t i = h + 1; i < n - h; ++i) {
        if ((i - h) % kStopBlock == 0 && stop()) return kStopped;
        heap.Replace((i - h - 1) % K, y[i + h]);
        m[i] = heap.Median();
    }
    for (std::int64_t i = std::max<std::int64_t>(n - h, h + 1); i < n; ++i) m[i] = heap.Median();
    return kFinished;
}

}  // namespace zbl
