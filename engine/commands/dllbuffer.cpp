/*
 * Copies the elements of a numeric or text component into one flat byte buffer, and from such a
 * buffer back into a component. comp2ptr chooses the form by the component's kind and sizes the
 * buffer; ptr2comp needs the same type and byrow to read it again, since it takes both from its
 * caller. ForEachElement gives both directions one element order, so a row-wise copy is put back
 * in its old places. Reading back replaces elements but leaves the shape alone.
 */
#include "dllbuffer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "cast.h"
#include "object.h"
#include "xblock.h"
#include "xchar.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Bytes per element of a numeric code, 0 for a code that is not offered.
std::size_t ElementSize(int type) {
    // A size of 0 makes the callers refuse the code before any access. PutNumber and GetNumber
    // handle codes without a case of their own as 32-bit integers, so a code added here needs a
    // case there too.
    switch (type) {
        case 8:
            return 8;
        case 4:
        case -4:
        case -8:
            return 4;
        case -2:
            return 2;
        case -1:
            return 1;
        default:
            return 0;
    }
}

// Calls f(k, pos) for every element: k its place in the buffer order, pos its
// place in storage order.
template <class F>
void ForEachElement(const ZblIndex& shape, int byrow, F f) {
    const std::int64_t count = shape.total64();
    if (byrow == 0) {
        for (std::int64_t k = 0; k < count; ++k) f(k, k);
        return;
    }
    // Storage runs down the columns and the buffer along the rows of the first two dimensions;
    // further layers follow one another unchanged. For 2 rows and 3 columns, k = 0 to 5 visits pos
    // 0, 2, 4, 1, 3, 5.
    const std::int64_t rows = shape(0);
    const std::int64_t cols = shape(1);
    const std::int64_t layer = rows * cols;
    if (layer <= 0) return;
    std::int64_t k = 0;
    for (std::int64_t base = 0; base < count; base += layer) {
        for (std::int64_t i = 0; i < rows; ++i) {
            for (std::int64_t j = 0; j < cols; ++j) f(k++, base + i + rows * j);
        }
    }
}

bool Allocate(std::size_t bytes, ExternalBuffer& out) {
    // A buffer of no bytes still gets an address of its own.
    out.data = NewWorkBlock<unsigned char>(bytes > 0 ? static_cast<std::int64_t>(bytes) : 1,
                                           "dlcallex: buffer");
    if (out.data == nullptr) return false;
    out.size = bytes;
    return true;
}

