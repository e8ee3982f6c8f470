// Running sums and products along one dimension, by groups (cumsum,
// cummul) or passing over NaN (cumsumnan, cummulnan).
//
// The result has the shape of x. Along every line each element is replaced
// by the running value of its group: the start value (+0 or 1) combined
// with the earlier elements of the same line and group and the element
// itself, in increasing index, rounded after every step. cumsum and cummul
// have no NaN test: a NaN turns itself and every later element of its group
// in the line into NaN. In the NaN-skipping forms a NaN stays where it is
// and leaves the running value alone.
//
// With groups the running values of a line are kept in one buffer indexed
// by group number. Resetting all G values for every line would cost P * G
// (10^5 lines with 10^6 groups: 10^11 stores), so each value carries the
// number of the line (tile of lines) that last reset it, and a value is
// reset when its line first touches it: the cost is one pass over x, however
// large G is.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "reduceframe.h"
#include "xinterrupt.h"

namespace zbl {

using namespace reduce_detail;

namespace {

// Lines of one outer block that share the group buffers: a tile of J
// neighbouring lines keeps G * J running values, so that the innermost loop
// still runs over J contiguous elements. J shrinks as G grows; from
// kTileBudget groups on, lines are taken one by one.
constexpr std::int64_t kTileBudget = 1 << 15;
constexpr std::int64_t kMaxTile = 64;

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Every kernel below asks stop once per kStopBlock elements (a long line in
// pieces, the running values carried over): stopped when it said stop.

// Without groups: out[i] = step(out[i - 1], x[i]) along each line, from
// step(start, x[0]). The previous result is the running value.
template <class T, class Step>
KernelStatus RunNoGroups(const T* x, T* out, const Frame& f, T start, Step step, StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n, block = n * inner;
    StopPacer pace(stop);
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const T* __restrict__ xo = x + o * block;
        T* __restrict__ oo = out + o * block;
        if (inner == 1) {
            T a = start;
            for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
                const std::int64_t hi = std::min(n, lo + kStopBlock);
                if (pace.Ask(hi - lo)) return kStopped;
                for (std::int64_t i = lo; i < hi; ++i) {
                    a = step(a, xo[i]);
                    oo[i] = a;
                }
            }
        } else {
            // Slabs in pieces: one line's neighbours may be many.
            const bool first = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t j = lo; j < hi; ++j) oo[j] = step(start, xo[j]);
            });
            if (!first) return kStopped;
            for (std::int64_t i = 1; i < n; ++i) {
                const bool whole = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                    const T* __restrict__ xi = xo + i * inner;
                    const T* prev = oo + (i - 1) * inner;
                    T* cur = oo + i * inner;
                    for (std::int64_t j = lo; j < hi; ++j) cur[j] = step(prev[j], xi[j]);
                });
                if (!whole) return kStopped;
            }
        }
    }
    return kFinished;
}

// NaN-skipping without groups: a missing element is copied and leaves the
// running value alone. run holds inner values (unused when inner is 1).
template <class T, class Step>
KernelStatus RunSkipping(const T* x, T* out, T* run, const Frame& f, T start, Step step,
                         StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n, block = n * inner;
    StopPacer pace(stop);
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const T* __restrict__ xo = x + o * block;
        T* __restrict__ oo = out + o * block;
        if (inner == 1) {
            T a = start;
            for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
                const std::int64_t hi = std::min(n, lo + kStopBlock);
                if (pace.Ask(hi - lo)) return kStopped;
                for (std::int64_t i = lo; i < hi; ++i) {
                    const T e = xo[i];
                    if (!IsMissing(e)) a = step(a, e);
                    oo[i] = IsMissing(e) ? e : a;
                }
            }
        } else {
            // Slabs in pieces: one line's neighbours may be many.
            const bool reset = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                std::fill(run + lo, run + hi, start);
            });
            if (!reset) return kStopped;
            for (std::int64_t i = 0; i < n; ++i) {
                const bool whole = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                    const T* __restrict__ xi = xo + i * inner;
                    T* __restrict__ oi = oo + i * inner;
                    for (std::int64_t j = lo; j < hi; ++j) {
                        const T e = xi[j];
                        const T a = IsMissing(e) ? run[j] : step(run[j], e);
                        run[j] = a;
                        oi[j] = IsMissing(e) ? e : a;
                    }
                });
                if (!whole) return kStopped;
            }
        }
    }
    return kFinished;
}

