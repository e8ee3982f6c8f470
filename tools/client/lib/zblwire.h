// Client side of the engine's wire format.
//
// Every byte on the channel is stuffed (wirecodes.h: the escape byte escapes
// itself, line feed, carriage return and 0x1A); values are big-endian: a token
// is a 4-byte signed integer, a string is a size token and that many bytes (the
// engine writes nothing at all for an empty string), a typed array is a count
// token and that many elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wirecodes.h"

namespace zblclient {

// Command codes of the protocol (the wire table, shared with the engine).
namespace code = ::zblwire::code;

// Largest chunk of a text output (10013, 10014): every size after a text
// code is below the command codes.
inline constexpr std::int32_t kTextChunkMax = 4095;

// True for the codes the engine sends as commands (used to tell a command
// from the size token of an optional string that may follow 10014 / 10022).
bool IsEngineCommand(std::int32_t c);

// True for the four bytes that never travel raw.
bool IsStuffed(unsigned char b);
// True for a byte that may follow the escape byte.
bool IsEscapeCode(unsigned char c);

// Stuffs raw bytes for the wire.
std::string Stuff(std::string_view raw);

// Un-stuffs a byte stream that may arrive in arbitrary pieces.
class Unstuffer {
  public:
    // Appends the un-stuffed bytes of the next piece to out.
    void feed(const char* p, std::size_t n, std::string& out);
    bool pendingEscape() const { return pending_; }
    // Escapes followed by a code that is not defined (they deliver nothing).
    std::size_t invalidEscapes() const { return invalid_; }

  private:
    bool pending_ = false;
    std::size_t invalid_ = 0;
};

// Builds stuffed wire bytes.
class WireWriter {
  public:
    WireWriter& token(std::int32_t v);
    // A string as the engine writes it: nothing at all for an empty text.
    WireWriter& string(std::string_view s);
    // A size token and the bytes, also for an empty text (size 0).
    WireWriter& counted(std::string_view s);
    WireWriter& longs(const std::vector<std::int32_t>& v);
    WireWriter& floats(const std::vector<float>& v);
    WireWriter& doubles(const std::vector<double>& v);
    // Raw (un-stuffed) bytes, stuffed on the way.
    WireWriter& raw(std::string_view bytes);
    const std::string& bytes() const { return out_; }
    void clear() { out_.clear(); }

  private:
    std::string out_;
};

// Big-endian conversions.
std::int32_t GetBe32(const char* p);
void PutBe32(std::string& out, std::uint32_t v);
float FloatFromBits(std::uint32_t bits);
double DoubleFromBits(std::uint64_t bits);

}  // namespace zblclient
