/*
 * Works on an array of mask words one field at a time, and adds a colour gradient, grouping of
 * equal masks, table printing and stream output. The public setters and getters only pass a small
 * lambda to SetField or GetField, which hold the checks and the element loop; group runs through
 * GetField too, with a lambda that keeps state between calls. An array with a count of 1 and no
 * block needs its own branch: setters allocate the element through Materialise, while getters,
 * printing and writing substitute a zero mask and leave the array as it is.
 */
#include "xmask.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "xprint.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Hue (degrees, 0 <= h < 360), lightness and saturation (0..1) of a mask's
// colour, with its symbol and size.
struct Hls {
    float hue, lightness, saturation, symbol, size;
};

Hls ToHls(zblmask m) {
    const float r = static_cast<float>(m.Red()) / 255.0f;
    const float g = static_cast<float>(m.Green()) / 255.0f;
    const float b = static_cast<float>(m.Blue()) / 255.0f;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    Hls h{0.0f, (mx + mn) * 0.5f, 0.0f, static_cast<float>(m.Symbol()),
          static_cast<float>(m.Size())};
    // For greys mx equals mn, so both divisions below would be by zero; hue and saturation stay 0
    // instead.
    if (mx != mn) {
        const float d = mx - mn;
        h.saturation = h.lightness <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        // Exact float comparison works here because mx is a copy of one of the three values.
        if (r == mx)
            h.hue = (g - b) / d;
        else if (g == mx)
            h.hue = 2.0f + (b - r) / d;
        else
            h.hue = 4.0f + (r - g) / d;
        h.hue *= 60.0f;
        // Reds leaning to blue come out negative: (255, 0, 128) gives about -0.502, times 60 is
        // -30.1, stored as 329.9.
        if (h.hue < 0.0f) h.hue += 360.0f;
    }
    return h;
}

// Symbol and size numbers lie in 0..15: the conversion cannot overflow.
int Truncate(float v) {
    return static_cast<int>(std::trunc(v));
}

// Shifting makes the byte order independent of the host: 768 (0x300) is appended as 00 03 00 00.
void PutLE32(std::string& out, zblulong u) {
    for (int s = 0; s < 32; s += 8) out += static_cast<char>((u >> s) & 0xFFu);
}

}  // namespace

ZblMask& ZblMask::operator=(zblmask m) {
    // The qualifier is needed because the two-argument fill of this class hides the one of the
    // base.
    Base::fill(m);
    return *this;
}

bool ZblMask::Materialise() {
    if (getptr() == nullptr && shape().total64() == 1) setptr(new zblmask[1]());
    return hasdata();
}

template <class Set>
void ZblMask::SetField(const ZblArray<zbllong>& v, const char* op, Set set) {
    // Both checks come before Materialise, so a refused call does not give a default array a
    // block.
    if (!(v.shape() == shape())) {
        globalError.Set(kErrNotConformable,
                        (std::string(op) + " : dimension are not conformable").c_str());
        return;
    }
    if (!v.hasdata()) {
        globalError.Set(kErrArray, (std::string(op) + " : values without elements").c_str());
        return;
    }
    if (!Materialise()) return;
    zblmask* out = getptr();
    const zbllong* in = v.getptr();
    const zbllong n = size();
    for (zbllong i = 0; i < n; ++i) set(out[i], in[i]);
}

void ZblMask::setred(const ZblArray<zbllong>& v) {
    SetField(v, "setred", [](zblmask& m, zbllong x) { m.SetRed(x); });
}
void ZblMask::setgreen(const ZblArray<zbllong>& v) {
    SetField(v, "setgreen", [](zblmask& m, zbllong x) { m.SetGreen(x); });
}
void ZblMask::setblue(const ZblArray<zbllong>& v) {
    SetField(v, "setblue", [](zblmask& m, zbllong x) { m.SetBlue(x); });
}
void ZblMask::setsymbol(const ZblArray<zbllong>& v) {
    SetField(v, "setsymbol", [](zblmask& m, zbllong x) { m.SetSymbol(x); });
}
void ZblMask::setsize(const ZblArray<zbllong>& v) {
    SetField(v, "setsize", [](zblmask& m, zbllong x) { m.SetSize(x); });
}

// Calls get once per element in ascending storage order, which group relies on to count positions.
template <class Get>
ZblArray<zbllong> ZblMask::GetField(Get get) const {
    ZblArray<zbllong> r;
    if (!hasdata()) {
        // The default array reads as one zero mask; others have no elements.
        if (getptr() == nullptr && shape().total64() == 1)
            r.scalar(get(zblmask()));
        else
            r.setdim(shape());
        return r;
    }
    r = ZblArray<zbllong>(shape());
    if (!r.hasdata()) return r;
    const zblmask* in = getptr();
    zbllong* out = r.getptr();
    const zbllong n = size();
    for (zbllong i = 0; i < n; ++i) out[i] = get(in[i]);
    return r;
}

