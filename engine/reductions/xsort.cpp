// Index sort engine and row sort by key columns (see xsort.h).
#include "xsort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "membudget.h"
#include "sortasking.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr std::uint64_t kMissingCode = ~std::uint64_t{0};

// Items sorted between two questions to the stop test.

// Elements that a work vector grows by, or that a copy moves, between two
// questions to the stop test: fresh memory is first touched there, and its
// page faults alone take a good part of a second per hundred megabytes.
constexpr std::size_t kTouchStride = std::size_t{1} << 20;

// Resizes v to n elements, growing in pieces with a question to stop before
// each; false (v then shorter) when stop said stop.
template <class V>
bool GrowAsking(V& v, std::size_t n, StopTest stop) {
    if (v.size() >= n) {
        v.resize(n);
        return true;
    }
    v.reserve(n);
    while (v.size() < n) {
        if (stop()) return false;
        v.resize(std::min(n, v.size() + kTouchStride));
    }
    return true;
}

// The heap sort with the comparator "goes before or ties" as code <=, on
// a[1..n] (a one below the block). Prefetching the grandchildren hides part
// of the cache misses of the deep levels. False when stop said stop.
bool HeapSort1(SortItem* a, std::int64_t n, StopTest stop = {}) {
    std::int64_t l = n / 2 + 1, ir = n;
    for (std::int64_t step = 1;; ++step) {
        if (step % kStopBlock == 0 && stop()) return false;
        SortItem t;
        if (l > 1) {
            t = a[--l];
        } else {
            t = a[ir];
            a[ir] = a[1];
            if (--ir == 1) {
                a[1] = t;
                return true;
            }
        }
        std::int64_t i = l, j = 2 * l;
        while (j <= ir) {
            __builtin_prefetch(a + 4 * j);
            if (j < ir && a[j].code <= a[j + 1].code) ++j;
            if (t.code <= a[j].code) {
                a[i] = a[j];
                i = j;
                j *= 2;
            } else {
                break;
            }
        }
        a[i] = t;
    }
}

enum class Sorted { kUnique, kTies, kStopped };

// kTies when two neighbours of a[0..n-1] have the same code, else kUnique;
// kStopped when stop said stop (asked once per kStopBlock items).
Sorted NeighbourTies(const SortItem* a, std::int64_t n, StopTest stop) {
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && stop()) return Sorted::kStopped;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = std::max<std::int64_t>(lo, 1); i < hi; ++i)
            if (a[i].code == a[i - 1].code) return Sorted::kTies;
    }
    return Sorted::kUnique;
}

// True when the first few codes already hold a tie (then the heap sort is
// needed anyway and a trial introsort would be wasted).
bool SampleHasTie(const SortItem* a, std::int64_t n) {
    constexpr std::int64_t kSample = 64;
    std::uint64_t s[kSample];
    const std::int64_t m = std::min(n, kSample);
    for (std::int64_t i = 0; i < m; ++i) s[i] = a[i].code;
    std::sort(s, s + m);
    for (std::int64_t i = 1; i < m; ++i)
        if (s[i] == s[i - 1]) return true;
    return false;
}

