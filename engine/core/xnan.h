// Element-type primitives.
//
// The array templates treat their element type through this family of
// overloads: missing values, extreme values for maximum and minimum searches,
// the zero test, block copies, the type code, the default print format and
// formatted output of one element. The text (zblstring) overloads live with
// the string store in xstring.h.
//
// The engine's int and long are both 32-bit, so they are one C++ type,
// zbllong; its type code is that of long (257), which files and the object
// model use.
#pragma once

#include <cstdio>
#include <string>

#include "zblmask.h"
#include "zbltypes.h"
#include "zerotest.h"

namespace zbl {

// Element type codes: 256..258 signed integers, 272..274 unsigned integers,
// 512..514 floating point, 768 masks, 1 texts.
inline constexpr int kTypeString = 1;
inline constexpr int kTypeInt = 256;
inline constexpr int kTypeLong = 257;
inline constexpr int kTypeShort = 258;
inline constexpr int kTypeUInt = 272;
inline constexpr int kTypeULong = 273;
inline constexpr int kTypeUShort = 274;
inline constexpr int kTypeDouble = 512;
inline constexpr int kTypeFloat = 514;
inline constexpr int kTypeMask = 768;

// IEEE classification; each answers 0 or 1.
int XisNaN(double x);
int XisInf(double x);  // +Inf or -Inf
int XisPosInf(double x);
int XisNegInf(double x);
int XisNumber(double x);  // finite

// Missing values. Only doubles have a recognised one (NaN): integers and masks
// store -1 (white for a mask), which is an ordinary value to every test.
void SetNaN(double* x);
void SetNaN(zbllong* x);
void SetNaN(zblmask* x);
int isNaN(double x);
int isNaN(zbllong x);
int isNaN(zblmask x);

// Extreme values that start a maximum search (SetMin) or a minimum search (SetMax).
// The integer minimum is -2147483647, one above the smallest 32-bit value.
void SetMin(double* x);
void SetMin(zbllong* x);
void SetMax(double* x);
void SetMax(zbllong* x);

// Zero test with the process-wide tolerance (initially 0.0: an exact test);
// IsZeroWithin (zerotest.h) under that tolerance.
int isZero(double x);
// t >= 0 or NaN: the tolerance becomes |t|. t < 0: the smallest power 10^-k
// (k <= 99) for which 1 + 10^-k == 1 in double arithmetic.
void SetZero(double t);
double GetZero();

// Copies elements 0..n-1 from src to dst in ascending order; returns the
// number copied (0 when n <= 0).
zbllong memcopy(double* dst, const double* src, zbllong n);
zbllong memcopy(zbllong* dst, const zbllong* src, zbllong n);
zbllong memcopy(char* dst, const char* src, zbllong n);
zbllong memcopy(zblmask* dst, const zblmask* src, zbllong n);

// Type code of the pointer's element type; the pointer is not used.
inline int zbltypeid(const double*) {
    return kTypeDouble;
}
inline int zbltypeid(const float*) {
    return kTypeFloat;
}
inline int zbltypeid(const zbllong*) {
    return kTypeLong;
}
inline int zbltypeid(const std::int16_t*) {
    return kTypeShort;
}
inline int zbltypeid(const zblulong*) {
    return kTypeULong;
}
inline int zbltypeid(const std::uint16_t*) {
    return kTypeUShort;
}
inline int zbltypeid(const zblmask*) {
    return kTypeMask;
}

// Default print format of the element type.
std::string format(const double*);
std::string format(const zbllong*);
std::string format(const zblmask*);

// One element formatted with a format that may come from settings or scripts.
// The format is checked first (zformat.h); a refused format is written
// literally. Doubles: one Double conversion; NaN and infinities are written as
// "NaN", "Inf" and "-Inf" in the conversion's field width. Integers: one Int
// conversion; the unsigned conversions (u, x, X, o) show the 32-bit pattern.
// Masks: one Int conversion gets the packed word; a format with five Int
// conversions (such as the default format) gets red, green, blue, symbol and size.
std::string z4format(const char* fmt, double v);
std::string z4format(const char* fmt, zbllong v);
std::string z4format(const char* fmt, zblmask v);

// The same into an open file; returns the number of bytes written, or -1 on a
// write error or without a file.
int z4fprintf(std::FILE* file, const char* fmt, double v);
int z4fprintf(std::FILE* file, const char* fmt, zbllong v);
int z4fprintf(std::FILE* file, const char* fmt, zblmask v);

// Writes a formatted text into an open file; the shared tail of the z4fprintf overloads.
int z4fputs(std::FILE* file, const std::string& text);

// Month abbreviations "Jan" .. "Dec".
extern const char* const Smonth[12];

}  // namespace zbl
