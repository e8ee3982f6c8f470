// Graphic mask element: how one data point is drawn.
//
// Colour (red, green, blue), a symbol number and a size number packed into
// one 32-bit word. Byte 0 is red, byte 1 green, byte 2 blue; byte 3 holds the
// symbol in its low half and the size in its high half. Files store the word
// little-endian, so its bytes in memory and on disk are in that order.
#pragma once

#include <type_traits>

#include "zbltypes.h"

namespace zbl {

class zblmask {
  public:
    // The zero mask: black, symbol 0, size 0.
    zblmask() = default;
    // Colours clamped to 0..255; symbol and size 0.
    zblmask(int red, int green, int blue);
    // Colours clamped to 0..255; symbol and size stored when in 0..15, else 0.
    zblmask(int red, int green, int blue, int symbol, int size);
    // The low 24 bits of v as red, green, blue (red + 256 * green + 65536 * blue),
    // without clamping; symbol and size 0. zblmask(-1) is white, the mask's missing value.
    zblmask(zbllong v);
    // d truncated toward zero to a 32-bit integer, then as zblmask(zbllong). NaN and
    // values outside the 32-bit range are taken as the smallest 32-bit integer, whose
    // low 24 bits give black.
    zblmask(double d);

    // The packed word exactly as stored (for binary files and formatting).
    static zblmask FromWord(zblulong word) {
        zblmask m;
        m.word_ = word;
        return m;
    }
    zblulong Word() const { return word_; }

    void SetRGB(int red, int green, int blue);
    // Colour from hue (degrees), lightness and saturation (0..1); symbol and size kept.
    void SetHLS(float hue, float lightness, float saturation);
    void SetRed(int v) { SetByte(0, v); }
    void SetGreen(int v) { SetByte(8, v); }
    void SetBlue(int v) { SetByte(16, v); }
    // A value outside 0..15 stores 0.
    void SetSymbol(int v) { SetNibble(24, v); }
    void SetSize(int v) { SetNibble(28, v); }

    void GetRGB(int* red, int* green, int* blue) const {
        GetRed(red);
        GetGreen(green);
        GetBlue(blue);
    }
    void GetRed(int* v) const { *v = Red(); }
    void GetGreen(int* v) const { *v = Green(); }
    void GetBlue(int* v) const { *v = Blue(); }
    void GetSymbol(int* v) const { *v = Symbol(); }
    void GetSize(int* v) const { *v = Size(); }

    int Red() const { return static_cast<int>(word_ & 0xFFu); }
    int Green() const { return static_cast<int>((word_ >> 8) & 0xFFu); }
    int Blue() const { return static_cast<int>((word_ >> 16) & 0xFFu); }
    int Symbol() const { return static_cast<int>((word_ >> 24) & 0xFu); }
    int Size() const { return static_cast<int>(word_ >> 28); }

    bool operator==(zblmask o) const { return word_ == o.word_; }
    bool operator!=(zblmask o) const { return word_ != o.word_; }
    // Masks have no order: both comparisons are always false.
    bool operator<(zblmask) const { return false; }
    bool operator>(zblmask) const { return false; }

  private:
    void SetByte(int shift, int v);
    void SetNibble(int shift, int v);

    zblulong word_ = 0;
};

static_assert(sizeof(zblmask) == 4, "a mask is one 32-bit word");
static_assert(std::is_trivially_copyable_v<zblmask>, "mask blocks are copied as raw bytes");

}  // namespace zbl