// LSD radix sort of a[0..n-1] by code, 16 bits a pass; passes whose digit
// is the same for every item are skipped. False when stop said stop (asked
// once per kStopBlock items of the count, of every pass and of the copy).
bool RadixSort(SortItem* a, std::int64_t n, std::vector<SortItem>& scratch, StopTest stop) {
    constexpr int kPasses = 4;
    constexpr std::ptrdiff_t kBuckets = 1 << 16;
    std::vector<std::int64_t> count(static_cast<std::size_t>(kPasses) * kBuckets, 0);
    const KernelStatus counted = ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i)
            for (int d = 0; d < kPasses; ++d)
                ++count[d * kBuckets + ((a[i].code >> (16 * d)) & 0xffff)];
    });
    if (counted.stopped()) return false;
    if (!GrowAsking(scratch, static_cast<std::size_t>(n), stop)) return false;
    SortItem* from = a;
    SortItem* to = scratch.data();
    for (int d = 0; d < kPasses; ++d) {
        if (stop()) return false;
        std::int64_t* c = count.data() + d * kBuckets;
        if (c[(a[0].code >> (16 * d)) & 0xffff] == n) continue;  // one digit only
        std::int64_t sum = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const std::int64_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        // Locals: the row numbers written could alias d in the compiler's view.
        const SortItem* const src = from;
        SortItem* const dst = to;
        const int shift = 16 * d;
        const KernelStatus placed =
            ForEachStopBlock(n, stop, [c, src, dst, shift](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i)
                    dst[c[(src[i].code >> shift) & 0xffff]++] = src[i];
            });
        if (placed.stopped()) return false;
        std::swap(from, to);
    }
    if (from != a) {
        const KernelStatus copied = ForEachStopBlock(
            n, stop,
            [&](std::int64_t lo, std::int64_t hi) { std::copy(from + lo, from + hi, a + lo); });
        if (copied.stopped()) return false;
    }
    return true;
}

// Sorts a[0..n-1] by code with any sort; kUnique when no two codes tie (then
// this is the one order there is).
Sorted SortDistinct(SortItem* a, std::int64_t n, std::vector<SortItem>& scratch, StopTest stop) {
    if (n >= 4096) {
        if (!RadixSort(a, n, scratch, stop)) return Sorted::kStopped;
    } else {
        std::sort(a, a + n, [](const SortItem& x, const SortItem& y) { return x.code < y.code; });
    }
    return NeighbourTies(a, n, stop);
}

// Orders index[0..n-1], whose codes are code[0..n-1], as the heap sort does.
// False when stop said stop (index then unfinished). Every pass over the
// items asks stop once per kStopBlock of them.
bool OrderByCodes(const std::uint64_t* code, zbllong* index, std::int64_t n,
                  std::vector<SortItem>& items, std::vector<SortItem>& scratch,
                  StopTest stop = {}) {
    if (!GrowAsking(items, static_cast<std::size_t>(n), stop)) return false;
    SortItem* it = items.data();
    const auto fill = [&] {
        return !ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t i = lo; i < hi; ++i) it[i] = SortItem{code[i], index[i]};
                }).stopped();
    };
    if (!fill()) return false;
    Sorted sorted = Sorted::kTies;
    if (n >= 32 && !SampleHasTie(it, n)) {
        sorted = SortDistinct(it, n, scratch, stop);
        if (sorted == Sorted::kStopped) return false;
    }
    if (sorted == Sorted::kTies) {
        // A trial sort found ties: start again from the given order.
        if (!fill() || !HeapSort1(it - 1, n, stop)) return false;
    }
    return !ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) index[i] = it[i].row;
            }).stopped();
}

// Signed-byte order of two texts, a proper prefix first: -1, 0 or 1.
int CompareSigned(std::string_view a, std::string_view b) {
    const std::size_t m = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < m; ++i) {
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Codes of keys[rows[i]] for i < n, with the status of TextSortCodes.
template <class T>
KernelStatus Codes(const T* keys, const zbllong* rows, std::int64_t n, bool ascending,
                   std::uint64_t* code, StopTest stop = {}) {
    if constexpr (std::is_same_v<T, zblstring>) {
        return TextSortCodes(keys, rows, n, ascending, code, stop);
    } else {
        return ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) code[i] = SortCode(keys[rows[i]], ascending);
        });
    }
}

// Two keys in one run of the row sort.
inline bool SameKey(double a, double b) {
    return a == b;  // NaN is never the same as anything
}
inline bool SameKey(zbllong a, zbllong b) {
    return a == b;
}
inline bool SameKey(const zblstring& a, const zblstring& b) {
    return a == b;  // equal handles; null texts form one run
}

