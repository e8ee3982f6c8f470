/*
 * Splits signals into smooth and detail halves by filtering with periodic wrap, and joins them
 * again by upsampling and filtering. Analysis, Father and Mother are the shared steps; the
 * pyramid, two-dimensional and translation-invariant transforms differ in which blocks they feed
 * to them and in what order. Work arrays come from the caller and are cut into n-value slices,
 * while one Asker per transform counts the work and remembers a stop. A stopped step returns
 * early, so callers test stopped() before they use its result.
 */
#include "wavelet.h"

#include <algorithm>
#include <vector>

namespace zbl {

namespace {

using Work = std::vector<double>;

// Counts the work done and asks stop once per kStopBlock elements of it; its
// answer "stop" stays.
class Asker {
  public:
    explicit Asker(StopTest stop) : stop_(stop) {}
    // Counts n elements about to be worked; true once stop said stop.
    bool Stop(std::int64_t n) {
        // Once stopped, nothing more is counted or asked, so nested steps fall through quickly.
        if (stopped_) return true;
        done_ += n;
        if (done_ >= kStopBlock) {
            // The count restarts at zero instead of keeping the excess, so one request of three
            // blocks leads to one question, not three.
            done_ = 0;
            stopped_ = stop_();
        }
        return stopped_;
    }
    bool stopped() const { return stopped_; }

  private:
    StopTest stop_;
    std::int64_t done_ = 0;
    bool stopped_ = false;
};

// Circle for indices that are usually in range already.
inline std::int64_t Wrap(std::int64_t i, std::int64_t n) noexcept {
    return (i >= 0 && i < n) ? i : Circle(i, n);
}

// The analysis step with caller-provided work arrays of at least n values.
void Analysis(double* x, std::int64_t n, WaveletFilter f, double* a, double* b, Asker& ask) {
    const std::int64_t half = n / 2;
    for (std::int64_t i = 0; i < half; ++i) {
        // Charged ahead for up to kStopBlock outputs, at f.len products for each of the two sums'
        // positions. A return here leaves x untouched, because results are still in a and b.
        if (i % kStopBlock == 0 && ask.Stop(std::min(kStopBlock, half - i) * f.len)) return;
        double sa = 0.0, sb = 0.0, sign = 1.0;
        for (int k = 0; k < f.len; ++k) {
            sa = sa + f.h[k] * x[Wrap(2 * i + k, n)];
            // The sign flips before its first use, so the details begin with -h[0]. With h = {c,
            // c} and x = {3, 1}, sa is 4c and sb is -1c + 3c = 2c.
            sign = -sign;
            sb = sb + sign * f.h[k] * x[Wrap(2 * i + 1 - k, n)];
        }
        a[i] = sa;
        b[i] = sb;
    }
    // Copied back only after the loop: with the periodic wrap, late outputs still read early
    // values of x, and early ones may read late values.
    std::copy(a, a + half, x);
    std::copy(b, b + half, x + half);
}

// Upsampling of x[0 .. n/2-1] into t[0 .. n-1].
void Upsample(const double* x, std::int64_t n, double* t) {
    std::fill(t, t + n, 0.0);
    for (std::int64_t i = 0; i < n / 2; ++i) t[2 * i] = x[i];
}

void Father(double* x, std::int64_t n, WaveletFilter f, double* t, Asker& ask) {
    // The upsampled copy in t is the filter's input, which frees x to be overwritten in place. A
    // stop during the loop therefore leaves x partly replaced.
    Upsample(x, n, t);
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % kStopBlock == 0 && ask.Stop(std::min(kStopBlock, n - i) * f.len)) return;
        double s = 0.0;
        for (int k = 0; k < f.len; ++k) s = s + f.h[k] * t[Wrap(i - k, n)];
        x[i] = s;
    }
}

