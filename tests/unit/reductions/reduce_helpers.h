// Shared fixtures of the reduction tests: array builders, value comparison
// and a reference reduction written the slow, obvious way (coordinates,
// one line at a time), against which the block kernels are checked.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../common/error_record_test.h"
#include "xnumber.h"
#include "zblerror.h"

// The address sanitizer reserves far more address space at start than the
// limits that the out-of-memory tests set; under it the same limit is its
// largest allocation instead (reduce_asan_options.cpp).
#if defined(__SANITIZE_ADDRESS__)
#define ZBL_UNDER_ASAN 1
#endif

namespace zbl::testing_reduce {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kMaxD = std::numeric_limits<double>::max();

using Ext = std::array<zbllong, 8>;

inline ZblIndex Shape(const Ext& e) {
    return ZblIndex(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
}

inline std::int64_t Count(const Ext& e) {
    std::int64_t n = 1;
    for (zbllong v : e) n *= v;
    return n;
}

template <class T>
ZblNumber<T> Make(const Ext& e, const std::vector<T>& v) {
    ZblNumber<T> a(Shape(e));
    EXPECT_EQ(Count(e), static_cast<std::int64_t>(v.size()));
    for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<zbllong>(k)] = v[k];
    return a;
}

// A column (n x 1).
template <class T>
ZblNumber<T> Col(const std::vector<T>& v) {
    return Make<T>(Ext{static_cast<zbllong>(v.size()), 1, 1, 1, 1, 1, 1, 1}, v);
}

inline ZblNumber<zbllong> Groups(const Ext& e, const std::vector<zbllong>& v) {
    return Make<zbllong>(e, v);
}

template <class T>
Ext ExtOf(const ZblNumber<T>& a) {
    Ext e;
    for (unsigned k = 0; k < 8; ++k) e[k] = a.dimension(k);
    return e;
}

template <class T>
std::vector<T> Values(const ZblNumber<T>& a) {
    std::vector<T> v;
    if (a.getptr() == nullptr) return v;
    for (zbllong k = 0; k < a.size(); ++k) v.push_back(a[k]);
    return v;
}

// Equal bit for bit (so +0 and -0 differ), any NaN equal to any NaN.
inline bool Same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool Same(zbllong a, zbllong b) {
    return a == b;
}

template <class T>
::testing::AssertionResult SameValues(const std::vector<T>& got, const std::vector<T>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "size " << got.size() << ", expected " << want.size();
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!Same(got[k], want[k]))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << got[k] << ", expected " << want[k];
    return ::testing::AssertionSuccess();
}

// Clears the error record before and after each test.
class ErrorFixture : public zbl_test::ErrorRecordTest {};

