// Selection by subscripts, selection assignment, joining, filling and
// indexing of arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../common/error_record_test.h"
#include "xarray.h"
#include "xinterrupt.h"
#include "xselect.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Exercises the array operations that gather, scatter, join, tile and index elements, comparing
// blocks, shapes and the global error record with values worked out by hand or by a plain loop.
// Storage is column-major, so an expected vector runs down the first column before it starts the
// second. A typical test builds its arrays with the helpers below, calls the operation and
// compares through Block. Loops over failing cases clear globalError first, because a pending
// error is kept and would hide the next code. Text arrays are checked through reference counts in
// zorbelbase, and long walks through the number of stop questions they ask.
class ArraySelect : public zbl_test::ErrorRecordTest {};

// Values go in by storage position, so {1, 2, 3, 4} in a 2 x 2 shape means columns (1, 2) and (3,
// 4). The list must not be longer than the shape's element count; a shorter one leaves the tail at
// its initial zero.
ZblArray<double> Make(const ZblIndex& shape, const std::vector<double>& v) {
    ZblArray<double> a(shape);
    for (size_t i = 0; i < v.size(); ++i) a[static_cast<zbllong>(i)] = v[i];
    return a;
}

// The value at storage position p is p + 1, so a result value tells where it came from: in a 3 x 4
// array, element (2, 1) sits at 2 + 3 * 1 = 5 and holds 6. Starting at 1 keeps these values apart
// from the zeros of an untouched element.
ZblArray<double> Numbered(const ZblIndex& shape) {
    ZblArray<double> a(shape);
    for (zbllong i = 0; i < a.size(); ++i) a[i] = 1 + i;
    return a;
}

std::vector<double> Block(const ZblArray<double>& a) {
    // A default array reports size 1 while it has no block, so the pointer has to be tested; the
    // size alone would lead to a read through null.
    if (a.getptr() == nullptr) return {};
    return std::vector<double>(a.getptr(), a.getptr() + a.size());
}

// Positions are zero-based and may repeat or lie out of range, since the tests need both. The
// local vector ends with this call, so the returned selection must not depend on its storage.
ZblSelection Sel(std::initializer_list<zbllong> p) {
    std::vector<zbllong> v(p);
    return ZblSelection(static_cast<zbllong>(v.size()), v.data());
}

}  // namespace

// ---- selection assignment ---------------------------------------------------------

