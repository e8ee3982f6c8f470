// Means, sample variances, covariance matrices and medians of double arrays
// (ZblReal<double>::mean, var, cov, median) and their forms that pass over
// NaN elements (meannan, varnan, covnan, medianNaN).
//
// mean and var walk the reduction frame (reduceframe.h): its checks, its
// group rules and its order of summation, so that a mean is exactly the sum
// of the reductions divided by the extent or the group's count. Variances
// take two passes: the mean of the line or group first, then the sum of
// squared deviations from it in increasing index along dim. A line or group
// of fewer than two elements, and a group without elements, gives NaN.
// cov and median hand each layer or column to the kernels of
// engine/numerics/descriptive.h.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "descriptive.h"
#include "reduceframe.h"
#include "xblock.h"
#include "xreal.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "nonfinite.h"

namespace zbl {

using namespace reduce_detail;

namespace {

// Computes one statistic per line, group, column or layer of a double array and returns it in a
// new array. The public methods only choose options and pass on to Moment, Covariance or Medians.
// Moment has a Frame prepared, allocates the result and the Work cells, then runs one block kernel
// over the outer blocks. Kernels report an interruption by returning false or a stopped status;
// the helper then records the interrupt and returns a failed result, so a partly filled block is
// not handed out. Other errors go into globalError before the failed result is returned.
enum class Kind { kMean, kVar, kMeanNaN, kVarNaN };

// Sets no error code itself, so a caller that finds the fault records it in globalError or by
// RecordInterrupt first.
ZblReal<double> Failed() {
    return ZblReal<double>(FailedResult<double>());
}

// Wraps a filled or still unfilled block. The block must hold as many elements as shape describes,
// since nothing here compares the two.
ZblReal<double> AdoptReal(const ZblIndex& shape, double* block) {
    ZblReal<double> r;
    r.setdim(shape);
    r.setptr(block);
    return r;
}

// Work blocks of one outer block: sums (or means) and counts per group and
// inner position.
struct Work {
    // One cell per group and inner position, reused for each outer block. The variance kernels
    // overwrite the sums with means before their second pass.
    std::unique_ptr<double[]> sum;
    // Stays null for ungrouped means and variances, where the extent f.n is the count.
    std::unique_ptr<std::int64_t[]> count;
};

// Here grouped means "counts are needed": Moment also passes true for the kinds that skip NaN,
// although those have no groups. On failure the error is set, and whatever was allocated is
// released with w.
bool MakeWork(const Frame& f, bool grouped, const OpText& text, Work& w) {
    const std::int64_t cells = f.groups * f.inner;
    w.sum.reset(TryNewBlock<double>(cells));
    if (grouped) w.count.reset(TryNewBlock<std::int64_t>(cells));
    if (!w.sum || (grouped && !w.count)) {
        globalError.Set(kErrNoMemory, text.memory);
        return false;
    }
    return true;
}

// The kernels below ask stop through pace once per kStopBlock elements or
// so (a long line, a wide slab and the cells of a large result in pieces):
// false when it said stop, the result then unfinished.

// Sets cells [0, m) of a to v in pieces counted on pace.
template <class V>
bool PacedFill(StopPacer& pace, V* a, std::int64_t m, V v) {
    return Paced(pace, m, [&](std::int64_t lo, std::int64_t hi) { std::fill(a + lo, a + hi, v); });
}

// Sums of one outer block into sum (and, with groups, counts into count).
bool BlockSums(const double* xo, const zbllong* co, const Frame& f, double* sum,
               std::int64_t* count, StopPacer& pace) {
    const std::int64_t inner = f.inner, n = f.n, cells = f.groups * inner;
    // The cells are reused from one outer block to the next, so they have to be cleared before
    // each one.
    if (!PacedFill(pace, sum, cells, 0.0)) return false;
    if (co == nullptr) {
        // Element (i, j) of the block lies at i * inner + j, so the inner loop runs over
        // contiguous memory and adds to inner separate sums at once. Within a slab i rises, so
        // each sum takes its elements in index order.
        return PacedSlabs(pace, n, inner,
                          [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                              for (std::int64_t i = i0; i < i1; ++i) {
                                  const double* __restrict__ xi = xo + i * inner;
                                  for (std::int64_t j = j0; j < j1; ++j) sum[j] += xi[j];
                              }
                          });
    }
    // The zero is spelled as std::int64_t because PacedFill deduces V from both the pointer and
    // the value; a plain 0 would deduce int and not compile.
    if (!PacedFill(pace, count, cells, std::int64_t{0})) return false;
    return PacedSlabs(pace, n, inner,
                      [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                          for (std::int64_t i = i0; i < i1; ++i) {
                              const double* __restrict__ xi = xo + i * inner;
                              const zbllong* __restrict__ ci = co + i * inner;
                              for (std::int64_t j = j0; j < j1; ++j) {
                                  // The flag is used directly as a 0-based group number, so it
                                  // must lie in 0 .. groups-1; nothing is checked here. With inner
                                  // = 3, flag 2 at j = 1 goes to cell 2 * 3 + 1 = 7.
                                  const std::int64_t cell = std::int64_t{ci[j]} * inner + j;
                                  sum[cell] += xi[j];
                                  ++count[cell];
                              }
                          }
                      });
}

// Mean of a cell: the sum over the extent without groups, over the count
// with groups (0 / 0 = NaN for an empty group).
inline double CellMean(const Work& w, std::int64_t cell, const Frame& f, bool grouped) {
    // The count is read only when grouped, as the array may be null otherwise.
    const double divisor = grouped ? static_cast<double>(w.count[cell]) : static_cast<double>(f.n);
    return w.sum[cell] / divisor;
}

// For each outer block, BlockSums fills the work cells, and these are then divided into the
// block's own stretch of res. Values 1, 2, 3 with flags 0, 1, 0 give sums 4 and 2, counts 2 and 1,
// and so means 2 and 2.
bool MeanBlocks(const double* x, const zbllong* cond, const Frame& f, Work& w, double* res,
                StopPacer& pace) {
    // Input advances by xblock and output by cells per outer block. With inner = 2 and n = 3,
    // element o = 1, i = 2, j = 1 is read at 6 + 4 + 1 = 11.
    const std::int64_t cells = f.groups * f.inner, xblock = f.n * f.inner;
    const bool grouped = cond != nullptr;
    for (std::int64_t o = 0; o < f.outer; ++o) {
        if (!BlockSums(x + o * xblock, grouped ? cond + o * xblock : nullptr, f, w.sum.get(),
                       w.count.get(), pace))
            return false;
        double* ro = res + o * cells;
        if (!Paced(pace, cells, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t c = lo; c < hi; ++c) ro[c] = CellMean(w, c, f, grouped);
            }))
            return false;
    }
    return true;
}

