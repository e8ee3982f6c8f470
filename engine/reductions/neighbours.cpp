// Indices of the k nearest neighbours.
//
// For every layer and every row i of xest, the squared Euclidean distances
// d_j of the rows j of x (summed over the columns in order) are ordered by
// an exchange sort: for a = 0 .. k-1 and, inside, b = a+1 .. n-1, the rows
// at positions a and b are exchanged when d at a > d at b (false with a
// NaN). Only the first k passes can change positions 0..k-1, so those are
// the ones made, and position a (0-based) gives the neighbour of rank a+1.
// The tie order is exactly that of the exchange sort, which is not always
// the row order (distances 1, 1, 0 give rows 3, 2, 1), and a row at NaN
// distance keeps the place of its own row number.
//
// A pass is found without scanning every row. In pass a the row held at
// position a is exchanged with each later strict minimum in turn: the
// chain of records b_1 < b_2 < ... after a. Afterwards a holds the last
// record, b_1 the old holder, b_t the row that stood at b_(t-1); NaN rows
// never move. With V the k-th smallest distance, only rows at distance
// <= V can be records once a row at distance <= V is held, and a holder
// above V is passed over by the first of them; so the passes are simulated
// on those rows alone (their positions in the order, their values), a row
// above V standing in at b_1 when the holder was above V. The cost is
// O(n p) for the distances and O(n + k s) for the order, s the number of
// rows at distance <= V (about k, unless many rows tie at V).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <vector>

#include "layerwalk.h"
#include "reduceframe.h"
#include "workarea.h"
#include "xnumber.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

using reduce_detail::FailedResult;
using reduce_detail::TryNewBlock;

namespace {

// The small rows of one estimation row: position in the order (fixed per
// slot), and the row and distance currently at that position.
struct Slot {
    zbllong pos;
    zbllong row;
    double dist;
    bool alive;
};

// The k smallest distances, largest on top.
double KthSmallest(const double* d, zbllong n, zbllong k, bool* all) {
    std::priority_queue<double> top;
    zbllong numbers = 0;
    for (zbllong j = 0; j < n; ++j) {
        const double v = d[j];
        if (v != v) continue;
        ++numbers;
        if (static_cast<zbllong>(top.size()) < k) {
            top.push(v);
        } else if (v < top.top()) {
            top.pop();
            top.push(v);
        }
    }
    *all = numbers <= k;  // then every row at a number is a candidate
    return top.empty() ? 0.0 : top.top();
}

// Writes the k neighbours (1-based rows) of one estimation row to out[c*m].
// Each of the k places scans the candidate slots after the settled ones:
// O(k n) steps, asked through pacer. False when stop said stop.
bool Neighbours(const double* d, zbllong n, zbllong k, std::vector<Slot>& s, zbllong* out,
                std::int64_t m, StopPacer& pacer) {
    bool all = false;
    const double v = KthSmallest(d, n, k, &all);
    s.clear();
    for (zbllong j = 0; j < n; ++j)
        if (d[j] == d[j] && (all || d[j] <= v)) s.push_back(Slot{j, j, d[j], true});
    std::size_t first = 0;  // slots before it lie at passed positions
    for (zbllong a = 0; a < k; ++a) {
        if (d[a] != d[a]) {  // a NaN row keeps its own place
            out[a * m] = a + 1;
            continue;
        }
        while (first < s.size() && (!s[first].alive || s[first].pos < a)) ++first;
        if (pacer.Ask(static_cast<std::int64_t>(s.size() - first))) return false;
        // The holder: the small row at position a, or a row above V.
        const bool small = first < s.size() && s[first].pos == a;
        const std::size_t holder = first;
        double cur = small ? s[holder].dist : 0.0;
        bool large = !small;
        Slot carried{};  // the row moving along the chain
        if (small) carried = s[holder];
        for (std::size_t b = small ? holder + 1 : first; b < s.size(); ++b) {
            if (!s[b].alive || !(large || s[b].dist < cur)) continue;
            // b is the next record: it takes the carried row, and the row it
            // held goes on.
            const Slot here = s[b];
            if (large) {
                s[b].alive = false;  // a row above V now stands here
            } else {
                s[b].row = carried.row;
                s[b].dist = carried.dist;
            }
            carried = here;
            cur = here.dist;
            large = false;
        }
        out[a * m] = carried.row + 1;
        if (small) s[holder].alive = false;  // position a is settled
    }
    return true;
}

}  // namespace

template <class T>
ZblNumber<zbllong> ZblNumber<T>::mknn(zbllong k, const ZblNumber& xest) const {
    const ZblNumber& x = *this;
    for (unsigned d = 1; d < ZblIndex::kDims; ++d) {
        if (x.dimension(d) != xest.dimension(d)) {
            globalError.Set(kErrNotConformable, "mknn : dim(x) <> dim (xest)");
            return FailedResult<zbllong>();
        }
    }
    const zbllong n = x.dimension(0), p = x.dimension(1), m = xest.dimension(0);
    if (k < 1 || k > n) {
        globalError.Set(kErrRange, "mknn : k out of range");
        return FailedResult<zbllong>();
    }
    ZblIndex shape = xest.shape();
    shape.setdim(1, k);
    if (!x.hasdata() || !xest.hasdata()) return FailedResult<zbllong>();
    const std::int64_t layers = reduce_detail::LayerCount(x.shape());
    const std::int64_t count = std::int64_t{m} * k * layers;
    if (count > kMaxElements) {
        globalError.Set(kErrRange, "mknn : result too large");
        return FailedResult<zbllong>();
    }
    zbllong* block = TryNewBlock<zbllong>(count);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, "mknn : no memory for the result");
        return FailedResult<zbllong>();
    }
    // The distances of one row, its candidate slots (all rows at worst, on
    // ties) and the heap of the k smallest, asked of the budget first.
    if (!WorkAreaFits(std::int64_t{n} * (1 + (sizeof(Slot) + 7) / 8) + k, "mknn : no memory")) {
        delete[] block;
        return FailedResult<zbllong>();
    }
    std::vector<double> dist(n);
    std::vector<Slot> slots;
    const StopTest stop = InterruptStop();
    StopPacer pacer(stop);
    for (std::int64_t l = 0; l < layers; ++l) {
        const T* xl = x.getptr() + l * n * p;
        const T* el = xest.getptr() + l * std::int64_t{m} * p;
        zbllong* out = block + l * std::int64_t{m} * k;
        for (zbllong i = 0; i < m; ++i) {
            // Each row takes n p steps: the interrupt is heard between rows.
            if (stop()) {
                delete[] block;
                RecordInterrupt();
                return FailedResult<zbllong>();
            }
            // Column by column: each row's sum still takes its columns in
            // order, while the inner loop runs down contiguous memory.
            std::fill(dist.begin(), dist.end(), 0.0);
            for (zbllong c = 0; c < p; ++c) {
                const T* col = xl + std::int64_t{n} * c;
                const double e = el[i + std::int64_t{m} * c];
                for (zbllong j = 0; j < n; ++j) {
                    const double t = col[j] - e;
                    dist[j] += t * t;
                }
            }
            if (!Neighbours(dist.data(), n, k, slots, out + i, m, pacer)) {
                delete[] block;
                RecordInterrupt();
                return FailedResult<zbllong>();
            }
        }
    }
    ZblNumber<zbllong> r;
    r.setdim(shape);
    r.setptr(block);
    return r;
}

template ZblNumber<zbllong> ZblNumber<double>::mknn(zbllong, const ZblNumber&) const;

}  // namespace zbl
