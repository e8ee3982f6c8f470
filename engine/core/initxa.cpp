#include "initxa.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace zbl {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != word[i]) return false;
    return true;
}

}  // namespace

double z4atof(std::string_view text) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (EqualsNoCase(text, ".") || EqualsNoCase(text, "nan") || EqualsNoCase(text, "na"))
        return kNaN;

    enum State { kStart, kSign, kInteger, kFraction, kExponentStart, kExponent };
    State state = kStart;
    bool rewrite = false;  // a comma or a d/D exponent letter must be rewritten for strtod
    for (const char c : text) {
        switch (state) {
            case kStart:
                if (c == '+' || c == '-') {
                    state = kSign;
                    continue;
                }
                [[fallthrough]];
            case kSign:
                if (IsDigit(c)) {
                    state = kInteger;
                } else if (c == '.' || c == ',') {
                    rewrite |= c == ',';
                    state = kFraction;
                } else {
                    return kNaN;
                }
                break;
            case kInteger:
                if (IsDigit(c)) break;
                if (c == '.' || c == ',') {
                    rewrite |= c == ',';
                    state = kFraction;
                    break;
                }
                [[fallthrough]];
            case kFraction:
                if (IsDigit(c)) break;
                if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
                    rewrite |= c == 'd' || c == 'D';
                    state = kExponentStart;
                } else {
                    return kNaN;
                }
                break;
            case kExponentStart:
                if (!IsDigit(c) && c != '+' && c != '-') return kNaN;
                state = kExponent;
                break;
            case kExponent:
                if (!IsDigit(c)) return kNaN;
                break;
        }
    }

    // The whole text is a prefix of a well-formed number; strtod reads its longest leading
    // number (nothing at all gives 0). Tokens are short, so the copy usually stays on the stack.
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