bool VarBlocks(const double* x, const zbllong* cond, const Frame& f, Work& w, double* res,
               StopPacer& pace) {
    const std::int64_t inner = f.inner, n = f.n, cells = f.groups * inner, xblock = n * inner;
    const bool grouped = cond != nullptr;
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const double* xo = x + o * xblock;
        const zbllong* co = grouped ? cond + o * xblock : nullptr;
        if (!BlockSums(xo, co, f, w.sum.get(), w.count.get(), pace)) return false;
        double* __restrict__ m = w.sum.get();
        // Turns the sums into means in place, and must finish for all cells before the second pass
        // reads them. An empty group gets a NaN mean, but no element refers to its cell, so that
        // mean is never used.
        if (!Paced(pace, cells, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t c = lo; c < hi; ++c) m[c] = CellMean(w, c, f, grouped);
            }))
            return false;
        double* __restrict__ ro = res + o * cells;
        // The result cells serve as accumulators and have to start at zero.
        if (!PacedFill(pace, ro, cells, 0.0)) return false;
        const bool summed =
            PacedSlabs(pace, n, inner,
                       [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                           for (std::int64_t i = i0; i < i1; ++i) {
                               const double* __restrict__ xi = xo + i * inner;
                               if (co == nullptr) {
                                   for (std::int64_t j = j0; j < j1; ++j) {
                                       // An infinite element makes the mean infinite or NaN, so
                                       // its own deviation is NaN and the variance of that line or
                                       // group becomes NaN.
                                       const double d = xi[j] - m[j];
                                       ro[j] += d * d;
                                   }
                               } else {
                                   const zbllong* __restrict__ ci = co + i * inner;
                                   for (std::int64_t j = j0; j < j1; ++j) {
                                       const std::int64_t cell = std::int64_t{ci[j]} * inner + j;
                                       const double d = xi[j] - m[cell];
                                       // Must use the same cell formula as BlockSums, or
                                       // deviations would be taken from another group's mean.
                                       ro[cell] += d * d;
                                   }
                               }
                           }
                       });
        if (!summed) return false;
        if (!Paced(pace, cells, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t c = lo; c < hi; ++c) {
                    // The test for k < 2 comes before the division, so a single element gives NaN
                    // through the explicit branch and an empty group is never divided by -1.
                    const std::int64_t k = grouped ? w.count[c] : n;
                    ro[c] = k < 2 ? kNaN : ro[c] / static_cast<double>(k - 1);
                }
            }))
            return false;
    }
    return true;
}

