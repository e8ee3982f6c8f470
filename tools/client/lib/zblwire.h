// Client side of the engine's wire format.
//
// Every byte on the channel is stuffed (0xC8 escapes 0xC8, 0x0A, 0x0D and
// 0x1A); values are big-endian: a token is a 4-byte signed integer, a string
// is a size token and that many bytes (the engine writes nothing at all for an
// empty string), a typed array is a count token and that many elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zblclient {

// Command codes of the protocol.
namespace code {
// client -> engine
inline constexpr std::int32_t kEnd = 10004;
inline constexpr std::int32_t kScript = 10005;
inline constexpr std::int32_t kSendData = 10017;    // variable as text
inline constexpr std::int32_t kGetData = 10018;     // store text as a variable
inline constexpr std::int32_t kSendDouble = 10027;  // variable as floats
inline constexpr std::int32_t kGetDouble = 10028;   // store floats as a variable
// engine -> client
inline constexpr std::int32_t kTextStart = 10007;
inline constexpr std::int32_t kCreateDisplay = 10008;
inline constexpr std::int32_t kDisplayHeader = 10009;
inline constexpr std::int32_t kDataPart = 10010;
inline constexpr std::int32_t kDataEnd = 10011;
inline constexpr std::int32_t kPolyline = 10012;
inline constexpr std::int32_t kTextChunk = 10013;
inline constexpr std::int32_t kTextLast = 10014;
inline constexpr std::int32_t kReadValue = 10015;
inline constexpr std::int32_t kSelectItem = 10016;
inline constexpr std::int32_t kDone = 10019;
inline constexpr std::int32_t kLabels = 10020;
inline constexpr std::int32_t kStatus = 10022;
inline constexpr std::int32_t kNotStored = 10098;
inline constexpr std::int32_t kStored = 10099;
inline constexpr std::int32_t kPlotOptions = 10100;     // graphic options of a cell
inline constexpr std::int32_t kOptTitle = 10101;        // the title string
inline constexpr std::int32_t kOptDisplaySize = 10102;  // a long array of two values
inline constexpr std::int32_t kOptXAxis = 10103;        // one token, 1 or 0
inline constexpr std::int32_t kOptYAxis = 10104;
inline constexpr std::int32_t kOptZAxis = 10105;
inline constexpr std::int32_t kOptXLabel = 10106;  // the label string
inline constexpr std::int32_t kOptYLabel = 10107;
inline constexpr std::int32_t kPlotOptionsEnd = 10150;
inline constexpr std::int32_t kWindowSize = 10200;
inline constexpr std::int32_t kAxesOn = 10201;
inline constexpr std::int32_t kAxesOff = 10202;
inline constexpr std::int32_t kFrameBegin = 11000;
inline constexpr std::int32_t kFrameEnd = 11001;
inline constexpr std::int32_t kTextMatrix = 11010;
inline constexpr std::int32_t kTextMatrixEnd = 11011;
inline constexpr std::int32_t kNumMatrix = 11020;
inline constexpr std::int32_t kNumMatrixEnd = 11021;
}  // namespace code

// Largest chunk of a text output (10013, 10014): every size after a text
// code is below the command codes.
inline constexpr std::int32_t kTextChunkMax = 4095;

// True for the codes the engine sends as commands (used to tell a command
// from the size token of an optional string that may follow 10014 / 10022).
bool IsEngineCommand(std::int32_t c);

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
