// Draws of the engine's generators: 10^7 uniform (kind 1) and normal (kind 6)
// values into one block, as the commands uniform and normal fill their
// arrays. The items-per-second counter gives the draws per second; its
// inverse is the time per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "random.h"

using namespace zbl;

namespace {

constexpr std::int64_t kDraws = 10000000;

void FillKind(benchmark::State& state, int kind) {
    std::vector<double> block(kDraws);
    RandomState st;
    for (auto _ : state) {
        FillRandom(st, kind, block.data(), kDraws, 0.0);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_Uniform(benchmark::State& state) {
    FillKind(state, 1);
}
void BM_Normal(benchmark::State& state) {
    FillKind(state, 6);
}
void BM_Ran1(benchmark::State& state) {
    FillKind(state, 3);
}

}  // namespace

BENCHMARK(BM_Uniform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ran1)->Unit(benchmark::kMillisecond);
