// Safe printf-style formatting.
//
// Formats that come from settings or scripts are checked against the exact
// argument list their caller passes before they reach vsnprintf, and all
// formatted text goes into growable strings.
#pragma once

#include <cstdarg>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

// One argument a caller passes to a format taken from settings or scripts.
enum class FmtArg : unsigned char { Int, Double, String, StarInt };

// Checks a printf-style format against the caller's argument list: exactly the given conversions in
// order (flags, width, precision allowed; '*' width only where the list has StarInt before the
// conversion's own argument), plus any number of "%%". "%n" is always refused.
// Int matches d i u x X o (with or without hh/h/l/ll length modifiers), Double matches f F e E g G
// a A (with or without l/L), String matches s. On success returns a normalised format that is safe
// to pass to vsnprintf with these C argument types: Int -> long (the normaliser rewrites the length
// modifier to 'l'), Double -> double, String -> const char*, StarInt -> int. On refusal:
// std::nullopt.
// Also refused: positional arguments ("%1$d"), widths or precisions above kMaxFormatWidth, '*' for
// a width or precision without a StarInt at that place, and "%c" (it reads an int, not the long
// that Int passes).
std::optional<std::string> CheckFormat(const char* fmt, std::initializer_list<FmtArg> args);
bool FormatAccepts(const char* fmt, std::initializer_list<FmtArg> args);

// Largest literal field width or precision a checked format may hold.
inline constexpr int kMaxFormatWidth = 4096;

// One double conversion without flags, width or length modifier ("%g",
// "%.3e", "%F", ...) and the literal text behind it, for a route that
// formats without printf.
struct PlainDouble {
    char conversion = 'g';  // f F e E g G
    int precision = 6;
    std::string tail;  // the literal text behind the conversion ("%%" made "%")
};
// The plain conversion of a checked format that holds one double conversion
// at its start; nullopt for any other (flags, width, a length modifier).
std::optional<PlainDouble> PlainDoubleOf(std::string_view checked);
// Appends what printf writes for the format of p and the finite value v,
// byte for byte (std::to_chars formats as printf in the "C" locale); false
// (nothing appended) where that route cannot take it.
bool AppendPlainDouble(std::string& out, const PlainDouble& p, double v);

// printf into a growable string (measured with vsnprintf). Use only with a checked/normalised
// format or a literal format of the engine's own. An encoding failure gives an empty string.
std::string StrPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VStrPrintf(const char* fmt, std::va_list ap);

}  // namespace zbl