// Means or variances of the numbers of each line, NaN elements passed over:
// sum / count (NaN without numbers); the variance from the mean of the
// numbers (0 without numbers) over count - 1, NaN below two numbers.
bool NanBlocks(const double* x, const Frame& f, Work& w, double* res, bool variance,
               StopPacer& pace) {
    // There are no groups in this kernel: each outer block has just inner cells, and count holds
    // how many numbers each line has.
    const std::int64_t inner = f.inner, n = f.n, xblock = n * inner;
    double* __restrict__ sum = w.sum.get();
    std::int64_t* __restrict__ count = w.count.get();
    for (std::int64_t o = 0; o < f.outer; ++o) {
        const double* xo = x + o * xblock;
        double* __restrict__ ro = res + o * inner;
        if (!PacedFill(pace, sum, inner, 0.0) || !PacedFill(pace, count, inner, std::int64_t{0}))
            return false;
        const bool counted =
            PacedSlabs(pace, n, inner,
                       [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                           for (std::int64_t i = i0; i < i1; ++i) {
                               const double* __restrict__ xi = xo + i * inner;
                               for (std::int64_t j = j0; j < j1; ++j) {
                                   // Only a NaN differs from itself, so infinities still count as
                                   // numbers. This relies on the compiler keeping IEEE
                                   // comparisons.
                                   if (xi[j] != xi[j]) continue;
                                   sum[j] += xi[j];
                                   ++count[j];
                               }
                           }
                       });
        if (!counted) return false;
        if (!variance) {
            if (!Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t j = lo; j < hi; ++j)
                        ro[j] = sum[j] / static_cast<double>(count[j]);
                }))
                return false;
            // Means are complete here; sum and count are cleared again at the top of the next
            // outer block.
            continue;
        }
        if (!Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t j = lo; j < hi; ++j) {
                    sum[j] = count[j] > 0 ? sum[j] / static_cast<double>(count[j]) : 0.0;
                    ro[j] = 0.0;
                }
            }))
            return false;
        const bool squared =
            PacedSlabs(pace, n, inner,
                       [&](std::int64_t i0, std::int64_t i1, std::int64_t j0, std::int64_t j1) {
                           for (std::int64_t i = i0; i < i1; ++i) {
                               const double* __restrict__ xi = xo + i * inner;
                               for (std::int64_t j = j0; j < j1; ++j) {
                                   // Has to skip exactly the elements skipped in the first pass;
                                   // otherwise one NaN would spoil the accumulated squares and the
                                   // count would no longer match.
                                   if (xi[j] != xi[j]) continue;
                                   const double d = xi[j] - sum[j];
                                   ro[j] += d * d;
                               }
                           }
                       });
        if (!squared) return false;
        if (!Paced(pace, inner, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t j = lo; j < hi; ++j)
                    ro[j] = count[j] < 2 ? kNaN : ro[j] / static_cast<double>(count[j] - 1);
            }))
            return false;
    }
    return true;
}

