// Array core: construction, copies and moves, element access, shape queries,
// shape changes and the transpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../common/error_record_test.h"
#include "xarray.h"
#include "xstring.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// Exercises the basic life of an array: how its shape, its block and the global error record
// change together through construction, copying, moving, access, reshaping and transposing. Values
// are compared in column-major storage order, and pointers are compared where a block must be
// kept, copied or handed over. A failed operation is expected to record a code and leave the data
// alone, so tests clear globalError between failures, because a pending error is kept. Text arrays
// add a check of ownership through the reference counts in zorbelbase.
class ArrayCore : public zbl_test::ErrorRecordTest {};

// A double array whose block holds the given values in storage order.
ZblArray<double> Make(const ZblIndex& shape, const std::vector<double>& v) {
    ZblArray<double> a(shape);
    for (size_t i = 0; i < v.size(); ++i) a[static_cast<zbllong>(i)] = v[i];
    return a;
}

// The array must have a block: a default array reports size 1 with a null pointer, and the range
// would then be read through null.
std::vector<double> Block(const ZblArray<double>& a) {
    return std::vector<double>(a.getptr(), a.getptr() + a.size());
}

}  // namespace

TEST_F(ArrayCore, DefaultArrayIsOneByOneWithoutBlock) {
    ZblArray<double> a;
    EXPECT_EQ(a.dimension(), 0);
    // The size is 1 although nothing is stored, so size() says nothing about whether a block
    // exists; getptr() or hasdata() does.
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a.getptr(), nullptr);
    ZblArray<double> b(a);
    EXPECT_EQ(b.getptr(), nullptr);
    EXPECT_TRUE(b.getdim() == ZblIndex());
    // Element access on an array without a block fails cleanly.
    a(0) = 5.0;
    EXPECT_EQ(globalError.isSet, 1);
    EXPECT_EQ(globalError.code, 10);
    globalError.Clear();
    // Assigning a value writes element 0 and does not create a block for it, so it fails just as
    // the element access did.
    a = 3.0;
    EXPECT_EQ(globalError.code, 10);
    EXPECT_EQ(a.getptr(), nullptr);
}

TEST_F(ArrayCore, ShapesAndDimensionCount) {
    struct Case {
        ZblIndex shape;
        zbllong count;
        int dims;
    };
    // The dimension count goes up to the last extent above 1: 1 x 3 counts 2, and seven ones
    // followed by a 2 count 8.
    const Case cases[] = {
        {ZblIndex(3, 4), 12, 2},    {ZblIndex(3), 3, 1},
        {ZblIndex(1, 3), 3, 2},     {ZblIndex(1, 1, 1, 1, 1, 1, 1, 2), 2, 8},
        {ZblIndex(2, 2, 3), 12, 3},
    };
    for (const Case& c : cases) {
        ZblArray<double> a(c.shape);
        EXPECT_EQ(a.size(), c.count);
        EXPECT_EQ(a.dimension(), c.dims);
        EXPECT_NE(a.getptr(), nullptr);
    }
    ZblArray<double> a(2, 3, 4, 5, 6, 7, 8, 9);
    // The argument is zero-based, so 2 gives the third extent, 4, and 7 the last, 9. An argument
    // of 9 is past the last dimension and also yields 9, without an error.
    EXPECT_EQ(a.dimension(9), 9);
    EXPECT_EQ(a.dimension(7), 9);
    EXPECT_EQ(a.dimension(2), 4);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArrayCore, FreshBlocksAreValueInitialised) {
    ZblArray<double> d(7, 5);
    for (zbllong i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], 0.0);
    ZblArray<zbllong> l(4, 4);
    for (zbllong i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], 0);
    ZblArray<zblstring> s(3, 2);
    for (zbllong i = 0; i < s.size(); ++i) ASSERT_TRUE(s[i].zblisnull());
    ZblArray<zblmask> m(2, 2);
    for (zbllong i = 0; i < m.size(); ++i) ASSERT_EQ(m[i].Word(), 0u);
}