// With groups. Code 1 (error 1 recorded) when the group buffers cannot be
// had.
template <class T, class Step>
KernelStatus RunGroups(const T* x, const zbllong* cond, T* out, const Frame& f, const OpText& text,
                       T start, Step step, StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n, block = n * inner, G = f.groups;
    const std::int64_t tile =
        std::clamp(kTileBudget / G, std::int64_t{1}, std::min(kMaxTile, inner));
    const std::int64_t cells = G * tile;
    // Zeroed by calloc: pages of a large buffer that no group touches are
    // never made resident. Stamp 0 means "never reset"; tiles count from 1,
    // and there are at most P < 2^31 of them.
    std::unique_ptr<T, FreeDeleter> runBuf(static_cast<T*>(std::calloc(cells, sizeof(T))));
    std::unique_ptr<std::uint32_t, FreeDeleter> stampBuf(
        static_cast<std::uint32_t*>(std::calloc(cells, sizeof(std::uint32_t))));
    if (!runBuf || !stampBuf) {
        globalError.Set(kErrNoMemory, text.memory);
        return KernelStatus(1);
    }
    StopPacer pace(stop);
    T* __restrict__ run = runBuf.get();
    std::uint32_t* __restrict__ stamp = stampBuf.get();
    std::uint32_t current = 0;
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const T* xo = x + o * block;
        const zbllong* co = cond + o * block;
        T* oo = out + o * block;
        for (std::int64_t j0 = 0; j0 < inner; j0 += tile) {
            const std::int64_t width = std::min(tile, inner - j0);
            ++current;
            for (std::int64_t i = 0; i < n; ++i) {
                if (pace.Ask(width)) return kStopped;
                const std::int64_t base = i * inner + j0;
                const T* __restrict__ xi = xo + base;
                const zbllong* __restrict__ ci = co + base;
                T* __restrict__ oi = oo + base;
                for (std::int64_t jj = 0; jj < width; ++jj) {
                    const std::int64_t k = std::int64_t{ci[jj]} * tile + jj;
                    if (stamp[k] != current) {
                        stamp[k] = current;
                        run[k] = start;
                    }
                    const T a = step(run[k], xi[jj]);
                    run[k] = a;
                    oi[jj] = a;
                }
            }
        }
    }
    return kFinished;
}

template <class T, class Step>
ZblNumber<T> Cumulate(const ZblNumber<T>& x, zbllong dim, const ZblNumber<zbllong>* cond,
                      const OpText& text, T start, Step step) {
    Frame f;
    // The result has x's shape: without elements there is nothing to run.
    const Prep prep = Prepare(x.shape(), x.getptr(), cond, dim, text, f);
    if (prep == Prep::kFailed) return FailedResult<T>();
    if (prep != Prep::kRun) return Blockless<T>(x.shape());
    const std::int64_t count = x.shape().total64();
    T* out = NewResultBlock<T>(count, text);
    if (out == nullptr) return FailedResult<T>();
    const StopTest stop = InterruptStop();
    const KernelStatus status =
        cond == nullptr ? RunNoGroups(x.getptr(), out, f, start, step, stop)
                        : RunGroups(x.getptr(), cond->getptr(), out, f, text, start, step, stop);
    if (status != kFinished) {
        delete[] out;
        if (status.stopped()) RecordInterrupt();
        return FailedResult<T>();
    }
    return Adopt(x.shape(), out);
}

template <class T, class Step>
ZblNumber<T> CumulateSkipping(const ZblNumber<T>& x, zbllong dim, const OpText& text, T start,
                              Step step) {
    Frame f;
    // The result has x's shape: without elements there is nothing to run.
    const Prep prep = Prepare(x.shape(), x.getptr(), nullptr, dim, text, f);
    if (prep == Prep::kFailed) return FailedResult<T>();
    if (prep != Prep::kRun) return Blockless<T>(x.shape());
    const std::int64_t count = x.shape().total64();
    std::unique_ptr<T[]> run;
    if (f.inner > 1) {
        run.reset(TryNewBlock<T>(f.inner));
        if (!run) {
            globalError.Set(kErrNoMemory, text.memory);
            return FailedResult<T>();
        }
    }
    T* out = NewResultBlock<T>(count, text);
    if (out == nullptr) return FailedResult<T>();
    if (RunSkipping(x.getptr(), out, run.get(), f, start, step, InterruptStop()).stopped()) {
        delete[] out;
        RecordInterrupt();
        return FailedResult<T>();
    }
    return Adopt(x.shape(), out);
}

}  // namespace

template <class T>
ZblNumber<T> ZblNumber<T>::cumsum(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Cumulate(*this, dim, cond, TextOf(Op::kCumsum), T(0),
                    [](T a, T e) { return plus(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::cummul(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Cumulate(*this, dim, cond, TextOf(Op::kCummul), T(1),
                    [](T a, T e) { return mult(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::cumsumnan(zbllong dim) const {
    return CumulateSkipping(*this, dim, TextOf(Op::kCumsumNan), T(0),
                            [](T a, T e) { return plus(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::cummulnan(zbllong dim) const {
    return CumulateSkipping(*this, dim, TextOf(Op::kCummulNan), T(1),
                            [](T a, T e) { return mult(a, e); });
}

#define ZBL_INSTANTIATE_CUMULATIVE(T)                                                     \
    template ZblNumber<T> ZblNumber<T>::cumsum(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<T> ZblNumber<T>::cummul(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<T> ZblNumber<T>::cumsumnan(zbllong) const;                         \
    template ZblNumber<T> ZblNumber<T>::cummulnan(zbllong) const;

ZBL_INSTANTIATE_CUMULATIVE(double)
ZBL_INSTANTIATE_CUMULATIVE(zbllong)

#undef ZBL_INSTANTIATE_CUMULATIVE

}  // namespace zbl
