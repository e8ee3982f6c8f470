/*
 * Checks printf-style formats against a caller's argument types and prints into growable strings.
 * CheckFormat walks the format once and builds a normalised copy while it uses up the argument
 * list in step. The result can go to VStrPrintf, or PlainDoubleOf can parse it so that
 * AppendPlainDouble formats values with std::to_chars instead. The functions share no state, but
 * the check has to come before the formatting, since vsnprintf trusts its format to match its
 * arguments.
 */
#include "zformat.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <cstring>

#include "xctype.h"

namespace zbl {

namespace {

// Reads a run of decimal digits into the output; refuses values above kMaxFormatWidth.
bool CopyNumber(const char*& p, std::string& out) {
    int value = 0;
    while (IsAsciiDigit(*p)) {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value stays at or below 4096 * 10 + 9 and cannot overflow:
        // "40960" passes at 4096 and is refused on its last digit. Without digits the loop does
        // not run and the result is true, which lets through an absent width or a bare ".".
        if (value > kMaxFormatWidth) return false;
        out += *p++;
    }
    return true;
}

// Reads a length modifier at p and moves past it: 0 none, 'h' (h or hh),
// 'l', 'q' (ll), 'L'.
char ReadLength(const char*& p) {
    char length = 0;
    if (*p == 'h') {
        length = 'h';
        ++p;
        if (*p == 'h') ++p;
    } else if (*p == 'l') {
        length = 'l';
        ++p;
        if (*p == 'l') {
            length = 'q';
            ++p;
        }
    } else if (*p == 'L') {
        length = 'L';
        ++p;
    }
    return length;
}

}  // namespace

std::optional<std::string> CheckFormat(const char* fmt, std::initializer_list<FmtArg> args) {
    if (!fmt) return std::nullopt;
    std::string out;
    out.reserve(std::strlen(fmt) + 4);
    const FmtArg* next = args.begin();
    const FmtArg* const end = args.end();

    // A '*' width or precision takes the next argument, which must be a StarInt.
    auto takeStar = [&]() {
        if (next == end || *next != FmtArg::StarInt) return false;
        ++next;
        return true;
    };

    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += "%%";
            ++p;
            continue;
        }
        out += '%';
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') out += *p++;
        if (*p == '*') {
            if (!takeStar()) return std::nullopt;
            out += *p++;
        } else {
            if (!CopyNumber(p, out)) return std::nullopt;
            if (*p == '$') return std::nullopt;  // positional arguments
        }
        if (*p == '.') {
            out += *p++;
            if (*p == '*') {
                if (!takeStar()) return std::nullopt;
                out += *p++;
            } else if (!CopyNumber(p, out)) {
                return std::nullopt;
            }
        }
        // The modifier is only examined, not copied: "%hhd" and "%lld" both come out as "%ld", and
        // "%Lf" as "%f".
        const char length = ReadLength(p);
        const char conv = *p;
        // The end of the text must be caught before the strchr calls below, because strchr also
        // finds the terminating zero and would take it for a valid conversion.
        if (conv == '\0' || next == end) return std::nullopt;
        const FmtArg want = *next++;
        if (std::strchr("diuxXo", conv)) {
            if (want != FmtArg::Int || length == 'L') return std::nullopt;
            out += 'l';
        } else if (std::strchr("fFeEgGaA", conv)) {
            if (want != FmtArg::Double || (length != 0 && length != 'l' && length != 'L'))
                return std::nullopt;
            // A double argument: 'l' means nothing here and 'L' would read a long double.
        } else if (conv == 's') {
            if (want != FmtArg::String || length != 0) return std::nullopt;
        } else {
            return std::nullopt;  // %n, %c, %p and anything unknown
        }
        out += conv;
        ++p;
    }
    // Arguments left over are refused too, so the format must use the whole list.
    if (next != end) return std::nullopt;
    return out;
}

bool FormatAccepts(const char* fmt, std::initializer_list<FmtArg> args) {
    return CheckFormat(fmt, args).has_value();
}

std::optional<PlainDouble> PlainDoubleOf(std::string_view checked) {
    if (checked.size() < 2 || checked[0] != '%') return std::nullopt;
    PlainDouble p;
    std::size_t i = 1;
    if (checked[i] == '.') {
        ++i;
        // A "." without digits leaves 0, as printf reads it; without a "." the default of 6
        // stands.
        int precision = 0;
        while (i < checked.size() && IsAsciiDigit(checked[i])) {
            precision = precision * 10 + (checked[i++] - '0');
            if (precision > kMaxFormatWidth) return std::nullopt;
        }
        p.precision = precision;
    }
    // Flags, widths and length modifiers are not in this set, so "%8.2f" ends here at the '8'.
    if (i >= checked.size() ||
        std::string_view("fFeEgG").find(checked[i]) == std::string_view::npos)
        return std::nullopt;
    p.conversion = checked[i++];
    for (; i < checked.size(); ++i) {
        if (checked[i] == '%') {
            // A single '%' would be a second conversion, which this route cannot print. For "%%"
            // the index skips the first sign and the second is appended, so "%.1f%%" gets the tail
            // "%".
            if (i + 1 >= checked.size() || checked[i + 1] != '%') return std::nullopt;
            ++i;
        }
        p.tail += checked[i];
    }
    return p;
}

bool AppendPlainDouble(std::string& out, const PlainDouble& p, double v) {
    // Fixed notation of the largest double: 309 digits, the point and the
    // precision's digits.
    char buf[kMaxFormatWidth + 400];
    const char c = p.conversion;
    const std::chars_format form = c == 'f' || c == 'F'   ? std::chars_format::fixed
                                   : c == 'e' || c == 'E' ? std::chars_format::scientific
                                                          : std::chars_format::general;
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, form, p.precision);
    // The number goes to buf first, so out is still unchanged when the conversion fails.
    if (r.ec != std::errc()) return false;
    const std::size_t start = out.size();
    out.append(buf, r.ptr);
    // std::to_chars writes a lower-case exponent. The loop begins at start so that text already in
    // out keeps its letters.
    if (c == 'E' || c == 'G') {
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] == 'e') out[i] = 'E';
    }
    out += p.tail;
    return true;
}

std::string VStrPrintf(const char* fmt, std::va_list ap) {
    // Most results are short: one pass into a stack buffer, a second pass only for long ones.
    char small[256];
    std::va_list first;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and ap stays fresh
    // for the second.
    va_copy(first, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, first);
    va_end(first);
    if (n <= 0) return std::string();
    // n does not count the terminating zero: 255 characters fit in small, 256 need the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    // The extra 1 is the string's own terminator position, where vsnprintf writes its zero.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

std::string StrPrintf(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string out = VStrPrintf(fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace zbl
