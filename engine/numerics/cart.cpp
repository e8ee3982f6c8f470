#include "cart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "nanorder.h"
#include "xstop.h"
#include "sortasking.h"
#include "nonfinite.h"

namespace zbl {

namespace {

// NaN-last total order on values, ties by observation number.
struct ByValue {
    const double* v;
    bool operator()(std::int64_t a, std::int64_t b) const {
        if (NaNLast(v[a], v[b])) return true;
        if (NaNLast(v[b], v[a])) return false;
        return a < b;
    }
};

// Running count, mean and sum of squared deviations (Welford).
struct Moments {
    double count = 0.0, mean = 0.0, ss = 0.0;
    void Add(double y) {
        count += 1.0;
        const double d = y - mean;
        mean += d / count;
        ss += d * (y - mean);
    }
    // Chan et al.: the moments of the union of two groups.
    void Merge(const Moments& o) {
        if (o.count == 0.0) return;
        if (count == 0.0) {
            *this = o;
            return;
        }
        const double total = count + o.count;
        const double d = o.mean - mean;
        ss += o.ss + d * d * count * o.count / total;
        mean += d * o.count / total;
        count = total;
    }
};

// Mean and sum of squared deviations of y over the observations idx[0..m-1]
// by two passes (as reported for every node), asking stop per block; false
// when it said stop.
bool NodeMoments(const double* y, const std::int64_t* idx, std::int64_t m, double& mean, double& ss,
                 StopTest stop) {
    double s = 0.0;
    if (ForEachStopBlock(m, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) s += y[idx[i]];
        }).stopped()) {
        return false;
    }
    mean = s / static_cast<double>(m);
    ss = 0.0;
    return !ForEachStopBlock(m, stop, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) {
                    const double d = y[idx[i]] - mean;
                    ss += d * d;
                }
            }).stopped();
}

// One candidate split: an ordered variable cut after its nLeft smallest
// member values, or a categorical variable whose categories (ascending value)
// of rank 0..s in the order by mean response go left.
struct Candidate {
    std::int64_t var = -1;
    bool categorical = false;
    std::int64_t nLeft = 0;                                 // ordered: members up to the cut
    double cut = 0.0;                                       // ordered: the cut value
    std::int64_t s = 0;                                     // categorical: last rank that goes left
    std::shared_ptr<const std::vector<std::int64_t>> rank;  // categorical: categories by mean
};

struct Best : Candidate {
    double total = 1e38;  // the fast criterion (or the exact one once compared)
    double exact = kNaN;  // the two-pass criterion, once needed
};

struct Work {
    StopTest stop;
    bool stopped = false;  // stop said stop: every search and split gives up
    std::vector<std::int64_t> sorted;
    std::vector<std::int64_t> sortBuffer;  // the merge buffer of SortByValue
    std::vector<Moments> prefix, suffix;
    std::vector<std::int64_t> category;  // per observation
    std::vector<unsigned char> side;     // per observation

    // body(lo, hi) over [0, n) in blocks, asking stop between them; false
    // (stopped set) when it said stop, now or before.
    template <class F>
    bool Blocks(std::int64_t n, F&& body) {
        if (stopped) return false;
        stopped = ForEachStopBlock(n, stop, std::forward<F>(body)).stopped();
        return !stopped;
    }
    // Asks stop once; true (stopped set) when it said stop, now or before.
    bool AskNow() {
        if (!stopped) stopped = stop();
        return stopped;
    }
};

// Sorts observation numbers by their values in xj, asking the stop test
// between pieces of a long sort; false (w.stopped set) when it said stop.
bool SortByValue(std::vector<std::int64_t>& obs, const double* xj, Work& w) {
    if (w.stopped) return false;
    const std::int64_t n = static_cast<std::int64_t>(obs.size());
    w.sortBuffer.resize(static_cast<std::size_t>(SortBufferSize(n)));
    w.stopped = SortAsking(obs.data(), n, ByValue{xj}, w.stop, w.sortBuffer.data()).stopped();
    return !w.stopped;
}

