// Binning and the WARPing convolution.
//
// References: cases worked by hand, the binning written as the plain scan
// over earlier rows, and the convolution written cell by cell (for every
// grid cell, the sum over data rows, kernel rows and mirror images that
// land on it), with dyadic weights so that every sum is exact whatever its
// order.
#include <random>

#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

class Binning : public ErrorFixture {};
class Warping : public ErrorFixture {};

constexpr zbllong kBad = std::numeric_limits<zbllong>::min();

struct Binned {
    ZblNumber<zbllong> xb;
    ZblNumber<double> yb;
};

Binned Bin(const ZblNumber<double>& x, const ZblNumber<double>& delta,
           const ZblNumber<double>& origin, const ZblNumber<double>* y) {
    Binned b;
    x.bindata(delta, origin, y, &b.xb, &b.yb);
    return b;
}

TEST_F(Binning, CasesWorkedByHand) {
    const ZblNumber<double> x = Col<double>({0.2, 1.7, 0.9, -0.5});
    const ZblNumber<double> one = Col<double>({1}), zero = Col<double>({0});
    Binned b = Bin(x, one, zero, nullptr);
    EXPECT_TRUE(SameValues(Values(b.xb), {0, 1, 0, -1}));
    EXPECT_TRUE(SameValues(Values(b.yb), {2, 1, 0, 1}));
    const ZblNumber<double> y = Col<double>({1, 2, 3, 4});
    b = Bin(x, one, zero, &y);
    EXPECT_EQ(ExtOf(b.yb), (Ext{4, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(b.yb), {2, 1, 0, 1, 4, 2, 0, 4}));
    // A value on a bin edge belongs to the upper bin.
    b = Bin(Col<double>({3}), Col<double>({2}), Col<double>({1}), nullptr);
    EXPECT_TRUE(SameValues(Values(b.xb), {1}));
    // Two columns: only rows equal in every column share a bin; NaN gives
    // the invalid bin in its column only.
    const ZblNumber<double> x2 =
        Make<double>(Ext{3, 2, 1, 1, 1, 1, 1, 1}, {0.5, 0.5, kNaN, 0.5, 1.5, 0.5});
    b = Bin(x2, Col<double>({1, 1}), Col<double>({0, 0}), nullptr);
    EXPECT_TRUE(SameValues(Values(b.xb), {0, 0, kBad, 0, 1, 0}));
    EXPECT_TRUE(SameValues(Values(b.yb), {1, 1, 1}));
    // Infinite elements have no bin either: they share NaN's.
    b = Bin(Col<double>({kInf, 1, -kInf, kNaN}), Col<double>({1}), Col<double>({0}), nullptr);
    EXPECT_TRUE(SameValues(Values(b.xb), {kBad, 1, kBad, kBad}));
    EXPECT_TRUE(SameValues(Values(b.yb), {3, 1, 0, 0}));
    EXPECT_FALSE(globalError.isSet);
}

// The widest bins a 32-bit index holds beside the mark of the elements
// without a bin: -(2^31 - 1) and 2^31 - 1 (the quotients are exact doubles).
TEST_F(Binning, BinsReachTheThirtyTwoBitRangeLessTheMark) {
    const Binned b = Bin(Col<double>({2147483647.5, -2147483647.0, 0.5}), Col<double>({1}),
                         Col<double>({0}), nullptr);
    EXPECT_FALSE(globalError.isSet);
    EXPECT_TRUE(SameValues(Values(b.xb), {2147483647, -2147483647, 0}));
    EXPECT_TRUE(SameValues(Values(b.yb), {1, 1, 1}));
}

// Random data on three layers of x (delta, origin and y single-layer),
// many repeated bins: bins, counts and sums bit for bit as the plain scan.
TEST_F(Binning, EqualsPlainScanOverEarlierRows) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-3, 3);
    const zbllong n = 200, p = 2, q = 2, L = 3;
    std::vector<double> xv(n * p * L), yv(n * q);
    for (double& v : xv) v = u(gen);
    for (double& v : yv) v = u(gen);
    const std::vector<double> delta{0.7, 1.3}, origin{0.1, -0.2};
    const ZblNumber<double> x = Make<double>(Ext{n, p, L, 1, 1, 1, 1, 1}, xv);
    const ZblNumber<double> y = Make<double>(Ext{n, q, 1, 1, 1, 1, 1, 1}, yv);
    const Binned b = Bin(x, Col<double>(delta), Col<double>(origin), &y);
    ASSERT_FALSE(globalError.isSet);
    std::vector<zbllong> wb(n * p * L);
    std::vector<double> wy(n * (1 + q) * L, 0.0);
    for (zbllong l = 0; l < L; ++l) {
        zbllong* bl = wb.data() + l * n * p;
        double* sl = wy.data() + l * n * (1 + q);
        for (zbllong i = 0; i < n; ++i)
            for (zbllong j = 0; j < p; ++j)
                bl[i + n * j] = static_cast<zbllong>(
                    std::floor((xv[l * n * p + i + n * j] - origin[j]) / delta[j]));
        for (zbllong i = 0; i < n; ++i) {
            zbllong m = 0;
            for (; m < i; ++m) {
                bool same = true;
                for (zbllong j = 0; j < p; ++j) same = same && bl[m + n * j] == bl[i + n * j];
                if (same) break;
            }
            if (m == i) {
                sl[i] = 1;
                for (zbllong k = 1; k <= q; ++k) sl[i + n * k] = yv[i + n * (k - 1)];
            } else {
                sl[m] += 1;
                for (zbllong k = 1; k <= q; ++k) sl[m + n * k] += yv[i + n * (k - 1)];
            }
        }
    }
    EXPECT_EQ(ExtOf(b.xb), (Ext{n, p, L, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(b.xb), wb));
    EXPECT_TRUE(SameValues(Values(b.yb), wy));
}