void Mother(double* x, std::int64_t n, WaveletFilter f, double* t, Asker& ask) {
    Upsample(x, n, t);
    for (std::int64_t i = 0; i < n; ++i) {
        if (i % kStopBlock == 0 && ask.Stop(std::min(kStopBlock, n - i) * f.len)) return;
        double s = 0.0;
        for (int k = 0; k < f.len; ++k) s = s + f.h[k] * t[Wrap(i - 1 + k, n)];
        // For even n only even positions of t are nonzero, so i - 1 + k must be even and k has the
        // opposite parity to i. The alternating sign of the analysis step thus becomes one sign
        // per output: plus at even i, minus at odd i.
        x[i] = (i % 2 == 0) ? s : -s;
    }
}

// One synthesis step of the two-dimensional inverse: smooths x[0 .. n/2-1]
// and details x[n/2 .. n-1] joined into n values.
void InverseStep(double* x, std::int64_t n, WaveletFilter f, double* s, double* d, double* t,
                 Asker& ask) {
    // Both synthesis steps read their input from the front of their own buffer and expand it to n
    // values, so s and d need room for n although n/2 values are copied into each.
    std::copy(x, x + n / 2, s);
    std::copy(x + n / 2, x + n, d);
    Father(s, n, f, t, ask);
    Mother(d, n, f, t, ask);
    if (ask.stopped()) return;
    for (std::int64_t i = 0; i < n; ++i) x[i] = s[i] + d[i];
}

// Applies step(line, ...) to every row, then every column, of the leading
// b x b block of the n x n column-major matrix a, until ask said stop.
template <class Step>
void RowsThenColumns(double* a, std::int64_t n, std::int64_t b, double* line, Step step,
                     Asker& ask) {
    for (std::int64_t r = 0; r < b; ++r) {
        if (ask.Stop(b)) return;
        // A row is scattered through column-major storage with stride n, so it is gathered into
        // line and written back; a column is contiguous and is worked in place below.
        for (std::int64_t c = 0; c < b; ++c) line[c] = a[c * n + r];
        step(line);
        for (std::int64_t c = 0; c < b; ++c) a[c * n + r] = line[c];
    }
    for (std::int64_t c = 0; c < b; ++c) {
        if (ask.Stop(b)) return;
        step(a + c * n);
    }
}

// The stop size of the two-dimensional stages.
std::int64_t StopSize(std::int64_t n, std::int64_t level, std::int64_t step) {
    std::int64_t m = n;
    if (n >= step * level) {
        // Divides until m is below step * level: n = 64, step = 4, level = 2 gives 16, then 4.
        // Each division starts from m >= step * level, so with level >= 1 the result stays at
        // least 1; a size of 0 would keep the forward stage loop from ending.
        do {
            m /= step;
        } while (m >= step * level);
    }
    return m;
}

// The translation-invariant step: the analysis step of x and of x delayed by
// one place, smooths and details of both side by side.
void TIStep(const double* x, double* details, double* smooths, std::int64_t n, WaveletFilter f,
            double* u, double* v, double* a, double* b, Asker& ask) {
    for (std::int64_t i = 0; i < n; ++i) {
        u[i] = x[i];
        v[i] = x[Wrap(i - 1, n)];
    }
    Analysis(u, n, f, a, b, ask);
    Analysis(v, n, f, a, b, ask);
    // On a stop the outputs are left as they were, since u and v may hold unfinished values.
    if (ask.stopped()) return;
    const std::int64_t half = n / 2;
    for (std::int64_t i = 0; i < half; ++i) {
        // The unshifted branch fills the first half and the delayed one the second. The next level
        // treats these halves as separate blocks, and the inverse and the retrieval rely on this
        // order.
        smooths[i] = u[i];
        smooths[half + i] = v[i];
        details[i] = u[half + i];
        details[half + i] = v[half + i];
    }
}

// Joins the reconstructions of an unshifted block u and a shifted block v,
// each of len values after synthesis, into out[0 .. len-1].
void JoinBranches(const double* u, const double* v, std::int64_t len, double* out) {
    // v was built from the signal delayed by one place, so reading it at i + 1 undoes the delay;
    // the last output takes v[0] through the wrap. Both branches then estimate the same values and
    // are averaged.
    for (std::int64_t i = 0; i < len; ++i) out[i] = (u[i] + v[Wrap(i + 1, len)]) * 0.5;
}

}  // namespace

