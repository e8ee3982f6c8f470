#include "socketio.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "membudget.h"
#include "xthreads.h"
#include "wirecodes.h"

namespace zbl {

namespace {

// Size of the write buffer; it is written out as soon as it holds more than
// kWriteLimit bytes, so pieces on the wire are 8191 or 8192 bytes long.
constexpr std::size_t kWriteBufferSize = 8192;
constexpr std::size_t kWriteLimit = 8190;

// Raw bytes read per read call at most (never more than are still missing).
constexpr std::size_t kScratchSize = 8192;

// The 4-byte big-endian value at b (a size or token on the wire).
std::uint32_t BigEndian32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

// Un-stuffed bytes dropped per read of skipBytes and skipFrames at most.
constexpr std::int64_t kSkipBlock = 65536;

using namespace zblwire::stuffing;

// StuffCode of every byte, for the per-byte loop of SocketIO::stuff.
constexpr auto kStuffCodes = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = StuffCode(static_cast<unsigned char>(b));
    return t;
}();

// True when one of the eight bytes of w equals b (a byte of w ^ b*0x01..01
// is zero exactly where w holds b).
constexpr bool HasByte(std::uint64_t w, unsigned char b) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// True when one of the eight bytes of w travels stuffed.
constexpr bool HasStuffedByte(std::uint64_t w) {
    return HasByte(w, kEscape) || HasByte(w, kLineFeed) || HasByte(w, kReturn) ||
           HasByte(w, kSubstitute);
}

// Reverses the bytes of n elements of the given size in place.
void swapElements(unsigned char* p, std::size_t n, std::size_t size) {
    if (size < 2) return;
    for (std::size_t i = 0; i < n; ++i, p += size) std::reverse(p, p + size);
}

// The unsigned word of an element's width.
template <std::size_t N>
using WordOf = std::conditional_t<
    N == 2, std::uint16_t,
    std::conditional_t<N == 4, std::uint32_t, std::conditional_t<N == 8, std::uint64_t, void>>>;

// n elements of width W from src to dst with their bytes reversed: one
// load, swap and store per element.
template <class W>
void CopyReversed(const unsigned char* src, unsigned char* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        W w;
        std::memcpy(&w, src + i * sizeof(W), sizeof(W));
        if constexpr (sizeof(W) == 2) w = __builtin_bswap16(w);
        if constexpr (sizeof(W) == 4) w = __builtin_bswap32(w);
        if constexpr (sizeof(W) == 8) w = __builtin_bswap64(w);
        std::memcpy(dst + i * sizeof(W), &w, sizeof(W));
    }
}