// Work storage of one row sort, reused over the layers.
struct RowSortWork {
    std::vector<SortItem> items;
    std::vector<SortItem> scratch;
    std::vector<std::uint64_t> codes;
    std::vector<std::pair<zbllong, zbllong>> runs, next;
    StopTest stop;
    bool stopped = false;  // set once stop said stop; later sorts do nothing
    // Items sorted since stop was last asked: a sort asks only after
    // kStopBlock steps of its own, so runs of many small sorts ask here.
    std::int64_t unasked = 0;
    bool refused = false;  // a work area did not fit the memory budget (stopped too)
};

// True when a work area of bytes fits the memory budget beside what the
// engine holds; otherwise the sort stops (refused and stopped set), so that
// the work areas never take the heap beyond the budget.
bool WorkFits(RowSortWork& w, std::uint64_t bytes) {
    if (BlockFitsBudget(bytes)) return true;
    w.refused = w.stopped = true;
    return false;
}

// Sorts index[0..n-1] by the codes of their keys.
template <class T>
void SortIndex(const T* keys, zbllong* index, std::int64_t n, bool ascending, RowSortWork& w) {
    if (n <= 1 || w.stopped) return;
    w.unasked += n;
    if (w.unasked >= kStopBlock) {
        w.unasked = 0;
        if (w.stop()) {
            w.stopped = true;
            return;
        }
    }
    // The codes and the two item arrays of OrderByCodes, when they grow.
    const auto need = static_cast<std::uint64_t>(n);
    if (w.codes.capacity() < need &&
        !WorkFits(w, need * (sizeof(std::uint64_t) + 2 * sizeof(SortItem))))
        return;
    if (!GrowAsking(w.codes, static_cast<std::size_t>(n), w.stop)) {
        w.stopped = true;
        return;
    }
    const KernelStatus coded = Codes(keys, index, n, ascending, w.codes.data(), w.stop);
    if (coded.code() == kSortWorkRefused) w.refused = true;
    if (coded.stopped() || coded.code() != 0) {
        w.stopped = true;
        return;
    }
    if (!OrderByCodes(w.codes.data(), index, n, w.items, w.scratch, w.stop)) w.stopped = true;
}

// ---- one column of doubles sorted by itself ----------------------------------
//
// When the values are their own key, the sorted column is all the result
// needs: no row numbers are carried. Tied values give the same output in any
// order as long as each group of ties holds one bit pattern; only -0 beside
// +0, and NaNs of different bit patterns, make the order of ties visible.
// Columns without those are sorted by a radix sort of the values themselves
// (by their codes, 16 bits a pass) through half a column of scratch space,
// which gives exactly the values of the heap sort; the others take the row
// sort.

enum class Ties { kInvisible, kVisible, kStopped };

// Whether the order of ties among src[0..n-1] can show in the values; the
// scan asks stop once per kStopBlock values (kStopped when it said stop).
Ties TiesOf(const double* src, std::int64_t n, StopTest stop) {
    bool negZero = false, posZero = false, nan = false;
    std::uint64_t nanBits = 0;
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (lo > 0 && stop()) return Ties::kStopped;
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = lo; i < hi; ++i) {
            const double v = src[i];
            if (v == 0.0) {
                (std::signbit(v) ? negZero : posZero) = true;
            } else if (v != v) {
                std::uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                if (nan && bits != nanBits) return Ties::kVisible;
                nan = true;
                nanBits = bits;
            }
        }
    }
    return negZero && posZero ? Ties::kVisible : Ties::kInvisible;
}

