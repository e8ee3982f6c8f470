#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../numerics/stop_pace.h"
#include "initxa.h"
#include "xascii.h"
#include "xbinary.h"
#include "temp_files.h"
#include "zblerror.h"
#include "zblhooks.h"

using namespace zbl;
using zbl::testing_files::TempDirTest;

namespace {

const double N = std::numeric_limits<double>::quiet_NaN();

// A private directory for the files of one test; removed afterwards.
class AsciiFiles : public TempDirTest {};

// An n x 2 range matrix from (from, to) pairs.
ZblArray<zbllong> Ranges(const std::vector<std::pair<zbllong, zbllong>>& pairs) {
    ZblArray<zbllong> r(static_cast<zbllong>(pairs.size()), 2);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        r(static_cast<zbllong>(i), 0) = pairs[i].first;
        r(static_cast<zbllong>(i), 1) = pairs[i].second;
    }
    return r;
}

// Checks shape and elements (given row by row; NaN matches NaN).
void ExpectMatrix(const ZblArray<double>& x, zbllong rows, zbllong cols,
                  const std::vector<double>& rowMajor) {
    ASSERT_EQ(x.dimension(0u), rows);
    ASSERT_EQ(x.dimension(1u), cols);
    for (unsigned d = 2; d < 8; ++d) ASSERT_EQ(x.dimension(d), 1);
    ASSERT_EQ(rowMajor.size(), static_cast<std::size_t>(rows * cols));
    for (zbllong r = 0; r < rows; ++r) {
        for (zbllong c = 0; c < cols; ++c) {
            const double want = rowMajor[static_cast<std::size_t>(r * cols + c)];
            const double got = x(r, c);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << "at " << r << "," << c << " got " << got;
            } else {
                EXPECT_EQ(got, want) << "at " << r << "," << c;
            }
        }
    }
}

// One read of the fixture table: file bytes, the selection, the expected matrix.
struct ReadCase {
    const char* label;
    std::string bytes;
    std::vector<std::pair<zbllong, zbllong>> lineRanges, fieldRanges;
    std::vector<zbllong> lineMask, fieldMask;
    zbllong rows, cols;
    std::vector<double> values;  // row by row
};

ZblArray<zbllong> MaskArg(const std::vector<zbllong>& v) {
    ZblArray<zbllong> r(static_cast<zbllong>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) r(static_cast<zbllong>(i)) = v[i];
    return r;
}

}  // namespace

// ---- the selection test ----------------------------------------------------------

TEST(AsciiCondition, RangesMasksAndCounter) {
    const ZblArray<zbllong> keep = Ranges({{2, 3}, {6, 6}});
    const ZblArray<zbllong> drop = Ranges({{-1, -1}, {-4, -5}});
    const ZblArray<zbllong> mixed = Ranges({{2, 3}, {-1, -1}});
    const ZblArray<zbllong> reversed = Ranges({{5, 3}});
    struct Case {
        const ZblArray<zbllong>* ranges;
        zbllong number;
        bool want;
    } cases[] = {
        {nullptr, 1, true}, {nullptr, 0, false}, {nullptr, -3, false}, {&keep, 1, false},
        {&keep, 2, true},   {&keep, 3, true},    {&keep, 4, false},    {&keep, 6, true},
        {&drop, 1, false},  {&drop, 2, true},    {&drop, 4, false},    {&drop, 5, false},
        {&drop, 6, true},   {&mixed, 1, true},   {&mixed, 9, true},    {&reversed, 4, false},
    };
    for (const Case& c : cases) {
        zbllong counter = 0;
        const zbllong* r = c.ranges ? c.ranges->getptr() : nullptr;
        const zbllong n = c.ranges ? c.ranges->dimension(0u) : 0;
        EXPECT_EQ(checkreadasciicondition(c.number, r, n, &counter, nullptr, 0, true), c.want)
            << "number " << c.number;
        // The counter steps only for a number that passes the ranges.
        EXPECT_EQ(counter, (c.want || (c.number >= 1 && c.ranges == &mixed)) ? 1 : 0);
    }

    // A zero in a keep-mode pair never matches; a first value of 0 with
    // negative pairs is drop mode.
    const ZblArray<zbllong> zeroPair = Ranges({{1, 1}, {0, 9}});
    zbllong counter = 0;
    EXPECT_FALSE(checkreadasciicondition(5, zeroPair.getptr(), 2, &counter, nullptr, 0, true));
    const ZblArray<zbllong> zeroDrop = Ranges({{0, 0}, {-3, -3}});
    EXPECT_FALSE(checkreadasciicondition(3, zeroDrop.getptr(), 2, &counter, nullptr, 0, true));
    EXPECT_TRUE(checkreadasciicondition(4, zeroDrop.getptr(), 2, &counter, nullptr, 0, true));

    // Mask (1, 0, 0): counter 1 keeps, 2 and 3 drop, 4 keeps again; without
    // the advance flag the counter stays and the answer repeats.
    const zbllong mask[] = {1, 0, 0};
    counter = 0;
    std::vector<bool> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(checkreadasciicondition(1, nullptr, 0, &counter, mask, 3, true));
    EXPECT_EQ(got, (std::vector<bool>{true, false, false, true, false}));
    EXPECT_FALSE(checkreadasciicondition(1, nullptr, 0, &counter, mask, 3, false));
    EXPECT_EQ(counter, 5);
    zbllong zero = 0;
    EXPECT_FALSE(checkreadasciicondition(1, nullptr, 0, &zero, mask, 3, false));
}

