// Extremes along one dimension and their positions, by groups.
//
// maximum (minimum) gives per line and group the largest (smallest) element
// that is not NaN: the first such element is taken, and a later one replaces
// it only when it is strictly larger (smaller). Infinities and the largest
// finite doubles are ordinary numbers, so a group of -Inf only has the
// maximum -Inf. A group without elements in a line, or with NaN only, gives
// the missing value: NaN, or -1 for integer arrays.
//
// maxind (minind) gives the 1-based index along dim of the element that
// maximum (minimum) picks, so ties keep the first one and NaN elements are
// passed over. A group with NaN only gives the index of its first NaN, so
// that every group with elements has an index; an empty group gives 0. The
// index counts within the line, not within the group.
//
// extreme() keeps its own simple rule: the element with index 0 starts,
// later ones replace it when strictly better, nothing is skipped (a leading
// NaN stays).
#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

#include "reduceframe.h"
#include "xinterrupt.h"

namespace zbl {

using namespace reduce_detail;

namespace {

struct Greater {
    template <class T>
    bool operator()(T e, T a) const {
        return e > a;
    }
    // e is no better than a; false when either is NaN.
    template <class T>
    static bool NoBetter(T e, T a) {
        return e <= a;
    }
};
struct Less {
    template <class T>
    bool operator()(T e, T a) const {
        return e < a;
    }
    template <class T>
    static bool NoBetter(T e, T a) {
        return e >= a;
    }
};

// e replaces the candidate a: strictly better, or a is NaN and e is not.
// Written as "e is a number and not no better than a", which is the same
// (a NaN makes NoBetter false): two tests per element on numbers.
template <class T, class Better>
inline bool Takes(T e, T a, Better) {
    return !IsMissing(e) && !Better::NoBetter(e, a);
}

// Every kernel below asks stop once per kStopBlock elements or so (a long
// line, and a wide slab of a line's neighbours, in pieces): stopped when it
// said stop, the result then unfinished.

// One piece of the grouped walk (slabs i0..i1-1 at positions j0..j1-1) of
// the double extremes, for inner > 1. A function of its own: inlined into
// the walk, the loop kept its pointers on the stack (about 20 % slower).
template <class Better>
[[gnu::noinline]] void GroupedPiece(const double* xo, const zbllong* co, double* ro,
                                    std::int64_t inner, std::int64_t i0, std::int64_t i1,
                                    std::int64_t j0, std::int64_t j1, Better better) {
    for (std::int64_t i = i0; i < i1; ++i) {
        const double* __restrict__ xi = xo + i * inner;
        const zbllong* __restrict__ ci = co + i * inner;
        double* __restrict__ r = ro;
        for (std::int64_t j = j0; j < j1; ++j) {
            double& a = r[std::int64_t{ci[j]} * inner + j];
            const double e = xi[j];
            if (Takes(e, a, better)) a = e;
        }
    }
}

// Double maximum / minimum. res starts as NaN in every cell: NaN marks a cell
// that has taken no number yet, and no NaN element is ever taken over a
// number, so the cells left NaN are exactly the empty and all-NaN groups.
template <class Better>
KernelStatus ExtremeValues(const double* x, const zbllong* cond, double* res, const Frame& f,
                           Better better, StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n;
    const std::int64_t xblock = n * inner, rblock = f.groups * inner;
    StopPacer pace(stop);
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const double* __restrict__ xo = x + o * xblock;
        double* __restrict__ ro = res + o * rblock;
        if (cond == nullptr && inner == 1) {
            // Up to the first number, then a plain comparison: a NaN element
            // fails it and is passed over.
            bool found = false;
            double a = 0.0;
            const bool whole = Paced(pace, n, [&](std::int64_t lo, std::int64_t hi) {
                std::int64_t i = lo;
                if (!found) {
                    while (i < hi && IsMissing(xo[i])) ++i;
                    if (i == hi) return;
                    a = xo[i++];
                    found = true;
                }
                double m = a;
                for (; i < hi; ++i) {
                    const double e = xo[i];
                    m = better(e, m) ? e : m;
                }
                a = m;
            });
            if (!whole) return kStopped;
            if (found) ro[0] = a;
        } else if (cond == nullptr) {
            const bool whole =
                PacedSlabs(pace, n, inner,
                           [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                               for (std::int64_t i = i0; i < i1; ++i) {
                                   const double* __restrict__ xi = xo + i * inner;
                                   double* __restrict__ r = ro;
                                   for (std::int64_t j = j0; j < j1; ++j) {
                                       const double e = xi[j], a = r[j];
                                       r[j] = (better(e, a) | (a != a)) ? e : a;
                                   }
                               }
                           });
            if (!whole) return kStopped;
        } else {
            const zbllong* co = cond + o * xblock;
            const bool whole =
                PacedSlabs(pace, n, inner,
                           [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                               if (inner > 1) {
                                   GroupedPiece(xo, co, ro, inner, i0, i1, j0, j1, better);
                                   return;
                               }
                               for (std::int64_t i = i0; i < i1; ++i) {
                                   double& a = ro[co[i]];
                                   const double e = xo[i];
                                   if (Takes(e, a, better)) a = e;
                               }
                           });
            if (!whole) return kStopped;
        }
    }
    return kFinished;
}

// Candidate values and their indices along dim. idx starts as -1 in every
// cell (no candidate); val is read only where idx holds a candidate of the
// current outer block. val advances by valStride per outer block (0: one
// block of G * inner values reused for every outer block).
template <class T, class Better>
KernelStatus ExtremeIndices(const T* x, const zbllong* cond, T* val, std::int64_t valStride,
                            zbllong* idx, const Frame& f, Better better, StopTest stop) {
    const std::int64_t inner = f.inner, n = f.n;
    const std::int64_t xblock = n * inner, rblock = f.groups * inner;
    StopPacer pace(stop);
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const T* __restrict__ xo = x + o * xblock;
        T* __restrict__ vo = val + o * valStride;
        zbllong* __restrict__ io = idx + o * rblock;
        if (cond == nullptr && inner == 1) {
            T a = xo[0];
            zbllong k = 0;
            const bool whole = Paced(pace, n, [&](std::int64_t lo, std::int64_t hi) {
                T m = a;
                zbllong at = k;
                for (std::int64_t i = std::max(lo, std::int64_t{1}); i < hi; ++i) {
                    const T e = xo[i];
                    if (Takes(e, m, better)) {
                        m = e;
                        at = static_cast<zbllong>(i);
                    }
                }
                a = m;
                k = at;
            });
            if (!whole) return kStopped;
            vo[0] = a;
            io[0] = k;
        } else if (cond == nullptr) {
            const bool first = Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t j = lo; j < hi; ++j) {
                    vo[j] = xo[j];
                    io[j] = 0;
                }
            });
            if (!first) return kStopped;
            // The rows after the first, each in pieces.
            for (std::int64_t i = 1; i < n; ++i) {
                const T* __restrict__ xi = xo + i * inner;
                for (std::int64_t j0 = 0; j0 < inner; j0 += kStopBlock) {
                    const std::int64_t j1 = std::min(inner, j0 + kStopBlock);
                    if (pace.Ask(j1 - j0)) return kStopped;
                    // Without branches: the loop vectorises.
                    for (std::int64_t j = j0; j < j1; ++j) {
                        const T e = xi[j], a = vo[j];
                        const bool takes = Takes(e, a, better);
                        vo[j] = takes ? e : a;
                        io[j] = takes ? static_cast<zbllong>(i) : io[j];
                    }
                }
            }
        } else {
            const zbllong* __restrict__ co = cond + o * xblock;
            const bool whole =
                PacedSlabs(pace, n, inner,
                           [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                               for (std::int64_t i = i0; i < i1; ++i) {
                                   const T* __restrict__ xi = xo + i * inner;
                                   const zbllong* __restrict__ ci = co + i * inner;
                                   for (std::int64_t j = j0; j < j1; ++j) {
                                       const std::int64_t c = std::int64_t{ci[j]} * inner + j;
                                       const T e = xi[j];
                                       if (io[c] < 0 || Takes(e, vo[c], better)) {
                                           vo[c] = e;
                                           io[c] = static_cast<zbllong>(i);
                                       }
                                   }
                               }
                           });
            if (!whole) return kStopped;
        }
    }
    return kFinished;
}