TEST_F(ArraySelect, AssignmentWritesTheGridCyclically) {
    // Rows 0 and 2 of column 1, two visits in all.
    const ZblSelection s[] = {Sel({0, 2}), Sel({1})};
    struct Case {
        std::vector<double> y;
        double at01, at21;
    };
    // The three right-hand sides are as long as the grid, shorter and longer. With {7, 8, 9} the
    // two visits take 7 and 8, and the 9 is left unused.
    for (const Case& c : {Case{{7, 8}, 7, 8}, Case{{7}, 7, 7}, Case{{7, 8, 9}, 7, 8}}) {
        ZblArray<double> x(3, 3);
        const ZblArray<double> y = Make(ZblIndex(static_cast<zbllong>(c.y.size())), c.y);
        x.assignment(2, s, y);
        std::vector<double> want(9, 0.0);
        want[0 + 3 * 1] = c.at01;
        want[2 + 3 * 1] = c.at21;
        EXPECT_EQ(Block(x), want);
    }
    // Visits in column-major order of the grid: (0,0), (2,0), (0,1), (2,1).
    const ZblSelection t[] = {Sel({0, 2}), Sel({0, 1})};
    ZblArray<double> x(3, 3);
    x.assignment(2, t, Make(ZblIndex(2, 2), {1, 2, 3, 4}));
    // The four visits land at storage positions 0, 2, 3 and 5, the second column starting at 3.
    EXPECT_EQ(Block(x), (std::vector<double>{1, 0, 2, 3, 0, 4, 0, 0, 0}));

    // A shorter right-hand side repeats.
    ZblArray<double> w(5, 2);
    // A selection built from a count alone stands for positions 0 to 4 in order. Column 1 of the 5
    // x 2 array is storage 5 to 9 and receives 1 2 1 2 1.
    const ZblSelection all[] = {ZblSelection(5), Sel({1})};
    w.assignment(2, all, Make(ZblIndex(2), {1, 2}));
    EXPECT_EQ(Block(w), (std::vector<double>{0, 0, 0, 0, 0, 1, 2, 1, 2, 1}));

    // No selections: one visit at element 0. Further dimensions sit at 0.
    ZblArray<double> z(2, 2, 2);
    z.assignment(0, nullptr, Make(ZblIndex(2), {5, 6}));
    EXPECT_EQ(Block(z), (std::vector<double>{5, 0, 0, 0, 0, 0, 0, 0}));
    const ZblSelection r[] = {Sel({1})};
    z.assignment(1, r, Make(ZblIndex(1), {9}));
    EXPECT_EQ(z[1], 9.0);
    // Position 5 is element (1, 0, 1). It would also hold 9 if the missing third subscript meant
    // the whole dimension instead of position 0.
    EXPECT_EQ(z[5], 0.0);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArraySelect, FailingAssignmentLeavesTheTargetUnchanged) {
    const ZblArray<double> orig = Numbered(ZblIndex(3, 3));
    const ZblArray<double> y = Make(ZblIndex(2), {-1, -2});
    struct Case {
        int n;
        std::vector<ZblSelection> sel;
        const ZblArray<double>* src;
        zbllong code;
    };
    ZblArray<double> empty;
    empty.setdim(ZblIndex(0));
    // The first two cases visit valid cells before the bad one, (0, 1) before (3, 1) for instance.
    // A check made only while writing would leave -1 behind at storage 3, so positions have to be
    // tested before the first write.
    const Case cases[] = {
        {2, {Sel({0, 3}), Sel({1})}, &y, 10},         // row 3 of 3 (the last visit)
        {2, {Sel({0, 1}), Sel({2, -1})}, &y, 10},     // negative column
        {3, {Sel({0}), Sel({0}), Sel({1})}, &y, 10},  // a third dimension of extent 1
        {2, {Sel({0}), Sel({0})}, nullptr, 15},       // no right-hand array
        {2, {Sel({0}), Sel({0})}, &empty, 15},        // right-hand array without elements
    };
    for (const Case& c : cases) {
        globalError.Clear();
        ZblArray<double> x(orig);
        // The source goes in as a pointer here, which lets one case pass no array at all.
        x.assignment(c.n, c.sel.data(), c.src);
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_EQ(Block(x), Block(orig));
    }
    // An empty selection visits nothing, so even a bad position elsewhere is
    // never reached.
    globalError.Clear();
    ZblArray<double> x(orig);
    // Column 7 is outside the three columns, but a grid of 0 x 1 positions has no visit that could
    // use it.
    const ZblSelection none[] = {ZblSelection(0), Sel({7})};
    x.assignment(2, none, y);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(Block(x), Block(orig));
}

TEST_F(ArraySelect, AssignmentFromItselfReadsTheOldValues) {
    ZblArray<double> x = Make(ZblIndex(3), {1, 2, 3});
    const ZblSelection s[] = {Sel({1, 2, 0})};
    // Visits write old x[0] to 1, old x[1] to 2 and old x[2] to 0. Reading from the block while it
    // changes would carry the 1 along and give {1, 1, 1}.
    x.assignment(1, s, x);
    EXPECT_EQ(Block(x), (std::vector<double>{3, 1, 2}));
}