template <class T>
void Put(unsigned char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

template <class T>
T Get(const unsigned char* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void PutNumber(unsigned char* at, int type, double x) {
    switch (type) {
        case 8:
            Put(at, x);
            break;
        case 4:
            Put(at, static_cast<float>(x));
            break;
        case -1:
            // Only the low 8 bits of the truncated number are kept: 200 is stored as -56 and 300
            // as 44. NaN becomes INT32_MIN, whose low bits are 0.
            Put(at, static_cast<std::int8_t>(static_cast<std::uint32_t>(DoubleToLong(x)) & 0xFFu));
            break;
        case -2:
            Put(at,
                static_cast<std::int16_t>(static_cast<std::uint32_t>(DoubleToLong(x)) & 0xFFFFu));
            break;
        default:  // -4 and -8
            Put(at, static_cast<std::int32_t>(DoubleToLong(x)));
            break;
    }
}

double GetNumber(const unsigned char* at, int type) {
    switch (type) {
        case 8:
            return Get<double>(at);
        case 4:
            return static_cast<double>(Get<float>(at));
        case -1:
            return static_cast<double>(Get<std::int8_t>(at));
        case -2:
            return static_cast<double>(Get<std::int16_t>(at));
        default:  // -4 and -8
            return static_cast<double>(Get<std::int32_t>(at));
    }
}

BufferStatus NumericBuffer(const ZblReal<double>& a, int type, int byrow, ExternalBuffer& out) {
    const std::size_t size = ElementSize(type);
    if (size == 0 || !a.hasdata()) return BufferStatus::kNotOffered;
    const std::int64_t count = a.shape().total64();
    if (!Allocate(static_cast<std::size_t>(count) * size, out)) return BufferStatus::kNoMemory;
    const double* x = a.getptr();
    unsigned char* b = out.data.get();
    if (type == 8 && byrow == 0) {
        std::memcpy(b, x, out.size);
        return BufferStatus::kOk;
    }
    ForEachElement(a.shape(), byrow, [&](std::int64_t k, std::int64_t pos) {
        PutNumber(b + static_cast<std::size_t>(k) * size, type, x[pos]);
    });
    return BufferStatus::kOk;
}

BufferStatus TextBuffer(const ZblChar& a, int type, int byrow, ExternalBuffer& out) {
    if (type != -1 || !a.hasdata()) return BufferStatus::kNotOffered;
    const zblstring* t = a.getptr();
    const std::int64_t count = a.shape().total64();
    // The first pass adds up the bytes with one terminator per string and refuses null texts
    // before anything is allocated: "ab" and "c" need 3 + 2 = 5.
    std::uint64_t bytes = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (t[i].zblisnull()) return BufferStatus::kNullText;
        bytes += std::strlen(t[i].tocstr()) + 1;
    }
    // Half of SIZE_MAX is the limit so that the count fits both size_t and the signed length used
    // by Allocate.
    if (bytes > SIZE_MAX / 2) {
        globalError.Set(kErrNoMemory, "dlcallex: buffer");
        return BufferStatus::kNoMemory;
    }
    if (!Allocate(static_cast<std::size_t>(bytes), out)) return BufferStatus::kNoMemory;
    unsigned char* b = out.data.get();
    std::size_t at = 0;
    // Strings differ in length, so the running offset at, not k, gives the place in the buffer.
    ForEachElement(a.shape(), byrow, [&](std::int64_t, std::int64_t pos) {
        const char* s = t[pos].tocstr();
        const std::size_t n = std::strlen(s) + 1;
        std::memcpy(b + at, s, n);
        at += n;
    });
    return BufferStatus::kOk;
}

}  // namespace

BufferStatus comp2ptr(const Component* c, int type, int byrow, ExternalBuffer& out) {
    // Cleared first, so that a refusal leaves an empty buffer and none of the caller's earlier
    // data.
    out = ExternalBuffer{};
    if (c == nullptr) return BufferStatus::kNotOffered;
    if (const ZblReal<double>* a = c->real()) return NumericBuffer(*a, type, byrow, out);
    if (const ZblChar* a = c->text()) return TextBuffer(*a, type, byrow, out);
    return BufferStatus::kNotOffered;
}

void ptr2comp(Component* c, int type, int byrow, const ExternalBuffer& buf) {
    if (c == nullptr || buf.data == nullptr) return;
    const unsigned char* b = buf.data.get();
    if (ZblReal<double>* a = c->real()) {
        const std::size_t size = ElementSize(type);
        if (size == 0 || !a->hasdata()) return;
        const std::uint64_t count = static_cast<std::uint64_t>(a->shape().total64());
        // A buffer too short for all elements changes none of them; 6 elements of code -2 need 12
        // bytes.
        if (count * size > buf.size) return;
        double* x = a->getptr();
        ForEachElement(a->shape(), byrow, [&](std::int64_t k, std::int64_t pos) {
            x[pos] = GetNumber(b + static_cast<std::size_t>(k) * size, type);
        });
        return;
    }
    if (ZblChar* a = c->text()) {
        if (type != -1 || !a->hasdata()) return;
        zblstring* t = a->getptr();
        std::size_t at = 0;
        ForEachElement(a->shape(), byrow, [&](std::int64_t, std::int64_t pos) {
            const void* end = at < buf.size ? std::memchr(b + at, 0, buf.size - at) : nullptr;
            if (end == nullptr) {
                // Without a terminator this element and all later ones become empty, because at
                // now stays at the end.
                at = buf.size;
                t[pos] = zblstring(std::string_view());
                return;
            }
            const std::size_t n = static_cast<const unsigned char*>(end) - (b + at);
            t[pos] = zblstring(std::string_view(reinterpret_cast<const char*>(b + at), n));
            // The length n leaves out the terminator and the extra 1 steps over it. Each string
            // starts where the last one ended, so lengths may differ from those TextBuffer wrote
            // as long as the total fits.
            at += n + 1;
        });
    }
}

}  // namespace zbl
