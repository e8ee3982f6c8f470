// Typed buffers of the external calls: one array component laid out as the
// buffer that a called function reads and writes, and written back after the
// call.
//
// Type codes (the contract with the called functions):
//    8  64-bit double   copied unchanged
//    4  32-bit float    nearest float; widened back to double
//   -1  signed 8-bit    truncated toward zero to 32 bits, low 8 bits kept;
//                       sign-extended back. For a text array: the texts,
//                       each followed by one zero byte
//   -2  signed 16-bit   the same with the low 16 bits
//   -4  signed 32-bit   truncated toward zero (NaN and values beyond 32 bits
//                       give -2147483648)
//   -8  signed 32-bit   exactly as -4 (four bytes, not eight)
// Text arrays offer only -1; any other code is offered by no kind of array.
//
// Order: row flag 0 is the array's storage order (first index fastest); any
// other row flag is row order: layer after layer, within a layer row after
// row, within a row column after column. rows and cols are the extents of
// the first two dimensions, the layers all further dimensions together.
#pragma once

#include <cstddef>
#include <memory>

namespace zbl {

class Component;

// A buffer and its size in bytes; the caller owns it.
struct ExternalBuffer {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// Why comp2ptr made no buffer.
enum class BufferStatus {
    kOk,
    kNotOffered,  // no numeric or text array, or a code its kind does not offer
    kNullText,    // a text array holding a null (missing) text
    kNoMemory     // the buffer could not be allocated (error 1 recorded)
};

// The buffer of component c for a type code and a row flag.
BufferStatus comp2ptr(const Component* c, int type, int byrow, ExternalBuffer& out);

// Writes the buffer back into c's array in place, in the same order and with
// the same code that comp2ptr used. A text buffer is read as consecutive
// zero-terminated texts, never beyond its size: elements that find no
// terminated text before its end get the empty text. A code not offered for
// c's kind changes nothing.
void ptr2comp(Component* c, int type, int byrow, const ExternalBuffer& buf);

}  // namespace zbl
