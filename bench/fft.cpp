// Fourier transform of 2^20 complex points (goal: under 50 ms a transform),
// and the wavelet pyramid of 2^20 values with the four-coefficient filter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fft.h"
#include "wavelet.h"

namespace {

std::vector<double> Signal(std::size_t n) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

void BM_Fft(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    // A complex point takes two doubles, hence 2 * n values for n points; the item count below is
    // in points, not doubles.
    const std::vector<double> src = Signal(static_cast<std::size_t>(2 * n));
    std::vector<double> v, work(static_cast<std::size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        // The transform leaves its result in v, so without this reload the next iteration would
        // transform the previous output. The copy is kept out of the measured time.
        v = src;
        state.ResumeTiming();
        benchmark::DoNotOptimize(zbl::FourierTransform(v.data(), n, +1, work.data()));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Fft)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_WaveletPyramid(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const double s2 = std::sqrt(2.0), s3 = std::sqrt(3.0);
    // The four coefficients are about 0.483, 0.837, 0.224 and -0.129. Their sum is sqrt(2) and
    // their squares add up to 1, which a change to any of them must preserve for the filter to
    // stay orthonormal.
    const double h[4] = {(1 + s3) / (4 * s2), (3 + s3) / (4 * s2), (3 - s3) / (4 * s2),
                         (1 - s3) / (4 * s2)};
    const std::vector<double> src = Signal(static_cast<std::size_t>(n));
    std::vector<double> v, work(static_cast<std::size_t>(n * zbl::kWaveletForwardWork));
    for (auto _ : state) {
        state.PauseTiming();
        // Same reload as in BM_Fft; after the first iteration the assignment reuses the capacity
        // of v and allocates nothing.
        v = src;
        state.ResumeTiming();
        benchmark::DoNotOptimize(zbl::WaveletForward(v.data(), n, 1, {h, 4}, work.data()));
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_WaveletPyramid)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