// Fills w.side (1: goes left) and, for a categorical candidate, w.category
// for the members; the categories are formed as the search formed them.
void SideFlags(const Candidate& c, const double* x, std::int64_t n, const std::int64_t* members,
               std::int64_t m, Work& w) {
    const double* xj = x + c.var * n;
    w.sorted.assign(members, members + m);
    if (!SortByValue(w.sorted, xj, w)) return;
    if (!c.categorical) {
        w.Blocks(m, [&w, &c](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) w.side[w.sorted[i]] = i < c.nLeft ? 1 : 0;
        });
        return;
    }
    std::vector<unsigned char> left(c.rank->size(), 0);
    for (std::int64_t r = 0; r <= c.s; ++r) left[(*c.rank)[r]] = 1;
    std::int64_t cat = -1;
    double last = 0.0;
    w.Blocks(m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const double v = xj[w.sorted[i]];
            if (i == 0 || !(v == last)) ++cat;
            last = v;
            w.category[w.sorted[i]] = cat;
            w.side[w.sorted[i]] = left[cat];
        }
    });
}

// The two-pass criterion of a candidate: both sides' sums of squares about
// their means, summed over the members in observation order.
double ExactTotal(const Candidate& c, const double* x, std::int64_t n, const double* y,
                  const std::int64_t* members, std::int64_t m, Work& w) {
    SideFlags(c, x, n, members, m, w);
    double sum[2] = {0.0, 0.0}, count[2] = {0.0, 0.0};
    w.Blocks(m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const int sd = w.side[members[i]];
            sum[sd] += y[members[i]];
            count[sd] += 1.0;
        }
    });
    const double mean[2] = {sum[0] / count[0], sum[1] / count[1]};
    double ss[2] = {0.0, 0.0};
    w.Blocks(m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const int sd = w.side[members[i]];
            const double d = y[members[i]] - mean[sd];
            ss[sd] += d * d;
        }
    });
    return w.stopped ? kNaN : ss[1] + ss[0];
}

// The node being searched.
struct NodeView {
    const double* x;
    std::int64_t n;
    const double* y;
    const std::int64_t* members;
    std::int64_t m;
};

// Takes the candidate when its criterion is strictly smaller than the best
// one's. Running sums decide unless the two criteria lie within rounding of
// each other; then both are recomputed by two passes and those decide, so
// that ties keep the earlier candidate as an exhaustive search would.
void Consider(Best& best, Candidate&& cand, double total, const NodeView& v, Work& w) {
    const double scale = std::max(std::fabs(total), std::fabs(best.total));
    const bool near = best.var >= 0 && std::fabs(total - best.total) <= 1e-10 * scale + 1e-300;
    double exact = kNaN;
    if (near) {
        if (std::isnan(best.exact)) best.exact = ExactTotal(best, v.x, v.n, v.y, v.members, v.m, w);
        exact = ExactTotal(cand, v.x, v.n, v.y, v.members, v.m, w);
        if (w.stopped || !(exact < best.exact)) return;
    } else if (!(total < best.total)) {
        return;
    }
    static_cast<Candidate&>(best) = std::move(cand);
    best.total = total;
    best.exact = exact;
}