TEST_F(ArraySelect, TextAssignmentFollowsReferenceCounts) {
    zblstring a("select a"), b("select b");
    ZblArray<zblstring> x(2, 2), y(2);
    y[0] = a;
    y[1] = b;
    const ZblSelection s[] = {Sel({0, 1}), Sel({0, 1})};
    x.assignment(2, s, y);
    // One reference is held by a itself, one by y[0] and two by x, whose visits 0 and 2 take y[0]
    // and fill row 0.
    EXPECT_EQ(zorbelbase.links(a.handle()), 1u + 1u + 2u);
    x.assignment(2, s, y);  // writing the same texts again changes no count
    EXPECT_EQ(zorbelbase.links(a.handle()), 4u);
    EXPECT_EQ(x(1, 1).handle(), b.handle());
    EXPECT_EQ(globalError.isSet, 0);
}

// ---- selection by subscripts ------------------------------------------------------

TEST_F(ArraySelect, SelectionMatchesPositionByPosition) {
    const ZblArray<double> src = Numbered(ZblIndex(3, 4, 2));
    struct Case {
        int n;
        std::vector<ZblSelection> sel;
        ZblIndex shape;
    };
    // A selected dimension gets the length of its list, repeats included; a dimension beyond the n
    // subscripts is taken whole and keeps the source's extent.
    const Case cases[] = {
        {1, {Sel({2, 0})}, ZblIndex(2, 4, 2)},
        {1, {Sel({1, 1})}, ZblIndex(2, 4, 2)},
        {2, {Sel({0, 2}), Sel({3})}, ZblIndex(2, 1, 2)},
        {2, {Sel({2, 0, 1}), ZblSelection(4)}, ZblIndex(3, 4, 2)},
        {3, {Sel({1}), Sel({3, 0}), Sel({1, 0, 1})}, ZblIndex(1, 2, 3)},
    };
    for (const Case& c : cases) {
        ZblArray<double> r(1);
        r.selection(src, c.n, c.sel.data());
        // The loops below index r by the expected shape, so a wrong shape has to end the test
        // here.
        ASSERT_TRUE(r.getdim() == c.shape);
        ASSERT_EQ(globalError.isSet, 0);
        for (zbllong k = 0; k < c.shape(2); ++k)
            for (zbllong j = 0; j < c.shape(1); ++j)
                for (zbllong i = 0; i < c.shape(0); ++i) {
                    const zbllong si = c.sel[0][i];
                    // Without a subscript for a dimension the result position is the source
                    // position. In the third case r(1, 0, 1) is src(2, 3, 1), at storage 2 + 3 * 3
                    // + 12 * 1 = 23, which holds 24.
                    const zbllong sj = c.n > 1 ? c.sel[1][j] : j;
                    const zbllong sk = c.n > 2 ? c.sel[2][k] : k;
                    EXPECT_EQ(r(i, j, k), src(si, sj, sk));
                }
    }
    // Rows of a 3 x 4: (2, 0) gives source rows 2 and 0.
    const ZblArray<double> m = Numbered(ZblIndex(3, 4));
    ZblArray<double> r(1);
    const ZblSelection rows[] = {Sel({2, 0})};
    r.selection(m, 1, rows);
    EXPECT_EQ(Block(r), (std::vector<double>{3, 1, 6, 4, 9, 7, 12, 10}));
}

TEST_F(ArraySelect, SelectionOutsideTheSourceChangesNothing) {
    const ZblArray<double> m = Numbered(ZblIndex(3, 4));
    const std::vector<ZblSelection> bad[] = {
        {Sel({0, -1})},
        {Sel({0, 3})},
        {Sel({0}), Sel({4})},
        {Sel({0}), Sel({0}), Sel({1})},  // a third subscript on a matrix
    };
    for (const auto& sel : bad) {
        globalError.Clear();
        // The single 42 shows that neither the shape nor the value of the receiver was touched
        // before the refusal.
        ZblArray<double> r = Make(ZblIndex(1), {42});
        r.selection(m, static_cast<int>(sel.size()), sel.data());
        EXPECT_EQ(globalError.code, 10);
        EXPECT_EQ(Block(r), (std::vector<double>{42}));
    }
    globalError.Clear();
    ZblArray<double> r(1);
    // Position 0 is valid in a third dimension of a matrix, because dimensions that were not given
    // have extent 1.
    const ZblSelection ok[] = {Sel({0}), Sel({0}), Sel({0})};
    r.selection(m, 3, ok);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(Block(r), (std::vector<double>{1}));
}

