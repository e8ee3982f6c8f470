// Attribute words, word lists, validators and colours of graphic data objects.
//
// Expected words are written out byte by byte from the two layouts:
//   show     R << 24 | G << 16 | B << 8 | S << 4 | Z
//   adddata  S << 28 | Z << 24 | R << 16 | G << 8 | B
// with colours clamped to 0..255 and S, Z cut to 4 bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "setmask.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "zblerror.h"
#include "zjframe.h"
#include "xreal.h"

namespace {

using zbl::WordLayout;
using zbl::WordSource;
using zbl::zbllong;
using Real = zbl::ZblReal<double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A rows x cols array given row by row.
Real Rows(const std::vector<std::vector<double>>& rows) {
    const zbllong r = static_cast<zbllong>(rows.size());
    const zbllong c = static_cast<zbllong>(rows[0].size());
    Real a(r, c);
    for (zbllong i = 0; i < r; ++i)
        for (zbllong j = 0; j < c; ++j) a[i + j * r] = rows[i][j];
    return a;
}
Real Col(const std::vector<double>& v) {
    std::vector<std::vector<double>> rows;
    for (double x : v) rows.push_back({x});
    return Rows(rows);
}

zbllong W(std::uint32_t bytes) {
    return static_cast<zbllong>(bytes);
}

TEST(AttributeWords, BothLayoutsPackTheSameRow) {
    struct Row {
        std::vector<double> rgb;
        double s, z;
        bool label;
        std::uint32_t show, adddata;
    };
    const Row rows[] = {
        // blue point, style 3, size 8
        {{0, 0, 255}, 3, 8, false, 0x0000FF38u, 0x380000FFu},
        // red label, direction 12 (S 13 in show), size 16 (Z 15 in show; cut to 0 in adddata)
        {{255, 0, 0}, 12, 16, true, 0xFF0000DFu, 0xC0FF0000u},
        // symbol 16 does not fit four bits: it leaves no bit in either layout
        {{0, 0, 0}, 16, 0, false, 0x00000000u, 0x00000000u},
        // colours beyond 0..255 are clamped, not spilled into the neighbours
        {{300, -2, 12.9}, 1, 1, false, 0xFF000C11u, 0x11FF000Cu},
        // NaN has no integer: colour 0, fields 0
        {{kNaN, 0, 0}, kNaN, kNaN, false, 0x00000000u, 0x00000000u},
    };
    for (const Row& r : rows) {
        Real color = Rows({r.rgb});
        Real s = Col({r.s});
        Real z = Col({r.z});
        WordSource src{&color, &s, &z};
        src.labelOffsets = r.label;
        EXPECT_EQ(zbl::AttributeWord(src, 0, WordLayout::Show), W(r.show)) << r.s;
        src.labelOffsets = false;
        EXPECT_EQ(zbl::AttributeWord(src, 0, WordLayout::AddData), W(r.adddata)) << r.s;
    }
}

TEST(AttributeWords, MissingComponentsGiveTheLayoutDefaults) {
    // points: black, S 3, Z 8; show lines S 1, Z 1; show labels S 0, Z 16 (cut to 0)
    EXPECT_EQ(zbl::AttributeWord(zbl::PointWords(nullptr), 0, WordLayout::Show), W(0x38u));
    EXPECT_EQ(zbl::AttributeWord(zbl::PointWords(nullptr), 0, WordLayout::AddData), W(0x38000000u));
    EXPECT_EQ(zbl::AttributeWord(zbl::LineWords(nullptr, WordLayout::Show), 0, WordLayout::Show),
              W(0x11u));
    EXPECT_EQ(
        zbl::AttributeWord(zbl::LineWords(nullptr, WordLayout::AddData), 0, WordLayout::AddData),
        W(0x38000000u));
    EXPECT_EQ(zbl::AttributeWord(zbl::LabelWords(nullptr, WordLayout::Show), 0, WordLayout::Show),
              W(0x00u));
    // A row beyond a component's rows takes the default too.
    Real s = Col({5});
    WordSource src{nullptr, &s, nullptr};
    EXPECT_EQ(zbl::AttributeWord(src, 0, WordLayout::AddData), W(0x58000000u));
    EXPECT_EQ(zbl::AttributeWord(src, 1, WordLayout::AddData), W(0x38000000u));
}

TEST(AttributeWords, WordListsAreRunLengthEncoded) {
    Real styles = Col({5, 5, 7, 7, 7, 2});
    const WordSource src{nullptr, &styles, nullptr};
    const std::vector<zbllong> expect = {W(0x58000000u), W(0xFF000002u), W(0x78000000u),
                                         W(0xFF000003u), W(0x28000000u)};
    EXPECT_EQ(zbl::WordList(src, 6, WordLayout::AddData), expect);
    const std::vector<zbllong> plain = {W(0x38000000u), W(0xFF000003u)};
    EXPECT_EQ(zbl::WordList(WordSource{}, 3, WordLayout::AddData), plain);
    EXPECT_EQ(zbl::WordList(WordSource{}, 1, WordLayout::AddData),
              std::vector<zbllong>{W(0x38000000u)});
    EXPECT_TRUE(zbl::WordList(WordSource{}, 0, WordLayout::AddData).empty());
}

// The loops that make a display's words, single-precision values and text
// bytes before anything is sent: with the interrupt pending they stop after
// their first block, give nothing, record error 4000 and take the flag;
// without it they give every element.
TEST(AttributeWords, PreparationStopsAtAPendingInterrupt) {
    constexpr zbllong kRows = 3 * zbl::kStopBlock + 5;
    // Made before the flag is raised: making a large array hears it too.
    struct Inputs {
        Real styles{kRows, 1};
        zbl::ZblChar texts{kRows, 1};
    } in;
    for (zbllong i = 0; i < kRows; ++i) in.styles[i] = i % 3;  // no two neighbours alike
    struct Call {
        const char* name;
        bool (*run)(const Inputs&);  // true when every element was made
    };
    const Call calls[] = {
        {"WordList",
         [](const Inputs& x) {
             const WordSource src{nullptr, &x.styles, nullptr};
             return zbl::WordList(src, kRows, WordLayout::AddData).size() ==
                    static_cast<std::size_t>(kRows);
         }},
        {"FloatsHearingInterrupt",
         [](const Inputs& x) {
             return zbl::FloatsHearingInterrupt(x.styles, kRows, "test") != nullptr;
         }},
        {"PrepareTextMatrix",
         [](const Inputs& x) {
             zbl::WireBytes w("test");
             return zbl::PrepareTextMatrix(w, "t", &x.texts);
         }},
    };
    for (const Call& c : calls) {
        zbl::globalError.Clear();
        EXPECT_TRUE(c.run(in)) << c.name;
        EXPECT_FALSE(zbl::globalError.isSet) << c.name;
        zbl::interruptFlag = 1;
        EXPECT_FALSE(c.run(in)) << c.name;
        EXPECT_EQ(zbl::globalError.code, 4000) << c.name << ": did not hear the interrupt";
        EXPECT_EQ(zbl::interruptFlag.load(), 0) << c.name << ": left the flag raised";
        zbl::interruptFlag = 0;
        zbl::globalError.Clear();
    }
}

TEST(Validators, RangesShapesAndNaN) {
    struct Check {
        bool (*good)(const Real*, zbllong);
        std::vector<std::vector<double>> v;
        zbllong n;
        bool ok;
    };
    const Check checks[] = {
        {zbl::GoodSymbol, {{16}}, 5, true},
        {zbl::GoodSymbol, {{17}}, 5, false},
        {zbl::GoodSymbol, {{kNaN}}, 5, true},
        {zbl::GoodSymbol, {{1}, {2}}, 5, false},  // neither 1 nor n rows
        {zbl::GoodSymbol, {{1, 2}}, 1, false},    // two columns
        {zbl::GoodPointSize, {{15}, {0}, {3}}, 3, true},
        {zbl::GoodPointSize, {{16}}, 3, false},
        {zbl::GoodLineArt, {{-0.5}}, 3, false},
        {zbl::GoodDirection, {{-1}, {0}, {3}, {6}, {9}, {12}}, 6, true},
        {zbl::GoodDirection, {{1}}, 6, false},
        {zbl::GoodDirection, {{kNaN}}, 6, false},
        {zbl::GoodTextSize, {{8}}, 2, true},
        {zbl::GoodTextSize, {{128}}, 2, true},
        {zbl::GoodTextSize, {{7.9}}, 2, false},
        {zbl::GoodTextSize, {{128.5}}, 2, false},
        {zbl::GoodColor, {{7}}, 4, true},
        {zbl::GoodColor, {{8}}, 4, false},
        {zbl::GoodColor, {{kNaN}, {1}, {2}}, 3, false},  // NaN at the first index
        {zbl::GoodColor, {{1}, {kNaN}, {2}}, 3, true},
        {zbl::GoodColor, {{300, -2, 12}}, 4, true},  // RGB rows are not range-checked
        {zbl::GoodColor, {{1, 2}}, 4, false},
    };
    for (const Check& c : checks) {
        Real v = Rows(c.v);
        EXPECT_EQ(c.good(&v, c.n), c.ok) << c.v[0][0] << " rows " << c.v.size() << " n " << c.n;
    }
    EXPECT_FALSE(zbl::GoodSymbol(nullptr, 1));
}

TEST(Colours, IndexesAndRgbRows) {
    struct Case {
        std::vector<std::vector<double>> arg;
        zbllong n;
        std::vector<std::vector<double>> rgb;
    };
    const Case cases[] = {
        {{{6}}, 3, {{255, 255, 0}, {255, 255, 0}, {255, 255, 0}}},
        {{{0}, {7}, {4}}, 3, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}},
        {{{1}, {kNaN}, {2}}, 3, {{0, 0, 255}, {0, 0, 255}, {0, 255, 0}}},
        {{{10, 20, 30}}, 2, {{10, 20, 30}, {10, 20, 30}}},
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {{{300, -2.7, 12.9}}, 1, {{255, 0, 12}}},  // clamped to 0..255
    };
    for (const Case& c : cases) {
        Real arg = Rows(c.arg);
        const Real got = zbl::MakeColor(&arg, c.n);
        ASSERT_EQ(got.dimension(0), c.n);
        ASSERT_EQ(got.dimension(1), 3);
        for (zbllong i = 0; i < c.n; ++i)
            for (zbllong k = 0; k < 3; ++k)
                EXPECT_EQ(got[i + k * c.n], c.rgb[i][k]) << "row " << i << " channel " << k;
    }
    int r = 9, g = 9, b = 9;
    zbl::torgb(8, &r, &g, &b);
    EXPECT_EQ(r + g + b, 27);  // an index outside 0..7 writes nothing
}

}  // namespace
