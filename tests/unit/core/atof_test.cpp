#include "initxa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// Mantissas of many more digits than decide the double: glibc's strtod,
// correctly rounded, is the reference for each (the engine converts such a
// text from its first digits and whether the rest is zero). The halfway
// cases differ from their neighbours only in a digit a hundred thousand
// places on.
TEST(AtofParse, VeryLongMantissasRoundAsEveryDigitSays) {
    const std::string zeros(100000, '0');
    const std::string halfway = "9007199254740993";  // 2^53 + 1: halfway between two doubles
    const std::string texts[] = {
        halfway + "." + zeros,                // exactly halfway: to even, 2^53
        halfway + "." + zeros + "1",          // just above: up, 2^53 + 2
        "-" + halfway + zeros + "1e-100000",  // the same, negative, scaled by the exponent
        "0," + zeros + "123456789" + std::string(5000, '7') + "d5",
        std::string(3000, '3') + "." + std::string(3000, '3') + "e-3000",
        "00000" + std::string(1200, '0') + "4.9406564584124654e-324" + zeros.substr(0, 2000),
        "1" + zeros + "e-100000",
        "-0." + zeros,
        std::string(1000, '9') + "e308",  // beyond the range: an infinity
        "." + zeros + "2e-300",           // below it: 0
    };
    for (const std::string& t : texts) {
        std::string c = t;
        for (char& ch : c) {
            if (ch == ',') ch = '.';
            if (ch == 'd') ch = 'e';
        }
        const double want = std::strtod(c.c_str(), nullptr);
        const double got = z4atof(t);
        EXPECT_EQ(got, want) << t.substr(0, 40) << "... (" << t.size() << " characters)";
        EXPECT_EQ(std::signbit(got), std::signbit(want));
    }
    EXPECT_EQ(z4atof(halfway + "." + zeros), 9007199254740992.0);
    EXPECT_EQ(z4atof(halfway + "." + zeros + "1"), 9007199254740994.0);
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