std::int64_t Circle(std::int64_t i, std::int64_t n) noexcept {
    if (n <= 0) return 0;
    if (i >= 0) return i % n;
    // The remainder of a negative number is zero or negative in C++, hence the offset by one: for
    // n = 4, i = -5 gives 3 + (-4 % 4) = 3 and i = -4 gives 3 + (-3) = 0.
    return n - 1 + (i + 1) % n;
}

void WaveletAnalysisStep(double* x, std::int64_t n, WaveletFilter f) {
    Work a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    Asker never{StopTest()};
    Analysis(x, n, f, a.data(), b.data(), never);
}

void WaveletFatherSynthesis(double* x, std::int64_t n, WaveletFilter f) {
    Work t(static_cast<std::size_t>(n));
    Asker never{StopTest()};
    Father(x, n, f, t.data(), never);
}

void WaveletMotherSynthesis(double* x, std::int64_t n, WaveletFilter f) {
    Work t(static_cast<std::size_t>(n));
    Asker never{StopTest()};
    Mother(x, n, f, t.data(), never);
}

KernelStatus WaveletForward(double* x, std::int64_t n, std::int64_t l, WaveletFilter f,
                            double* work, StopTest stop) {
    if (n <= l) return kFinished;
    if (ForEachStopBlock(2 * n, stop, [work](std::int64_t lo, std::int64_t hi) {
            std::fill(work + lo, work + hi, 0.0);
        }).stopped()) {
        return kStopped;
    }
    double* const a = work + 0 * n;
    double* const b = work + 1 * n;
    Asker ask(stop);
    // Each pass splits the smooth half left by the one before. With n = 8 and l = 2 the lengths
    // are 8 and 4, leaving 2 smooth values, 2 coarse details and 4 fine ones.
    for (; n > l && !ask.stopped(); n /= 2) Analysis(x, n, f, a, b, ask);
    return StoppedIf(ask.stopped());
}

KernelStatus WaveletInverse(double* x, std::int64_t n, std::int64_t l, WaveletFilter f,
                            double* work, StopTest stop) {
    if (l < 1 || n < 1) return kFinished;
    Asker ask(stop);
    l = std::min(l, n);
    // The zeros are needed: acc is summed into from the start, and parts of d and s not yet
    // written are read as 0 further down.
    if (ForEachStopBlock(4 * n, stop, [work](std::int64_t lo, std::int64_t hi) {
            std::fill(work + lo, work + hi, 0.0);
        }).stopped()) {
        return kStopped;
    }
    double* const d = work + 0 * n;
    double* const s = work + 1 * n;
    double* const acc = work + 2 * n;
    double* const t = work + 3 * n;
    std::copy(x, x + l, s);
    if (l <= n / 2) {
        // Smooths in s and the sum of details in acc are raised separately and added at the end,
        // which linearity allows. For n = 8 and l = 2 the first pass brings s and the details x[2
        // .. 3] to 4 values and raises acc to 8; the second adds the details x[4 .. 7] and ends.
        for (;;) {
            std::copy(x + l, x + 2 * l, d);
            Mother(d, 2 * l, f, t, ask);
            Father(s, 2 * l, f, t, ask);
            if (ask.stopped()) return kStopped;
            for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
                const std::int64_t hi = std::min(n, lo + kStopBlock);
                if (ask.Stop(hi - lo)) return kStopped;
                // Runs over all n values although d holds 2 * l of them; the rest is still zero
                // from the fill.
                for (std::int64_t i = lo; i < hi; ++i) acc[i] += d[i];
            }
            if (2 * l > n / 2) break;
            // acc holds 2 * l values here and must reach the length of the next pass's details
            // before they are added.
            Father(acc, 4 * l, f, t, ask);
            l *= 2;
        }
    }
    if (ask.stopped()) return kStopped;
    return ForEachStopBlock(n, stop, [x, acc, s](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) x[i] = acc[i] + s[i];
    });
}