TEST_F(Binning, ErrorsLeaveTheOutputsAlone) {
    const ZblNumber<double> x = Make<double>(Ext{2, 2, 2, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8});
    const ZblNumber<double> d2 = Col<double>({1, 1}), o2 = Col<double>({0, 0});
    const ZblNumber<double> y2 = Make<double>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {1, 2, 3, 4});
    const ZblNumber<double> y3 = Col<double>({1, 2, 3});
    struct Case {
        ZblNumber<double> delta, origin;
        const ZblNumber<double>* y;
        zbllong code;
        const char* text;
    };
    const Case cases[] = {
        {Make<double>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {1, 1}), o2, nullptr, 3,
         "bindata : cols(x) <> rows(delta)"},
        {Make<double>(Ext{2, 2, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1}), o2, nullptr, 3,
         "bindata : cols(delta) <> 1"},
        {d2, Col<double>({0}), nullptr, 3, "bindata : cols(x) <> rows(origin)"},
        {d2, Make<double>(Ext{2, 2, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0}), nullptr, 3,
         "bindata : cols(origin) <> 1"},
        {d2, o2, &y3, 3, "bindata : rows(x) <> rows(y)"},
        {Make<double>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1}), o2, nullptr, 3,
         "bindata : layer(delta) <> 1"},
        {d2, o2, &y2, 3, "bindata : layer(y) <> 1"},
        {Col<double>({1, 0}), o2, nullptr, 10, "bindata : Expected postive delta"},
        {Col<double>({-1, 1}), o2, nullptr, 10, "bindata : Expected postive delta"},
        // A NaN or infinite width or origin would put every row
        // in one bin; bins beyond 32 bits would join the rows that have none
        // (x holds 1 to 8, 1 first: 3 / 1e-9 and (1 - -3e9) / 1 pass 2^31 - 1, and
        // 1 - 2147483649 is -2^31, the mark itself).
        {Col<double>({1, kNaN}), o2, nullptr, 10, "bindata : Expected postive delta"},
        {Col<double>({kInf, 1}), o2, nullptr, 10, "bindata : Expected postive delta"},
        {d2, Col<double>({0, kNaN}), nullptr, 10, "bindata : Expected finite origin"},
        {d2, Col<double>({-kInf, 0}), nullptr, 10, "bindata : Expected finite origin"},
        {Col<double>({1, 1e-9}), o2, nullptr, 10, "bindata : bin out of range"},
        {d2, Col<double>({-3e9, 0}), nullptr, 10, "bindata : bin out of range"},
        {d2, Col<double>({2147483649.0, 0}), nullptr, 10, "bindata : bin out of range"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        ZblNumber<zbllong> xb = Col<zbllong>({7});
        ZblNumber<double> yb = Col<double>({8});
        x.bindata(c.delta, c.origin, c.y, &xb, &yb);
        EXPECT_EQ(globalError.code, c.code) << c.text;
        EXPECT_TRUE(TextHas(c.text)) << c.text;
        EXPECT_TRUE(SameValues(Values(xb), {7}));
        EXPECT_TRUE(SameValues(Values(yb), {8}));
    }
}