TEST_F(ArraySelect, SelectionEdgeCases) {
    // An empty list copies nothing and reads no position.
    const ZblArray<double> m = Numbered(ZblIndex(3, 4));
    ZblArray<double> r(1);
    const ZblSelection empty[] = {ZblSelection(0)};
    r.selection(m, 1, empty);
    // No error is recorded for the empty result, although constructing an array with a zero extent
    // directly does record one.
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(r.getptr(), nullptr);
    EXPECT_TRUE(r.getdim() == ZblIndex(0, 4));

    // The receiver may be the source.
    ZblArray<double> x = Numbered(ZblIndex(3, 2));
    const ZblSelection rows[] = {Sel({2, 1, 0, 2})};
    // Four rows are taken from three, so the result needs 8 elements where the source has 6. The
    // old block must stay readable until the last element has been copied.
    x.selection(x, 1, rows);
    EXPECT_EQ(Block(x), (std::vector<double>{3, 2, 1, 3, 6, 5, 4, 6}));

    // Text elements share the source's strings, one reference per copy.
    zblstring t("select shared");
    ZblArray<zblstring> s(2, 2);
    s(1, 0) = t;
    ZblArray<zblstring> picked(1);
    const ZblSelection twice[] = {Sel({1, 1, 1}), Sel({0})};
    picked.selection(s, 2, twice);
    // The counts are t itself, s(1, 0) and the three copies in picked.
    EXPECT_EQ(zorbelbase.links(t.handle()), 1u + 1u + 3u);
    EXPECT_EQ(globalError.isSet, 0);
}

// ---- bind ---------------------------------------------------------------------------

TEST_F(ArraySelect, BindJoinsAlongADimension) {
    struct Case {
        ZblIndex x, y;
        unsigned d;
        ZblIndex shape;
    };
    // The extent along d is the sum of both, and the others must agree. In the fourth case d is 2,
    // where both matrices have extent 1, so they become the two layers of the result.
    const Case cases[] = {
        {ZblIndex(2, 3), ZblIndex(4, 3), 0, ZblIndex(6, 3)},
        {ZblIndex(2, 3), ZblIndex(2, 1), 1, ZblIndex(2, 4)},
        {ZblIndex(2, 3, 2), ZblIndex(2, 1, 2), 1, ZblIndex(2, 4, 2)},
        {ZblIndex(2, 2), ZblIndex(2, 2), 2, ZblIndex(2, 2, 2)},
        {ZblIndex(3, 2, 2), ZblIndex(1, 2, 2), 0, ZblIndex(4, 2, 2)},
    };
    for (const Case& c : cases) {
        const ZblArray<double> x = Numbered(c.x);
        ZblArray<double> y = Numbered(c.y);
        // Both arrays are numbered from 1, so the sign is what tells an element of y from one of
        // x.
        for (zbllong i = 0; i < y.size(); ++i) y[i] = -y[i];
        const ZblArray<double> r = x.bind(y, c.d);
        ASSERT_TRUE(r.getdim() == c.shape);
        ASSERT_EQ(globalError.isSet, 0);
        // Position p of the result: x at p when p lies in x along d,
        // otherwise y at p shifted back by x's extent.
        ZblIndex p;
        p = 0;
        do {
            ZblIndex q(p);
            const zbllong pd = p(c.d);
            if (pd < c.x(c.d)) {
                EXPECT_EQ(r(p), x(p));
            } else {
                // In the first case x has 2 rows, so result position (3, 1) is y at (1, 1):
                // storage 1 + 4 * 1 = 5, value -6.
                q.setdim(c.d, pd - c.x(c.d));
                EXPECT_EQ(r(p), y(q));
            }
        } while (p.inc(c.shape, -1));
    }
}

