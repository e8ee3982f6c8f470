// Framed commands and named matrices on the client protocol (their codes are
// in the wire table, wirecodes.h).
//
// A framed command is 11000 and its name (a string), any content, then 11001.
// Inside it the engine sends named matrices:
//   11020 name, token 8, the eight extents as tokens, one float array of all
//         elements in storage order (nearest single precision), 11021
//   11010 name, token 8, the eight extents, one string per element in
//         storage order (" " for an empty or missing text), 11011
// A sender without an array sends the eight extents 0 and nothing more; a
// sender without a name sends "(null)".
//
// The client sends a numeric matrix back as three counted arrays: {k, ...}
// (the number of extents, 0..8), the extents (at least k values, each at
// least 1), the floats (at least the product of the k extents). All three
// are read before the reply is judged, so the stream stays in step; a reply
// that breaks a rule, or that the transport loses, gives null and records
// nothing (the caller reports).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

class ZJprotocol;
class ZblChar;
class zblstring;

void BeginZorbelCommand(ZJprotocol& p, const char* name);
void EndZorbelCommand(ZJprotocol& p);
// A numeric matrix with a's elements in single precision made beforehand
// (FloatsHearingInterrupt), so that nothing is sent before they all exist.
void SendFloatMatrix(ZJprotocol& p, const char* name, const ZblReal<double>* a,
                     const float* values);
// The first n elements of a (at most its count) as NearestFloat gives them,
// converted in blocks with the interrupt asked between them. Null when there
// are none, when the block is refused (error 1 with the text what) or when
// the interrupt stopped the conversion (error 4000).
std::unique_ptr<float[]> FloatsHearingInterrupt(const ZblReal<double>& a, std::int64_t n,
                                                const char* what);
std::unique_ptr<ZblReal<double>> GetNumericMatrix(ZJprotocol& p);

// A string that is never empty on the wire: " " for an empty or null text.
void SendNonEmptyString(ZJprotocol& p, const char* text);
// A text element as SendNonEmptyString sends it (a missing text gives " ").
void SendTextElement(ZJprotocol& p, const zblstring& s);
// The text of a text element, or "" for the missing text (records nothing).
const char* TextOrEmpty(const zblstring& s);

// A count of 32-bit values as one long array, for display headers and words.
void SendLongs(ZJprotocol& p, const zbllong* v, zbllong n);

// Protocol values made ahead of a packet and sent in one piece: the bytes
// that the ZJprotocol calls for the same values write (codes and sizes as 4
// bytes, most significant first; a string as its size and its bytes), so the
// wire is the same. Its growth is put to the memory budget: a refused growth
// records error 1 with the text given, ok() turns false and later values
// are dropped.
class WireBytes {
  public:
    explicit WireBytes(const char* noMemory) : noMemory_(noMemory) {}
    void Token(zbllong v);
    // A count, then the values.
    void Longs(const zbllong* v, zbllong n);
    // As ZJprotocol::sendDoubleParameter: a count of 1, then the value.
    void Double(double v);
    // As sendStringParameter: nothing for an empty text.
    void String(const char* text);
    // As SendNonEmptyString and SendTextElement.
    void NonEmptyText(const char* text) { String(text != nullptr && *text != '\0' ? text : " "); }
    void TextElement(const zblstring& s) { NonEmptyText(TextOrEmpty(s)); }
    bool ok() const { return ok_; }
    bool empty() const { return bytes_.empty(); }
    void Send(ZJprotocol& p) const;

  private:
    // Room for more bytes; false once a growth was refused.
    bool Room(std::size_t more);
    std::string bytes_;
    const char* noMemory_;
    bool ok_ = true;
};

// The bytes of a text matrix named name into w, the interrupt asked per block
// of elements. False when the interrupt stopped it (error 4000) or a growth
// was refused (error 1).
bool PrepareTextMatrix(WireBytes& w, const char* name, const ZblChar* t);

}  // namespace zbl
