#include "clusterarray.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agglom.h"
#include "cart.h"
#include "distance.h"
#include "kmeans.h"
#include "workarea.h"
#include "treelayout.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "arraycheck.h"
#include "zblerror.h"

namespace zbl {

namespace {

bool AnyNaN(const double* v, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

// agglom's areas for n objects, asked of the budget before the first is
// made: the packed distances the merges overwrite, and per object at most
// 24 doubles (the merge sequence, the kernel's row minima and lists, the
// weights, both partitions, the tree coding and the copies of the results).
bool AgglomWorkFits(std::int64_t n) {
    return WorkAreaFits(n * (n - 1) / 2 + 24 * n, "agglom: no memory");
}

// The packed distances of agglom's x (a column of packed values or a square
// matrix) and the number of objects n; false after recording the failure.
bool AgglomDistances(const ZblReal<double>& x, std::vector<double>& packed, std::int64_t& n) {
    const zbllong rows = x.dimension(0), cols = x.dimension(1);
    if (cols == 1) {
        if (!Check(rows >= 3, kErrParameter, "agglom: rows(x)<3")) return false;
        // The objects that the values cover completely: the largest n with
        // n(n-1)/2 <= rows; values beyond those pairs are not used.
        n = static_cast<std::int64_t>(1.0 + std::sqrt(2.0 * rows));
        while (n * (n - 1) / 2 > rows) --n;
        while ((n + 1) * n / 2 <= rows) ++n;
        if (!AgglomWorkFits(n)) return false;
        packed.assign(x.getptr(), x.getptr() + n * (n - 1) / 2);
    } else {
        if (!Check(cols == rows, kErrParameter, "agglom: cols(x)<>1 and cols(x)<>rows(x)"))
            return false;
        n = rows;
        if (!AgglomWorkFits(n)) return false;
        packed.reserve(static_cast<std::size_t>(n * (n - 1) / 2));
        // Row by row across the columns (a stride of n per value): the stop
        // test is asked per stop block of values.
        StopPacer pacer(InterruptStop());
        for (std::int64_t i = 0; i < n; ++i) {
            if (pacer.Ask(n - i - 1)) return RecordInterrupt();
            for (std::int64_t j = i + 1; j < n; ++j) packed.push_back(x.getptr()[j * n + i]);
        }
    }
    for (double v : packed)
        if (!Check(!(v < 0.0), kErrParameter, "agglom: Negative distances in x")) return false;
    return true;
}

// agglom's optional argument: the object weights of the weighted methods
// (at least n values) or the flexible method's beta (out of range: -0.15);
// the other methods take none. False after recording the failure.
bool AgglomOptions(int method, const ZblReal<double>* opt, std::int64_t n,
                   std::vector<double>& weights, double& beta) {
    if (method <= kLinkMedian) {
        return Check(opt == nullptr, kErrParameter, "agglom: Unexpected optional parameter");
    }
    if (method <= kLinkWard) {
        if (opt == nullptr) return true;
        if (!Check(opt->shape().total64() >= n, kErrParameter, "agglom: rows(opt)<n")) return false;
        weights.assign(opt->getptr(), opt->getptr() + n);
        for (double u : weights)
            if (!Check(!(u < 0.0), kErrParameter, "agglom: Negative weights in opt")) return false;
    } else if (opt != nullptr && opt->hasdata()) {
        beta = (*opt)[0];
        if (beta < -1.2 || beta > 1.0) beta = -0.15;
    }
    return true;
}

// The tree coding of the last np - 1 merges of n objects over the np
// clusters that the partition `second` numbers.
std::vector<double> TopTreeCoding(const MergeSequence& seq, const std::vector<std::int32_t>& second,
                                  std::int64_t n, std::int64_t np) {
    std::vector<std::int32_t> ta, tb;
    std::vector<double> th;
    for (std::int64_t s = n - np; s < n - 1; ++s) {
        ta.push_back(second[static_cast<std::size_t>(seq.a[s] - 1)]);
        tb.push_back(second[static_cast<std::size_t>(seq.b[s] - 1)]);
        th.push_back(seq.h[static_cast<std::size_t>(s)]);
    }
    std::vector<double> top(static_cast<std::size_t>(4 * np), 0.0);
    TreeCoding(ta.data(), tb.data(), th.data(), np - 1, np, top.data());
    return top;
}

}  // namespace

bool DistanceOf(const ZblReal<double>& x, int measure, const ZblReal<double>* w,
                ZblReal<double>& out) {
    if (!SingleLayers(
            {{&x.shape(), "distance: layer(x)<>1"}, {ShapeOf(w), "distance: layer(w)<>1"}},
            kErrNotConformable)) {
        return false;
    }
    const zbllong n = x.dimension(0), p = x.dimension(1);
    if (w != nullptr &&
        (!Check(w->dimension(1) == 1, kErrNotConformable, "distance: cols(w)<>1") ||
         !Check(w->dimension(0) == p, kErrNotConformable, "distance: rows(w)<>cols(x)"))) {
        return false;
    }
    // The n x n result must be an array the engine can hold.
    if (!Check(std::int64_t{n} * n <= INT32_MAX, kErrRange, "distance: rows(x) too large") ||
        !Check(x.hasdata() && (w == nullptr || w->hasdata()), kErrRange,
               "distance: empty argument")) {
        return false;
    }
    std::vector<double> weights(static_cast<std::size_t>(p), 1.0);
    if (w != nullptr) weights.assign(w->getptr(), w->getptr() + p);
    // Both blocks are fresh and written in order by loops that ask the
    // interrupt at every row or column, so that their first touch (over a
    // gigabyte for 14,000 rows) is heard; the result block becomes out's.
    const std::int64_t nn = n;
    const std::unique_ptr<double[]> packed(
        TryNewBlock<double>(std::max<std::int64_t>(1, nn * (nn - 1) / 2)));
    std::unique_ptr<double[]> full(TryNewBlock<double>(nn * nn));
    if (!Check(packed != nullptr && full != nullptr, kErrNoMemory, "distance: no memory")) {
        return false;
    }
    const StopTest stop = InterruptStop();
    if (PackedDistances(x.getptr(), n, p, measure, weights.data(), packed.get(), stop).stopped())
        return RecordInterrupt();
    // Column i: d(j, i) of the packed rows above the diagonal for j < i, 0
    // on it, then the packed row i.
    for (std::int64_t i = 0; i < nn; ++i) {
        if (stop()) return RecordInterrupt();
        double* col = full.get() + i * nn;
        for (std::int64_t j = 0; j < i; ++j)
            col[j] = packed[j * nn - j * (j + 1) / 2 + (i - j - 1)];
        col[i] = 0.0;
        const double* row = packed.get() + i * nn - i * (i + 1) / 2;
        std::copy(row, row + (nn - 1 - i), col + i + 1);
    }
    out.setdim(ZblIndex(n, n));
    out.setptr(full.release());
    return true;
}

// The number of clusters of the start partition b (its largest label), or
// 0 with the error recorded when it has fewer than two or leaves a label
// from 1 to that number unused.
std::int64_t KmeansClusters(const ZblArray<zbllong>& b, zbllong n) {
    std::int64_t k = 0;
    for (zbllong i = 0; i < n; ++i) k = b[i] > k ? b[i] : k;
    if (!Check(k >= 2, kErrParameter, "kmeans: No cluster found")) return 0;
    bool complete = k <= n;
    if (complete) {
        const std::unique_ptr<char[]> used = NewWorkBlock<char>(k + 1, "kmeans: no memory");
        if (used == nullptr) return 0;
        for (zbllong i = 0; i < n; ++i)
            if (b[i] >= 1) used[b[i]] = 1;
        for (std::int64_t l = 1; complete && l <= k; ++l) complete = used[l] != 0;
    }
    return Check(complete, kErrParameter, "kmeans: Invalid partition") ? k : 0;
}

// The weights of the p columns (ones unless w gives them), or null with the
// error recorded.
std::unique_ptr<double[]> KmeansColumnWeights(const ZblReal<double>* w, zbllong p) {
    std::unique_ptr<double[]> weights = NewValues(p, "kmeans: no memory");
    if (weights == nullptr) return nullptr;
    std::fill(weights.get(), weights.get() + p, 1.0);
    if (w == nullptr) return weights;
    if (!Check(w->dimension(0) == p, kErrNotConformable, "kmeans: rows(x)<>rows(w)") ||
        !Check(w->dimension(1) == 1, kErrNotConformable, "kmeans: cols(w)<>1")) {
        return nullptr;
    }
    std::copy(w->getptr(), w->getptr() + p, weights.get());
    for (zbllong j = 0; j < p; ++j)
        if (!Check(!(weights[j] <= 0.0), kErrParameter, "kmeans: negative weight")) return nullptr;
    if (!Check(!AnyNaN(weights.get(), p), kErrParameter, "kmeans: missing value in w"))
        return nullptr;
    return weights;
}

bool KmeansOf(const ZblReal<double>& x, const ZblArray<zbllong>& b, const ZblArray<zbllong>* r,
              const ZblReal<double>* w, const ZblReal<double>* m, ZblReal<double>& g,
              ZblReal<double>& c, ZblReal<double>& v, ZblReal<double>& s) {
    if (!SingleLayers({{&x.shape(), "kmeans: layer(x)<>1"},
                       {&b.shape(), "kmeans: layer(b)<>1"},
                       {ShapeOf(r), "kmeans: layer(r)<>1"},
                       {ShapeOf(w), "kmeans: layer(w)<>1"},
                       {ShapeOf(m), "kmeans: layer(m)<>1"}},
                      kErrNotConformable)) {
        return false;
    }
    const zbllong n = x.dimension(0), p = x.dimension(1);
    if (!Check(n >= 3, kErrParameter, "kmeans: rows(x)<3") ||
        !Check(b.dimension(0) == n, kErrNotConformable, "kmeans: rows(x)<>rows(b)") ||
        (w != nullptr && !Check(w->dimension(1) == 1, kErrNotConformable, "kmeans: cols(w)<>1"))) {
        return false;
    }
    const std::int64_t k = KmeansClusters(b, n);
    if (k == 0) return false;
    const std::int64_t control = (r != nullptr && r->hasdata()) ? (*r)[0] : 100;

    const std::unique_ptr<double[]> colWeight = KmeansColumnWeights(w, p);
    if (colWeight == nullptr) return false;
    if (m != nullptr) {
        if (!Check(m->dimension(0) == n, kErrNotConformable, "kmeans: rows(m)<>rows(x)") ||
            !Check(m->dimension(1) == 1, kErrNotConformable, "kmeans: cols(m)<>cols(w)")) {
            return false;
        }
        for (zbllong i = 0; i < n; ++i)
            if (!Check(!(m->getptr()[i] < 0.0), kErrParameter, "negative weight")) return false;
        if (!Check(!AnyNaN(m->getptr(), n), kErrParameter, "kmeans: missing value in m"))
            return false;
    }
    if (!Check(!AnyNaN(x.getptr(), std::int64_t{n} * p), kErrParameter,
               "kmeans: missing value in x")) {
        return false;
    }
    // The object weights (ones unless given), the labels, and the four
    // results, each taken through the budget before the exchange starts.
    std::unique_ptr<double[]> objWeight;
    if (m == nullptr) {
        objWeight = NewValues(n, "kmeans: no memory");
        if (objWeight == nullptr) return false;
        std::fill(objWeight.get(), objWeight.get() + n, 1.0);
    }
    const std::unique_ptr<std::int32_t[]> labels =
        NewWorkBlock<std::int32_t>(n, "kmeans: no memory");
    if (labels == nullptr) return false;
    std::copy(b.getptr(), b.getptr() + n, labels.get());
    std::unique_ptr<double[]> G = NewValues(n, "kmeans: no memory");
    std::unique_ptr<double[]> V = G != nullptr ? NewValues(k * p, "kmeans: no memory") : nullptr;
    std::unique_ptr<double[]> S = V != nullptr ? NewValues(k, "kmeans: no memory") : nullptr;
    std::unique_ptr<double[]> M = S != nullptr ? NewValues(k * p, "kmeans: no memory") : nullptr;
    if (M == nullptr) return false;
    if (KMeans(labels.get(), x.getptr(), m != nullptr ? m->getptr() : objWeight.get(), V.get(),
               S.get(), colWeight.get(), M.get(), n, p, k, control, InterruptStop())
            .stopped()) {
        return RecordInterrupt();
    }
    std::copy(labels.get(), labels.get() + n, G.get());
    HandBlock(g, ZblIndex(n, 1), G);
    HandBlock(c, ZblIndex(static_cast<zbllong>(k), p), M);
    HandBlock(v, ZblIndex(static_cast<zbllong>(k), p), V);
    HandBlock(s, ZblIndex(static_cast<zbllong>(k), 1), S);
    return true;
}

bool AgglomOf(const ZblReal<double>& x, int method, const ZblArray<zbllong>& npArg,
              const ZblReal<double>* opt, ZblReal<double>& p, ZblReal<double>& t,
              ZblReal<double>& g, ZblReal<double>& pd, ZblReal<double>& d) {
    std::vector<double> packed;
    std::int64_t n;
    if (!AgglomDistances(x, packed, n)) return false;
    if (!Check(method >= 1 && method <= 8, kErrParameter, "agglom: Unknown clustering method"))
        return false;
    std::int64_t np = npArg.hasdata() ? npArg[0] : 2;
    if (np < 2) np = 2;
    if (np > n) np = n;
    std::vector<double> weights(static_cast<std::size_t>(n), 1.0);
    double beta = -0.15;
    if (!AgglomOptions(method, opt, n, weights, beta)) return false;

    // The distances among the np clusters, and the top of the tree.
    if (!WorkAreaFits(np * (np - 1) / 2 + 8 * np, "agglom: no memory")) return false;
    std::vector<double> snapshot(static_cast<std::size_t>(np * (np - 1) / 2));
    MergeSequence seq;
    const KernelStatus status = Agglomerate(packed.data(), weights.data(), n, method, beta, np,
                                            snapshot.data(), seq, InterruptStop());
    if (status.stopped()) return RecordInterrupt();
    if (!Check(status.code() == 0, kErrParameter, "agglom: infinite distances only")) return false;
    std::vector<std::int32_t> first(static_cast<std::size_t>(n)),
        second(static_cast<std::size_t>(n));
    Partition(seq, n, np, first.data());
    Partition(seq, n, np, second.data());

    std::vector<double> all(static_cast<std::size_t>(4 * n));
    TreeCoding(seq.a.data(), seq.b.data(), seq.h.data(), n - 1, n, all.data());
    return HandValues(p, ZblIndex(static_cast<zbllong>(n), 1),
                      std::vector<double>(second.begin(), second.end())) &&
           HandValues(t, ZblIndex(static_cast<zbllong>(2 * np), 2),
                      np == n ? all : TopTreeCoding(seq, second, n, np)) &&
           HandValues(g, ZblIndex(static_cast<zbllong>(2 * n), 2), all) &&
           HandValues(pd, ZblIndex(static_cast<zbllong>(n), 1),
                      std::vector<double>(first.begin(), first.end())) &&
           HandValues(d, ZblIndex(static_cast<zbllong>(snapshot.size()), 1), snapshot);
}

bool CartsplitOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>& t,
                 zbllong mincut, zbllong minsize, double mindev, CartResult& out) {
    const zbllong n = x.dimension(0), p = x.dimension(1);
    if (!Check(mincut >= 1 && minsize >= 1, kErrNotConformable, "cartsplit : n<1") ||
        !Check(y.dimension(0) == n, kErrNotConformable, "cartsplit : rows(x)<>rows(y)") ||
        !Check(t.dimension(0) == 1 || t.dimension(0) == p, kErrNotConformable,
               "cartsplit : rows(t)<>1 and rows(t)<>cols(x)") ||
        !Check(y.dimension(1) == 1, kErrNotConformable, "cartsplit : cols(y)<>1") ||
        !Check(t.dimension(1) == 1, kErrNotConformable, "cartsplit : cols(t)<>1")) {
        return false;
    }
    if (!SingleLayers({{&x.shape(), "cartsplit : layer(x)<>1"},
                       {&y.shape(), "cartsplit : layer(y)<>1"},
                       {&t.shape(), "cartsplit : layer(t)<>1"}},
                      kErrNotConformable)) {
        return false;
    }
    if (!WorkAreaFits(kCartWorkPerObservation * std::int64_t{n}, "cartsplit: no memory"))
        return false;
    CartNodes nodes;
    CartSplit store;
    // The tree's outputs grow with it, beyond any bound per observation.
    const CartRoom room = [](std::int64_t bytes) {
        return BlockFitsBudget(static_cast<std::uint64_t>(bytes));
    };
    const KernelStatus status =
        GrowRegressionTree(x.getptr(), n, p, y.getptr(), t.getptr(), t.dimension(0) == 1 && p != 1,
                           mincut, minsize, mindev, nodes, store, InterruptStop(), room);
    if (status.stopped()) return RecordInterrupt();
    if (!Check(status.code() != kCartNoRoom, kErrNoMemory, "cartsplit: no memory")) return false;
    const ZblIndex shape(static_cast<zbllong>(nodes.vec.size()), 1);
    if (!HandValues(out.vec, shape, nodes.vec) || !HandValues(out.mean, shape, nodes.mean) ||
        !HandValues(out.ssr, shape, nodes.ssr) || !HandValues(out.nelem, shape, nodes.nelem) ||
        !HandValues(out.endpoint, shape, nodes.endpoint)) {
        return false;
    }
    out.left = std::move(store.left);
    out.right = std::move(store.right);
    return true;
}

bool TreeOf(const ZblReal<double>& x, double threshold, zbllong flags, ZblReal<double>& points,
            ZblReal<double>& index) {
    if (!SingleLayers({{&x.shape(), "tree: layer(g)<>1"}}, kErrParameter)) return false;
    TreeLayoutSettings s;
    s.cut = threshold;
    s.greater = (flags & kTreeGreater) != 0;
    s.form = static_cast<int>(flags & kTreeFormMask);
    s.triangle = (flags & kTreeTriangle) != 0;
    TreeLayoutPoints out;
    if (!Check(LayoutTree(x.getptr(), x.dimension(0), s, out), kErrParameter,
               "tree: end of tree expected") ||
        !Check(!out.x.empty(), kErrArray, "rows(t)<1")) {
        return false;
    }
    const bool swap = (flags & kTreeXAxis) != 0;
    std::vector<double> pts(out.x);
    pts.insert(pts.end(), out.y.begin(), out.y.end());
    if (swap) {
        pts.assign(out.y.begin(), out.y.end());
        pts.insert(pts.end(), out.x.begin(), out.x.end());
    }
    const zbllong m = static_cast<zbllong>(out.x.size());
    if (!HandValues(points, ZblIndex(m, 2), pts) || !HandValues(index, ZblIndex(m, 1), out.index))
        return false;
    return true;
}

}  // namespace zbl
