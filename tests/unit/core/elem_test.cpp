/*
 * Pins what the element helpers return for doubles, integers and masks: classification, missing
 * and extreme values, the zero tolerance, copying, type codes and formatting of one value. Most
 * checks compare with literal results, and the table tests name the failing row through
 * SCOPED_TRACE. The zero tolerance outlives a call, so its test runs in a fixture that resets it.
 * The formatting tests first check returned strings, then reuse a changing buffer and long
 * formats, and last write the same kinds of value to a file and check both the counts and the
 * bytes.
 */
#include "xnan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zbl {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ElemClassify, IeeeTable) {
    double signalling = std::numeric_limits<double>::signaling_NaN();
    // A NaN with the sign bit set must still count as NaN and not as negative infinity.
    double negativeNaN = -std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        int nan, inf, pos, neg, number;
    };
    // Columns are nan, inf, pos, neg, number. An infinity sets inf and one of the two sign
    // columns, while both zeros, the largest doubles and the smallest subnormal are numbers.
    const Case cases[] = {
        {0.0, 0, 0, 0, 0, 1},         {-0.0, 0, 0, 0, 0, 1},       {1.0, 0, 0, 0, 0, 1},
        {DBL_MAX, 0, 0, 0, 0, 1},     {-DBL_MAX, 0, 0, 0, 0, 1},   {DBL_TRUE_MIN, 0, 0, 0, 0, 1},
        {kInf, 0, 1, 1, 0, 0},        {-kInf, 0, 1, 0, 1, 0},      {std::sqrt(-1.0), 1, 0, 0, 0, 0},
        {negativeNaN, 1, 0, 0, 0, 0}, {signalling, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Results are compared with exactly 0 or 1, so another nonzero value for true would fail.
        EXPECT_EQ(XisNaN(c.x), c.nan);
        EXPECT_EQ(XisInf(c.x), c.inf);
        EXPECT_EQ(XisPosInf(c.x), c.pos);
        EXPECT_EQ(XisNegInf(c.x), c.neg);
        EXPECT_EQ(XisNumber(c.x), c.number);
        EXPECT_EQ(isNaN(c.x), c.nan);
    }
}

TEST(ElemMissing, OnlyDoublesHaveAMissingValue) {
    double d = 1.0;
    SetNaN(&d);
    EXPECT_TRUE(std::isnan(d));
    EXPECT_EQ(isNaN(d), 1);

    zbllong i = 5;
    SetNaN(&i);
    // The integer gets the ordinary value -1, which cannot be told from real data, so isNaN
    // answers 0 for it.
    EXPECT_EQ(i, -1);
    EXPECT_EQ(isNaN(i), 0);

    zblmask m(1, 2, 3, 4, 5);
    SetNaN(&m);
    EXPECT_EQ(m, zblmask(255, 255, 255, 0, 0));
    EXPECT_EQ(isNaN(m), 0);
}

TEST(ElemExtremes, StartValuesOfSearches) {
    double d = 0;
    SetMin(&d);
    // The start value for a maximum is -DBL_MAX, the lowest finite double, and not DBL_MIN, which
    // is a tiny positive number.
    EXPECT_EQ(d, -1.7976931348623157e+308);
    SetMax(&d);
    EXPECT_EQ(d, 1.7976931348623157e+308);
    zbllong i = 0;
    SetMin(&i);
    // This is -2147483647, the exact negation of INT_MAX, so the two integer extremes are
    // symmetric.
    EXPECT_EQ(i, INT_MIN + 1);
    SetMax(&i);
    EXPECT_EQ(i, INT_MAX);
}

// The tolerance is process-wide: every test that changes it puts it back.
class ElemZero : public ::testing::Test {
  protected:
    // Puts back the exact comparison that the test expects at its start; gtest runs this even
    // after a failed assertion.
    void TearDown() override { SetZero(0.0); }
};

TEST_F(ElemZero, ExactAtStartThenTolerances) {
    EXPECT_EQ(GetZero(), 0.0);
    EXPECT_EQ(isZero(1e-300), 0);
    // A strict |x| < 0 would reject zero itself, so a tolerance of 0 still has to accept both
    // signed zeros.
    EXPECT_EQ(isZero(-0.0), 1);
    EXPECT_EQ(isZero(0.0), 1);
    EXPECT_EQ(isZero(std::nan("")), 0);

    SetZero(-1.0);  // automatic: the first 10^-k that vanishes next to 1 is 1e-16
    EXPECT_EQ(GetZero(), 1e-16);
    // Doubles just above 1 are about 2.2e-16 apart. Adding 1e-16 is less than half a step and
    // rounds back to 1, while 1e-15 spans several steps.
    EXPECT_EQ(1.0 + 1e-16, 1.0);
    EXPECT_NE(1.0 + 1e-15, 1.0);
    EXPECT_EQ(isZero(1e-17), 1);
    EXPECT_EQ(isZero(-1e-17), 1);
    EXPECT_EQ(isZero(1e-16), 0);  // strictly below the tolerance
    EXPECT_EQ(isZero(std::nan("")), 0);

    SetZero(0.5);
    EXPECT_EQ(isZero(-0.4), 1);
    EXPECT_EQ(isZero(0.5), 0);
    SetZero(-0.0);  // not negative: |t|
    EXPECT_EQ(GetZero(), 0.0);
    // 0.0 and -0.0 compare equal, so only signbit shows that the sign was dropped.
    EXPECT_FALSE(std::signbit(GetZero()));
    SetZero(std::nan(""));
    EXPECT_TRUE(std::isnan(GetZero()));
    EXPECT_EQ(isZero(0.0), 0);  // a NaN tolerance accepts nothing
}

