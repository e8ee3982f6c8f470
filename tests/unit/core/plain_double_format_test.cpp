// Plain double conversions formatted without printf: every byte the same as
// snprintf gives for the same checked format, over values that exercise the
// rounding, the switch between fixed and exponent forms of %g, subnormals,
// signed zeros and the extremes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zformat.h"

namespace zbl {
namespace {

// Runs a table of formats through CheckFormat and PlainDoubleOf, then compares what
// AppendPlainDouble writes with StrPrintf for the same checked format and value. A second table
// holds formats that pass CheckFormat but must give no PlainDouble. Text after the conversion is
// accepted, text before it is not. The fixed seed gives every format the same values.
std::vector<double> Values() {
    std::vector<double> v = {0.0,     -0.0,      1.0,         -1.0,         0.5,      1.5,
                             2.5,     -2.5,      0.125,       0.05,         999999.5, 999999.4,
                             1e6,     123456789, 1e-4,        0.00009999,   1e-5,     1e21,
                             1e22,    1e-300,    DBL_MIN,     DBL_TRUE_MIN, DBL_MAX,  -DBL_MAX,
                             1.0 / 3, 2.0 / 3,   M_PI * 1e15, 9.5,          0.95,     0.995};
    std::mt19937_64 gen(11u);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 308);
    for (int i = 0; i < 3000; ++i) v.push_back(std::ldexp(mantissa(gen), exponent(gen) / 3));
    // The exponent is a power of two, so magnitudes stay below 10 * 2^308 and finite.
    for (int i = 0; i < 1000; ++i) v.push_back(std::ldexp(mantissa(gen), exponent(gen)));
    // Eighths are exact in binary and so make true rounding ties: 20 / 8 = 2.5 prints as 2 under
    // %.0f.
    for (int i = 0; i < 1000; ++i) v.push_back(std::round(mantissa(gen) * 1e6) / 8);
    return v;
}

TEST(PlainDouble, SameBytesAsPrintf) {
    const char* const formats[] = {"%g",   "%G",    "%.0g", "%.1g",   "%.3g", "%.10g", "%.17g",
                                   "%e",   "%E",    "%.0e", "%.12e",  "%f",   "%F",    "%.0f",
                                   "%.3f", "%.20f", "%.g",  "%g%% x", "%ez",  "%.30e"};
    for (const char* f : formats) {
        const std::optional<std::string> checked = CheckFormat(f, {FmtArg::Double});
        ASSERT_TRUE(checked) << f;
        const std::optional<PlainDouble> plain = PlainDoubleOf(*checked);
        ASSERT_TRUE(plain) << f;
        for (const double v : Values()) {
            // The leading character shows that AppendPlainDouble appends and keeps what the string
            // already holds.
            std::string got = "<";
            ASSERT_TRUE(AppendPlainDouble(got, *plain, v)) << f << " " << v;
            const std::string want = std::string("<").append(StrPrintf(checked->c_str(), v));
            ASSERT_EQ(got, want) << f << " of " << std::hexfloat << v;
        }
    }
}

TEST(PlainDouble, OnlyPlainConversions) {
    for (const char* f : {"%5g", "%-g", "%+e", "% f", "%#g", "%08.3f", "%a", "%s", "x%g"}) {
        // In "x%g" f[1] is '%', so only "%s" is checked against a string argument.
        const std::optional<std::string> checked =
            CheckFormat(f, {f[1] == 's' ? FmtArg::String : FmtArg::Double});
        ASSERT_TRUE(checked) << f;
        EXPECT_FALSE(PlainDoubleOf(*checked)) << f;
    }
}

}  // namespace
}  // namespace zbl
