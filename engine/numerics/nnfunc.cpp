/*
 * Evaluates feed-forward networks held as flat, column-major tables, and separately places points
 * by a random search on their distances. A caller first puts the connection rows into evaluation
 * order, then sizes the result by the output count, then computes the outputs; the last two steps
 * read the tables through the same checking routine, so they agree on which units are outputs. The
 * evaluation relies on the row order and does not establish it. The placement shares no data with
 * the networks, only the convention of 1-based numbers in tables and 0-based indices inside.
 */
#include "nnfunc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

#include "cast.h"
#include "random.h"
#include "z4math.h"

namespace zbl {

namespace {

// Applied to input values as well as to weighted sums. The step of code 1 is strict, so a value of
// exactly 0 gives 0; a code without a case, 0 included, passes the value through unchanged.
double Activate(std::int64_t code, double v) {
    switch (code) {
        case 1:
            return v > 0.0 ? 1.0 : 0.0;
        case 2:
            return 1.0 / (1.0 + z4exp(-v));
        case 3:
            return z4tanh(v);
        case 4:
            return std::atan(v);
        default:
            return v;
    }
}

}  // namespace

// Settles positions from the front: the row at q stays once no later row feeds its source,
// otherwise the feeding row is swapped in and examined in turn. Settled rows are never moved
// again, which keeps every feeder ahead of them. With rows 2->3 and 1->2, the first swap brings
// 1->2 forward and the order becomes 2, 1.
bool NetworkOrder(const double* w, std::int64_t K, std::vector<double>& order) {
    const double* src = w;
    const double* tgt = w + K;
    std::vector<std::int64_t> ord(static_cast<std::size_t>(K));
    std::iota(ord.begin(), ord.end(), 0);
    std::int64_t counter = 0, q = 0;
    while (q < K) {
        const double f = src[ord[q]];
        if (f == -1.0) {
            if (counter > K - q) return false;
            ++q;
            continue;
        }
        std::int64_t r = q + 1;
        while (r < K && !(tgt[ord[r]] == f)) ++r;
        // Each swap goes one connection upstream, so counter is the length of the walk at this
        // position. Without a cycle the walk cannot meet a row twice, and only K - q rows are left
        // to meet; a longer walk has come back on itself.
        if (r < K) {
            std::swap(ord[q], ord[r]);
            if (++counter > K - q + 1) return false;
        } else {
            counter = 0;
            ++q;
        }
    }
    order.resize(static_cast<std::size_t>(K));
    for (std::int64_t i = 0; i < K; ++i) order[i] = static_cast<double>(ord[i] + 1);
    return true;
}

namespace {

// The network of a w table (K x 3) and a unit table (U x 2), read once:
// each unit's activation code, where the output units start, and each
// connection's source and target unit (from 0).
struct Network {
    std::vector<std::int64_t> code, src, tgt;
    std::int64_t firstOut = 0;  // the first output unit, from 1
    std::int64_t outputs = 0;
};

// Reads the tables; the argument's fault, or nullptr.
const char* ReadNetwork(const double* w, std::int64_t K, const double* u, std::int64_t U,
                        std::int64_t P, Network& net) {
    const double* kind = u;
    net.code.resize(static_cast<std::size_t>(U));
    for (std::int64_t i = 0; i < U; ++i) net.code[i] = DoubleToLong(u[U + i]);
    std::int64_t lastInput = 0;
    net.firstOut = 0;
    // Kind -1 marks an input and kind 1 an output. The scan ends at the first output, so lastInput
    // covers only the units before it; the loop further down rejects inputs behind it.
    for (std::int64_t i = 0; i < U; ++i) {
        if (kind[i] == -1.0) lastInput = i + 1;
        if (kind[i] == 1.0) {
            net.firstOut = i + 1;
            break;
        }
    }
    // Input unit s reads column s of x, so it is the position of the last input that must fit into
    // P, not the number of inputs.
    if (lastInput > P) return "nnfunc : Number of input units > cols(x)";
    if (net.firstOut == 0) return "nnfunc : No output units found";
    for (std::int64_t i = net.firstOut; i < U; ++i)
        if (kind[i] == -1.0) return "nnfunc : input unit after the first output unit";
    net.src.resize(static_cast<std::size_t>(K));
    net.tgt.resize(static_cast<std::size_t>(K));
    for (std::int64_t r = 0; r < K; ++r) {
        net.src[r] = DoubleToLong(w[r] - 1.0);
        net.tgt[r] = DoubleToLong(w[K + r] - 1.0);
        if (net.src[r] < 0 || net.src[r] >= U || net.tgt[r] < 0 || net.tgt[r] >= U) {
            return "nnfunc : unit number out of range";
        }
    }
    // Every unit from the first output to the last counts as an output, whatever its kind: 5 units
    // with the first output at 4 give 2.
    net.outputs = U - (net.firstOut - 1);
    return nullptr;
}

}  // namespace

std::int64_t NetworkOutputCount(const double* w, std::int64_t K, const double* u, std::int64_t U,
                                std::int64_t P, std::string* error) {
    Network net;
    const char* fault = ReadNetwork(w, K, u, U, P, net);
    *error = fault != nullptr ? fault : "";
    return fault != nullptr ? 0 : net.outputs;
}

KernelStatus NetworkOutputs(const double* w, std::int64_t K, const double* u, std::int64_t U,
                            const double* x, std::int64_t N, std::int64_t P, double* out,
                            StopTest stop) {
    Network net;
    if (ReadNetwork(w, K, u, U, P, net) != nullptr) return kFinished;
    const double* kind = u;
    const double* weight = w + 2 * K;
    const std::int64_t outputs = net.outputs, firstOut = net.firstOut;
    const std::vector<std::int64_t>&src = net.src, &tgt = net.tgt, &code = net.code;
    // Both are reused across observations without clearing: an entry is read only at positions
    // before q, which the current observation has already written.
    std::vector<double> v(static_cast<std::size_t>(K)), c(static_cast<std::size_t>(K));
    std::vector<double> sums(static_cast<std::size_t>(outputs));
    // An observation is K connections and its outputs, and a connection from
    // a unit that is no input scans the q connections before it: a network
    // of many connections asks within an observation.
    StopPacer pacer(stop);
    for (std::int64_t o = 0; o < N; ++o) {
        if (pacer.Ask(K + outputs)) return kStopped;
        for (std::int64_t q = 0; q < K; ++q) {
            const std::int64_t s = src[q];
            if (kind[s] == -1.0) {
                v[q] = Activate(code[s], x[s * N + o]);
            } else {
                if (pacer.Ask(q)) return kStopped;
                double sum = 0.0;
                bool found = false;
                // Looks backwards for an earlier connection out of the same unit, whose value is
                // then reused and the partial sum dropped. If there is none, the scan has reached
                // row 0 and sum holds everything that flows into s, but only because evaluation
                // order puts all connections into s before the first one out of it.
                for (std::int64_t r = q - 1; r >= 0; --r) {
                    if (src[r] == s) {
                        v[q] = v[r];
                        found = true;
                        break;
                    }
                    if (tgt[r] == s) sum += c[r];
                }
                // A unit that is no input and has no incoming connection is activated at 0, which
                // gives 0.5 for the logistic code.
                if (!found) v[q] = Activate(code[s], sum);
            }
            c[q] = weight[q] * v[q];
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        // Outputs are summed in a pass of their own, since an output need not be the source of any
        // connection. For example, input 2 with weight 0.5 sends 1 to a step unit; that unit
        // yields 1, and weight 3 brings 3 to a linear output.
        for (std::int64_t q = 0; q < K; ++q)
            if (tgt[q] >= firstOut - 1) sums[tgt[q] - (firstOut - 1)] += c[q];
        for (std::int64_t k = 0; k < outputs; ++k)
            out[k * N + o] = Activate(code[firstOut - 1 + k], sums[k]);
    }
    return kFinished;
}

KernelStatus PlaceByDistances(const double* d, std::int64_t k, std::vector<double>& p,
                              std::int64_t n, std::int64_t m, RandomState& random, double* terms,
                              StopTest stop) {
    // The work areas are written before they are read, a stop block at a
    // time: no fill of fresh pages in one step.
    const auto a = std::make_unique_for_overwrite<std::int64_t[]>(static_cast<std::size_t>(k));
    const auto b = std::make_unique_for_overwrite<std::int64_t[]>(static_cast<std::size_t>(k));
    bool outside = false;
    const KernelStatus read = ForEachStopBlock(k, stop, [&](std::int64_t lo, std::int64_t hi) {
        // Once a number is out of range the remaining rows and blocks are skipped, leaving a and b
        // partly unwritten; the return on outside comes before anything reads them.
        for (std::int64_t r = lo; r < hi && !outside; ++r) {
            a[r] = DoubleToLong(d[r] - 1.0);
            b[r] = DoubleToLong(d[k + r] - 1.0);
            outside = a[r] < 0 || a[r] >= n || b[r] < 0 || b[r] >= n;
        }
    });
    if (read.stopped()) return kStopped;
    if (outside) return KernelStatus(1);
    const double* target = d + 2 * k;
    // Criterion of the positions X into crit, its terms into t (k + 1
    // values), a stop block of pairs at a time: false when stop said stop.
    auto evaluate = [&](const std::vector<double>& X, double* t, double& crit) {
        double total = 0.0, squares = 0.0;
        const KernelStatus run = ForEachStopBlock(k, stop, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t r = lo; r < hi; ++r) {
                double s = 0.0;
                for (std::int64_t c = 0; c < m; ++c) {
                    const double diff = X[c * n + a[r]] - X[c * n + b[r]];
                    s += diff * diff;
                }
                // total adds up squared distances and squares the squared misfits. One pair at
                // distance 5 with target 4 gives s = 25, a misfit of 1, a term of 1/25 = 0.04 and,
                // as the only pair, a criterion of 0.04 as well.
                total += s;
                const double diff = target[r] - std::sqrt(s);
                t[r] = diff * diff;
                squares += t[r];
                t[r] /= s;
            }
        });
        if (run.stopped()) return false;
        t[k] = squares;
        crit = squares / total;
        return true;
    };
    // The terms of the best trial so far are at kept, a trial's at trial;
    // the two change places when the trial is kept.
    const auto own = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(k + 1));
    // The caller's array serves as one of the two buffers from the start, so its contents change
    // even when the run is stopped.
    double* kept = terms;
    double* trial = own.get();
    std::vector<double> X = p, best = p;
    double bestCrit = 0.0;
    if (!evaluate(X, kept, bestCrit)) return kStopped;
    for (double scale = 1.0;;) {
        if (stop()) return kStopped;
        // Draws n * m normals per trial, kept or not, point by point and coordinate by coordinate
        // within a point. Changing this nesting changes the result for a given generator state.
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t c = 0; c < m; ++c)
                X[c * n + i] = best[c * n + i] + scale * normalrandom(random);
        double crit = 0.0;
        if (!evaluate(X, trial, crit)) return kStopped;
        if (crit < bestCrit) {
            bestCrit = crit;
            best = X;
            std::swap(kept, trial);
        }
        scale *= 0.99;
        // The trial at 0.99^687, about 0.001003, still runs; 0.99^688, about 0.000993, ends the
        // search.
        if (!(scale > 0.001)) break;
    }
    // After an even number of kept trials the best terms already lie in the caller's array; only
    // after an odd number must they be copied there.
    if (kept != terms && ForEachStopBlock(k + 1, stop, [&](std::int64_t lo, std::int64_t hi) {
                             std::copy(kept + lo, kept + hi, terms + lo);
                         }).stopped()) {
        return kStopped;
    }
    // Shifting all points alike leaves the distances unchanged, so the terms stay valid.
    // Coordinates 1, 2 and 7 have midrange 4 and become -3, -2 and 3.
    for (std::int64_t c = 0; c < m; ++c) {
        double lo = best[c * n], hi = best[c * n];
        for (std::int64_t i = 1; i < n; ++i) {
            lo = std::min(lo, best[c * n + i]);
            hi = std::max(hi, best[c * n + i]);
        }
        const double mid = (lo + hi) * 0.5;
        for (std::int64_t i = 0; i < n; ++i) best[c * n + i] -= mid;
    }
    // p is written only here, after the last question to stop, so a stopped run leaves the
    // caller's positions as they were.
    p = std::move(best);
    return kFinished;
}

}  // namespace zbl