#if defined(__SSE2__)
// The places of the bytes among sixteen that travel stuffed, one bit each
// (bit k for byte k), and those sixteen copied to dst whatever they hold.
unsigned StuffedOfSixteen(const unsigned char* src, unsigned char* dst) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    const auto is = [v](unsigned char b) {
        return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
    };
    const __m128i hit = _mm_or_si128(_mm_or_si128(is(kEscape), is(kLineFeed)),
                                     _mm_or_si128(is(kReturn), is(kSubstitute)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Copies the plain bytes at the start of src[0, n) to dst (which has room
// for n bytes), sixteen or eight at a time, and returns their count: up to
// the first stuffed byte, or to where fewer than eight are left.
std::size_t CopyPlainRun(const unsigned char* src, std::size_t n, unsigned char* dst) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16) {
        const unsigned stuffed = StuffedOfSixteen(src + i, dst + i);
        if (stuffed != 0) return i + static_cast<std::size_t>(__builtin_ctz(stuffed));
    }
#endif
    for (; n - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, src + i, 8);
        if (HasStuffedByte(w)) return i;
        std::memcpy(dst + i, &w, 8);
    }
    return i;
}

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Waits until the descriptor is ready for the given poll events (used when a
// non-blocking descriptor reports EAGAIN, so that the retry does not spin).
void waitReady(int fd, short events) {
    pollfd pfd{fd, events, 0};
    while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

SocketIO::SocketIO(int inFd, int outFd)
    : inFd_(inFd), outFd_(outFd), stdioOut_(outFd == STDOUT_FILENO) {
    const int copy = outFd >= 0 ? fcntl(outFd, F_DUPFD_CLOEXEC, 3) : -1;
    if (copy >= 0) {
        outFd_ = copy;
        ownsOut_ = true;
    }
}

SocketIO::~SocketIO() {
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (state_ == kOk && wlen_ > 0) flushOut();
        stopFlusher_ = true;
    }
    outWake_.notify_all();
    if (flusher_.joinable()) flusher_.join();
    if (ownsOut_) close(outFd_);
}

void SocketIO::flush() {
    std::lock_guard<std::mutex> lock(outMutex_);
    if (state_ == kOk && wlen_ > 0) flushOut();
}

void SocketIO::setBatching(bool on) {
    std::lock_guard<std::mutex> lock(outMutex_);
    batching_ = on;
    if (!on && state_ == kOk && wlen_ > 0) flushOut();
}

void SocketIO::schedule(bool wasEmpty) {
    if (!batching_) {
        if (state_ == kOk && wlen_ > 0) flushOut();
        return;
    }
    if (!wasEmpty || wlen_ == 0) return;
    if (!flusher_.joinable()) {
        flusher_ = ThreadWithoutInterrupt([this] { delayedFlushes(); });
        return;
    }
    if (flusherIdle_) outWake_.notify_one();
}

void SocketIO::delayedFlushes() {
    std::unique_lock<std::mutex> lock(outMutex_);
    while (!stopFlusher_) {
        if (wlen_ == 0 || state_ != kOk) {
            flusherIdle_ = true;
            outWake_.wait(lock);
            flusherIdle_ = false;
            continue;
        }
        // Bytes wait: give the engine the delay to add more, then write out
        // whatever is still there.
        outWake_.wait_for(lock, std::chrono::milliseconds(kFlushDelayMs));
        if (!stopFlusher_ && state_ == kOk && wlen_ > 0) flushOut();
    }
}

void SocketIO::closeDescriptor() {
    if (inClosed_) return;
    inClosed_ = true;
    close(inFd_);
}

void SocketIO::endOfInput() {
    atEnd_ = true;
    if (endMode_ == EndOfInput::kExitProcess) {
        // The client has gone: the conversation is over.
        closeDescriptor();
        std::exit(0);
    }
}

int SocketIO::getEndian() {
    const zbllong probe = 16909060;  // 0x01020304
    unsigned char b[4];
    std::memcpy(b, &probe, 4);
    if (b[0] == 1 && b[1] == 2 && b[2] == 3 && b[3] == 4) return 4;
    if (b[0] == 4 && b[1] == 3 && b[2] == 2 && b[3] == 1) return 5;
    return 0;
}

namespace {

// Waits until fd has input (or is closed) and returns true, or until
// awake() returns false, and returns false. awake() is called before each
// wait and after each wake-up without input. SIGINT is held back between
// awake() and the wait, and let in by ppoll alone, so that it cannot slip in
// between and leave the wait running. A signal taken by another thread of
// the process does not end ppoll: the timeout bounds how late the flag is
// seen then.
template <class Awake>
bool WaitForInput(int fd, Awake awake) {
    sigset_t interrupt;
    sigset_t old;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &old);
    sigset_t open = old;
    sigdelset(&open, SIGINT);
    constexpr timespec kLongest{0, 250'000'000};
    bool input = true;
    for (;;) {
        if (!awake()) {
            input = false;
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ppoll(&pfd, 1, &kLongest, &open);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return input;
}

}  // namespace

bool SocketIO::awaitInput(const InterruptFlag* stop) {
    if (atEnd_ || inClosed_) return true;
    flush();
    const auto raised = [stop] {
        return stop != nullptr && stop->load(std::memory_order_relaxed) != 0;
    };
    bool input = WaitForInput(inFd_, [&] { return !raised(); });
    // An interrupt that came with the input (held back by the mask until the
    // wait let it in) goes before it: the client sends it first.
    if (raised()) input = false;
    return input;
}

void SocketIO::awaitCommand(InterruptFlag* idle) {
    if (atEnd_ || inClosed_) return;
    flush();
    // An interrupt that arrives before the next command is read belongs to
    // no statement: it is dropped, also when the command is there already
    // (the signal may have been sent before it; the engine cannot tell).
    const auto dropIdle = [&] {
        idle->store(0, std::memory_order_relaxed);
        return true;
    };
    WaitForInput(inFd_, dropIdle);
    dropIdle();
}

zbllong SocketIO::readBytes(void* dest, zbllong n) {
    if (dest == nullptr || n < 0) return -1;
    if (atEnd_ || inClosed_) return -1;
    // What was written must reach the client before the engine waits for it.
    flush();
    unsigned char* out = static_cast<unsigned char*>(dest);
    unsigned char raw[kScratchSize];
    std::size_t delivered = 0;
    const std::size_t want = static_cast<std::size_t>(n);
    bool pending = false;  // an escape byte ended the previous read
    int failures = 0;
    while (delivered < want) {
        const std::size_t ask = std::min(want - delivered, kScratchSize);
        const ssize_t got = read(inFd_, raw, ask);
        if (got < 0) {
            // Only an interrupted or not-yet-ready read is worth another try;
            // anything else means the channel is dead.
            const int err = errno;
            if ((err == EINTR || err == EAGAIN || err == EWOULDBLOCK) && ++failures < kMaxRetries) {
                if (err != EINTR) waitReady(inFd_, POLLIN);
                continue;
            }
            endOfInput();
            return -1;
        }
        if (got == 0) {
            endOfInput();
            return -1;
        }
        failures = 0;
        const unsigned char* p = raw;
        const unsigned char* end = raw + got;
        if (pending) {
            const int d = UnstuffCode(*p++);
            if (d >= 0) out[delivered++] = static_cast<unsigned char>(d);
            pending = false;
        }
        while (p < end) {
            // Copy the run of plain bytes up to the next escape at once.
            const unsigned char* esc =
                static_cast<const unsigned char*>(std::memchr(p, kEscape, end - p));
            const unsigned char* runEnd = esc ? esc : end;
            const std::size_t run = static_cast<std::size_t>(runEnd - p);
            std::memcpy(out + delivered, p, run);
            delivered += run;
            p = runEnd;
            if (!esc) break;
            if (p + 1 == end) {
                pending = true;
                break;
            }
            const int d = UnstuffCode(p[1]);
            if (d >= 0) out[delivered++] = static_cast<unsigned char>(d);
            p += 2;
        }
    }
    return n;
}

std::unique_ptr<unsigned char[]> SocketIO::readData(std::int64_t n) {
    if (n <= 0 || n > maxBlockBytes_ || n > INT32_MAX) {
        state_ = kBadLength;
        return nullptr;
    }
    if (state_ != kOk) return nullptr;
    std::unique_ptr<unsigned char[]> block(new unsigned char[static_cast<std::size_t>(n)]);
    if (readBytes(block.get(), static_cast<zbllong>(n)) < 0) {
        state_ = kTransmissionError;
        return nullptr;
    }
    return block;
}

bool SocketIO::skipBytes(std::int64_t n) {
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[kSkipBlock]);
    while (n > 0) {
        const std::int64_t take = std::min<std::int64_t>(n, kSkipBlock);
        if (readBytes(scratch.get(), static_cast<zbllong>(take)) < 0) {
            state_ = kTransmissionError;
            return false;
        }
        n -= take;
    }
    return true;
}

bool SocketIO::skipFrames(zbllong count, std::int64_t elementBytes) {
    return FrameReader(*this, count, elementBytes, 0, false).skipRest();
}

void SocketIO::flushOut() {
    // Text that other code wrote to the stdio stream must not overtake or
    // interleave with protocol bytes.
    if (stdioOut_) std::fflush(stdout);
    std::size_t done = 0;
    int failures = 0;
    while (done < wlen_) {
        ++writeCalls_;
        const ssize_t w = write(outFd_, wbuf_.get() + done, wlen_ - done);
        if (w < 0) {
            const int err = errno;
            if ((err == EINTR || err == EAGAIN || err == EWOULDBLOCK) && ++failures < kMaxRetries) {
                if (err != EINTR) waitReady(outFd_, POLLOUT);
                continue;
            }
            state_ = kTransmissionError;
            wlen_ = 0;
            return;
        }
        failures = 0;
        done += static_cast<std::size_t>(w);
    }
    wlen_ = 0;
}

void SocketIO::stuff(const unsigned char* src, std::size_t n) {
    if (!wbuf_) wbuf_.reset(new unsigned char[kWriteBufferSize]());
    bytesOut_ += n;
    unsigned char* buf = wbuf_.get();
    // The fill in a local, so that the stores of the bytes do not make the
    // compiler reload it for every byte.
    std::size_t len = wlen_;
    std::size_t i = 0;
    while (i < n) {
        // A byte adds one or two to the buffer: this many bytes cannot take
        // it past kWriteLimit, so they need no test for a full buffer.
        const std::size_t safe = std::min(n - i, (kWriteLimit - std::min(len, kWriteLimit)) / 2);
        const std::size_t end = i + safe;
        while (i < end) {
            const std::size_t plain = CopyPlainRun(src + i, end - i, buf + len);
            len += plain;
            i += plain;
            if (i == end) break;
            const unsigned char b = src[i++];
            const unsigned char code = kStuffCodes[b];
            buf[len] = code != 0 ? kEscape : b;
            buf[len + 1] = code;
            len += code != 0 ? 2 : 1;
        }
        if (i == n) break;
        const unsigned char b = src[i++];
        if (const unsigned char code = StuffCode(b); code != 0) {
            buf[len++] = kEscape;
            buf[len++] = code;
        } else {
            buf[len++] = b;
        }
        if (len > kWriteLimit) {
            wlen_ = len;
            flushOut();
            len = wlen_;
            if (state_ != kOk) return;
        }
    }
    wlen_ = len;
}

int SocketIO::writeData(const void* p, std::int64_t n) {
    if (n <= 0 || p == nullptr || state_ != kOk) return state_;
    std::lock_guard<std::mutex> lock(outMutex_);
    const bool wasEmpty = wlen_ == 0;
    stuff(static_cast<const unsigned char*>(p), static_cast<std::size_t>(n));
    schedule(wasEmpty);
    return state_;
}

zbllong SocketIO::readSize() {
    unsigned char b[4];
    if (readBytes(b, 4) < 0) {
        state_ = kTransmissionError;
        return 0;
    }
    return static_cast<zbllong>(BigEndian32(b));
}

int SocketIO::writeSize(zbllong v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u >> 24),
                                static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    return writeData(b, 4);
}