// Runs attempt() in a child process whose address space is limited to
// 1 GiB and whose out-of-memory handler ends the process, as the engine's
// does; the test passes when attempt() returns (and gives true) instead of
// the process being ended.
template <class Attempt>
void ExpectRecordsNoMemory(Attempt attempt) {
    EXPECT_EXIT(
        {
#ifndef ZBL_UNDER_ASAN
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = rlim_t{1} << 30;
            setrlimit(RLIMIT_AS, &lim);
#endif
            std::set_new_handler([] { std::_Exit(3); });
            std::exit(attempt() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- reference --------------------------------------------------------------

// Column-major offset of coordinates c in extents e.
inline std::int64_t Offset(const Ext& c, const Ext& e) {
    std::int64_t off = 0, stride = 1;
    for (int k = 0; k < 8; ++k) {
        off += c[k] * stride;
        stride *= e[k];
    }
    return off;
}

// Calls f(c) for every coordinate vector of e with c[dim] = 0, by a plain
// odometer over the other dimensions.
inline void ForEachLine(const Ext& e, int dim, const std::function<void(const Ext&)>& f) {
    for (int k = 0; k < 8; ++k)
        if (e[k] < 1) return;
    Ext c{};
    for (;;) {
        f(c);
        int k = 0;
        for (; k < 8; ++k) {
            if (k == dim) continue;
            if (++c[k] < e[k]) break;
            c[k] = 0;
        }
        if (k == 8) return;
    }
}

// One element of a line: its index along dim and its value.
template <class T>
using Member = std::pair<std::int64_t, T>;

// Reference grouped reduction: for every line and every group g in 0..G-1,
// result cell (line, g) = reduce(members of group g in increasing index).
template <class T, class R>
std::vector<R> RefGrouped(const std::vector<T>& x, const Ext& e, int dim,
                          const std::vector<zbllong>* cond, zbllong G,
                          const std::function<R(const std::vector<Member<T>>&)>& reduce) {
    Ext re = e;
    re[dim] = G;
    std::vector<R> out(static_cast<std::size_t>(Count(re)));
    ForEachLine(e, dim, [&](const Ext& line) {
        std::vector<std::vector<Member<T>>> groups(static_cast<std::size_t>(G));
        Ext c = line;
        for (zbllong i = 0; i < e[dim]; ++i) {
            c[dim] = i;
            const std::int64_t off = Offset(c, e);
            const zbllong g = cond ? (*cond)[off] : 0;
            groups[g].push_back({i, x[off]});
        }
        Ext rc = line;
        for (zbllong g = 0; g < G; ++g) {
            rc[dim] = g;
            out[Offset(rc, re)] = reduce(groups[g]);
        }
    });
    return out;
}

// Reference running reduction: every element becomes step(running value of
// its group in its line, element), the running values starting at start.
template <class T>
std::vector<T> RefRunning(const std::vector<T>& x, const Ext& e, int dim,
                          const std::vector<zbllong>* cond, T start,
                          const std::function<T(T, T)>& step, bool skipNaN) {
    std::vector<T> out(x);
    ForEachLine(e, dim, [&](const Ext& line) {
        std::vector<std::pair<zbllong, T>> running;  // (group, value), few groups
        Ext c = line;
        for (zbllong i = 0; i < e[dim]; ++i) {
            c[dim] = i;
            const std::int64_t off = Offset(c, e);
            const zbllong g = cond ? (*cond)[off] : 0;
            const T v = x[off];
            if (skipNaN && v != v) continue;
            std::size_t r = 0;
            while (r < running.size() && running[r].first != g) ++r;
            if (r == running.size()) running.push_back({g, start});
            running[r].second = step(running[r].second, v);
            out[off] = running[r].second;
        }
    });
    return out;
}

// Random doubles with the awkward values mixed in: small integers (ties),
// NaN, both infinities, both zeros, the largest finite doubles.
inline std::vector<double> RandomDoubles(std::int64_t n, unsigned seed, bool specials) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, 19);
    std::uniform_real_distribution<double> real(-100.0, 100.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& d : v) {
        const int p = pick(gen);
        if (!specials || p < 12) {
            d = real(gen);
        } else {
            static const double kSpecial[8] = {kNaN, kInf, -kInf, 0.0, -0.0, 3.0, -kMaxD, kMaxD};
            d = kSpecial[p - 12];
        }
    }
    return v;
}

inline std::vector<zbllong> RandomGroups(std::int64_t n, unsigned seed, zbllong G) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<zbllong> pick(0, G - 1);
    std::vector<zbllong> v(static_cast<std::size_t>(n));
    for (zbllong& g : v) g = pick(gen);
    return v;
}

// Shapes with extents of 1 and above 1 in every position, so that every
// dimension 0..7 is reduced once with an extent above 1.
inline const std::vector<Ext>& TestShapes() {
    static const std::vector<Ext> shapes = {
        {5, 1, 1, 1, 1, 1, 1, 1},  // a column
        {4, 3, 1, 1, 1, 1, 1, 1},  // a matrix
        {3, 2, 4, 1, 1, 1, 1, 1},  // layers
        {2, 1, 3, 1, 2, 1, 1, 2},  // gaps of extent 1
        {1, 2, 1, 3, 1, 2, 2, 1},  // leading extent 1
        {2, 2, 1, 1, 1, 3, 1, 3},  // high dimensions
    };
    return shapes;
}

// The elementwise steps of the running references.
inline double Add(double a, double b) {
    return a + b;
}
inline double Mul(double a, double b) {
    return a * b;
}

// One case of a sweep: a random array of a test shape, a group array (or
// none), and the dimension reduced. G is the greatest group number + 1 (1
// without groups): the result's extent along dim.
struct SweepCase {
    const Ext& e;
    const std::vector<double>& xv;
    const ZblNumber<double>& x;
    const std::vector<zbllong>* groups;  // null without groups
    const ZblNumber<zbllong>* cond;      // the same as an array, or null
    zbllong G;
    int dim;
    // The result's extents for one cell per group along dim.
    Ext Reduced() const {
        Ext re = e;
        re[dim] = G;
        return re;
    }
};

// Calls check(c) for every test shape (random data with the awkward values,
// seeds taken from seed on), every entry of groupCounts (0: no group array,
// otherwise random group numbers 0..count-1) and every dimension 0..7.
template <class Check>
void Sweep(unsigned seed, std::initializer_list<zbllong> groupCounts, Check check) {
    for (const Ext& e : TestShapes()) {
        const std::int64_t n = Count(e);
        const std::vector<double> xv = RandomDoubles(n, seed++, true);
        const ZblNumber<double> x = Make(e, xv);
        for (zbllong count : groupCounts) {
            const std::vector<zbllong> gv =
                count ? RandomGroups(n, seed++, count) : std::vector<zbllong>{};
            // The greatest group number of the whole array sets G.
            zbllong greatest = 0;
            for (zbllong g : gv) greatest = std::max(greatest, g);
            const ZblNumber<zbllong> cond = count ? Groups(e, gv) : ZblNumber<zbllong>();
            for (int d = 0; d < 8; ++d) {
                SCOPED_TRACE(::testing::Message() << "shape " << e[0] << "x" << e[1] << "x" << e[2]
                                                  << "... dim " << d << " groups " << count);
                check(SweepCase{e, xv, x, count ? &gv : nullptr, count ? &cond : nullptr,
                                greatest + 1, d});
            }
        }
    }
}

}  // namespace zbl::testing_reduce
