// Script text run by the engine's interpreter, in process: scanned, bound and
// executed by the executing parser exactly as a text from the client, with
// the loops inside a procedure body (control flow exists only there).
//
//   ScriptWhileLoop       a while loop of 10^6 iterations with one assignment
//   ScriptElementwise     y = x + z on 10^6-element vectors, 100 times in a
//                         while loop; CxxElementwise is the same as a plain
//                         loop that allocates its result block each time, as
//                         every operator does
//   ScriptMatrixProduct   a 300 x 300 matrix product; CxxMatrixProduct is a
//                         straightforward cache-blocked kernel
//   ScriptDefineProcedures  a script file of n two-line procedures read as
//                         func reads it (10^4, 10^5, 10^6); procedures per
//                         second, which stays flat when defining is linear
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_session.h"
#include "macro.h"
#include "parser.h"

using namespace zbl;
using namespace zbl::bench;

namespace {

void ScriptWhileLoop(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc(i) = countloop()\n"
        "  i = 0\n"
        "  while (i < 1000000)\n"
        "    i = i + 1\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "count = countloop()");
    if (Value("count") != 1000000) state.SkipWithError("the loop did not count to 10^6");
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(ScriptWhileLoop)->Unit(benchmark::kMillisecond);

void ScriptElementwise(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc(yv) = vectorloop()\n"
        "  xv = 1:1000000\n"
        "  zv = 1000000:1\n"
        "  k = 0\n"
        "  while (k < 100)\n"
        "    yv = xv + zv\n"
        "    k = k + 1\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "sums = vectorloop()");
    // Every element of (1:10^6) + (10^6:1) is 10^6 + 1.
    if (Value("sums") != 1000001) state.SkipWithError("wrong sums");
    state.SetItemsProcessed(state.iterations() * 100 * 1000000);
}
BENCHMARK(ScriptElementwise)->Unit(benchmark::kMillisecond);

void CxxElementwise(benchmark::State& state) {
    constexpr std::size_t n = 1000000;
    std::vector<double> x(n), z(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i + 1);
        z[i] = static_cast<double>(n - i);
    }
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            std::unique_ptr<double[]> y(new double[n]);
            for (std::size_t i = 0; i < n; ++i) y[i] = x[i] + z[i];
            benchmark::DoNotOptimize(y.get());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100 * static_cast<std::int64_t>(n));
}
BENCHMARK(CxxElementwise)->Unit(benchmark::kMillisecond);

void ScriptDefineProcedures(benchmark::State& state) {
    StartInterpreter();
    const auto n = static_cast<int>(state.range(0));
    // Procedures are never removed: every run defines names of its own.
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::tmpfile();
        const std::string prefix = "d" + std::to_string(run++) + "p";
        for (int i = 0; i < n; ++i)
            std::fprintf(file, "proc(y) = %s%d(x)\n  y = x\nendp\n", prefix.c_str(), i);
        std::rewind(file);
        const zbllong before = macList.count;
        state.ResumeTiming();
        shownErrors = 0;
        parse(file);
        state.PauseTiming();
        std::fclose(file);
        if (shownErrors != 0 || macList.count - before != n) {
            state.SkipWithError("the procedures were not all defined");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ScriptDefineProcedures)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void ScriptMatrixProduct(benchmark::State& state) {
    StartInterpreter();
    // A full 300 x 300 matrix without structure that could help the product.
    Run(state,
        "ra = 1:300\n"
        "ma = (ra * ra') % 97 / 7\n");
    for (auto _ : state) Run(state, "mc = ma * ma");
    // Element (1, 1) of ma ma: the sum over l of ma(1, l) ma(l, 1), where
    // ma(1, l) = ma(l, 1) = (l % 97) / 7.
    double expected = 0;
    for (int l = 1; l <= 300; ++l) expected += (l % 97) / 7.0 * ((l % 97) / 7.0);
    if (std::abs(Value("mc") - expected) > 1e-9 * expected) state.SkipWithError("wrong product");
}
BENCHMARK(ScriptMatrixProduct)->Unit(benchmark::kMillisecond);

// c = a b for n x n matrices in column-major order, in blocks that stay in
// the cache.
void BlockedProduct(const double* a, const double* b, double* c, int n) {
    constexpr int kBlock = 64;
    std::fill(c, c + static_cast<std::size_t>(n) * n, 0.0);
    for (int jj = 0; jj < n; jj += kBlock)
        for (int ll = 0; ll < n; ll += kBlock)
            for (int j = jj; j < std::min(jj + kBlock, n); ++j)
                for (int l = ll; l < std::min(ll + kBlock, n); ++l) {
                    const double blj = b[static_cast<std::size_t>(j) * n + l];
                    const double* al = a + static_cast<std::size_t>(l) * n;
                    double* cj = c + static_cast<std::size_t>(j) * n;
                    for (int i = 0; i < n; ++i) cj[i] += al[i] * blj;
                }
}

void CxxMatrixProduct(benchmark::State& state) {
    constexpr int n = 300;
    std::vector<double> a(static_cast<std::size_t>(n) * n), c(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<double>(k % 97) / 7.0;
    for (auto _ : state) {
        BlockedProduct(a.data(), a.data(), c.data(), n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CxxMatrixProduct)->Unit(benchmark::kMillisecond);

}  // namespace
