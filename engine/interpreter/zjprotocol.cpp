#include "zjprotocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "diagnostic.h"
#include "otxtstream.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xprint.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

ZJprotocol* protocol = nullptr;

ZJprotocol::ZJprotocol(int inFd, int outFd) : io_(new SocketIO(inFd, outFd)) {}

ZJprotocol::~ZJprotocol() = default;

void ZJprotocol::settleOwedAnswers() {
    std::vector<std::function<void(ZJprotocol&)>> owed;
    owed.swap(owed_);
    for (auto& rest : owed) rest(*this);
}

double ZJprotocol::getDoubleParameter() {
    zbllong n = 0;
    std::unique_ptr<double[]> v = io_->readDouble(n);
    if (!v) return std::numeric_limits<double>::quiet_NaN();
    if (n != 1) WriteDiagnostic("getDoubleParameter: got more than a single value\n");
    return v[0];
}

float ZJprotocol::getFloatParameter() {
    zbllong n = 0;
    std::unique_ptr<float[]> v = io_->readFloat(n);
    if (!v) return std::numeric_limits<float>::quiet_NaN();
    if (n != 1) WriteDiagnostic("getFloatParameter: got more than a single value\n");
    return v[0];
}

std::unique_ptr<char[]> ZJprotocol::readZorbelCommands() {
    zbllong n = 0;
    return io_->readChar(n);
}

std::unique_ptr<char[]> ZJprotocol::getStringParameter() {
    zbllong n = 0;
    return io_->readChar(n);
}

void ZJprotocol::sendStringParameter(const char* text) {
    io_->writeString(text);
}

std::string ZJprotocol::CommandWithText(zbllong code, std::string_view text) {
    std::string bytes;
    AppendToken(bytes, code);
    if (!text.empty()) {
        AppendToken(bytes, static_cast<zbllong>(text.size()));
        bytes.append(text);
    }
    return bytes;
}

void ZJprotocol::sendString(const char* text) {
    // Framed like every other text output: full chunks as 10013, the rest
    // after 10014. No size on the wire can then exceed kChunkMax, so none can
    // be taken for a command code (10000 and above).
    std::string_view rest = text != nullptr ? std::string_view(text) : std::string_view();
    io_->writeToken(zjcmd::kTextStart);
    while (rest.size() > kCollectMax) {
        io_->writeToken(zjcmd::kTextChunk);
        io_->writeChar(rest.data(), static_cast<zbllong>(kChunkMax));
        rest.remove_prefix(kChunkMax);
    }
    io_->writeToken(zjcmd::kTextLast);
    if (!rest.empty()) io_->writeChar(rest.data(), static_cast<zbllong>(rest.size()));
}

void ZJprotocol::collectString(const char* text) {
    if (text) collectString(std::string_view(text));
}

void ZJprotocol::collectString(std::string_view text) {
    const char* p = text.data();
    std::size_t len = text.size();
    // A text that fits behind what is collected is appended whole; otherwise
    // what is collected goes out first, and only a text longer than
    // kCollectMax is cut, into chunks of kChunkMax bytes.
    while (collected_ + len > kCollectMax) {
        if (collected_ > 0) {
            io_->writeToken(zjcmd::kTextChunk);
            io_->writeChar(buf_, static_cast<zbllong>(collected_));
            collected_ = 0;
        }
        const std::size_t k = std::min(len, kChunkMax);
        if (k > 0) std::memcpy(buf_, p, k);
        buf_[k] = '\0';
        collected_ = k;
        p += k;
        len -= k;
    }
    if (len > 0) std::memcpy(buf_ + collected_, p, len);
    collected_ += len;
    buf_[collected_] = '\0';
}

void ZJprotocol::sendCollectedString() {
    io_->writeToken(zjcmd::kTextLast);
    // Sent by its length: a collected NUL byte must not cut the chunk short
    // of what the chunk size promised. An empty chunk is not written at all.
    if (collected_ > 0) io_->writeChar(buf_, static_cast<zbllong>(collected_));
    collected_ = 0;
    buf_[0] = '\0';
}

void ZJprotocol::sendDisplayData(zbllong a, const char* name, zbllong b, zbllong c, zbllong d,
                                 zbllong e) {
    const zbllong v[5] = {a, b, c, d, e};
    io_->writeLong(v, 5);
    io_->writeString(name);
}

void ZJprotocol::sendPlotData(zbllong a, zbllong b, zbllong c) {
    const zbllong v[3] = {a, b, c};
    io_->writeLong(v, 3);
}

