// Command layer of the client protocol, above the byte transport.
//
// Reads command codes, texts and numbers from the client and sends command
// codes, numbers and text output to it. A text output on the wire is the code
// 10007, zero or more chunks (10013 and a string of 1 to 4095 bytes) and the
// last chunk (10014 and a string, absent when the chunk is empty). Long texts
// are collected into a 4096-byte buffer and go out chunk by chunk.
//
// The engine has one instance, created by the command loop and reached
// through the global pointer `protocol`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "socketio.h"
#include "wirecodes.h"
#include "zbltypes.h"

namespace zbl {

template <class T>
class ZblReal;
class ZblChar;

// Command codes of the protocol (the wire table).
namespace zjcmd = ::zblwire::code;

class ZJprotocol {
  public:
    // Size of the collect buffer; a chunk holds at most kChunkMax bytes and
    // at most kCollectMax bytes wait in the buffer between calls.
    static constexpr std::size_t kBufferSize = 4096;
    static constexpr std::size_t kChunkMax = 4095;
    static constexpr std::size_t kCollectMax = 4094;

    explicit ZJprotocol(int inFd = 0, int outFd = 1);
    ~ZJprotocol();
    ZJprotocol(const ZJprotocol&) = delete;
    ZJprotocol& operator=(const ZJprotocol&) = delete;

    SocketIO& transport() { return *io_; }

    // ---- reading from the client ----
    zbllong getCommand() { return io_->readToken(); }
    zbllong getLongParameter() { return io_->readToken(); }
    // One double; the first of several (with a message on standard error);
    // NaN when none arrives (count 0 or a failed transport).
    double getDoubleParameter();
    float getFloatParameter();
    // Arrays: n receives the count from the wire; null when nothing arrived.
    // Callers must check n against the count they need.
    std::unique_ptr<zbllong[]> getLong(zbllong& n) { return io_->readLong(n); }
    std::unique_ptr<float[]> getFloat(zbllong& n) { return io_->readFloat(n); }
    // A script text / a string parameter, NUL-terminated; null when nothing
    // arrived (size token <= 0, size above the limit, failed transport).
    std::unique_ptr<char[]> readZorbelCommands();
    // The same into text (SocketIO::readText): 1 read, 0 refused by the
    // memory budget, -1 nothing arrived.
    int readScriptText(std::string& text) { return io_->readText(text); }
    std::unique_ptr<char[]> getStringParameter();

    // ---- answers owed by the client ----
    // A dialog whose wait for the client was interrupted still gets its
    // answer: rest reads and drops what of it has not been read. The command
    // loop settles it before it reads the next command, and a dialog before
    // it asks anew, so that a late answer is never taken for a command or for
    // the answer of another dialog.
    void oweAnswer(std::function<void(ZJprotocol&)> rest) { owed_.push_back(std::move(rest)); }
    // Reads and drops every owed answer (waiting for it).
    void settleOwedAnswers();

    // ---- writing to the client ----
    void sendCommand(zbllong code) { io_->writeToken(code); }
    void sendLongParameter(zbllong v) { io_->writeToken(v); }
    void sendDoubleParameter(double v) { io_->writeDouble(&v, 1); }
    void sendFloatParameter(float v) { io_->writeFloat(&v, 1); }
    void sendLong(const zbllong* p, zbllong n) { io_->writeLong(p, n); }
    void sendFloat(const float* p, zbllong n) { io_->writeFloat(p, n); }
    // A string; nothing at all for an empty text.
    void sendStringParameter(const char* text);
    // The bytes that sendCommand(code) and then sendStringParameter(text)
    // write, prepared once for a message that is sent many times; and their
    // sending, in one piece.
    static std::string CommandWithText(zbllong code, std::string_view text);
    // Appends a code or size as the wire has it: 4 bytes, most significant
    // first (as SocketIO writes a token).
    static void AppendToken(std::string& bytes, zbllong v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(static_cast<unsigned char>(u >> shift));
    }
    void sendPrepared(const std::string& bytes) {
        io_->writeData(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // A whole text output at once: 10007, chunks of kChunkMax bytes each after
    // 10013 while more than kCollectMax bytes are left, then 10014 and the
    // rest (nothing for an empty rest). Does not touch the collect buffer.
    void sendString(const char* text);
    // Adds text to the collect buffer, sending full chunks as 10013.
    void collectString(const char* text);
    void collectString(std::string_view text);
    // 10014 and the collected text; empties the buffer.
    void sendCollectedString();
    // A long array {a, b, c, d, e}, then name as a string.
    void sendDisplayData(zbllong a, const char* name, zbllong b, zbllong c, zbllong d, zbllong e);
    // A long array {a, b, c}.
    void sendPlotData(zbllong a, zbllong b, zbllong c);

    // ---- printed arrays ----
    // The array printers format into memory and hand the text to these:
    //
    // A printed numeric array: 10007, the text collected, then the last
    // chunk. (sendContent for ZblReal<double> prints with mdump into an
    // otxtstream and calls this.)
    void sendPrintedText(std::string_view printed);
    // A printed text array: 10007, then the text line by line (split at line
    // feeds): a non-empty line of any length is collected with "\r\n"
    // appended and an empty line adds nothing; then the last chunk.
    // (sendContent for ZblChar prints with ZblChar::mdump into an otxtstream
    // and calls this.)
    void sendPrintedLines(std::string_view printed);
    // A numeric array printed by the matrix printer (xprint.h) under name,
    // sent as sendPrintedText. The printer formats elements with the setting
    // outputformat itself; format is accepted for the callers and not read.
    void sendContent(const ZblReal<double>& a, const char* name, const char* format);
    // A text array printed by its own printer (xchar.h) under name, sent as
    // sendPrintedLines. format is not read.
    void sendContent(const ZblChar& a, const char* name, const char* format);

    // Bytes currently waiting in the collect buffer.
    std::size_t collectedLength() const { return collected_; }
    std::string_view collected() const { return std::string_view(buf_, collected_); }

  private:
    std::unique_ptr<SocketIO> io_;
    std::vector<std::function<void(ZJprotocol&)>> owed_;
    char buf_[kBufferSize] = {};
    std::size_t collected_ = 0;
};

// The process's protocol object; created and freed by the command loop.
extern ZJprotocol* protocol;

// Routes the core's text hook (zbl::SendString) to p->sendString, and places
// every diagnostic (diagnostic.h) after the protocol output sent before it:
// p's waiting bytes are written out first. A null p restores the defaults
// (text to standard error, diagnostics written as they come).
void InstallProtocolHooks(ZJprotocol* p);

// The start-up word by which a client asks for error marks.
inline constexpr const char kErrorMarksWord[] = "-errormarks";
// Error marks: before each error text goes to the client through p, the line
// "zorbelsrv: error <code> shown at <position>" goes to standard error, where
// position is p's count of un-stuffed output bytes before the text's 10007.
// A client that reads standard error can tell error texts from other output
// by it; the protocol itself carries no error flag. Only a client that asked
// gets them: one that never reads standard error would otherwise block the
// engine once the pipe is full. With them, each diagnostic line that starts
// a diagnostic is preceded by a mark of its place (diagnostic.h). A null p
// switches them off.
void InstallErrorMarks(ZJprotocol* p);

}  // namespace zbl