std::unique_ptr<char[]> SocketIO::readChar(zbllong& n) {
    n = readSize();
    std::unique_ptr<unsigned char[]> block = readData(n);
    if (!block) return nullptr;
    const std::size_t len = static_cast<std::size_t>(n);
    std::unique_ptr<char[]> copy(new char[len + 1]());
    const void* nul = std::memchr(block.get(), 0, len);
    const std::size_t keep =
        nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - block.get()) : len;
    std::memcpy(copy.get(), block.get(), keep);
    return copy;
}

int SocketIO::readText(std::string& text) {
    text.clear();
    const zbllong n = readSize();
    if (n <= 0 || n > maxBlockBytes_ || n > INT32_MAX) {
        state_ = kBadLength;
        return -1;
    }
    if (state_ != kOk) return -1;
    const auto len = static_cast<std::size_t>(n);
    if (!ScriptBlockFitsBudget(len + 2)) {
        // Read past the text in pieces, so that the stream stays in step.
        char piece[16384];
        for (std::size_t left = len; left > 0;) {
            const std::size_t k = std::min(left, sizeof piece);
            if (readBytes(piece, static_cast<zbllong>(k)) < 0) {
                state_ = kTransmissionError;
                return -1;
            }
            left -= k;
        }
        return 0;
    }
    text.reserve(len + 1);
    text.resize(len);
    if (readBytes(text.data(), n) < 0) {
        state_ = kTransmissionError;
        text.clear();
        return -1;
    }
    text.resize(std::strlen(text.c_str()));
    return 1;
}

