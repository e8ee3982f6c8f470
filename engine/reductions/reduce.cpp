// Sums and products along one dimension, by groups (sum, mul) or passing
// over NaN (sumnan, mulnan).
//
// Every cell starts at the start value (+0 for sums, 1 for products) and
// takes the elements of its line and group in increasing index along dim,
// rounded to the element type after every step. sum and mul have no NaN
// test: a NaN makes its own cell NaN and nothing else. A group number that
// a line does not carry leaves the start value in its cell.
#include <algorithm>

#include "reduceframe.h"
#include "xinterrupt.h"

namespace zbl {

using namespace reduce_detail;

namespace {

// res holds the start value in every cell; step(acc, element) gives the new
// accumulator. cond is null without groups. stop is asked once per
// kStopBlock elements: stopped when it said stop.
template <class T, class Step>
KernelStatus Accumulate(const T* x, const zbllong* cond, T* res, const Frame& f, Step step,
                        StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n;
    const std::int64_t xblock = n * inner, rblock = f.groups * inner;
    StopPacer pace(stop);
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const T* __restrict__ xo = x + o * xblock;
        T* __restrict__ ro = res + o * rblock;
        const zbllong* __restrict__ co = cond != nullptr ? cond + o * xblock : nullptr;
        if (inner == 1) {
            // A line in pieces: the accumulators carry over.
            for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
                const std::int64_t hi = std::min(n, lo + kStopBlock);
                if (pace.Ask(hi - lo)) return kStopped;
                if (co == nullptr) {
                    T a = ro[0];
                    for (std::int64_t i = lo; i < hi; ++i) a = step(a, xo[i]);
                    ro[0] = a;
                } else {
                    for (std::int64_t i = lo; i < hi; ++i) {
                        T& a = ro[co[i]];
                        a = step(a, xo[i]);
                    }
                }
            }
        } else {
            // A slab in pieces: one line's neighbours may be many.
            for (std::int64_t i = 0; i < n; ++i) {
                const bool whole = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                    const T* __restrict__ xi = xo + i * inner;
                    T* __restrict__ r = ro;
                    if (co == nullptr) {
                        for (std::int64_t j = lo; j < hi; ++j) r[j] = step(r[j], xi[j]);
                    } else {
                        const zbllong* __restrict__ ci = co + i * inner;
                        for (std::int64_t j = lo; j < hi; ++j) {
                            T& a = r[std::int64_t{ci[j]} * inner + j];
                            a = step(a, xi[j]);
                        }
                    }
                });
                if (!whole) return kStopped;
            }
        }
    }
    return kFinished;
}

template <class T, class Step>
ZblNumber<T> Reduce(const ZblNumber<T>& x, zbllong dim, const ZblNumber<zbllong>* cond,
                    const OpText& text, T start, Step step) {
    Frame f;
    const Prep prep = Prepare(x.shape(), x.getptr(), cond, dim, text, f);
    if (prep == Prep::kFailed) return FailedResult<T>();
    if (prep == Prep::kEmpty) return Blockless<T>(f.shape);
    const std::int64_t count = f.lines() * f.groups;
    T* block = NewResultBlock<T>(count, text);
    if (block == nullptr) return FailedResult<T>();
    const StopTest stop = InterruptStop();
    const bool stopped =
        ForEachStopBlock(
            count, stop,
            [&](std::int64_t lo, std::int64_t hi) { std::fill(block + lo, block + hi, start); })
            .stopped() ||
        (prep == Prep::kRun &&
         Accumulate(x.getptr(), cond != nullptr ? cond->getptr() : nullptr, block, f, step, stop)
             .stopped());
    if (stopped) {
        delete[] block;
        RecordInterrupt();
        return FailedResult<T>();
    }
    return Adopt(f.shape, block);
}

}  // namespace

template <class T>
ZblNumber<T> ZblNumber<T>::sum(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Reduce(*this, dim, cond, TextOf(Op::kSum), T(0), [](T a, T e) { return plus(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::mul(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Reduce(*this, dim, cond, TextOf(Op::kMul), T(1), [](T a, T e) { return mult(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::sumnan(zbllong dim) const {
    return Reduce(*this, dim, nullptr, TextOf(Op::kSumNan), T(0),
                  [](T a, T e) { return IsMissing(e) ? a : plus(a, e); });
}

template <class T>
ZblNumber<T> ZblNumber<T>::mulnan(zbllong dim) const {
    return Reduce(*this, dim, nullptr, TextOf(Op::kMulNan), T(1),
                  [](T a, T e) { return IsMissing(e) ? a : mult(a, e); });
}

#define ZBL_INSTANTIATE_REDUCE(T)                                                      \
    template ZblNumber<T> ZblNumber<T>::sum(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<T> ZblNumber<T>::mul(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<T> ZblNumber<T>::sumnan(zbllong) const;                         \
    template ZblNumber<T> ZblNumber<T>::mulnan(zbllong) const;

ZBL_INSTANTIATE_REDUCE(double)
ZBL_INSTANTIATE_REDUCE(zbllong)

#undef ZBL_INSTANTIATE_REDUCE

}  // namespace zbl