// ---- convolution -------------------------------------------------------------

struct Conv {
    ZblNumber<zbllong> xc, flags;
    ZblNumber<double> yc;
};

Conv Convolve(const ZblNumber<double>& y, const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& wx,
              const ZblNumber<double>& wy, zbllong sym) {
    Conv c;
    const ZblNumber<zbllong> s = Col<zbllong>({sym});
    y.conv(x, wx, wy, &s, &c.xc, &c.yc, &c.flags);
    return c;
}

TEST_F(Warping, CasesWorkedByHand) {
    struct Case {
        std::vector<zbllong> x;
        std::vector<double> y;
        std::vector<zbllong> wx;
        std::vector<double> wy;
        zbllong sym;
        std::vector<zbllong> grid;
        std::vector<double> yc;
        std::vector<zbllong> flags;
    };
    const Case cases[] = {
        {{0, 2}, {1, 1}, {0, 1}, {0.5, 0.25}, 0, {0, 1, 2}, {0.5, 0.5, 0.5}, {1, 0, 1}},
        {{0, 2}, {1, 1}, {0, 1}, {0.5, 0.25}, 1, {0, 1, 2}, {0.5, 0.0, 0.5}, {1, 0, 1}},
        {{0, 1, 2}, {1, 1, 1}, {0, 1}, {1, 0.5}, 0, {0, 1, 2}, {1.5, 2, 1.5}, {1, 1, 1}},
        {{0, 1, 2}, {1, 1, 1}, {0, 1}, {1, 0.5}, 1, {0, 1, 2}, {0.5, 1, 1.5}, {1, 1, 1}},
        // A zero row of y takes no part and sets no flag, but widens the grid.
        {{5, 3}, {2, 0}, {0}, {1}, 0, {3, 4, 5}, {0, 0, 2}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Conv r = Convolve(Col<double>(c.y), Col<zbllong>(c.x), Col<zbllong>(c.wx),
                                Col<double>(c.wy), c.sym);
        EXPECT_TRUE(SameValues(Values(r.xc), c.grid));
        EXPECT_TRUE(SameValues(Values(r.yc), c.yc));
        EXPECT_TRUE(SameValues(Values(r.flags), c.flags));
    }
    // Two columns: the offset (0, 1) is used as (0, 1) and (0, -1) only
    // (mirroring the zero offset too would count cell (0, 1) twice more).
    const Conv r =
        Convolve(Col<double>({1, 1}), Make<zbllong>(Ext{2, 2, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 2}),
                 Make<zbllong>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 1}), Col<double>({1}), 0);
    EXPECT_TRUE(SameValues(Values(r.xc), {0, 0, 0, 0, 1, 2}));
    EXPECT_TRUE(SameValues(Values(r.yc), {0, 2, 0}));
    EXPECT_TRUE(SameValues(Values(r.flags), {0, 1, 0}));
    EXPECT_FALSE(globalError.isSet);
}

