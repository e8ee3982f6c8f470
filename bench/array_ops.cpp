// Element-wise addition of numeric arrays against the same addition written
// as a plain loop over raw blocks.
//
// Every operator builds a new result array, so the plain loops allocate
// their result block each iteration too (new double[n], like the array
// frame); the ratio of the two is the overhead of the operator and its
// broadcast frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "xnumber.h"

using namespace zbl;

namespace {

// Writes through the raw pointer in storage order, so the shape has no influence on the values:
// element k holds start + 0.5 * k, and start = 1.0 gives 1.0, 1.5, 2.0 and so on. Block uses the
// same formula, which makes the array and loop benchmarks add identical numbers.
ZblNumber<double> Filled(const ZblIndex& shape, double start) {
    ZblNumber<double> a(shape);
    double* p = a.getptr();
    for (zbllong k = 0; k < a.size(); ++k) p[k] = start + 0.5 * k;
    return a;
}

// The caller owns the block. new double[n] leaves the elements uninitialised, so the loop has to
// write each one before the block is handed out.
std::unique_ptr<double[]> Block(std::int64_t n, double start) {
    std::unique_ptr<double[]> p(new double[static_cast<std::size_t>(n)]);
    for (std::int64_t k = 0; k < n; ++k) p[k] = start + 0.5 * static_cast<double>(k);
    return p;
}

// ---- equal shapes: n x 1 + n x 1 ------------------------------------------

void BM_ArrayAddEqual(benchmark::State& state) {
    const zbllong n = static_cast<zbllong>(state.range(0));
    const ZblNumber<double> a = Filled(ZblIndex(n), 1.0), b = Filled(ZblIndex(n), 2.0);
    for (auto _ : state) {
        // r is built and destroyed inside the iteration, so allocating and releasing the result is
        // part of the measured time, as it is for the block in the plain loop.
        ZblNumber<double> r = a + b;
        benchmark::DoNotOptimize(r.getptr());
        // Together with the escaped pointer this makes the compiler assume the result is read, so
        // it cannot drop the addition as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_LoopAddEqual(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto a = Block(n, 1.0), b = Block(n, 2.0);
    for (auto _ : state) {
        // Without a trailing () the block is not zeroed; the loop writes all n elements, and
        // zeroing would add a second pass over the memory to the baseline.
        std::unique_ptr<double[]> r(new double[static_cast<std::size_t>(n)]);
        const double* x = a.get();
        const double* y = b.get();
        double* out = r.get();
        for (std::int64_t k = 0; k < n; ++k) out[k] = x[k] + y[k];
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- array + scalar ---------------------------------------------------------

void BM_ArrayAddScalar(benchmark::State& state) {
    const zbllong n = static_cast<zbllong>(state.range(0));
    // s is an array of one element rather than a C++ double, so a + s goes through the operator's
    // broadcast of a single value over n elements.
    const ZblNumber<double> a = Filled(ZblIndex(n), 1.0), s = Filled(ZblIndex(1), 3.0);
    for (auto _ : state) {
        ZblNumber<double> r = a + s;
        benchmark::DoNotOptimize(r.getptr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_LoopAddScalar(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto a = Block(n, 1.0);
    double s = 3.0;
    // Hides the value 3.0 from the optimiser, which could otherwise build the constant into the
    // loop.
    benchmark::DoNotOptimize(s);
    for (auto _ : state) {
        std::unique_ptr<double[]> r(new double[static_cast<std::size_t>(n)]);
        const double* x = a.get();
        double* out = r.get();
        const double v = s;  // a local: stores through out cannot change it
        for (std::int64_t k = 0; k < n; ++k) out[k] = x[k] + v;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- 1000 x 1000 matrix + 1 x 1000 row ---------------------------------------

constexpr zbllong kRows = 1000, kCols = 1000;

void BM_ArrayAddRow(benchmark::State& state) {
    const ZblNumber<double> m = Filled(ZblIndex(kRows, kCols), 1.0);
    // The row has size 1 in the first dimension, so each of its 1000 values is added to all 1000
    // elements of one column of m.
    const ZblNumber<double> row = Filled(ZblIndex(1, kCols), 2.0);
    for (auto _ : state) {
        ZblNumber<double> r = m + row;
        benchmark::DoNotOptimize(r.getptr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_LoopAddRow(benchmark::State& state) {
    const auto m = Block(std::int64_t{kRows} * kCols, 1.0), row = Block(kCols, 2.0);
    for (auto _ : state) {
        // The brace conversion to an unsigned type compiles because kRows is a non-negative
        // constant expression; it also makes the product a std::size_t.
        std::unique_ptr<double[]> r(new double[std::size_t{kRows} * kCols]);
        const double* x = m.get();
        const double* y = row.get();
        double* out = r.get();
        // Storage is column-major: column j starts at j * 1000, so row 2 of column 3 is element
        // 3002. With columns outside, the added value stays fixed in the inner loop and memory is
        // walked consecutively.
        for (zbllong j = 0; j < kCols; ++j) {
            const double v = y[j];
            const double* col = x + std::int64_t{j} * kRows;
            double* o = out + std::int64_t{j} * kRows;
            for (zbllong i = 0; i < kRows; ++i) o[i] = col[i] + v;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

}  // namespace

// Each array benchmark and its loop partner take the same sizes, since their ratio is meaningful
// only at equal n. The row pair has no Arg because kRows and kCols fix its shape.
BENCHMARK(BM_ArrayAddEqual)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopAddEqual)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrayAddScalar)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopAddScalar)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrayAddRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopAddRow)->Unit(benchmark::kMicrosecond);