int SocketIO::writeChar(const char* s, zbllong n) {
    if (writeSize(n) != kOk) return state_;
    return writeData(s, n);
}

int SocketIO::writeString(const char* s) {
    if (s == nullptr) return 0;
    const std::size_t len = std::strlen(s);
    if (len == 0) return 0;
    if (len > static_cast<std::size_t>(INT32_MAX)) {
        // Not representable in a size token: refuse rather than truncate.
        state_ = kBadLength;
        return state_;
    }
    return writeChar(s, static_cast<zbllong>(len));
}

template <class T>
int SocketIO::writeArray(const T* p, zbllong n) {
    if (writeSize(n) != kOk) return state_;
    if (n <= 0 || p == nullptr) return state_;
    if constexpr (kHostBigEndian) {
        return writeData(p, std::int64_t{n} * static_cast<std::int64_t>(sizeof(T)));
    } else {
        // Convert a block at a time to wire order and stuff it.
        constexpr std::size_t kBlock = 1024;
        unsigned char tmp[kBlock * sizeof(T)];
        std::lock_guard<std::mutex> lock(outMutex_);
        const bool wasEmpty = wlen_ == 0;
        std::size_t left = static_cast<std::size_t>(n);
        const unsigned char* src = reinterpret_cast<const unsigned char*>(p);
        while (left > 0 && state_ == kOk) {
            const std::size_t k = std::min(left, kBlock);
            if constexpr (std::is_void_v<WordOf<sizeof(T)>>) {
                std::memcpy(tmp, src, k * sizeof(T));
                swapElements(tmp, k, sizeof(T));
            } else {
                CopyReversed<WordOf<sizeof(T)>>(src, tmp, k);
            }
            stuff(tmp, k * sizeof(T));
            src += k * sizeof(T);
            left -= k;
        }
        schedule(wasEmpty);
        return state_;
    }
}