TEST_F(ArraySelect, BindFailures) {
    const ZblArray<double> x = Numbered(ZblIndex(2, 3));
    // Extents that disagree elsewhere: error 3, extent 1 there, and cells
    // that no slab pair reaches hold NaN.
    const ZblArray<double> r = x.bind(Numbered(ZblIndex(3, 2)), 1);
    EXPECT_EQ(globalError.code, 3);
    ASSERT_TRUE(r.getdim() == ZblIndex(1, 5));
    for (zbllong i = 0; i < 5; ++i) EXPECT_TRUE(std::isnan(r[i]));

    globalError.Clear();
    const ZblArray<double> r2 = x.bind(Numbered(ZblIndex(2, 4)), 0);
    EXPECT_EQ(globalError.code, 3);
    EXPECT_TRUE(r2.getdim() == ZblIndex(4, 1));
    // The result has 2 + 2 rows and a single column, filled from column 0 of both operands, which
    // holds 1 and 2 in each.
    EXPECT_EQ(Block(r2), (std::vector<double>{1, 2, 1, 2}));

    globalError.Clear();
    // An integer cannot hold NaN, so -1 marks the unreached cells. Both operands contain only
    // zeros, hence a -1 cannot have been copied from them.
    ZblArray<zbllong> li(2, 2), lj(3, 3);
    const ZblArray<zbllong> rl = li.bind(lj, 1);
    ASSERT_TRUE(rl.getdim() == ZblIndex(1, 5));
    for (zbllong i = 0; i < 5; ++i) EXPECT_EQ(rl[i], -1);

    globalError.Clear();
    // Dimensions run from 0 to 7. Number 8 gives error 2 and a default array, where disagreeing
    // extents still gave a shaped result.
    const ZblArray<double> r3 = x.bind(x, 8);
    EXPECT_EQ(globalError.code, 2);
    EXPECT_EQ(r3.getptr(), nullptr);
    EXPECT_TRUE(r3.getdim() == ZblIndex());

    globalError.Clear();
    const ZblArray<double> none;
    // The default array has a shape of one element but no block, and bind refuses it with the same
    // code 15 that assignment uses for a missing source.
    EXPECT_EQ(x.bind(none, 0).getptr(), nullptr);
    EXPECT_EQ(globalError.code, 15);
}

TEST_F(ArraySelect, BoundTextsShareTheirStrings) {
    zblstring a("bind a"), b("bind b");
    ZblArray<zblstring> x(1, 2), y(1, 1);
    x[0] = a;
    x[1] = a;
    y[0] = b;
    {
        const ZblArray<zblstring> r = x.bind(y, 1);
        // For a: the variable, two elements of x and two of r. For b: the variable, y[0] and r[2].
        // Leaving the scope destroys r and takes its two and one references away.
        EXPECT_EQ(zorbelbase.links(a.handle()), 5u);
        EXPECT_EQ(zorbelbase.links(b.handle()), 3u);
        EXPECT_EQ(r[2].handle(), b.handle());
    }
    EXPECT_EQ(zorbelbase.links(a.handle()), 3u);
    EXPECT_EQ(zorbelbase.links(b.handle()), 2u);
}