// ---- number conversion of the tokens ----------------------------------------------------

TEST(AsciiNumbers, ConversionMatchesStrtodBitForBit) {
    // The reader converts tokens with z4atof, which takes an exact shortcut
    // for short mantissas and small exponents. Random well-formed tokens of
    // every shape must give exactly what the C library's strtod gives for
    // the same text (decimal comma and d/D exponent rewritten for strtod).
    std::mt19937_64 gen(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int n = 0; n < 200000; ++n) {
        std::string tok;
        const int sign = pick(0, 2);
        if (sign == 1) tok += '-';
        if (sign == 2) tok += '+';
        const int intDigits = pick(0, 12), fracDigits = pick(0, 14);
        for (int i = 0; i < intDigits; ++i) tok += static_cast<char>('0' + pick(0, 9));
        if (fracDigits > 0 || intDigits == 0) tok += pick(0, 5) == 0 ? ',' : '.';
        for (int i = 0; i < fracDigits; ++i) tok += static_cast<char>('0' + pick(0, 9));
        if (intDigits == 0 && fracDigits == 0) tok += '5';
        if (pick(0, 2) == 0) {
            tok += "eEdD"[pick(0, 3)];
            const int es = pick(0, 2);
            if (es == 1) tok += '-';
            if (es == 2) tok += '+';
            tok += std::to_string(pick(0, 340));
        }
        std::string ref = tok;
        for (char& c : ref) {
            if (c == ',') c = '.';
            if (c == 'd' || c == 'D') c = 'e';
        }
        const double want = std::strtod(ref.c_str(), nullptr);
        const double got = z4atof(std::string_view(tok));
        std::uint64_t a, b;
        std::memcpy(&a, &want, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        ASSERT_EQ(a, b) << tok << " gives " << got << ", strtod " << want;
    }
}

// ---- reading -----------------------------------------------------------------------

TEST_F(AsciiFiles, FixtureTable) {
    const std::vector<ReadCase> cases = {
        {"ragged rows, last line without LF",
         "1 2 3\n4 5\n\n6",
         {},
         {},
         {},
         {},
         3,
         3,
         {1, 2, 3, 4, 5, N, 6, N, N}},
        {"CR LF line ends", "1 2\r\n3 4\r\n", {}, {}, {}, {}, 2, 2, {1, 2, 3, 4}},
        {"tabs separate, blank lines give no row",
         "1\t2\n \t \n\t3  \t4\t\n",
         {},
         {},
         {},
         {},
         2,
         2,
         {1, 2, 3, 4}},
        {"missing-value words and z4atof tokens",
         ". nan NA Na 1,5 -.5 1d2 x 1e\n",
         {},
         {},
         {},
         {},
         1,
         9,
         {N, N, N, N, 1.5, -0.5, 100, N, 1}},
        {"0x1A ends the data",
         "1 2\n3 4\x1a"
         "5 6\n",
         {},
         {},
         {},
         {},
         2,
         2,
         {1, 2, 3, 4}},
        {"line ranges count only lines with tokens",
         "1\n\n2\n3\n4\n",
         {{2, 3}},
         {},
         {},
         {},
         2,
         1,
         {2, 3}},
        {"dropping range", "1\n2\n3\n", {{-1, -1}}, {}, {}, {}, 2, 1, {2, 3}},
        {"mixed signs: ranges disregarded",
         "1\n2\n3\n",
         {{2, 3}, {-1, -1}},
         {},
         {},
         {},
         3,
         1,
         {1, 2, 3}},
        {"field ranges", "1 2 3 4\n5 6\n", {}, {{2, 3}}, {}, {}, 2, 2, {2, 3, 6, N}},
        {"line mask cycles over lines", "1\n2\n3\n4\n5\n", {}, {}, {1, 0}, {}, 3, 1, {1, 3, 5}},
        {"field mask restarts on every line",
         "1 2 3 4 5\n6 7 8\n",
         {},
         {},
         {},
         {0, 1},
         2,
         2,
         {2, 4, 7, N}},
        {"line with all fields dropped still steps the line mask",
         "1\n2 3\n4 5\n",
         {},
         {{2, 2}},
         {1, 0},
         {},
         1,
         1,
         {5}},
        {"line mask counts only lines in range",
         "1\n2\n3\n4\n5\n",
         {{2, 5}},
         {},
         {0, 1},
         {},
         2,
         1,
         {3, 5}},
        {"one-element masks are ignored", "1 2\n3 4\n", {}, {}, {0}, {0}, 2, 2, {1, 2, 3, 4}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Put("table.dat", c.bytes);
        const ZblArray<zbllong> lr = Ranges(c.lineRanges), fr = Ranges(c.fieldRanges);
        const ZblArray<zbllong> lm = MaskArg(c.lineMask), fm = MaskArg(c.fieldMask);
        ZblArray<double> x;
        globalError.Clear();
        ASSERT_TRUE(ReadASCIIZblArray(x, path.c_str(), c.lineRanges.empty() ? nullptr : &lr,
                                      c.fieldRanges.empty() ? nullptr : &fr,
                                      c.lineMask.empty() ? nullptr : &lm,
                                      c.fieldMask.empty() ? nullptr : &fm));
        EXPECT_EQ(globalError.isSet, 0);
        ExpectMatrix(x, c.rows, c.cols, c.values);
    }

    // A range matrix of three columns is ignored as well.
    const std::string path = Put("t3.dat", "1\n2\n");
    ZblArray<zbllong> three(1, 3);
    three(0, 0) = 2;
    three(0, 1) = 2;
    three(0, 2) = 2;
    ZblArray<double> x;
    ASSERT_TRUE(ReadASCIIZblArray(x, path.c_str(), &three, &three, nullptr, nullptr));
    ExpectMatrix(x, 2, 1, {1, 2});
}

TEST_F(AsciiFiles, BlockCopyAsksPerItsAllowedWork) {
    // 100 lines of 8192 values, value (r + c) mod 10 in line r, field c:
    // too few lines for the reading loop to ask (it asks per kStopBlock / 4
    // lines), so the questions are those of the copy of the values into the
    // column-major block, asked per line once more than kStopBlock values
    // were counted (stop_pace_test.cpp in the numerics tests tells the
    // method).
    constexpr std::int64_t rows = 100, cols = 8192;
    std::string text;
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < cols; ++c) {
            text += static_cast<char>('0' + (r + c) % 10);
            text += c + 1 < cols ? ' ' : '\n';
        }
    }
    const std::string path = Put("wide.dat", text);
    ZblArray<double> x;
    ExpectPaced({{"the text reader's block copy of " + std::to_string(rows) + " x " +
                      std::to_string(cols) + " values",
                  {{"value copied into the block", rows * cols, kStopBlock + cols}},
                  [&] {
                      return QuestionsOf([&] {
                          EXPECT_TRUE(ReadASCIIZblArray(x, path.c_str(), nullptr, nullptr, nullptr,
                                                        nullptr));
                      });
                  }}});
    ASSERT_EQ(x.dimension(0u), rows);
    ASSERT_EQ(x.dimension(1u), cols);
    std::int64_t wrong = 0;
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c)
            wrong += x(static_cast<zbllong>(r), static_cast<zbllong>(c)) !=
                     static_cast<double>((r + c) % 10);
    EXPECT_EQ(wrong, 0);
}

