// Row sorting and nearest neighbours against the standard library.
//
// Sorting: a column of 10^6 random doubles by key 1, and a 10^6 x 3 matrix
// by the keys (1, -2), with a first key column of 1000 distinct values
// (ties, so the heap sort runs on the whole column and then on each run)
// and of random values (no ties). The standard-library counterparts sort
// the same keys (std::sort and std::stable_sort of the values, or of a row
// index with a lexicographic comparator for the matrix) and build a new
// result array as the sort does, so the ratio is the cost of the engine's
// order over a general-purpose sort.
//
// Neighbours: mknn on 10^4 points in two columns with k = 10, every point
// an estimation point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "xnumber.h"
#include "xsort.h"

using namespace zbl;

namespace {

constexpr zbllong kRows = 1000000;

enum Keys : int { kTied = 0, kDistinct = 1 };

const ZblArray<double>& Column() {
    static const ZblArray<double> a = [] {
        ZblArray<double> c(kRows, 1);
        std::mt19937_64 gen(42);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (zbllong i = 0; i < kRows; ++i) c[i] = u(gen);
        return c;
    }();
    return a;
}

const ZblArray<double>& Matrix(int keys) {
    static const auto make = [](bool tied) {
        ZblArray<double> m(kRows, 3);
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (zbllong i = 0; i < kRows; ++i) {
            m[i] = tied ? static_cast<double>(gen() % 1000) : u(gen);
            m[i + kRows] = u(gen);
            m[i + 2 * kRows] = u(gen);
        }
        return m;
    };
    static const ZblArray<double> tied = make(true), distinct = make(false);
    return keys == kTied ? tied : distinct;
}

ZblArray<zbllong> KeyColumn(std::initializer_list<zbllong> k) {
    ZblArray<zbllong> a(static_cast<zbllong>(k.size()), 1);
    zbllong i = 0;
    for (zbllong v : k) a[i++] = v;
    return a;
}

void BM_SortVector(benchmark::State& state) {
    const ZblArray<double>& x = Column();
    const ZblArray<zbllong> keys = KeyColumn({1});
    for (auto _ : state) {
        ZblArray<double> r = x.sortvec(keys);
        benchmark::DoNotOptimize(r.getptr());
    }
}

void BM_StdSortVector(benchmark::State& state) {
    const ZblArray<double>& x = Column();
    for (auto _ : state) {
        ZblArray<double> r(x);
        std::sort(r.getptr(), r.getptr() + kRows);
        benchmark::DoNotOptimize(r.getptr());
    }
}

void BM_StdStableSortVector(benchmark::State& state) {
    const ZblArray<double>& x = Column();
    for (auto _ : state) {
        ZblArray<double> r(x);
        std::stable_sort(r.getptr(), r.getptr() + kRows);
        benchmark::DoNotOptimize(r.getptr());
    }
}

void BM_SortMatrixTwoKeys(benchmark::State& state) {
    const ZblArray<double>& x = Matrix(static_cast<int>(state.range(0)));
    const ZblArray<zbllong> keys = KeyColumn({1, -2});
    for (auto _ : state) {
        ZblArray<double> r = x.sortvec(keys);
        benchmark::DoNotOptimize(r.getptr());
    }
}

// Row index sorted by (column 1 ascending, column 2 descending), then the
// rows gathered into a new array.
template <bool kStable>
void StdSortMatrix(benchmark::State& state) {
    const ZblArray<double>& x = Matrix(static_cast<int>(state.range(0)));
    const double* c1 = x.getptr();
    const double* c2 = c1 + kRows;
    std::vector<zbllong> idx(kRows);
    for (auto _ : state) {
        std::iota(idx.begin(), idx.end(), 0);
        const auto less = [&](zbllong a, zbllong b) {
            if (c1[a] != c1[b]) return c1[a] < c1[b];
            return c2[a] > c2[b];
        };
        if constexpr (kStable) {
            std::stable_sort(idx.begin(), idx.end(), less);
        } else {
            std::sort(idx.begin(), idx.end(), less);
        }
        ZblArray<double> r(kRows, 3);
        for (zbllong c = 0; c < 3; ++c)
            for (zbllong i = 0; i < kRows; ++i) r[i + c * kRows] = c1[idx[i] + c * kRows];
        benchmark::DoNotOptimize(r.getptr());
    }
}

void BM_StdSortMatrixTwoKeys(benchmark::State& state) {
    StdSortMatrix<false>(state);
}
void BM_StdStableSortMatrixTwoKeys(benchmark::State& state) {
    StdSortMatrix<true>(state);
}

void BM_Mknn(benchmark::State& state) {
    const zbllong n = 10000;
    ZblNumber<double> x(n, 2);
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (zbllong i = 0; i < 2 * n; ++i) x[i] = u(gen);
    for (auto _ : state) {
        ZblNumber<zbllong> r = x.mknn(10, x);
        benchmark::DoNotOptimize(r.getptr());
    }
}

}  // namespace

BENCHMARK(BM_SortVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSortVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortMatrixTwoKeys)->Arg(kTied)->Arg(kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortMatrixTwoKeys)->Arg(kTied)->Arg(kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSortMatrixTwoKeys)->Arg(kTied)->Arg(kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mknn)->Unit(benchmark::kMillisecond);