// Two columns, two columns of y, random bins, a 3-row kernel, every sym:
// each cell equals the direct sum over data rows, kernel rows and mirror
// images that land on it.
TEST_F(Warping, EqualsDirectKernelSumPerCell) {
    std::mt19937 gen(9);
    const zbllong n = 30, p = 2, q = 2, m = 3;
    std::vector<zbllong> xv(n * p);
    std::vector<double> yv(n * q);
    for (zbllong& v : xv) v = static_cast<zbllong>(gen() % 6) - 2;
    for (zbllong i = 0; i < n; ++i)
        for (zbllong c = 0; c < q; ++c)
            yv[i + n * c] = i % 4 == 0 ? 0 : static_cast<double>(gen() % 5);
    const std::vector<zbllong> wxv{0, 1, 2, 0, 0, 1};  // rows (0,0), (1,0), (2,1)
    const std::vector<double> wyv{0.5, 0.25, 0.125};
    const ZblNumber<zbllong> x = Make<zbllong>(Ext{n, p, 1, 1, 1, 1, 1, 1}, xv);
    const ZblNumber<double> y = Make<double>(Ext{n, q, 1, 1, 1, 1, 1, 1}, yv);
    const ZblNumber<zbllong> wx = Make<zbllong>(Ext{m, p, 1, 1, 1, 1, 1, 1}, wxv);
    for (zbllong sym = 0; sym < 4; ++sym) {
        const Conv r = Convolve(y, x, wx, Col<double>(wyv), sym);
        ASSERT_FALSE(globalError.isSet);
        const zbllong lo0 = *std::min_element(xv.begin(), xv.begin() + n);
        const zbllong hi0 = *std::max_element(xv.begin(), xv.begin() + n);
        const zbllong lo1 = *std::min_element(xv.begin() + n, xv.end());
        const zbllong hi1 = *std::max_element(xv.begin() + n, xv.end());
        const zbllong e0 = hi0 - lo0 + 1, e1 = hi1 - lo1 + 1, G = e0 * e1;
        ASSERT_EQ(ExtOf(r.yc), (Ext{G, q, 1, 1, 1, 1, 1, 1}));
        for (zbllong cell = 0; cell < G; ++cell) {
            const zbllong t0 = lo0 + cell % e0, t1 = lo1 + cell / e0;
            EXPECT_EQ(r.xc[cell], t0);
            EXPECT_EQ(r.xc[cell + G], t1);
            for (zbllong c = 0; c < q; ++c) {
                double want = 0;
                bool flag = false;
                for (zbllong i = 0; i < n; ++i) {
                    if (yv[i] == 0 && yv[i + n] == 0) continue;
                    for (zbllong k = 0; k < m; ++k)
                        for (int s0 : {1, -1})
                            for (int s1 : {1, -1}) {
                                const zbllong o0 = wxv[k], o1 = wxv[k + m];
                                if ((o0 == 0 && s0 < 0) || (o1 == 0 && s1 < 0)) continue;
                                if (xv[i] + s0 * o0 != t0 || xv[i + n] + s1 * o1 != t1) continue;
                                double sign = 1;
                                if (s0 < 0 && (sym & 1)) sign = -sign;
                                if (s1 < 0 && (sym & 2)) sign = -sign;
                                want += sign * yv[i + n * c] * wyv[k];
                                flag = flag || (k == 0 && s0 > 0 && s1 > 0);
                            }
                }
                EXPECT_EQ(r.yc[cell + G * c], want) << "sym " << sym << " cell " << cell;
                EXPECT_EQ(r.flags[cell], flag ? 1 : 0);
            }
        }
    }
}