KernelStatus Wavelet2DForward(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f,
                              double* work, StopTest stop) {
    Asker ask(stop);
    // The factor is 2^(k+1), the shrinkage of k + 1 halvings; k = 1 gives 4.
    const std::int64_t step = std::int64_t{2} << k;
    const std::int64_t m = StopSize(n, level, step);
    std::fill(work, work + 3 * n, 0.0);
    double* const line = work + 0 * n;
    double* const wa = work + 1 * n;
    double* const wb = work + 2 * n;
    for (std::int64_t b = n; b >= m; b /= step) {
        RowsThenColumns(
            a, n, b, line,
            [&](double* x) {
                std::int64_t len = b;
                for (int rep = 0; rep <= k; ++rep) {
                    // A block smaller than step runs out of length before k + 1 halvings: b = 2
                    // with k = 1 gets one step and skips the second.
                    if (len > 1) {
                        Analysis(x, len, f, wa, wb, ask);
                        len /= 2;
                    }
                }
            },
            ask);
        if (ask.stopped()) return kStopped;
    }
    return kFinished;
}

KernelStatus Wavelet2DInverse(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f,
                              double* work, StopTest stop) {
    Asker ask(stop);
    const std::int64_t step = std::int64_t{2} << k;
    const std::int64_t m = StopSize(n, level, step);
    std::fill(work, work + 4 * n, 0.0);
    double* const line = work + 0 * n;
    double* const s = work + 1 * n;
    double* const d = work + 2 * n;
    double* const t = work + 3 * n;
    // Stages run from the smallest block up, the reverse of the forward transform. Within a stage
    // rows may still go first, because row and column steps act independently.
    for (std::int64_t b = m; b <= n; b *= step) {
        std::int64_t start = 2 * b;
        for (int rep = 0; rep <= k; ++rep) {
            // Halving 2 * b this way finds the shortest length the forward stage split: b = 16 and
            // k = 1 give 32, 16, 8, so steps of 8 and 16 follow. The floor of 2 and the test len
            // <= b match the forward stage's skipped steps for small blocks.
            if (start > 2) start /= 2;
        }
        RowsThenColumns(
            a, n, b, line,
            [&](double* x) {
                std::int64_t len = start;
                for (int rep = 0; rep <= k; ++rep) {
                    if (len <= b) {
                        InverseStep(x, len, f, s, d, t, ask);
                        len *= 2;
                    }
                }
            },
            ask);
        if (ask.stopped()) return kStopped;
    }
    return kFinished;
}

KernelStatus WaveletTIForward(const double* x, double* table, std::int64_t n, int depth,
                              WaveletFilter f, double* work, StopTest stop) {
    Asker ask(stop);
    std::fill(work, work + 7 * n, 0.0);
    double* const u = work + 0 * n;
    double* const v = work + 1 * n;
    double* const wa = work + 2 * n;
    double* const wb = work + 3 * n;
    double* const blk = work + 4 * n;
    double* const det = work + 5 * n;
    double* const smo = work + 6 * n;
    auto row = [&](int r) { return table + static_cast<std::int64_t>(r) * n; };
    // Smooths go into the row below the details, where the loop finds them as its next input. With
    // depth 2 they are already in row 0 and the loop does not run.
    TIStep(x, row(depth - 1), row(depth - 2), n, f, u, v, wa, wb, ask);
    std::int64_t parts = 2;
    for (int lev = depth - 2; lev >= 1; --lev, parts *= 2) {
        const std::int64_t len = n / parts;
        for (std::int64_t c = 0; c < parts; ++c) {
            double* src = row(lev) + c * len;
            // The row holds smooths of the level before and is overwritten with details block by
            // block, so the block is saved first. Its new smooths go to the same offset one row
            // down.
            std::copy(src, src + len, blk);
            if (ask.stopped()) return kStopped;
            TIStep(blk, det, smo, len, f, u, v, wa, wb, ask);
            std::copy(det, det + len, src);
            std::copy(smo, smo + len, row(lev - 1) + c * len);
        }
    }
    return StoppedIf(ask.stopped());
}