// Sets the count cells of block to v, hearing the interrupt: false when it
// stopped the fill (recorded).
template <class R>
bool FillHearing(R* block, std::int64_t count, R v) {
    return BlocksHearingInterrupt(
        count, [&](std::int64_t lo, std::int64_t hi) { std::fill(block + lo, block + hi, v); });
}

template <class T, class Better>
ZblNumber<T> ExtremeOf(const ZblNumber<T>& x, zbllong dim, const ZblNumber<zbllong>* cond,
                       const OpText& text, Better better) {
    Frame f;
    const Prep prep = Prepare(x.shape(), x.getptr(), cond, dim, text, f);
    if (prep == Prep::kFailed) return FailedResult<T>();
    if (prep == Prep::kEmpty) return Blockless<T>(f.shape);
    const std::int64_t count = f.lines() * f.groups;
    const zbllong* c = cond != nullptr ? cond->getptr() : nullptr;
    std::unique_ptr<T[]> block(NewResultBlock<T>(count, text));
    if (!block) return FailedResult<T>();
    T missing;
    SetNaN(&missing);
    const StopTest stop = InterruptStop();
    bool whole = false;
    if (prep == Prep::kEmptyLines) {
        whole = FillHearing(block.get(), count, missing);  // every cell is an empty group
    } else if constexpr (std::is_same_v<T, double>) {
        whole = FillHearing(block.get(), count, std::numeric_limits<double>::quiet_NaN());
        if (whole && ExtremeValues(x.getptr(), c, block.get(), f, better, stop).stopped())
            whole = RecordInterrupt();
    } else {
        // Integers have no NaN to mark an empty cell: the indices do.
        std::unique_ptr<zbllong[]> idx(NewResultBlock<zbllong>(count, text));
        if (!idx) return FailedResult<T>();
        whole = FillHearing(idx.get(), count, zbllong{-1});
        if (whole && ExtremeIndices(x.getptr(), c, block.get(), f.groups * f.inner, idx.get(), f,
                                    better, stop)
                         .stopped())
            whole = RecordInterrupt();
        whole = whole && BlocksHearingInterrupt(count, [&](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t k = lo; k < hi; ++k)
                        if (idx[k] < 0) block[k] = missing;
                });
    }
    if (!whole) return FailedResult<T>();
    return Adopt(f.shape, block.release());
}

