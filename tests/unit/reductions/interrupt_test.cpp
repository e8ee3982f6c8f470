// Array operations that run long on large data hear a raised interrupt flag:
// each ends with error 4000 "Interrupted" and takes the flag, also where its
// work is split into many small pieces (short runs of ties, small layers)
// none of which is long by itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "xarray.h"
#include "xnumber.h"
#include "xreal.h"
#include "xstop.h"
#include "zblerror.h"

using namespace zbl;

namespace {

struct Call {
    std::string name;
    std::function<void()> run;
};

// Rows x cols x layers with element i set to f(i).
ZblReal<double> Filled(zbllong rows, zbllong cols, zbllong layers,
                       const std::function<double(std::int64_t)>& f) {
    ZblReal<double> a(ZblIndex(rows, cols, layers));
    for (std::int64_t i = 0; i < a.shape().total64(); ++i) a.getptr()[i] = f(i);
    return a;
}

// A column of 300,000 values (a NaN every 1000th where nan is set): more
// than four blocks of the stop test, taken as one line (dim 0) or as one
// slab of neighbours (dim 1). Made before the flag is raised: the array's
// own fill hears it too.
constexpr zbllong kLong = 300000;
ZblReal<double> LongColumn(bool nan = false) {
    return Filled(kLong, 1, 1, [nan](std::int64_t i) {
        return nan && i % 1000 == 7 ? std::numeric_limits<double>::quiet_NaN()
                                    : static_cast<double>((i * 7919) % 10007);
    });
}

// Group numbers 0..6 for the long column.
ZblNumber<zbllong> LongGroups() {
    ZblNumber<zbllong> g(kLong);
    for (zbllong i = 0; i < kLong; ++i) g[i] = i % 7;
    return g;
}

ZblArray<zbllong> Keys(std::initializer_list<zbllong> k) {
    ZblArray<zbllong> a(static_cast<zbllong>(k.size()), 1);
    zbllong i = 0;
    for (zbllong v : k) a[i++] = v;
    return a;
}

TEST(ReductionInterrupt, RaisedFlagEndsTheCall) {
    const ZblReal<double> col = LongColumn(), nan = LongColumn(true);
    const ZblNumber<zbllong> g = LongGroups();
    const Call calls[] = {
        // 40,000 rows: the first key's sort is shorter than a stop stride;
        // after it, 2,000 runs of 20 ties each, then runs of 2 or 3.
        {"sort, many short runs",
         [] {
             const ZblReal<double> x = Filled(40000, 3, 1, [](std::int64_t i) {
                 const std::int64_t r = i % 40000, c = i / 40000;
                 return static_cast<double>(c == 0 ? r % 2000 : c == 1 ? (r * 7) % 9 : r);
             });
             (void)x.sortvec(Keys({1, 2, 3}));
         }},
        {"sort, many small layers",
         [] {
             const ZblReal<double> x =
                 Filled(30, 2, 5000, [](std::int64_t i) { return static_cast<double>(i % 7); });
             (void)x.sortvec(Keys({1, -2}));
         }},
        {"mknn",
         [] {
             const ZblReal<double> x = Filled(
                 400, 2, 1, [](std::int64_t i) { return static_cast<double>(i * 37 % 101); });
             (void)x.mknn(5, x);
         }},
        {"cov",
         [] {
             const ZblReal<double> x =
                 Filled(50, 20, 1, [](std::int64_t i) { return static_cast<double>(i * 13 % 17); });
             (void)x.cov(nullptr);
         }},
        {"covnan",
         [] {
             const ZblReal<double> x =
                 Filled(50, 20, 1, [](std::int64_t i) { return static_cast<double>(i * 13 % 17); });
             (void)x.covnan();
         }},
        // 4,000 bins spread over 100 kernel rows and their mirror images:
        // 1.6 million cell updates, past a stride of the stop test.
        {"conv",
         [] {
             ZblNumber<zbllong> bins(4000, 2), offsets(100, 2), sym(1);
             for (zbllong i = 0; i < 8000; ++i) bins[i] = (i * 37) % 211;
             for (zbllong i = 0; i < 200; ++i) offsets[i] = 1 + i % 9;
             sym[0] = 0;
             const ZblReal<double> y = Filled(4000, 1, 1, [](std::int64_t) { return 1.0; });
             const ZblReal<double> w = Filled(100, 1, 1, [](std::int64_t) { return 0.5; });
             ZblNumber<zbllong> xc, flags;
             ZblReal<double> yc;
             y.conv(bins, offsets, w, &sym, &xc, &yc, &flags);
         }},
        // The reductions of one long column: along it, across it (one slab
        // of 300,000 neighbours), by groups, and passing over NaN.
        {"mean", [&] { (void)col.mean(0, nullptr); }},
        {"mean, slab", [&] { (void)col.mean(1, nullptr); }},
        {"mean, grouped", [&] { (void)col.mean(0, &g); }},
        {"var", [&] { (void)col.var(0, nullptr); }},
        {"var, slab", [&] { (void)col.var(1, nullptr); }},
        {"meannan", [&] { (void)nan.meannan(0); }},
        {"varnan", [&] { (void)nan.varnan(0); }},
        {"varnan, slab", [&] { (void)nan.varnan(1); }},
        {"minind", [&] { (void)col.minind(0, nullptr); }},
        {"maxind", [&] { (void)nan.maxind(0, nullptr); }},
        {"maxind, slab", [&] { (void)col.maxind(1, nullptr); }},
        {"min", [&] { (void)nan.minimum(0, nullptr); }},
        {"max, slab", [&] { (void)col.maximum(1, nullptr); }},
        {"max, grouped", [&] { (void)col.maximum(0, &g); }},
        {"min of integers, grouped", [&] { (void)g.minimum(0, &g); }},
        {"sum, slab", [&] { (void)col.sum(1, nullptr); }},
        {"cumsum, slab", [&] { (void)col.cumsum(1, nullptr); }},
        {"cumsumnan, slab", [&] { (void)nan.cumsumnan(1); }},
    };
    for (const Call& c : calls) {
        globalError.Clear();
        c.run();
        EXPECT_FALSE(globalError.isSet) << c.name << ": fails without an interrupt";
        globalError.Clear();
        interruptFlag = 1;
        c.run();
        EXPECT_EQ(globalError.code, 4000) << c.name << ": did not hear the interrupt";
        EXPECT_EQ(interruptFlag.load(), 0) << c.name << ": left the flag raised";
        interruptFlag = 0;
        globalError.Clear();
    }
}

}  // namespace
