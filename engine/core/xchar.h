// Text arrays: n-dimensional arrays of text elements.
//
// ZblChar is a ZblArray<zblstring> without fields of its own: a shape and a
// column-major block of handles into the string store, each element holding
// one reference to its text or being the null text (the missing text).
// Equal texts are equal handles, also across arrays.
//
// The default text array (shape 1 x 1, no block) reads everywhere as one
// null element: the operations below treat it like a 1 x 1 array holding the
// null text. Any other array without a block (an empty shape, a failed
// construction) has no elements and gives results without elements.
//
// Reading a null element records error 14: through the comparison kernels
// and concat it reads as " " (the store's rule); where a copy of the text is
// taken (substr, strtok, the conversions, the printers) it records "Dup from
// NULL" and reads as the empty text. Copying a block copies null elements as
// null elements without recording anything, as every array copy does.
//
// Format texts handed in by scripts and the settings the printer reads are
// checked before use (zformat.h); all formatted text goes into growable
// strings.
#pragma once

#include <cstdio>
#include <string_view>
#include <utility>

#include "otxtstream.h"
#include "xarray.h"
#include "xinterrupt.h"
#include "xnumber.h"
#include "xreal.h"
#include "xstring.h"
#include "zbltypes.h"

namespace zbl {

// ---- element kernels ---------------------------------------------------------
// Text order of the comparison operators: the bytes are compared as signed
// 8-bit values over the length of the longer text, the terminator of the
// shorter one taking part as 0. So a text sorts before its extensions by the
// bytes 0x01..0x7F and after its extensions by the bytes 0x80..0xFF ("abc"
// followed by 0xE4 sorts before "abc"). This is not the order of
// zblstring::operator<, which sorting uses. Null elements record error 14
// and read as " ". Each kernel answers 0 or 1.
zbllong seq(const zblstring& a, const zblstring& b);   // same bytes
zbllong sneq(const zblstring& a, const zblstring& b);  // not the same bytes
zbllong sle(const zblstring& a, const zblstring& b);   // a before b
zbllong sleq(const zblstring& a, const zblstring& b);  // a before b or equal
zbllong sge(const zblstring& a, const zblstring& b);   // a after b
zbllong sgeq(const zblstring& a, const zblstring& b);  // a after b or equal

// The characters of s from the 0-based index first up to, not including,
// index end (an end beyond the text means its end). Errors 14: first > end
// "substr : l>r", first < 0 "substr : l<1", first beyond the length
// "substr : strlen(str)<l"; each gives the null text. A null s records
// "Dup from NULL" and reads as the empty text.
zblstring ssubstr(const zblstring& s, zbllong first, zbllong end);
// a followed by b, interned (null elements record error 14 and read as " ").
zblstring sconcat(const zblstring& a, const zblstring& b);

// BlocksHearingInterrupt (xinterrupt.h) for loops that intern about one
// text per element: before each block the store's tables are grown for the
// block's texts (ZblStringDatabase::makeRoom), so that a growth of the
// tables, which copies and rehashes them, asks the interrupt too instead of
// running inside an insert.
template <class F>
bool InternBlocksHearingInterrupt(std::int64_t n, F&& body) {
    if (interruptDeferred != 0) {
        body(std::int64_t{0}, n);
        return true;
    }
    const StopTest stop = InterruptStop();
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        const std::int64_t hi = n - lo < kStopBlock ? n : lo + kStopBlock;
        if ((lo > 0 && stop()) || !zorbelbase.makeRoom(static_cast<zblulong>(hi - lo), stop))
            return RecordInterrupt();
        body(lo, hi);
    }
    return true;
}

// ---- the text array ----------------------------------------------------------

class ZblChar : public ZblArray<zblstring> {
  public:
    using Base = ZblArray<zblstring>;