// dst[0..n-1] = src sorted by SortCode(·, ascending), n >= 1, by an LSD
// radix sort that passes between dst and other (n places each, apart from
// src). stop is asked once per kStopBlock values of every pass: stopped
// when it said stop (dst then unfinished).
KernelStatus RadixSortValues(const double* src, std::int64_t n, bool ascending, double* dst,
                             double* other, StopTest stop) {
    constexpr int kPasses = 4;
    constexpr std::ptrdiff_t kBuckets = 1 << 16;
    std::vector<std::int64_t> count(static_cast<std::size_t>(kPasses) * kBuckets, 0);
    const KernelStatus counted = ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const std::uint64_t c = SortCode(src[i], ascending);
            for (int d = 0; d < kPasses; ++d) ++count[d * kBuckets + ((c >> (16 * d)) & 0xffff)];
        }
    });
    if (counted.stopped()) return kStopped;
    const std::uint64_t c0 = SortCode(src[0], ascending);
    int passes = 0;
    bool needed[kPasses];
    for (int d = 0; d < kPasses; ++d) {
        needed[d] = count[d * kBuckets + ((c0 >> (16 * d)) & 0xffff)] != n;
        passes += needed[d] ? 1 : 0;
    }
    if (passes == 0) {
        return ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
            std::copy(src + lo, src + hi, dst + lo);
        });
    }
    // A pass scatters each block of values over 65536 places of its
    // destination: into fresh pages, the first block alone faults in most of
    // them (a second of CPU for 10^8 values) between two questions. The
    // destinations are written once in order first, a stop block at a time.
    const auto faultIn = [&](double* p) {
        return ForEachStopBlock(
            n, stop, [p](std::int64_t lo, std::int64_t hi) { std::fill(p + lo, p + hi, 0.0); });
    };
    if (faultIn(dst).stopped() || (passes > 1 && faultIn(other).stopped())) return kStopped;
    const double* from = src;
    double* to = passes % 2 == 1 ? dst : other;  // the last pass writes dst
    for (int d = 0; d < kPasses; ++d) {
        if (!needed[d]) continue;
        std::int64_t* c = count.data() + d * kBuckets;
        std::int64_t sum = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const std::int64_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        const KernelStatus placed =
            ForEachStopBlock(n, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i)
                    to[c[(SortCode(from[i], ascending) >> (16 * d)) & 0xffff]++] = from[i];
            });
        if (placed.stopped()) return kStopped;
        from = to;
        to = to == dst ? other : dst;
    }
    return kFinished;
}

// out[0..n-1] = src sorted by SortCode(·, ascending), n >= 2, with scratch
// space for half the column only: the first half is sorted into the
// scratch, the second into the upper half of out (through its lower half),
// and the two are merged into out from the front, which never overtakes the
// second half's unread values. stop is asked once per kStopBlock values of
// every pass and of the merge: stopped when it said stop.
KernelStatus SortValuesInHalves(const double* src, double* out, std::int64_t n, bool ascending,
                                StopTest stop) {
    const std::int64_t h = n - n / 2, rest = n / 2;  // rest <= h: out[0, rest) is free
    std::unique_ptr<double[]> scratch(new double[static_cast<std::size_t>(h)]);
    if (RadixSortValues(src, h, ascending, scratch.get(), out, stop).stopped() ||
        RadixSortValues(src + h, rest, ascending, out + h, out, stop).stopped())
        return kStopped;
    const double* a = scratch.get();
    const double* b = out + h;
    std::int64_t i = 0, j = 0, k = 0;
    while (i < h && j < rest) {
        if (k > 0 && stop()) return kStopped;
        for (const std::int64_t end = k + kStopBlock; k < end && i < h && j < rest;) {
            if (SortCode(b[j], ascending) < SortCode(a[i], ascending)) {
                out[k++] = b[j++];
            } else {
                out[k++] = a[i++];
            }
        }
    }
    // What is left of the second half is in place already.
    return ForEachStopBlock(h - i, stop, [&](std::int64_t lo, std::int64_t hi) {
        std::copy(a + i + lo, a + i + hi, out + k + lo);
    });
}

