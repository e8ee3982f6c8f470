// ASCII data files of arrays.
//
// An ASCII data file holds a matrix as lines of numbers separated by blanks
// and tabs. ReadASCIIZblArray reads such a file (or a binary array file, see
// xbinary.h) into an array; WriteASCIIZblArray writes an array as such a file.
//
// The file as the reader sees it:
// - It is read in text mode: a CR directly before an LF belongs to the line
//   end, the first byte 0x1A ends the data. A last line needs no LF.
// - Every other byte must be printable (0x20..0x7E) or a tab; anything else
//   (control characters, a lone CR, bytes 0x80..0xFF, NUL) makes the whole
//   file unreadable.
// - A token is a run of characters other than blank, tab and LF. "." and any
//   case of "nan" and "na" are missing values; other tokens go through
//   z4atof (NaN for what is not a number).
// - Lines count from 1, but only lines with at least one token count. Fields
//   count from 1 among all tokens of their line.
// - Lines and tokens are read whole, however long they are: a token is
//   never cut.
//
// Selection: lines and fields can be kept or dropped by range matrices
// (n x 2 of 1-based (from, to) pairs: all positive keeps the ranges, all
// negative drops them, mixed signs are disregarded) and by cyclic masks (a
// flat list of more than one element; nonzero keeps). See
// checkreadasciicondition. Arguments of any other shape are ignored.
//
// The result has one row for each line with at least one accepted token and
// as many columns as the longest such row; short rows are filled with the
// missing value (NaN, -2147483648 for integers, the zero mask, the null text).
#pragma once

#include "xarray.h"
#include "zbltypes.h"

namespace zbl {

// The selection test of one 1-based line or field number. ranges holds
// rangecount pairs as a column-major n x 2 block (all "from" values, then all
// "to" values); either may be null or 0. With advance set the counter steps
// once for a number that passes the ranges; the mask (masklength elements, or
// none) then keeps the number when element (counter - 1) modulo masklength is
// nonzero. Changes nothing but the counter.
bool checkreadasciicondition(zbllong number, const zbllong* ranges, zbllong rangecount,
                             zbllong* counter, const zbllong* mask, zbllong masklength,
                             bool advance);

// Reads the named data file, found through opendatafile, into x: first as a
// binary array file (ReadXZblArray), else as an ASCII data file with the
// given selection (each argument may be null). Returns true when x holds the
// file's data, false on failure: the error record holds the reason and x is
// unchanged. Errors: 7 "Cannot open data file : <name>", 7 "Cannot read data
// file : <name> strange character(s)", 7 "No data found: <name>", 2 when the
// result has more elements than an array may hold.
template <class T>
bool ReadASCIIZblArray(ZblArray<T>& x, const char* name, const ZblArray<zbllong>* lineRanges,
                       const ZblArray<zbllong>* fieldRanges, const ZblArray<zbllong>* lineMask,
                       const ZblArray<zbllong>* fieldMask);

// Writes x into the named data file (mode "w" when overwrite is nonzero, else
// "a"): every rows x cols layer in storage order, each row as one line of its
// elements formatted with fmt and separated by one blank. fmt is checked like
// every format from scripts, against the one element the writer passes; a
// refused format records error 12 "Format refused for writing : <name>" and
// nothing is opened or written. An array without elements writes nothing. A
// file that does not open records error 7 "Can not open file for writing :
// <name>".
//
// Numbers are written as z4fprintf writes them: NaN as "NaN", infinities as
// "Inf" and "-Inf". Reading such a file back gives NaN for NaN, and NaN for
// the infinities too, as z4atof knows no word for infinity.
template <class T>
void WriteASCIIZblArray(const ZblArray<T>& x, const char* name, const char* fmt, int overwrite);

extern template bool ReadASCIIZblArray(ZblArray<double>&, const char*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*);
extern template bool ReadASCIIZblArray(ZblArray<zbllong>&, const char*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*);
extern template bool ReadASCIIZblArray(ZblArray<zblmask>&, const char*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*);
extern template bool ReadASCIIZblArray(ZblArray<zblstring>&, const char*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*, const ZblArray<zbllong>*,
                                       const ZblArray<zbllong>*);
extern template void WriteASCIIZblArray(const ZblArray<double>&, const char*, const char*, int);
extern template void WriteASCIIZblArray(const ZblArray<zbllong>&, const char*, const char*, int);
extern template void WriteASCIIZblArray(const ZblArray<zblmask>&, const char*, const char*, int);
extern template void WriteASCIIZblArray(const ZblArray<zblstring>&, const char*, const char*, int);

// Selection arguments as the data-file readers take them: a range matrix is
// used only when it is n x 2 with no further dimension, a mask only when it
// has more than one element. Shared with the delimited-table reader (xio.h).
struct AsciiSelection {
    const zbllong* lineRanges = nullptr;
    zbllong lineRangeCount = 0;
    const zbllong* fieldRanges = nullptr;
    zbllong fieldRangeCount = 0;
    const zbllong* lineMask = nullptr;
    zbllong lineMaskLength = 0;
    const zbllong* fieldMask = nullptr;
    zbllong fieldMaskLength = 0;

    AsciiSelection(const ZblArray<zbllong>* lineRangeArg, const ZblArray<zbllong>* fieldRangeArg,
                   const ZblArray<zbllong>* lineMaskArg, const ZblArray<zbllong>* fieldMaskArg);
};

}  // namespace zbl