TEST(ElemCopy, AscendingCopyAndCounts) {
    std::vector<double> src = {1, 2, 3, 4};
    std::vector<double> dst(4, 0.0);
    EXPECT_EQ(memcopy(dst.data(), src.data(), 4), 4);
    EXPECT_EQ(dst, src);
    // A zero or negative count copies nothing and returns 0, leaving the destination as it was.
    EXPECT_EQ(memcopy(dst.data(), src.data(), 0), 0);
    EXPECT_EQ(memcopy(dst.data(), src.data(), -3), 0);

    // Destination one ahead inside the source: element-by-element ascending order repeats
    // the first element.
    std::vector<zbllong> v = {7, 8, 9, 10, 11};
    // Each step reads what the one before wrote: v[1] = v[0] = 7, then v[2] = v[1] = 7, and so on.
    // A memmove would give 7, 7, 8, 9, 10 instead.
    EXPECT_EQ(memcopy(v.data() + 1, v.data(), 4), 4);
    EXPECT_EQ(v, (std::vector<zbllong>{7, 7, 7, 7, 7}));
    // Destination behind the source: a plain shift.
    v = {7, 8, 9, 10, 11};
    // Here each element is read before it is overwritten, and the last slot keeps its 11 because
    // only four are written.
    EXPECT_EQ(memcopy(v.data(), v.data() + 1, 4), 4);
    EXPECT_EQ(v, (std::vector<zbllong>{8, 9, 10, 11, 11}));

    char text[] = "abcdef";
    // The count of 2 leaves out the terminator of "XY", so the rest of the text survives.
    EXPECT_EQ(memcopy(text, "XY", 2), 2);
    EXPECT_STREQ(text, "XYcdef");

    zblmask masks[2] = {zblmask(1, 2, 3, 4, 5), zblmask()};
    EXPECT_EQ(memcopy(masks + 1, masks, 1), 1);
    EXPECT_EQ(masks[1], zblmask(1, 2, 3, 4, 5));
}

TEST(ElemTypes, CodesFormatsAndMonths) {
    // The null pointers only select the type. Integer codes add to their base: 256 gives 257 and
    // 258, and 272 gives 273 and 274.
    EXPECT_EQ(zbltypeid(static_cast<double*>(nullptr)), 512);
    EXPECT_EQ(zbltypeid(static_cast<zbllong*>(nullptr)), 257);
    EXPECT_EQ(zbltypeid(static_cast<zblmask*>(nullptr)), 768);
    EXPECT_EQ(zbltypeid(static_cast<float*>(nullptr)), 514);
    EXPECT_EQ(zbltypeid(static_cast<std::int16_t*>(nullptr)), 258);
    EXPECT_EQ(zbltypeid(static_cast<zblulong*>(nullptr)), 273);
    EXPECT_EQ(zbltypeid(static_cast<std::uint16_t*>(nullptr)), 274);
    EXPECT_EQ(kTypeInt, 256);
    EXPECT_EQ(kTypeUInt, 272);
    EXPECT_EQ(kTypeString, 1);

    EXPECT_EQ(format(static_cast<double*>(nullptr)), "%g");
    EXPECT_EQ(format(static_cast<zbllong*>(nullptr)), "%li");
    EXPECT_EQ(format(static_cast<zblmask*>(nullptr)), "R=%i G=%i B=%i SYM=%i S=%i ");

    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(Smonth[i], months[i]);
}

