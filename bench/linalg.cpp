// Dense linear algebra on 500 x 500 matrices: the matrix product (goal:
// within 4x of a single-threaded optimised BLAS), the LU inverse (goal:
// within 6x), the LU factorisation alone, the determinant and the cyclic
// Jacobi decomposition of a symmetric matrix. Also the singular value
// decomposition and the general eigenproblem at 200 x 200.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "eispack.h"
#include "jacobi.h"
#include "lu.h"
#include "matmulkernel.h"

namespace {

// n is the total number of values, not the order of a matrix, so callers pass n * n. Different
// seeds give different matrices, the same seed the same one.
std::vector<double> Random(std::int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = u(gen);
    return v;
}

// Mirrors the upper triangle into the lower one and leaves the diagonal alone. With n = 3, i = 0
// and j = 2, the element a[6] above the diagonal is copied to a[2] below it.
std::vector<double> Symmetric(std::int64_t n) {
    std::vector<double> a = Random(n * n, 7);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < j; ++i) a[j + i * n] = a[i + j * n];
    return a;
}

void BM_MatMul(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> a = Random(n * n, 1), b = Random(n * n, 2);
    // Allocated once and overwritten by each product, so the timing covers the kernel and not the
    // allocator.
    std::vector<double> c(static_cast<std::size_t>(n * n));
    for (auto _ : state) {
        zbl::MatMulKernel(a.data(), b.data(), c.data(), n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
    // Each of the n * n results takes n multiplications and n additions, so one product counts 2 *
    // n^3 operations, 2.5 * 10^8 at n = 500. Starting with 2.0 keeps the whole product in double,
    // where it cannot overflow an integer. kIsRate divides the total by the elapsed time.
    state.counters["GFLOPS"] =
        benchmark::Counter(2.0 * n * n * n * state.iterations(), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_MatMul)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Inverse(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> src = Random(n * n, 3);
    std::vector<double> a, work(static_cast<std::size_t>(zbl::LuCopyWorkDoubles(n)));
    for (auto _ : state) {
        state.PauseTiming();
        // matinv works on a writable copy; reloading it gives each iteration the original matrix
        // instead of whatever the last call left. The pause keeps this copy out of the result.
        a = src;
        state.ResumeTiming();
        benchmark::DoNotOptimize(zbl::matinv(a.data(), static_cast<std::int64_t>(n),
                                             static_cast<std::int64_t>(n), 0.0, work.data()));
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_Inverse)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_LuFactor(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> src = Random(n * n, 4);
    std::vector<double> a;
    std::vector<std::int64_t> piv(static_cast<std::size_t>(n));
    // The scratch size comes from the library's own function for this order, so it follows n if
    // the Arg below changes.
    std::vector<double> work(static_cast<std::size_t>(zbl::LuWorkDoubles(n)));
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        // ludcmp receives d by address, so it is set again before each call rather than carried
        // over from the last one.
        double d = 0.0;
        benchmark::DoNotOptimize(
            zbl::ludcmp(a.data(), static_cast<std::int64_t>(n), piv.data(), &d, 0.0, work.data()));
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_LuFactor)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_SymmetricEigen(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    // a is const and is passed directly, so the decomposition cannot alter it and the loop needs
    // neither a reload nor a timing pause.
    const std::vector<double> a = Symmetric(n);
    std::vector<double> values(static_cast<std::size_t>(n)),
        vectors(static_cast<std::size_t>(n * n)),
        work(static_cast<std::size_t>(zbl::JacobiWorkDoubles(n)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zbl::JacobiEigen(a.data(), static_cast<std::int64_t>(n),
                                                  values.data(), vectors.data(), 0.0, work.data()));
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_SymmetricEigen)->Arg(100)->Arg(300)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Svd(benchmark::State& state) {
    const std::int64_t n = static_cast<std::int64_t>(state.range(0));
    const std::vector<double> a = Random(std::int64_t{n} * n, 5);
    std::vector<double> u(a.size()), v(a.size()), w(static_cast<std::size_t>(n)),
        rv1(static_cast<std::size_t>(n));
    // svd_ keeps the EISPACK convention of passing arguments by address, so the flag needs a
    // variable. The same one requests both u and v, and n stands for all three dimensions because
    // the matrix is square.
    const std::int64_t yes = 1;
    for (auto _ : state) {
        std::int64_t ierr = 0;
        benchmark::DoNotOptimize(zbl::svd_(&n, &n, &n, a.data(), w.data(), &yes, u.data(), &yes,
                                           v.data(), &ierr, rv1.data()));
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_Svd)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_GeneralEigen(benchmark::State& state) {
    const std::int64_t n = static_cast<std::int64_t>(state.range(0));
    const std::vector<double> src = Random(std::int64_t{n} * n, 6);
    std::vector<double> ar, ai, wr(static_cast<std::size_t>(n)), wi(wr.size()), zr(src.size()),
        zi(src.size()), work(static_cast<std::size_t>(zbl::ComplexEigenWorkDoubles(n)));
    for (auto _ : state) {
        state.PauseTiming();
        // Both parts are passed writable and are restored before each call. The zero imaginary
        // part makes this a real matrix handed to the complex solver; assign also gives ai its
        // size on the first pass.
        ar = src;
        ai.assign(src.size(), 0.0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zbl::ComplexGeneralEigen(
            n, ar.data(), ai.data(), wr.data(), wi.data(), zr.data(), zi.data(), work.data()));
        benchmark::DoNotOptimize(wr.data());
    }
}
BENCHMARK(BM_GeneralEigen)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
