// Binary array files ("X Format"), stream bodies of arrays, and the debug dump.
//
// A binary array file keeps one array as it lies in memory. All integers are
// 32-bit signed little-endian, without gaps:
//
//   offset       size            field
//   0            8               magic: 0x1A followed by seven 0x1B
//   8            4               dimension count n (the writer writes 8)
//   12           4 * n           extents, dimension 0 first
//   12 + 4 * n   w * count       the elements in storage order, raw words
//
// The element type is not stored: the reader takes the words in the width of
// its own element type (8 bytes for double, 4 for integers and masks). Read as
// text, the file is empty, since text data end at the byte 0x1A.
//
// Text arrays are refused (error 8): their words would be handles into the
// string store of the writing process, which mean nothing to any other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "xarray.h"
#include "zblhooks.h"
#include "zbltypes.h"

namespace zbl {

// The eight bytes that open a binary array file.
inline constexpr unsigned char kXFormatMagic[8] = {0x1A, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B};

// Reads the named binary array file (found through opendatafile, mode "rb")
// into x. Returns 1 when read; -1 when the file is not a binary array file
// (shorter than 8 bytes or without the magic): nothing is recorded; 0 on
// failure, with the reason in the error record. x is changed only on success.
// The file is checked before anything is allocated:
//   7 "Can not open data file : <name>"
//   3 "X Format file with mismatching dimensions : <name>"  (n outside 0..8,
//     or an extent below 1)
//   2 "X Format file with too many elements : <name>"  (count beyond 2^31 - 1)
//   7 "X Format file too short : <name>"  (the data end inside the head or
//     the element block)
//   8 "X Format file of a text array refused : <name>"
template <class T>
int ReadXZblArray(ZblArray<T>& x, const char* name);

// Writes x into the named file (opendatafile, mode "wb": an existing file is
// replaced): the magic, the count 8, the eight extents and the element block.
// A file that does not open records error 7 "Can not open file for writing :
// <name>"; an array without elements records error 15 and a text array error
// 8, both without touching the file. Write errors are ignored.
template <class T>
void WriteXZblArray(const ZblArray<T>& x, const char* name);

// Writes x as one body of the old X array stream (xio.h) at the current
// position of an open file: the type code, the count 8, the eight extents and
// the element block in the element type's own width, whatever the code says.
// Returns 0 when written; 1 when refused without writing anything: a code
// other than 257 and 512, no file, an array without elements (error 15) or a
// text array (error 8). The file stays open.
template <class T>
int WriteXArray(const ZblArray<T>& x, std::FILE* file, zbllong code);

// Diagnostic print on standard error: "DIMENSION:\n", the eight extents each
// followed by a blank and a line end, "PTR: " with the block address and a
// line end, "CONTENT:\n", then every element formatted with fmt (checked like
// every format from scripts) in storage order, nothing between them. An array
// without elements prints no element.
template <class T>
void dump(const ZblArray<T>& x, const char* fmt);

// Helpers shared by the data-file readers and writers.
namespace xbinary_detail {

// An open file that is closed when the holder goes.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// text followed by the file name as the caller gave it (any length).
inline std::string Named(const char* text, const char* name) {
    std::string s(text);
    s += name != nullptr ? name : "";
    return s;
}

// text and the file name, then where the search for it looked (the data
// folders tried for mode).
inline std::string NamedWithSearch(const char* text, const char* name, const char* mode) {
    return Named(text, name) + DataFileNote(name, mode);
}

// One 32-bit little-endian integer; false when the data end first.
bool ReadInt32(std::FILE* f, zbllong* v);
void WriteInt32(std::FILE* f, zbllong v);

// Bytes from the current position to the end of the file, when the file can
// tell (a regular file); -1 otherwise.
std::int64_t RemainingBytes(std::FILE* f);

enum class ShapeResult { kOk, kBadDimensions, kTooBig, kShort };
// Reads a dimension count and that many extents into shape (the others 1).
// The count must lie in 0..8, every extent must be at least 1 and their
// product at most 2^31 - 1.
ShapeResult ReadShape(std::FILE* f, ZblIndex* shape);

// Reads count raw elements into a new block (allocated with new T[count]).
// Returns null, having allocated nothing beyond what the file holds, when
// the data end first: the size of a regular file is compared before the
// block is made; other streams are read in bounded pieces. Also null, with
// error 1 recorded, when the memory budget refuses the block.
template <class T>
T* ReadBlock(std::FILE* f, std::int64_t count);
extern template double* ReadBlock(std::FILE*, std::int64_t);
extern template zbllong* ReadBlock(std::FILE*, std::int64_t);
extern template zblmask* ReadBlock(std::FILE*, std::int64_t);

// True when x has a block and a usable shape (every extent at least 1, count
// within the engine's limit).
template <class T>
bool HasElements(const ZblArray<T>& x) {
    if (!x.hasdata() || x.shape().toobig()) return false;
    const zbllong* ext = x.shape().extents();
    for (int d = 0; d < ZblIndex::kDims; ++d)
        if (ext[d] < 1) return false;
    return true;
}

}  // namespace xbinary_detail

#define ZBL_XBINARY_EXTERN(T)                                                 \
    extern template int ReadXZblArray(ZblArray<T>&, const char*);             \
    extern template void WriteXZblArray(const ZblArray<T>&, const char*);     \
    extern template int WriteXArray(const ZblArray<T>&, std::FILE*, zbllong); \
    extern template void dump(const ZblArray<T>&, const char*);
ZBL_XBINARY_EXTERN(double)
ZBL_XBINARY_EXTERN(zbllong)
ZBL_XBINARY_EXTERN(zblmask)
ZBL_XBINARY_EXTERN(zblstring)
#undef ZBL_XBINARY_EXTERN

}  // namespace zbl
