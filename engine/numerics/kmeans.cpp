/*
 * Improves a partition by weighing each object against the clusters and moving it where its cost
 * falls. Centres turns the labels into the weights S and means M that the costs are computed from.
 * During the passes MoveNow keeps S and M in step with single moves, while the per-pass and
 * best-move variants change labels and call Centres again. Statistics rebuilds S, M and V from the
 * final labels, so rounding gathered by the incremental updates does not reach the results.
 */
#include "kmeans.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zbl {

namespace {

// Tolerance factor of the improvement test and the "no cost" bound.
constexpr double kTol = 0.9999989867210388;
// Stands for the current cost of an object without cluster, so a target costing less than about
// this bound attracts it; Classify likewise leaves an object at 0 when its distances all exceed
// it.
constexpr double kBig = 1e36;

// A view of the caller's arrays that owns nothing; its const methods still write through the
// pointers. Clusters count from 1, as in the labels, while objects and columns count from 0.
struct KMeansState {
    std::int32_t* labels;
    const double* x;
    const double* m;
    double* V;
    double* S;
    const double* w;
    double* M;
    std::int64_t n, p, k;

    double X(std::int64_t i, std::int64_t j) const { return x[j * n + i]; }
    double& Mc(std::int64_t c, std::int64_t j) const { return M[j * k + c - 1]; }
    double& Vc(std::int64_t c, std::int64_t j) const { return V[j * k + c - 1]; }
    double& Sc(std::int64_t c) const { return S[c - 1]; }

    // Column-weighted squared distance of object i to centre c.
    double Dist(std::int64_t i, std::int64_t c) const {
        double s = 0.0;
        for (std::int64_t j = 0; j < p; ++j) {
            const double t = X(i, j) - Mc(c, j);
            s += w[j] * t * t;
        }
        return s;
    }

    // Cluster weights and running weighted means from the labels; labels
    // outside 1..k become 0. A cluster of weight 0 keeps centre 0.
    void Centres() const {
        std::fill(S, S + k, 0.0);
        std::fill(M, M + k * p, 0.0);
        std::fill(V, V + k * p, 0.0);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t c = labels[i];
            if (c < 1 || c > k) {
                labels[i] = 0;
                continue;
            }
            const double u = m[i];
            Sc(c) += u;
            // An object of weight 0 may come first in its cluster; the test then avoids 0 / 0 in
            // the mean.
            if (Sc(c) > 0.0) {
                for (std::int64_t j = 0; j < p; ++j) Mc(c, j) += (X(i, j) - Mc(c, j)) * u / Sc(c);
            }
        }
    }

    // Weights, means and variances of the final labels; clusters of weight 0
    // get NaN means and variances.
    void Statistics() const {
        std::fill(S, S + k, 0.0);
        std::fill(M, M + k * p, 0.0);
        std::fill(V, V + k * p, 0.0);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t c = labels[i];
            const double u = m[i];
            if (c < 1 || c > k || u == 0.0) continue;  // weight 0 adds nothing
            const double old = Sc(c);
            Sc(c) += u;
            for (std::int64_t j = 0; j < p; ++j) {
                const double delta = (X(i, j) - Mc(c, j)) * u / Sc(c);
                // Adds the growth of the weighted sum of squares without a second pass, and needs
                // the weight from before the object. For values 1 and 3 of weight 1 the second
                // step has old = 1 and delta = 1 and adds 2; divided by the weight 2 the variance
                // is 1.
                Vc(c, j) += old * Sc(c) / u * delta * delta;
                Mc(c, j) += delta;
            }
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t c = 1; c <= k; ++c) {
            for (std::int64_t j = 0; j < p; ++j) {
                if (Sc(c) > 0.0) {
                    Vc(c, j) /= Sc(c);
                } else {
                    Vc(c, j) = nan;
                    Mc(c, j) = nan;
                }
            }
        }
    }

    // Every object without cluster joins the nearest centre of weight above 0
    // (ties: the higher cluster number).
    void Classify() const {
        for (std::int64_t i = 0; i < n; ++i) {
            if (labels[i] != 0) continue;
            double best = kBig;
            for (std::int64_t c = 1; c <= k; ++c) {
                if (!(Sc(c) > 0.0)) continue;
                const double dist = Dist(i, c);
                if (dist <= best) {
                    best = dist;
                    labels[i] = static_cast<std::int32_t>(c);
                }
            }
        }
    }

    // Moves object i from c0 (0: none) to b, updating weights and means.
    void MoveNow(std::int64_t i, std::int64_t c0, std::int64_t b) const {
        const double u = m[i];
        if (c0 >= 1) {
            // The factor makes a remainder that is only rounding count as empty, so no mean is
            // later divided by a tiny leftover weight.
            if (kTol * Sc(c0) - u > 0.0) {
                Sc(c0) -= u;
            } else {  // the object was the cluster's whole weight: it is empty now
                Sc(c0) = 0.0;
                for (std::int64_t j = 0; j < p; ++j) Mc(c0, j) = 0.0;
            }
        }
        Sc(b) += u;
        for (std::int64_t j = 0; j < p; ++j) {
            // Both weights are already the new ones here, as the formulas require. Taking 5 from
            // {1, 3, 5} gives 3 - (5 - 3) * 1 / 2 = 2, the mean of the rest.
            if (c0 >= 1 && Sc(c0) > 0.0) Mc(c0, j) -= (X(i, j) - Mc(c0, j)) * u / Sc(c0);
            if (Sc(b) > 0.0) Mc(b, j) += (X(i, j) - Mc(b, j)) * u / Sc(b);
        }
    }
};

}  // namespace

