/*
 * Checks a 32-bit colour mask that packs red, green and blue with a small symbol and size number.
 * Masks are built from separate channels, one integer, a double, a raw word or hue, lightness and
 * saturation, then read back through the getters and compared field by field. The cases
 * concentrate on the edges: clamping, truncation, values outside the integer range, and setters
 * that must leave the neighbouring fields alone.
 */
#include "zblmask.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace zbl {
namespace {

struct Fields {
    int r, g, b, sym, size;
};

Fields Read(const zblmask& m) {
    Fields f{};
    m.GetRGB(&f.r, &f.g, &f.b);
    m.GetSymbol(&f.sym);
    m.GetSize(&f.size);
    // The combined getter and the single ones must agree. Starting from -1, which no channel can
    // hold, reveals a getter that writes nothing.
    int single = -1;
    m.GetRed(&single);
    EXPECT_EQ(single, f.r);
    m.GetGreen(&single);
    EXPECT_EQ(single, f.g);
    m.GetBlue(&single);
    EXPECT_EQ(single, f.b);
    return f;
}

// As a macro it makes a failure report the line of the calling test. The mask expression is
// evaluated once, and do-while makes the whole a single statement.
#define EXPECT_FIELDS(m, R, G, B, SYM, SIZE) \
    do {                                     \
        const Fields f_ = Read(m);           \
        EXPECT_EQ(f_.r, R);                  \
        EXPECT_EQ(f_.g, G);                  \
        EXPECT_EQ(f_.b, B);                  \
        EXPECT_EQ(f_.sym, SYM);              \
        EXPECT_EQ(f_.size, SIZE);            \
    } while (0)

TEST(MaskBuild, ConstructorsClampAndPack) {
    // Channels clamp to 0..255, but a symbol or size outside 0..15 falls back to 0 instead of the
    // nearest limit: 16 gives 0, not 15.
    EXPECT_FIELDS(zblmask(), 0, 0, 0, 0, 0);
    EXPECT_FIELDS(zblmask(300, -5, 128), 255, 0, 128, 0, 0);
    EXPECT_FIELDS(zblmask(1, 2, 3, 15, 15), 1, 2, 3, 15, 15);
    EXPECT_FIELDS(zblmask(1, 2, 3, 16, -1), 1, 2, 3, 0, 0);
    EXPECT_FIELDS(zblmask(INT_MAX, INT_MIN, 256, 7, 9), 255, 0, 255, 7, 9);

    // From one integer: red + 256 green + 65536 blue; the top byte is ignored.
    EXPECT_FIELDS(zblmask(static_cast<zbllong>(0x09030201)), 1, 2, 3, 0, 0);
    EXPECT_FIELDS(zblmask(static_cast<zbllong>(1 + 256 * 2 + 65536 * 3)), 1, 2, 3, 0, 0);
    EXPECT_FIELDS(zblmask(static_cast<zbllong>(-1)), 255, 255, 255, 0, 0);
    // Equality covers the whole word, so this would fail if the ignored top byte of -1 leaked into
    // symbol or size.
    EXPECT_EQ(zblmask(static_cast<zbllong>(-1)), zblmask(255, 255, 255));
}

TEST(MaskBuild, FromDoubleTruncatesWithCheckedRange) {
    struct Case {
        double d;
        int r, g, b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The double is truncated to a 32-bit integer and then unpacked like one. -1.5 becomes -1 with
    // all bits set, hence white; INT32_MIN has only its top bit set, so the three colour bytes are
    // 0. Converting a value outside the range directly would be undefined in C++.
    const Case cases[] = {
        {255.9, 255, 0, 0},
        {256.0, 0, 1, 0},
        {197121.7, 1, 2, 3},  // 1 + 256 * 2 + 65536 * 3
        {-0.9, 0, 0, 0},      // truncated toward zero
        {-1.5, 255, 255, 255},
        {2147483647.9, 255, 255, 255},  // INT32_MAX = 0x7FFFFFFF
        {-2147483648.9, 0, 0, 0},       // INT32_MIN
        // NaN and values outside the 32-bit range act as INT32_MIN: black.
        {2147483648.0, 0, 0, 0},
        {-2147483649.0, 0, 0, 0},
        {1e300, 0, 0, 0},
        {-inf, 0, 0, 0},
        {inf, 0, 0, 0},
        {nan, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_FIELDS(zblmask(c.d), c.r, c.g, c.b, 0, 0);
    }
}

TEST(MaskSet, SettersChangeOnlyTheirField) {
    // One mask is carried through all the steps, so each expectation includes the earlier changes
    // and their order matters.
    zblmask m(10, 20, 30, 4, 5);
    m.SetRed(300);
    EXPECT_FIELDS(m, 255, 20, 30, 4, 5);
    m.SetGreen(-1);
    EXPECT_FIELDS(m, 255, 0, 30, 4, 5);
    m.SetBlue(77);
    EXPECT_FIELDS(m, 255, 0, 77, 4, 5);
    m.SetSymbol(16);
    EXPECT_FIELDS(m, 255, 0, 77, 0, 5);
    m.SetSymbol(15);
    m.SetSize(-1);
    EXPECT_FIELDS(m, 255, 0, 77, 15, 0);
    m.SetSize(15);
    EXPECT_FIELDS(m, 255, 0, 77, 15, 15);
    m.SetRGB(-10, 128, 999);
    EXPECT_FIELDS(m, 0, 128, 255, 15, 15);
}

TEST(MaskCompare, EqualityOnTheWordAndNoOrder) {
    const zblmask a(1, 2, 3), b(1, 2, 3), c(1, 2, 3, 1, 0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != c);
    // Neither < nor > holds for any pair, equal or not, so a sort by < would treat all these masks
    // as equivalent.
    for (const zblmask& x : {a, c, zblmask(255, 0, 0)}) {
        for (const zblmask& y : {a, c, zblmask(255, 0, 0)}) {
            EXPECT_FALSE(x < y);
            EXPECT_FALSE(x > y);
        }
    }
}

TEST(MaskLayout, BytesInMemoryAreRedGreenBlueSymbolSize) {
    // Size takes the high half of the last byte and symbol the low half, so 0xA and 0x4 give 0xA4.
    // Red is the lowest byte of the word.
    const zblmask m(0x11, 0x22, 0x33, 0x4, 0xA);
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), &m, 4);
    // The engine's files are little-endian and so is the build platform.
    EXPECT_EQ(bytes, (std::array<unsigned char, 4>{0x11, 0x22, 0x33, 0xA4}));
    EXPECT_EQ(m.Word(), 0xA4332211u);
    // Unlike the integer constructor, FromWord keeps the top byte, so symbol and size survive the
    // round trip.
    EXPECT_EQ(zblmask::FromWord(0xA4332211u), m);
}

// Reference values from the usual HLS model: the primary and secondary colours at full
// saturation and lightness 0.5, greys without saturation, and tints whose intensity is
// 0.5 x 255 = 127.5, truncated to 127.
TEST(MaskHls, KnownColours) {
    struct Case {
        float h, l, s;
        int r, g, b;
    };
    // Hue is in degrees and wraps at 360: -120 acts as 240, and 840 as 120. For lightness 0.75 at
    // full saturation the upper intensity is 0.75 + 1 - 0.75 = 1 and the lower 1.5 - 1 = 0.5,
    // which gives 255 and 127.
    const Case cases[] = {
        {0, 0.5f, 1, 255, 0, 0},
        {120, 0.5f, 1, 0, 255, 0},
        {240, 0.5f, 1, 0, 0, 255},
        {60, 0.5f, 1, 255, 255, 0},
        {180, 0.5f, 1, 0, 255, 255},
        {300, 0.5f, 1, 255, 0, 255},
        {360, 0.5f, 1, 255, 0, 0},
        {-120, 0.5f, 1, 0, 0, 255},
        {720 + 120, 0.5f, 1, 0, 255, 0},
        {0, 0.25f, 1, 127, 0, 0},
        {0, 0.75f, 1, 255, 127, 127},
        {77, 1, 0, 255, 255, 255},
        {200, 0, 0, 0, 0, 0},
        {0, 0.5f, 0, 127, 127, 127},
        {30, 0.5f, 1, 255, 127, 0},  // halfway up the ramp from red to yellow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << " " << c.l << " " << c.s);
        // Starts from values unlike the expected ones, so that an untouched channel shows, and
        // with symbol and size set, which SetHLS must keep.
        zblmask m(9, 9, 9, 3, 12);
        m.SetHLS(c.h, c.l, c.s);
        EXPECT_FIELDS(m, c.r, c.g, c.b, 3, 12);
    }
}

TEST(MaskHls, OutOfRangeInputsClampInsteadOfWrapping) {
    zblmask m;
    m.SetHLS(0, 2.0f, 0);  // 510: clamped to white, not wrapped to 254
    EXPECT_FIELDS(m, 255, 255, 255, 0, 0);
    m.SetHLS(0, -1.0f, 0);  // -255: black, not 1
    EXPECT_FIELDS(m, 0, 0, 0, 0, 0);
    // The lower intensity is 1.8 - 1.05 = 0.75, and 0.75 * 255 = 191.25 is truncated to 191.
    m.SetHLS(0, 0.9f, 1.5f);  // m2 = 2.4 - 1.35 = 1.05 > 1: red clamps at 255
    EXPECT_FIELDS(m, 255, 191, 191, 0, 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    m.SetHLS(nan, 0.5f, 1);  // no hue: a grey of the lightness
    EXPECT_FIELDS(m, 127, 127, 127, 0, 0);
    m.SetHLS(inf, 1.0f, 1);
    EXPECT_FIELDS(m, 255, 255, 255, 0, 0);
    // A NaN lightness or saturation gives black, unlike a NaN hue, which still leaves a usable
    // grey.
    m.SetHLS(0, nan, 1);
    EXPECT_FIELDS(m, 0, 0, 0, 0, 0);
    m.SetHLS(0, 0.5f, nan);
    EXPECT_FIELDS(m, 0, 0, 0, 0, 0);
    // At this size neighbouring floats lie far more than 360 apart, so the reduced hue carries no
    // meaning and only the channel range is checked.
    m.SetHLS(3e38f, 0.5f, 1);  // huge finite hue: reduced, any valid colour
    const Fields f = Read(m);
    EXPECT_TRUE(f.r >= 0 && f.r <= 255 && f.g >= 0 && f.g <= 255 && f.b >= 0 && f.b <= 255);
}

}  // namespace
}  // namespace zbl