// Ordered variable: cuts between successive distinct values of the members.
void SearchOrdered(const NodeView& v, std::int64_t j, Work& w, Best& best) {
    const double* xj = v.x + j * v.n;
    const std::int64_t m = v.m;
    std::vector<std::int64_t> sorted(v.members, v.members + m);
    if (!SortByValue(sorted, xj, w)) return;
    w.prefix.assign(static_cast<std::size_t>(m + 1), Moments{});
    w.suffix.assign(static_cast<std::size_t>(m + 1), Moments{});
    const bool summed = w.Blocks(m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            w.prefix[i + 1] = w.prefix[i];
            w.prefix[i + 1].Add(v.y[sorted[i]]);
        }
    }) && w.Blocks(m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = m - 1 - lo; i > m - 1 - hi; --i) {
            w.suffix[i] = w.suffix[i + 1];
            w.suffix[i].Add(v.y[sorted[i]]);
        }
    });
    if (!summed) return;
    std::int64_t pos = 0;
    std::int64_t nextQuestion = kStopBlock;
    while (pos < m) {
        if (pos >= nextQuestion) {
            nextQuestion = pos + kStopBlock;
            if (w.AskNow()) return;
        }
        // Extend over equal values (NaN is equal to nothing).
        const double value = xj[sorted[pos]];
        while (pos + 1 < m && xj[sorted[pos + 1]] == value) ++pos;
        if (pos + 1 >= m) break;  // the largest values: no cut above them
        Candidate c;
        c.var = j;
        c.nLeft = pos + 1;
        c.cut = value;
        Consider(best, std::move(c), w.prefix[pos + 1].ss + w.suffix[pos + 1].ss, v, w);
        if (w.stopped) return;
        ++pos;
    }
}

// Categorical variable: categories of equal values ordered by mean response,
// cut after every category of that order but the last.
void SearchCategorical(const NodeView& v, std::int64_t j, Work& w, Best& best) {
    const double* xj = v.x + j * v.n;
    std::vector<std::int64_t> sorted(v.members, v.members + v.m);
    if (!SortByValue(sorted, xj, w)) return;
    std::vector<Moments> cats;
    double last = 0.0;
    const bool grouped = w.Blocks(v.m, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const double value = xj[sorted[i]];
            if (i == 0 || !(value == last)) cats.emplace_back();
            last = value;
            cats.back().Add(v.y[sorted[i]]);
        }
    });
    if (!grouped) return;
    const std::int64_t K = static_cast<std::int64_t>(cats.size());
    if (K < 2) return;
    auto order = std::make_shared<std::vector<std::int64_t>>(static_cast<std::size_t>(K));
    std::vector<std::int64_t>& rank = *order;
    std::iota(rank.begin(), rank.end(), 0);
    std::vector<double> means(static_cast<std::size_t>(K));
    for (std::int64_t c = 0; c < K; ++c) means[c] = cats[c].mean;
    std::stable_sort(rank.begin(), rank.end(), ByValue{means.data()});
    std::vector<Moments> suffix(static_cast<std::size_t>(K + 1));
    for (std::int64_t r = K - 1; r >= 0; --r) {
        suffix[r] = suffix[r + 1];
        suffix[r].Merge(cats[rank[r]]);
    }
    Moments left;
    for (std::int64_t s = 0; s + 1 < K; ++s) {
        if (s > 0 && s % kStopBlock == 0 && w.AskNow()) return;
        left.Merge(cats[rank[s]]);
        Candidate c;
        c.var = j;
        c.categorical = true;
        c.nLeft = static_cast<std::int64_t>(left.count);
        c.s = s;
        c.rank = order;
        Consider(best, std::move(c), left.ss + suffix[s + 1].ss, v, w);
        if (w.stopped) return;
    }
}

struct Frame {
    std::int64_t begin, end;  // the node's members: order[begin .. end-1]
    double mean, ss;
    std::int64_t node;  // entry number, for the end point
    bool finish;        // true: write the end point of a split node
};

// The outputs' growth as granted by the caller's room test: asked at least a
// mebibyte at a time, so that the test is put once per many nodes.
class Allowance {
  public:
    explicit Allowance(const CartRoom& room) : room_(room) {}
    // False when the room test refused bytes more.
    bool Take(std::int64_t bytes) {
        if (bytes <= left_) {
            left_ -= bytes;
            return true;
        }
        const std::int64_t ask = std::max(bytes - left_, kStep);
        if (room_ && !room_(ask)) return false;
        left_ += ask - bytes;
        return true;
    }