TEST_F(ArrayCore, EmptyNegativeAndHugeShapesGetNoBlock) {
    struct Case {
        ZblIndex shape;
        zbllong code;
    };
    // The element count alone cannot decide: -2 times -3 is 6, and 65536 * 65536 wraps to 0 in 32
    // bits. 46341 squared is 2147488281, the first square above the limit of 2147483647.
    const Case cases[] = {
        {ZblIndex(0, 3), 1},          // empty
        {ZblIndex(-2, 3), 1},         // negative count
        {ZblIndex(-2, -3), 2},        // positive count, negative extents
        {ZblIndex(65536, 65536), 2},  // 2^32 elements
        {ZblIndex(46341, 46341), 2},  // just above 2^31 - 1
    };
    for (const Case& c : cases) {
        globalError.Clear();
        ZblArray<double> a(c.shape);
        EXPECT_EQ(a.getptr(), nullptr);
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_EQ(globalError.isSet, 1);
        // Nothing touches the missing block.
        ZblArray<double> copy(a);
        EXPECT_EQ(copy.getptr(), nullptr);
        EXPECT_EQ(a.hasdata(), false);
    }
    // The first error wins: a pending error is kept.
    globalError.Clear();
    // The zero extent below would record 1 on a clean record; the pending 7 has to survive it.
    globalError.Set(7);
    ZblArray<zblstring> s(ZblIndex(0));
    EXPECT_EQ(globalError.code, 7);
    EXPECT_EQ(s.getptr(), nullptr);
}

TEST_F(ArrayCore, BoundsTestedAccess) {
    ZblArray<double> x(3, 4);
    for (zbllong i = 0; i < 12; ++i) x[i] = i;
    const ZblArray<double>& cx = x;
    EXPECT_EQ(&x(2), &x[2]);
    EXPECT_EQ(&x(2, 3), &x[11]);
    EXPECT_EQ(cx(2, 3), 11.0);
    EXPECT_EQ(globalError.isSet, 0);

    struct Bad {
        zbllong i, j;
    };
    // Extents are tested one by one, not through the storage position: (3, 0) would be position 3
    // + 3 * 0 = 3, which lies inside the block of 12 but belongs to element (0, 1).
    for (Bad b : {Bad{3, 0}, Bad{-1, 0}, Bad{0, 4}, Bad{0, -1}}) {
        globalError.Clear();
        double& s = x(b.i, b.j);
        EXPECT_EQ(globalError.code, 10) << b.i << "," << b.j;
        s = 99.0;  // lost: belongs to no array
    }
    globalError.Clear();
    // A single subscript in parentheses is a row, so 3 fails here although x[3] exists.
    x(3) = 42.0;
    EXPECT_EQ(globalError.code, 10);
    for (zbllong i = 0; i < 12; ++i) ASSERT_EQ(x[i], i);

    ZblArray<double> y(2, 2, 3);
    for (zbllong i = 0; i < 12; ++i) y[i] = i;
    globalError.Clear();
    // Storage position 1 + 2 * 1 + 4 * 2 = 11.
    EXPECT_EQ(&y(1, 1, 2), &y[11]);
    EXPECT_EQ(&y(ZblIndex(1, 1, 2, 0, 0, 0, 0, 0)), &y[11]);
    EXPECT_EQ(globalError.isSet, 0);
    y(ZblIndex(1, 1, 2, 1, 0, 0, 0, 0));
    EXPECT_EQ(globalError.code, 10);
    globalError.Clear();
    y(0, 0, 0, 1);
    EXPECT_EQ(globalError.code, 10);
    globalError.Clear();
    ZblArray<double> z(2, 2, 2, 2);
    EXPECT_EQ(&z(1, 0, 1, 1), &z[13]);
}