// Sorts the column src (rows values) by itself into out when the order of
// ties cannot show in the result; false when the row sort has to do it. The
// stop test is asked before the sort; once it said stop nothing is sorted.
template <class T>
bool SortValuesAlone(const T* src, T* out, zbllong rows, bool ascending, RowSortWork& w) {
    if constexpr (std::is_same_v<T, double>) {
        if (rows < 4096) return false;
        const Ties ties = w.stopped ? Ties::kStopped : TiesOf(src, rows, w.stop);
        if (ties == Ties::kVisible) return false;
        if (ties == Ties::kStopped || w.stop()) {
            w.stopped = true;
            return true;
        }
        // Half a column of scratch space and the radix counts.
        constexpr std::uint64_t kCounts = std::uint64_t{4} << 16;
        const auto half = static_cast<std::uint64_t>(rows - rows / 2);
        if (!WorkFits(w, (half + kCounts) * sizeof(double))) return true;
        if (SortValuesInHalves(src, out, rows, ascending, w.stop).stopped()) w.stopped = true;
        return true;
    } else {
        (void)src, (void)out, (void)rows, (void)ascending, (void)w;
        return false;
    }
}

// out[r] = column[perm[r]] for r < rows, asking stop between pieces (the
// first writes into a fresh result fault its pages in); false when stop said
// stop. A text's copy counts a reference in the string store, far from the
// last one: texts are copied kStopBlock to a question.
template <class T>
bool GatherAsking(const T* column, const zbllong* perm, zbllong rows, T* out, RowSortWork& w) {
    constexpr std::int64_t stride =
        std::is_same_v<T, zblstring> ? kStopBlock : static_cast<std::int64_t>(kTouchStride);
    for (std::int64_t r0 = 0; r0 < rows; r0 += stride) {
        if (rows > stride && w.stop()) {
            w.stopped = true;
            return false;
        }
        const std::int64_t r1 = std::min<std::int64_t>(rows, r0 + stride);
        for (std::int64_t r = r0; r < r1; ++r) CopyElem(out[r], column[perm[r]]);
    }
    return true;
}

enum class KeyCheck { kRows, kEachColumn, kFailed };

// The key tests in their order; fills cols_of with the signed keys.
KeyCheck CheckKeys(zbllong cols, zbllong nkeys, const zbllong* keys, std::vector<zbllong>& k) {
    k.clear();
    if (nkeys <= 0) {
        for (zbllong c = 1; c <= cols; ++c) k.push_back(c);
        return KeyCheck::kRows;
    }
    bool zero = false;
    for (zbllong i = 0; i < nkeys; ++i) {
        if (i >= cols) {
            globalError.Set(kErrNotConformable, "More order columns than matrix columns");
            return KeyCheck::kFailed;
        }
        // In 64 bits: the smallest 32-bit value (a NaN key) has no 32-bit
        // absolute value.
        const std::int64_t v = keys[i];
        if (std::llabs(v) > cols) {
            globalError.Set(kErrNotConformable, "Sorting after not existing column");
            return KeyCheck::kFailed;
        }
        zero = zero || v == 0;
        k.push_back(keys[i]);
    }
    return zero ? KeyCheck::kEachColumn : KeyCheck::kRows;
}

// perm[0..rows-1] = 0, 1, ..., asking stop per block (w.stopped when it
// said stop).
void IdentityOrder(zbllong* perm, zbllong rows, RowSortWork& w) {
    w.stopped = ForEachStopBlock(rows, w.stop, [perm](std::int64_t lo, std::int64_t hi) {
                    for (std::int64_t r = lo; r < hi; ++r) perm[r] = static_cast<zbllong>(r);
                }).stopped();
}

