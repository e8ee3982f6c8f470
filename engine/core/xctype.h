// Character tests and case-insensitive comparison of ASCII text.
//
// They look at ASCII letters and digits only and never at the locale: bytes
// at or above 128 are neither letters nor digits and compare as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zbl {

constexpr bool IsAsciiDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// c with an upper-case ASCII letter made lower case.
constexpr char LowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// text with every upper-case ASCII letter made lower case.
inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// True when a and b are equal apart from the case of ASCII letters.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace zbl
