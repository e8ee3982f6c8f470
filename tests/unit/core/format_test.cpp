/*
 * Checks a printf-format validator and the string printer that consumes its output. CheckFormat
 * takes a format with the kinds of its arguments and gives either a normalised format or nothing,
 * and FormatAccepts must agree with it on each table row. The second test passes normalised
 * formats on to StrPrintf with real arguments, since a rewritten length letter is only right if it
 * matches the C type passed. The last one exercises StrPrintf alone on empty and very long
 * results.
 */
#include "zformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace zbl {
namespace {

using A = FmtArg;

// The args list does not own its elements. Their arrays live as long as the table they are written
// in, so a case should not be built from a temporary list and kept.
struct FormatCase {
    const char* fmt;
    std::initializer_list<FmtArg> args;
    const char* normalised;  // nullptr: refused
};

TEST(FormatCheck, AcceptsAndRefusesTable) {
    // Integer conversions come out with one 'l' whatever length they had, and floating ones lose
    // 'l' or 'L'; flags, width and precision stay. Each '*' needs a StarInt placed before the
    // value it applies to. The pair "%4096d" and "%4097d" marks the widest field allowed.
    const FormatCase cases[] = {
        // Accepted, with the normalised form.
        {"%d", {A::Int}, "%ld"},
        {"%li", {A::Int}, "%li"},
        {"%lli", {A::Int}, "%li"},
        {"%hd", {A::Int}, "%ld"},
        {"%hhx", {A::Int}, "%lx"},
        {"[%-08X]", {A::Int}, "[%-08lX]"},
        {"%+5o", {A::Int}, "%+5lo"},
        {"%u", {A::Int}, "%lu"},
        {"%5.2f", {A::Double}, "%5.2f"},
        {"%lf", {A::Double}, "%f"},
        {"%Lg", {A::Double}, "%g"},
        {"% #12.4e", {A::Double}, "% #12.4e"},
        {"%.f", {A::Double}, "%.f"},
        {"%A", {A::Double}, "%A"},
        {"value: \"%s\" end", {A::String}, "value: \"%s\" end"},
        {"%-20.3s", {A::String}, "%-20.3s"},
        {"100%% %d%%", {A::Int}, "100%% %ld%%"},
        {"no conversions %%", {}, "no conversions %%"},
        {"", {}, ""},
        {"[%*li,] ", {A::StarInt, A::Int}, "[%*li,] "},
        {"%*.*f", {A::StarInt, A::StarInt, A::Double}, "%*.*f"},
        {"%.*s", {A::StarInt, A::String}, "%.*s"},
        {"[,,%li,%li]", {A::Int, A::Int}, "[,,%li,%li]"},
        {"%s=%g", {A::String, A::Double}, "%s=%g"},
        {"%4096d", {A::Int}, "%4096ld"},
        // Refused.
        {"%n", {A::Int}, nullptr},
        {"%d%n", {A::Int, A::Int}, nullptr},
        {"%hn", {A::Int}, nullptr},
        {"%d %d", {A::Int}, nullptr},       // too many conversions
        {"%d", {A::Int, A::Int}, nullptr},  // too few
        {"plain", {A::Double}, nullptr},
        {"%s", {A::Int}, nullptr},  // wrong kinds
        {"%d", {A::Double}, nullptr},
        {"%f", {A::Int}, nullptr},
        {"%f", {A::String}, nullptr},
        {"%Ld", {A::Int}, nullptr},
        {"%hf", {A::Double}, nullptr},
        {"%llf", {A::Double}, nullptr},
        {"%ls", {A::String}, nullptr},
        {"%c", {A::Int}, nullptr},
        {"%p", {A::Int}, nullptr},
        {"%z", {A::Int}, nullptr},
        {"%zd", {A::Int}, nullptr},
        {"%jd", {A::Int}, nullptr},
        {"%*d", {A::Int}, nullptr},              // '*' not passed
        {"%*d", {A::Int, A::StarInt}, nullptr},  // StarInt after the conversion's argument
        {"%.*f", {A::Double}, nullptr},
        {"%5d", {A::StarInt, A::Int}, nullptr},  // StarInt passed but not taken
        {"%1$d", {A::Int}, nullptr},             // positional arguments
        {"%4097d", {A::Int}, nullptr},           // field wider than the limit
        {"%.99999999999f", {A::Double}, nullptr},
        {"%", {}, nullptr},  // dangling percent
        {"abc %", {A::Int}, nullptr},
        {"%5", {A::Int}, nullptr},
        {"%'d", {A::Int}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        const auto got = CheckFormat(c.fmt, c.args);
        EXPECT_EQ(FormatAccepts(c.fmt, c.args), got.has_value());
        if (c.normalised) {
            // ASSERT leaves the test here, so the dereference below is never reached with an empty
            // result.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.normalised);
        } else {
            // The message is evaluated only on failure, when got does hold a value.
            EXPECT_FALSE(got.has_value()) << *got;
        }
    }
    // A null format is refused even with no arguments, unlike the empty string, which is accepted
    // above.
    EXPECT_FALSE(CheckFormat(nullptr, {}).has_value());
}

// The normalised format must read the C argument types the contract names.
TEST(FormatCheck, NormalisedFormatsFormatTheirArguments) {
    auto f = CheckFormat("%hd|%lli", {A::Int, A::Int});
    ASSERT_TRUE(f);
    // 'h' would have truncated 70000 to a short; the normalised form reads the long as it is.
    EXPECT_EQ(StrPrintf(f->c_str(), 70000L, static_cast<long>(INT_MIN)), "70000|-2147483648");
    f = CheckFormat("[%*li,] ", {A::StarInt, A::Int});
    ASSERT_TRUE(f);
    // The width is passed as an int and the value as a long, matching '*' and "%li": width 4 turns
    // 12 into "  12".
    EXPECT_EQ(StrPrintf(f->c_str(), 4, 12L), "[  12,] ");
    f = CheckFormat("%Lf", {A::Double});
    ASSERT_TRUE(f);
    EXPECT_EQ(StrPrintf(f->c_str(), 0.5), "0.500000");
}

TEST(FormatPrintf, GrowsToAnyLength) {
    EXPECT_EQ(StrPrintf("%s", ""), "");
    EXPECT_EQ(StrPrintf("a%db", 7), "a7b");
    // With the two brackets the result is 100002 characters long, so a fixed-size buffer would cut
    // it.
    const std::string big(100000, 'x');
    EXPECT_EQ(StrPrintf("<%s>", big.c_str()), "<" + big + ">");
    EXPECT_EQ(StrPrintf("%4096d", 1).size(), 4096u);
}

}  // namespace
}  // namespace zbl
