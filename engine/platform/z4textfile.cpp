/*
 * Delivers text-mode data along two paths that share one CR LF compaction. Whole texts are cut at
 * the end mark and compacted once in place. The reader does the same block by block: its character
 * and line calls copy out of the buffer and call fill when pos_ has reached end_. fill carries a
 * block's final CR into the next block, so a CR LF split between two blocks is still recognised.
 */
#include "z4textfile.h"

#include <algorithm>
#include <cstring>

#include "z4platform.h"

namespace zbl {

namespace {

constexpr char kEndOfData = 0x1A;

// Removes, in place, every CR that stands directly before an LF of the first
// n bytes. Works segment by segment between carriage returns, so a text
// without any CR costs one memchr.
std::size_t DropCrBeforeLf(char* d, std::size_t n) {
    const char* first = static_cast<const char*>(std::memchr(d, '\r', n));
    if (first == nullptr) return n;
    std::size_t w = static_cast<std::size_t>(first - d);
    std::size_t r = w;
    while (r < n) {  // d[r] is a CR
        // The CR is skipped only when an LF follows it. For "\r\r\n" the first round keeps the CR
        // at 0, the second starts at 2 and moves just the LF, which leaves "\r\n" and returns 2.
        const std::size_t segStart = (r + 1 < n && d[r + 1] == '\n') ? r + 1 : r;
        const char* next = static_cast<const char*>(std::memchr(d + r + 1, '\r', n - r - 1));
        const std::size_t segEnd = next ? static_cast<std::size_t>(next - d) : n;
        // The ranges may overlap, hence memmove; w never passes segStart, so no byte still to be
        // read is overwritten.
        std::memmove(d + w, d + segStart, segEnd - segStart);
        w += segEnd - segStart;
        r = segEnd;
    }
    return w;
}

}  // namespace

std::size_t z4textdecode(char* data, std::size_t n) {
    if (data == nullptr) return 0;
    if (const void* z = std::memchr(data, kEndOfData, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(z) - data);
    }
    return DropCrBeforeLf(data, n);
}

Z4TextReader::~Z4TextReader() {
    close();
}

bool Z4TextReader::open(const char* path) {
    close();
    if (path == nullptr) return false;
    file_ = z4fopen(path, "rb");
    owned_ = file_ != nullptr;
    return file_ != nullptr;
}

void Z4TextReader::close() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    owned_ = false;
    pos_ = end_ = 0;
    carryCR_ = done_ = error_ = false;
}

bool Z4TextReader::fill() {
    pos_ = end_ = 0;
    if (done_ || file_ == nullptr) return false;
    if (!buf_) buf_.reset(new char[kBlockSize]);
    char* b = buf_.get();

    // A CR that ended the previous block is decided now, with its successor.
    std::size_t start = 0;
    if (carryCR_) {
        b[0] = '\r';
        start = 1;
        carryCR_ = false;
    }
    const std::size_t want = kBlockSize - start;
    const std::size_t got = std::fread(b + start, 1, want, file_);
    // fread returns less than asked only at the end of the file or on an error, so a short count
    // settles that no further block is read.
    if (got < want) {
        done_ = true;
        if (std::ferror(file_)) error_ = true;
    }
    std::size_t total = start + got;
    if (const void* z = std::memchr(b + start, kEndOfData, got)) {
        total = static_cast<std::size_t>(static_cast<const char*>(z) - b);
        done_ = true;
    }
    // More data follows only when the block was read in full (total is
    // kBlockSize then), so a CR at its end must wait for the next byte.
    if (!done_ && b[total - 1] == '\r') {
        carryCR_ = true;
        --total;
    }
    // A full block cannot shrink to nothing, because every dropped CR leaves its LF behind. An
    // empty result therefore means the data has ended, and callers may stop at the first false.
    end_ = DropCrBeforeLf(b, total);
    return end_ > 0;
}

int Z4TextReader::getc() {
    if (pos_ == end_ && !fill()) return EOF;
    return static_cast<unsigned char>(buf_[pos_++]);
}

char* Z4TextReader::gets(char* buf, int size) {
    if (buf == nullptr || size < 1) return nullptr;
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t n = 0;
    while (n < room) {
        if (pos_ == end_ && !fill()) break;
        // A line may span blocks, so each round takes what the buffer holds, bounded by the room
        // left: size 4 on "abcdef" gives "abc" and leaves "def" for the next call.
        const std::size_t avail = std::min(end_ - pos_, room - n);
        const char* src = buf_.get() + pos_;
        const char* nl = static_cast<const char*>(std::memchr(src, '\n', avail));
        const std::size_t take = nl ? static_cast<std::size_t>(nl - src) + 1 : avail;
        std::memcpy(buf + n, src, take);
        n += take;
        pos_ += take;
        if (nl) break;
    }
    if (n == 0 && room > 0) return nullptr;
    buf[n] = '\0';
    return buf;
}

bool Z4TextReader::getline(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) return any;
        // Set before the search for the LF, so an empty line still counts as a line: "a\n\n" gives
        // "a", then "", then false.
        any = true;
        const char* src = buf_.get() + pos_;
        const std::size_t avail = end_ - pos_;
        const char* nl = static_cast<const char*>(std::memchr(src, '\n', avail));
        if (nl) {
            const std::size_t take = static_cast<std::size_t>(nl - src);
            line.append(src, take);
            pos_ += take + 1;
            return true;
        }
        line.append(src, avail);
        pos_ = end_;
    }
}

bool Z4TextReader::eof() {
    return pos_ == end_ && !fill();
}

bool z4textread(std::FILE* file, std::string& out) {
    out.clear();
    if (file == nullptr) return false;
    constexpr std::size_t kChunk = Z4TextReader::kBlockSize;
    std::size_t len = 0;
    bool ok = true;
    for (;;) {
        out.resize(len + kChunk);
        char* dst = out.data() + len;
        const std::size_t got = std::fread(dst, 1, kChunk, file);
        if (const void* z = std::memchr(dst, kEndOfData, got)) {
            len += static_cast<std::size_t>(static_cast<const char*>(z) - dst);
            break;
        }
        len += got;
        if (got < kChunk) {
            ok = !std::ferror(file);
            break;
        }
    }
    // Translating only after the whole text is gathered means a CR LF split between two chunks
    // needs no carry. The resize also cuts off the unused rest of the last chunk.
    out.resize(DropCrBeforeLf(out.data(), len));
    return ok;
}

bool z4textreadfile(const char* path, std::string& out) {
    out.clear();
    if (path == nullptr) return false;
    std::FILE* f = z4fopen(path, "rb");
    if (f == nullptr) return false;
    const bool ok = z4textread(f, out);
    std::fclose(f);
    return ok;
}

}  // namespace zbl
