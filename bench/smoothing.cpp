// Smoothers on long series: what each costs per point as its window grows.
//
// Running medians (double heap) of 10^6 values for windows 3 ... 10001: the
// cost per point should grow like log K; a direct median of every window
// (nth_element, O(n K)) is the baseline for K = 101. Running lines of 10^6
// points for K = 101 and 10001: the cost should not depend on K. Isotonic
// regression of 10^6 values (stack PAVA, O(n)). Kernel sums of 10^5 sorted
// points at 10^5 sorted estimation points with windows of about 20 and 200
// points: the cost should follow the number of pairs in the windows.
// LOWESS of 10^4 points with span 0.1 (q = 1000 neighbours per fit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "isoreg.h"
#include "kernels.h"
#include "kernsmooth.h"
#include "lowess.h"
#include "runlines.h"
#include "runmed.h"

using namespace zbl;

namespace {

std::vector<double> Series(std::int64_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) y[i] = 0.001 * static_cast<double>(i) + noise(gen);
    return y;
}

std::vector<double> SortedUniform(std::int64_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x) v = u(gen);
    std::sort(x.begin(), x.end());
    return x;
}

constexpr std::int64_t kLong = 1000000;

void BM_RunningMedian(benchmark::State& state) {
    const std::vector<double> y = Series(kLong, 1);
    std::vector<double> m(kLong);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            runmed(kLong, static_cast<std::int64_t>(state.range(0)), y.data(), m.data()));
        benchmark::DoNotOptimize(m.data());
    }
    state.SetItemsProcessed(state.iterations() * kLong);
}
BENCHMARK(BM_RunningMedian)->Arg(3)->Arg(101)->Arg(1001)->Arg(10001)->Unit(benchmark::kMillisecond);

void BM_RunningMedianDirect(benchmark::State& state) {
    const std::vector<double> y = Series(kLong, 1);
    std::vector<double> m(kLong), w(static_cast<std::size_t>(state.range(0)));
    const std::int64_t k = state.range(0), h = k / 2;
    for (auto _ : state) {
        for (std::int64_t i = h; i < kLong - h; ++i) {
            std::copy(y.begin() + (i - h), y.begin() + (i + h + 1), w.begin());
            std::nth_element(w.begin(), w.begin() + h, w.end());
            m[i] = w[h];
        }
        benchmark::DoNotOptimize(m.data());
    }
    state.SetItemsProcessed(state.iterations() * kLong);
}
BENCHMARK(BM_RunningMedianDirect)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_RunningLines(benchmark::State& state) {
    const std::vector<double> x = SortedUniform(kLong, 2);
    const std::vector<double> y = Series(kLong, 3);
    std::vector<double> fit(kLong);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s_knn(x.data(), y.data(), kLong,
                                       static_cast<std::int64_t>(state.range(0)), fit.data()));
        benchmark::DoNotOptimize(fit.data());
    }
    state.SetItemsProcessed(state.iterations() * kLong);
}
BENCHMARK(BM_RunningLines)->Arg(101)->Arg(10001)->Unit(benchmark::kMillisecond);

void BM_Isotonic(benchmark::State& state) {
    const std::vector<double> y = Series(kLong, 4);
    std::vector<double> fit(kLong), sums(kLong);
    std::vector<std::int64_t> counts(2 * kLong);
    for (auto _ : state) {
        fit = y;
        benchmark::DoNotOptimize(sisoreg(fit.data(), kLong, sums.data(), counts.data()));
        benchmark::DoNotOptimize(fit.data());
    }
    state.SetItemsProcessed(state.iterations() * kLong);
}
BENCHMARK(BM_Isotonic)->Unit(benchmark::kMillisecond);

void BM_KernelSums(benchmark::State& state) {
    constexpr std::int64_t n = 100000;
    const std::vector<double> x = SortedUniform(n, 5);
    const std::vector<double> e = SortedUniform(n, 6);
    const std::vector<double> w(n, 1.0);
    // About 2 h n pairs per point: h = 1e-4 gives 20, 1e-3 gives 200.
    const double h = static_cast<double>(state.range(0)) * 1e-5;
    const KernelBatch kernel = ProductKernel(&squartic);
    std::vector<double> r(n);
    for (auto _ : state) {
        std::fill(r.begin(), r.end(), 0.0);
        KernelSums(x.data(), n, 1, &h, 1, w.data(), 1, e.data(), n, kernel, r.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KernelSums)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_Lowess(benchmark::State& state) {
    constexpr std::int64_t n = 10000;
    const std::vector<double> x = SortedUniform(n, 7);
    const std::vector<double> y = Series(n, 8);
    std::vector<double> fit(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(slowess(x.data(), y.data(), n, 0.1, 1, 0.0, fit.data()));
        benchmark::DoNotOptimize(fit.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Lowess)->Unit(benchmark::kMillisecond);

}  // namespace
