// Hierarchical clustering of 2,000 points (goal: under 2 s), k-means and a
// regression tree on the same data.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "agglom.h"
#include "cart.h"
#include "distance.h"
#include "kmeans.h"

namespace {

// The fixed seed makes each call with the same n and p return the same points, so runs are
// comparable.
std::vector<double> Points(std::int64_t n, std::int64_t p) {
    std::mt19937 gen(7);
    std::normal_distribution<double> g;
    std::vector<double> x(static_cast<std::size_t>(n * p));
    for (double& v : x) v = g(gen);
    return x;
}

void BM_Agglom(benchmark::State& state) {
    const std::int64_t n = state.range(0), p = 3;
    const int method = static_cast<int>(state.range(1));
    const std::vector<double> x = Points(n, p);
    const std::vector<double> w(p, 1.0);
    // One entry per unordered pair of points: n = 2000 gives 2000 * 1999 / 2 = 1,999,000
    // distances.
    std::vector<double> d(static_cast<std::size_t>(n * (n - 1) / 2));
    benchmark::DoNotOptimize(
        zbl::PackedDistances(x.data(), n, p, zbl::kDistEuclid, w.data(), d.data()));
    for (auto _ : state) {
        // Agglomerate gets writable pointers, so each iteration hands it fresh copies and d stays
        // intact. The copy of about 16 MB is inside the measured time.
        std::vector<double> work = d, weights(static_cast<std::size_t>(n), 1.0), snap(1);
        zbl::MergeSequence seq;
        benchmark::DoNotOptimize(
            zbl::Agglomerate(work.data(), weights.data(), n, method, -0.15, 2, snap.data(), seq));
        std::vector<std::int32_t> g(static_cast<std::size_t>(n));
        // Reads the merge sequence that Agglomerate has just filled, so it must come second; both
        // steps are timed.
        zbl::Partition(seq, n, 2, g.data());
        benchmark::DoNotOptimize(g.data());
    }
}
BENCHMARK(BM_Agglom)->Args({2000, 1})->Args({2000, 2})->Args({2000, 7})->Unit(
    benchmark::kMillisecond);

void BM_Kmeans(benchmark::State& state) {
    const std::int64_t n = state.range(0), p = 3, k = 10;
    const std::vector<double> x = Points(n, p);
    const std::vector<double> m(static_cast<std::size_t>(n), 1.0), w(p, 1.0);
    for (auto _ : state) {
        std::vector<std::int32_t> g(static_cast<std::size_t>(n));
        // Starting groups are dealt out in turn and numbered from 1: with k = 10, points 0, 9 and
        // 10 get groups 1, 10 and 1. Rebuilding them here starts each iteration from the same
        // assignment.
        for (std::int64_t i = 0; i < n; ++i) g[i] = static_cast<std::int32_t>(i % k + 1);
        std::vector<double> V(k * p), S(k), M(k * p);
        benchmark::DoNotOptimize(zbl::KMeans(g.data(), x.data(), m.data(), V.data(), S.data(),
                                             w.data(), M.data(), n, p, k, 0));
        benchmark::DoNotOptimize(g.data());
    }
}
BENCHMARK(BM_Kmeans)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RegressionTree(benchmark::State& state) {
    const std::int64_t n = state.range(0), p = 5;
    const std::vector<double> x = Points(n, p);
    std::vector<double> y(static_cast<std::size_t>(n));
    // x holds n values per column, so with n = 20000 observation 0 uses x[0], x[20000] and
    // x[40000]. Columns four and five do not enter y; the tree has to search them as pure noise.
    for (std::int64_t i = 0; i < n; ++i) y[i] = std::sin(x[i]) + x[n + i] * x[2 * n + i];
    const double t = 1.0;
    for (auto _ : state) {
        zbl::CartNodes nodes;
        zbl::CartSplit store;
        benchmark::DoNotOptimize(
            zbl::GrowRegressionTree(x.data(), n, p, y.data(), &t, true, 5, 1, 0.0, nodes, store));
        benchmark::DoNotOptimize(nodes.vec.data());
    }
}
BENCHMARK(BM_RegressionTree)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
