// Byte transport of the client protocol.
//
// The client writes to the engine's standard input and the engine answers on
// its standard output. Every byte on the channel is stuffed so that line feed,
// carriage return and 0x1A never appear raw (the escape byte and its codes are
// in the wire table, wirecodes.h).
//
// Values are framed big-endian: a token or size is a 4-byte signed integer; a
// string is a size token and that many bytes (an empty string is not written
// at all); a typed array is a count token and that many elements.
//
// The descriptors are injectable so that tests can drive the transport over
// pipes; the engine uses 0 and 1. Output goes through a private duplicate of
// the output descriptor: while a loaded library runs, descriptor 1 is set
// aside to standard error (Z4StdoutAside), and the writer thread must not
// follow it there.
//
// Output is written out at the end of every write call unless batching is
// switched on (the engine does so for its channel). Batched, stuffed bytes wait in a buffer and go
// out in one write when the buffer fills, when flush() is called, before any read from the client
// (so nothing the client must see waits while the engine waits for input), when the transport is
// destroyed, and at the latest kFlushDelayMs after the oldest waiting byte was written (a helper
// thread sees to that, so a long computation does not hold back what was sent before it). The bytes
// on the wire are the same as without batching.
#pragma once

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>

#include "xstop.h"
#include "zbltypes.h"

namespace zbl {

class SocketIO {
  public:
    // Error states. A non-zero state is never reset: later writes write
    // nothing and later data reads return no data (tokens are still read).
    enum State : int {
        kOk = 0,
        kBadLength = 1,         // data read of <= 0 bytes, or above the size limit
        kNotEnoughMemory = 2,   // a typed-array read after the transport had failed
        kTransmissionError = 3  // a read or write on the descriptors failed
    };

    // What happens when the client closes its end of the channel.
    enum class EndOfInput {
        kExitProcess,  // close the input descriptor and exit(0), silently
        kReport        // reads fail (state 3) and atEnd() becomes true
    };

    // Default limit of one data block read from the client (256 MiB).
    static constexpr std::int64_t kDefaultMaxBlockBytes = std::int64_t{256} << 20;
    // Consecutive interrupted reads/writes tolerated before giving up.
    static constexpr int kMaxRetries = 1000;
    // Longest time written bytes wait in the buffer, in milliseconds.
    static constexpr int kFlushDelayMs = 20;

    explicit SocketIO(int inFd = 0, int outFd = 1);
    ~SocketIO();
    SocketIO(const SocketIO&) = delete;
    SocketIO& operator=(const SocketIO&) = delete;

    int state() const { return state_; }
    bool atEnd() const { return atEnd_; }
    int inputDescriptor() const { return inFd_; }
    // The descriptor written to: the private duplicate of the one given.
    int outputDescriptor() const { return outFd_; }

    void setEndOfInput(EndOfInput mode) { endMode_ = mode; }
    void setMaxBlockBytes(std::int64_t bytes) { maxBlockBytes_ = bytes; }
    std::int64_t maxBlockBytes() const { return maxBlockBytes_; }

    // Closes the input descriptor (end of the conversation). Idempotent.
    void closeDescriptor();

    // Switches batched output on or off (off: the default); switching it off
    // writes out what waits.
    void setBatching(bool on);
    // Writes out every byte waiting in the output buffer.
    void flush();
    // Write calls made on the output descriptor so far.
    std::uint64_t writeCalls() const { return writeCalls_; }
    // Un-stuffed bytes accepted for output so far: the position in the
    // stream, as the client counts it after un-stuffing, of the next byte.
    std::uint64_t bytesOut() const { return bytesOut_; }

    // Waits until the client has sent something (or closed its end) or
    // *stop is raised, and says which: true for input, false when *stop was
    // raised first. Meant for the engine's interrupt flag: SIGINT ends the
    // wait at once. Written output is flushed first.
    bool awaitInput(const InterruptFlag* stop);
    // Waits until the client has sent something (or closed its end). An
    // interrupt (*idle raised) seen while nothing has arrived is dropped: it
    // was meant for what ran before; one raised once the input is there is
    // kept for it. Written output is flushed first.
    void awaitCommand(InterruptFlag* idle);
    // Reads raw bytes until n un-stuffed bytes are delivered into dest. Never
    // reads a raw byte beyond the last byte delivered. Returns n; -1 for a null
    // destination, a negative n, or a failed read / end of input in kReport mode.
    zbllong readBytes(void* dest, zbllong n);

    // Reads and drops n un-stuffed bytes, a block at a time. False when the
    // input failed (state 3).
    bool skipBytes(std::int64_t n);
    // Reads and drops count frames of a size token and size elements of
    // elementBytes bytes each (typed arrays; strings with 1), in blocks,
    // never reading a byte past the last frame (FrameReader). A size above
    // the data block limit sets state 1 and stops; a size of 0 or less is a
    // frame without elements. False when the state is no longer ok.
    bool skipFrames(zbllong count, std::int64_t elementBytes);

    // A new block of n un-stuffed bytes, or null (n <= 0 or above the size
    // limit: state 1; earlier failure: no read at all).
    std::unique_ptr<unsigned char[]> readData(std::int64_t n);

    // Stuffs and writes n bytes; every byte has been written when it returns.
    // Returns the state afterwards.
    int writeData(const void* p, std::int64_t n);

    // One 4-byte big-endian value. Read whatever the state is; a failed read
    // sets state 3 and yields 0.
    zbllong readSize();
    zbllong readToken() { return readSize(); }
    int writeSize(zbllong v);
    int writeToken(zbllong v) { return writeSize(v); }