namespace {

// A byte of printed text sent costs a sixteenth of an element of a plain
// loop (a copy into the collect buffer, the transport's copy): the senders
// ask the interrupt once kStopBlock * kSentBytesPerUnit bytes went out.
constexpr std::size_t kSentBytesPerUnit = 16;
// The pieces of sendPrintedText: whole chunks, so that the chunks on the
// wire are those of one collectString of the whole text.
constexpr std::size_t kSentPiece =
    ZJprotocol::kChunkMax * (kStopBlock * kSentBytesPerUnit / ZJprotocol::kChunkMax);

// The interrupt's stop test for a sender; none while a change in place
// finishes (DeferInterrupt).
StopTest SenderStop() {
    return interruptDeferred == 0 ? InterruptStop() : StopTest();
}

// True when the printer of a value was stopped by the interrupt.
bool PrintInterrupted() {
    return globalError.isSet && globalError.code == kErrInterrupt;
}

}  // namespace

void ZJprotocol::sendPrintedText(std::string_view printed) {
    io_->writeToken(zjcmd::kTextStart);
    // An interrupt ends the text where it stands; the last chunk closes it.
    const StopTest stop = SenderStop();
    bool stopped = false;
    for (std::size_t at = 0; at < printed.size(); at += kSentPiece) {
        if (at > 0 && stop()) {
            stopped = true;
            break;
        }
        collectString(printed.substr(at, kSentPiece));
    }
    sendCollectedString();
    if (stopped) RecordInterrupt();
}

void ZJprotocol::sendPrintedLines(std::string_view printed) {
    io_->writeToken(zjcmd::kTextStart);
    // An interrupt ends the text after a line; the last chunk closes it.
    StopPacer pacer(SenderStop());
    bool stopped = false;
    std::size_t pos = 0;
    while (pos < printed.size()) {
        const std::size_t lf = printed.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? printed.size() : lf;
        const std::size_t len = end - pos;
        // A line of any length goes out whole, in as many chunks as it needs.
        if (len > 0) {
            collectString(printed.substr(pos, len));
            collectString(std::string_view("\r\n", 2));
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
        if (pacer.Ask(static_cast<std::int64_t>(1 + len / kSentBytesPerUnit))) {
            stopped = true;
            break;
        }
    }
    sendCollectedString();
    if (stopped) RecordInterrupt();
}

void ZJprotocol::sendContent(const ZblReal<double>& a, const char* name, const char*) {
    Zblostream printed(PrintRefusalNote(name));
    mdump(a, &printed, name, 1);
    if (printed.refused() || PrintInterrupted()) return;
    sendPrintedText(std::string_view(printed.ptr(), printed.len()));
}

void ZJprotocol::sendContent(const ZblChar& a, const char* name, const char*) {
    Zblostream printed(PrintRefusalNote(name));
    a.mdump("%s", &printed, name, 1);
    if (printed.refused() || PrintInterrupted()) return;
    sendPrintedLines(std::string_view(printed.ptr(), printed.len()));
}

namespace {

ZJprotocol* hookTarget = nullptr;
ZJprotocol* markTarget = nullptr;

void sendStringThroughProtocol(const char* text) {
    if (hookTarget) hookTarget->sendString(text);
}

// Before a diagnostic: what was sent goes out first, so that it is in its
// pipe before the diagnostic is in its own; the position marks it for a
// client that asked for marks. Text still being collected is not sent yet:
// it follows the diagnostic in the engine's order too.
DiagnosticPlace placeDiagnostic() {
    if (hookTarget == nullptr) return {};
    SocketIO& io = hookTarget->transport();
    io.flush();
    return {markTarget != nullptr, io.bytesOut()};
}

}  // namespace

void InstallProtocolHooks(ZJprotocol* p) {
    hookTarget = p;
    sendStringHook = p ? &sendStringThroughProtocol : nullptr;
    SetDiagnosticHook(p ? &placeDiagnostic : nullptr);
}

namespace {

void writeErrorMark(zbllong code) {
    if (markTarget == nullptr) return;
    char line[96];
    const int n = std::snprintf(
        line, sizeof line, "zorbelsrv: error %d shown at %llu\n", static_cast<int>(code),
        static_cast<unsigned long long>(markTarget->transport().bytesOut()));
    if (n > 0) WriteMarkLine(std::string_view(line, static_cast<std::size_t>(n)));
}

}  // namespace

void InstallErrorMarks(ZJprotocol* p) {
    markTarget = p;
    errorShownHook = p ? &writeErrorMark : nullptr;
}

}  // namespace zbl
