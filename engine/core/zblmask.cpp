#include "zblmask.h"

#include "cast.h"

#include <cmath>

namespace zbl {

namespace {

zblulong ClampByte(int v) {
    return static_cast<zblulong>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

zblulong Nibble(int v) {
    return (v >= 0 && v <= 15) ? static_cast<zblulong>(v) : 0u;
}

// Intensity (0..1 for valid input) scaled to 0..255, truncated toward zero. Values outside
// the range are clamped and NaN gives 0, so no float-to-int conversion can overflow.
zblulong IntensityByte(float intensity) {
    const float v = intensity * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<zblulong>(v);
}

// Intensity of one colour whose hue angle is h degrees (any finite value).
float HueIntensity(float m1, float m2, float h) {
    float x = std::fmod(h, 360.0f);
    if (x < 0.0f) x += 360.0f;
    if (x >= 360.0f) x = 0.0f;  // a tiny negative angle can round up to 360
    if (x < 60.0f) return m1 + (m2 - m1) * x / 60.0f;
    if (x < 180.0f) return m2;
    if (x < 240.0f) return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
    return m1;
}

}  // namespace

zblmask::zblmask(int red, int green, int blue) {
    SetRGB(red, green, blue);
}

zblmask::zblmask(int red, int green, int blue, int symbol, int size) {
    SetRGB(red, green, blue);
    word_ |= Nibble(symbol) << 24 | Nibble(size) << 28;
}

zblmask::zblmask(zbllong v) : word_(static_cast<zblulong>(v) & 0x00FFFFFFu) {}

zblmask::zblmask(double d) {
    // NaN and values outside 32 bits convert to INT32_MIN, whose low 24 bits are 0.
    word_ = static_cast<zblulong>(DoubleToLong(d)) & 0x00FFFFFFu;
}

void zblmask::SetRGB(int red, int green, int blue) {
    word_ = (word_ & 0xFF000000u) | ClampByte(red) | ClampByte(green) << 8 | ClampByte(blue) << 16;
}

void zblmask::SetByte(int shift, int v) {
    word_ = (word_ & ~(0xFFu << shift)) | ClampByte(v) << shift;
}

void zblmask::SetNibble(int shift, int v) {
    word_ = (word_ & ~(0xFu << shift)) | Nibble(v) << shift;
}

void zblmask::SetHLS(float hue, float lightness, float saturation) {
    const float m2 = lightness < 0.5f ? lightness * saturation + lightness
                                      : (lightness + saturation) - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    zblulong r, g, b;
    // Without saturation the colour is a grey of the lightness. An undefined (non-finite) hue is
    // treated the same way: there is no colour angle to take.
    if (saturation < 0.000001f || !std::isfinite(hue)) {
        r = g = b = IntensityByte(lightness);
    } else {
        r = IntensityByte(HueIntensity(m1, m2, hue + 120.0f));
        g = IntensityByte(HueIntensity(m1, m2, hue));
        b = IntensityByte(HueIntensity(m1, m2, hue - 120.0f));
    }
    word_ = (word_ & 0xFF000000u) | r | g << 8 | b << 16;
}

}  // namespace zbl