  private:
    static constexpr std::int64_t kStep = std::int64_t{1} << 20;
    const CartRoom& room_;
    std::int64_t left_ = 0;
};

// The heap bytes of a block of count doubles (its chunk and header, at least
// the allocator's smallest chunk).
std::int64_t BlockBytes(std::size_t count) {
    return count == 0 ? 0 : std::max<std::int64_t>(32, static_cast<std::int64_t>(count) * 8 + 16);
}

// Appends to an output column; a block that must grow asks for its new size
// first. False when refused.
template <class T>
bool Append(std::vector<T>& v, T value, Allowance& allowance) {
    if (v.size() == v.capacity()) {
        const std::size_t capacity = std::max<std::size_t>(64, 2 * v.capacity());
        if (!allowance.Take(static_cast<std::int64_t>(capacity * sizeof(T)))) return false;
        v.reserve(capacity);
    }
    v.push_back(std::move(value));
    return true;
}

// Appends the node of frame f as a leaf (its split, if any, is set later);
// returns its entry number, or -1 when the allowance refused the growth.
std::int64_t AddNode(const Frame& f, CartNodes& nodes, Allowance& allowance) {
    const std::int64_t k = static_cast<std::int64_t>(nodes.vec.size());
    const bool added = Append(nodes.mean, double{f.mean}, allowance) &&
                       Append(nodes.ssr, double{f.ss}, allowance) &&
                       Append(nodes.nelem, static_cast<double>(f.end - f.begin), allowance) &&
                       Append(nodes.vec, double{kNaN}, allowance) &&
                       Append(nodes.endpoint, static_cast<double>(k + 1), allowance);
    return added ? k : -1;
}

// Records a node's split values; false when the allowance refused them.
bool AddSplit(std::vector<double>&& left, std::vector<double>&& right, CartSplit& store,
              Allowance& allowance) {
    return allowance.Take(BlockBytes(left.size()) + BlockBytes(right.size())) &&
           Append(store.left, std::move(left), allowance) &&
           Append(store.right, std::move(right), allowance);
}

// The best split of the node over all p columns (t[j], or t[0] for all when
// oneType, is 0 for a categorical column).
void SearchNode(const NodeView& view, std::int64_t p, const double* t, bool oneType, Work& work,
                Best& best) {
    for (std::int64_t j = 0; j < p && !work.stopped; ++j) {
        const double type = oneType ? t[0] : t[j];
        if (type == 0.0) {
            SearchCategorical(view, j, work, best);
        } else {
            SearchOrdered(view, j, work, best);
        }
    }
}

// Reorders the node's members (view.members, written through members):
// those going left first, each side in observation order. Returns the
// number going left; work's side and category flags stay set for them.
std::int64_t SplitMembers(const Best& best, const NodeView& view, Work& work, std::int64_t* scratch,
                          std::int64_t* members) {
    const std::int64_t size = view.m;
    SideFlags(best, view.x, view.n, members, size, work);
    const std::vector<unsigned char>& side = work.side;
    std::int64_t l = 0, r = 0;
    const bool placed = work.Blocks(size, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) {
            const std::int64_t obs = members[i];
            if (side[obs]) {
                scratch[l++] = obs;
            } else {
                scratch[size - 1 - r++] = obs;
            }
        }
    });
    if (!placed) return 0;
    std::reverse(scratch + l, scratch + size);
    std::copy(scratch, scratch + size, members);
    return l;
}

