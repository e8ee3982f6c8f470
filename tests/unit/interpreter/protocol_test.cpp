// Byte transport and protocol command layer, driven over pipes.
//
// The expected wire bytes are built here from the stuffing table and the
// big-endian framing rules, independently of the code under test.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "socketio.h"
#include "zblhooks.h"
#include "zjprotocol.h"

#include "../common/read_deadline.h"
#include "../common/wire_reference.h"

namespace {

using zbl::zbllong;
using zbl::ZJprotocol;
using zbltest::wire::Be32;
using zbltest::wire::Bytes;
using zbltest::wire::Stuff;
using zbltest::wire::Wire;

// ---- pipe fixture ----

// The transport under test reads from in[0] and writes to out[1]; the test
// feeds in[1] and reads out[0]. Both pipes are non-blocking on the test side.
class PipeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(in_), 0);
        ASSERT_EQ(pipe(out_), 0);
        // Room for the largest test message without a reader on the other end.
        fcntl(out_[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(in_[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(out_[0], F_SETFL, O_NONBLOCK);
        io_ = std::make_unique<zbl::SocketIO>(in_[0], out_[1]);
        io_->setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
    }
    void TearDown() override {
        io_.reset();
        for (int fd : {in_[0], in_[1], out_[0], out_[1]})
            if (fd >= 0) close(fd);
    }
    void Feed(const Bytes& b) {
        ASSERT_EQ(write(in_[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    void EndInput() {
        close(in_[1]);
        in_[1] = -1;
    }
    // Everything written to the output so far.
    Bytes Written() {
        Bytes all;
        char buf[65536];
        ssize_t n;
        while ((n = read(out_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
    int Pending() {
        int n = 0;
        ioctl(in_[0], FIONREAD, &n);
        return n;
    }
    // Feeds the pieces so that each read of the transport sees at most one
    // piece: the next piece is written only once the previous one has been
    // consumed completely.
    std::thread FeedInPieces(std::vector<Bytes> pieces) {
        return std::thread([this, pieces = std::move(pieces)] {
            for (const Bytes& p : pieces) {
                Feed(p);
                while (Pending() > 0) std::this_thread::yield();
            }
        });
    }

    zbltest::ReadDeadline deadline_;
    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    std::unique_ptr<zbl::SocketIO> io_;
};

Bytes AllByteValues() {
    Bytes b(256, '\0');
    for (int i = 0; i < 256; ++i) b[i] = static_cast<char>(i);
    return b;
}

// ---- SocketIO ----

class SocketIO : public PipeFixture {};
using Transport = zbl::SocketIO;

TEST_F(SocketIO, StuffsAllByteValuesAndReadsThemBack) {
    const Bytes raw = AllByteValues();
    EXPECT_EQ(io_->writeData(raw.data(), 256), 0);
    const Bytes wire = Written();
    EXPECT_EQ(wire, Stuff(raw));
    EXPECT_EQ(wire.size(), 260u);
    for (char forbidden : {'\x0A', '\x0D', '\x1A'}) EXPECT_EQ(wire.find(forbidden), Bytes::npos);

    Feed(wire);
    Bytes back(256, '\0');
    EXPECT_EQ(io_->readBytes(back.data(), 256), 256);
    EXPECT_EQ(back, raw);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(SocketIO, ReadSplitAtEveryPosition) {
    const Bytes raw = AllByteValues() + "\xC8\x0A tail";
    const Bytes wire = Stuff(raw);
    for (std::size_t k = 0; k <= wire.size(); ++k) {
        std::thread feeder = FeedInPieces({wire.substr(0, k), wire.substr(k)});
        Bytes back(raw.size(), '\0');
        EXPECT_EQ(io_->readBytes(back.data(), static_cast<zbllong>(raw.size())),
                  static_cast<zbllong>(raw.size()));
        feeder.join();
        ASSERT_EQ(back, raw) << "split at " << k;
    }
    // One raw byte per read: every escape is split from its code.
    std::vector<Bytes> single;
    for (char c : wire) single.emplace_back(1, c);
    std::thread feeder = FeedInPieces(single);
    Bytes back(raw.size(), '\0');
    io_->readBytes(back.data(), static_cast<zbllong>(raw.size()));
    feeder.join();
    EXPECT_EQ(back, raw);
    EXPECT_EQ(io_->state(), 0);
}

TEST_F(SocketIO, ReadsNoRawByteBeyondWhatItDelivers) {
    // Two tokens whose bytes are all stuffed, then a string: reading the
    // first token must leave the rest of the message in the pipe.
    const Bytes wire = Stuff(Be32(0x0A0D1AC8) + Be32(0xC8C8C8C8)) + Stuff(Be32(2) + "ok");
    Feed(wire);
    EXPECT_EQ(io_->readToken(), static_cast<zbllong>(0x0A0D1AC8));
    EXPECT_EQ(Pending(), static_cast<int>(wire.size() - 8));
    EXPECT_EQ(io_->readToken(), static_cast<zbllong>(0xC8C8C8C8));
    zbllong n = 0;
    auto s = io_->readChar(n);
    ASSERT_TRUE(s);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(s.get(), "ok");
    EXPECT_EQ(Pending(), 0);
}

TEST_F(SocketIO, UndefinedEscapeDeliversNothing) {
    Feed(
        "\xC8\x20"
        "AB\xC8\x41"
        "C");
    Bytes back(3, '\0');
    EXPECT_EQ(io_->readBytes(back.data(), 3), 3);
    EXPECT_EQ(back, "ABC");
}

TEST_F(SocketIO, TokenEncoding) {
    struct Case {
        zbllong value;
        Bytes bigEndian;
    } cases[] = {
        {10019, Bytes("\x00\x00\x27\x23", 4)},      {10007, Bytes("\x00\x00\x27\x17", 4)},
        {-1, Bytes("\xFF\xFF\xFF\xFF", 4)},         {INT32_MIN, Bytes("\x80\x00\x00\x00", 4)},
        {0x0A0D1AC8, Bytes("\x0A\x0D\x1A\xC8", 4)}, {2570, Bytes("\x00\x00\x0A\x0A", 4)},
    };
    for (const Case& c : cases) {
        io_->writeToken(c.value);
        const Bytes wire = Written();
        EXPECT_EQ(wire, Stuff(c.bigEndian)) << c.value;
        Feed(wire);
        EXPECT_EQ(io_->readToken(), c.value);
    }
}

TEST_F(SocketIO, LongWritesStuffEveryByte) {
    const Bytes lf(4096, '\n');
    io_->writeData(lf.data(), static_cast<std::int64_t>(lf.size()));
    Bytes expect;
    for (int i = 0; i < 4096; ++i) expect += "\xC8\xD2";
    EXPECT_EQ(Written(), expect);

    Bytes mixed;
    for (int i = 0; i < 20000; ++i) mixed += static_cast<char>((i * 7919) & 0xFF);
    io_->writeData(mixed.data(), static_cast<std::int64_t>(mixed.size()));
    EXPECT_EQ(Written(), Stuff(mixed));
}

// Plain runs are stuffed sixteen or eight bytes at a time: a stuffed byte at
// every offset of such a piece, runs of every length between stuffed bytes, and
// writes of many lengths that end anywhere in the write buffer.
TEST_F(SocketIO, StuffedBytesAtEveryOffsetOfPlainRuns) {
    const char stuffed[] = {'\x0A', '\x0D', '\x1A', '\xC8'};
    Bytes raw;
    for (int gap = 0; gap < 40; ++gap) {
        for (char s : stuffed) {
            raw += Bytes(static_cast<std::size_t>(gap), static_cast<char>('a' + gap));
            raw += s;
        }
    }
    raw += Bytes(64, '\xC8') + Bytes(17, 'z');
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        raw += static_cast<char>(x >> 24);
    }
    const std::size_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 4095, 8189, 8190, 8191, 8192, 20011};
    std::size_t at = 0;
    for (std::size_t k = 0; at < raw.size(); ++k) {
        const std::size_t n = std::min(lengths[k % std::size(lengths)], raw.size() - at);
        ASSERT_EQ(io_->writeData(raw.data() + at, static_cast<std::int64_t>(n)), 0);
        at += n;
    }
    EXPECT_EQ(Written(), Stuff(raw));
}

TEST_F(SocketIO, Strings) {
    // An empty string puts nothing on the wire.
    EXPECT_EQ(io_->writeString(""), 0);
    EXPECT_EQ(Written(), "");
    io_->writeString("line\r\n");
    EXPECT_EQ(Written(), Stuff(Be32(6) + "line\r\n"));

    // A NUL inside a received string cuts it there.
    Feed(Stuff(Be32(5) + Bytes("ab\0cd", 5)));
    zbllong n = 0;
    auto s = io_->readChar(n);
    ASSERT_TRUE(s);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(s.get(), "ab");
}

TEST_F(SocketIO, ZeroSizeStringFailsLaterDataReadsButNotTokens) {
    Feed(Stuff(Be32(0) + Be32(3) + "abc" + Be32(10004)));
    zbllong n = -7;
    EXPECT_FALSE(io_->readChar(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(io_->state(), Transport::kBadLength);
    // The size token is read, the data read refused.
    EXPECT_FALSE(io_->readChar(n));
    EXPECT_EQ(n, 3);
    Bytes skip(3, '\0');
    io_->readBytes(skip.data(), 3);
    EXPECT_EQ(io_->readToken(), 10004);
    // Writes write nothing once the state is set.
    io_->writeToken(1);
    EXPECT_EQ(Written(), "");
}

TEST_F(SocketIO, TypedArraysBigEndianRoundTrip) {
    const std::int16_t s[] = {1, -2};
    const zbllong l[] = {258, -1, 10019};
    const float f[] = {1.0f, -2.5f};
    const double d[] = {1.0, 0.1};
    io_->writeShort(s, 2);
    EXPECT_EQ(Written(), Stuff(Be32(2) + Bytes("\x00\x01\xFF\xFE", 4)));
    io_->writeLong(l, 3);
    EXPECT_EQ(Written(), Stuff(Be32(3) + Be32(258) + Be32(0xFFFFFFFF) + Be32(10019)));
    io_->writeFloat(f, 2);
    EXPECT_EQ(Written(), Stuff(Be32(2) + Be32(0x3F800000) + Be32(0xC0200000)));
    io_->writeDouble(d, 2);
    const Bytes dwire = Written();
    EXPECT_EQ(dwire,
              Stuff(Be32(2) + Be32(0x3FF00000) + Be32(0) + Be32(0x3FB99999) + Be32(0x9999999A)));

    Feed(dwire);
    zbllong n = 0;
    auto dd = io_->readDouble(n);
    ASSERT_TRUE(dd);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(dd[0], 1.0);
    EXPECT_EQ(dd[1], 0.1);

    // Many elements: more than one conversion block and write piece.
    std::vector<zbllong> big(5000);
    for (int i = 0; i < 5000; ++i) big[i] = i * 2654435761u;
    io_->writeLong(big.data(), 5000);
    Feed(Written());
    auto lb = io_->readLong(n);
    ASSERT_TRUE(lb);
    ASSERT_EQ(n, 5000);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), lb.get()));

    Feed(Stuff(Be32(2) + Be32(7) + Be32(0xFFFFFFF9)));
    auto li = io_->readInt(n);
    ASSERT_TRUE(li);
    EXPECT_EQ(li[1], -7);
    EXPECT_EQ(io_->state(), 0);
}

TEST_F(SocketIO, HugeCountsAreRefusedBeforeAllocation) {
    // 0x40000001 longs: 4 GiB + 4 bytes, which wraps to 4 in 32-bit arithmetic.
    struct Case {
        std::uint32_t count;
        int state;
    } cases[] = {{0x40000001u, Transport::kBadLength},
                 {0x7FFFFFFFu, Transport::kBadLength},
                 // Empty and negative counts are complete frames: no failure.
                 {0, Transport::kOk},
                 {0x80000000u, Transport::kOk}};
    for (const Case& c : cases) {
        Transport io(in_[0], out_[1]);
        io.setEndOfInput(Transport::EndOfInput::kReport);
        Feed(Stuff(Be32(c.count) + Be32(1)));
        zbllong n = 0;
        EXPECT_FALSE(io.readLong(n));
        EXPECT_EQ(n, static_cast<zbllong>(c.count));
        EXPECT_EQ(io.state(), c.state) << c.count;
        Bytes rest(4, '\0');
        io.readBytes(rest.data(), 4);
    }
    // The limit is configurable and applies to strings too.
    io_->setMaxBlockBytes(16);
    Feed(Stuff(Be32(17) + Bytes(17, 'x')));
    zbllong n = 0;
    EXPECT_FALSE(io_->readChar(n));
    EXPECT_EQ(io_->state(), Transport::kBadLength);
}

TEST_F(SocketIO, SkippedFramesLeaveWhatFollowsThemInThePipe) {
    // Frames of doubles of 1, 0, 3 and 1 elements (all bytes stuffed where
    // the values allow), many of them so that the skip takes several
    // blocks and a size is split between two; then a token that is not
    // theirs and must stay in the pipe, and read whole after.
    Bytes frames;
    const double one = 0.1;
    Bytes element(8, '\0');
    std::memcpy(element.data(), &one, 8);
    const Bytes stuffy = "\x0A\x0D\x1A\xC8\x0A\x0D\x1A\xC8";
    for (int i = 0; i < 20000; ++i) {
        frames += Be32(1) + element;
        frames += Be32(0);
        frames += Be32(3) + stuffy + element + stuffy;
        frames += Be32(0x80000000u);  // a negative count: a frame without elements
    }
    const Bytes wire = Stuff(frames) + Stuff(Be32(0x0A0D1AC8));
    std::thread feeder([&] {
        for (std::size_t at = 0; at < wire.size(); at += 65536) Feed(wire.substr(at, 65536));
    });
    EXPECT_TRUE(io_->skipFrames(80000, 8));
    feeder.join();
    EXPECT_EQ(Pending(), static_cast<int>(Stuff(Be32(0x0A0D1AC8)).size()));
    EXPECT_EQ(io_->readToken(), static_cast<zbllong>(0x0A0D1AC8));
    EXPECT_EQ(io_->state(), 0);

    // Texts (1-byte elements), tokens, and a size over the block limit.
    Feed(Stuff(Be32(2) + "ok" + Be32(5) + "\x0A\x0D\x1A\xC8!" + Be32(7) + Be32(8) + Be32(9)));
    EXPECT_TRUE(io_->skipFrames(2, 1));
    EXPECT_TRUE(io_->skipBytes(8));
    EXPECT_EQ(io_->readToken(), 9);
    io_->setMaxBlockBytes(16);
    Feed(Stuff(Be32(3) + Bytes(24, 'x')));
    EXPECT_FALSE(io_->skipFrames(1, 8));
    EXPECT_EQ(io_->state(), Transport::kBadLength);
}

TEST_F(SocketIO, FrameReaderHandsOutEachFrameAndLeavesWhatFollows) {
    // Texts of every length from 0 to 70,000 bytes in steps (the longest
    // span several blocks), stuffed bytes among them, the first bytes of
    // each kept up to 5 or whole; then a token that is not theirs.
    std::vector<Bytes> texts;
    for (int len = 1; len < 70000; len = len * 3 + 1) {
        Bytes t(static_cast<std::size_t>(len), 'a');
        for (int i = 0; i < len; i += 7) t[static_cast<std::size_t>(i)] = "\x0A\x0D\x1A\xC8"[i % 4];
        texts.push_back(t);
    }
    Bytes frames;
    for (const Bytes& t : texts) frames += Be32(static_cast<std::uint32_t>(t.size())) + t;
    const Bytes tail = Stuff(Be32(0x0A0D1AC8));
    for (const std::int64_t keep : {std::int64_t{5}, std::int64_t{1} << 20}) {
        SCOPED_TRACE(keep);
        const Bytes wire = Stuff(frames) + tail;
        std::thread feeder([&] {
            for (std::size_t at = 0; at < wire.size(); at += 4096) Feed(wire.substr(at, 4096));
        });
        zbl::FrameReader r(*io_, static_cast<zbllong>(texts.size()), 1, keep, true);
        zbllong size = 0;
        std::string_view kept;
        for (const Bytes& t : texts) {
            ASSERT_TRUE(r.next(size, kept));
            EXPECT_EQ(size, static_cast<zbllong>(t.size()));
            EXPECT_EQ(kept, std::string_view(t).substr(0, static_cast<std::size_t>(keep)));
        }
        EXPECT_FALSE(r.next(size, kept));
        feeder.join();
        EXPECT_FALSE(r.buffered());
        EXPECT_EQ(Pending(), static_cast<int>(tail.size()));
        EXPECT_EQ(io_->readToken(), static_cast<zbllong>(0x0A0D1AC8));
        EXPECT_EQ(io_->state(), 0);
    }

    // Half read, the rest skipped: what follows stays.
    Feed(Stuff(Be32(1) + "x" + Be32(2) + "yz" + Be32(3) + "uvw") + tail);
    zbl::FrameReader half(*io_, 3, 1, 8, true);
    zbllong size = 0;
    std::string_view kept;
    ASSERT_TRUE(half.next(size, kept));
    EXPECT_EQ(kept, "x");
    EXPECT_TRUE(half.buffered());
    EXPECT_TRUE(half.skipRest());
    EXPECT_EQ(io_->readToken(), static_cast<zbllong>(0x0A0D1AC8));

    // An empty text is a bad length where texts may not be empty.
    Feed(Stuff(Be32(0)));
    zbl::FrameReader empty(*io_, 1, 1, 8, true);
    EXPECT_FALSE(empty.next(size, kept));
    EXPECT_EQ(io_->state(), Transport::kBadLength);
}

TEST_F(SocketIO, EndOfInputAndDeadDescriptorEndTheRead) {
    Feed(Stuff("ab"));
    EndInput();
    Bytes buf(4, '\0');
    EXPECT_EQ(io_->readBytes(buf.data(), 4), -1);
    EXPECT_TRUE(io_->atEnd());
    EXPECT_EQ(io_->readToken(), 0);
    EXPECT_EQ(io_->state(), Transport::kTransmissionError);

    // A descriptor that is not open fails at once instead of retrying.
    Transport dead(in_[0], out_[1]);
    dead.setEndOfInput(Transport::EndOfInput::kReport);
    close(in_[0]);
    in_[0] = -1;
    EXPECT_EQ(dead.readBytes(buf.data(), 4), -1);
    EXPECT_TRUE(dead.atEnd());
    EXPECT_EQ(dead.readBytes(nullptr, 4), -1);
}

TEST_F(SocketIO, EndOfInputEndsTheProcessWithCodeZero) {
    EndInput();
    EXPECT_EXIT(
        {
            Transport io(in_[0], out_[1]);
            io.readToken();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(SocketIO, WriteErrorSetsStateThree) {
    close(out_[0]);
    out_[0] = -1;
    EXPECT_EQ(io_->writeToken(1), Transport::kTransmissionError);
    EXPECT_EQ(io_->writeString("x"), Transport::kTransmissionError);
}

TEST_F(SocketIO, HostByteOrderIsRecognised) {
    EXPECT_EQ(Transport::getEndian(), std::endian::native == std::endian::little ? 5 : 4);
}

// ---- ZJprotocol ----

class ZJProtocol : public PipeFixture {
  protected:
    void SetUp() override {
        PipeFixture::SetUp();
        io_.reset();
        p_ = std::make_unique<ZJprotocol>(in_[0], out_[1]);
        p_->transport().setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
    }
    void TearDown() override {
        p_.reset();
        PipeFixture::TearDown();
    }
    std::unique_ptr<ZJprotocol> p_;
};

// Chunks of one text output as (code, string) pairs; 10014 may carry no string.
std::vector<std::pair<int, Bytes>> Chunks(Wire& w) {
    std::vector<std::pair<int, Bytes>> out;
    while (!w.done()) {
        int code = w.token();
        if (code == 10007) {
            out.emplace_back(code, "");
        } else if (code == 10013) {
            out.emplace_back(code, w.str());
        } else if (code == 10014) {
            out.emplace_back(code, w.done() ? "" : w.str());
        } else {
            ADD_FAILURE() << "unexpected code " << code;
            break;
        }
    }
    return out;
}

TEST_F(ZJProtocol, CollectChunking) {
    auto chunkSizes = [&] {
        Wire w(Written());
        std::vector<std::size_t> sizes;
        for (auto& [code, s] : Chunks(w)) {
            EXPECT_EQ(code, 10013);
            sizes.push_back(s.size());
        }
        return sizes;
    };
    using V = std::vector<std::size_t>;

    p_->collectString(Bytes(4094, 'a'));
    EXPECT_EQ(chunkSizes(), V{});
    EXPECT_EQ(p_->collectedLength(), 4094u);
    p_->collectString("b");
    EXPECT_EQ(chunkSizes(), V{4094});
    EXPECT_EQ(p_->collected(), "b");
    p_->sendCollectedString();
    Written();

    p_->collectString(Bytes(4095, 'c'));
    EXPECT_EQ(chunkSizes(), V{4095});
    EXPECT_EQ(p_->collectedLength(), 0u);

    // 10000 bytes: two chunks of 4095, 1810 kept for the last chunk.
    Bytes text;
    for (int i = 0; i < 10000; ++i) text += static_cast<char>('A' + i % 26);
    p_->collectString(text);
    EXPECT_EQ(p_->collectedLength(), 1810u);
    p_->sendCollectedString();
    Wire w(Written());
    auto chunks = Chunks(w);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], std::make_pair(10013, text.substr(0, 4095)));
    EXPECT_EQ(chunks[1], std::make_pair(10013, text.substr(4095, 4095)));
    EXPECT_EQ(chunks[2], std::make_pair(10014, text.substr(8190)));

    // A text that does not fit behind the collected one is not split.
    p_->collectString(Bytes(3000, 'x'));
    p_->collectString(Bytes(2000, 'y'));
    EXPECT_EQ(chunkSizes(), V{3000});
    EXPECT_EQ(p_->collected(), Bytes(2000, 'y'));
}

TEST_F(ZJProtocol, LastChunkAndSendString) {
    p_->collectString("hi");
    p_->sendCollectedString();
    p_->sendCollectedString();  // nothing collected: the code alone
    EXPECT_EQ(Written(), Stuff(Be32(10014) + Be32(2) + "hi" + Be32(10014)));

    p_->sendString("");
    EXPECT_EQ(Written(), Stuff(Be32(10007) + Be32(10014)));
    const Bytes big(5000, 'z');
    p_->collectString("kept");
    p_->sendString(big.c_str());  // chunked like any text output; collect buffer untouched
    EXPECT_EQ(Written(), Stuff(Be32(10007) + Be32(10013) + Be32(4095) + big.substr(0, 4095) +
                               Be32(10014) + Be32(905) + big.substr(4095)));
    EXPECT_EQ(p_->collected(), "kept");

    // No size after a text code can reach the command codes: texts of the
    // sizes of 10007, 10013, 10014 and 10019 go out in chunks of at most
    // 4095 bytes.
    for (std::size_t n : {4094u, 4095u, 4096u, 10007u, 10013u, 10014u, 10019u}) {
        const Bytes text(n, 'e');
        p_->sendString(text.c_str());
        Wire w(Written());
        const auto chunks = Chunks(w);
        ASSERT_GE(chunks.size(), 2u) << n;
        EXPECT_EQ(chunks.front().first, 10007) << n;
        EXPECT_EQ(chunks.back().first, 10014) << n;
        Bytes joined;
        for (const auto& [code, bytes] : chunks) {
            EXPECT_LE(bytes.size(), 4095u) << n;
            joined += bytes;
        }
        EXPECT_EQ(joined, text) << n;
    }
}

TEST_F(ZJProtocol, PrintedText) {
    const Bytes printed(10000, 'n');
    p_->sendPrintedText(printed);
    Wire w(Written());
    auto chunks = Chunks(w);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].first, 10007);
    EXPECT_EQ(chunks[3], std::make_pair(10014, Bytes(1810, 'n')));
}

TEST_F(ZJProtocol, PrintedLinesOfTextArrays) {
    const Bytes l1022(1022, 'k');
    const Bytes l1023(1023, 'k');
    struct Case {
        Bytes printed;
        Bytes sent;
    } cases[] = {
        {"a\n\nb\n", "a\r\nb\r\n"},    // an empty line is lost
        {"x\r\ny\n", "x\r\r\ny\r\n"},  // a CR that ends a line stays
        {"last", "last\r\n"},          // no line feed at the end
        {"", ""},
        {"a\n" + l1022 + "\nb\n", "a\r\n" + l1022 + "\r\nb\r\n"},
        // A line of any length goes out whole.
        {"a\n" + l1023 + "\nb\n", "a\r\n" + l1023 + "\r\nb\r\n"},
        {Bytes(100000, 'w') + "\n", Bytes(100000, 'w') + "\r\n"},
    };
    for (const Case& c : cases) {
        p_->sendPrintedLines(c.printed);
        Wire w(Written());
        auto chunks = Chunks(w);
        ASSERT_GE(chunks.size(), 2u);
        EXPECT_EQ(chunks.front().first, 10007);
        Bytes all;
        for (std::size_t i = 1; i < chunks.size(); ++i) all += chunks[i].second;
        EXPECT_EQ(all, c.sent) << c.printed.substr(0, 20);
        EXPECT_EQ(chunks.back().first, 10014);
    }
}

TEST_F(ZJProtocol, DoubleParameter) {
    Feed(Stuff(Be32(3) + Be32(0x40000000) + Be32(0) + Be32(0) + Be32(0) + Be32(0) + Be32(0)));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(p_->getDoubleParameter(), 2.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "getDoubleParameter: got more than a single value\n");
    Feed(Stuff(Be32(1) + Be32(0xBFF80000) + Be32(0)));
    EXPECT_EQ(p_->getDoubleParameter(), -1.5);
    // No value: count 0 gives NaN, and the stream stays in step.
    Feed(Stuff(Be32(0)));
    EXPECT_TRUE(std::isnan(p_->getDoubleParameter()));
    Feed(Stuff(Be32(1) + Be32(0x3FF00000) + Be32(0)));
    EXPECT_EQ(p_->getDoubleParameter(), 1.0);
}

TEST_F(ZJProtocol, ReadsReportTheReceivedCount) {
    Feed(Stuff(Be32(2) + Be32(8) + Be32(5) + Be32(10005) + Be32(4) + "x=1;"));
    zbllong n = 0;
    auto l = p_->getLong(n);
    ASSERT_TRUE(l);
    EXPECT_EQ(n, 2);  // a caller expecting more must see that only two came
    EXPECT_EQ(l[1], 5);
    EXPECT_EQ(p_->getCommand(), 10005);
    auto text = p_->readZorbelCommands();
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.get(), "x=1;");
}

TEST_F(ZJProtocol, DisplayAndPlotData) {
    p_->sendDisplayData(1, "disp", 2, 3, 4, 5);
    p_->sendPlotData(7, 8, 9);
    p_->sendStringParameter("");
    p_->sendDoubleParameter(0.5);
    EXPECT_EQ(Written(),
              Stuff(Be32(5) + Be32(1) + Be32(2) + Be32(3) + Be32(4) + Be32(5) + Be32(4) + "disp" +
                    Be32(3) + Be32(7) + Be32(8) + Be32(9) + Be32(1) + Be32(0x3FE00000) + Be32(0)));
}

TEST_F(ZJProtocol, HookRoutesCoreTextsToTheClient) {
    zbl::InstallProtocolHooks(p_.get());
    zbl::SendString("Error text");
    zbl::InstallProtocolHooks(nullptr);
    EXPECT_EQ(Written(), Stuff(Be32(10007) + Be32(10014) + Be32(10) + "Error text"));
    ::testing::internal::CaptureStderr();
    zbl::SendString("after");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after\n");
    EXPECT_EQ(Written(), "");
}

}  // namespace
