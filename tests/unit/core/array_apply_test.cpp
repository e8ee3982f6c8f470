// Element-wise application with broadcasting (tfunctt, ifunctt, tfunct,
// tfunc), the element kernels, and the layer-wise frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "xarray.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Several tests expect globalError to be clear at their end, while EmptyOrHugeOperandsNeverDivide
// provokes code 2 on purpose; the clearing inherited from the base class keeps that error from
// reaching a later test.
class ArrayApply : public zbl_test::ErrorRecordTest {};

// Independent reference for broadcasting: every result offset is decomposed
// into coordinates by division, each coordinate is reduced modulo the
// operand's extent, and the operand offsets are rebuilt by multiplication.
std::vector<std::pair<std::int64_t, std::int64_t>> ReferencePairs(const ZblIndex& x,
                                                                  const ZblIndex& y) {
    // All eight dimensions are walked whatever the rank in use. Every extent must be at least 1,
    // because the loops below take remainders by er, ex and ey; empty operands are therefore
    // tested without this reference.
    std::int64_t ex[8], ey[8], er[8], n = 1;
    for (unsigned d = 0; d < 8; ++d) {
        ex[d] = x(d);
        ey[d] = y(d);
        er[d] = std::max(ex[d], ey[d]);
        n *= er[d];
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (std::int64_t k = 0; k < n; ++k) {
        // sx and sy are the running strides of each operand, so the first dimension varies
        // fastest. For shapes 3 x 1 and 1 x 4, k = 5 gives the coordinates 2 and 1: ox = 2 % 3 = 2
        // and oy = (1 % 4) * 1 = 1, so the pair is (2, 1).
        std::int64_t rest = k, ox = 0, oy = 0, sx = 1, sy = 1;
        for (int d = 0; d < 8; ++d) {
            const std::int64_t c = rest % er[d];
            rest /= er[d];
            ox += (c % ex[d]) * sx;
            oy += (c % ey[d]) * sy;
            sx *= ex[d];
            sy *= ey[d];
        }
        pairs.emplace_back(ox, oy);
    }
    return pairs;
}

// Element i holds start + i in storage order, so a value read back tells the offset it came from.
// The tests below derive their expected values from this.
ZblArray<double> Numbered(const ZblIndex& shape, double start) {
    ZblArray<double> a(shape);
    for (zbllong i = 0; i < a.size(); ++i) a[i] = start + i;
    return a;
}

struct BroadcastCase {
    const char* name;
    ZblIndex x, y;
};

// Each result extent is the larger of the two, and the shorter operand repeats, even where its
// extent does not divide the larger: rows 3 against 2 read the second operand's rows 0, 1, 0. A
// new entry needs extents of at least 1, as ReferencePairs divides by them.
const BroadcastCase kBroadcast[] = {
    {"equal", ZblIndex(2, 3), ZblIndex(2, 3)},
    {"scalar left", ZblIndex(1), ZblIndex(2, 3)},
    {"scalar right", ZblIndex(2, 3), ZblIndex(1)},
    {"row against matrix", ZblIndex(4, 5), ZblIndex(1, 5)},
    {"matrix against row", ZblIndex(1, 5), ZblIndex(4, 5)},
    {"column against matrix", ZblIndex(4, 5), ZblIndex(4, 1)},
    {"column with row", ZblIndex(3, 1), ZblIndex(1, 4)},
    {"cyclic rows 3 vs 2", ZblIndex(3, 2), ZblIndex(2, 2)},
    {"cyclic column 2 vs 3", ZblIndex(2), ZblIndex(3)},
    {"cyclic both dims", ZblIndex(5, 3), ZblIndex(2, 2)},
    {"matrix over layers", ZblIndex(2, 3), ZblIndex(2, 3, 2)},
    {"eight dims conformable", ZblIndex(2, 1, 2, 1, 2, 1, 2, 2), ZblIndex(1, 3, 1, 2, 1, 2, 1, 2)},
    {"eight dims cyclic", ZblIndex(3, 2, 1, 1, 1, 1, 1, 2), ZblIndex(2, 2, 2, 1, 1, 1, 3, 3)},
    {"high dims only", ZblIndex(1, 1, 1, 1, 1, 1, 1, 3), ZblIndex(1, 1, 1, 1, 1, 1, 2, 1)},
};

}  // namespace

