#include "agglom.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace zbl {

namespace {

// The packed distance store with 1-based cluster numbers.
struct Packed {
    double* d;
    std::int64_t n;
    double& operator()(std::int64_t i, std::int64_t j) const {
        return i < j ? d[PackedIndex(i, j, n)] : d[PackedIndex(j, i, n)];
    }
};

double Update(int method, double x, double y, double h, double wa, double wb, double wk,
              double alpha) {
    switch (method) {
        case kLinkComplete:
            return x > y ? x : y;
        case kLinkMean:
            return (x + y) * 0.5;
        case kLinkMedian:
            return (x + y) * 0.5 - h * 0.25;
        case kLinkAverage:
            return (wa * x + wb * y) / (wa + wb);
        case kLinkCentroid:
            return (wa * x + wb * y) / (wa + wb) - wa * wb * h / ((wa + wb) * (wa + wb));
        case kLinkWard:
            return ((wa + wk) * x + (wb + wk) * y - wk * h) / (wa + wb + wk);
        case kLinkFlexible:
            return (1.0 - alpha) * 0.5 * (x + y) + alpha * h;
        default:
            return y < x ? y : x;
    }
}

// Smallest distance of row i over the active j > i; the last such j on ties.
// Only valid while no distance is NaN.
void RowMinimum(const Packed& D, const std::vector<char>& active, std::int64_t i,
                std::vector<double>& rowMin, std::vector<std::int64_t>& rowArg) {
    double best = std::numeric_limits<double>::infinity();
    std::int64_t arg = 0;
    for (std::int64_t j = i + 1; j <= D.n; ++j) {
        if (!active[j]) continue;
        const double v = D(i, j);
        if (v <= best) {
            best = v;
            arg = j;
        }
    }
    rowMin[i] = best;
    rowArg[i] = arg;
}

// The scans over the pairs below (the setup, the snapshot, the scans of a
// merge step) are quadratic in n: each asks its pacer per row, counting
// the row's pairs, and is false when the pacer said stop.

// Ward's rule works on d(i, j) scaled by w_i w_j / (w_i + w_j).
bool WardScale(const Packed& D, const double* w, StopPacer& pace) {
    for (std::int64_t i = 1; i <= D.n; ++i) {
        if (pace.Ask(D.n - i)) return false;
        for (std::int64_t j = i + 1; j <= D.n; ++j)
            D(i, j) = D(i, j) * w[i - 1] * w[j - 1] / (w[i - 1] + w[j - 1]);
    }
    return true;
}

// Whether one of the count distances at d is NaN, in *any; false when stop
// said stop (asked every kStopBlock distances).
bool AnyNaN(const double* d, std::int64_t count, StopTest stop, bool* any) {
    *any = false;
    return !ForEachStopBlock(count, stop, [d, any](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t q = lo; q < hi; ++q) *any = *any || std::isnan(d[q]);
            }).stopped();
}

// The distances among the active clusters, packed over their numbers.
bool Snapshot(const Packed& D, const std::vector<char>& active, double* snapshot, StopPacer& pace) {
    std::int64_t out = 0;
    for (std::int64_t i = 1; i <= D.n; ++i) {
        if (!active[i]) continue;
        if (pace.Ask(D.n - i)) return false;
        for (std::int64_t j = i + 1; j <= D.n; ++j)
            if (active[j]) snapshot[out++] = D(i, j);
    }
    return true;
}

// The closest active pair (pa, pb) by a full scan in row order, the later
// pair on ties, a NaN taken as the smallest so far; returns its distance
// (pa stays 0 when no distance is below DBL_MAX). *stopped: the pacer said
// stop (the result then of no meaning).
double ScanClosestPair(const Packed& D, const std::vector<char>& active, std::int64_t& pa,
                       std::int64_t& pb, StopPacer& pace, bool* stopped) {
    double cand = DBL_MAX;
    for (std::int64_t i = 1; i <= D.n; ++i) {
        if (!active[i]) continue;
        if (pace.Ask(D.n - i)) {
            *stopped = true;
            return cand;
        }
        for (std::int64_t j = i + 1; j <= D.n; ++j) {
            if (!active[j]) continue;
            const double v = D(i, j);
            if (!(v - cand > 0.0)) {
                cand = v;
                pa = i;
                pb = j;
            }
        }
    }
    return cand;
}

