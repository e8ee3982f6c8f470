/*
 * Checks the element-wise arithmetic, comparison and logical operators on arrays of up to eight
 * dimensions, and how the array classes convert, copy, assign and move. The broadcast checks build
 * operands with Make, let Reference work out the wanted shape and elements on its own, and compare
 * the two in column-major order. NaN, infinity, overflow and zero divisors are covered by tables
 * of hand-written results. Warnings land in global records, so the fixture clears these around
 * each operator whose warnings it counts. The static assertions fix the result classes at compile
 * time, so a change there stops the build instead of failing a test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "../common/error_record_test.h"
#include "xnumber.h"
#include "xreal.h"
#include "zblerror.h"

using namespace zbl;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Ext = std::array<zbllong, 8>;

// Passes all eight extents on, so an unused dimension must be given as 1, not 0.
ZblIndex Shape(const Ext& e) {
    return ZblIndex(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
}

// The product of the extents, which is the number of elements. An extent of 0 would make it 0, and
// the modulo steps in Reference would then divide by zero, so the shapes used here have extents of
// at least 1.
std::int64_t Count(const Ext& e) {
    std::int64_t n = 1;
    for (zbllong v : e) n *= v;
    return n;
}

// Fills by linear index, so v lists the elements column by column: {1, 2, 3, 4} with shape 2 x 2
// has 1 and 2 in the first column. Make does not compare v with the shape; v must have exactly
// Count(e) elements for a full array.
template <class T>
ZblNumber<T> Make(const Ext& e, const std::vector<T>& v) {
    ZblNumber<T> a(Shape(e));
    for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<zbllong>(k)] = v[k];
    return a;
}

// Reads size() elements in storage order. A default array reports size 1 although it has no block,
// so pass only arrays that hold one.
template <class T>
std::vector<T> Elements(const ZblArray<T>& a) {
    std::vector<T> v;
    for (zbllong k = 0; k < a.size(); ++k) v.push_back(a[k]);
    return v;
}

// Reference broadcast written from the definition: result extent d is the
// larger extent; result element k (column-major) combines the operand
// elements at k's coordinates taken modulo each operand's extents.
template <class R, class T, class F>
std::vector<R> Reference(const Ext& ex, const std::vector<T>& xv, const Ext& ey,
                         const std::vector<T>& yv, F f, Ext& er) {
    // er is an output: the caller reads the result shape from it after the call.
    for (int d = 0; d < 8; ++d) er[d] = std::max(ex[d], ey[d]);
    std::vector<R> out;
    const std::int64_t n = Count(er);
    for (std::int64_t k = 0; k < n; ++k) {
        // ox and oy gather the linear offsets into the operands; sx and sy are the strides of
        // dimension d, the products of the extents before it.
        std::int64_t rest = k, ox = 0, oy = 0, sx = 1, sy = 1;
        for (int d = 0; d < 8; ++d) {
            // Peels the coordinate of dimension d off k, lowest dimension first. For 2 x 3 against
            // 3 x 2 the result is 3 x 3, and k = 5 gives the coordinates (2, 1). The left operand
            // is then read at (0, 1), offset 2, and the right one at (2, 1), offset 5.
            const std::int64_t c = rest % er[d];
            rest /= er[d];
            ox += (c % ex[d]) * sx;
            oy += (c % ey[d]) * sy;
            sx *= ex[d];
            sy *= ey[d];
        }
        // The comparison lambdas return bool; the cast turns it into the 0 or 1 of the integer
        // result arrays.
        out.push_back(static_cast<R>(f(xv[ox], yv[oy])));
    }
    return out;
}

// Same value, NaN matching NaN and the sign of zero respected.
bool Same(double a, double b) {
    // The NaN case comes first because a NaN compares unequal to itself. The sign test below is
    // needed because 0.0 == -0.0 holds, and a kernel that lost the sign of a zero would otherwise
    // pass.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
// Used for integer results, which include those of comparing double operands.
bool Same(zbllong a, zbllong b) {
    return a == b;
}

// Fixture for the operator tests, with a counter for the warnings of a single operation.
class Number : public zbl_test::ErrorRecordTest {
  protected:
    // Runs op and returns the number of warnings it recorded.
    template <class Op>
    static int Warnings(Op op) {
        // Warnings left by earlier operations must not enter the count.
        ClearErrorRecords();
        op();
        // The count is copied out before the records are cleared again. Any recorded warning other
        // than 2000 fails the test here, whatever count the caller expects.
        const int n = warnCounter;
        EXPECT_TRUE(n == 0 || (globalWarning.isSet && globalWarning.code == 2000));
        ClearErrorRecords();
        return n;
    }
};

// One operand pair, shared by the value checks and the warning checks. Pairs that are not
// conformable still have defined result elements, so they go through both.
struct ShapeCase {
    const char* name;
    Ext x;
    Ext y;
    bool conformable;
};

// Among the cyclic cases, 2 x 3 against 4 x 3 shows that an extent dividing the other one is still
// not conformable. In "cyclic dim 7" the first two dimensions are fine and only the last one
// clashes, 2 against 3, so a test that stops before the eighth dimension misses it.
const ShapeCase kShapes[] = {
    {"equal 2x3", {2, 3, 1, 1, 1, 1, 1, 1}, {2, 3, 1, 1, 1, 1, 1, 1}, true},
    {"scalar left", {1, 1, 1, 1, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1, 1, 1}, true},
    {"scalar right", {3, 4, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, true},
    {"matrix and row", {3, 4, 1, 1, 1, 1, 1, 1}, {1, 4, 1, 1, 1, 1, 1, 1}, true},
    {"row and matrix", {1, 4, 1, 1, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1, 1, 1}, true},
    {"column and matrix", {3, 1, 1, 1, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1, 1, 1}, true},
    {"column and row", {3, 1, 1, 1, 1, 1, 1, 1}, {1, 4, 1, 1, 1, 1, 1, 1}, true},
    {"matrix and layers", {2, 3, 1, 1, 1, 1, 1, 1}, {2, 3, 2, 1, 1, 1, 1, 1}, true},
    {"eight dims", {2, 1, 2, 1, 3, 1, 1, 2}, {1, 3, 2, 2, 1, 1, 2, 1}, true},
    {"cyclic 2x3 3x2", {2, 3, 1, 1, 1, 1, 1, 1}, {3, 2, 1, 1, 1, 1, 1, 1}, false},
    {"cyclic 2x3 4x3", {2, 3, 1, 1, 1, 1, 1, 1}, {4, 3, 1, 1, 1, 1, 1, 1}, false},
    {"cyclic 3x2 2x2", {3, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1, 1}, false},
    {"cyclic dim 7", {2, 1, 1, 1, 1, 1, 1, 2}, {1, 2, 1, 1, 1, 1, 1, 3}, false},
};

// Operand values: small integers including 0 (so that / meets zero divisors)
// and repeated values (so that the comparisons meet equal pairs).
template <class T>
std::vector<T> Values(const Ext& e, int a, int b, int m) {
    // With a = 7, b = 3, m = 11 the values start -2, 5, 1, -3, 4, 0 and stay within -5 to 5. An
    // odd m makes the range symmetric around 0. The values are small enough that integer sums and
    // products cannot overflow in the reference.
    std::vector<T> v;
    for (std::int64_t k = 0; k < Count(e); ++k)
        v.push_back(static_cast<T>((k * a + b) % m - m / 2));
    return v;
}

// Runs the eleven arithmetic and comparison operators over every shape pair, for one element type.
template <class T>
void CheckBroadcastTable() {
    // Integer / and % by 0 give 0 by definition.
    auto idiv = [](T a, T b) -> T {
        if constexpr (std::is_same_v<T, double>)
            return a / b;
        else
            return b == 0 ? 0 : a / b;
    };
    auto imod = [](T a, T b) -> T {
        // The branch has to be chosen at compile time, since the built-in % does not compile for
        // double.
        if constexpr (std::is_same_v<T, double>)
            return std::fmod(a, b);
        else
            return b == 0 ? 0 : a % b;
    };
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        // The two operands use different steps and moduli, so swapping them or reading one at the
        // other's offsets changes the results.
        const std::vector<T> xv = Values<T>(c.x, 7, 3, 11), yv = Values<T>(c.y, 5, 1, 9);
        const ZblNumber<T> x = Make(c.x, xv), y = Make(c.y, yv);
        Ext er;

        // Takes the finished result and the scalar operation that defines it, so a new operator
        // needs one more call below.
        auto check = [&](const char* op, const auto& got, auto ref) {
            SCOPED_TRACE(op);
            using R = typename std::decay_t<decltype(got)>::value_type;
            // Has to run before the shape comparison, because it fills er.
            const std::vector<R> want = Reference<R>(c.x, xv, c.y, yv, ref, er);
            EXPECT_TRUE(got.getdim() == Shape(er));
            const std::vector<R> have = Elements(got);
            // Guards the indexing in the loop below. A failure leaves only this lambda, so the
            // remaining operators are still checked.
            ASSERT_EQ(have.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_TRUE(Same(have[k], want[k]))
                    << "element " << k << ": " << have[k] << " != " << want[k];
        };
        check("+", x + y, [](T a, T b) { return a + b; });
        check("-", x - y, [](T a, T b) { return a - b; });
        check("*", x * y, [](T a, T b) { return a * b; });
        check("/", x / y, idiv);
        check("%", x % y, imod);
        check("==", x == y, [](T a, T b) { return a == b; });
        check("!=", x != y, [](T a, T b) { return a != b; });
        check("<", x < y, [](T a, T b) { return a < b; });
        check("<=", x <= y, [](T a, T b) { return a <= b; });
        check(">", x > y, [](T a, T b) { return a > b; });
        check(">=", x >= y, [](T a, T b) { return a >= b; });

        // Neither operand changes.
        EXPECT_EQ(Elements(x), xv);
        EXPECT_EQ(Elements(y), yv);
    }
}

}  // namespace

// Result classes: arithmetic keeps the element type, comparisons answer
// integer arrays also for double operands, logic stays an integer array.
static_assert(
    std::is_same_v<decltype(std::declval<ZblNumber<double>>() + std::declval<ZblNumber<double>>()),
                   ZblNumber<double>>);
static_assert(
    std::is_same_v<decltype(std::declval<ZblReal<double>>() < std::declval<ZblReal<double>>()),
                   ZblNumber<zbllong>>);
static_assert(std::is_same_v<decltype(std::declval<ZblNumber<zbllong>>() ==
                                      std::declval<ZblNumber<zbllong>>()),
                             ZblNumber<zbllong>>);
static_assert(std::is_same_v<decltype(std::declval<ZblInteger<zbllong>>() &&
                                      std::declval<ZblInteger<zbllong>>()),
                             ZblInteger<zbllong>>);
// An integer array therefore has to be given a shape or a source when it is declared.
static_assert(!std::is_default_constructible_v<ZblInteger<zbllong>>);
// std::vector moves its elements when it grows only if the move cannot throw; otherwise it copies
// those that can be copied, here with their whole blocks.
static_assert(std::is_nothrow_move_constructible_v<ZblReal<double>>);
// A data member added to ZblReal alone would normally break this.
static_assert(sizeof(ZblReal<double>) == sizeof(ZblArray<double>));

TEST_F(Number, BroadcastMatchesColumnMajorReferenceDouble) {
    CheckBroadcastTable<double>();
}

TEST_F(Number, BroadcastMatchesColumnMajorReferenceInteger) {
    CheckBroadcastTable<zbllong>();
}

// Warning 2000 comes once per arithmetic or comparison operator exactly when
// some dimension has two extents that differ and neither is 1.
TEST_F(Number, NonConformableOperandsWarnOncePerOperator) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        // Only the extents decide about the warning, so the elements stay as constructed.
        const ZblNumber<double> x(Shape(c.x)), y(Shape(c.y));
        // One warning even where several dimensions clash: 2 x 3 against 3 x 2 differs in both and
        // still counts 1.
        const int want = c.conformable ? 0 : 1;
        EXPECT_EQ(Warnings([&] { (void)(x + y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x - y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x * y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x / y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x % y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x == y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x != y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x < y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x <= y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x > y); }), want);
        EXPECT_EQ(Warnings([&] { (void)(x >= y); }), want);
        // The logical operators never test conformability.
        const ZblInteger<zbllong> i(Shape(c.x)), j(Shape(c.y));
        EXPECT_EQ(Warnings([&] { (void)(i && j); }), 0);
        EXPECT_EQ(Warnings([&] { (void)(i || j); }), 0);
        EXPECT_FALSE(globalError.isSet);
    }
}

// 2 x 3 against 3 x 2: the 3 x 3 result combines left (i mod 2, j mod 3) with
// right (i mod 3, j mod 2), written out by hand.
TEST_F(Number, CyclicBroadcastByHand) {
    // x = [1 3 5; 2 4 6], y = [10 40; 20 50; 30 60] (column-major storage).
    const ZblNumber<double> x = Make<double>({2, 3, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    const ZblNumber<double> y = Make<double>({3, 2, 1, 1, 1, 1, 1, 1}, {10, 20, 30, 40, 50, 60});
    const ZblNumber<double> r = x + y;
    // Each extent is the larger of the two: max(2, 3) and max(3, 2).
    EXPECT_TRUE(r.getdim() == ZblIndex(3, 3));
    // Column j: x(i mod 2, j) + y(i, j mod 2).
    const std::vector<double> want = {1 + 10, 2 + 20, 1 + 30,   // j = 0
                                      3 + 40, 4 + 50, 3 + 60,   // j = 1
                                      5 + 10, 6 + 20, 5 + 30};  // j = 2 uses y column 0
    EXPECT_EQ(Elements(r), want);
}

// The double comparisons: infinities order around the finite values, a NaN
// equals a NaN and is unordered against everything else, no tolerance.
TEST_F(Number, DoubleComparisonNaNAndInfinityTable) {
    // The columns after x and y are the wanted answers, 0 or 1. In each row ne is the opposite of
    // eq, and le is lt or eq, which is why NaN <= NaN is 1 although NaN < NaN is 0.
    struct Row {
        double x, y;
        zbllong eq, ne, lt, le, gt, ge;
    };
    // 0.1 + 0.2 is slightly above 0.3 in double, so a comparison with a tolerance fails that row.
    // 5e-324 is the smallest positive double and must stay above 0, which fails if such values are
    // flushed to zero.
    const Row rows[] = {
        {kNaN, kNaN, 1, 0, 0, 1, 0, 1},    {kNaN, 1.0, 0, 1, 0, 0, 0, 0},
        {1.0, kNaN, 0, 1, 0, 0, 0, 0},     {kNaN, kInf, 0, 1, 0, 0, 0, 0},
        {-kInf, kNaN, 0, 1, 0, 0, 0, 0},   {kInf, kInf, 1, 0, 0, 1, 0, 1},
        {-kInf, -kInf, 1, 0, 0, 1, 0, 1},  {kInf, 1e308, 0, 1, 0, 0, 1, 1},
        {-kInf, -1e308, 0, 1, 1, 1, 0, 0}, {-kInf, kInf, 0, 1, 1, 1, 0, 0},
        {0.0, -0.0, 1, 0, 0, 1, 0, 1},     {0.1 + 0.2, 0.3, 0, 1, 0, 0, 1, 1},
        {2.0, 2.0, 1, 0, 0, 1, 0, 1},      {-1.0, 3.0, 0, 1, 1, 1, 0, 0},
        {5e-324, 0.0, 0, 1, 0, 0, 1, 1},
    };
    const zbllong n = static_cast<zbllong>(std::size(rows));
    // All rows go into one pair of arrays, so special values sit next to ordinary ones in a single
    // operator call.
    ZblNumber<double> x(n), y(n);
    for (zbllong k = 0; k < n; ++k) {
        x[k] = rows[k].x;
        y[k] = rows[k].y;
    }
    const ZblNumber<zbllong> eq = x == y, ne = x != y, lt = x<y, le = x <= y, gt = x> y,
                             ge = x >= y;
    for (zbllong k = 0; k < n; ++k) {
        SCOPED_TRACE(testing::Message() << rows[k].x << " vs " << rows[k].y);
        EXPECT_EQ(eq[k], rows[k].eq);
        EXPECT_EQ(ne[k], rows[k].ne);
        EXPECT_EQ(lt[k], rows[k].lt);
        EXPECT_EQ(le[k], rows[k].le);
        EXPECT_EQ(gt[k], rows[k].gt);
        EXPECT_EQ(ge[k], rows[k].ge);
    }
}

// IEEE 754 arithmetic, and % as the truncating floating remainder.
TEST_F(Number, DoubleArithmeticNaNAndInfinityTable) {
    struct Row {
        double x, y;
        double add, sub, mul, div, mod;
    };
    // The remainder takes the sign of the left operand: -7 % 3 truncates the quotient to -2 and
    // leaves -1, while 7 % -3 leaves 1. A finite value % infinity is the value itself. Zeros are
    // written with their sign, since -1 * 0 is -0.0.
    const Row rows[] = {
        {1, 0, 1, 1, 0, kInf, kNaN},
        {-1, 0, -1, -1, -0.0, -kInf, kNaN},
        {0, 0, 0, 0, 0, kNaN, kNaN},
        {-7, 3, -4, -10, -21, -7.0 / 3.0, -1},
        {7, -3, 4, 10, -21, -7.0 / 3.0, 1},
        {5, 0, 5, 5, 0, kInf, kNaN},
        {7.5, 2, 9.5, 5.5, 15, 3.75, 1.5},
        {kNaN, 1, kNaN, kNaN, kNaN, kNaN, kNaN},
        {1, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
        {kInf, -kInf, kNaN, kInf, -kInf, kNaN, kNaN},
        {kInf, 2, kInf, kInf, kInf, kInf, kNaN},
        {3, kInf, kInf, -kInf, kInf, 0, 3},
        {-3, -kInf, -kInf, kInf, kInf, 0, -3},
        {0, -1, -1, 1, -0.0, -0.0, 0},
        {1e308, 1e308, kInf, 0, kInf, 1, 0},
    };
    const zbllong n = static_cast<zbllong>(std::size(rows));
    ZblNumber<double> x(n), y(n);
    for (zbllong k = 0; k < n; ++k) {
        x[k] = rows[k].x;
        y[k] = rows[k].y;
    }
    const ZblNumber<double> add = x + y, sub = x - y, mul = x * y, div = x / y, mod = x % y;
    for (zbllong k = 0; k < n; ++k) {
        SCOPED_TRACE(testing::Message() << rows[k].x << " op " << rows[k].y);
        // Same is used because EXPECT_EQ would reject matching NaNs and accept a zero of the wrong
        // sign.
        EXPECT_TRUE(Same(add[k], rows[k].add)) << add[k];
        EXPECT_TRUE(Same(sub[k], rows[k].sub)) << sub[k];
        EXPECT_TRUE(Same(mul[k], rows[k].mul)) << mul[k];
        EXPECT_TRUE(Same(div[k], rows[k].div)) << div[k];
        EXPECT_TRUE(Same(mod[k], rows[k].mod)) << mod[k];
    }
}

// Integer arithmetic wraps modulo 2^32; / and % truncate; a zero divisor and
// INT32_MIN / -1 give 0 instead of trapping.
TEST_F(Number, IntegerArithmeticEdges) {
    struct Row {
        zbllong x, y;
        zbllong add, sub, mul, div, mod;
    };
    // Wrapped results are written out as constants, since computing them here would overflow,
    // which is undefined for signed integers. INT32_MIN + -1 comes round to INT32_MAX, and
    // INT32_MIN * -1 is 2^31, which wraps back to INT32_MIN.
    const Row rows[] = {
        {-7, 3, -4, -10, -21, -2, -1},
        {7, -3, 4, 10, -21, -2, 1},
        {-7, -3, -10, -4, 21, 2, -1},
        {5, 0, 5, 5, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {INT32_MIN, -1, INT32_MAX, INT32_MIN + 1, INT32_MIN, 0, 0},
        {INT32_MAX, 1, INT32_MIN, INT32_MAX - 1, INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, 1, INT32_MIN + 1, INT32_MAX, INT32_MIN, INT32_MIN, 0},
        {65536, 65536, 131072, 0, 0, 1, 0},  // 2^32 wraps to 0
        {INT32_MIN, 2, INT32_MIN + 2, INT32_MAX - 1, 0, -1073741824, 0},
    };
    const zbllong n = static_cast<zbllong>(std::size(rows));
    ZblNumber<zbllong> x(n), y(n);
    for (zbllong k = 0; k < n; ++k) {
        x[k] = rows[k].x;
        y[k] = rows[k].y;
    }
    const ZblNumber<zbllong> add = x + y, sub = x - y, mul = x * y, div = x / y, mod = x % y;
    for (zbllong k = 0; k < n; ++k) {
        SCOPED_TRACE(testing::Message() << rows[k].x << " op " << rows[k].y);
        EXPECT_EQ(add[k], rows[k].add);
        EXPECT_EQ(sub[k], rows[k].sub);
        EXPECT_EQ(mul[k], rows[k].mul);
        EXPECT_EQ(div[k], rows[k].div);
        EXPECT_EQ(mod[k], rows[k].mod);
    }
}

TEST_F(Number, LogicalAndOr) {
    struct Row {
        zbllong x, y, land, lor;
    };
    // Any nonzero value counts as true, negative ones too, and the answer is 0 or 1. The first row
    // tells this from a bitwise and, where 2 & -1 would be 2.
    const Row rows[] = {
        {2, -1, 1, 1}, {0, 0, 0, 0}, {0, 5, 0, 1}, {INT32_MIN, 0, 0, 1}, {-1, INT32_MAX, 1, 1}};
    const zbllong n = static_cast<zbllong>(std::size(rows));
    ZblInteger<zbllong> x(n), y(n);
    for (zbllong k = 0; k < n; ++k) {
        x[k] = rows[k].x;
        y[k] = rows[k].y;
    }
    const ZblInteger<zbllong> a = x && y, o = x || y;
    for (zbllong k = 0; k < n; ++k) {
        EXPECT_EQ(a[k], rows[k].land) << k;
        EXPECT_EQ(o[k], rows[k].lor) << k;
    }

    // 2 x 3 && 3 x 2: a 3 x 3 cyclic result, without a warning.
    ZblInteger<zbllong> p(2, 3), q(3, 2);
    // Both shapes have six elements, so one loop fills both.
    for (zbllong k = 0; k < 6; ++k) {
        p[k] = k % 2;          // column-major: rows 0 and 1 alternate 0, 1
        q[k] = k < 3 ? 1 : 0;  // column 0 all 1, column 1 all 0
    }
    const ZblInteger<zbllong> r = p && q;
    EXPECT_TRUE(r.getdim() == ZblIndex(3, 3));
    EXPECT_FALSE(globalWarning.isSet);
    // r(i, j) = p(i mod 2, j) && q(i, j mod 2): row 1 of p is 1, q column 0 is 1.
    const std::vector<zbllong> want = {0, 1, 0, 0, 0, 0, 0, 1, 0};
    // Row 2 wraps to row 0 of p and is 0 throughout. Column 2 wraps to column 0 of q, so row 1
    // reads 1, 0, 1, which puts the ones at k = 1 and k = 7.
    EXPECT_EQ(Elements(r), want);
}

// An operand without an element block gives a result of the broadcast shape
// without a block, and reads nothing.
TEST_F(Number, OperandWithoutBlock) {
    const ZblNumber<double> none;
    const ZblNumber<double> x = Make<double>({2, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4});
    // The operand without a block counts as a single element in the shape, so the result takes the
    // 2 x 2 of x.
    const ZblNumber<double> r = x + none;
    EXPECT_EQ(r.getptr(), nullptr);
    EXPECT_TRUE(r.getdim() == ZblIndex(2, 2));
    // The same with the missing block on the left, and for a comparison.
    const ZblNumber<zbllong> c = none < x;
    EXPECT_EQ(c.getptr(), nullptr);
}

// Every conversion copies: the new object owns its own block.
TEST_F(Number, ConversionsAreDeepCopies) {
    const ZblNumber<double> src = Make<double>({2, 2, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4});

    ZblReal<double> fromNumber(src);
    ZblReal<double> fromArray(static_cast<const ZblArray<double>&>(src));
    // The pointer form copies the array pointed to; it does not take it over.
    ZblReal<double> fromPointer(&fromNumber);
    ZblReal<double> copy(fromNumber);
    // All four copies exist before the loop writes 99 into each. One that shared its block with an
    // earlier copy would show 99 where the source has 1.
    for (ZblReal<double>* r : {&fromNumber, &fromArray, &fromPointer, &copy}) {
        EXPECT_TRUE(r->getdim() == src.getdim());
        EXPECT_NE(r->getptr(), src.getptr());
        EXPECT_EQ(Elements(*r), Elements(src));
        (*r)[0] = 99;
    }
    EXPECT_EQ(src[0], 1);
    EXPECT_EQ(fromNumber[0], 99);

    // Both directions between the integer classes: each object keeps its own first element, 7, 8
    // and 9, after the next one is changed.
    ZblNumber<zbllong> ints(3);
    ints[0] = 7;
    ZblInteger<zbllong> fromInts(ints);
    fromInts[0] = 8;
    EXPECT_EQ(ints[0], 7);
    ZblNumber<zbllong> back(fromInts);
    back[0] = 9;
    EXPECT_EQ(fromInts[0], 8);

    // The cast selects the pointer constructor. A null source gives the default array.
    const ZblReal<double> fromNull(static_cast<const ZblReal<double>*>(nullptr));
    EXPECT_EQ(fromNull.getptr(), nullptr);
    EXPECT_EQ(fromNull.size(), 1);
}

TEST_F(Number, AssignmentAndMoves) {
    ZblReal<double> r;
    EXPECT_EQ(r.size(), 1);
    // size() is 1 even without a block, so it does not tell whether there are elements to read;
    // getptr() does.
    EXPECT_EQ(r.getptr(), nullptr);

    const ZblNumber<double> src = Make<double>({2, 3, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    r = src;
    EXPECT_TRUE(r.getdim() == ZblIndex(2, 3));
    EXPECT_NE(r.getptr(), src.getptr());
    EXPECT_EQ(Elements(r), Elements(src));

    // Self-assignment keeps shape, block and elements.
    const double* block = r.getptr();
    // Going through a reference keeps compilers that warn about a plain r = r quiet. An assignment
    // that released the old block before copying would lose the elements here.
    ZblReal<double>& alias = r;
    r = alias;
    EXPECT_EQ(r.getptr(), block);
    EXPECT_EQ(Elements(r), Elements(src));

    // A move hands the block over; the source becomes the default array.
    ZblReal<double> moved(std::move(r));
    EXPECT_EQ(moved.getptr(), block);
    EXPECT_EQ(r.getptr(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(r.size(), 1);
    ZblNumber<double> target(5);
    // The block moves on across classes, from ZblReal to ZblNumber, and the shape goes with it in
    // place of the target's five elements.
    target = std::move(moved);
    EXPECT_EQ(target.getptr(), block);
    EXPECT_TRUE(target.getdim() == ZblIndex(2, 3));

    // An operator result is moved, not copied, into its target class.
    ZblReal<double> sum = src + src;
    // The last element of src is 6, so the sum holds 6 + 6.
    EXPECT_EQ(sum[5], 12);

    ZblInteger<zbllong> i(2);
    ZblNumber<zbllong> n(4);
    n[3] = 5;
    // Assigning across classes takes the source's size, 4 instead of 2, and copies into a block of
    // its own.
    i = n;
    EXPECT_EQ(i.size(), 4);
    EXPECT_EQ(i[3], 5);
    EXPECT_NE(i.getptr(), n.getptr());
}
