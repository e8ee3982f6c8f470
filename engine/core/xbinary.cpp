/*
 * Reads and writes numeric arrays as raw binary: a count of extents, the extents as 4-byte
 * integers, then the element block just as it lies in memory. A named file starts with a magic
 * byte sequence, while the stream writer puts a type code there and leaves the stream open.
 * Reading runs from the magic to the shape to the block, and the array is changed only after all
 * three have succeeded. Text arrays are refused in both directions, and a diagnostic dump prints
 * an array of any instantiated type.
 */
#include "xbinary.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "diagnostic.h"
#include "membudget.h"
#include "zblhooks.h"

namespace zbl {

using xbinary_detail::FilePtr;
using xbinary_detail::Named;

// Integers and elements are copied between memory and file without any byte swapping, so a
// big-endian build would exchange files whose numbers are wrong.
static_assert(std::endian::native == std::endian::little,
              "binary array files hold raw little-endian words");

namespace {

// Text elements are handles, whose raw bytes mean nothing outside the running process, so the
// readers and writers branch on this at compile time.
template <class T>
constexpr bool kIsText = std::is_same_v<T, zblstring>;

// Writes the count 8, the eight extents and the element block.
template <class T>
void WriteShapeAndBlock(std::FILE* f, const ZblArray<T>& x) {
    // All eight extents are written whatever the array's real rank, although ReadShape accepts
    // fewer. Doubles with extents 2, 3 and six ones take 4 + 32 + 48 = 84 bytes from here on.
    xbinary_detail::WriteInt32(f, ZblIndex::kDims);
    const zbllong* ext = x.shape().extents();
    for (int d = 0; d < ZblIndex::kDims; ++d) xbinary_detail::WriteInt32(f, ext[d]);
    std::fwrite(x.getptr(), sizeof(T), static_cast<std::size_t>(x.shape().total64()), f);
}

}  // namespace

namespace xbinary_detail {

// Returns false when fewer than four bytes are left, and *v then keeps its old value.
bool ReadInt32(std::FILE* f, zbllong* v) {
    unsigned char b[4];
    if (std::fread(b, 1, sizeof b, f) != sizeof b) return false;
    std::memcpy(v, b, sizeof b);
    return true;
}

void WriteInt32(std::FILE* f, zbllong v) {
    unsigned char b[4];
    std::memcpy(b, &v, sizeof b);
    std::fwrite(b, 1, sizeof b, f);
}

// Measures by seeking to the end and back, so the read position is unchanged on success. Returns
// -1 for a stream that cannot seek, such as a pipe, which sends ReadBlock down its piecewise path.
std::int64_t RemainingBytes(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
    return static_cast<std::int64_t>(end) - here;
}

// The count and extents come from the file and are checked before anything is allocated from them.
// *shape is assigned only on kOk.
ShapeResult ReadShape(std::FILE* f, ZblIndex* shape) {
    zbllong n = 0;
    if (!ReadInt32(f, &n)) return ShapeResult::kShort;
    if (n < 0 || n > ZblIndex::kDims) return ShapeResult::kBadDimensions;
    ZblIndex s;
    // Extents past n keep the values of a default ZblIndex. A zero or negative extent is refused,
    // so an array without elements cannot be read back.
    for (zbllong d = 0; d < n; ++d) {
        zbllong e = 0;
        if (!ReadInt32(f, &e)) return ShapeResult::kShort;
        if (e < 1) return ShapeResult::kBadDimensions;
        s.setdim(static_cast<unsigned>(d), e);
    }
    if (s.total64() > kMaxElements) return ShapeResult::kTooBig;
    *shape = s;
    return ShapeResult::kOk;
}

// Returns a new[] block that the caller must take over, or null. Only a refusal by the budget
// records an error here; a bad count or too little data returns null silently, and the caller
// words that message.
template <class T>
T* ReadBlock(std::FILE* f, std::int64_t count) {
    if (count < 1 || count > kMaxElements) return nullptr;
    const std::int64_t bytes = count * static_cast<std::int64_t>(sizeof(T));
    const std::int64_t remaining = RemainingBytes(f);
    // The block (and for a stream of unknown length the bytes collected
    // first) is asked of the memory budget.
    const auto granted = [](std::int64_t n) {
        if (BlockFitsBudget(static_cast<std::uint64_t>(n))) return true;
        globalError.Set(kErrNoMemory);
        return false;
    };
    if (remaining >= 0) {
        // The size check comes before the allocation, so a false count in a short file costs no
        // memory. Bytes beyond the block are no error and stay unread.
        if (remaining < bytes || !granted(bytes)) return nullptr;
        // The unique_ptr frees the block if the read below falls short.
        std::unique_ptr<T[]> block(new T[static_cast<std::size_t>(count)]());
        if (std::fread(block.get(), 1, static_cast<std::size_t>(bytes), f) !=
            static_cast<std::size_t>(bytes))
            return nullptr;
        return block.release();
    }
    // A stream of unknown length: the bytes are collected in bounded pieces,
    // so that a false count cannot make a block larger than the data.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string raw;
    while (static_cast<std::int64_t>(raw.size()) < bytes) {
        // 327680 doubles are 2621440 bytes, read as two pieces of 1 MiB and a last one of 512 KiB.
        const std::size_t want =
            std::min<std::size_t>(kPiece, static_cast<std::size_t>(bytes) - raw.size());
        const std::size_t old = raw.size();
        // The budget is asked only when the string must reallocate, and for twice the new size, as
        // the old and new buffers exist together while it grows.
        if (old + want > raw.capacity() && !granted(static_cast<std::int64_t>(2 * (old + want))))
            return nullptr;
        raw.resize(old + want);
        const std::size_t got = std::fread(raw.data() + old, 1, want, f);
        if (got != want) return nullptr;
    }
    // Asked again because the final block is allocated while the collected bytes are still held.
    if (!granted(bytes)) return nullptr;
    T* block = new T[static_cast<std::size_t>(count)]();
    // Elements, not a text: nothing to terminate.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(static_cast<void*>(block), raw.data(), raw.size());
    return block;
}

// There is no instance for zblstring: ReadXZblArray discards that branch at compile time.
template double* ReadBlock(std::FILE*, std::int64_t);
template zbllong* ReadBlock(std::FILE*, std::int64_t);
template zblmask* ReadBlock(std::FILE*, std::int64_t);

}  // namespace xbinary_detail

// Returns 1 when x holds the file's data, 0 on failure with an error recorded, and -1 when the
// file does not start with the magic. The -1 records nothing here, so a caller can go on to try
// another format.
template <class T>
int ReadXZblArray(ZblArray<T>& x, const char* name) {
    FilePtr file(opendatafile(name, "rb"));
    if (!file) {
        globalError.Set(
            kErrStream,
            xbinary_detail::NamedWithSearch("Can not open data file : ", name, "rb").c_str());
        return 0;
    }
    std::FILE* f = file.get();
    unsigned char magic[sizeof kXFormatMagic];
    if (std::fread(magic, 1, sizeof magic, f) != sizeof magic ||
        std::memcmp(magic, kXFormatMagic, sizeof magic) != 0)
        return -1;
    // Tested after the magic, so a text array still gets -1 for a file that is not binary and 0
    // only for one that is.
    if constexpr (kIsText<T>) {
        globalError.Set(kErrCast, Named("X Format file of a text array refused : ", name).c_str());
        return 0;
    } else {
        ZblIndex shape;
        switch (xbinary_detail::ReadShape(f, &shape)) {
            case xbinary_detail::ShapeResult::kOk:
                break;
            case xbinary_detail::ShapeResult::kBadDimensions:
                globalError.Set(
                    kErrNotConformable,
                    Named("X Format file with mismatching dimensions : ", name).c_str());
                return 0;
            case xbinary_detail::ShapeResult::kTooBig:
                globalError.Set(kErrTooBig,
                                Named("X Format file with too many elements : ", name).c_str());
                return 0;
            case xbinary_detail::ShapeResult::kShort:
                globalError.Set(kErrStream, Named("X Format file too short : ", name).c_str());
                return 0;
        }
        T* block = xbinary_detail::ReadBlock<T>(f, shape.total64());
        if (block == nullptr) {
            // A block the budget refused has error 1 recorded already.
            if (!globalError.isSet)
                globalError.Set(kErrStream, Named("X Format file too short : ", name).c_str());
            return 0;
        }
        // Shape and block are both complete by now; every earlier return leaves x as it was.
        x.setdim(shape);
        x.setptr(block);
        return 1;
    }
}

template <class T>
void WriteXZblArray(const ZblArray<T>& x, const char* name) {
    if constexpr (kIsText<T>) {
        globalError.Set(kErrCast, Named("X Format file cannot hold a text array : ", name).c_str());
        return;
    } else {
        // Checked before opening, since mode "wb" would already have emptied an existing file.
        if (!xbinary_detail::HasElements(x)) {
            globalError.Set(kErrArray,
                            Named("X Format file of an array without elements : ", name).c_str());
            return;
        }
        FilePtr file(opendatafile(name, "wb"));
        if (!file) {
            globalError.Set(kErrStream, xbinary_detail::NamedWithSearch(
                                            "Can not open file for writing : ", name, "wb")
                                            .c_str());
            return;
        }
        std::fwrite(kXFormatMagic, 1, sizeof kXFormatMagic, file.get());
        WriteShapeAndBlock(file.get(), x);
    }
}

// Returns 0 on success and 1 on failure, the reverse sense of ReadXZblArray. An unaccepted code or
// a null file gives 1 without an error record. The caller keeps ownership of the stream, which is
// written from its current position.
template <class T>
int WriteXArray(const ZblArray<T>& x, std::FILE* file, zbllong code) {
    if (code != kTypeLong && code != kTypeDouble) return 1;
    if constexpr (kIsText<T>) {
        globalError.Set(kErrCast, "WriteXArray : text handles cannot be written");
        return 1;
    } else {
        if (!xbinary_detail::HasElements(x)) {
            globalError.Set(kErrArray, "WriteXArray : array without elements");
            return 1;
        }
        if (file == nullptr) return 1;
        xbinary_detail::WriteInt32(file, code);
        WriteShapeAndBlock(file, x);
        return 0;
    }
}

// fmt is applied to one element at a time and nothing is put between them, so any separator must
// be part of fmt.
template <class T>
void dump(const ZblArray<T>& x, const char* fmt) {
    WriteDiagnostic("DIMENSION:\n");
    x.shape().dump();
    WriteDiagnosticF("PTR: %p\n", static_cast<const void*>(x.getptr()));
    WriteDiagnostic("CONTENT:\n");
    if (!xbinary_detail::HasElements(x)) return;
    const T* p = x.getptr();
    const std::int64_t n = x.shape().total64();
    // The elements go out in pieces of about 8 KiB, not one write each.
    constexpr std::size_t kPiece = 8192;
    std::string text;
    for (std::int64_t i = 0; i < n; ++i) {
        text += z4format(fmt, p[i]);
        // A piece may exceed 8192 bytes by part of its last element, as elements are not split
        // between writes.
        if (text.size() < kPiece) continue;
        WriteDiagnostic(text);
        text.clear();
    }
    // Writes what is left after the last full piece.
    WriteDiagnostic(text);
}

// The templates are defined in this source file, so each element type needs its instances here to
// link. zblstring is included so that calls with text arrays compile and are refused at run time.
#define ZBL_XBINARY_INSTANCE(T)                                        \
    template int ReadXZblArray(ZblArray<T>&, const char*);             \
    template void WriteXZblArray(const ZblArray<T>&, const char*);     \
    template int WriteXArray(const ZblArray<T>&, std::FILE*, zbllong); \
    template void dump(const ZblArray<T>&, const char*);
ZBL_XBINARY_INSTANCE(double)
ZBL_XBINARY_INSTANCE(zbllong)
ZBL_XBINARY_INSTANCE(zblmask)
ZBL_XBINARY_INSTANCE(zblstring)
#undef ZBL_XBINARY_INSTANCE

}  // namespace zbl