// The row order of one block (keys already checked, none 0).
template <class T>
void OrderRows(const T* data, zbllong rows, const std::vector<zbllong>& keys, zbllong* perm,
               RowSortWork& w) {
    IdentityOrder(perm, rows, w);
    if (w.stopped) return;
    // The scans for the next key's runs of ties read the column through
    // perm: a question per stop block of rows scanned, over all runs.
    StopPacer pacer(w.stop);
    w.runs.clear();
    if (rows >= 2) w.runs.emplace_back(0, rows);
    for (zbllong key : keys) {
        if (w.runs.empty()) break;
        const std::int64_t col = key > 0 ? key - 1 : -std::int64_t{key} - 1;
        const T* column = data + col * rows;
        w.next.clear();
        for (const auto& [lo, hi] : w.runs) {
            SortIndex(column, perm + lo, hi - lo, key > 0, w);
            if (w.stopped) return;
            zbllong start = lo;
            for (zbllong b = lo + 1; b <= hi; b += static_cast<zbllong>(kStopBlock)) {
                // Within hi + 1, which a zbllong holds.
                const auto e = static_cast<zbllong>(
                    std::min<std::int64_t>(std::int64_t{hi} + 1, b + kStopBlock));
                if (pacer.Ask(e - b)) {
                    w.stopped = true;
                    return;
                }
                for (zbllong i = b; i < e; ++i) {
                    if (i == hi || !SameKey(column[perm[i - 1]], column[perm[i]])) {
                        if (i - start >= 2) w.next.emplace_back(start, i);
                        start = i;
                    }
                }
            }
        }
        std::swap(w.runs, w.next);
    }
}

// Sorts one layer of src into dst (rows x cols each); after a key error dst
// holds missing values. Returns false after an error.
template <class T>
bool SortLayer(const T* src, T* dst, zbllong rows, zbllong cols, zbllong nkeys, const zbllong* keys,
               RowSortWork& w, std::vector<zbllong>& k, std::vector<zbllong>& perm) {
    const std::int64_t count = std::int64_t{rows} * cols;
    switch (CheckKeys(cols, nkeys, keys, k)) {
        case KeyCheck::kFailed:
            for (std::int64_t i = 0; i < count; ++i) SetMissing(dst[i]);
            return false;
        case KeyCheck::kEachColumn:
            for (zbllong c = 0; c < cols; ++c) {
                const T* column = src + std::int64_t{c} * rows;
                if (SortValuesAlone(column, dst + std::int64_t{c} * rows, rows, true, w)) continue;
                if (!GrowAsking(perm, static_cast<std::size_t>(rows), w.stop)) w.stopped = true;
                if (w.stopped) return true;
                IdentityOrder(perm.data(), rows, w);
                if (w.stopped) return true;
                SortIndex(column, perm.data(), rows, true, w);
                if (w.stopped) return true;
                if (!GatherAsking(column, perm.data(), rows, dst + std::int64_t{c} * rows, w))
                    return true;
            }
            return true;
        case KeyCheck::kRows:
            break;
    }
    if (cols == 1 && k.size() == 1 && SortValuesAlone(src, dst, rows, k[0] > 0, w)) return true;
    if (!GrowAsking(perm, static_cast<std::size_t>(rows), w.stop)) w.stopped = true;
    if (w.stopped) return true;
    OrderRows(src, rows, k, perm.data(), w);
    if (w.stopped) return true;
    for (zbllong c = 0; c < cols; ++c) {
        if (!GatherAsking(src + std::int64_t{c} * rows, perm.data(), rows,
                          dst + std::int64_t{c} * rows, w))
            return true;
    }
    return true;
}

}  // namespace

void HeapSortItems(SortItem* a, std::int64_t n) {
    if (n > 1) (void)HeapSort1(a - 1, n);
}

void SortItems(SortItem* a, std::int64_t n) {
    if (n <= 1) return;
    std::vector<std::uint64_t> code(static_cast<std::size_t>(n));
    std::vector<zbllong> row(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        code[i] = a[i].code;
        row[i] = a[i].row;
    }
    std::vector<SortItem> items, scratch;
    (void)OrderByCodes(code.data(), row.data(), n, items, scratch);
    std::copy(items.begin(), items.end(), a);
}