template <class T, class Better>
ZblNumber<zbllong> PositionOf(const ZblNumber<T>& x, zbllong dim, const ZblNumber<zbllong>* cond,
                              const OpText& text, Better better) {
    Frame f;
    const Prep prep = Prepare(x.shape(), x.getptr(), cond, dim, text, f);
    if (prep == Prep::kFailed) return FailedResult<zbllong>();
    if (prep == Prep::kEmpty) return Blockless<zbllong>(f.shape);
    const std::int64_t count = f.lines() * f.groups;
    if (prep == Prep::kEmptyLines) {
        std::unique_ptr<zbllong[]> zeros(NewResultBlock<zbllong>(count, text));
        if (!zeros) return FailedResult<zbllong>();
        // Every cell is an empty group.
        if (!FillHearing(zeros.get(), count, zbllong{0})) return FailedResult<zbllong>();
        return Adopt(f.shape, zeros.release());
    }
    // Candidate values of one outer block, reused for the next.
    std::unique_ptr<T[]> val(NewResultBlock<T>(f.groups * f.inner, text));
    if (!val) return FailedResult<zbllong>();
    std::unique_ptr<zbllong[]> idx(NewResultBlock<zbllong>(count, text));
    if (!idx) return FailedResult<zbllong>();
    if (!FillHearing(idx.get(), count, zbllong{-1})) return FailedResult<zbllong>();
    if (ExtremeIndices(x.getptr(), cond != nullptr ? cond->getptr() : nullptr, val.get(), 0,
                       idx.get(), f, better, InterruptStop())
            .stopped()) {
        RecordInterrupt();
        return FailedResult<zbllong>();
    }
    // 0-based index to 1-based; no candidate (-1) becomes 0.
    zbllong* out = idx.get();
    if (!BlocksHearingInterrupt(count, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) out[k] += 1;
        }))
        return FailedResult<zbllong>();
    return Adopt(f.shape, idx.release());
}

}  // namespace