// The selection assignment under a stop test: asked per block of positions
// (not per element), stopped at its first question, or run to its end.
TEST_F(ArraySelect, StoppableAssignmentAsksPerBlockOfPositions) {
    // All 200000 positions are 0, so the work is long although x has three elements, and x[0] ends
    // with whatever the last visit wrote.
    const std::vector<zbllong> zeros(200000, 0);
    const ZblSelection s[] = {ZblSelection(static_cast<zbllong>(zeros.size()), zeros.data())};
    const ZblArray<double> y = Make(ZblIndex(3), {7, 8, 9});
    ZblArray<double> x(3);
    StopCounter counted;
    EXPECT_FALSE(x.assignment(1, s, y, StopTest(&counted)).stopped());
    EXPECT_EQ(x[0], 8);  // write 200000 takes y's element 199999 % 3 = 1
    // Integer division: a partial block at the end adds no question.
    EXPECT_EQ(counted.asked.load(), 200000 / kStopBlock);
    StopCounter stopper;
    stopper.stopAt = 1;
    ZblArray<double> z(3);
    EXPECT_TRUE(z.assignment(1, s, y, StopTest(&stopper)).stopped());
    // A stop is reported by the returned status alone; turning it into an error is left to the
    // caller.
    EXPECT_EQ(globalError.isSet, 0);
}

// ---- the cyclic walk and the stop test -------------------------------------------------

// ForEachCyclic against the plain definition (ks from the position modulo
// s's extents), and stopped at each of its questions in turn: the offsets
// visited are a prefix of all of them, and the questions come once per
// block of offsets, not per element.
TEST_F(ArraySelect, CyclicWalkAsksPerBlockAndStopsAfterAPrefix) {
    struct Case {
        ZblIndex t, s;
    };
    // One long row; many short rows; rows of a block's length.
    const Case cases[] = {{ZblIndex(300001), ZblIndex(7)},
                          {ZblIndex(3, 100000), ZblIndex(2, 5)},
                          {ZblIndex(kStopBlock, 3, 2), ZblIndex(5, 1, 2)}};
    for (const Case& c : cases) {
        const std::int64_t n = c.t.total64();
        std::int64_t st[ZblIndex::kDims];
        xarray_detail::Strides(c.s, st);
        StopCounter counted;
        std::int64_t next = 0;
        bool inOrder = true;
        bool cyclic = true;
        const KernelStatus all = xarray_detail::ForEachCyclic(
            c.t, c.s, StopTest(&counted), [&](std::int64_t kt, std::int64_t ks) {
                // The comparison short-circuits, so after the first offset out of order next stops
                // counting and the total checked below fails as well.
                inOrder = inOrder && kt == next++;
                std::int64_t rest = kt, want = 0;
                for (unsigned d = 0; d < ZblIndex::kDims; ++d) {
                    // Peels one subscript of the target off per round, wraps it by s's extent and
                    // scales it by s's stride. For a 3 x 100000 target and a 2 x 5 source, kt = 20
                    // is row 2, column 6; these wrap to row 0, column 1, so ks is 0 + 1 * 2 = 2.
                    want += (rest % c.t(d)) % c.s(d) * st[d];
                    rest /= c.t(d);
                }
                cyclic = cyclic && ks == want;
            });
        EXPECT_FALSE(all.stopped());
        EXPECT_TRUE(inOrder);
        EXPECT_TRUE(cyclic);
        EXPECT_EQ(next, n);
        const std::int64_t questions = counted.asked.load();
        // One question either way is allowed, so the test does not pin how blocks line up with row
        // ends or with the end of the walk.
        EXPECT_GE(questions, n / kStopBlock - 1);
        EXPECT_LE(questions, n / kStopBlock + 1);
        for (std::int64_t k = 1; k <= questions; ++k) {
            StopCounter stopper;
            stopper.stopAt = k;
            std::int64_t visited = 0;
            bool prefix = true;
            const KernelStatus st2 = xarray_detail::ForEachCyclic(
                c.t, c.s, StopTest(&stopper),
                [&](std::int64_t kt, std::int64_t) { prefix = prefix && kt == visited++; });
            EXPECT_TRUE(st2.stopped()) << k;
            EXPECT_TRUE(prefix) << k;
            // Question k may come only after k full blocks, and the upper bound demands that
            // offsets are still left when it is asked. A stop therefore never coincides with a
            // finished walk.
            EXPECT_GE(visited, k * kStopBlock) << k;
            EXPECT_LT(visited, n) << k;
        }
    }
}

