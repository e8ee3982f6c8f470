/*
 * Turns values into the byte stream shared with the engine and back. Outgoing numbers are first
 * laid out big-endian by PutBe32, then passed through Stuff, and WireWriter appends the result to
 * one growing buffer, so its calls must follow the order the receiver expects. Incoming bytes go
 * through Unstuffer before GetBe32 may read them, since an escape inside a number would shift its
 * bytes.
 */
#include "zblwire.h"

#include <bit>
#include <cstring>

namespace zblclient {

bool IsEngineCommand(std::int32_t c) {
    switch (c) {
        case code::kTextStart:
        case code::kCreateDisplay:
        case code::kDisplayHeader:
        case code::kDataPart:
        case code::kDataEnd:
        case code::kPolyline:
        case code::kTextChunk:
        case code::kTextLast:
        case code::kReadValue:
        case code::kSelectItem:
        case code::kDone:
        case code::kLabels:
        case code::kStatus:
        case code::kPlotOptionsEnd:
        case code::kWindowSize:
        case code::kAxesOn:
        case code::kAxesOff:
        case code::kFrameBegin:
        case code::kFrameEnd:
        case code::kTextMatrix:
        case code::kTextMatrixEnd:
        case code::kNumMatrix:
        case code::kNumMatrixEnd:
            return true;
        default:
            // The option codes count as one closed range, so each value between the two ends is
            // taken for a command.
            return c >= code::kPlotOptions && c <= code::kOptYLabel;
    }
}

using namespace zblwire::stuffing;

bool IsStuffed(unsigned char b) {
    return StuffCode(b) != 0;
}

bool IsEscapeCode(unsigned char c) {
    return UnstuffCode(c) >= 0;
}

std::string Stuff(std::string_view raw) {
    std::string out;
    // Room for about one escape in 16 bytes: 160 raw bytes reserve 178. More escapes only cost a
    // reallocation.
    out.reserve(raw.size() + raw.size() / 16 + 8);
    for (unsigned char b : raw) {
        const unsigned char code = StuffCode(b);
        if (code != 0) {
            out += static_cast<char>(kEscape);
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

void Unstuffer::feed(const char* p, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (pending_) {
            // Cleared before the code is checked, so an undefined code is dropped with its escape
            // and the next byte is read afresh. The flag outlives the call: an escape ending one
            // piece pairs with the first byte of the next.
            pending_ = false;
            const int d = UnstuffCode(b);
            if (d >= 0)
                out += static_cast<char>(d);
            else
                ++invalid_;
        } else if (b == kEscape) {
            pending_ = true;
        } else {
            out += static_cast<char>(b);
        }
    }
}

std::int32_t GetBe32(const char* p) {
    // Unsigned bytes keep 0x80 and above from sign-extending into the higher ones. Four bytes must
    // be readable at p: 00 00 27 1D gives 10013.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t v = (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
                            (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]};
    return static_cast<std::int32_t>(v);
}

void PutBe32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

float FloatFromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
double DoubleFromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

WireWriter& WireWriter::token(std::int32_t v) {
    std::string b;
    PutBe32(b, static_cast<std::uint32_t>(v));
    // Stuffed after encoding, as a number can contain a reserved byte: 10 ends in 0x0A and takes
    // five bytes.
    out_ += Stuff(b);
    return *this;
}

WireWriter& WireWriter::string(std::string_view s) {
    if (!s.empty()) counted(s);
    return *this;
}

WireWriter& WireWriter::counted(std::string_view s) {
    // The size counts bytes before stuffing: "a" and a line feed announce 2 but travel as three.
    token(static_cast<std::int32_t>(s.size()));
    out_ += Stuff(s);
    return *this;
}

WireWriter& WireWriter::longs(const std::vector<std::int32_t>& v) {
    std::string b;
    PutBe32(b, static_cast<std::uint32_t>(v.size()));
    for (std::int32_t x : v) PutBe32(b, static_cast<std::uint32_t>(x));
    out_ += Stuff(b);
    return *this;
}

WireWriter& WireWriter::floats(const std::vector<float>& v) {
    std::string b;
    PutBe32(b, static_cast<std::uint32_t>(v.size()));
    for (float x : v) PutBe32(b, std::bit_cast<std::uint32_t>(x));
    out_ += Stuff(b);
    return *this;
}

WireWriter& WireWriter::doubles(const std::vector<double>& v) {
    std::string b;
    PutBe32(b, static_cast<std::uint32_t>(v.size()));
    for (double x : v) {
        const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
        // High word first, so all eight bytes are big-endian: 1.0 gives 3FF00000, then 00000000.
        PutBe32(b, static_cast<std::uint32_t>(u >> 32));
        PutBe32(b, static_cast<std::uint32_t>(u));
    }
    out_ += Stuff(b);
    return *this;
}

WireWriter& WireWriter::raw(std::string_view bytes) {
    out_ += Stuff(bytes);
    return *this;
}

}  // namespace zblclient
