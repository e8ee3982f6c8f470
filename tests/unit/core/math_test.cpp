/*
 * Checks the math functions and the double-to-integer conversion against fixed expectations.
 * Special arguments, signed zeros and NaN payloads are compared as raw 64-bit patterns, while
 * ordinary arguments are compared with closed forms, mostly within a few units in the last place.
 * The conversion is tested first on single values at the edges of the 32-bit range, then on whole
 * blocks in both directions. The tests share just constants and the two bit helpers, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cast.h"
#include "z4math.h"

using namespace zbl;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;

// Comparing patterns tells apart what == cannot: -0.0 equals 0.0 as a double, and a NaN does not
// even equal itself.
std::uint64_t Bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}
double FromBits(std::uint64_t b) {
    return std::bit_cast<double>(b);
}

// Quiet NaN with the sign clear and an empty payload.
constexpr std::uint64_t kDomainNaNBits = 0x7FF8000000000000ULL;

using Fn = double (*)(double);

}  // namespace

TEST(Z4Math, ConstantsHaveTheirBitPatterns) {
    EXPECT_EQ(Bits(z4DomainNaN), kDomainNaNBits);
    EXPECT_EQ(Bits(z4PosInf), 0x7FF0000000000000ULL);
}

// NaN, the infinities and arguments outside the domain.
TEST(Z4Math, SpecialArguments) {
    struct Case {
        const char* name;
        Fn f;
        double x;
        double expect;  // compared exactly; NaN means "some NaN"
    };
    // 1000 lies beyond the overflow point of exp (about 709.8), and exp(-1000) is below the
    // smallest denormal, so it becomes 0 and expm1(-1000) becomes exactly -1. Both zeros must give
    // -Inf for the logarithms; a test of the sign bit alone would wrongly send -0.0 to the domain
    // NaN.
    const Case cases[] = {
        {"exp(-Inf)", z4exp, -kInf, 0.0},      {"exp(+Inf)", z4exp, kInf, kInf},
        {"exp(1000)", z4exp, 1000.0, kInf},    {"exp(-1000)", z4exp, -1000.0, 0.0},
        {"expm1(-Inf)", z4expm1, -kInf, -1.0}, {"expm1(+Inf)", z4expm1, kInf, kInf},
        {"expm1(NaN)", z4expm1, kNaN, kNaN},   {"expm1(-1000)", z4expm1, -1000.0, -1.0},
        {"tanh(+Inf)", z4tanh, kInf, 1.0},     {"tanh(-Inf)", z4tanh, -kInf, -1.0},
        {"cosh(+Inf)", z4cosh, kInf, kInf},    {"cosh(-Inf)", z4cosh, -kInf, kInf},
        {"cosh(1000)", z4cosh, 1000.0, kInf},  {"cosh(-1000)", z4cosh, -1000.0, kInf},
        {"asin(NaN)", z4asin, kNaN, kNaN},     {"log(0)", z4log, 0.0, -kInf},
        {"log(-0)", z4log, -0.0, -kInf},       {"log(+Inf)", z4log, kInf, kInf},
        {"log(NaN)", z4log, kNaN, kNaN},       {"log10(0)", z4log10, 0.0, -kInf},
        {"log10(-0)", z4log10, -0.0, -kInf},   {"log10(+Inf)", z4log10, kInf, kInf},
        {"log10(NaN)", z4log10, kNaN, kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double r = c.f(c.x);
        if (std::isnan(c.expect))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_EQ(Bits(r), Bits(c.expect));
    }

    // Outside the domain: exactly the engine's quiet NaN.
    struct Dom {
        const char* name;
        Fn f;
        double x;
    };
    // The arguments sit just past the edges as well as far out. -4.9e-324 is the negative denormal
    // nearest zero: flushed to zero it would give -Inf instead of the NaN.
    const Dom domain[] = {
        {"asin(1.0000001)", z4asin, 1.0000001},
        {"asin(-1.0000001)", z4asin, -1.0000001},
        {"asin(+Inf)", z4asin, kInf},
        {"asin(-Inf)", z4asin, -kInf},
        {"log(-1)", z4log, -1.0},
        {"log(-Inf)", z4log, -kInf},
        {"log(-denormal)", z4log, -4.9e-324},
        {"log10(-1)", z4log10, -1.0},
        {"log10(-Inf)", z4log10, -kInf},
    };
    for (const auto& c : domain) EXPECT_EQ(Bits(c.f(c.x)), kDomainNaNBits) << c.name;

    // NaN arguments that the functions hand back as they are, payload and
    // sign included.
    for (std::uint64_t b : {0x7FF8000000000123ULL, 0xFFF8000000000456ULL}) {
        // The two patterns differ in sign and payload, so a function returning a fixed NaN fails
        // at least one of them.
        const double nan = FromBits(b);
        EXPECT_EQ(Bits(z4exp(nan)), b);
        EXPECT_EQ(Bits(z4tanh(nan)), b);
        EXPECT_EQ(Bits(z4cosh(nan)), b);
    }
}

// Ordinary arguments against closed forms.
TEST(Z4Math, ClosedForms) {
    const double ln2 = 0.69314718055994530942, ln3 = 1.09861228866810969140;
    // Exact equality is asked where the result is exactly representable at a trivial argument;
    // EXPECT_DOUBLE_EQ elsewhere allows 4 units in the last place.
    EXPECT_EQ(z4exp(0.0), 1.0);
    EXPECT_DOUBLE_EQ(z4exp(1.0), kE);
    EXPECT_DOUBLE_EQ(z4exp(-1.0), 1.0 / kE);
    EXPECT_DOUBLE_EQ(z4expm1(1.0), kE - 1.0);
    EXPECT_DOUBLE_EQ(z4tanh(ln3), 0.8);  // (9 - 1) / (9 + 1)
    EXPECT_DOUBLE_EQ(z4tanh(-ln3), -0.8);
    EXPECT_DOUBLE_EQ(z4cosh(ln2), 1.25);  // (2 + 1/2) / 2
    EXPECT_DOUBLE_EQ(z4cosh(-ln2), 1.25);
    EXPECT_DOUBLE_EQ(z4asin(1.0), kPi / 2);
    EXPECT_DOUBLE_EQ(z4asin(-1.0), -kPi / 2);
    EXPECT_DOUBLE_EQ(z4asin(0.5), kPi / 6);
    EXPECT_EQ(z4log(1.0), 0.0);
    EXPECT_DOUBLE_EQ(z4log(8.0), 3 * ln2);
    EXPECT_DOUBLE_EQ(z4log(kE), 1.0);
    EXPECT_DOUBLE_EQ(z4log10(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(z4log10(1e-300), -300.0);
}

// exp(x) - 1 by subtraction loses all digits near 0; the series
// x + x^2/2 + x^3/6 + x^4/24 is exact to double precision there.
TEST(Z4Math, Expm1KeepsPrecisionNearZero) {
    for (double x : {1e-10, -1e-10, 3e-8, -7.5e-6, 1e-300, -1e-300}) {
        const double ref = x + x * x / 2 + x * x * x / 6 + x * x * x * x / 24;
        // The tolerance scales with the result, since a fixed one would accept anything at 1e-300.
        // There the squares underflow to 0 and the reference is x itself.
        EXPECT_NEAR(z4expm1(x), ref, std::fabs(ref) * 2e-16) << x;
    }
    // Needs the bit comparison, because +0.0 would pass an ordinary one.
    EXPECT_EQ(Bits(z4expm1(-0.0)), Bits(-0.0));
}

TEST(Cast, DoubleToLongTruncatesOrGivesInvalid) {
    struct Case {
        double x;
        zbllong expect;
    };
    // INT32_MIN is both the invalid marker and a genuine result, so a caller cannot tell
    // -2147483648.0 from NaN by the converted value.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {1.9, 1},
        {-0.9, 0},
        {-0.0, 0},
        {kNaN, INT32_MIN},
        {-kNaN, INT32_MIN},
        {kInf, INT32_MIN},
        {-kInf, INT32_MIN},
        {3e9, INT32_MIN},
        {-3e9, INT32_MIN},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},   // truncates into range
        {2147483648.0, INT32_MIN},   // first value beyond
        {-2147483648.9, INT32_MIN},  // truncates to the smallest value
        {-2147483649.0, INT32_MIN},  // beyond
        {1e300, INT32_MIN},
        {4.9e-324, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleToLong(c.x), c.expect) << c.x;
    // Also keeps DoubleToLong usable in constant expressions; losing that breaks the build.
    static_assert(DoubleToLong(-7.5) == -7);
}

TEST(Cast, BlocksConvertInStorageOrder) {
    const std::vector<zbllong> ints = {-1, 0, 1, INT32_MIN, INT32_MAX, 123456789};
    std::vector<double> d(ints.size());
    cast(ints.data(), d.data(), static_cast<std::int64_t>(ints.size()));
    const std::vector<double> dexp = {-1.0, 0.0, 1.0, -2147483648.0, 2147483647.0, 123456789.0};
    EXPECT_EQ(d, dexp);  // -1 stays -1.0, not NaN

    // The filler 77 is not among the expected values, so an element left unwritten shows up.
    std::vector<zbllong> back(d.size(), 77);
    cast(d.data(), back.data(), static_cast<std::int64_t>(d.size()));
    EXPECT_EQ(back, ints);

    // A longer block across the whole range, checked element by element
    // against truncation and a range test on the truncated value.
    std::vector<double> wide;
    // Runs from -2.25e9 to 2.25e9 in 1201 elements, an odd count that leaves a remainder after any
    // even-sized group. Values leave the range from |i| = 573 on: 573 * 3.75e6 = 2148750000. The
    // remainder i % 7 takes the sign of i, so fractions occur on both sides of zero.
    for (int i = -600; i <= 600; ++i) wide.push_back(i * 3.75e6 + (i % 7) * 0.3);
    wide[5] = kNaN;
    wide[17] = -kInf;
    std::vector<zbllong> got(wide.size(), 77);
    cast(wide.data(), got.data(), static_cast<std::int64_t>(wide.size()));
    for (size_t i = 0; i < wide.size(); ++i) {
        const double t = std::trunc(wide[i]);
        // NaN fails both comparisons and takes the INT32_MIN branch. The test must precede the
        // static_cast, which is undefined for values out of range.
        const zbllong want =
            (t >= -2147483648.0 && t <= 2147483647.0) ? static_cast<zbllong>(t) : INT32_MIN;
        EXPECT_EQ(got[i], want) << wide[i];
    }

    cast(wide.data(), got.data(), 0);  // nothing converted
    // The count is signed; read as an unsigned size, -5 would become an enormous length.
    cast(wide.data(), got.data(), -5);
}