// A raised interrupt stops the fill from an array: the array is left without
// elements and error 4000 is recorded; under DeferInterrupt it runs to its
// end, and the interrupt is held for what follows the change: no check point
// sees it until it is released.
TEST_F(ArraySelect, FillFromAnArrayHearsTheInterrupt) {
    const ZblArray<double> src = Make(ZblIndex(3), {1, 2, 3});
    ZblArray<double> x(600, 500);
    // The flag is raised before the call, so the first question of the 300000-element fill already
    // finds it.
    interruptFlag = 1;
    x.fill(src);
    EXPECT_FALSE(x.hasdata());
    EXPECT_EQ(TakeErrorCode(), 4000);
    // The fill that heard the interrupt has used it up, and TakeErrorCode has emptied the record,
    // so the second half starts fresh.
    EXPECT_EQ(interruptFlag.load(), 0);

    ZblArray<double> y(600, 500);
    interruptFlag = 1;
    {
        const DeferInterrupt whole;
        y.fill(src);
        EXPECT_EQ(interruptFlag.load(), 1);
    }
    // Once the guard's scope has ended, the request has moved from interruptFlag to the held
    // state. ReleaseHeldInterrupt puts it back into the flag, which is why the flag reads 1 again
    // further down.
    EXPECT_EQ(interruptFlag.load(), 0);
    EXPECT_TRUE(InterruptHeld());
    EXPECT_FALSE(CheckInterrupt());
    ReleaseHeldInterrupt();
    EXPECT_FALSE(InterruptHeld());
    EXPECT_EQ(interruptFlag.load(), 1);
    // Lowered by hand, since nothing after the release has consumed it and a later test would
    // otherwise be interrupted.
    interruptFlag = 0;
    EXPECT_EQ(TakeErrorCode(), 0);
    ASSERT_TRUE(y.hasdata());
    EXPECT_EQ(y[299999], 1 + 299999 % 3);
}

// ---- fill ----------------------------------------------------------------------------