template <class T>
std::unique_ptr<T[]> SocketIO::readArray(zbllong& n) {
    n = readSize();
    const std::int64_t bytes = std::int64_t{n} * static_cast<std::int64_t>(sizeof(T));
    if (n > 0 && (bytes > maxBlockBytes_ || bytes > INT32_MAX)) {
        // A count the engine will not allocate for: a protocol error.
        state_ = kBadLength;
        return nullptr;
    }
    if (state_ != kOk) {
        // The transport had failed already: nothing is read.
        state_ = kNotEnoughMemory;
        return nullptr;
    }
    // A count of 0 or less is a complete frame without elements: the stream
    // is still in step, so the transport stays usable.
    if (n <= 0) return nullptr;
    std::unique_ptr<T[]> arr(new T[static_cast<std::size_t>(n)]());
    if (readBytes(arr.get(), static_cast<zbllong>(bytes)) < 0) {
        state_ = kNotEnoughMemory;
        return nullptr;
    }
    if constexpr (!kHostBigEndian) {
        swapElements(reinterpret_cast<unsigned char*>(arr.get()), static_cast<std::size_t>(n),
                     sizeof(T));
    }
    return arr;
}

int SocketIO::writeShort(const std::int16_t* p, zbllong n) {
    return writeArray(p, n);
}
int SocketIO::writeInt(const std::int32_t* p, zbllong n) {
    return writeArray(p, n);
}
int SocketIO::writeLong(const zbllong* p, zbllong n) {
    return writeArray(p, n);
}
int SocketIO::writeFloat(const float* p, zbllong n) {
    return writeArray(p, n);
}
int SocketIO::writeDouble(const double* p, zbllong n) {
    return writeArray(p, n);
}