KernelStatus WaveletTIInverse(const double* table, std::int64_t n, int depth, double* out,
                              WaveletFilter f, double* work, StopTest stop) {
    Asker ask(stop);
    std::fill(work, work + 5 * n, 0.0);
    double* const acc = work + 0 * n;
    double* const b = work + 1 * n;
    double* const u = work + 2 * n;
    double* const v = work + 3 * n;
    double* const t = work + 4 * n;
    const std::int64_t coarse = n >> (depth - 1);
    std::int64_t bl = coarse;
    for (int lev = 1; lev < depth; ++lev, bl *= 2) {
        const double* row = table + static_cast<std::int64_t>(lev) * n;
        // Neighbouring blocks are the unshifted and shifted branches of one parent, so each pair
        // joins into a block of twice the length at the same place.
        for (std::int64_t p = 0; p < n; p += 2 * bl) {
            // The halves go to separate buffers because synthesis doubles a block in place and
            // would overrun its neighbour in the row.
            std::copy(row + p, row + p + bl, u);
            std::copy(row + p + bl, row + p + 2 * bl, v);
            Mother(u, 2 * bl, f, t, ask);
            Mother(v, 2 * bl, f, t, ask);
            if (ask.stopped()) return kStopped;
            JoinBranches(u, v, 2 * bl, b + p);
        }
        for (std::int64_t i = 0; i < n; ++i) acc[i] += b[i];
        // Raises the detail sum to the next row's block length; at the finest row the blocks
        // already span n.
        if (2 * bl < n) {
            for (std::int64_t p = 0; p < n; p += 4 * bl) {
                std::copy(acc + p, acc + p + 2 * bl, u);
                std::copy(acc + p + 2 * bl, acc + p + 4 * bl, v);
                Father(u, 4 * bl, f, t, ask);
                Father(v, 4 * bl, f, t, ask);
                if (ask.stopped()) return kStopped;
                JoinBranches(u, v, 4 * bl, acc + p);
            }
        }
    }
    // b is free again once the details are in acc; it now carries the smooth row through the same
    // pairwise joins.
    std::copy(table, table + n, b);
    std::int64_t len = coarse;
    for (int rep = 1; rep < depth; ++rep, len *= 2) {
        for (std::int64_t p = 0; p < n; p += 2 * len) {
            std::copy(b + p, b + p + len, u);
            std::copy(b + p + len, b + p + 2 * len, v);
            Father(u, 2 * len, f, t, ask);
            Father(v, 2 * len, f, t, ask);
            if (ask.stopped()) return kStopped;
            JoinBranches(u, v, 2 * len, b + p);
        }
    }
    for (std::int64_t i = 0; i < n; ++i) out[i] = b[i] + acc[i];
    return kFinished;
}

KernelStatus WaveletTIRetrieve(const double* table, std::int64_t shift, std::int64_t n, int depth,
                               double* out, StopTest stop) {
    // One row's block read from its circular shift, a kStopBlock piece at a
    // time: the rows together hold n values, read once.
    auto read = [stop](const double* t, std::int64_t s, std::int64_t len, double* to) {
        return ForEachStopBlock(len, stop, [t, s, len, to](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) to[i] = t[Circle(i - s, len)];
        });
    };
    std::int64_t pos = n, len = n, offset = 0;
    for (int lev = depth - 1; lev >= 1; --lev) {
        pos /= 2;
        len /= 2;
        // An odd shift takes the delayed branch, the second half of the current block; half the
        // shift remains as a delay of the decimated values. With n = 8, depth = 3 and shift = 3,
        // row 2 is read at offset 4 with shift 1, then rows 1 and 0 at offset 6 with shift 0.
        offset += (shift % 2) * len;
        const double* t = table + static_cast<std::int64_t>(lev) * n + offset;
        shift /= 2;
        if (read(t, shift, len, out + pos).stopped() || (pos > 0 && stop())) return kStopped;
    }
    return read(table + offset, shift, len, out);
}

}  // namespace zbl