TEST_F(ArrayApply, TfuncttMatchesReferenceBroadcast) {
    for (const BroadcastCase& c : kBroadcast) {
        SCOPED_TRACE(c.name);
        const ZblArray<double> x = Numbered(c.x, 1);
        // The second operand starts at 1001 and stays well below 10000, so a * 10000 - b differs
        // for every pair of offsets. All values are whole numbers that a double holds exactly,
        // which allows comparing with ==.
        const ZblArray<double> y = Numbered(c.y, 1001);
        const auto pairs = ReferencePairs(c.x, c.y);
        // A failing ASSERT leaves only this lambda, so the test goes on to the next form or case;
        // the SCOPED_TRACE name tells which case failed.
        auto check = [&](const ZblArray<double>& r) {
            ASSERT_TRUE(r.getdim() == c.x.maxindex(c.y));
            ASSERT_EQ(static_cast<size_t>(r.size()), pairs.size());
            for (size_t k = 0; k < pairs.size(); ++k) {
                // The formula is not symmetric, so swapped operands show at once: the first
                // element is 1 * 10000 - 1001 = 8999, while the swapped order would give 1001 *
                // 10000 - 1.
                const double want = x[pairs[k].first] * 10000 - y[pairs[k].second];
                ASSERT_EQ(r[static_cast<zbllong>(k)], want) << "offset " << k;
            }
        };
        // Function pointer and inlined callable give the same result; the
        // left operand's element always comes first.
        check(x.tfunctt(
            y, +[](double a, double b) { return a * 10000 - b; }));
        check(x.tfunctt(y, [](double a, double b) { return a * 10000 - b; }));
        EXPECT_EQ(globalError.isSet, 0);
        EXPECT_EQ(globalWarning.isSet, 0);  // the frame itself never warns
    }
}