std::unique_ptr<std::int16_t[]> SocketIO::readShort(zbllong& n) {
    return readArray<std::int16_t>(n);
}
std::unique_ptr<std::int32_t[]> SocketIO::readInt(zbllong& n) {
    return readArray<std::int32_t>(n);
}
std::unique_ptr<zbllong[]> SocketIO::readLong(zbllong& n) {
    return readArray<zbllong>(n);
}
std::unique_ptr<float[]> SocketIO::readFloat(zbllong& n) {
    return readArray<float>(n);
}
std::unique_ptr<double[]> SocketIO::readDouble(zbllong& n) {
    return readArray<double>(n);
}

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "wire sizes of float and double");

FrameReader::FrameReader(SocketIO& io, zbllong count, std::int64_t elementBytes,
                         std::int64_t keepBytes, bool emptyIsBad)
    : io_(io),
      elementBytes_(elementBytes),
      keepBytes_(keepBytes),
      emptyIsBad_(emptyIsBad),
      frames_(std::max<zbllong>(count, 0)) {}

bool FrameReader::fill(std::int64_t owed) {
    if (!block_) block_.reset(new unsigned char[kSkipBlock]);
    const std::int64_t take = std::min(owed, kSkipBlock);
    pos_ = 0;
    len_ = 0;
    if (io_.readBytes(block_.get(), static_cast<zbllong>(take)) < 0) {
        io_.state_ = SocketIO::kTransmissionError;
        return false;
    }
    len_ = take;
    return true;
}

bool FrameReader::next(zbllong& size, std::string_view& kept) {
    if (frames_ == 0 || io_.state_ != SocketIO::kOk) return false;
    unsigned char head[4];
    for (int have = 0; have < 4; ++have) {
        if (pos_ == len_ && !fill(std::int64_t{4} * frames_ - have)) return false;
        head[have] = block_[pos_++];
    }
    --frames_;
    size = static_cast<zbllong>(BigEndian32(head));
    const std::int64_t bytes = size > 0 ? std::int64_t{size} * elementBytes_ : 0;
    if ((size <= 0 && emptyIsBad_) || bytes > io_.maxBlockBytes_ || bytes > INT32_MAX) {
        io_.state_ = SocketIO::kBadLength;
        return false;
    }
    const std::int64_t keep = std::min(bytes, keepBytes_);
    kept = {};
    kept_.clear();
    for (std::int64_t left = bytes; left > 0;) {
        if (pos_ == len_) {
            // The block is about to be overwritten: a kept part that lies in
            // it moves to kept_ first.
            if (kept_.empty()) kept_.assign(kept);
            if (!fill(left + std::int64_t{4} * frames_)) return false;
        }
        const std::int64_t d = std::min(left, len_ - pos_);
        const auto* at = reinterpret_cast<const char*>(block_.get() + pos_);
        const std::int64_t done = bytes - left;
        if (done < keep) {
            const auto part = static_cast<std::size_t>(std::min(d, keep - done));
            // The whole kept part in this block: handed out where it lies.
            if (done == 0 && static_cast<std::int64_t>(part) == keep)
                kept = std::string_view(at, part);
            else
                kept_.append(at, part);
        }
        pos_ += d;
        left -= d;
    }
    if (!kept_.empty()) kept = kept_;
    return true;
}

bool FrameReader::skipRest() {
    emptyIsBad_ = false;
    keepBytes_ = 0;
    zbllong size = 0;
    std::string_view kept;
    while (next(size, kept)) {
    }
    return io_.state_ == SocketIO::kOk;
}

}  // namespace zbl
