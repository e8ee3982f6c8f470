// The wire table: every command code and escape byte of the client protocol,
// and the map between a stuffed byte and its escape code.
//
// The one place that defines them. The engine (interpreter, display) and the
// client library both include this header; it depends on nothing but
// <cstdint>, so the client still links nothing of the engine. A new code is
// one line here, then its sender and its reader.
//
// Direction: "client" codes go from the client to the engine, "engine" codes
// the other way. Display codes (10008 to 10016, 10020, 10100 to 10202) and
// framed commands (11000 to 11021) are sent by the engine only.
#pragma once

#include <cstdint>

namespace zblwire {

// Command codes, sent as 4-byte big-endian tokens.
namespace code {
// The conversation.
inline constexpr std::int32_t kEnd = 10004;        // client: end of conversation
inline constexpr std::int32_t kScript = 10005;     // client: script text follows
inline constexpr std::int32_t kTextStart = 10007;  // engine: a text output starts
inline constexpr std::int32_t kTextChunk = 10013;  // engine: a chunk, more follows
inline constexpr std::int32_t kTextLast = 10014;   // engine: the last chunk
inline constexpr std::int32_t kDone = 10019;       // engine: a script text is complete
inline constexpr std::int32_t kStatus = 10022;     // engine: status text follows
// Data exchange by name.
inline constexpr std::int32_t kSendData = 10017;    // client: send a variable as text
inline constexpr std::int32_t kGetData = 10018;     // client: store text data as a variable
inline constexpr std::int32_t kSendDouble = 10027;  // client: send a variable as floats
inline constexpr std::int32_t kGetDouble = 10028;   // client: store floats as a variable
inline constexpr std::int32_t kNotStored = 10098;   // engine: 10028 not stored
inline constexpr std::int32_t kStored = 10099;      // engine: 10028 stored
// Displays and dialogs.
inline constexpr std::int32_t kCreateDisplay = 10008;  // id rows cols
inline constexpr std::int32_t kDisplayHeader = 10009;  // {id,row,col,m,d} name
inline constexpr std::int32_t kDataPart = 10010;       // one data set
inline constexpr std::int32_t kDataEnd = 10011;        // the data of a show ends
inline constexpr std::int32_t kPolyline = 10012;       // a polyline run of a "lines" row
inline constexpr std::int32_t kReadValue = 10015;      // dialog: values by name
inline constexpr std::int32_t kSelectItem = 10016;     // dialog: one item of a list
inline constexpr std::int32_t kLabels = 10020;         // point labels ("ptext")
// Graphic options of a display cell: 10100, option pairs, 10150.
inline constexpr std::int32_t kPlotOptions = 10100;
inline constexpr std::int32_t kOptTitle = 10101;        // the title string
inline constexpr std::int32_t kOptDisplaySize = 10102;  // a long array of two values
inline constexpr std::int32_t kOptXAxis = 10103;        // one token, 1 or 0
inline constexpr std::int32_t kOptYAxis = 10104;
inline constexpr std::int32_t kOptZAxis = 10105;
inline constexpr std::int32_t kOptXLabel = 10106;  // the label string
inline constexpr std::int32_t kOptYLabel = 10107;
inline constexpr std::int32_t kPlotOptionsEnd = 10150;
// Window.
inline constexpr std::int32_t kWindowSize = 10200;  // {width,height}
inline constexpr std::int32_t kAxesOn = 10201;
inline constexpr std::int32_t kAxesOff = 10202;
// Framed commands and the named matrices inside them.
inline constexpr std::int32_t kFrameBegin = 11000;  // the command's name follows
inline constexpr std::int32_t kFrameEnd = 11001;
inline constexpr std::int32_t kTextMatrix = 11010;
inline constexpr std::int32_t kTextMatrixEnd = 11011;
inline constexpr std::int32_t kNumMatrix = 11020;
inline constexpr std::int32_t kNumMatrixEnd = 11021;
}  // namespace code

// Byte stuffing: the four bytes below never travel raw. Each goes as the
// escape byte followed by its code:
//   0xC8 -> C8 C8    0x0A -> C8 D2    0x0D -> C8 D5    0x1A -> C8 E2
// An escape followed by any other code delivers nothing.
namespace stuffing {
inline constexpr unsigned char kEscape = 0xC8;  // also stuffed itself, with code kEscapeCode
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kReturn = 0x0D;
inline constexpr unsigned char kSubstitute = 0x1A;
inline constexpr unsigned char kEscapeCode = 0xC8;
inline constexpr unsigned char kLineFeedCode = 0xD2;
inline constexpr unsigned char kReturnCode = 0xD5;
inline constexpr unsigned char kSubstituteCode = 0xE2;

// The code that follows the escape byte for a stuffed byte; 0 for a byte that
// travels raw.
constexpr unsigned char StuffCode(unsigned char b) {
    switch (b) {
        case kEscape:
            return kEscapeCode;
        case kLineFeed:
            return kLineFeedCode;
        case kReturn:
            return kReturnCode;
        case kSubstitute:
            return kSubstituteCode;
        default:
            return 0;
    }
}

// The byte an escape code stands for; -1 for an undefined code.
constexpr int UnstuffCode(unsigned char c) {
    switch (c) {
        case kEscapeCode:
            return kEscape;
        case kLineFeedCode:
            return kLineFeed;
        case kReturnCode:
            return kReturn;
        case kSubstituteCode:
            return kSubstitute;
        default:
            return -1;
    }
}
}  // namespace stuffing

}  // namespace zblwire
