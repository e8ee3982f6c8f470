// Batched output of the byte transport: the same bytes on the wire as
// unbatched writes, in far fewer write calls; waiting bytes go out on flush,
// before a read from the client, when the transport ends, and by themselves
// after a short delay.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "socketio.h"

#include "../common/wire_reference.h"

namespace {

using zbl::zbllong;
using zbltest::wire::Be32;
using zbltest::wire::Bytes;
using zbltest::wire::Stuff;

class Batching : public ::testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(in_), 0);
        ASSERT_EQ(pipe(out_), 0);
        fcntl(out_[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(out_[0], F_SETFL, O_NONBLOCK);
        io_ = std::make_unique<zbl::SocketIO>(in_[0], out_[1]);
        io_->setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
        io_->setBatching(true);
    }
    void TearDown() override {
        io_.reset();
        for (int fd : {in_[0], in_[1], out_[0], out_[1]})
            if (fd >= 0) close(fd);
    }
    Bytes Written() {
        Bytes all;
        char buf[65536];
        ssize_t n;
        while ((n = read(out_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
    // Waits up to ten seconds for output to arrive and returns it.
    Bytes WaitForOutput() {
        pollfd p{out_[0], POLLIN, 0};
        poll(&p, 1, 10000);
        return Written();
    }

    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    std::unique_ptr<zbl::SocketIO> io_;
};

// Tokens, strings and arrays of every kind whose bytes need stuffing.
void WriteMixture(zbl::SocketIO& io, int rounds) {
    const double d[3] = {1.5, -0.0, 1e300};
    const zbllong l[2] = {10, 0x0A0D1AC8};
    for (int i = 0; i < rounds; ++i) {
        io.writeToken(10022);
        io.writeString("status \x0A\x0D\x1A\xC8 text");
        io.writeDouble(d, 3);
        io.writeLong(l, 2);
    }
}

TEST_F(Batching, SameBytesInFewerWriteCalls) {
    constexpr int kRounds = 500;
    WriteMixture(*io_, kRounds);
    io_->flush();
    const Bytes batched = Written();
    const std::uint64_t batchedCalls = io_->writeCalls();

    zbl::SocketIO plain(in_[0], out_[1]);
    WriteMixture(plain, kRounds);
    const Bytes unbatched = Written();
    // Unbatched, a token is one write and a string or array two (its count,
    // then its data).
    EXPECT_EQ(plain.writeCalls(), 7u * kRounds);
    EXPECT_EQ(batched, unbatched);
    // Each round is 4 + 4 + 22 + 4 + 24 + 4 + 8 = 70 raw bytes before stuffing.
    EXPECT_GT(batched.size(), 70u * kRounds);
    EXPECT_LT(batchedCalls, 100u);
    EXPECT_GE(batchedCalls, batched.size() / 8192);

    // The first bytes of the stream, built from the wire rules.
    EXPECT_EQ(batched.substr(0, 4), Stuff(Be32(10022)));
}

TEST_F(Batching, WaitingBytesGoOutBeforeAReadAndAtTheEnd) {
    // Before a read from the client: the answer the client waits for is out.
    io_->writeToken(10019);
    const Bytes request = Stuff(Be32(10005));
    ASSERT_EQ(write(in_[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    EXPECT_EQ(io_->readToken(), 10005);
    EXPECT_EQ(Written(), Stuff(Be32(10019)));

    // When the transport ends.
    io_->writeToken(10004);
    io_.reset();
    EXPECT_EQ(Written(), Stuff(Be32(10004)));
}

TEST_F(Batching, WaitingBytesGoOutByThemselves) {
    io_->writeString("progress");
    const Bytes want = Stuff(Be32(8) + "progress");
    Bytes got;
    for (int i = 0; i < 10 && got.size() < want.size(); ++i) got += WaitForOutput();
    EXPECT_EQ(got, want);
}

TEST_F(Batching, SwitchingOffWritesOutWhatWaits) {
    io_->writeToken(7);
    io_->setBatching(false);
    EXPECT_EQ(Written(), Stuff(Be32(7)));
    io_->writeToken(8);
    EXPECT_EQ(Written(), Stuff(Be32(8)));
}

}  // namespace