// The common path of the four moment methods. Prepare decides between failure, an empty result, a
// result of NaN only, and a real computation, and fills f for the steps that follow.
ZblReal<double> Moment(const ZblReal<double>& x, zbllong dim, const ZblNumber<zbllong>* cond,
                       const OpText& text, Kind kind) {
    Frame f;
    const Prep prep = Prepare(x.shape(), x.getptr(), cond, dim, text, f);
    if (prep == Prep::kFailed) return Failed();
    // An empty result still carries the shape that Prepare worked out.
    if (prep == Prep::kEmpty) return ZblReal<double>(Blockless<double>(f.shape));
    const std::int64_t count = f.lines() * f.groups;
    double* block = NewResultBlock<double>(count, text);
    if (block == nullptr) return Failed();
    // The result takes the block before any kernel runs, which is why no exit below deletes it;
    // block remains as the plain address to write to.
    ZblReal<double> result = AdoptReal(f.shape, block);
    StopPacer pace(InterruptStop());
    if (prep == Prep::kEmptyLines) {
        // Every group is empty.
        if (PacedFill(pace, block, count, kNaN)) return result;
        RecordInterrupt();
        return Failed();
    }
    const zbllong* c = cond != nullptr ? cond->getptr() : nullptr;
    const bool skipNaN = kind == Kind::kMeanNaN || kind == Kind::kVarNaN;
    Work w;
    // The kernels that skip NaN dereference the counts without a test, so skipNaN has to request
    // them even when c is null.
    if (!MakeWork(f, c != nullptr || skipNaN, text, w)) return Failed();
    // Stays false unless a kernel ran to its end, and a false value is treated as an interruption
    // below.
    bool whole = false;
    switch (kind) {
        case Kind::kMean:
            whole = MeanBlocks(x.getptr(), c, f, w, block, pace);
            break;
        case Kind::kVar:
            whole = VarBlocks(x.getptr(), c, f, w, block, pace);
            break;
        case Kind::kMeanNaN:
            whole = NanBlocks(x.getptr(), f, w, block, false, pace);
            break;
        case Kind::kVarNaN:
            whole = NanBlocks(x.getptr(), f, w, block, true, pace);
            break;
    }
    if (whole) return result;
    RecordInterrupt();
    return Failed();
}

}  // namespace

// A null cond means no groups; otherwise cond supplies the group number of each element.
template <class T>
ZblReal<T> ZblReal<T>::mean(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Moment(*this, dim, cond, TextOf(Op::kMean), Kind::kMean);
}

// Gives the sample variance, with divisor count - 1, per line or per group.
template <class T>
ZblReal<T> ZblReal<T>::var(zbllong dim, const ZblNumber<zbllong>* cond) const {
    return Moment(*this, dim, cond, TextOf(Op::kVar), Kind::kVar);
}

// Passes no cond, since NanBlocks takes no group numbers. A line made up of NaN only gives 0 / 0,
// which is NaN.
template <class T>
ZblReal<T> ZblReal<T>::meannan(zbllong dim) const {
    return Moment(*this, dim, nullptr, TextOf(Op::kMeanNan), Kind::kMeanNaN);
}

// The divisor is the count of numbers less one, not the extent less one.
template <class T>
ZblReal<T> ZblReal<T>::varnan(zbllong dim) const {
    return Moment(*this, dim, nullptr, TextOf(Op::kVarNan), Kind::kVarNaN);
}

namespace {

// Per layer the covariance matrix of the columns: with flags (cond), or over
// the rows without NaN (skipNaN), or over every row.
ZblReal<double> Covariance(const ZblReal<double>& x, const ZblNumber<zbllong>* cond, bool skipNaN,
                           const char* name) {
    const std::string op(name);
    // The whole shapes must agree, rows and columns included, because flags are read at the same
    // offsets as the elements of x.
    if (cond != nullptr && !(cond->shape() == x.shape())) {
        globalError.Set(kErrNotConformable, (op + " : layer(x)<>layer(cond)").c_str());
        return Failed();
    }
    const std::int64_t n = x.dimension(0), p = x.dimension(1);
    ZblIndex shape = x.shape();
    // Replacing the row extent by p makes each layer p x p and leaves the layer extents as they
    // are.
    shape.setdim(0, static_cast<zbllong>(p));
    // Checked before the test for data, so even an x without data fails when its result shape
    // would be too large.
    if (shape.total64() > kMaxElements) {
        globalError.Set(kErrRange, (op + " : result too large").c_str());
        return Failed();
    }
    if (!x.hasdata() || (cond != nullptr && !cond->hasdata())) {
        return ZblReal<double>(Blockless<double>(shape));
    }
    const std::int64_t total = shape.total64();
    double* block = TryNewBlock<double>(total);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (op + " : no memory for the result").c_str());
        return Failed();
    }
    ZblReal<double> result = AdoptReal(shape, block);
    // The result has p * p elements per layer, so the division recovers the layer count: p = 3
    // with two layers gives 18 / 9 = 2. It needs p >= 1, which rests on the exit for missing data
    // above.
    const std::int64_t layers = total / (p * p);
    const StopTest stop = InterruptStop();
    for (std::int64_t l = 0; l < layers; ++l) {
        // Input and flags advance by n * p per layer, the result by p * p.
        const double* layer = x.getptr() + l * n * p;
        const zbllong* flags = cond != nullptr ? cond->getptr() + l * n * p : nullptr;
        // The NaN form receives no flags, so cond has no effect on the values when skipNaN is set;
        // covnan passes null.
        const KernelStatus status =
            skipNaN ? CovarianceLayerNaN(layer, n, p, block + l * p * p, stop)
                    : CovarianceLayer(layer, n, p, flags, block + l * p * p, stop);
        if (status.stopped()) {
            RecordInterrupt();
            return Failed();
        }
    }
    return result;
}