// The same pair from the row minima (valid while no distance is NaN); 0.0
// with pa left 0 when there is none.
double ClosestByRowMinima(const std::vector<char>& active, const std::vector<double>& rowMin,
                          const std::vector<std::int64_t>& rowArg, std::int64_t& pa,
                          std::int64_t& pb) {
    double cand = DBL_MAX;
    const std::int64_t n = static_cast<std::int64_t>(active.size()) - 1;
    for (std::int64_t i = 1; i <= n; ++i) {
        if (active[i] && rowArg[i] != 0 && rowMin[i] <= cand) {
            cand = rowMin[i];
            pa = i;
        }
    }
    if (pa == 0) return 0.0;
    pb = rowArg[pa];
    return cand;
}

// Merges cluster pb (already inactive) into pa at height h: pa's weight
// grows by pb's, its distances to the other active clusters follow the
// update rule. True when one of the new distances is NaN.
bool MergeDistances(const Packed& D, const std::vector<char>& active, double* w, int method,
                    double alpha, std::int64_t pa, std::int64_t pb, double h) {
    const double wa = w[pa - 1], wb = w[pb - 1];
    w[pa - 1] = wa + wb;
    bool anyNaN = false;
    for (std::int64_t k = 1; k <= D.n; ++k) {
        if (!active[k] || k == pa) continue;
        const double v = Update(method, D(pa, k), D(pb, k), h, wa, wb, w[k - 1], alpha);
        D(pa, k) = v;
        anyNaN = anyNaN || std::isnan(v);
    }
    return anyNaN;
}

// Keeps the row minima after pb merged into pa: row pa changed whole;
// earlier rows changed in column pa and lost column pb. False when the
// pacer, asked per row scanned anew, said stop.
bool KeepRowMinima(const Packed& D, const std::vector<char>& active, std::int64_t pa,
                   std::int64_t pb, std::vector<double>& rowMin, std::vector<std::int64_t>& rowArg,
                   StopPacer& pace) {
    RowMinimum(D, active, pa, rowMin, rowArg);
    for (std::int64_t i = 1; i < pb; ++i) {
        if (!active[i] || i == pa) continue;
        if (rowArg[i] == pb || rowArg[i] == pa) {
            if (pace.Ask(D.n - i)) return false;
            RowMinimum(D, active, i, rowMin, rowArg);
        } else if (i < pa) {
            const double v = D(i, pa);
            if (v < rowMin[i] || (v == rowMin[i] && pa > rowArg[i])) {
                rowMin[i] = v;
                rowArg[i] = pa;
            }
        }
    }
    return true;
}

}  // namespace

KernelStatus Agglomerate(double* d, double* w, std::int64_t n, int method, double alpha,
                         std::int64_t nc, double* snapshot, MergeSequence& seq, StopTest stop) {
    const Packed D{d, n};
    seq.a.assign(static_cast<std::size_t>(n), 0);
    seq.b.assign(static_cast<std::size_t>(n), 0);
    seq.h.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<char> active(static_cast<std::size_t>(n + 1), 1);
    active[0] = 0;
    StopPacer pace(stop);
    if (method == kLinkWard && !WardScale(D, w, pace)) return kStopped;
    bool anyNaN = false;
    if (!AnyNaN(d, n * (n - 1) / 2, stop, &anyNaN)) return kStopped;

    // Row minima over the later active clusters: the smallest pair overall is
    // then found in O(n) per step (the last row holding it, its last column),
    // the same pair as a full scan in row order while no distance is NaN.
    std::vector<double> rowMin(static_cast<std::size_t>(n + 1));
    std::vector<std::int64_t> rowArg(static_cast<std::size_t>(n + 1));
    if (!anyNaN) {
        for (std::int64_t i = 1; i <= n; ++i) {
            if (pace.Ask(n - i)) return kStopped;
            RowMinimum(D, active, i, rowMin, rowArg);
        }
    }

    for (std::int64_t s = 1; s < n; ++s) {
        if (stop()) return kStopped;
        if (n - s == nc - 1 && snapshot != nullptr && !Snapshot(D, active, snapshot, pace))
            return kStopped;
        std::int64_t pa = 0, pb = 0;
        bool stopped = false;
        const double h = anyNaN ? ScanClosestPair(D, active, pa, pb, pace, &stopped)
                                : ClosestByRowMinima(active, rowMin, rowArg, pa, pb);
        if (stopped) return kStopped;
        if (pa == 0) return KernelStatus(1);

        active[pb] = 0;
        seq.a[s - 1] = static_cast<std::int32_t>(pa);
        seq.b[s - 1] = static_cast<std::int32_t>(pb);
        seq.h[s - 1] = h;
        anyNaN = MergeDistances(D, active, w, method, alpha, pa, pb, h) || anyNaN;
        if (!anyNaN && !KeepRowMinima(D, active, pa, pb, rowMin, rowArg, pace)) return kStopped;
    }
    return kFinished;
}

