// Distribution kernels on 10^6 values: the normal quantile, the t
// distribution function and the t quantile, through the layer kernels that
// the commands use (one 10^6 x 1 layer, one parameter for all). Items per
// second are values per second; the time per value is its inverse.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "distributions.h"

namespace {

constexpr std::size_t kValues = 1000000;

// Probabilities spread evenly over (0, 1), tails included.
std::vector<double> Probabilities() {
    std::vector<double> p(kValues);
    for (std::size_t i = 0; i < kValues; ++i) p[i] = (static_cast<double>(i) + 0.5) / kValues;
    return p;
}

// Points of a t variable from -8 to 8.
std::vector<double> Points() {
    std::vector<double> x(kValues);
    for (std::size_t i = 0; i < kValues; ++i) x[i] = -8.0 + 16.0 * static_cast<double>(i) / kValues;
    return x;
}

void Run(benchmark::State& state, zbl::LawKernel kernel, const std::vector<double>& input,
         double df) {
    std::vector<double> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        kernel(work.data(), static_cast<std::int64_t>(work.size()), 1, &df, 1, 1, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

void BM_Qfn(benchmark::State& state) {
    Run(state, zbl::MatQfn, Probabilities(), 0.0);
}
BENCHMARK(BM_Qfn)->Unit(benchmark::kMillisecond);

void BM_Cdft(benchmark::State& state) {
    Run(state, zbl::MatCdft, Points(), static_cast<double>(state.range(0)));
}
BENCHMARK(BM_Cdft)->Arg(3)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_Qft(benchmark::State& state) {
    Run(state, zbl::MatQft, Probabilities(), static_cast<double>(state.range(0)));
}
BENCHMARK(BM_Qft)->Arg(3)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