// Column medians by the kernel given.
ZblReal<double> Medians(ZblReal<double>& x, bool lowerMiddle, const char* name,
                        KernelStatus (*kernel)(double*, std::int64_t, bool, double*, StopTest)) {
    ZblIndex shape = x.shape();
    // One row remains, so there is one median for each column of every layer.
    shape.setdim(0, 1);
    if (!x.hasdata()) return ZblReal<double>(Blockless<double>(shape));
    const std::int64_t n = x.dimension(0), columns = shape.total64();
    double* block = TryNewBlock<double>(columns);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (std::string(name) + " : no memory for the result").c_str());
        return Failed();
    }
    ZblReal<double> result = AdoptReal(shape, block);
    // A question after every 64 K elements (a long column asks within).
    const StopTest stop = InterruptStop();
    // Counts elements across columns, so that many short columns do not each cost a question. With
    // n = 1000 and a block of 65536, stop is asked after 66 columns, and the count then starts
    // again from zero.
    std::int64_t sinceAsked = 0;
    for (std::int64_t c = 0; c < columns; ++c) {
        // The kernel gets a writable pointer into x itself rather than a copy, which is why x is
        // not const here or in the two public methods.
        bool stopped = kernel(x.getptr() + c * n, n, lowerMiddle, block + c, stop).stopped();
        sinceAsked += n;
        // Skipped when the kernel already stopped, so a later answer cannot overwrite that result.
        if (!stopped && sinceAsked >= kStopBlock) {
            sinceAsked = 0;
            stopped = stop();
        }
        if (stopped) {
            RecordInterrupt();
            return Failed();
        }
    }
    return result;
}

}  // namespace

// Without cond, every row of a layer enters the matrix.
template <class T>
ZblReal<T> ZblReal<T>::cov(const ZblNumber<zbllong>* cond) const {
    return Covariance(*this, cond, false, "cov");
}

template <class T>
ZblReal<T> ZblReal<T>::covnan() const {
    return Covariance(*this, nullptr, true, "covnan");
}

// Any nonzero flag is passed to the kernel as lowerMiddle = true.
template <class T>
ZblReal<T> ZblReal<T>::median(char flag) {
    return Medians(*this, flag != 0, "median", ColumnMedian);
}

// Differs from median only in the kernel and in the name used for the memory error.
template <class T>
ZblReal<T> ZblReal<T>::medianNaN(char flag) {
    return Medians(*this, flag != 0, "medianNaN", ColumnMedianNaN);
}

// The member templates are defined in this source file, so code elsewhere links against these
// double instantiations. A new method defined here needs its own line in this list.
template ZblReal<double> ZblReal<double>::mean(zbllong, const ZblNumber<zbllong>*) const;
template ZblReal<double> ZblReal<double>::var(zbllong, const ZblNumber<zbllong>*) const;
template ZblReal<double> ZblReal<double>::cov(const ZblNumber<zbllong>*) const;
template ZblReal<double> ZblReal<double>::median(char);
template ZblReal<double> ZblReal<double>::meannan(zbllong) const;
template ZblReal<double> ZblReal<double>::varnan(zbllong) const;
template ZblReal<double> ZblReal<double>::covnan() const;
template ZblReal<double> ZblReal<double>::medianNaN(char);

}  // namespace zbl