TEST_F(Warping, LayersShareTheWidestGrid) {
    // Column ranges 5 (0..4) and 3 (10..12): the narrower grid starts one
    // below its minimum, the odd point above.
    const ZblNumber<zbllong> x = Make<zbllong>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {0, 4, 10, 12});
    const Conv r = Convolve(Col<double>({1, 1}), x, Col<zbllong>({0}), Col<double>({1}), 0);
    EXPECT_EQ(ExtOf(r.xc), (Ext{5, 1, 2, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(r.xc), {0, 1, 2, 3, 4, 9, 10, 11, 12, 13}));
    EXPECT_TRUE(SameValues(Values(r.yc), {1, 0, 0, 0, 1, 0, 1, 0, 1, 0}));
    // wy with two columns: only the first is read.
    const Conv w = Convolve(Col<double>({1}), Col<zbllong>({0}), Col<zbllong>({0}),
                            Make<double>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {2, 5}), 0);
    EXPECT_TRUE(SameValues(Values(w.yc), {2}));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Warping, ErrorsLeaveTheOutputsAlone) {
    const ZblNumber<zbllong> x = Col<zbllong>({0, 1});
    const ZblNumber<double> y = Col<double>({1, 1});
    const ZblNumber<zbllong> wx = Col<zbllong>({0});
    const ZblNumber<double> wy = Col<double>({1});
    const ZblNumber<zbllong> sym = Col<zbllong>({0});
    const ZblNumber<zbllong> sym2 = Make<zbllong>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 0});
    const ZblNumber<zbllong> x2l = Make<zbllong>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {0, 1, 0, 1});
    const ZblNumber<double> y3l = Make<double>(Ext{2, 1, 3, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
    const ZblNumber<zbllong> wide = Col<zbllong>({kBad, 5});
    struct Case {
        const ZblNumber<double>* y;
        const ZblNumber<zbllong>* x;
        const ZblNumber<zbllong>* wx;
        const ZblNumber<double>* wy;
        const ZblNumber<zbllong>* sym;
        zbllong code;
        const char* text;
    };
    const ZblNumber<double> y1 = Col<double>({1});
    const ZblNumber<zbllong> wx2 = Make<zbllong>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 0});
    const ZblNumber<double> wy2 = Col<double>({1, 1});
    const Case cases[] = {
        {&y1, &x, &wx, &wy, &sym, 3, "conv : rows(x) <> rows(y)"},
        {&y, &x, &wx2, &wy, &sym, 3, "conv : cols(x) <> cols(wx)"},
        {&y, &x, &wx, &wy2, &sym, 3, "conv : rows(wx) <> rows(wy)"},
        {&y, &x, &wx, &wy, &sym2, 3, "conv : scalar(sym) expected"},
        {&y, &x, &wx, &wy, nullptr, 3, "conv : scalar(sym) expected"},
        {&y3l, &x2l, &wx, &wy, &sym, 3, "conv : layer(y)"},
        // The invalid bin of a NaN next to ordinary bins: a range too wide.
        {&y, &wide, &wx, &wy, &sym, 10, "conv : size(x) < 0"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        ZblNumber<zbllong> xc = Col<zbllong>({7}), fl = Col<zbllong>({9});
        ZblNumber<double> yc = Col<double>({8});
        c.y->conv(*c.x, *c.wx, *c.wy, c.sym, &xc, &yc, &fl);
        EXPECT_EQ(globalError.code, c.code) << c.text;
        EXPECT_TRUE(TextHas(c.text)) << c.text;
        EXPECT_TRUE(SameValues(Values(xc), {7}));
        EXPECT_TRUE(SameValues(Values(yc), {8}));
        EXPECT_TRUE(SameValues(Values(fl), {9}));
    }
    // A grid beyond the element limit is refused before anything is
    // allocated: bins 0 and 2^30 in one column, y of four columns.
    globalError.Clear();
    ZblNumber<zbllong> xc, fl;
    ZblNumber<double> yc;
    const ZblNumber<double> y4 =
        Make<double>(Ext{2, 4, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1});
    y4.conv(Col<zbllong>({0, 1 << 30}), wx, wy, &sym, &xc, &yc, &fl);
    EXPECT_TRUE(TextHas("conv : size(x) too large"));
}

}  // namespace