TEST_F(ArraySelect, FillTilesOrCutsTheSource) {
    ZblArray<double> x(4, 3);
    x.fill(Make(ZblIndex(2), {1, 2}));
    EXPECT_EQ(Block(x), (std::vector<double>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    // A 1 x 2 source repeats along the columns: columns 0 and 2 take 1 and column 1 takes 2. The
    // source's shape matters, not just its storage order.
    x.fill(Make(ZblIndex(1, 2), {1, 2}));
    EXPECT_EQ(Block(x), (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1}));

    // Longer source: cut; every element from its own position.
    const ZblArray<double> big = Numbered(ZblIndex(3, 3, 2));
    ZblArray<double> small(2, 2, 3);
    // Cutting works per dimension, not along the storage. small[2] is element (0, 1, 0) and gets
    // big(0, 1, 0) = 4, while a plain run through big's block would put 3 there. Layer 2 wraps to
    // layer 0.
    small.fill(big);
    for (zbllong k = 0; k < 3; ++k)
        for (zbllong j = 0; j < 2; ++j)
            for (zbllong i = 0; i < 2; ++i) EXPECT_EQ(small(i, j, k), big(i, j, k % 2));

    x.fill(7.5);
    EXPECT_EQ(Block(x), std::vector<double>(12, 7.5));
    EXPECT_EQ(globalError.isSet, 0);

    ZblArray<double> none;
    none.setdim(ZblIndex(2, 0));
    // A source of 2 x 0 has nothing to repeat, so the fill is refused and x keeps its 7.5.
    x.fill(none);
    EXPECT_EQ(globalError.code, 15);
    EXPECT_EQ(Block(x), std::vector<double>(12, 7.5));

    zblstring t("fill text");
    {
        ZblArray<zblstring> s(3, 2);
        s.fill(t);
        // Six elements plus t itself; destroying s brings the count back to one.
        EXPECT_EQ(zorbelbase.links(t.handle()), 7u);
    }
    EXPECT_EQ(zorbelbase.links(t.handle()), 1u);
}

// ---- index ----------------------------------------------------------------------------

TEST_F(ArraySelect, IndexGathersAlongADimension) {
    const ZblArray<double> x = Numbered(ZblIndex(3, 2));
    ZblArray<zbllong> v(2, 2);
    // Positions in v are one-based and replace the subscript along dimension 0; the column stays
    // that of the cell. The 1 in cell (0, 1) thus reads x(0, 1) = 4.
    v[0] = 3, v[1] = 1, v[2] = 1, v[3] = 2;  // columns (3, 1) and (1, 2)
    const ZblArray<double> r = x.index(v, 0);
    ASSERT_TRUE(r.getdim() == ZblIndex(2, 2));
    EXPECT_EQ(r(0, 0), x(2, 0));
    EXPECT_EQ(r(1, 0), x(0, 0));
    EXPECT_EQ(r(0, 1), x(0, 1));
    EXPECT_EQ(r(1, 1), x(1, 1));

    // Along the columns.
    ZblArray<zbllong> w(3, 3);
    // Even storage positions hold 2 and odd ones 1. The index array has three columns against two
    // in x, which is allowed along the indexed dimension.
    for (zbllong i = 0; i < 9; ++i) w[i] = 2 - (i % 2);
    const ZblArray<double> c = x.index(w, 1);
    for (zbllong j = 0; j < 3; ++j)
        for (zbllong i = 0; i < 3; ++i) EXPECT_EQ(c(i, j), x(i, w(i, j) - 1));
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArraySelect, IndexWithBadPositionsWritesTheMissingValue) {
    const ZblArray<double> x = Numbered(ZblIndex(3, 2));
    ZblArray<zbllong> v(3, 2);
    // With three rows only 1 to 3 are valid, so 0 and 4 sit just outside at both ends. INT32_MIN
    // is there because turning it into a zero-based position in 32 bits would overflow.
    const zbllong pos[] = {1, 0, 4, 3, INT32_MIN, 2};
    for (zbllong i = 0; i < 6; ++i) v[i] = pos[i];
    const ZblArray<double> r = x.index(v, 0);
    // Bad cells record error 10 but do not end the gathering: the valid cells after them still get
    // their values.
    EXPECT_EQ(globalError.code, 10);
    EXPECT_EQ(r[0], x(0, 0));
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_TRUE(std::isnan(r[2]));
    EXPECT_EQ(r[3], x(2, 1));
    EXPECT_TRUE(std::isnan(r[4]));
    EXPECT_EQ(r[5], x(1, 1));

    // Neither value names a dimension, so no cell can be gathered; the result still takes v's
    // shape.
    for (zbllong k : {-1, 8}) {
        globalError.Clear();
        const ZblArray<double> bad = x.index(v, k);
        EXPECT_EQ(globalError.code, 10);
        ASSERT_TRUE(bad.getdim() == v.getdim());
        for (zbllong i = 0; i < 6; ++i) EXPECT_TRUE(std::isnan(bad[i]));
    }

    // A v shorter than x in another dimension is refused; its cells that
    // exist are still gathered.
    globalError.Clear();
    ZblArray<zbllong> narrow(2, 1);
    narrow[0] = 3;
    narrow[1] = 2;
    const ZblArray<double> n = x.index(narrow, 0);
    EXPECT_EQ(globalError.code, 10);
    EXPECT_EQ(Block(n), (std::vector<double>{3, 2}));

    // Text results: missing cells are the null text.
    globalError.Clear();
    ZblArray<zblstring> tx(2);
    tx[0] = zblstring("index a");
    tx[1] = zblstring("index b");
    const ZblArray<zblstring> tr = tx.index(v, 0);
    // Equal handles show that the gathered text is the source's string, not a second one with the
    // same characters.
    EXPECT_EQ(tr[0].handle(), tx[0].handle());
    EXPECT_TRUE(tr[1].zblisnull());
}
