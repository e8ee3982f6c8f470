#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "otxtstream.h"

using namespace zbl;

namespace {

// Only texts may be written to a stream: a number must not compile (the
// stream would otherwise drop it silently).
template <class S, class T>
concept Insertable = requires(S& s, T v) {
    s << v;
};
static_assert(Insertable<Zblostream, const char*>);
static_assert(Insertable<Zblostream, std::string>);
static_assert(!Insertable<Zblostream, int>);
static_assert(!Insertable<Zblostream, double>);
static_assert(!Insertable<Zblostream, char>);
static_assert(!Insertable<Zblostream, long>);

}  // namespace

TEST(TxtStream, BufferGrowsInSteps) {
    otxtstream b;
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_STREQ(b.c_str(), "");

    b << "";  // the empty text allocates the first block
    EXPECT_EQ(b.capacity(), 16384u);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_STREQ(b.c_str(), "");

    const std::string x(10000, 'x'), y(10000, 'y');
    b << x.c_str();
    EXPECT_EQ(b.capacity(), 16384u);
    b << y.c_str();
    EXPECT_EQ(b.capacity(), 32768u);
    EXPECT_EQ(b.length(), 20000u);
    EXPECT_EQ(std::string(b.c_str()), x + y);

    otxtstream one;
    one << std::string(20000, 'z');
    EXPECT_EQ(one.capacity(), 32768u);
    EXPECT_EQ(one.length(), 20000u);

    // A text exactly filling a step needs the next one for its terminator.
    otxtstream full;
    full << std::string(16384, 'f');
    EXPECT_EQ(full.capacity(), 32768u);
}

// Many small appends must not reallocate once per step: the block has to at
// least double, keeping appends amortised O(1). Each reallocation moves the
// text to a new block, which shows as a new address.
TEST(TxtStream, ManySmallAppendsReallocateRarely) {
    otxtstream b;
    const char piece[] = "0123456789abcde";  // 15 characters
    const char* last = nullptr;
    int moves = 0;
    std::size_t expected = 0;
    for (int i = 0; i < 400000; ++i) {
        b << piece;
        expected += 15;
        if (b.c_str() != last) {
            ++moves;
            last = b.c_str();
            EXPECT_EQ(b.capacity() % 16384, 0u);
            EXPECT_GE(b.capacity(), b.length() + 1);
        }
    }
    EXPECT_EQ(b.length(), expected);  // 6 000 000 characters
    EXPECT_LE(moves, 12);             // a fixed step would take about 366 moves
    EXPECT_EQ(std::string(b.c_str() + b.length() - 15), piece);
    EXPECT_EQ(b.c_str()[b.length()], '\0');
}

TEST(TxtStream, AppendingItsOwnTextAcrossGrowth) {
    otxtstream b;
    b << std::string(12000, 'a');
    b.append(b.c_str(), b.length());  // the source lies in the block being replaced
    EXPECT_EQ(b.length(), 24000u);
    EXPECT_EQ(std::string(b.c_str()), std::string(24000, 'a'));
    b << static_cast<const char*>(nullptr);
    EXPECT_EQ(b.length(), 24000u);
}

TEST(TxtStream, CollectingAndSharingStreams) {
    Zblostream owner;
    EXPECT_TRUE(owner.collecting());
    EXPECT_STREQ(owner.ptr(), "");
    EXPECT_EQ(owner.len(), 0u);

    owner << "head ";
    {
        // A printer's local stream shares the caller's buffer.
        Zblostream local(&owner);
        EXPECT_TRUE(local.collecting());
        local << "1" << std::string(" 2") << std::string_view(" 3");
        EXPECT_EQ(local.ptr(), owner.ptr());
        {
            Zblostream nested(&local);
            nested << " 4";
        }
        local << "\n";
    }
    owner << "tail";
    EXPECT_STREQ(owner.ptr(), "head 1 2 3 4\ntail");
    EXPECT_EQ(owner.len(), 17u);
}

TEST(TxtStream, ForwardingStreams) {
    std::ostringstream target;
    {
        Zblostream fwd(target);
        EXPECT_FALSE(fwd.collecting());
        fwd << "a" << std::string("b");
        {
            Zblostream local(&fwd);  // same target, owns nothing
            EXPECT_FALSE(local.collecting());
            local << "c";
        }
        fwd << static_cast<const char*>(nullptr) << "";
        EXPECT_STREQ(fwd.ptr(), "");
        EXPECT_EQ(fwd.len(), 0u);
    }
    EXPECT_EQ(target.str(), "abc");
}

// Without a target the text goes to standard error: standard output carries
// the client protocol and must stay untouched.
TEST(TxtStream, NullTargetWritesToStderrNotStdout) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        Zblostream err(nullptr);
        EXPECT_FALSE(err.collecting());
        err << "line 1\n";
        Zblostream local(&err);
        local << std::string(20000, 'x') << "\n";
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "line 1\n" + std::string(20000, 'x') + "\n");
}