template <class T>
ZblNumber<T> ZblNumber<T>::maximum(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return ExtremeOf(*this, dim, cond, TextOf(Op::kMax), Greater{});
}

template <class T>
ZblNumber<T> ZblNumber<T>::minimum(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return ExtremeOf(*this, dim, cond, TextOf(Op::kMin), Less{});
}

template <class T>
ZblNumber<zbllong> ZblNumber<T>::maxind(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return PositionOf(*this, dim, cond, TextOf(Op::kMaxInd), Greater{});
}

template <class T>
ZblNumber<zbllong> ZblNumber<T>::minind(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return PositionOf(*this, dim, cond, TextOf(Op::kMinInd), Less{});
}

template <class T>
ZblNumber<T> ZblNumber<T>::extreme(const ZblNumber& x, int dim, int which) {
    if (dim < 0 || dim >= ZblIndex::kDims) {
        globalError.Set(kErrRange, "extreme : dim out of range");
        return *this;
    }
    // This array's block is replaced before the result is complete: when x
    // is this array, read from a copy.
    ZblNumber copy;
    const ZblNumber* src = &x;
    if (&x == this) {
        copy = x;
        src = &copy;
    }
    ZblIndex shape = src->shape();
    shape.setdim(static_cast<unsigned>(dim), 1);
    if (src->getptr() == nullptr || !xarray_detail::ShapeUsable(src->shape())) {
        this->setptr(nullptr);
        this->setdim(shape);
        return *this;
    }
    const std::int64_t inner = src->shape().prod(dim), n = src->dimension(dim);
    const std::int64_t lines = shape.total64(), outer = lines / inner;
    T* block = TryNewBlock<T>(lines);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, "extreme : no memory for the result");
        return *this;
    }
    const T* xs = src->getptr();
    const bool wantMax = which != 0;
    for (std::int64_t o = 0; o < outer; ++o) {
        const T* __restrict__ xo = xs + o * n * inner;
        T* __restrict__ ro = block + o * inner;
        std::copy(xo, xo + inner, ro);
        for (std::int64_t i = 1; i < n; ++i) {
            const T* __restrict__ xi = xo + i * inner;
            for (std::int64_t j = 0; j < inner; ++j) {
                const T e = xi[j], a = ro[j];
                ro[j] = (wantMax ? e > a : e < a) ? e : a;
            }
        }
    }
    this->setptr(block);
    this->setdim(shape);
    return *this;
}

#define ZBL_INSTANTIATE_EXTREMES(T)                                                             \
    template ZblNumber<T> ZblNumber<T>::maximum(zbllong, const ZblNumber<zbllong>*) const;      \
    template ZblNumber<T> ZblNumber<T>::minimum(zbllong, const ZblNumber<zbllong>*) const;      \
    template ZblNumber<zbllong> ZblNumber<T>::maxind(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<zbllong> ZblNumber<T>::minind(zbllong, const ZblNumber<zbllong>*) const; \
    template ZblNumber<T> ZblNumber<T>::extreme(const ZblNumber<T>&, int, int);

ZBL_INSTANTIATE_EXTREMES(double)
ZBL_INSTANTIATE_EXTREMES(zbllong)

#undef ZBL_INSTANTIATE_EXTREMES

}  // namespace zbl