std::uint64_t SortCode(double v, bool ascending) noexcept {
    if (v != v) return kMissingCode;
    if (v == 0.0) v = 0.0;  // -0 ties with +0
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint64_t u = (bits >> 63) != 0 ? ~bits : (bits | (std::uint64_t{1} << 63));
    // Values stay strictly below the missing code either way: the largest
    // value code is that of +Inf (ascending) or -Inf (descending).
    return ascending ? u : ~u;
}

std::uint64_t SortCode(zbllong v, bool ascending) noexcept {
    const std::uint64_t u = static_cast<std::uint64_t>(std::int64_t{v} + 2147483648LL);
    return ascending ? u : ~u;
}

namespace {

// SortAsking in runs of run elements with its merge buffer taken through the
// memory budget: code kSortWorkRefused when the budget refused it.
template <class T, class Less>
KernelStatus SortInBudget(T* a, std::int64_t n, Less less, StopTest stop,
                          std::int64_t run = kSortRun) {
    const std::int64_t need = SortBufferSize(n, run);
    const std::unique_ptr<T[]> buffer(need > 0 ? TryNewBlock<T>(need) : nullptr);
    if (need > 0 && buffer == nullptr) return KernelStatus(kSortWorkRefused);
    return SortAsking(a, n, less, stop, buffer.get(), run);
}

}  // namespace

std::int64_t TextSortRun(std::int64_t longest) {
    return std::max<std::int64_t>(1, kSortRun / (kTextCompareCost + longest / kTextCompareBytes));
}

KernelStatus TextSortCodes(const zblstring* keys, const zbllong* rows, std::int64_t n,
                           bool ascending, std::uint64_t* code, StopTest stop) {
    // Every loop over the keys asks stop once per kSortRun of them.
    const auto stopAt = [&](std::int64_t i) { return i % kSortRun == 0 && stop(); };
    // Ranks of the distinct texts in signed-byte order.
    std::vector<std::pair<zblulong, std::int64_t>> byHandle;
    byHandle.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        if (stopAt(i)) return kStopped;
        byHandle.emplace_back(keys[rows[i]].handle(), i);
    }
    if (const KernelStatus s = SortInBudget(byHandle.data(), n, std::less<>(), stop);
        s != kFinished)
        return s;
    std::vector<std::pair<zblulong, std::string_view>> distinct;
    std::size_t longest = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (stopAt(i)) return kStopped;
        const zblulong h = byHandle[i].first;
        if (h == 0 || (i > 0 && byHandle[i - 1].first == h)) continue;
        distinct.emplace_back(h, keys[rows[byHandle[i].second]].view());
        longest = std::max(longest, distinct.back().second.size());
    }
    if (const KernelStatus s = SortInBudget(
            distinct.data(), static_cast<std::int64_t>(distinct.size()),
            [](const auto& x, const auto& y) { return CompareSigned(x.second, y.second) < 0; },
            stop, TextSortRun(static_cast<std::int64_t>(longest)));
        s != kFinished)
        return s;
    // Rank of each handle; byHandle and rank both ascend by handle, so one
    // walk over both finds them all.
    std::vector<std::pair<zblulong, std::uint64_t>> rank(distinct.size());
    const std::uint64_t d = distinct.size();
    for (std::uint64_t r = 0; r < d; ++r) rank[r] = {distinct[r].first, ascending ? r : d - 1 - r};
    if (const KernelStatus s =
            SortInBudget(rank.data(), static_cast<std::int64_t>(d), std::less<>(), stop);
        s != kFinished)
        return s;
    std::size_t k = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (stopAt(i)) return kStopped;
        const auto [h, at] = byHandle[i];
        if (h == 0) {
            code[at] = kMissingCode;
            continue;
        }
        while (rank[k].first < h) ++k;
        code[at] = rank[k].second;
    }
    return kFinished;
}

