#include "initxa.h"

#include "xctype.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace zbl {

namespace {

// The general conversion of a validated text: the longest leading number, as strtod reads it
// (nothing at all gives 0; beyond the double range an infinity of its sign, below it 0).
[[gnu::noinline]] double ConvertGeneral(std::string_view text, bool rewrite) {
    // Without letters to rewrite, from_chars gives the same correctly rounded result without a
    // copy and without the locale. A sign alone, an empty text and values beyond the double range
    // take the strtod path.
    if (!rewrite) {
        const char* first = text.data();
        const char* last = first + text.size();
        if (first != last && *first == '+') ++first;
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(first, last, value);
        if (r.ec == std::errc()) return value;
    }
    // strtod reads a NUL-terminated copy. Tokens are short, so it usually stays on the stack.
    char small[128];
    std::string large;
    char* copy = small;
    if (text.size() >= sizeof small) {
        large.assign(text);
        copy = large.data();
    } else {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
    }
    if (rewrite) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (copy[i] == ',') copy[i] = '.';
            if (copy[i] == 'd' || copy[i] == 'D') copy[i] = 'e';
        }
    }
    return std::strtod(copy, nullptr);
}

// Significant digits kept of a longer mantissa. The double nearest to a
// decimal number is decided by its first 768 significant digits and by
// whether any digit after them is not 0: a mantissa cut to this many, with
// a digit 1 standing for a nonzero rest, converts to the same double.
constexpr std::ptrdiff_t kKeptDigits = 800;

// The conversion of a validated number whose mantissa has more than
// kKeptDigits digits (begin to end, a point among them when point is not
// null; power is the exponent written after it): the kept digits, the
// sticky digit and the power are converted instead of all the digits, one
// pass over the rest instead of a conversion of megabytes.
double ConvertLong(const char* begin, const char* end, const char* point, bool negative,
                   std::int64_t power) {
    std::string kept;
    kept.reserve(kKeptDigits + 32);
    if (negative) kept += '-';
    std::int64_t dropped = 0;  // digits after the kept ones, by their place
    bool nonzeroRest = false;
    std::int64_t fraction = 0;  // digits after the point
    bool significant = false;
    for (const char* q = begin; q != end; ++q) {
        if (q == point) continue;
        if (point != nullptr && q > point) ++fraction;
        if (!significant && *q == '0') continue;
        significant = true;
        if (static_cast<std::ptrdiff_t>(kept.size()) - (negative ? 1 : 0) < kKeptDigits) {
            kept += *q;
        } else {
            ++dropped;
            nonzeroRest |= *q != '0';
        }
    }
    if (!significant) return negative ? -0.0 : 0.0;
    std::int64_t exponent = power - fraction + dropped;
    if (nonzeroRest) {
        kept += '1';
        --exponent;
    }
    kept += 'e';
    kept += std::to_string(exponent);
    return ConvertGeneral(kept, false);
}

// Exact powers of ten: every 10^k up to 10^22 is a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double z4atof(std::string_view text) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (text.size() <= 3 &&
        (EqualNoCase(text, ".") || EqualNoCase(text, "nan") || EqualNoCase(text, "na")))
        return kNaN;

    // The accepted texts are the prefixes of
    //   [sign] (digits [point digits*] | point digits*) [letter [sign | digit] digit*]
    // where the point is "." or "," and the letter one of e, E, d, D; the empty text and a lone
    // sign included. One pass validates the text and collects its digits, exponent and sign.
    bool rewrite = false;  // a comma or a d/D exponent letter: strtod needs a rewritten copy
    bool negative = false;
    std::uint64_t mantissa = 0;  // the digits of integer and fraction part (wraps beyond 19)
    std::ptrdiff_t digitCount = 0, fractionDigits = 0;
    int exponent = 0;
    // Where the mantissa's digits are (for ConvertLong).
    const char* mantissaBegin = nullptr;
    const char* mantissaEnd = nullptr;
    const char* mantissaPoint = nullptr;
    const char* p = text.data();
    const char* const e = p + text.size();
    if (p != e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p != e) {
        // Integer and fraction digits in one loop; the first point switches to the fraction.
        const char* point = nullptr;
        const char* const digits = p;
        for (; p != e; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (d < 10) {
                mantissa = mantissa * 10 + d;
            } else if ((*p == '.' || *p == ',') && point == nullptr) {
                point = p;
                rewrite |= *p == ',';
            } else {
                break;
            }
        }
        digitCount = (p - digits) - (point != nullptr ? 1 : 0);
        mantissaBegin = digits;
        mantissaEnd = p;
        mantissaPoint = point;
        if (point != nullptr) {
            fractionDigits = p - point - 1;
        } else if (digitCount == 0) {
            return kNaN;  // neither a digit nor a point after the sign
        }
        if (p != e) {
            if (*p != 'e' && *p != 'E' && *p != 'd' && *p != 'D') return kNaN;
            rewrite |= *p == 'd' || *p == 'D';
            ++p;
            if (p != e) {
                bool negativeExponent = false;
                if (*p == '+' || *p == '-') {
                    negativeExponent = *p++ == '-';
                } else if (!IsAsciiDigit(*p)) {
                    return kNaN;
                }
                for (; p != e && IsAsciiDigit(*p); ++p)
                    if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
                if (p != e) return kNaN;
                if (negativeExponent) exponent = -exponent;
            }
        }
    }

    // Exact case: up to 19 digits give the mantissa without loss; a mantissa of at most 2^53 and
    // a power of ten up to 10^22 are both doubles, so one IEEE multiplication or division gives
    // the correctly rounded value, the one strtod gives.
    if (digitCount > 0 && digitCount <= 19) {
        const double sign = negative ? -1.0 : 1.0;
        if (mantissa == 0) return sign * 0.0;
        const std::ptrdiff_t power = exponent - fractionDigits;
        if (mantissa <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
            const double m = static_cast<double>(mantissa);
            return sign * (power >= 0 ? m * kPow10[power] : m / kPow10[-power]);
        }
    }
    if (digitCount > kKeptDigits)
        return ConvertLong(mantissaBegin, mantissaEnd, mantissaPoint, negative, exponent);
    return ConvertGeneral(text, rewrite);
}

double z4atof(const char* text) {
    return text ? z4atof(std::string_view(text)) : std::numeric_limits<double>::quiet_NaN();
}

namespace {

// Rewrites text[0, len) over itself and returns the new length. Reading runs ahead of writing,
// so no second buffer is needed.
std::size_t Unescape(char* text, std::size_t len) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < len) {
        if (text[in] == '\\' && in + 1 < len) {
            const char next = text[in + 1];
            static constexpr char kLetters[] = "tnr\\";
            static constexpr char kControls[] = "\t\n\r\\";
            const char* special = next ? std::strchr(kLetters, next) : nullptr;
            if (special) {
                text[out++] = kControls[special - kLetters];
                in += 2;
                continue;
            }
            // The backslash stays, and the character after it is read as an ordinary one.
            text[out++] = text[in++];
        }
        text[out++] = text[in++];
    }
    return out;
}

}  // namespace

void makefmtstring(char* text) {
    if (!text) return;
    text[Unescape(text, std::strlen(text))] = '\0';
}

void makefmtstring(std::string& text) {
    text.resize(Unescape(text.data(), text.size()));
}

std::string maketxtstring(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string maketxtstring(const char* text) {
    return text ? maketxtstring(std::string_view(text)) : std::string();
}

}  // namespace zbl
