#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "otxtstream.h"
#include "property.h"
#include "xnumber.h"
#include "xreal.h"
#include "xprint.h"
#include "printer_settings.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_printer::kNotice;
using zbl::testing_printer::PrinterSettingsTest;

namespace {

const std::string kHeadA = "\r\nContents of a\r\n\r\n";

// Sets the printer's settings to their built-in defaults (the interpreter
// does this at start-up) and clears the error record around every test.
class Print : public PrinterSettingsTest {
  protected:
    void SuiteDefaults() override { Set("outputformat", "% 8.5g"); }

    template <class T>
    static ZblArray<T> Make(const ZblIndex& shape, const std::vector<T>& v) {
        ZblArray<T> a(shape);
        for (std::size_t k = 0; k < v.size(); ++k) a[static_cast<zbllong>(k)] = v[k];
        return a;
    }
    // The text mdump writes into a collecting stream.
    template <class T>
    static std::string Dump(const ZblArray<T>& a, const char* name, int layerflag = 1) {
        Zblostream s;
        mdump(a, &s, name, layerflag);
        return std::string(s.ptr(), s.len());
    }
    static ZblArray<double> Seq(const ZblIndex& shape) {
        ZblArray<double> a(shape);
        for (zbllong k = 0; k < a.size(); ++k) a[k] = k + 1;
        return a;
    }
};

TEST_F(Print, TwoByThree) {
    const ZblArray<double> a = Make<double>(ZblIndex(2, 3), {1, 4, 2, 5, 3, 6});
    const std::string row1 = "[1,]        1        2        3 \n";
    const std::string row2 = "[2,]        4        5        6 \n";
    EXPECT_EQ(row1.size(), 33u);
    EXPECT_EQ(Dump(a, "a"), kHeadA + row1 + row2);
    // One layer: no layer line whatever layerflag says.
    EXPECT_EQ(Dump(a, "a", 0), kHeadA + row1 + row2);
    // The numeric classes print through the same template.
    EXPECT_EQ(Dump(ZblReal<double>(a), "a"), kHeadA + row1 + row2);
}

TEST_F(Print, LayersWithAndWithoutLayerLines) {
    const ZblArray<double> b = Make<double>(ZblIndex(2, 1, 2), {1.5, -2, 0.25, 10});
    const std::string head = "\r\nContents of b\r\n\r\n";
    const std::string rows1 = "[1,]      1.5 \n[2,]       -2 \n";
    const std::string rows2 = "[1,]     0.25 \n[2,]       10 \n";
    EXPECT_EQ(Dump(b, "b", 1),
              head + "[,,1,1,1,1,1,1]\r\n" + rows1 + "[,,2,1,1,1,1,1]\r\n" + rows2);
    EXPECT_EQ(Dump(b, "b", 0), head + rows1 + rows2);
}

// Layer lines count the layer's coordinates in dimensions 3 to 8, dimension
// 3 fastest.
TEST_F(Print, LayerLinesOfHigherDimensions) {
    const ZblArray<double> a = Seq(ZblIndex(1, 1, 2, 1, 1, 1, 1, 2));
    const std::string want =
        "\r\nContents of m\r\n\r\n"
        "[,,1,1,1,1,1,1]\r\n[1,]        1 \n"
        "[,,2,1,1,1,1,1]\r\n[1,]        2 \n"
        "[,,1,1,1,1,1,2]\r\n[1,]        3 \n"
        "[,,2,1,1,1,1,2]\r\n[1,]        4 \n";
    EXPECT_EQ(Dump(a, "m"), want);
}

TEST_F(Print, UnnamedTwelveRowsGetLabelWidthTwo) {
    const ZblArray<double> a = Seq(ZblIndex(12, 1));
    std::string want = "\r\nContents of unnamed object\r\n\r\n";
    for (int r = 1; r <= 12; ++r) {
        want += r < 10 ? "[ " : "[";
        want += std::to_string(r) + ",] ";
        want += std::string(r < 10 ? 7 : 6, ' ') + std::to_string(r) + " \n";
    }
    EXPECT_EQ(Dump(a, nullptr), want);
}

TEST_F(Print, LabelWidthIsTheDigitCount) {
    const std::pair<std::int64_t, int> cases[] = {{1, 1},   {9, 1},   {10, 2},   {99, 2},
                                                  {100, 3}, {999, 3}, {1000, 4}, {INT32_MAX, 10}};
    for (const auto& [n, w] : cases) EXPECT_EQ(LabelWidth(n), w) << n;
}

TEST_F(Print, ElementLimitCutsAndNotifies) {
    const ZblArray<double> a = Seq(ZblIndex(3, 3));
    Set("outmaxdata", "4");
    EXPECT_EQ(Dump(a, "a"), kHeadA +
                                "[1,]        1        4        7 \n"
                                "[2,]        2 \n" +
                                kNotice);

    // Exactly the limit: every element, then the notice all the same.
    const ZblArray<double> b = Seq(ZblIndex(2, 2));
    EXPECT_EQ(Dump(b, "a"), kHeadA +
                                "[1,]        1        3 \n"
                                "[2,]        2        4 \n" +
                                kNotice);

    // A limit reached at the end of a layer writes no further layer line.
    Set("outmaxdata", "2");
    const ZblArray<double> c = Seq(ZblIndex(2, 1, 2));
    EXPECT_EQ(Dump(c, "a"),
              kHeadA + "[,,1,1,1,1,1,1]\r\n[1,]        1 \n[2,]        2 \n" + kNotice);
}

TEST_F(Print, NoLimitForZeroNegativeOrNonNumbers) {
    const ZblArray<double> a = Seq(ZblIndex(3, 3));
    const std::string full = kHeadA +
                             "[1,]        1        4        7 \n"
                             "[2,]        2        5        8 \n"
                             "[3,]        3        6        9 \n";
    for (const char* limit : {"0", "-5", "abc", ""}) {
        Set("outmaxdata", limit);
        EXPECT_EQ(Dump(a, "a"), full) << "outmaxdata=" << limit;
    }
    // Leading digits count, as the standard conversion reads them.
    Set("outmaxdata", " 100x");
    EXPECT_EQ(Dump(a, "a"), full);
    Set("outmaxdata", "9");
    EXPECT_EQ(Dump(a, "a"), full + kNotice);
}

TEST_F(Print, EmptyArrayRecordsError15AndWritesNothing) {
    ZblArray<double> empty(ZblIndex(0, 3));  // records error 1 (no block)
    globalError.Clear();
    EXPECT_EQ(Dump(empty, "a"), "");
    EXPECT_TRUE(globalError.isSet);
    EXPECT_EQ(globalError.code, 15);
    ASSERT_NE(globalError.text, nullptr);
    EXPECT_NE(std::string(globalError.text).find("Arraysize <= 0"), std::string::npos);

    // Two negative extents give a positive count, but no elements.
    globalError.Clear();
    Zblostream s;
    PrintTable(TableLayout(), ZblIndex(-1, -1), &s, "a", 1, RowSeparator::kAfterEach,
               [](std::string&, zbllong) { ADD_FAILURE() << "element read"; });
    EXPECT_EQ(s.len(), 0u);
    EXPECT_EQ(globalError.code, 15);

    // An array without an element block is not read either.
    globalError.Clear();
    const ZblArray<double> none;
    EXPECT_EQ(Dump(none, "a"), "");
    EXPECT_EQ(globalError.code, 15);
}

TEST_F(Print, NonFiniteValuesAndExponentForm) {
    const double inf = std::numeric_limits<double>::infinity();
    const ZblArray<double> a = Make<double>(
        ZblIndex(1, 6), {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e10, 123456, -0.5});
    EXPECT_EQ(Dump(a, "a"),
              kHeadA + "[1,]      NaN      Inf     -Inf    1e+10  1.2346e+05     -0.5 \n");

    // A left-aligned format keeps the words left-aligned in its width.
    Set("outputformat", "%-6.2f|");
    EXPECT_EQ(Dump(a, "a"), kHeadA +
                                "[1,] NaN   | Inf   | -Inf  | 10000000000.00| 123456.00| "
                                "-0.50 | \n");
}

TEST_F(Print, OtherSettingsApplyAtTheNextPrint) {
    const ZblArray<double> a = Make<double>(ZblIndex(2, 1, 2), {1, 2, 3, 4});
    Set("outheadline", "== %s ==\n");
    Set("outlineno", "%li: ");
    Set("outlayerline", "layer %li/%li/%li/%li/%li/%li 100%%\n");
    Set("outputformat", "%.1f");
    EXPECT_EQ(Dump(a, "x"),
              "== x ==\n"
              "layer 1/1/1/1/1/1 100%\n1: 1.0 \n2: 2.0 \n"
              "layer 2/1/1/1/1/1 100%\n1: 3.0 \n2: 4.0 \n");

    // A label with a width of its own.
    Set("outlineno", "%-*li| ");
    const ZblArray<double> b = Seq(ZblIndex(10, 1));
    const std::string text = Dump(b, "x", 0);
    EXPECT_NE(text.find("\n1 | 1.0 \n2 | 2.0 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n10| 10.0 \n"), std::string::npos) << text;
}

// Formats refused by the store never reach the printer: a format whose
// conversions do not fit what the printer passes is not stored.
TEST_F(Print, UnsafeSettingsAreRefusedByTheStore) {
    EXPECT_FALSE(property.setProperty("outheadline", "%s %s %n", 0));
    EXPECT_FALSE(property.setProperty("outlineno", "%s", 0));
    EXPECT_FALSE(property.setProperty("outlayerline", "%li %li", 0));
    EXPECT_FALSE(property.setProperty("outputformat", "%s", 0));
    const ZblArray<double> a = Make<double>(ZblIndex(1, 1), {7});
    EXPECT_EQ(Dump(a, "a"), kHeadA + "[1,]        7 \n");
}

// The head line takes names of any length: nothing is cut.
TEST_F(Print, LongNameIsWrittenWhole) {
    const std::string name(100000, 'n');
    const ZblArray<double> a = Make<double>(ZblIndex(1, 1), {7});
    EXPECT_EQ(Dump(a, name.c_str()), "\r\nContents of " + name + "\r\n\r\n[1,]        7 \n");
}

TEST_F(Print, IntegerArraysPrintTheirValues) {
    const ZblArray<zbllong> a = Make<zbllong>(ZblIndex(1, 3), {-7, 0, INT32_MAX});
    EXPECT_EQ(Dump(a, "a"), kHeadA + "[1,]       -7        0  2.1475e+09 \n");
}

// The shared table walk as the text printer uses it: blanks only between
// the elements of a row; the element callback sees block offsets.
TEST_F(Print, TableWithBlanksBetweenElements) {
    Zblostream s;
    PrintTable(TableLayout(), ZblIndex(2, 2), &s, "t", 1, RowSeparator::kBetween,
               [](std::string& out, zbllong k) { out.append("x").append(std::to_string(k)); });
    EXPECT_EQ(std::string(s.ptr(), s.len()), "\r\nContents of t\r\n\r\n[1,] x0 x2\n[2,] x1 x3\n");
}

// A forwarding stream passes the same text on; without a stream the text
// goes to standard error, never to standard output (the protocol's).
TEST_F(Print, ForwardingAndNullStream) {
    const ZblArray<double> a = Make<double>(ZblIndex(2, 3), {1, 4, 2, 5, 3, 6});
    const std::string want = Dump(a, "a");

    std::ostringstream os;
    Zblostream forward(os);
    mdump(a, &forward, "a", 1);
    EXPECT_EQ(os.str(), want);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mdump(a, nullptr, "a", 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, want);
    EXPECT_EQ(out, "");

    // Text already in a collecting stream stays in front.
    Zblostream s;
    s << "before";
    mdump(a, &s, "a", 1);
    EXPECT_EQ(std::string(s.ptr(), s.len()), "before" + want);
}

}  // namespace
