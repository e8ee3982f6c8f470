/*
 * Exercises an array of packed colour words through its public calls: gradient fill, grouping of
 * equal words, whole-array assignment, field setters and getters, table printing and the binary
 * stream body. Inputs are built in storage order, one call is made, and the result is read back as
 * plain vectors, text or bytes and compared with values written out by hand. Failures are checked
 * through the fixture's TakeError, whose text is the error code, a colon and the message. The
 * print limit comes from the setting outmaxdata, so the table test sets it before each dump it
 * checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "otxtstream.h"
#include "property.h"
#include "xmask.h"
#include "printer_settings.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_printer::kNotice;
using zbl::testing_printer::PrinterSettingsTest;

namespace {

class MaskArray : public PrinterSettingsTest {
  protected:
    // Copies v by linear index, so it must not hold more words than shape has elements. Storage
    // runs down the columns: for a 2 x 2 shape, v[0] and v[2] form the first row.
    static ZblMask Masks(const ZblIndex& shape, const std::vector<zblmask>& v) {
        ZblMask a(shape);
        for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<zbllong>(k)] = v[k];
        return a;
    }
    static std::vector<zbllong> Values(const ZblArray<zbllong>& a) {
        return std::vector<zbllong>(a.getptr(), a.getptr() + a.size());
    }
    // Passes a text stream as the print target. The string is built from pointer and length, so it
    // doesn't depend on a terminating zero.
    static std::string Dump(const ZblMask& a, const char* name) {
        Zblostream s;
        a.mdump(nullptr, &s, name, 1);
        return std::string(s.ptr(), s.len());
    }
};

// Hue in degrees of an RGB colour (the textbook conversion, independent of
// the engine's own).
double HueOf(const zblmask& m) {
    const double r = m.Red() / 255.0, g = m.Green() / 255.0, b = m.Blue() / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double d = mx - mn;
    // Grey has no hue, and dividing by d below would fail, so 0 stands in for it.
    if (d == 0) return 0;
    double h;
    // The comparison is exact because mx is a copy of one of the three values. When red leads and
    // blue exceeds green the result is negative: (255, 0, 128) gives about -0.5, then -30 degrees,
    // which the last line turns into 330.
    if (mx == r)
        h = std::fmod((g - b) / d, 6.0);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    return h < 0 ? h + 360 : h;
}

const zblmask kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

}  // namespace

// Red is at 0 degrees and blue at 240. Going up would take 240 degrees, going down through 360
// only 120, so four steps of -30 give 330, 300 and 270 between the ends.
TEST_F(MaskArray, FillTakesTheShorterWayRoundTheHueCircle) {
    ZblMask a(ZblIndex(5));
    const zblmask from(255, 0, 0, 1, 0);
    const zblmask to(0, 0, 255, 5, 0);
    a.fill(from, to);
    EXPECT_EQ(a[0], from);
    EXPECT_EQ(a[4], to);
    const double hues[] = {330, 300, 270};
    for (int i = 1; i <= 3; ++i) {
        // Channels are whole numbers, and one channel step moves the hue by about 60/255 = 0.24
        // degrees, so an exact match can't be asked for.
        EXPECT_NEAR(HueOf(a[i]), hues[i - 1], 1.0) << i;
        // Full saturation at lightness 0.5: one channel 255, one 0.
        EXPECT_EQ(std::max({a[i].Red(), a[i].Green(), a[i].Blue()}), 255) << i;
        EXPECT_EQ(std::min({a[i].Red(), a[i].Green(), a[i].Blue()}), 0) << i;
    }
    // The symbol is interpolated on its own, from 1 to 5 in steps of one.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i].Symbol(), i + 1);

    // A grey gradient: lightness runs linearly, no hue.
    ZblMask g(ZblIndex(3));
    g.fill(zblmask(0, 0, 0), zblmask(255, 255, 255, 0, 15));
    // The midpoint is 127.5 for the channels and 7.5 for the size; both are expected with the
    // fraction dropped.
    EXPECT_EQ(g[1], zblmask(127, 127, 127, 0, 7));
    EXPECT_EQ(g[2], zblmask(255, 255, 255, 0, 15));
}

TEST_F(MaskArray, FillOfOneOrNoElement) {
    ZblMask one(ZblIndex(1));
    // With a single element there is no step to divide by; the start word wins and the end word is
    // ignored.
    one.fill(zblmask(10, 20, 30, 2, 3), kBlue);
    EXPECT_EQ(one[0], zblmask(10, 20, 30, 2, 3));
    ZblMask none;
    none.setdim(ZblIndex(0));
    none.fill(kRed, kBlue);
    // An extent of 0 leaves no storage, and filling it must be a silent no-op, not an error.
    EXPECT_EQ(none.getptr(), nullptr);
    EXPECT_EQ(TakeError(), "");
}

// Positions count from one: red first stands at 1, green at 2 and blue at 4, so the later red and
// green repeat 1 and 2.
TEST_F(MaskArray, GroupGivesTheFirstPositionOfEqualWords) {
    const ZblMask a = Masks(ZblIndex(5), {kRed, kGreen, kRed, kBlue, kGreen});
    const ZblArray<zbllong> g = a.group();
    EXPECT_EQ(g.shape(), ZblIndex(5));
    EXPECT_EQ(Values(g), (std::vector<zbllong>{1, 2, 1, 4, 2}));

    // A large array with seven distinct words in a cycle.
    const zbllong n = 200000;
    ZblMask big(ZblIndex(n / 4, 4));
    for (zbllong i = 0; i < n; ++i) big[i] = zblmask(i % 7, 0, 0);
    const ZblArray<zbllong> bg = big.group();
    EXPECT_EQ(bg.shape(), big.shape());
    // Gathers the outcome in one flag so that a failure gives one message, not up to 200000.
    // Element 9, for example, holds red 2, which first occurs at index 2, so its group is 3.
    bool ok = true;
    for (zbllong i = 0; i < n; ++i) ok &= bg[i] == i % 7 + 1;
    EXPECT_TRUE(ok);
}

TEST_F(MaskArray, AssigningOneMaskFillsEveryElement) {
    ZblMask a(ZblIndex(3, 3));
    a = zblmask(1, 2, 3, 4, 5);
    for (zbllong i = 0; i < 9; ++i) EXPECT_EQ(a[i], zblmask(1, 2, 3, 4, 5)) << i;
    EXPECT_EQ(a.zbltypeof(), 768);
}

TEST_F(MaskArray, FieldSettersClampAndKeepTheOtherFields) {
    struct Setter {
        const char* name;
        void (ZblMask::*set)(const ZblArray<zbllong>&);
        ZblArray<zbllong> (ZblMask::*get)() const;
        std::vector<zbllong> expected;  // for the values -5, 300, 7, 16
    };
    // Colours saturate at 0 and 255, but a symbol or size that doesn't fit four bits becomes 0:
    // 300 gives 0, neither 15 nor its low four bits, 12.
    const Setter setters[] = {
        {"setred", &ZblMask::setred, &ZblMask::getred, {0, 255, 7, 16}},
        {"setgreen", &ZblMask::setgreen, &ZblMask::getgreen, {0, 255, 7, 16}},
        {"setblue", &ZblMask::setblue, &ZblMask::getblue, {0, 255, 7, 16}},
        {"setsymbol", &ZblMask::setsymbol, &ZblMask::getsymbol, {0, 0, 7, 0}},
        {"setsize", &ZblMask::setsize, &ZblMask::getsize, {0, 0, 7, 0}},
    };
    ZblArray<zbllong> v(ZblIndex(2, 2));
    const zbllong in[] = {-5, 300, 7, 16};
    for (zbllong i = 0; i < 4; ++i) v[i] = in[i];
    const zblmask start(10, 20, 30, 3, 4);
    // One row per field, in the same order as setters, because the same index f selects from both.
    const std::vector<zbllong> before[] = {
        {10, 10, 10, 10}, {20, 20, 20, 20}, {30, 30, 30, 30}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    for (std::size_t s = 0; s < 5; ++s) {
        ZblMask m(ZblIndex(2, 2));
        // Starts each pass from the same word, so a changed field can only come from setter s.
        m = start;
        (m.*setters[s].set)(v);
        EXPECT_EQ(TakeError(), "") << setters[s].name;
        for (std::size_t f = 0; f < 5; ++f) {
            const ZblArray<zbllong> got = (m.*setters[f].get)();
            EXPECT_EQ(got.shape(), ZblIndex(2, 2));
            EXPECT_EQ(Values(got), f == s ? setters[s].expected : before[f])
                << setters[s].name << " field " << setters[f].name;
        }
        // Extents that differ (also a 4 x 1 of the same count) change nothing.
        ZblArray<zbllong> column(ZblIndex(4));
        (m.*setters[s].set)(column);
        EXPECT_EQ(TakeError(),
                  std::string("3: ") + setters[s].name + " : dimension are not conformable");
        // The refused call must leave the values of the earlier successful one in place.
        EXPECT_EQ(Values((m.*setters[s].get)()), setters[s].expected);
    }
}

TEST_F(MaskArray, PrintsTablesWithALimit) {
    const ZblMask a = Masks(ZblIndex(2, 2), {zblmask(255, 0, 0, 1, 2), zblmask(0, 255, 0),
                                             zblmask(1, 2, 3, 4, 5), zblmask(0, 0, 0, 15, 15)});
    const std::string head = "\r\nContents of m\r\n\r\n";
    const std::string row1 = "[1,] R=255 G=0 B=0 SYM=1 S=2 R=1 G=2 B=3 SYM=4 S=5 \n";
    // The limit counts masks, not rows: with 3, the second row breaks off after its first mask and
    // the notice follows.
    Set("outmaxdata", "3");
    EXPECT_EQ(Dump(a, "m"), head + row1 + "[2,] R=0 G=255 B=0 SYM=0 S=0 \n" + kNotice);
    // A limit equal to the element count cuts nothing, yet the notice is still printed.
    Set("outmaxdata", "4");
    const std::string row2 = "[2,] R=0 G=255 B=0 SYM=0 S=0 R=0 G=0 B=0 SYM=15 S=15 \n";
    EXPECT_EQ(Dump(a, "m"), head + row1 + row2 + kNotice);
    // Zero lifts the limit, so the notice goes away as well.
    Set("outmaxdata", "0");
    EXPECT_EQ(Dump(a, "m"), head + row1 + row2);
    EXPECT_EQ(TakeError(), "");

    ZblMask empty;
    empty.setdim(ZblIndex(2, 0));
    EXPECT_EQ(Dump(empty, "m"), "");
    EXPECT_EQ(TakeError(), "15: Arraysize <= 0");
}

TEST_F(MaskArray, PrintWithoutTargetGoesToStandardError) {
    const ZblMask a = Masks(ZblIndex(1), {zblmask(1, 2, 3)});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.mdump(nullptr, nullptr, nullptr, 1);
    // Both captures end before the first check, so that a failure message isn't swallowed by them.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "\r\nContents of unnamed object\r\n\r\n[1,] R=1 G=2 B=3 SYM=0 S=0 \n");
}

TEST_F(MaskArray, WritesAnOldStreamBody) {
    const ZblMask a = Masks(ZblIndex(2), {zblmask(1, 2, 3, 4, 5), zblmask(255, 0, 0)});
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(a.WriteXArray(f), 0);
    // A stream open for update needs repositioning between writing and reading; it also takes the
    // reading back to the first byte.
    std::rewind(f);
    std::vector<unsigned char> bytes;
    // Must be int: the data contains the byte 255, which a narrower type could confuse with EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    // The first two bytes are 768 in little-endian order (3 * 256), the number zbltypeof gives for
    // this array.
    std::vector<unsigned char> expected = {0x00, 0x03, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0};
    // Seven extents of 1 follow the 2, so a one-dimensional shape is still written with eight.
    for (int d = 1; d < 8; ++d) expected.insert(expected.end(), {1, 0, 0, 0});
    // Words little-endian: red, green, blue, then symbol (low half) and size.
    expected.insert(expected.end(), {1, 2, 3, 0x54, 255, 0, 0, 0});
    EXPECT_EQ(bytes, expected);
}
