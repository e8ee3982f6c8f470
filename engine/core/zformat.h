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

// printf into a growable string (measured with vsnprintf). Use only with a checked/normalised
// format or a literal format of the engine's own. An encoding failure gives an empty string.
std::string StrPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VStrPrintf(const char* fmt, std::va_list ap);

}  // namespace zbl