void Partition(MergeSequence& seq, std::int64_t n, std::int64_t groups, std::int32_t* group) {
    std::vector<double>& h = seq.h;  // h[s - 1] is the height of step s
    // 1. Raise heights below their predecessor, and all later ones.
    h[n - 1] = 1e36;
    for (std::int64_t i = 0; i + 1 < n; ++i) {
        if (h[i + 1] - h[i] < 0.0) {
            for (std::int64_t t = i + 1; t < n; ++t) h[t] *= 1.0000009536743164;
        }
    }
    // 2. The cut level.
    const std::int64_t L = groups < n ? groups : n;
    const double cut = (L == n) ? h[0] * 0.9998999834060669 : (h[n - L - 1] + h[n - L]) * 0.5;
    // 3. Depth-first order from object 1; merges into a cluster in step order.
    std::vector<std::vector<std::int64_t>> into(static_cast<std::size_t>(n + 1));
    for (std::int64_t s = 0; s + 1 < n; ++s)
        if (seq.a[s] >= 1) into[seq.a[s]].push_back(s);
    std::vector<std::size_t> next(static_cast<std::size_t>(n + 1), 0);
    std::vector<char> placed(static_cast<std::size_t>(n + 1), 0);
    std::vector<std::int64_t> order, path;
    std::vector<double> join;  // join[p - 1]: height at which position p + 1 joined
    order.reserve(static_cast<std::size_t>(n));
    order.push_back(1);
    placed[1] = 1;
    std::int64_t current = 1;
    while (static_cast<std::int64_t>(order.size()) < n) {
        auto& list = into[current];
        std::size_t& k = next[current];
        while (k < list.size() && placed[seq.b[list[k]]]) ++k;
        if (k < list.size()) {
            const std::int64_t s = list[k++];
            const std::int64_t c = seq.b[s];
            placed[c] = 1;
            order.push_back(c);
            join.push_back(h[s]);
            path.push_back(current);
            current = c;
        } else {
            if (path.empty()) break;
            current = path.back();
            path.pop_back();
        }
    }
    // 4. Groups along the order.
    for (std::int64_t i = 0; i < n; ++i) group[i] = 0;
    std::int32_t g = 1;
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        if (pos > 0 && cut < join[pos - 1]) ++g;
        group[order[pos] - 1] = g;
    }
    // 5.
    h[n - 1] = 0.0;
}

void TreeCoding(const std::int32_t* a, const std::int32_t* b, const double* h, std::int64_t count,
                std::int64_t leaves, double* out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t rows = 2 * leaves;
    std::vector<std::vector<std::int64_t>> into(static_cast<std::size_t>(leaves + 1));
    for (std::int64_t s = 0; s < count; ++s)
        if (a[s] >= 1 && a[s] <= leaves) into[a[s]].push_back(s);
    std::int64_t row = 0;
    auto append = [&](double c1, double c2) {
        if (row < rows) {
            out[row] = c1;
            out[rows + row] = c2;
        }
        ++row;
    };
    // Rows still naming a subtree to expand, the latest on top: the backward
    // search for the last row with a height and a cluster number.
    std::vector<std::int64_t> pending;
    std::int64_t c = 1;
    for (;;) {
        const auto& list = into[c];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (row < rows) pending.push_back(row);
            append(h[*it], b[*it]);
        }
        append(nan, static_cast<double>(c));
        if (pending.empty()) break;
        const std::int64_t r = pending.back();
        pending.pop_back();
        c = static_cast<std::int64_t>(out[rows + r]);
        out[rows + r] = 0.0;
        if (c < 1 || c > leaves) break;
    }
    while (row < rows) append(nan, 0.0);
}

}  // namespace zbl