TEST_F(AsciiFiles, CheckedInFixture) {
    // fixtures/ragged.dat: CR LF line ends, a blank-only line, missing-value
    // words and a tab, ending without a line end.
    ZblArray<double> x;
    ASSERT_TRUE(ReadASCIIZblArray(x, "fixtures/ragged.dat", nullptr, nullptr, nullptr, nullptr));
    ExpectMatrix(x, 3, 4, {1.5, -2, N, 4, 10, N, N, N, 1e3, 0.25, N, N});
}

TEST_F(AsciiFiles, LongLinesAndTokensAreReadWhole) {
    // A line of about 5,000 characters whose tokens straddle the window
    // boundaries reads exactly like the same numbers on a short line.
    std::string line;
    std::vector<double> want;
    for (int i = 0; line.size() < 5000; ++i) {
        const std::string tok = std::to_string(i * 7919 % 100003) + "." + std::to_string(i % 97);
        line += tok + (i % 5 == 0 ? "\t " : " ");
        want.push_back(std::stod(tok));
    }
    ASSERT_GT(line.size(), 5000u);
    const std::string path = Put("long.dat", line + "\n1\n");
    ZblArray<double> x;
    ASSERT_TRUE(ReadASCIIZblArray(x, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    const zbllong cols = static_cast<zbllong>(want.size());
    std::vector<double> all = want;
    all.push_back(1);
    all.insert(all.end(), want.size() - 1, N);
    ExpectMatrix(x, 2, cols, all);

    // Tokens longer than any read buffer are read whole: what "%.3000f"
    // writes reads back as the number it was.
    // (Built by appending: GCC 12 warns wrongly, -Wrestrict, on "literal" + string.)
    const std::string tiny = std::string("0.").append(3000, '0').append("1");  // 1e-3001: 0
    const std::string third = std::string("0.").append(3000, '3');  // nearest double: 1/3
    const std::string one = std::string("1").append(2600, '0').append("e-2600");
    const std::string path2 = Put("token.dat", tiny + " 7\n" + third + " " + one + "\n");
    ASSERT_TRUE(ReadASCIIZblArray(x, path2.c_str(), nullptr, nullptr, nullptr, nullptr));
    ExpectMatrix(x, 2, 2, {0, 7, 1.0 / 3.0, 1});
}

TEST_F(AsciiFiles, ElementTypes) {
    const std::string path = Put("types.dat", "1.9 -2.9 nan 3e9\n4\n");
    ZblArray<zbllong> i;
    ASSERT_TRUE(ReadASCIIZblArray(i, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(i.dimension(0u), 2);
    ASSERT_EQ(i.dimension(1u), 4);
    const zbllong m = INT32_MIN;
    const zbllong want[2][4] = {{1, -2, m, m}, {4, m, m, m}};
    for (zbllong r = 0; r < 2; ++r)
        for (zbllong c = 0; c < 4; ++c) EXPECT_EQ(i(r, c), want[r][c]) << r << "," << c;

    const std::string mpath = Put("mask.dat", "65793 nan\n255\n");
    ZblArray<zblmask> mk;
    ASSERT_TRUE(ReadASCIIZblArray(mk, mpath.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(mk(0, 0), zblmask(1, 1, 1));  // 65793 = 1 + 256 + 65536
    EXPECT_EQ(mk(0, 1), zblmask());
    EXPECT_EQ(mk(1, 0), zblmask(255, 0, 0));
    EXPECT_EQ(mk(1, 1), zblmask());

    // Text elements built from numbers are null texts; the shape still follows the file.
    ZblArray<zblstring> s;
    ASSERT_TRUE(ReadASCIIZblArray(s, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(s.dimension(0u), 2);
    ASSERT_EQ(s.dimension(1u), 4);
    for (zbllong k = 0; k < 8; ++k) EXPECT_TRUE(s[k].zblisnull());
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(AsciiFiles, FailuresLeaveTheArrayUnchanged) {
    struct Case {
        const char* label;
        std::string bytes;
        zbllong code;
        const char* text;
    } cases[] = {
        {"lone CR", "1\r2\n", 7, "strange character(s)"},
        {"form feed", "1 2\n3\f4\n", 7, "strange character(s)"},
        {"byte 0x80", "1 \x80\n", 7, "strange character(s)"},
        {"NUL byte", std::string("1 \0 2\n", 6), 7, "strange character(s)"},
        {"empty file", "", 7, "No data found: "},
        {"blank lines only", "\n \t\n\r\n", 7, "No data found: "},
        {"starts with 0x1A",
         "\x1a"
         "1 2\n",
         7, "No data found: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Put("bad.dat", c.bytes);
        ZblArray<double> x(2, 2);
        for (zbllong k = 0; k < 4; ++k) x[k] = k + 0.5;
        const double* block = x.getptr();
        globalError.Clear();
        EXPECT_FALSE(ReadASCIIZblArray(x, path.c_str(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(globalError.code, c.code);
        ASSERT_NE(globalError.text, nullptr);
        EXPECT_NE(std::string(globalError.text).find(c.text), std::string::npos)
            << globalError.text;
        EXPECT_NE(std::string(globalError.text).find(path), std::string::npos);
        EXPECT_EQ(x.getptr(), block);
        ExpectMatrix(x, 2, 2, {0.5, 2.5, 1.5, 3.5});
    }

    // A selection that accepts nothing.
    const std::string path = Put("sel.dat", "1\n2\n");
    const ZblArray<zbllong> far = Ranges({{5, 9}});
    ZblArray<double> x;
    globalError.Clear();
    EXPECT_FALSE(ReadASCIIZblArray(x, path.c_str(), &far, nullptr, nullptr, nullptr));
    EXPECT_EQ(globalError.code, 7);
    EXPECT_EQ(x.getptr(), nullptr);

    // A file that does not exist: the binary reader tries it first, and its
    // message is the one kept.
    globalError.Clear();
    EXPECT_FALSE(
        ReadASCIIZblArray(x, Path("absent.dat").c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("absent.dat"), std::string::npos);
}

TEST_F(AsciiFiles, ResultBeyondTheElementLimitIsRefused) {
    // One row of 50,000 values and 50,000 rows of one: 2.5e9 elements, beyond
    // the 32-bit count, from a file of 200 kB.
    std::string bytes;
    for (int i = 0; i < 50000; ++i) bytes += "1 ";
    bytes += "\n";
    for (int i = 0; i < 50000; ++i) bytes += "2\n";
    const std::string path = Put("wide.dat", bytes);
    ZblArray<double> x(1, 1);
    x[0] = 42;
    EXPECT_FALSE(ReadASCIIZblArray(x, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(globalError.code, 2);
    ExpectMatrix(x, 1, 1, {42});
}

TEST_F(AsciiFiles, BinaryArrayFilesReadThroughTheSameCall) {
    ZblArray<double> a(2, 2);
    for (zbllong k = 0; k < 4; ++k) a[k] = k * 1.25;
    const std::string path = Path("bin.dat");
    WriteXZblArray(a, path.c_str());
    ASSERT_EQ(globalError.isSet, 0);
    const ZblArray<zbllong> sel = Ranges({{2, 2}});
    ZblArray<double> x;
    ASSERT_TRUE(ReadASCIIZblArray(x, path.c_str(), &sel, &sel, nullptr, nullptr));
    ExpectMatrix(x, 2, 2, {0, 2.5, 1.25, 3.75});

    // A binary file with 9 dimensions fails with the binary reader's error.
    std::string bad(reinterpret_cast<const char*>(kXFormatMagic), 8);
    bad += std::string("\x09\0\0\0", 4);
    const std::string badPath = Put("bad.dat", bad);
    EXPECT_FALSE(ReadASCIIZblArray(x, badPath.c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(globalError.code, 3);
}

TEST_F(AsciiFiles, DataFilesAreOpenedThroughTheHook) {
    const std::string path = Put("real.dat", "3 4\n");
    static std::string target;
    target = path;
    const OpenDataFileHook saved = opendatafileHook;
    opendatafileHook = [](const char* name, const char* mode) -> std::FILE* {
        return std::string(name) == "alias" ? std::fopen(target.c_str(), mode) : nullptr;
    };
    ZblArray<double> x;
    const bool ok = ReadASCIIZblArray(x, "alias", nullptr, nullptr, nullptr, nullptr);
    opendatafileHook = saved;
    ASSERT_TRUE(ok);
    ExpectMatrix(x, 1, 2, {3, 4});
}

// ---- writing -------------------------------------------------------------------------

TEST_F(AsciiFiles, WriterBytesAndReadBack) {
    const std::string path = Path("out.dat");

    ZblArray<double> one(1, 1);
    one[0] = 5;
    WriteASCIIZblArray(one, path.c_str(), "%f", 1);
    EXPECT_EQ(Slurp(path), "5.000000\n");

    // 2 x 3 x 2: two layers of two lines; rows run across the columns.
    ZblArray<double> cube(2, 3, 2);
    for (zbllong k = 0; k < 12; ++k) cube[k] = k;
    WriteASCIIZblArray(cube, path.c_str(), "%g", 1);
    EXPECT_EQ(Slurp(path), "0 2 4\n1 3 5\n6 8 10\n7 9 11\n");
    ZblArray<double> back;
    ASSERT_TRUE(ReadASCIIZblArray(back, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ExpectMatrix(back, 4, 3, {0, 2, 4, 1, 3, 5, 6, 8, 10, 7, 9, 11});

    // Appending keeps what is there.
    std::ofstream(path, std::ios::binary) << "head\n";
    WriteASCIIZblArray(one, path.c_str(), "%.1f", 0);
    WriteASCIIZblArray(one, path.c_str(), "%.2f", 0);
    EXPECT_EQ(Slurp(path), "head\n5.0\n5.00\n");

    ZblArray<zbllong> ints(1, 3);
    ints[0] = -1;
    ints[1] = 0;
    ints[2] = 2147483647;
    WriteASCIIZblArray(ints, path.c_str(), "%d", 1);
    EXPECT_EQ(Slurp(path), "-1 0 2147483647\n");

    ZblArray<zblstring> texts(2, 1);
    texts[0] = zblstring("a b");
    texts[1] = zblstring("c");
    WriteASCIIZblArray(texts, path.c_str(), "[%s]", 1);
    EXPECT_EQ(Slurp(path), "[a b]\n[c]\n");

    // A format that does not suit the element is refused before the file is
    // opened: error 12, the file as it was.
    struct Refused {
        const char* fmt;
    } refused[] = {{"%s%n"}, {"%f %f"}, {"%d"}, {"%n"}, {"%*f"}, {"%s"}};
    for (const Refused& r : refused) {
        WriteASCIIZblArray(one, path.c_str(), r.fmt, 1);
        EXPECT_EQ(Slurp(path), "[a b]\n[c]\n") << r.fmt;
        EXPECT_EQ(globalError.code, kErrFormat) << r.fmt;
        EXPECT_NE(std::string(globalError.text).find("Format refused for writing : "),
                  std::string::npos);
        globalError.Clear();
    }
    WriteASCIIZblArray(texts, path.c_str(), "%f", 1);
    EXPECT_EQ(globalError.code, kErrFormat);
    globalError.Clear();
    const std::string absent = path + ".none";
    WriteASCIIZblArray(one, absent.c_str(), "%n", 1);
    EXPECT_EQ(globalError.code, kErrFormat);
    EXPECT_FALSE(std::filesystem::exists(absent));
    globalError.Clear();
}

TEST_F(AsciiFiles, NonFiniteRoundTrip) {
    // NaN is written as "NaN" and reads back as NaN. The infinities are
    // written as "Inf" and "-Inf", which z4atof does not know: they read
    // back as NaN. This is the documented behaviour of the format.
    ZblArray<double> v(4);
    v[0] = N;
    v[1] = std::numeric_limits<double>::infinity();
    v[2] = -std::numeric_limits<double>::infinity();
    v[3] = 1.5;
    const std::string path = Path("nonfinite.dat");
    WriteASCIIZblArray(v, path.c_str(), "%f", 1);
    EXPECT_EQ(Slurp(path), "NaN\nInf\n-Inf\n1.500000\n");
    ZblArray<double> back;
    ASSERT_TRUE(ReadASCIIZblArray(back, path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ExpectMatrix(back, 4, 1, {N, N, N, 1.5});
}

TEST_F(AsciiFiles, WriterEdgeCases) {
    // An array without elements writes nothing (and never divides by a zero
    // layer size).
    const std::string path = Put("empty.dat", "old\n");
    ZblArray<double> none;
    WriteASCIIZblArray(none, path.c_str(), "%f", 1);
    EXPECT_EQ(Slurp(path), "");
    ZblArray<double> zero(0, 3);
    globalError.Clear();
    WriteASCIIZblArray(zero, path.c_str(), "%f", 0);
    EXPECT_EQ(Slurp(path), "");

    // A file that cannot be opened; the message names the file as given,
    // however long the name.
    globalError.Clear();
    const std::string name = Path(std::string(3000, 'n') + "/x.dat");
    ZblArray<double> one(1, 1);
    WriteASCIIZblArray(one, name.c_str(), "%f", 1);
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("Can not open file for writing : " + name),
              std::string::npos);
}
