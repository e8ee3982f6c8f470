// Graphic mask arrays: n-dimensional arrays of zblmask words.
//
// ZblMask is a ZblArray<zblmask> without fields of its own. Objects carry one
// as their mask component; the display code takes it apart into integer
// arrays of one field each (getred ... getsize) and builds it back from them
// (setred ... setsize). New elements are the zero mask.
//
// An array without a block and a count of 1 (the default array) reads as
// one zero mask; the setters give it a block first.
#pragma once

#include <cstdio>
#include <utility>

#include "otxtstream.h"
#include "xarray.h"
#include "zblmask.h"
#include "zbltypes.h"

namespace zbl {

class ZblMask : public ZblArray<zblmask> {
  public:
    using Base = ZblArray<zblmask>;

    // The default array: shape 1 x 1, no block.
    ZblMask() noexcept = default;
    // Zero masks for the shape (an empty shape records error 1 and leaves
    // the array without a block).
    explicit ZblMask(const ZblIndex& shape) : Base(shape) {}
    explicit ZblMask(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                     zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : Base(e0, e1, e2, e3, e4, e5, e6, e7) {}
    // Deep copy; from a temporary the block is taken over.
    ZblMask(const Base& src) : Base(src) {}
    ZblMask(Base&& src) noexcept : Base(std::move(src)) {}
    ZblMask(const ZblMask&) = default;
    ZblMask(ZblMask&&) noexcept = default;
    ~ZblMask() = default;

    // Whole-array deep copy (nothing happens on self-assignment).
    ZblMask& operator=(const Base& src) {
        assignment(src);
        return *this;
    }
    ZblMask& operator=(Base&& src) noexcept {
        Base::operator=(std::move(src));
        return *this;
    }
    ZblMask& operator=(const ZblMask& src) {
        assignment(src);
        return *this;
    }
    ZblMask& operator=(ZblMask&& src) noexcept {
        Base::operator=(std::move(src));
        return *this;
    }
    // Stores m into EVERY element (unlike ZblArray::operator=(const T&),
    // which writes element 0 only).
    ZblMask& operator=(zblmask m);

    // Field setters: when all eight extents of v equal this array's, element
    // i takes v[i] through SetRed ... SetSize (colours clamped to 0..255,
    // symbols and sizes outside 0..15 stored as 0), the other fields kept.
    // Otherwise error 3 "<name> : dimension are not conformable" and nothing
    // changes; a v without elements records error 15.
    void setred(const ZblArray<zbllong>& v);
    void setgreen(const ZblArray<zbllong>& v);
    void setblue(const ZblArray<zbllong>& v);
    void setsymbol(const ZblArray<zbllong>& v);
    void setsize(const ZblArray<zbllong>& v);

    // One field of every element, as an integer array of this shape.
    ZblArray<zbllong> getred() const;
    ZblArray<zbllong> getgreen() const;
    ZblArray<zbllong> getblue() const;
    ZblArray<zbllong> getsymbol() const;
    ZblArray<zbllong> getsize() const;

    // Colour gradient over the elements in storage order: element 0 gets
    // from, the last element to, the ones between colours interpolated in
    // hue, lightness and saturation along the shorter way round the hue
    // circle, and symbol and size interpolated linearly (truncated). A
    // single element gets from. Returns this array.
    ZblMask& fill(zblmask from, zblmask to);

    // Integer array of this shape: element i holds the 1-based storage
    // position of the first element whose word equals element i's.
    ZblArray<zbllong> group() const;

    // Prints the array as a table to target (null: standard error), in the
    // layout of the numeric printer (xprint.h); every element is written as
    // "R=%i G=%i B=%i SYM=%i S=%i" followed by a blank. format is not used.
    // An array without elements records error 15 and writes nothing.
    void mdump(const char* format, Zblostream* target, const char* name, int layerflag) const;

    // Writes the array as one body of the old X array stream: type code 768,
    // dimension count 8, the eight extents, then every mask word, all 32-bit
    // little-endian. Returns 0; write errors are not checked.
    int WriteXArray(std::FILE* file) const;

  private:
    // Gives the default array a block of one zero mask; true when the array
    // has elements.
    bool Materialise();
    template <class Set>
    void SetField(const ZblArray<zbllong>& v, const char* op, Set set);
    template <class Get>
    ZblArray<zbllong> GetField(Get get) const;
};

}  // namespace zbl