    // The default text array: shape 1 x 1, no block (one null element).
    ZblChar() noexcept = default;
    // Null elements for the shape (an empty shape records error 1 and
    // leaves the array without a block).
    explicit ZblChar(const ZblIndex& shape) : Base(shape) {}
    explicit ZblChar(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                     zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : Base(e0, e1, e2, e3, e4, e5, e6, e7) {}
    // Copies take one more reference to every element's text; from a
    // temporary the block is taken over.
    ZblChar(const Base& src) : Base(src) {}
    ZblChar(Base&& src) noexcept : Base(std::move(src)) {}
    ZblChar(const ZblChar&) = default;
    ZblChar(ZblChar&&) noexcept = default;
    ~ZblChar() = default;

    ZblChar& operator=(const Base& src) {
        assignment(src);
        return *this;
    }
    ZblChar& operator=(Base&& src) noexcept {
        Base::operator=(std::move(src));
        return *this;
    }
    ZblChar& operator=(const ZblChar& src) {
        assignment(src);
        return *this;
    }
    ZblChar& operator=(ZblChar&& src) noexcept {
        Base::operator=(std::move(src));
        return *this;
    }
    // Element 0 takes the text (see ZblArray::operator=(const T&)).
    using Base::operator=;

    // ---- comparison (element-wise, cyclic broadcasting, no warning) ------
    // The result has the larger extent in every dimension; each operand is
    // read at the result position modulo its own extents.
    ZblNumber<zbllong> operator==(const ZblChar& y) const;
    ZblNumber<zbllong> operator!=(const ZblChar& y) const;
    ZblNumber<zbllong> operator<(const ZblChar& y) const;
    ZblNumber<zbllong> operator<=(const ZblChar& y) const;
    ZblNumber<zbllong> operator>(const ZblChar& y) const;
    ZblNumber<zbllong> operator>=(const ZblChar& y) const;

    // ---- substrings, joining, splitting ----------------------------------

    // Every element cut to the 1-based character positions from..to-1, the
    // positions read at the element's place modulo their own extents; the
    // result has this array's shape. Faulty positions make that element the
    // null text with error 14 (see ssubstr); the other elements are still
    // computed. Position arrays without elements record error 15.
    ZblChar substr(const ZblNumber<zbllong>& from, const ZblNumber<zbllong>& to) const;
    // Every element followed by the element of y at the same place (y read
    // cyclically); the result has this array's shape.
    ZblChar concat(const ZblChar& y) const;
    // (substr and concat hear the interrupt between blocks of elements: a
    // stopped one records error 4000 and gives an array without a block.)
    // The first element split at every byte that occurs in the first element
    // of delims, as a column of the pieces. Adjacent delimiters give empty
    // pieces; no delimiter (or an empty delimiter text) gives the whole text.
    ZblChar strtok(const ZblChar& delims) const;

    // ---- conversions -----------------------------------------------------

    // Length in bytes of every element, same shape.
    ZblArray<double> strlen() const;
    // Every element read as a number (z4atof: NaN for what is no number).
    ZblArray<double> atof() const;
    // Every element read as a decimal integer: leading blanks, an optional
    // sign, digits up to the first other byte; no digits give 0, values
    // beyond 32 bits saturate.
    ZblArray<zbllong> atol() const;
    // This array becomes x's shape with one-byte texts: element i holds the
    // byte given by the low 8 bits of x[i] truncated toward zero (NaN and
    // values beyond 32 bits count as 0); the byte 0 gives the empty text.
    void makechar(const ZblReal<double>& x);

    // Texts formatted row by row: row i uses the format element i modulo the
    // extent of dimension 0 of this array (the format texts are read down
    // its first column) and, for every parameter k, its element i modulo its
    // count. The result is a column of as many rows as the longest
    // parameter. Each format may hold "%%" and at most n conversions, all of
    // the overload's kind (f F e E g G a A for numbers, s for texts; flags,
    // width and precision allowed, '*' and "%n" not); the k-th conversion
    // takes parameter k. Numbers that are NaN or infinite are written as
    // "NaN", "Inf", "-Inf" in the conversion's width.
    // Failures give a 1 x 1 array holding the null text: n outside 1..5
    // error 13, a null parameter or one without elements error 13, a
    // parameter that is not a column error 3 "string: layer(x_i)<>1", a
    // format that is refused error 12.
    ZblChar makestring(int n, const ZblReal<double>* const* params) const;
    ZblChar makestring(int n, const ZblChar* const* params) const;

    // ---- output ------------------------------------------------------------

    // Prints the array as a table to target (null: standard error). The
    // layout is the one of the numeric printer (xprint.h); elements are
    // formatted with the setting outputstringformat (one %s; a missing or
    // refused setting falls back to the text in double quotes) and separated
    // by one blank. format is not used. An array without elements records
    // error 15 "Arraysize <= 0" and writes nothing.
    void mdump(const char* format, Zblostream* target, const char* name, int layerflag) const;
    // Diagnostic line on standard error: the block address, " : ", every
    // element's handle followed by a blank, and a line end.
    void print() const;
    // Writes the array as one body of the old X array stream: type code 1,
    // dimension count 8, the eight extents (32-bit little-endian), then every
    // element's bytes followed by a zero byte. Returns 0; write errors are
    // not checked.
    int WriteXArray(std::FILE* file) const;
    // Replaces the array by the words of a text file found through
    // opendatafile: one row per line that holds words (words are separated
    // by blanks, tabs and line feeds), as many columns as the longest such
    // line; cells without a word hold the empty text. A file without words
    // gives a 0 x 0 array. Returns true; false with error 7 when the file cannot be
    // opened (error 2 when the table would be too large), the array
    // unchanged.
    bool ReadASCIIZblArray(const char* name);

  private:
    // Zero-based element i of the block, or the null text for the default
    // array (i is 0 there).
    const zblstring& Elem(zbllong i) const;
    // True for the default array: no block and a count of 1.
    bool OneNull() const { return getptr() == nullptr && shape().total64() == 1; }
    // This array as an array that has a block whenever it has elements.
    const Base& Readable() const;
    template <class F>
    ZblNumber<zbllong> Compare(const ZblChar& y, F kernel) const;
    template <class P, class Arg>
    ZblChar MakeString(int n, const P* const* params, Arg arg) const;
};

}  // namespace zbl