ZblArray<zbllong> ZblMask::getred() const {
    return GetField([](zblmask m) { return m.Red(); });
}
ZblArray<zbllong> ZblMask::getgreen() const {
    return GetField([](zblmask m) { return m.Green(); });
}
ZblArray<zbllong> ZblMask::getblue() const {
    return GetField([](zblmask m) { return m.Blue(); });
}
ZblArray<zbllong> ZblMask::getsymbol() const {
    return GetField([](zblmask m) { return m.Symbol(); });
}
ZblArray<zbllong> ZblMask::getsize() const {
    return GetField([](zblmask m) { return m.Size(); });
}

ZblMask& ZblMask::fill(zblmask from, zblmask to) {
    if (!hasdata()) return *this;
    zblmask* out = getptr();
    const zbllong n = size();
    // With one element, last would be 0 and t would be 0 / 0.
    if (n == 1) {
        // No gradient to take: the one element is the first mask.
        out[0] = from;
        return *this;
    }
    // A grey end has hue 0, which still takes part: from grey to pure blue (240) the grey is
    // raised to 360, so the middle element has hue 300.
    Hls a = ToHls(from);
    Hls b = ToHls(to);
    // The shorter way round the hue circle.
    if (a.hue > b.hue && a.hue - b.hue > 180.0f)
        b.hue += 360.0f;
    else if (a.hue <= b.hue && b.hue - a.hue > 180.0f)
        a.hue += 360.0f;
    const float last = static_cast<float>(n - 1);
    for (zbllong i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / last;
        const float u = 1.0f - t;
        zblmask m;
        // One end may have been raised by 360, so the mix can reach 360 or more: hues 350 and 10
        // become 350 and 370, whose middle 360 wraps to 0.
        m.SetHLS(std::fmod(u * a.hue + t * b.hue, 360.0f), u * a.lightness + t * b.lightness,
                 u * a.saturation + t * b.saturation);
        // Truncation favours the lower number: 0 to 3 over three elements gives 0, 1, 3.
        m.SetSymbol(Truncate(u * a.symbol + t * b.symbol));
        m.SetSize(Truncate(u * a.size + t * b.size));
        out[i] = m;
    }
    return *this;
}

ZblArray<zbllong> ZblMask::group() const {
    // One pass with a table from each word to the position where it first
    // occurs: linear in the element count.
    std::unordered_map<zblulong, zbllong> first;
    // The cap keeps a large array with few distinct masks from reserving a bucket per element.
    if (hasdata()) first.reserve(static_cast<std::size_t>(size() < 65536 ? size() : 65536));
    zbllong pos = 0;
    return GetField([&](zblmask m) {
        ++pos;
        // try_emplace leaves an existing entry alone, so the first position survives: words A, B,
        // A give 1, 2, 1.
        return first.try_emplace(m.Word(), pos).first->second;
    });
}

void ZblMask::mdump(const char*, Zblostream* target, const char* name, int layerflag) const {
    const zblmask* data = getptr();
    if (data == nullptr && shape().total64() != 1) {
        globalError.Set(kErrArray,
                        shape().total64() > 0 ? "Array without elements" : "Arraysize <= 0");
        return;
    }
    const TableLayout layout;
    PrintTable(layout, shape(), target, name, layerflag, RowSeparator::kAfterEach,
               [&](std::string& out, zbllong offset) {
                   // Without a block the count is 1, so the zero mask stands in for the only
                   // element.
                   const zblmask m = data != nullptr ? data[offset] : zblmask();
                   out += "R=";
                   out += std::to_string(m.Red());
                   out += " G=";
                   out += std::to_string(m.Green());
                   out += " B=";
                   out += std::to_string(m.Blue());
                   out += " SYM=";
                   out += std::to_string(m.Symbol());
                   out += " S=";
                   out += std::to_string(m.Size());
               });
}

int ZblMask::WriteXArray(std::FILE* file) const {
    if (file == nullptr) return 0;
    std::string buf;
    PutLE32(buf, kTypeMask);
    // All eight extents are written, so the elements start at byte 40 of the body; three masks
    // make 52 bytes.
    PutLE32(buf, ZblIndex::kDims);
    for (unsigned d = 0; d < ZblIndex::kDims; ++d)
        PutLE32(buf, static_cast<zblulong>(dimension(d)));
    const zblmask* data = getptr();
    const zbllong n = data != nullptr ? size() : 0;
    buf.reserve(buf.size() + 4 * static_cast<std::size_t>(n > 0 ? n : 0));
    for (zbllong i = 0; i < n; ++i) PutLE32(buf, data[i].Word());
    if (data == nullptr && shape().total64() == 1) PutLE32(buf, 0);  // the default: one zero mask
    std::fwrite(buf.data(), 1, buf.size(), file);
    return 0;
}

}  // namespace zbl
