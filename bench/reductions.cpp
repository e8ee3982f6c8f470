// Sums, running sums and maxima of numeric arrays against the same
// reductions written as plain loops over raw blocks; means, variances, the
// positions of the extremes and grouped maxima of the same arrays.
//
// Three layouts: a vector of 10^7 doubles, and a 1000 x 10000 matrix reduced
// along dimension 0 (one result per column) and along dimension 1 (one
// result per row). Every array reduction builds a new result array, so the
// plain loops allocate their result block each iteration too; the ratio of
// the two is the overhead of the reduction frame. The plain loops add in the
// same order as the reductions (increasing index along the reduced
// dimension), so both produce the same bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "xnumber.h"
#include "xreal.h"

using namespace zbl;

namespace {

// Both data sets hold 10^7 elements, since 1000 * 10000 = 10^7, so times of the three layouts can
// be compared directly.
constexpr std::int64_t kVector = 10000000;
constexpr std::int64_t kRows = 1000;
constexpr std::int64_t kCols = 10000;

// Unscoped with int as its base, so the values convert implicitly to benchmark arguments and
// compare directly with the int read back from state.range(0).
enum Layout : int { kVec = 0, kDim0 = 1, kDim1 = 2 };

// Builds both arrays on the first call, whichever layout is asked for, and keeps them until the
// program ends, so the returned reference stays valid. Callers fetch it before their timed loop,
// which keeps the generation out of the results. Both arrays start from seed 42 and so hold the
// same values in storage order.
const ZblNumber<double>& Data(int layout) {
    static const auto make = [](std::int64_t rows, std::int64_t cols) {
        ZblNumber<double> a(static_cast<zbllong>(rows), static_cast<zbllong>(cols));
        std::mt19937_64 gen(42);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        double* p = a.getptr();
        for (std::int64_t k = 0; k < rows * cols; ++k) p[k] = u(gen);
        return a;
    };
    static const ZblNumber<double> vec = make(kVector, 1);
    static const ZblNumber<double> mat = make(kRows, kCols);
    // kDim0 and kDim1 share the matrix; they differ only in the dimension that Dim returns.
    return layout == kVec ? vec : mat;
}

// A vector is stored as n x 1, so kVec reduces along dimension 0 like kDim0 and yields a single
// result.
zbllong Dim(int layout) {
    return layout == kDim1 ? 1 : 0;
}

// Lets the result pointer escape, then forces pending stores out to memory, so the reduction
// cannot be removed as unused. Call it while the block is still alive, inside the scope that owns
// it.
void Finish(const double* out) {
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
}

// ---- the array reductions -----------------------------------------------------

void BM_ArraySum(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    for (auto _ : state) {
        // The second argument is the optional grouping, absent here; BM_ArrayGroupedMax passes its
        // groups in that place.
        ZblNumber<double> r = x.sum(Dim(layout), nullptr);
        Finish(r.getptr());
    }
    // Counts input elements, not results, so the rate has the same meaning for one result, 1000 or
    // 10000.
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayCumsum(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    for (auto _ : state) {
        ZblNumber<double> r = x.cumsum(Dim(layout), nullptr);
        Finish(r.getptr());
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayMax(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    for (auto _ : state) {
        ZblNumber<double> r = x.maximum(Dim(layout), nullptr);
        Finish(r.getptr());
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayMean(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    // mean and var are called on a ZblReal, so one is constructed from the shared data first,
    // outside the timed loop.
    const ZblReal<double> x(Data(layout));
    for (auto _ : state) {
        ZblReal<double> r = x.mean(Dim(layout), nullptr);
        Finish(r.getptr());
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayVar(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblReal<double> x(Data(layout));
    for (auto _ : state) {
        ZblReal<double> r = x.var(Dim(layout), nullptr);
        Finish(r.getptr());
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayMinInd(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    for (auto _ : state) {
        // The positions are zbllong, which Finish with its const double* cannot take, so its two
        // steps are written out here.
        ZblNumber<zbllong> r = x.minind(Dim(layout), nullptr);
        benchmark::DoNotOptimize(r.getptr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

void BM_ArrayMaxInd(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    for (auto _ : state) {
        ZblNumber<zbllong> r = x.maxind(Dim(layout), nullptr);
        benchmark::DoNotOptimize(r.getptr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

// Maxima by 1000 groups, the group of each element drawn at random.
void BM_ArrayGroupedMax(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const ZblNumber<double>& x = Data(layout);
    // One group number for each element of x, in the same shape. The numbers run from 0 to 999, so
    // a group gets about 10,000 of the 10^7 elements on average: about one per matrix column and
    // ten per matrix row.
    ZblNumber<zbllong> groups(x.shape());
    std::mt19937_64 gen(9);
    for (std::int64_t k = 0; k < x.size(); ++k)
        groups.getptr()[k] = static_cast<zbllong>(gen() % 1000);
    for (auto _ : state) {
        ZblNumber<double> r = x.maximum(Dim(layout), &groups);
        Finish(r.getptr());
    }
    state.SetItemsProcessed(state.iterations() * x.size());
}

// ---- plain loops -----------------------------------------------------------------
// rows x cols, column-major; a vector is rows x 1.

struct Block {
    // Not owned: points into one of the static arrays kept by Data, so a Block can be copied
    // freely and must not be freed.
    const double* x;
    std::int64_t rows, cols;
};

// For the vector this gives rows = 10^7 and cols = 1, which lets the column loops below handle it
// as a matrix with a single column.
Block Raw(int layout) {
    const ZblNumber<double>& a = Data(layout);
    return {a.getptr(), a.dimension(0), a.dimension(1)};
}

void BM_LoopSum(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const Block b = Raw(layout);
    for (auto _ : state) {
        if (layout != kDim1) {  // down each column
            std::unique_ptr<double[]> out(new double[static_cast<std::size_t>(b.cols)]);
            for (std::int64_t c = 0; c < b.cols; ++c) {
                // Column c starts at c * rows; with 1000 rows, column 3 begins at element 3000.
                const double* col = b.x + c * b.rows;
                double s = 0.0;
                for (std::int64_t r = 0; r < b.rows; ++r) s += col[r];
                out[c] = s;
            }
            Finish(out.get());
        } else {  // across each row
            // The trailing () zeroes the block. It is needed here because += reads each total
            // before anything has been written; the column branch stores finished sums and does
            // without it.
            std::unique_ptr<double[]> out(new double[static_cast<std::size_t>(b.rows)]());
            double* o = out.get();
            // Keeps one running total per row and still walks memory column by column. Each row
            // therefore adds its elements in increasing column order, without jumping 1000
            // elements between reads.
            for (std::int64_t c = 0; c < b.cols; ++c) {
                const double* col = b.x + c * b.rows;
                for (std::int64_t r = 0; r < b.rows; ++r) o[r] += col[r];
            }
            Finish(o);
        }
    }
    state.SetItemsProcessed(state.iterations() * b.rows * b.cols);
}

void BM_LoopCumsum(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const Block b = Raw(layout);
    const std::int64_t n = b.rows * b.cols;
    for (auto _ : state) {
        std::unique_ptr<double[]> out(new double[static_cast<std::size_t>(n)]);
        double* o = out.get();
        if (layout != kDim1) {
            for (std::int64_t c = 0; c < b.cols; ++c) {
                const double* col = b.x + c * b.rows;
                double* oc = o + c * b.rows;
                double s = 0.0;
                // Assignment groups from the right: s is increased first and the new total is then
                // stored, so a column 1, 2, 3 gives 1, 3, 6.
                for (std::int64_t r = 0; r < b.rows; ++r) oc[r] = s += col[r];
            }
        } else {
            // Adding 0.0 turns a -0.0 into +0.0, just as a sum started at 0.0 does in the branch
            // above; a plain copy could differ in the sign bit.
            for (std::int64_t r = 0; r < b.rows; ++r) o[r] = 0.0 + b.x[r];
            // Starts at 1 because each column is built from the finished column before it; the
            // columns must be processed in increasing order.
            for (std::int64_t c = 1; c < b.cols; ++c) {
                const double* col = b.x + c * b.rows;
                const double* prev = o + (c - 1) * b.rows;
                double* oc = o + c * b.rows;
                for (std::int64_t r = 0; r < b.rows; ++r) oc[r] = prev[r] + col[r];
            }
        }
        Finish(o);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_LoopMax(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const Block b = Raw(layout);
    for (auto _ : state) {
        if (layout != kDim1) {
            std::unique_ptr<double[]> out(new double[static_cast<std::size_t>(b.cols)]);
            for (std::int64_t c = 0; c < b.cols; ++c) {
                const double* col = b.x + c * b.rows;
                // Starts from the first element, not from 0.0, which would be wrong for a column
                // of negative values. This needs at least one row, which both data sets have.
                double m = col[0];
                for (std::int64_t r = 1; r < b.rows; ++r) m = col[r] > m ? col[r] : m;
                out[c] = m;
            }
            Finish(out.get());
        } else {
            std::unique_ptr<double[]> out(new double[static_cast<std::size_t>(b.rows)]);
            double* o = out.get();
            // The first column seeds the maxima, so this block needs no zeroing and the loop below
            // begins at column 1.
            for (std::int64_t r = 0; r < b.rows; ++r) o[r] = b.x[r];
            for (std::int64_t c = 1; c < b.cols; ++c) {
                const double* col = b.x + c * b.rows;
                for (std::int64_t r = 0; r < b.rows; ++r) o[r] = col[r] > o[r] ? col[r] : o[r];
            }
            Finish(o);
        }
    }
    state.SetItemsProcessed(state.iterations() * b.rows * b.cols);
}

// Has no leading arrow because it is written after one in each registration. Every use expands to
// three runs, labelled layout:0, layout:1 and layout:2 for kVec, kDim0 and kDim1.
#define ZBL_LAYOUTS \
    ArgName("layout")->Arg(kVec)->Arg(kDim0)->Arg(kDim1)->Unit(benchmark::kMillisecond)

// Sum, cumsum and max are registered as array and loop neighbours, so their lines can be compared
// directly in the output; the reductions from the mean onwards have no plain loop to set against.
BENCHMARK(BM_ArraySum)->ZBL_LAYOUTS;
BENCHMARK(BM_LoopSum)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayCumsum)->ZBL_LAYOUTS;
BENCHMARK(BM_LoopCumsum)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayMax)->ZBL_LAYOUTS;
BENCHMARK(BM_LoopMax)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayMean)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayVar)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayMinInd)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayMaxInd)->ZBL_LAYOUTS;
BENCHMARK(BM_ArrayGroupedMax)->ZBL_LAYOUTS;

}  // namespace