// NOLINTNEXTLINE(readability-function-size): Spaeth's algorithm as published
KernelStatus KMeans(std::int32_t* labels, const double* x, const double* m, double* V, double* S,
                    const double* w, double* M, std::int64_t n, std::int64_t p, std::int64_t k,
                    std::int64_t control, StopTest stop) {
    const KMeansState st{labels, x, m, V, S, w, M, n, p, k};
    st.Centres();
    // Tested before the ranges, because 30000 would otherwise fall into the best-move range from
    // 20000 up.
    if (control == 30000) {
        st.Classify();
        st.Statistics();
        return kFinished;
    }
    bool criterion, perPass, bestMove;
    std::int64_t limit;
    if (control >= 0 && control <= 9999) {
        criterion = true, perPass = false, bestMove = false, limit = control;
    } else if (control >= 10000 && control <= 19999) {
        criterion = false, perPass = false, bestMove = false, limit = control - 10000;
    } else if (control <= -1 && control >= -19999) {
        criterion = false, perPass = true, bestMove = false, limit = -control - 1;
    } else if (control >= 20000) {
        criterion = true, perPass = false, bestMove = true, limit = control - 20000;
    } else {
        criterion = false, perPass = false, bestMove = true, limit = -control - 20000;
    }

    const std::int64_t maxPasses = 100 * n + 1000;
    std::int64_t passes = 0, moves = 0, quiet = 1;
    double bestGain = -1.0;
    std::int64_t bestObject = -1, bestCluster = 0;
    // A pass weighs every object against every cluster (n * k distances:
    // half a second for 2*10^6 objects in 50 clusters), so the stop test is
    // asked within the pass, per block of distances.
    StopPacer pace(stop);
    for (;;) {
        if (stop()) return kStopped;
        for (std::int64_t i = 0; i < n; ++i) {
            if (pace.Ask(k)) return kStopped;
            const std::int64_t c0 = labels[i];
            const double u = m[i];
            double own = kBig;
            if (c0 >= 1) {
                const double d0 = st.Dist(i, c0);
                if (!criterion) {
                    own = d0;
                } else {
                    const double s0 = st.Sc(c0);
                    // The drop in the weighted sum of squares when i leaves c0; the target's cost
                    // cc is the matching rise. With u = 1, s0 = 3 and d0 = 4 it is 6, and a target
                    // of weight 2 at distance 5 costs 10 / 3, so i moves. A cluster's only
                    // weighted member gets 0, which no cost undercuts, so it stays.
                    own = (kTol * s0 - u > 0.0) ? u * s0 * d0 / (s0 - u) : 0.0;
                }
            }
            std::int64_t b = 0;
            double cost = std::numeric_limits<double>::infinity();
            for (std::int64_t c = 1; c <= k; ++c) {
                if (c == c0 || !(st.Sc(c) > 0.0)) continue;  // empty clusters take no one
                const double dc = st.Dist(i, c);
                const double cc = criterion ? u * st.Sc(c) * dc / (st.Sc(c) + u) : dc;
                if (cc < cost) {
                    cost = cc;
                    b = c;
                }
            }
            // Requiring a gain of about one part in a million keeps rounding from sending an
            // object back and forth between equally good clusters.
            if (b == 0 || !(cost < kTol * own)) {
                // The count runs on across passes. It starts at 1, so a first pass without
                // improvement ends at its last object; after a reset to 0 it takes n + 1 misses,
                // the last of them at the improving object itself.
                if (++quiet > n) {
                    st.Statistics();
                    return kFinished;
                }
                continue;
            }
            quiet = 0;
            if (bestMove) {
                const double gain = own - cost;
                if (gain > bestGain) {
                    bestGain = gain;
                    bestObject = i;
                    bestCluster = b;
                }
                continue;
            }
            ++moves;
            if (perPass) {
                labels[i] = static_cast<std::int32_t>(b);
            } else {
                st.MoveNow(i, c0, b);
                labels[i] = static_cast<std::int32_t>(b);
            }
        }
        ++passes;
        if (passes >= maxPasses) break;
        if (bestMove) {
            // An accepted gain is positive, so negative values serve as marks: -3 says a move was
            // made earlier, and if it is still there after a pass, no improvement was found.
            if (bestGain >= 0.0) {
                labels[bestObject] = static_cast<std::int32_t>(bestCluster);
                bestGain = -3.0;
                if (passes >= limit) break;
            } else if (bestGain == -3.0) {
                break;
            }
            st.Centres();
        } else {
            // With limit 0 the exchange goes on until a pass makes no move.
            if (moves <= limit) break;
            if (perPass) st.Centres();
            moves = 0;
        }
    }
    st.Statistics();
    return kFinished;
}

}  // namespace zbl
