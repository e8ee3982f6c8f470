/*
 * Checks the index arithmetic for arrays of up to eight dimensions, and the position lists that
 * select from them, against values computed independently. Small oracle helpers derive offsets and
 * positions straight from plain extent arrays, and a table of shape pairs feeds both the
 * step-by-step walk and the broadcast loop. The remaining index tests use literal expectations for
 * strides, wrapping, degenerate shapes, joins and size limits. The size-limit test goes through
 * the shared globalError record, so it clears that record before the first case and after each
 * one. The selection tests at the end deal with ownership and out-of-range access.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "xindex.h"
#include "xselect.h"
#include "zblerror.h"

using namespace zbl;

namespace {

using Ext = std::array<zbllong, 8>;

// The constructor takes the extents in dimension order, so e[0] is the row count, which varies
// fastest in storage.
ZblIndex Make(const Ext& e) {
    return ZblIndex(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
}

// Reads back through operator(), so the tests compare what the class reports rather than its inner
// fields. It serves for positions too, since a position is also held in a ZblIndex.
Ext ExtentsOf(const ZblIndex& x) {
    Ext e;
    for (unsigned i = 0; i < 8; ++i) e[i] = x(i);
    return e;
}

// Column-major oracle, written by Horner's rule from the last dimension
// inwards: ((p7 * e6 + p6) * e5 + p5) ... * e0 + p0.
std::int64_t OracleOffset(const Ext& e, const Ext& p) {
    // For shape 3 x 4 and position (1, 2), the trailing dimensions contribute 0, then d = 1 gives
    // 0 * 4 + 2 = 2 and d = 0 gives 2 * 3 + 1 = 7. The sum is kept in 64 bits so that the oracle
    // has more room than the values it checks.
    std::int64_t off = 0;
    for (int d = 7; d >= 0; --d) off = off * e[d] + p[d];
    return off;
}

// Every position of shape e in storage order, by nested counting with the
// last dimension outermost.
void Enumerate(const Ext& e, int d, Ext& p, std::vector<Ext>& out) {
    // Below dimension 0 all eight coordinates are set, so p is one complete position.
    if (d < 0) {
        out.push_back(p);
        return;
    }
    // An extent of 0 or less runs no iteration, so such a shape yields an empty list.
    for (zbllong i = 0; i < e[d]; ++i) {
        p[d] = i;
        Enumerate(e, d - 1, p, out);
    }
    // Puts the coordinate back to zero, so p leaves the call as it entered it.
    p[d] = 0;
}

// Starting the recursion at dimension 7 makes dimension 0 the innermost loop. The list index of a
// position is therefore its storage offset, which the walk test relies on.
std::vector<Ext> AllPositions(const Ext& e) {
    std::vector<Ext> out;
    Ext p{};
    Enumerate(e, 7, p, out);
    return out;
}

// Offset in operand shape a of the element used at result position p:
// every coordinate taken modulo the operand's extent.
std::int64_t OracleOperand(const Ext& a, const Ext& p) {
    // Extents must not be 0 here because of the %; the table below has none. For the row shape 1 x
    // 3 at result position (1, 2), q becomes (0, 2) and the offset is 2 * 1 + 0 = 2.
    Ext q;
    for (int d = 0; d < 8; ++d) q[d] = p[d] % a[d];
    return OracleOffset(a, q);
}

// The flag is the answer expected from isconf in both directions. Offsets are checked for pairs
// marked false as well, because wrapping is defined for them too.
struct BroadcastCase {
    Ext a, b;
    bool conformable;
};

// In the entries marked true, the two extents of each dimension are equal or one of them is 1. The
// entries marked false have a dimension whose extents differ and are both above 1, such as 3
// against 2.
const BroadcastCase kBroadcast[] = {
    {{3, 4, 1, 1, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1, 1, 1}, true},   // equal shapes
    {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 3, 1, 1, 1, 1, 1, 1}, true},   // scalar left
    {{2, 3, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, true},   // scalar right
    {{2, 1, 1, 1, 1, 1, 1, 1}, {1, 3, 1, 1, 1, 1, 1, 1}, true},   // column x row
    {{2, 3, 1, 1, 1, 1, 1, 1}, {1, 3, 1, 1, 1, 1, 1, 1}, true},   // row reused
    {{3, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1, 1}, false},  // rows cycle 0,1,0
    {{2, 3, 1, 1, 1, 1, 1, 1}, {2, 3, 2, 1, 1, 1, 1, 1}, true},   // matrix over layers
    {{5, 1, 3, 1, 1, 1, 1, 1}, {2, 4, 1, 1, 1, 1, 1, 1}, false},
    {{4, 3, 2, 1, 1, 1, 1, 1}, {3, 2, 1, 1, 1, 1, 1, 1}, false},
    {{2, 1, 3, 1, 2, 1, 1, 2}, {1, 3, 1, 2, 2, 1, 2, 1}, true},  // eight dimensions
    {{3, 2, 1, 1, 1, 1, 1, 3}, {2, 2, 2, 1, 1, 1, 2, 1}, false},
    {{1, 1, 1, 1, 1, 1, 1, 5}, {3, 1, 1, 1, 1, 1, 1, 2}, false},  // only the last dims
    {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, true},
    {{7, 1, 1, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1, 1, 1}, false},  // 7 against 3
};

}  // namespace

// The walk with inc, the offsets by value and the wrap by % against the
// oracle, over the result shape and both operands of every table entry.
TEST(IndexBroadcast, WalkAndOffsetsMatchColumnMajorOracle) {
    for (const auto& c : kBroadcast) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        const ZblIndex a = Make(c.a), b = Make(c.b);
        // Asked both ways round, since the answer must not depend on which operand is on the left.
        EXPECT_EQ(a.isconf(b), c.conformable);
        EXPECT_EQ(b.isconf(a), c.conformable);

        const ZblIndex r = a.maxindex(b);
        Ext er;
        // The result extent in each dimension is the larger of the two, so column 2 x 1 with row 1
        // x 3 gives 2 x 3.
        for (int d = 0; d < 8; ++d) er[d] = std::max(c.a[d], c.b[d]);
        ASSERT_EQ(ExtentsOf(r), er);
        const std::vector<Ext> expect = AllPositions(er);
        ASSERT_EQ(r.size(), static_cast<zbllong>(expect.size()));

        ZblIndex p;
        // Assigning a number sets all eight coordinates, which gives the first position of the
        // walk. A default-constructed index has extents of 1 and would start in the wrong place.
        p = 0;
        size_t k = 0;
        bool more = true;
        while (more) {
            // Must come before expect[k] is read. It also ends the test if inc keeps reporting
            // further positions.
            ASSERT_LT(k, expect.size());
            ASSERT_EQ(ExtentsOf(p), expect[k]);
            // The two value overloads are inverses here: a position gives its offset, and an
            // offset gives its position back.
            EXPECT_EQ(r.value(p), static_cast<zbllong>(k));
            EXPECT_EQ(ExtentsOf(r.value(static_cast<zbllong>(k))), expect[k]);
            EXPECT_EQ(a.value(p % a), OracleOperand(c.a, expect[k]));
            EXPECT_EQ(b.value(p % b), OracleOperand(c.b, expect[k]));
            // value wraps coordinates itself, without %.
            EXPECT_EQ(a.value(p), OracleOperand(c.a, expect[k]));
            // With -1 no dimension is held, so all eight advance. After the last position inc
            // returns false and leaves p at zero again, which is checked after the loop.
            more = p.inc(r, -1);
            ++k;
        }
        EXPECT_EQ(k, expect.size());
        EXPECT_EQ(ExtentsOf(p), Ext{});
    }
}

TEST(IndexBroadcast, ForEachBroadcastMatchesOracle) {
    for (const auto& c : kBroadcast) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        Ext er;
        for (int d = 0; d < 8; ++d) er[d] = std::max(c.a[d], c.b[d]);
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expect, got;
        std::int64_t k = 0;
        for (const Ext& p : AllPositions(er))
            expect.emplace_back(k++, OracleOperand(c.a, p), OracleOperand(c.b, p));
        // The triples are collected in call order, so comparing the vectors checks the visiting
        // order as well as the offsets.
        EXPECT_EQ(ForEachBroadcast(
                      Make(c.a), Make(c.b), StopTest(),
                      [&](zbllong kr, zbllong ka, zbllong kb) { got.emplace_back(kr, ka, kb); }),
                  kFinished);
        EXPECT_EQ(got, expect);
    }
}

TEST(IndexBroadcast, RefusesOperandsWithoutElements) {
    // Counts callback runs: a refusal must come before the first element, not partway through.
    int calls = 0;
    auto f = [&](zbllong, zbllong, zbllong) { ++calls; };
    EXPECT_EQ(ForEachBroadcast(ZblIndex(2, 0), ZblIndex(2, 3), StopTest(), f), KernelStatus(1));
    EXPECT_EQ(ForEachBroadcast(ZblIndex(2, 3), ZblIndex(-1, 3), StopTest(), f), KernelStatus(1));
    // result too big
    EXPECT_EQ(ForEachBroadcast(ZblIndex(65536), ZblIndex(1, 65536), StopTest(), f),
              KernelStatus(1));
    EXPECT_EQ(calls, 0);
}

TEST(Index, StridesAndCount) {
    const ZblIndex x(3, 4);
    // Stride i is the product of the extents before dimension i: 1, then 3, then 3 * 4 = 12, which
    // the trailing ones leave unchanged.
    const zbllong s1[8] = {1, 3, 12, 12, 12, 12, 12, 12};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(x.getstride(i), s1[i]) << i;
    EXPECT_EQ(x.size(), 12);

    const ZblIndex z(2, 3, 0);
    // The zero extent shows up only in the strides after its own dimension, so stride 2 is still 2
    // * 3 = 6.
    const zbllong s2[8] = {1, 2, 6, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(z.getstride(i), s2[i]) << i;
    EXPECT_EQ(z.size(), 0);

    EXPECT_EQ(ZblIndex().size(), 1);
    EXPECT_EQ(ZblIndex(1, 1, 1, 1, 1, 1, 1, 9)(7), 9);
    // A dimension number past the last reads dimension 7. The -1 becomes a huge unsigned number
    // and ends up there too.
    EXPECT_EQ(x(8), x(7));
    EXPECT_EQ(x(static_cast<unsigned>(-1)), x(7));
    // prod(n) multiplies the first n extents. With n of 0 or less the product is empty and gives
    // 1; above 8 it stops at the last dimension.
    EXPECT_EQ(ZblIndex(2, 3, 4).prod(2), 6);
    EXPECT_EQ(ZblIndex(2, 3, 4).prod(0), 1);
    EXPECT_EQ(ZblIndex(2, 3, 4).prod(-3), 1);
    EXPECT_EQ(ZblIndex(2, 3, 4, 1, 1, 1, 1, 5).prod(8), 120);
    EXPECT_EQ(ZblIndex(2, 3, 4, 1, 1, 1, 1, 5).prod(12), 120);

    ZblIndex y(2, 3);
    y.setdim(2, 4);
    EXPECT_EQ(y.size(), 24);
    y.setdim(9, 100);  // no such dimension: unchanged
    EXPECT_EQ(y.size(), 24);
    y = 0;
    EXPECT_EQ(ExtentsOf(y), Ext{});
}

TEST(Index, OffsetsAndPositions) {
    struct Case {
        Ext shape, pos;
        zbllong offset;
    };
    const Case cases[] = {
        {{3, 4, 1, 1, 1, 1, 1, 1}, {1, 2, 0, 0, 0, 0, 0, 0}, 7},
        {{5, 1, 1, 1, 1, 1, 1, 1}, {7, 0, 0, 0, 0, 0, 0, 0}, 2},      // wraps cyclically
        {{3, 1, 1, 1, 1, 1, 1, 1}, {-1, 0, 0, 0, 0, 0, 0, 0}, -1},    // keeps the sign
        {{3, 4, 1, 1, 1, 1, 1, 1}, {4, 5, 0, 0, 0, 0, 0, 0}, 1 + 3},  // both wrap
        {{2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, 255},
    };
    for (const auto& c : cases) EXPECT_EQ(Make(c.shape).value(Make(c.pos)), c.offset);
    // 7 splits into 7 % 3 = 1 and 7 / 3 = 2. For 67 below, the row is 67 % 3 = 1, then 22 % 4 = 2,
    // and the remaining 5 is lost in the trailing extents of 1.
    EXPECT_EQ(ExtentsOf(ZblIndex(3, 4).value(7)), (Ext{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ExtentsOf(ZblIndex(3, 4).value(12 * 5 + 7)),  // rest beyond dim 7 dropped
              (Ext{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((ZblIndex(-1, 5) % ZblIndex(3, 3))(0), -1);
    EXPECT_EQ((ZblIndex(-1, 5) % ZblIndex(3, 3))(1), 2);
}

// Degenerate divisors (0, -1) and extreme coordinates give defined results
// (run under UBSan).
TEST(Index, DegenerateShapesDoNotTrap) {
    // In C++ a remainder by 0 is undefined, and so is INT32_MIN % -1, whose quotient overflows.
    // Both are expected to give 0, while -7 % 3 stays an ordinary -1.
    const ZblIndex p(INT32_MIN, INT32_MAX, -7);
    EXPECT_EQ(ZblIndex(-1, 0, 3).value(p), 0);
    EXPECT_EQ((p % ZblIndex(-1, 0, 3))(0), 0);
    EXPECT_EQ((p % ZblIndex(-1, 0, 3))(2), -1);
    const ZblIndex q = ZblIndex(-1, 0).value(INT32_MIN);
    EXPECT_EQ(q(0), 0);
    // The exact offset is near 2 to the power 62. The expected value is built in unsigned
    // arithmetic, which wraps by definition where signed overflow would be undefined.
    EXPECT_EQ(ZblIndex(INT32_MAX, INT32_MAX).value(ZblIndex(INT32_MAX - 1, INT32_MAX - 1)),
              static_cast<zbllong>(static_cast<zblulong>(INT32_MAX - 1) +
                                   static_cast<zblulong>(INT32_MAX - 1) * INT32_MAX));
    // Adding one to INT32_MAX would overflow, and so would taking one from a bound of INT32_MIN.
    // The walk has to report its end instead.
    ZblIndex w(INT32_MAX, 0);  // coordinates at the bound's extreme
    EXPECT_FALSE(w.inc(ZblIndex(INT32_MIN, INT32_MIN), -1));
}

TEST(Index, WalkHoldingOneDimension) {
    ZblIndex p;
    p = 0;
    p.setdim(1, 2);  // held coordinate c = 2
    const ZblIndex bound(2, 3, 2);
    std::vector<Ext> seen;
    // The starting position counts as visited, hence do-while: inc returning false means there is
    // no further position. Holding dimension 1 of a 2 x 3 x 2 bound leaves 2 * 2 = 4 positions.
    do seen.push_back(ExtentsOf(p));
    while (p.inc(bound, 1));
    const std::vector<Ext> expect = {{0, 2, 0, 0, 0, 0, 0, 0},
                                     {1, 2, 0, 0, 0, 0, 0, 0},
                                     {0, 2, 1, 0, 0, 0, 0, 0},
                                     {1, 2, 1, 0, 0, 0, 0, 0}};
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(p(1), 2);

    p = 0;
    p.setdim(0, 3);
    seen.clear();
    do seen.push_back(ExtentsOf(p));
    while (p.inc(ZblIndex(4, 2), 0));
    EXPECT_EQ(seen, (std::vector<Ext>{{3, 0, 0, 0, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0, 0, 0}}));

    // Free extents all 1, or 0: the single position, then the end.
    for (const ZblIndex& b : {ZblIndex(), ZblIndex(0, 0, 0, 0, 0, 0, 0, 0), ZblIndex(1, 5)}) {
        p = 0;
        // In the last bound the extent 5 belongs to the held dimension, so it adds no positions.
        EXPECT_FALSE(p.inc(b, 1));
    }
}

TEST(Index, ShiftsComparisonsAndJoins) {
    const ZblIndex x(3, 4, 5);
    // << zeroes the leading extents in place without moving the others, whereas >> moves extents
    // towards dimension 0 and fills the end with zeros.
    EXPECT_EQ(ExtentsOf(x << 2), (Ext{0, 0, 5, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ExtentsOf(x << 0), ExtentsOf(x));
    EXPECT_EQ(ExtentsOf(x << 9), Ext{});
    const ZblIndex y = ZblIndex(1, 1, 4, 3) >> 2;
    EXPECT_EQ(ExtentsOf(y), (Ext{4, 3, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(y.size(), 0);
    EXPECT_EQ(ExtentsOf(y << 2), (Ext{0, 0, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(ExtentsOf(x >> 8), Ext{});
    EXPECT_EQ(ExtentsOf(x >> 0), ExtentsOf(x));

    EXPECT_EQ(ExtentsOf(ZblIndex(3).maxindex(ZblIndex(2))), (Ext{3, 1, 1, 1, 1, 1, 1, 1}));
    // The first two extents are ignored. A third extent of 1 is accepted against 2, but 2 against
    // 3 is not.
    EXPECT_TRUE(ZblIndex(3, 4, 2).matequal(ZblIndex(5, 6, 1)));
    EXPECT_FALSE(ZblIndex(3, 4, 2).matequal(ZblIndex(3, 4, 3)));
    // The second argument says how many leading dimensions are compared, so the differing 4 and 9
    // do not matter when it is 1.
    EXPECT_TRUE(ZblIndex(3, 4).equal(ZblIndex(3, 9), 1));
    EXPECT_FALSE(ZblIndex(3, 4).equal(ZblIndex(3, 9), 8));
    EXPECT_TRUE(ZblIndex(3, 4) == ZblIndex(3, 4));
    EXPECT_TRUE(ZblIndex(3, 4) != ZblIndex(4, 3));
    // Less means smaller in every dimension, which is why the left side needs explicit zeros in
    // place of the default ones.
    EXPECT_TRUE(ZblIndex(1, 2, 0, 0, 0, 0, 0, 0) < ZblIndex(2, 3, 1, 1, 1, 1, 1, 1));
    EXPECT_FALSE(ZblIndex(1, 2) < ZblIndex(2, 3));  // the ones are not smaller

    ZblIndex m(3, 4, 1);
    // Changes m itself and also returns the result. The first two extents stay 3 and 4, the later
    // ones take the larger value, and the count becomes 3 * 4 * 2 * 3 = 72.
    const ZblIndex mm = m.maxmatindex(ZblIndex(9, 9, 2, 3));
    EXPECT_EQ(ExtentsOf(m), (Ext{3, 4, 2, 3, 1, 1, 1, 1}));
    EXPECT_EQ(mm, m);
    EXPECT_EQ(m.size(), 72);

    // Adds the extents along the given dimension, 2 + 4 = 6, and keeps the left operand's others.
    // Dimension 8 does not exist, so the left shape comes back unchanged.
    EXPECT_EQ(ExtentsOf(ZblIndex(2, 3).sum(ZblIndex(4, 3), 0)), (Ext{6, 3, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(ExtentsOf(ZblIndex(2, 3).sum(ZblIndex(4, 3), 8)), (Ext{2, 3, 1, 1, 1, 1, 1, 1}));

    ZblIndex s(2, 3);
    // The strides 1, 2, 6 of 2 x 3 are exchanged along with the extents and become 2, 1, 6, so
    // they still describe the layout before the swap.
    s.swap(0, 1);
    EXPECT_EQ(ExtentsOf(s), (Ext{3, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(s.getstride(0), 2);
    EXPECT_EQ(s.getstride(1), 1);
    EXPECT_EQ(s.getstride(2), 6);
    EXPECT_EQ(s.size(), 6);
    EXPECT_EQ(s.prod(1), 3);  // from the extents, not the exchanged strides
    EXPECT_EQ(s.value(ZblIndex(1, 1, 0, 0, 0, 0, 0, 0)), 1 + 3 * 1);  // likewise
    ZblIndex t;
    t = s;  // assignment recomputes the strides from the extents
    EXPECT_EQ(t.getstride(1), 3);
    s.setdim(2, 1);  // so does any change of an extent
    EXPECT_EQ(s.getstride(0), 1);
    EXPECT_EQ(s.getstride(1), 3);
    s.swap(0, 8);  // out of range: nothing happens
    EXPECT_EQ(ExtentsOf(s), (Ext{3, 2, 1, 1, 1, 1, 1, 1}));
}

// A count beyond the 32-bit limit is never wrapped into a small number, and
// checksize refuses it with error 2 before anything is allocated.
TEST(Index, CountAboveLimitIsRefused) {
    globalError.Clear();
    struct Case {
        Ext e;
        std::int64_t count;  // exact, or INT64_MAX when beyond 64 bits
        bool ok;
    };
    // 46340 is the largest side whose square fits the limit; 46341 squared exceeds it by 4634. The
    // product of sevens twos and 2 to the power 24 is 2 to the power 31, just one too many.
    const Case cases[] = {
        {{65536, 65536, 1, 1, 1, 1, 1, 1}, 4294967296LL, false},  // wraps to 0 in 32 bits
        {{46341, 46341, 1, 1, 1, 1, 1, 1}, 2147488281LL, false},
        {{46340, 46340, 1, 1, 1, 1, 1, 1}, 2147395600LL, true},
        {{INT32_MAX, 1, 1, 1, 1, 1, 1, 1}, INT32_MAX, true},
        {{65536, 65536, 0, 1, 1, 1, 1, 1}, 0, true},  // empty, no overflow either
        {{2, 2, 2, 2, 2, 2, 2, 1 << 24}, 1LL << 31, false},
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
         INT64_MAX,
         false},
        {{-3, 4, 1, 1, 1, 1, 1, 1}, -12, false},  // negative extent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.e));
        const ZblIndex x = Make(c.e);
        EXPECT_EQ(x.total64(), c.count);
        // toobig looks at the upper limit only. The count of -12 is not too big, yet checksize
        // refuses it.
        EXPECT_EQ(x.toobig(), c.count > INT32_MAX);
        if (c.count > INT32_MAX) {
            EXPECT_EQ(x.size(), INT32_MAX);  // saturated, never wrapped
        }
        EXPECT_EQ(x.checksize("ones"), c.ok);
        EXPECT_EQ(globalError.isSet, c.ok ? 0 : 1);
        if (!c.ok) {
            EXPECT_EQ(globalError.code, 2);
            // Must stop the test on null, because building a std::string from a null pointer is
            // undefined.
            ASSERT_NE(globalError.text, nullptr);
            EXPECT_NE(std::string(globalError.text).find("ones : dimension too big"),
                      std::string::npos);
        }
        // The error record outlives the loop pass, and a leftover error would make the next
        // accepted case fail.
        globalError.Clear();
    }
    // Joining two halves whose extents add up past the limit is refused.
    const ZblIndex j = ZblIndex(INT32_MAX - 10).sum(ZblIndex(20), 0);
    EXPECT_FALSE(j.checksize("bind"));
    globalError.Clear();
}

TEST(Index, DumpWritesToStderrOnly) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ZblIndex(3, 4).dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 4 1 1 1 1 1 1 \n");
}

TEST(Selection, ConstructionAndAccess) {
    // The default selection holds the single position 0, whereas a selection built from a count
    // holds 0 to count - 1. A negative count acts as 0.
    const ZblSelection one;
    EXPECT_EQ(one.len(), 1);
    EXPECT_EQ(one[0], 0);

    const ZblSelection all(3);
    ASSERT_EQ(all.len(), 3);
    for (zbllong i = 0; i < 3; ++i) EXPECT_EQ(all.ptr()[i], i);

    EXPECT_EQ(ZblSelection(0).len(), 0);
    EXPECT_EQ(ZblSelection(0).ptr(), nullptr);
    EXPECT_EQ(ZblSelection(-2).len(), 0);

    const zbllong src[] = {4, 1, 4, 0};
    ZblSelection s(4, src);
    ASSERT_EQ(s.len(), 4);
    // The positions are copied into a block of the selection's own, keeping order and the repeated
    // 4.
    EXPECT_NE(s.ptr(), src);
    for (zbllong i = 0; i < 4; ++i) EXPECT_EQ(s[i], src[i]);
    s[1] = 7;
    EXPECT_EQ(s[1], 7);
    s[4] = 99;  // outside: lands in a scratch position
    s[-1] = 99;
    EXPECT_EQ(s.len(), 4);
    EXPECT_EQ(s[3], 0);
}

TEST(Selection, CopiesOwnTheirPositions) {
    const zbllong src[] = {2, 5, 8};
    ZblSelection a(3, src);
    ZblSelection b(a);  // copy construction is safe: no shared block
    ZblSelection c;
    c = a;
    // Written after both copies were made, so a shared block would show 42 in b or c.
    a[0] = 42;
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c.len(), 3);

    ZblSelection& self = c;
    // An assignment that released the old block before reading the source would lose the positions
    // here.
    c = self;
    EXPECT_EQ(c.len(), 3);
    EXPECT_EQ(c[2], 8);

    c = ZblSelection(5);  // replaces the block
    EXPECT_EQ(c.len(), 5);
    EXPECT_EQ(c[4], 4);
}
