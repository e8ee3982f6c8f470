#include "initxa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zbl {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct AtofCase {
    const char* text;
    double expected;  // NaN: the text is missing or unreadable
};

TEST(AtofParse, TableOfTexts) {
    const AtofCase cases[] = {
        // Missing-value words, any case.
        {".", kNaN},
        {"nan", kNaN},
        {"NaN", kNaN},
        {"NAN", kNaN},
        {"na", kNaN},
        {"NA", kNaN},
        {"nA", kNaN},
        {"nann", kNaN},
        {"..", kNaN},
        // Plain numbers and signs.
        {"0", 0.0},
        {"42", 42.0},
        {"-17", -17.0},
        {"+3.25", 3.25},
        {"-.5", -0.5},
        {".25", 0.25},
        {"7.", 7.0},
        {"007", 7.0},
        // Decimal comma.
        {"1,5", 1.5},
        {"-1,25", -1.25},
        {",5", 0.5},
        {"1,5e3", 1500.0},
        {"12,", 12.0},
        // Exponent letters e, E, d, D.
        {"1e5", 1e5},
        {"1E5", 1e5},
        {"1d5", 1e5},
        {"1D5", 1e5},
        {"2.5d-3", 0.0025},
        {"2,5D+2", 250.0},
        {"1e-2", 0.01},
        {".5e1", 5.0},
        // Prefixes of well-formed numbers.
        {"", 0.0},
        {"+", 0.0},
        {"-", 0.0},
        {",", 0.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"3.5E-", 3.5},
        // Beyond the double range: an infinity of its sign; below it: zero.
        {"1e400", kInf},
        {"-1d400", -kInf},
        {"1e-400", 0.0},
        // Garbage.
        {"1.2.3", kNaN},
        {"1,2,3", kNaN},
        {"1.2,3", kNaN},
        {"inf", kNaN},
        {"Inf", kNaN},
        {"-inf", kNaN},
        {"infinity", kNaN},
        {"e5", kNaN},
        {"E5", kNaN},
        {"+e5", kNaN},
        {"--1", kNaN},
        {"+-1", kNaN},
        {"1e+-5", kNaN},
        {"1e5.0", kNaN},
        {"1e5e", kNaN},
        {"0x10", kNaN},
        {"1 ", kNaN},
        {" 1", kNaN},
        {"\t1", kNaN},
        {"1-", kNaN},
        {"12abc", kNaN},
        {"1f", kNaN},
        {"\xe9", kNaN},
        {"nan1", kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const double got = z4atof(c.text);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
        }
    }
}

TEST(AtofParse, LeavesTheTextAloneAndHandlesLongTokens) {
    char text[] = "1,5d1";
    EXPECT_EQ(z4atof(text), 15.0);
    EXPECT_STREQ(text, "1,5d1");

    // Longer than any fixed scratch space: 300 digits after "0,".
    const std::string longText = "0," + std::string(299, '0') + "1";
    EXPECT_EQ(z4atof(longText.c_str()), 1e-300);
    EXPECT_EQ(z4atof(std::string(400, '9') + "d-400"), 1.0);  // 10^400 - 1 times 10^-400, rounded

    EXPECT_TRUE(std::isnan(z4atof(static_cast<const char*>(nullptr))));
    // A view stops where it says, also inside a longer buffer.
    EXPECT_EQ(z4atof(std::string_view("12345", 2)), 12.0);
    EXPECT_TRUE(
        std::isnan(z4atof(std::string_view("1\0"
                                           "2",
                                           3))));
}

TEST(AtofEscapes, MakeFmtStringTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a\\tb\\q", "a\tb\\q"},
        {"\\n\\r\\t\\\\", "\n\r\t\\"},
        {"end\\", "end\\"},
        {"\\\\t", "\\t"},
        {"\\\\\\t", "\\\t"},
        {"\\x\\n", "\\x\n"},
        {"\\\\n", "\\n"},
        {"plain", "plain"},
        {"", ""},
        {"\\", "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string buffer(c.in);
        makefmtstring(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.out);
        std::string s(c.in);
        makefmtstring(s);
        EXPECT_EQ(s, c.out);
    }
    makefmtstring(static_cast<char*>(nullptr));  // left alone
}

TEST(AtofEscapes, MakeTxtStringRoundTrips) {
    EXPECT_EQ(maketxtstring("\t"), "\\t");
    EXPECT_EQ(maketxtstring("a\\b\r\n"), "a\\\\b\\r\\n");
    EXPECT_EQ(maketxtstring(static_cast<const char*>(nullptr)), "");

    // Every text of the characters that take part in escapes comes back unchanged.
    const char alphabet[] = {'\t', '\n', '\r', '\\', 't', 'n', 'x'};
    std::string text;
    for (int code = 0; code < 7 * 7 * 7 * 7; ++code) {
        text.clear();
        for (int c = code, k = 0; k < 4; ++k, c /= 7) text += alphabet[c % 7];
        std::string escaped = maketxtstring(text);
        makefmtstring(escaped);
        ASSERT_EQ(escaped, text);
    }
}

}  // namespace
}  // namespace zbl