TEST_F(ArrayApply, IfuncttComparesOverTheBroadcastShape) {
    for (const BroadcastCase& c : kBroadcast) {
        SCOPED_TRACE(c.name);
        // Values that make < true and false in a pattern of both operands.
        ZblArray<double> x(c.x), y(c.y);
        // The left values cycle through 0, 2, 4, 1, 3 and the right ones through 0, 3, 2, 1. The
        // different periods 5 and 4 keep the comparison from following one operand alone.
        for (zbllong i = 0; i < x.size(); ++i) x[i] = (i * 7) % 5;
        for (zbllong i = 0; i < y.size(); ++i) y[i] = (i * 3) % 4;
        const auto pairs = ReferencePairs(c.x, c.y);
        const ZblArray<zbllong> r =
            x.ifunctt(y, [](double a, double b) -> zbllong { return a < b; });
        ASSERT_TRUE(r.getdim() == c.x.maxindex(c.y));
        for (size_t k = 0; k < pairs.size(); ++k)
            ASSERT_EQ(r[static_cast<zbllong>(k)], x[pairs[k].first] < y[pairs[k].second] ? 1 : 0);
    }
    // The integer kernels through function pointers.
    ZblArray<zbllong> a(3), b(1, 2);
    // A column of 3 against a row of 2 gives 3 x 2 results. They are stored column by column, so
    // the first three values compare with b[0] = 2 and the last three with b[1] = 3.
    a[0] = 1, a[1] = 2, a[2] = 3;
    b[0] = 2, b[1] = 3;
    // The kernel le is the strict comparison: 2 against 2 gives 0 here and 1 with leq below, which
    // is the only difference between the two in the first column.
    const ZblArray<zbllong> lt = a.ifunctt(b, le);
    const ZblArray<zbllong> le_ = a.ifunctt(b, leq);
    const ZblArray<zbllong> ne = a.ifunctt(b, neq);
    EXPECT_EQ(std::vector<zbllong>(lt.getptr(), lt.getptr() + 6),
              (std::vector<zbllong>{1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(std::vector<zbllong>(le_.getptr(), le_.getptr() + 6),
              (std::vector<zbllong>{1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(std::vector<zbllong>(ne.getptr(), ne.getptr() + 6),
              (std::vector<zbllong>{1, 0, 1, 1, 1, 0}));
}

TEST_F(ArrayApply, TextOperandsKeepReferenceCounts) {
    zblstring apple("apply apple"), pear("apply pear"), plum("apply plum");
    ZblArray<zblstring> x(2, 3), y(3);
    for (zbllong i = 0; i < 6; ++i) x[i] = (i % 2) ? apple : pear;
    y[0] = apple;
    y[1] = pear;
    y[2] = plum;
    // The counts are taken after both arrays are filled, so the references held by the elements
    // are part of the baseline. Any difference after the call is then a copy that was not
    // released, or one released twice.
    const zblulong a0 = zorbelbase.links(apple.handle()), p0 = zorbelbase.links(pear.handle());
    // Plain function pointer: each call gets its own copies of both texts.
    const ZblArray<zbllong> eq = x.ifunctt(
        y, +[](zblstring a, zblstring b) -> zbllong { return a == b; });
    EXPECT_EQ(zorbelbase.links(apple.handle()), a0);
    EXPECT_EQ(zorbelbase.links(pear.handle()), p0);
    // (i, j) compares x(i, j) with y(i mod 3) and the result is 3 x 3 (x cycles rows).
    ASSERT_TRUE(eq.getdim() == ZblIndex(3, 3));
    for (zbllong j = 0; j < 3; ++j)
        for (zbllong i = 0; i < 3; ++i) EXPECT_EQ(eq(i, j), x(i % 2, j) == y(i) ? 1 : 0);
    // A text kernel: the result holds one reference per element.
    const ZblArray<zblstring> picked = x.tfunctt(
        y, +[](zblstring a, zblstring b) { return a == b ? a : b; });
    // The expected count is the local variable, the element y[2] and the result's own elements.
    // Row 2 of each of the three result columns takes plum from y, so holders is 3 and the count
    // is 1 + 1 + 3 = 5.
    zbllong holders = 0;
    for (zbllong i = 0; i < picked.size(); ++i) holders += picked[i] == plum ? 1 : 0;
    EXPECT_EQ(zorbelbase.links(plum.handle()), 1u + 1u + static_cast<zblulong>(holders));
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArrayApply, EmptyOrHugeOperandsNeverDivide) {
    // An operand without a block gives a result of the broadcast shape
    // without a block; no kernel runs.
    int calls = 0;
    // The kernel counts its calls through a captured reference, so calls staying 0 proves that no
    // element was visited, which a null result pointer alone would not show.
    auto count = [&calls](double a, double b) {
        ++calls;
        return a + b;
    };
    ZblArray<double> none;
    // setdim changes the shape only and allocates nothing, so this operand has a zero extent and
    // no block.
    none.setdim(ZblIndex(3, 0));
    const ZblArray<double> full = Numbered(ZblIndex(3, 2), 0);
    const ZblArray<double>* operands[] = {&none, &full};
    // The operand without elements is paired with itself and with a full one, on either side,
    // since a remainder by its zero extent could arise from both positions.
    for (const ZblArray<double>* pair : operands) {
        const ZblArray<double> r1 = pair->tfunctt(none, count);
        const ZblArray<double> r2 = none.tfunctt(*pair, count);
        EXPECT_EQ(r1.getptr(), nullptr);
        EXPECT_EQ(r2.getptr(), nullptr);
    }
    // The shape counts one element here although there is no block, so looking for a zero extent
    // would not be enough: the missing block itself has to stop the kernel.
    const ZblArray<double> blockless;  // 1 x 1 without a block
    EXPECT_EQ(full.tfunctt(blockless, count).getptr(), nullptr);
    EXPECT_EQ(blockless.ifunctt(full, [](double, double) -> zbllong { return 1; }).getptr(),
              nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(globalError.isSet, 0);

    // A broadcast shape beyond the 32-bit limit is refused before allocation.
    const ZblArray<double> col(65536), row(1, 65536);
    // Each operand has only 65536 elements, but the broadcast result would have 65536 * 65536 =
    // 2^32. The limit therefore has to be checked on the result's shape, not on the operands.
    const ZblArray<double> big = col.tfunctt(row, count);
    EXPECT_EQ(big.getptr(), nullptr);
    EXPECT_EQ(globalError.code, 2);
    EXPECT_EQ(calls, 0);
}

TEST_F(ArrayApply, ElementKernels) {
    struct IntCase {
        zbllong a, b, plus, minus, mult, modu;
    };
    // The remainder takes the sign of the dividend: -7 by 3 gives -1 and 7 by -3 gives 1. The rows
    // with INT32_MIN and INT32_MAX fix wrapping to 32 bits, for example INT32_MIN + -1 =
    // INT32_MAX.
    const IntCase ints[] = {
        {-7, 3, -4, -10, -21, -1},
        {7, -3, 4, 10, -21, 1},
        {7, 3, 10, 4, 21, 1},
        {5, 0, 5, 5, 0, 0},                                       // modu by 0 gives 0
        {INT32_MIN, -1, INT32_MAX, INT32_MIN + 1, INT32_MIN, 0},  // no trap
        {INT32_MAX, 1, INT32_MIN, INT32_MAX - 1, INT32_MAX, 0},   // wraps
        {65536, 65536, 131072, 0, 0, 0},                          // low 32 bits of 2^32
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(plus(c.a, c.b), c.plus) << c.a << " " << c.b;
        EXPECT_EQ(minus(c.a, c.b), c.minus) << c.a << " " << c.b;
        EXPECT_EQ(mult(c.a, c.b), c.mult) << c.a << " " << c.b;
        EXPECT_EQ(modu(c.a, c.b), c.modu) << c.a << " " << c.b;
    }
    EXPECT_EQ(le(2, 2), 0);
    EXPECT_EQ(leq(2, 2), 1);
    EXPECT_EQ(le(1, 2), 1);
    EXPECT_EQ(neq(2, 2), 0);
    EXPECT_EQ(neq(-2, 2), 1);

    // signbit is needed because -0.0 == 0.0 holds. Negation must flip the sign of zero, which
    // computing 0.0 - x would not do.
    EXPECT_TRUE(std::signbit(minus(0.0)));
    EXPECT_TRUE(std::isnan(minus(NAN)));
    EXPECT_EQ(minus(2.5), -2.5);
    // lognot gives 1 for zeros of both signs and 0 for everything else, NaN included.
    const double in[] = {0.0, -0.0, 5.0, NAN, -INFINITY};
    const double out[] = {1.0, 1.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lognot(in[i]), out[i]) << in[i];
    EXPECT_EQ(plus(0.1, 0.2), 0.1 + 0.2);
    EXPECT_EQ(mult(3.0, -2.0), -6.0);
}

TEST_F(ArrayApply, UnaryGeneratorAndAccumulatorFrames) {
    ZblArray<double> x = Numbered(ZblIndex(2, 2), 0);
    x[0] = 0.0;
    // This form writes the results back into x and also returns them as an array with a block of
    // its own, so both are checked, and the pointers are compared.
    const ZblArray<double> r = x.tfunct(0, minus);
    for (zbllong i = 0; i < 4; ++i) {
        EXPECT_EQ(x[i], -static_cast<double>(i));
        EXPECT_EQ(r[i], x[i]);
    }
    EXPECT_TRUE(std::signbit(x[0]));
    EXPECT_NE(r.getptr(), x.getptr());

    // The generator runs count times in storage order.
    static int next;
    // The generator is passed as a plain function pointer and cannot capture, so its counter is
    // static. Six elements take the values 10 to 15 and leave next at 16, which the last check of
    // this test relies on.
    next = 10;
    ZblArray<double> g(3, 2);
    g.tfunc(+[]() { return static_cast<double>(next++); });
    EXPECT_EQ(next, 16);
    for (zbllong i = 0; i < 6; ++i) EXPECT_EQ(g[i], 10.0 + i);

    // Cumulative sum through the accumulator form.
    ZblArray<double> c = Numbered(ZblIndex(5), 1);
    // The accumulator carries over from one element to the next, so the result depends on the
    // order of the calls: from 100, the values 1 to 5 give 101, 103, 106, 110 and 115, and acc
    // keeps the last sum.
    double acc = 100.0;
    const ZblArray<double> cs = c.tfunct(
        c,
        +[](double v, double* s) {
            *s += v;
            return *s;
        },
        &acc);
    EXPECT_EQ(acc, 115.0);
    const double want[] = {101, 103, 106, 110, 115};
    for (zbllong i = 0; i < 5; ++i) {
        EXPECT_EQ(c[i], want[i]);
        EXPECT_EQ(cs[i], want[i]);
    }
    // Nothing runs on an array without elements.
    ZblArray<double> none;
    none.tfunc(+[]() { return static_cast<double>(next++); });
    none.transform([](double v) { return v + 1; });
    EXPECT_EQ(next, 16);
}

// ---- layer frames --------------------------------------------------------------

namespace {

// One record per kernel call. Offsets are counted in elements from the start of the array, so the
// tests can check which block a frame passed without keeping raw pointers.
struct Call {
    std::int64_t offset;
    zbllong rows, cols;
    std::int64_t aux;  // frame-specific second offset
};
// The kernels are captureless lambdas turned into function pointers, so they can reach their log
// only through variables of namespace scope. The log outlives a test: clear it before each frame
// whose calls are counted.
std::vector<Call> calls;
// Must point to the block of the very array the frame walks, and be set again for every new array;
// subtracting pointers into different blocks has no meaning.
const double* base = nullptr;
const zbllong* lbase = nullptr;

}  // namespace

TEST_F(ArrayApply, ColumnAndLayerFramesWalkInOffsetOrder) {
    ZblArray<double> x = Numbered(ZblIndex(3, 2, 2), 0);
    base = x.getptr();
    calls.clear();
    // The kernel gets x's own columns, as the offsets from base show, and changes them in place.
    // The shape 3 x 2 x 2 has 2 * 2 = 4 columns, which start at 0, 3, 6 and 9.
    const ZblArray<double> r = x.layernn(+[](double* col, zbllong rows) {
        calls.push_back({col - base, rows, 0, 0});
        for (zbllong i = 0; i < rows; ++i) col[i] *= 2;
    });
    // An ASSERT rather than an EXPECT, because the loop below indexes calls and would read beyond
    // a shorter log.
    ASSERT_EQ(calls.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(calls[k].offset, 3 * k);
        EXPECT_EQ(calls[k].rows, 3);
    }
    EXPECT_EQ(x[11], 22.0);
    EXPECT_EQ(r[11], 22.0);

    calls.clear();
    ZblArray<double> m = Numbered(ZblIndex(3, 3), 0);
    base = m.getptr();
    m.layernpnp(+[](double* l, zbllong rows, zbllong cols) {
        calls.push_back({l - base, rows, cols, 0});
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rows, 3);
    EXPECT_EQ(calls[0].cols, 3);
}

TEST_F(ArrayApply, LayerValuesFollowLayerOrder) {
    // Four layers of 3 x 3; element k of the result is the sum of layer k,
    // that is the layer with dimension-2 coordinate k % 2 and dimension-3
    // coordinate k / 2.
    const ZblArray<double> x = Numbered(ZblIndex(3, 3, 2, 2), 1);
    // The kernel writes one value per layer through v. Layer 0 holds 1 to 9 and sums to 45, layer
    // 1 holds 10 to 18 and sums to 126.
    const ZblArray<double> sums =
        x.layernpnp1(+[](double* l, zbllong rows, zbllong cols, double* v) {
            *v = 0;
            for (zbllong i = 0; i < rows * cols; ++i) *v += l[i];
        });
    ASSERT_TRUE(sums.getdim() == ZblIndex(4));
    for (zbllong k = 0; k < 4; ++k) {
        double want = 0;
        for (zbllong i = 0; i < 3; ++i)
            for (zbllong j = 0; j < 3; ++j) want += x(ZblIndex(i, j, k % 2, k / 2, 0, 0, 0, 0));
        EXPECT_EQ(sums[k], want) << k;
    }
    // One layer gives a single value.
    const ZblArray<double> one =
        Numbered(ZblIndex(2, 2), 1).layernpnp1(+[](double* l, zbllong, zbllong, double* v) {
            *v = l[0] * l[3] - l[1] * l[2];
        });
    ASSERT_TRUE(one.getdim() == ZblIndex(1));
    EXPECT_EQ(one[0], 1.0 * 4 - 2 * 3);
}

TEST_F(ArrayApply, CompanionFramesPassMatchingBlocks) {
    // layernpnp2: the long array is passed at k * rows.
    ZblArray<double> x = Numbered(ZblIndex(4, 4, 3), 0);
    // Copies of x have its shape but blocks of their own, so the marks written through la and lb
    // show up in a and b at the layer starts 0, 16 and 32.
    ZblArray<double> a(x), b(x);
    ZblArray<zbllong> p(4, 1, 3);
    base = x.getptr();
    lbase = p.getptr();
    calls.clear();
    x.layernpnp2(
        +[](double* l, zbllong rows, zbllong cols, double* la, double* lb, zbllong* lp) {
            calls.push_back({l - base, rows, cols, lp - lbase});
            // The first key of layer k is the layer's first element, 16 * k. Finding it at p[4 *
            // k] shows that the layer and its part of p were passed in the same call.
            for (zbllong i = 0; i < rows; ++i) lp[i] = static_cast<zbllong>(l[0]) + i;
            la[0] = -1;
            lb[1] = -2;
        },
        a, b, p);
    ASSERT_EQ(calls.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[k].offset, 16 * k);
        EXPECT_EQ(calls[k].aux, 4 * k);
        EXPECT_EQ(p[4 * k], 16 * k);
        EXPECT_EQ(a[16 * k], -1.0);
        EXPECT_EQ(b[16 * k + 1], -2.0);
    }

    // layernpnp3: each parameter array walks its own layers.
    const ZblArray<double> y = Numbered(ZblIndex(5, 2, 3), 0);
    const ZblArray<double> q = Numbered(ZblIndex(1, 1, 3), 100);
    // The same q serves as both parameter arrays, and its layer k holds the single value 100 + k.
    // Each element of result layer k is thus 2 * (100 + k), for example 204 in the last layer. The
    // kernel writes to l, yet y must stay unchanged.
    const ZblArray<double> r = y.layernpnp3(
        +[](double* l, zbllong rows, zbllong cols, double* pa, zbllong ar, zbllong ac, double* pb,
            zbllong br, zbllong bc) {
            EXPECT_EQ(ar * ac * br * bc, 1);
            for (zbllong i = 0; i < rows * cols; ++i) l[i] = pa[0] + pb[0];
        },
        q, q);
    for (zbllong k = 0; k < 3; ++k)
        for (zbllong i = 0; i < 10; ++i) EXPECT_EQ(r[10 * k + i], 2 * (100.0 + k));
    EXPECT_EQ(y[0], 0.0);  // the operand is unchanged
}

TEST_F(ArrayApply, DistanceAndSortFrames) {
    const ZblArray<double> x = Numbered(ZblIndex(4, 3, 2), 0);
    calls.clear();
    base = x.getptr();
    const ZblArray<double> d = x.layernpnpdist(
        +[](double* l, zbllong rows, zbllong cols, double* out, const char* name) {
            calls.push_back({l - base, rows, cols, 0});
            EXPECT_STREQ(name, "euclid");
            // Only the layer's first column enters the distance. In layer 1 it starts at offset
            // 12, so d(3, 0, 1) is |15 - 12| = 3. The output is rows x rows per layer, not the
            // operand's shape.
            for (zbllong i = 0; i < rows; ++i)
                for (zbllong j = 0; j < rows; ++j) out[i + j * rows] = std::fabs(l[i] - l[j]);
        },
        "euclid");
    ASSERT_TRUE(d.getdim() == ZblIndex(4, 4, 2));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].offset, 12);
    EXPECT_EQ(d(3, 0, 1), 3.0);

    // Sort frame: layer k gets the m keys from (k * m) modulo the key count,
    // and the returned block replaces the layer.
    static std::vector<zbllong> firstKey;
    // The kernel returns a block it allocated with new[] and does not free it. It negates instead
    // of sorting, so the test sees which layers were replaced, while firstKey logs which keys each
    // layer got.
    auto kernel = +[](double* l, zbllong rows, zbllong cols, zbllong m, zbllong* keys) {
        firstKey.push_back(keys[0]);
        EXPECT_EQ(m, 3);
        double* out = new double[static_cast<size_t>(rows * cols)];
        for (zbllong i = 0; i < rows * cols; ++i) out[i] = -l[i];
        return out;
    };
    // keys1 has one set of three keys, so layer 1 starts at (1 * 3) % 3 = 0 and sees key 10 again.
    // keys2 has two sets, so layer 1 starts at 3 % 6 = 3 and sees key 23.
    ZblArray<zbllong> keys1(3), keys2(3, 1, 2);
    for (zbllong i = 0; i < 6; ++i) {
        if (i < 3) keys1[i] = 10 + i;
        keys2[i] = 20 + i;
    }
    ZblArray<double> s = Numbered(ZblIndex(3, 4, 2), 1);
    firstKey.clear();
    const ZblArray<double> sorted = s.layernpnpsort(kernel, keys1);
    EXPECT_EQ(firstKey, (std::vector<zbllong>{10, 10}));
    EXPECT_EQ(s[23], -24.0);
    EXPECT_EQ(sorted[0], -1.0);
    firstKey.clear();
    // The second run works on the layers the first one replaced, so the negation cancels out and
    // s[0] is 1 again.
    s.layernpnpsort(kernel, keys2);
    EXPECT_EQ(firstKey, (std::vector<zbllong>{20, 23}));
    EXPECT_EQ(s[0], 1.0);
}

TEST_F(ArrayApply, LayerFramesOnEmptyArraysCallNothing) {
    ZblArray<double> none;
    none.setdim(ZblIndex(0, 3));
    // The log may still hold calls from an earlier test. It is cleared once here and checked once
    // at the end, so a call by any of the frames in between fails the test.
    calls.clear();
    none.layernn(+[](double*, zbllong) { calls.push_back({}); });
    none.layernpnp(+[](double*, zbllong, zbllong) { calls.push_back({}); });
    const ZblArray<double> v =
        none.layernpnp1(+[](double*, zbllong, zbllong, double*) { calls.push_back({}); });
    EXPECT_EQ(v.getptr(), nullptr);
    const ZblArray<double> d = none.layernpnpdist(
        +[](double*, zbllong, zbllong, double*, const char*) { calls.push_back({}); }, "x");
    EXPECT_EQ(d.getptr(), nullptr);
    const ZblArray<double> c = none.layernpnp3(
        +[](double*, zbllong, zbllong, double*, zbllong, zbllong, double*, zbllong, zbllong) {
            calls.push_back({});
        },
        none, none);
    EXPECT_EQ(c.getptr(), nullptr);
    // A key array without elements sorts nothing.
    ZblArray<double> full(3, 2);
    ZblArray<zbllong> nokeys;
    nokeys.setdim(ZblIndex(0));
    // Here the array has elements and only the key array is empty. The key offset is taken modulo
    // the key count, so a count of 0 must end the frame before that step.
    full.layernpnpsort(
        +[](double*, zbllong, zbllong, zbllong, zbllong*) -> double* {
            calls.push_back({});
            return nullptr;
        },
        nokeys);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(globalError.isSet, 0);
}