// The split values of a split node (members reordered, l going left): the
// cut, or each side's distinct categories in order of first occurrence.
// False when the allowance refused them.
bool RecordSplit(const Best& best, const NodeView& view, std::int64_t l, const Work& work,
                 CartSplit& store, Allowance& allowance) {
    std::vector<double> leftValues, rightValues;
    if (best.categorical) {
        const double* xj = view.x + best.var * view.n;
        const std::vector<std::int64_t>& cat = work.category;
        std::vector<char> seen(best.rank->size(), 0);
        // Counted first: the values are asked for before they are held.
        std::size_t counts[2] = {0, 0};
        for (std::int64_t i = 0; i < view.m; ++i) {
            const std::int64_t obs = view.members[i];
            if (seen[cat[obs]]) continue;
            seen[cat[obs]] = 1;
            ++counts[i < l ? 0 : 1];
        }
        if (!allowance.Take(BlockBytes(counts[0]) + BlockBytes(counts[1]))) return false;
        leftValues.reserve(counts[0]);
        rightValues.reserve(counts[1]);
        std::fill(seen.begin(), seen.end(), 0);
        for (std::int64_t i = 0; i < view.m; ++i) {
            const std::int64_t obs = view.members[i];
            if (seen[cat[obs]]) continue;
            seen[cat[obs]] = 1;
            (i < l ? leftValues : rightValues).push_back(xj[obs]);
        }
        return Append(store.left, std::move(leftValues), allowance) &&
               Append(store.right, std::move(rightValues), allowance);
    }
    leftValues.push_back(best.cut);
    return AddSplit(std::move(leftValues), std::move(rightValues), store, allowance);
}

}  // namespace

KernelStatus GrowRegressionTree(const double* x, std::int64_t n, std::int64_t p, const double* y,
                                const double* t, bool oneType, std::int64_t mincut,
                                std::int64_t minsize, double mindev, CartNodes& nodes,
                                CartSplit& store, StopTest stop, const CartRoom& room) {
    nodes = CartNodes{};
    store = CartSplit{};
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::int64_t> scratch(static_cast<std::size_t>(n));
    Work work;
    work.stop = stop;
    work.category.assign(static_cast<std::size_t>(n), 0);
    work.side.assign(static_cast<std::size_t>(n), 0);
    double rootMean = 0.0, rootSs = 0.0;
    if (!NodeMoments(y, order.data(), n, rootMean, rootSs, stop)) return kStopped;

    Allowance allowance(room);
    // A refused growth leaves no tree behind.
    const auto noRoom = [&nodes, &store] {
        nodes = CartNodes{};
        store = CartSplit{};
        return KernelStatus(kCartNoRoom);
    };
    std::vector<Frame> stack;
    stack.push_back({0, n, rootMean, rootSs, 0, false});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        if (f.finish) {
            nodes.endpoint[static_cast<std::size_t>(f.node)] =
                static_cast<double>(nodes.vec.size());
            continue;
        }
        const std::int64_t k = AddNode(f, nodes, allowance);
        if (k < 0) return noRoom();
        const std::int64_t size = f.end - f.begin;
        Best best;
        std::int64_t* members = order.data() + f.begin;
        const NodeView view{x, n, y, members, size};
        if (!(f.ss <= mindev) && size >= mincut) {
            if (stop()) return kStopped;
            SearchNode(view, p, t, oneType, work, best);
            if (work.stopped) return kStopped;
        }
        if (best.var < 0 || best.nLeft < minsize || size - best.nLeft < minsize) {
            if (!AddSplit({kNaN}, {}, store, allowance)) return noRoom();
            continue;
        }
        const std::int64_t l = SplitMembers(best, view, work, scratch.data(), members);
        if (work.stopped) return kStopped;
        if (!RecordSplit(best, view, l, work, store, allowance)) return noRoom();
        nodes.vec.back() = static_cast<double>(best.var + 1);

        double meanL = 0.0, ssL = 0.0, meanR = 0.0, ssR = 0.0;
        if (!NodeMoments(y, members, l, meanL, ssL, stop) ||
            !NodeMoments(y, members + l, size - l, meanR, ssR, stop)) {
            return kStopped;
        }
        stack.push_back({0, 0, 0.0, 0.0, k, true});
        stack.push_back({f.begin + l, f.end, meanR, ssR, 0, false});
        stack.push_back({f.begin, f.begin + l, meanL, ssL, 0, false});
    }
    return kFinished;
}

}  // namespace zbl
