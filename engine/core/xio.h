// Delimited text tables, mixed tables, and the old X array stream.
//
// ReadASCIIData cuts the lines of a text file into fields at separator
// characters chosen by the caller and returns every field with its kind, line
// ends included, so that the caller can build a table from them.
// ReadZblArray reads a blank-separated table whose columns hold texts,
// integers or reals. ReadXArray reads one body of the old X array stream.
//
// The old X array stream: an eight-byte header (0x1A followed by seven 0x1C),
// then one body per array, all integers 32-bit signed little-endian:
//
//   offset      size       field
//   0           4          type code: 1 text, 257 long, 512 double,
//                          768 mask, 769 time
//   4           4          dimension count n (writers write 8, at most 8)
//   8           4 * n      extents, dimension 0 first
//   8 + 4 * n   4          time bodies only: the granularity
//   12 + 4 * n  4          time bodies only: the zero day
//   then                   the elements in storage order: doubles 8 bytes,
//                          longs, times and mask words 4 bytes, texts as
//                          their bytes followed by one zero byte
//
// The bodies are written by WriteXArray of the array classes (xbinary.h for
// numbers, ZblChar, ZblTime, ZblMask).
#pragma once

#include <cstdio>
#include <variant>

#include "xarray.h"
#include "xascii.h"
#include "xchar.h"
#include "xtime.h"
#include "zbltypes.h"

namespace zbl {

// ---- the old X array stream ---------------------------------------------------------

// The eight bytes of the stream header.
inline constexpr unsigned char kXStreamHeader[8] = {0x1A, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C};

// Writes the header at the current position: 1 when all eight bytes were
// written, else 0 (also for a null file).
int WriteXHeader(std::FILE* file);
// Reads eight bytes at the current position: 401 when they are the header,
// else 0 (also when fewer than eight bytes are left).
int ReadXHeader(std::FILE* file);

// One array read from a stream body; std::monostate when there is none.
using XArrayObject =
    std::variant<std::monostate, ZblChar, ZblArray<double>, ZblArray<zbllong>, ZblTime>;

// Reads one body at the current position of an open file (which stays open):
// a ZblChar for type 1, a ZblArray<double> for 512, a ZblArray<zbllong> for
// 257, a ZblTime for 769, and stores the type code in *type (when type is not
// null). Everything else gives no array and type 0, recording nothing: other
// type codes (mask bodies included), a count outside 0..8, an extent below 1,
// more than 2^31 - 1 elements, a time granularity outside 0..3, and data that
// end inside the body. Nothing larger than the data is ever allocated. The
// third argument is not used.
XArrayObject ReadXArray(std::FILE* file, zbllong* type, int unused = 0);

// ---- delimited text tables -----------------------------------------------------------

// Field kinds of ReadASCIIData.
inline constexpr zbllong kFieldNumber = 0;    // passed the number recogniser
inline constexpr zbllong kFieldMissing = 1;   // ".", "nan" or "na", any case
inline constexpr zbllong kFieldText = 10;     // anything else
inline constexpr zbllong kFieldLineEnd = 20;  // the entry "\n" closing a line

// Reads the named file (found through opendatafile) in pieces of at most
// 2,558 characters, each piece a line of its own, numbered from 1. A line is
// taken when it passes the row ranges and the row mask (the mask counter runs
// over the whole file); its fields come from readasciistrtok with the
// separators (escape sequences \t, \n, \r and \\ allowed) and the mode, and a
// field is kept when its 1-based position passes the column ranges and mask
// (the counter restarts with every line). Kept fields are stored with kind 10,
// or with number checking on (numbers nonzero) kind 1 for a missing-value word
// and kind 0 for a number; every taken line adds the entry "\n" with kind 20.
// On success texts and kinds become two n x 1 columns and the result is 1.
// Failures return 0 with the outputs unchanged: 7 "Can not open data file :
// <name>", 7 "No data found: <name>" when no line was taken, 2 when there are
// more entries than an array may hold.
int ReadASCIIData(const char* name, const char* separators, ZblChar* texts,
                  ZblArray<zbllong>* kinds, int numbers, int mode,
                  const ZblArray<zbllong>* rowranges, const ZblArray<zbllong>* colranges,
                  const ZblArray<zbllong>* rowmask, const ZblArray<zbllong>* colmask);

// Cuts the next field out of a line, in place (a zero byte replaces the
// separator after it), like strtok_r: a non-null line starts a new line, null
// continues the one *state points into. Returns null when the line has no
// more fields.
// Mode nonzero: runs of separators count as one break and no field is empty.
// Mode 0: a line that is empty or is one newline has no fields; otherwise
// every separator ends a field, so a leading separator gives an empty first
// field and two adjacent ones an empty field between them, but a separator at
// the very end gives no empty field after it.
char* readasciistrtok(char* line, const char* separators, int mode, char** state);

// The number recogniser of ReadASCIIData: an optional sign, digits, one
// decimal separator ("." or ","), an exponent letter (e, d, E, D) and an
// exponent with an optional sign, each part optional after the first
// character; a text that ends anywhere but before its first character is a
// number (so "+", "2e" and "1E+" are numbers, the empty text is not).
bool IsDataNumber(const char* field);

// The selection test of ReadASCIIData; the same as checkreadasciicondition.
inline bool checkreadasciidatacondition(zbllong position, const zbllong* ranges, zbllong rangecount,
                                        zbllong* counter, const zbllong* mask, zbllong masklength,
                                        bool count) {
    return checkreadasciicondition(position, ranges, rangecount, counter, mask, masklength, count);
}

// ---- mixed tables ----------------------------------------------------------------

// Column kinds of ReadZblArray.
inline constexpr zbllong kColumnText = 1;
inline constexpr zbllong kColumnInteger = 2;
inline constexpr zbllong kColumnReal = 3;

// Reads a table of blank-separated fields (found through opendatafile) in
// pieces of at most 2,046 characters, each a line of its own, numbered from 1
// with empty lines. Bytes outside 0x20..0x7E other than the line feed read as
// blanks. A field starting with a double quote is a text up to the next
// double quote or the end of the line; one starting with a letter is a word
// (a text); any other field is an integer, or a real when it holds a point or
// an exponent letter (e, E, d, D), or a text when a letter or a point follows
// the exponent letter. A real "." is NaN.
//
// The first line with fields sets the columns and their kinds. Every later
// line with fields must have as many fields, a text only in text columns and
// a number only in number columns; an integer in a real column is read as a
// real, a real in an integer column turns the whole column into reals.
// On success texts, reals and integers become rows x (columns of their kind)
// (no block where there is no such column), kinds a column of 1, 2 or 3 per
// column, and the result is 1 (a file without fields gives outputs without
// elements). Failures return 0 with every output unchanged:
// 7 "Can not open inputfile", 12 "Wrong number of fields in line <l>", 12
// "Text expected in line <l> and col <c>" (a text in a number column), 12 "Int
// expected ..." and "Float expected ..." (a number in a text column), 2 when
// the table is larger than an array may hold.
int ReadZblArray(const char* name, ZblChar& texts, ZblArray<double>& reals,
                 ZblArray<zbllong>& integers, ZblArray<zbllong>& kinds);

}  // namespace zbl
