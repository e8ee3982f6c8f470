// Number parsing and escape sequences shared by the data-file readers, text
// conversions and the settings store.
#pragma once

#include <string>
#include <string_view>

#include "xnan.h"

namespace zbl {

// The number a token stands for, or NaN. ".", "nan" and "na" (any case) are
// missing values. A decimal comma is read as a point and the exponent letters
// E, d and D as e. Every prefix of a well-formed number is accepted (the empty
// text, a lone sign or comma give 0; "1e" gives 1); any other character,
// blanks included, gives NaN. There is no word for infinity and no hexadecimal
// form; a number beyond the double range gives an infinity of its sign.
// A null text is missing too (NaN).
double z4atof(const char* text);
double z4atof(std::string_view text);

// Replaces the escape sequences \t, \n, \r and \\ by tab, newline, carriage
// return and backslash, in place. A backslash before any other character (or
// at the end) stays. A null text is left alone.
void makefmtstring(char* text);
void makefmtstring(std::string& text);

// The text with tab, newline, carriage return and backslash written as escape
// sequences; makefmtstring of the result gives the text back. A null text
// gives an empty result.
std::string maketxtstring(const char* text);
std::string maketxtstring(std::string_view text);

}  // namespace zbl