TEST(ElemFormat, DoublesIntegersAndMasksTable) {
    const double nan = std::nan("");
    struct DoubleCase {
        const char* fmt;
        double v;
        const char* out;
    };
    // For NaN and infinities the width and the '-' flag still apply, but '0' and '+' have no
    // effect: "%+08.1f" pads -Inf with spaces to 8 characters. "%%" still shrinks to one percent
    // sign beside them.
    const DoubleCase doubles[] = {
        {"%g", 0.1, "0.1"},
        {"%g", 1e10, "1e+10"},
        {"%5.2f", 3.14159, " 3.14"},
        {"%lf", 2.5, "2.500000"},
        {"%Le", 1234.5, "1.234500e+03"},
        {"[%8.3g]", nan, "[     NaN]"},
        {"[%-8.3g]", kInf, "[Inf     ]"},
        {"[%+08.1f]", -kInf, "[    -Inf]"},
        {"%g%%", nan, "NaN%"},
        {"%g", kInf, "Inf"},
        {"x=%s", 1.0, "x=%s"},  // refused formats are written literally
        {"%d", 1.0, "%d"},
        {"%g %g", 1.0, "%g %g"},
        {"%n", 1.0, "%n"},
        {"%*g", 1.0, "%*g"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(z4format(c.fmt, c.v), c.out);
    }

    struct IntCase {
        const char* fmt;
        zbllong v;
        const char* out;
    };
    // Values are read at full 32-bit width whatever the length letters say: "%hd" prints 70000,
    // where a 16-bit short would give 4464, and -1 in hex has eight digits.
    const IntCase ints[] = {
        {"%li", 42, "42"},        {"%i", INT_MIN, "-2147483648"}, {"%5d|", -7, "   -7|"},
        {"%hd", 70000, "70000"},  {"%x", -1, "ffffffff"},         {"%#X", 255, "0XFF"},
        {"%u", -1, "4294967295"}, {"%lo", -1, "37777777777"},     {"%f", 3, "%f"},
        {"%c", 65, "%c"},         {"%li%n", 1, "%li%n"},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(z4format(c.fmt, c.v), c.out);
    }

    const zblmask white(static_cast<zbllong>(-1));
    // The first component is the lowest byte, and the two 15s fill the top byte as 0xFF. Read as
    // signed, the word is -16580095.
    const zblmask full(1, 2, 3, 15, 15);  // word 0xFF030201
    EXPECT_EQ(z4format("%i", white), "16777215");
    EXPECT_EQ(z4format("%i", full), std::to_string(static_cast<std::int32_t>(0xFF030201u)));
    EXPECT_EQ(z4format("%08X", full), "FF030201");
    // A mask formats in two ways: its own five-conversion format prints the components, and a
    // single integer conversion prints the word. Two conversions fit neither, so that format comes
    // back literally.
    EXPECT_EQ(z4format(format(&full).c_str(), full), "R=1 G=2 B=3 SYM=15 S=15 ");
    EXPECT_EQ(z4format("%i %i", full), "%i %i");
    EXPECT_EQ(z4format("%g", full), "%g");

    EXPECT_EQ(z4format(nullptr, 1.0), "");
    EXPECT_EQ(z4format(nullptr, zbllong{1}), "");
    EXPECT_EQ(z4format(nullptr, white), "");
}

TEST(ElemFormat, ChangingAndLongFormats) {
    // The address stays the same while the contents change, so a result remembered by pointer
    // alone would fail here.
    char fmt[16] = "%5.1f";
    EXPECT_EQ(z4format(fmt, 1.0), "  1.0");
    std::strcpy(fmt, "%d");  // the same buffer with a new format
    EXPECT_EQ(z4format(fmt, 1.0), "%d");
    EXPECT_EQ(z4format(fmt, zbllong{3}), "3");
    std::strcpy(fmt, "%5.1f");
    EXPECT_EQ(z4format(fmt, 2.0), "  2.0");

    const std::string a(300, 'a'), b(300, 'b');
    const std::string longFormat = a + "%g" + b;
    // The second pass repeats both calls, so a long format must give the same text when it is used
    // again, with a finite value and with NaN.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(z4format(longFormat.c_str(), 0.5), a + "0.5" + b);
        EXPECT_EQ(z4format(longFormat.c_str(), std::nan("")), a + "NaN" + b);
    }
    const std::string refused = a + "%g%g" + b;
    EXPECT_EQ(z4format(refused.c_str(), 0.5), refused);
}

TEST(ElemFormat, WritesIntoFiles) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The return value is the number of characters written: "  1.50 " is 7, and the refused "%n"
    // below counts its 2 literal characters.
    EXPECT_EQ(z4fprintf(f, "%6.2f ", 1.5), 7);
    EXPECT_EQ(z4fprintf(f, "%li ", zbllong{-12}), 4);
    EXPECT_EQ(z4fprintf(f, "%i ", zblmask(10, 0, 0)), 3);  // masks write their word
    EXPECT_EQ(z4fprintf(f, "%n", 1.0), 2);                 // refused: written literally
    EXPECT_EQ(z4fprintf(f, "%g", std::nan("")), 3);
    EXPECT_EQ(z4fprintf(f, "|%x|", zbllong{-1}), 10);
    EXPECT_EQ(z4fprintf(f, "%5.1f", -kInf), 5);
    // C requires a repositioning between writing and reading the same stream, and this also
    // returns to the start. The 34 characters written fit the buffer.
    std::rewind(f);
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), "  1.50 -12 10 %nNaN|ffffffff| -Inf");

    EXPECT_EQ(z4fprintf(nullptr, "%g", 1.0), -1);
}

}  // namespace
}  // namespace zbl