    // A string: n receives the size token; the result is a NUL-terminated
    // copy, cut at the first NUL byte received, or null.
    std::unique_ptr<char[]> readChar(zbllong& n);
    // A script text into text, cut at the first NUL byte received, with room
    // for one more character; the block is asked of the memory budget (its
    // script reserve included) first. 1 when read; 0 when the budget refused
    // it (its bytes are read and dropped, text is empty); -1 when nothing
    // arrived (as readChar).
    int readText(std::string& text);
    int writeChar(const char* s, zbllong n);
    // Writes a NUL-terminated text as a string; nothing (and 0) for "".
    int writeString(const char* s);

    // Typed arrays. A write sends the count and the elements; a read stores
    // the received count in n and returns the elements, or null (n is still
    // the count from the wire, so callers must use n, never their own idea).
    // A count of 0 or less gives null and leaves the state as it was: the
    // frame was read completely.
    int writeShort(const std::int16_t* p, zbllong n);
    int writeInt(const std::int32_t* p, zbllong n);
    int writeLong(const zbllong* p, zbllong n);
    int writeFloat(const float* p, zbllong n);
    int writeDouble(const double* p, zbllong n);
    std::unique_ptr<std::int16_t[]> readShort(zbllong& n);
    std::unique_ptr<std::int32_t[]> readInt(zbllong& n);
    std::unique_ptr<zbllong[]> readLong(zbllong& n);
    std::unique_ptr<float[]> readFloat(zbllong& n);
    std::unique_ptr<double[]> readDouble(zbllong& n);

    // Byte order of this host: 4 big-endian, 5 little-endian, 0 other.
    static int getEndian();

  private:
    friend class FrameReader;

    template <class T>
    int writeArray(const T* p, zbllong n);
    template <class T>
    std::unique_ptr<T[]> readArray(zbllong& n);

    // Stuffs n bytes into the write buffer, writing it out whenever it fills.
    // Called with outMutex_ held.
    void stuff(const unsigned char* src, std::size_t n);
    // Writes out the stuffed bytes held in the write buffer. Called with
    // outMutex_ held.
    void flushOut();
    // After bytes were stuffed: without batching, writes them out; with it,
    // wakes the helper thread (started on first use) when the buffer was
    // empty before. Called with outMutex_ held.
    void schedule(bool wasEmpty);
    // The helper thread: writes out bytes that have waited kFlushDelayMs.
    void delayedFlushes();
    // Handles end of input: exits or reports, per endMode_.
    void endOfInput();

    int inFd_;
    int outFd_;
    bool ownsOut_ = false;  // outFd_ is a duplicate of ours, closed at the end
    bool stdioOut_;         // the given output was standard output
    std::atomic<int> state_{kOk};
    bool atEnd_ = false;
    bool inClosed_ = false;
    EndOfInput endMode_ = EndOfInput::kExitProcess;
    std::int64_t maxBlockBytes_ = kDefaultMaxBlockBytes;
    std::unique_ptr<unsigned char[]> wbuf_;
    std::size_t wlen_ = 0;
    std::uint64_t writeCalls_ = 0;
    std::uint64_t bytesOut_ = 0;

    std::mutex outMutex_;              // guards the write buffer and the state
    std::condition_variable outWake_;  // the helper: bytes wait, or stop
    std::thread flusher_;
    bool batching_ = false;
    bool flusherIdle_ = false;  // the helper waits for bytes without a time limit
    bool stopFlusher_ = false;
};

// Reads a run of count frames, each a size token and size elements of
// elementBytes bytes (a dialog's answer of one number or one text per item),
// a block of raw input at a time instead of two reads per frame: each read
// asks for no more than the frames still owe (the elements left of the
// current frame and four bytes for every size not yet read), so it never
// takes a byte of what follows the last frame, and takes thousands of small
// frames at once. Bytes read but not yet handed out wait in the reader.
class FrameReader {
  public:
    // keepBytes: the most bytes of a frame's elements that next() hands out
    // (the rest is read and dropped). emptyIsBad: a size of 0 or less sets
    // state 1 and ends the run (a string's rule); otherwise such a frame has
    // no elements.
    FrameReader(SocketIO& io, zbllong count, std::int64_t elementBytes, std::int64_t keepBytes,
                bool emptyIsBad);

    // The next frame: its size from the wire and the first bytes of its
    // elements (valid until the next call). False after the last frame, or
    // when a read failed (state 3) or a size was refused (state 1): the
    // transport's state tells which.
    bool next(zbllong& size, std::string_view& kept);
    // Reads and drops the frames not yet handed out; a size of 0 or less is
    // a frame without elements here. False when the state is no longer ok.
    bool skipRest();
    // True while bytes read from the transport wait in the reader: the next
    // frame may need no input, so a wait for input must not come before it.
    bool buffered() const { return pos_ < len_; }

  private:
    // Reads the next block of at most owed bytes; false when the read failed.
    bool fill(std::int64_t owed);

    SocketIO& io_;
    std::int64_t elementBytes_;
    std::int64_t keepBytes_;
    bool emptyIsBad_;
    zbllong frames_;  // frames whose size is not read yet
    std::unique_ptr<unsigned char[]> block_;
    std::int64_t pos_ = 0;
    std::int64_t len_ = 0;
    std::string kept_;  // a kept part that spans blocks
};

}  // namespace zbl