template <class T>
void ZblSort<T>::quicksort(zbllong* index, zbllong n, int ascending) {
    if (n <= 1 || keys_ == nullptr) return;
    codes_.resize(static_cast<std::size_t>(n));
    // Without a stop test only the memory budget can end the codes early.
    if (Codes(keys_, index, n, ascending != 0, codes_.data()).code() == kSortWorkRefused) {
        globalError.Set(kErrNoMemory, "sort : no memory for the work area");
        return;
    }
    (void)OrderByCodes(codes_.data(), index, n, items_, scratch_);
}

template <class T>
bool RowOrder(const T* data, zbllong rows, zbllong cols, zbllong nkeys, const zbllong* keys,
              zbllong* perm, bool* each_column) {
    *each_column = false;
    std::vector<zbllong> k;
    switch (CheckKeys(cols, nkeys, keys, k)) {
        case KeyCheck::kFailed:
            return false;
        case KeyCheck::kEachColumn:
            *each_column = true;
            return false;
        case KeyCheck::kRows:
            break;
    }
    RowSortWork w;
    OrderRows(data, rows, k, perm, w);
    return true;
}

template <class T>
T* vecsort(const T* data, zbllong rows, zbllong cols, zbllong nkeys, const zbllong* keys) {
    const std::int64_t count = std::int64_t{rows} * cols;
    T* out = new T[static_cast<std::size_t>(std::max<std::int64_t>(count, 1))]();
    RowSortWork w;
    std::vector<zbllong> k, perm;
    SortLayer(data, out, rows, cols, nkeys, keys, w, k, perm);
    return out;
}

template <class T>
ZblArray<T> ZblArray<T>::sortvec(const ZblArray<zbllong>& keys) const {
    if (keys.dimension(1) != 1) {
        globalError.Set(kErrNotConformable, "Direction matrix should have only one column");
        return *this;
    }
    if (!hasdata() || !keys.hasdata()) return *this;
    // Every element of the result is written below.
    ZblArray<T> r;
    if (!r.MakeForOverwrite(dim_, "sort")) return *this;
    const zbllong rows = dim_(0), cols = dim_(1), nk = keys.dimension(0);
    const std::int64_t layer = std::int64_t{rows} * cols;
    const std::int64_t layers = dim_.total64() / layer;
    const std::int64_t nkeys = keys.shape().total64();
    RowSortWork w;
    w.stop = InterruptStop();
    std::vector<zbllong> k, perm;
    for (std::int64_t L = 0; L < layers && !w.stopped; ++L) {
        const std::int64_t q = (L * nk) % nkeys;
        SortLayer(data_ + L * layer, r.data_ + L * layer, rows, cols, nk, keys.getptr() + q, w, k,
                  perm);
    }
    if (w.refused) {
        globalError.Set(kErrNoMemory, "sort : no memory for the work area");
        return ZblArray<T>();
    }
    if (w.stopped) {
        // No copy of the input: it may be hundreds of megabytes, and the
        // command gives no result after an interrupt anyway.
        RecordInterrupt();
        return ZblArray<T>();
    }
    return r;
}

// T is a type: it takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZBL_INSTANTIATE_SORT(T)                                                              \
    template class ZblSort<T>;                                                               \
    template bool RowOrder<T>(const T*, zbllong, zbllong, zbllong, const zbllong*, zbllong*, \
                              bool*);                                                        \
    template T* vecsort<T>(const T*, zbllong, zbllong, zbllong, const zbllong*);             \
    template ZblArray<T> ZblArray<T>::sortvec(const ZblArray<zbllong>&) const;
// NOLINTEND(bugprone-macro-parentheses)

ZBL_INSTANTIATE_SORT(double)
ZBL_INSTANTIATE_SORT(zbllong)
ZBL_INSTANTIATE_SORT(zblstring)

#undef ZBL_INSTANTIATE_SORT

}  // namespace zbl