TEST_F(ArrayCore, ScratchTextIsFreshAfterEachFailedAccess) {
    ZblArray<zblstring> t(2);
    // A failed access still has to return a reference, so it yields a spare element outside the
    // array. It must be null again at the next failure, or text written through the first would
    // show up in the second.
    zblstring& s = t(5);
    EXPECT_EQ(globalError.code, 10);
    s = zblstring("written through a failed access");
    globalError.Clear();
    zblstring& again = t(-1);
    EXPECT_TRUE(again.zblisnull());
    EXPECT_TRUE(t[0].zblisnull());
    EXPECT_TRUE(t[1].zblisnull());
}

TEST_F(ArrayCore, AssignmentCopiesDeeplyAndValueAssignmentTouchesElementZero) {
    ZblArray<double> a(2, 5);
    for (zbllong i = 0; i < 10; ++i) a[i] = i + 1;
    ZblArray<double> b(3, 3);
    // The target takes over the source's shape, 2 x 5 in place of 3 x 3, and gets a block of its
    // own; the write to a[0] below must not reach it.
    b = a;
    EXPECT_TRUE(b.getdim() == ZblIndex(2, 5));
    EXPECT_NE(b.getptr(), a.getptr());
    EXPECT_EQ(Block(b), Block(a));
    a[0] = -1;
    EXPECT_EQ(b[0], 1.0);

    ZblArray<double>& self = b;
    const double* block = b.getptr();
    // Self-assignment must keep the block. Releasing it before copying would destroy the only
    // source.
    b = self;
    EXPECT_EQ(b.getptr(), block);
    EXPECT_EQ(b[9], 10.0);

    ZblArray<double> c(3);
    c.fill(4.0);
    c = 9.0;
    EXPECT_EQ(Block(c), (std::vector<double>{9, 4, 4}));
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArrayCore, MovesTakeTheBlockAndLeaveTheDefaultArray) {
    ZblArray<double> a(4, 2);
    a[7] = 3.5;
    double* block = a.getptr();
    ZblArray<double> b(std::move(a));
    EXPECT_EQ(b.getptr(), block);
    EXPECT_TRUE(b.getdim() == ZblIndex(4, 2));
    // The moved-from array must give up its pointer, as two owners would release the same block
    // twice. It can be used again as a default array.
    EXPECT_EQ(a.getptr(), nullptr);
    EXPECT_TRUE(a.getdim() == ZblIndex());
    ZblArray<double> c(1);
    c = std::move(b);
    EXPECT_EQ(c.getptr(), block);
    EXPECT_EQ(c[7], 3.5);
    EXPECT_EQ(b.getptr(), nullptr);
}

TEST_F(ArrayCore, TextCopiesShareStringsAndReleaseOnce) {
    zblstring hello("array core hello");
    zblstring world("array core world");
    const zblulong h = hello.handle(), w = world.handle();
    {
        ZblArray<zblstring> a(2, 2);
        a[0] = hello;
        a[1] = world;
        a[2] = hello;  // a[3] stays the null text
        // hello itself plus a[0] and a[2]. Each further copy of the array adds two more, giving 5
        // with b and 7 with c.
        EXPECT_EQ(zorbelbase.links(h), 3u);
        ZblArray<zblstring> b(a);
        EXPECT_EQ(b[0].handle(), h);
        EXPECT_EQ(zorbelbase.links(h), 5u);
        EXPECT_EQ(zorbelbase.links(w), 3u);
        EXPECT_TRUE(b[3].zblisnull());
        ZblArray<zblstring> c(1);
        c = b;
        EXPECT_EQ(zorbelbase.links(h), 7u);
        // Replacing c's contents by three null texts drops the two references its old block held.
        c = ZblArray<zblstring>(3);
        EXPECT_EQ(zorbelbase.links(h), 5u);
    }
    EXPECT_EQ(zorbelbase.links(h), 1u);
    EXPECT_EQ(zorbelbase.links(w), 1u);
    // Copying null texts inside blocks records nothing.
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArrayCore, SetdimAndSetptrHandOverBlocks) {
    zblstring t("array core setptr");
    ZblArray<zblstring> a(2);
    a.fill(t);
    EXPECT_EQ(zorbelbase.links(t.handle()), 3u);
    // Ownership passes to the array with setptr, so the test does not delete this block.
    zblstring* block = new zblstring[3];
    block[2] = t;
    // The shape is set first, and the block handed over must have as many elements as that shape.
    // Until setptr runs, size() does not describe the old block of two.
    a.setdim(ZblIndex(3));
    a.setptr(block);  // the old block's two references go
    EXPECT_EQ(zorbelbase.links(t.handle()), 2u);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a[2].handle(), t.handle());
    a.setptr(nullptr);
    EXPECT_EQ(zorbelbase.links(t.handle()), 1u);
    EXPECT_EQ(a.getptr(), nullptr);
}

TEST_F(ArrayCore, ScalarVectorMatrixAndQueries) {
    ZblArray<double> a(5, 5);
    a.scalar(2.5);
    EXPECT_EQ(a.size(), 1);
    EXPECT_TRUE(a.getdim() == ZblIndex());
    EXPECT_EQ(a[0], 2.5);

    const double v[] = {1, 2, 3, 4, 5, 6};
    a.vector(4, v);
    EXPECT_TRUE(a.getdim() == ZblIndex(4));
    EXPECT_EQ(Block(a), (std::vector<double>{1, 2, 3, 4}));
    // The values are read column by column, so element (1, 2) is v[1 + 2 * 2] = v[5] = 6.
    a.matrix(2, 3, v);
    EXPECT_TRUE(a.getdim() == ZblIndex(2, 3));
    EXPECT_EQ(a(1, 2), 6.0);
    // An empty matrix leaves the array without a block and records nothing, unlike the constructor
    // with a zero extent.
    a.matrix(0, 3, v);
    EXPECT_EQ(a.getptr(), nullptr);
    EXPECT_EQ(a.size(), 0);

    // Of 3 x 1 and 1 x 4, one side has extent 1 in both dimensions. 3 x 2 and 2 x 3 would fit a
    // matrix product, but that is not the question asked here, and the answer is 0.
    EXPECT_EQ(ZblArray<double>(3).isconformable(ZblArray<double>(1, 4)), 1);
    EXPECT_EQ(ZblArray<double>(3, 2).isconformable(ZblArray<double>(2, 3)), 0);
    EXPECT_EQ(ZblArray<double>().zbltypeof(), 512);
    EXPECT_EQ(ZblArray<zblstring>().zbltypeof(), 1);
    EXPECT_EQ(ZblArray<zblmask>().zbltypeof(), 768);
    EXPECT_EQ(ZblArray<zbllong>().zbltypeof(), 257);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(ArrayCore, ReshapeKeepsStorageOrRefuses) {
    // Rows 1 2 3 and 4 5 6.
    ZblArray<double> a = Make(ZblIndex(2, 3), {1, 4, 2, 5, 3, 6});
    // Only the shape changes. The block 1 4 2 5 3 6 is now read as columns (1, 4, 2) and (5, 3,
    // 6), so this is not a transpose.
    a.reshape(ZblIndex(3, 2));
    EXPECT_TRUE(a.getdim() == ZblIndex(3, 2));
    EXPECT_EQ(a(0, 0), 1.0);
    EXPECT_EQ(a(0, 1), 5.0);
    EXPECT_EQ(a(1, 0), 4.0);
    EXPECT_EQ(a(1, 1), 3.0);
    EXPECT_EQ(a(2, 0), 2.0);
    EXPECT_EQ(a(2, 1), 6.0);
    EXPECT_EQ(globalError.isSet, 0);
    // Eight elements cannot be laid over a block of six, so shape and values stay.
    a.reshape(ZblIndex(4, 2));
    EXPECT_EQ(globalError.code, 3);
    EXPECT_TRUE(a.getdim() == ZblIndex(3, 2));
    EXPECT_EQ(Block(a), (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

TEST_F(ArrayCore, TransposeEveryLayer) {
    const ZblArray<double> x = Make(ZblIndex(2, 3), {1, 4, 2, 5, 3, 6});
    ZblArray<double> t;
    // Element (0, 1) of x holds 2 at storage 2; it becomes (1, 0) of t at storage 1.
    t.trn(x, 0, 1);
    EXPECT_TRUE(t.getdim() == ZblIndex(3, 2));
    EXPECT_EQ(Block(t), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Element (i, j) of the source is (j, i) of the result; the strides follow.
    EXPECT_EQ(t.getdim().getstride(1), 3);

    ZblArray<double> u;
    // Dimensions 2 and 3 of x both have extent 1, yet the block comes out transposed as for 0 and
    // 1, not as a copy of x.
    u.trn(x, 2, 3);
    EXPECT_EQ(Block(u), Block(t));

    // Two layers, each transposed on its own.
    ZblArray<double> x3(2, 3, 2);
    for (zbllong i = 0; i < 12; ++i) x3[i] = i;
    ZblArray<double> t3;
    // Layers keep their place: x3(0, 1, 1) at storage 0 + 2 * 1 + 6 * 1 = 8 goes to t3(1, 0, 1) at
    // 1 + 3 * 0 + 6 * 1 = 7.
    t3.trn(x3, 0, 1);
    EXPECT_TRUE(t3.getdim() == ZblIndex(3, 2, 2));
    for (zbllong k = 0; k < 2; ++k)
        for (zbllong i = 0; i < 2; ++i)
            for (zbllong j = 0; j < 3; ++j) EXPECT_EQ(t3(j, i, k), x3(i, j, k));

    // A column becomes a row with the same storage.
    ZblArray<double> col = Make(ZblIndex(4), {1, 2, 3, 4});
    ZblArray<double> row;
    row.trn(col, 0, 1);
    EXPECT_TRUE(row.getdim() == ZblIndex(1, 4));
    EXPECT_EQ(Block(row), Block(col));

    ZblArray<double> same;
    // Swapping a dimension with itself is valid and gives a plain copy.
    same.trn(x, 1, 1);
    EXPECT_TRUE(same.getdim() == ZblIndex(2, 3));
    EXPECT_EQ(Block(same), Block(x));

    // In place.
    ZblArray<double> y(x);
    // Source and target are one array, so the old values must stay readable until the whole result
    // has been built.
    y.trn(y, 0, 1);
    EXPECT_EQ(Block(y), Block(t));
    EXPECT_EQ(globalError.isSet, 0);

    // Both pairs leave the range 0 to 7. The source t is 3 x 2 and z is 2 x 3, so a partly done
    // transpose would show in the shape.
    for (auto [d1, d2] : {std::pair{-1, 0}, std::pair{0, 8}}) {
        globalError.Clear();
        ZblArray<double> z(x);
        z.trn(t, d1, d2);
        EXPECT_EQ(globalError.code, 3);
        EXPECT_TRUE(z.getdim() == ZblIndex(2, 3));
        EXPECT_EQ(Block(z), Block(x));
    }
}

TEST_F(ArrayCore, TransposedTextsKeepOneReferenceEach) {
    const char* words[] = {"trn a", "trn b", "trn c", "trn d", "trn e", "trn f"};
    ZblArray<zblstring> x(2, 3);
    for (int i = 0; i < 6; ++i) x[i] = zblstring(words[i]);
    x.trn(x, 0, 1);
    EXPECT_TRUE(x.getdim() == ZblIndex(3, 2));
    // Element (i, j) of the 2 x 3 source was words[i + 2j].
    for (zbllong i = 0; i < 2; ++i)
        for (zbllong j = 0; j < 3; ++j) {
            EXPECT_STREQ(x(j, i).tocstr(), words[i + 2 * j]);
            // The temporaries that filled x are gone, so a count of one means the in-place
            // transpose neither kept an extra reference nor dropped one.
            EXPECT_EQ(zorbelbase.links(x(j, i).handle()), 1u);
        }
    EXPECT_EQ(globalError.isSet, 0);
}
