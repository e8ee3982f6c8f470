// The client library's decoder on hand-made streams: sizes and counts at
// their edges, streams cut off inside a message, and the default answer to
// a dialog. The bytes are written out here byte by byte (big-endian, as the
// protocol defines them), not with the library's own writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zbldecoder.h"

namespace {

using zblclient::Decoder;
using zblclient::Event;

// A token as four big-endian bytes.
std::string Be(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

struct Decoded {
    std::vector<Event> events;
    std::string failure;
    bool cutOff = false;
};

Decoded DecodeAll(const std::string& bytes) {
    Decoder d(nullptr, nullptr);
    d.append(bytes);
    Decoded out;
    Event ev;
    while (d.next(ev)) out.events.push_back(ev);
    out.failure = d.failure();
    out.cutOff = d.cutOff();
    return out;
}

const std::string kDone = Be(10019);

TEST(Decoder, SizesCountsAndCutOffStreams) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t events;   // decoded before the end or the failure
        const char* failure;  // "" for a clean end
        bool cutOff;          // the failure is the bytes running out
    } cases[] = {
        // The engine writes nothing at all for an empty string: a size 0
        // where a string must stand is no output of it.
        {"title of size 0", Be(10101) + Be(0) + kDone, 0, "bad string size 0", false},
        {"title of size 2", Be(10101) + Be(2) + "ab" + kDone, 2, "", false},
        {"title of size -1", Be(10101) + Be(0xFFFFFFFF) + kDone, 0, "bad string size -1", false},
        {"chunk of size 0", Be(10007) + Be(10013) + Be(0) + Be(10014) + kDone, 0,
         "bad string size 0", false},
        // An empty array is a count 0 and nothing more.
        {"plot options, none", Be(10100) + Be(0) + kDone, 2, "", false},
        {"plot options, two", Be(10100) + Be(2) + Be(7) + Be(8) + kDone, 2, "", false},
        {"plot options, count -1", Be(10100) + Be(0xFFFFFFFF) + kDone, 0, "bad array count -1",
         false},
        // Cut off: inside a token, a string, an array.
        {"one byte into a token", kDone + std::string(1, '\0'), 1, "stream ended inside a token",
         true},
        {"two bytes into a token", kDone + std::string(2, '\0'), 1, "stream ended inside a token",
         true},
        {"three bytes into a token", kDone + Be(10019).substr(0, 3), 1,
         "stream ended inside a token", true},
        {"inside a string", Be(10101) + Be(5) + "abc", 0, "stream ended inside a string", true},
        {"inside an array", Be(10100) + Be(3) + Be(1), 0, "stream ended inside an array", true},
        {"whole tokens only", kDone + kDone, 2, "", false},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeAll(c.bytes);
        EXPECT_EQ(d.events.size(), c.events) << c.what;
        EXPECT_EQ(d.failure, c.failure) << c.what;
        EXPECT_EQ(d.cutOff, c.cutOff) << c.what;
    }
    // The empty array arrives as one: nothing of the next command taken.
    const Decoded empty = DecodeAll(Be(10100) + Be(0) + kDone);
    ASSERT_EQ(empty.events.size(), 2u);
    ASSERT_EQ(empty.events[0].args.size(), 1u);
    EXPECT_TRUE(empty.events[0].args[0].longs.empty());
    EXPECT_EQ(empty.events[1].kind, Event::Kind::Done);
}

Decoded DecodePieces(const std::string& bytes) {
    Decoder d(nullptr, nullptr);
    d.setTextPieces(true);
    d.append(bytes);
    Decoded out;
    Event ev;
    while (d.next(ev)) out.events.push_back(ev);
    out.failure = d.failure();
    return out;
}

// Handed over in pieces, a text arrives chunk by chunk, each piece with the
// text's start and all but the last marked partial; joined, the pieces are
// the text decoded whole. A chunk above the protocol's largest is refused.
TEST(Decoder, TextPiecesJoinToTheWholeText) {
    const std::string chunked = Be(10007) + Be(10013) + Be(3) + "ab\n" + Be(10013) + Be(2) + "cd" +
                                Be(10014) + Be(2) + "e\n";
    const std::string stream = Be(10022) + Be(2) + "st" + chunked + Be(10007) + Be(10014) + Be(1) +
                               "f" + chunked + Be(10007) + Be(10013) + Be(1) + "g" + Be(10014) +
                               kDone;
    const Decoded whole = DecodeAll(stream);
    const Decoded pieces = DecodePieces(stream);
    ASSERT_EQ(whole.failure, "");
    ASSERT_EQ(pieces.failure, "");
    ASSERT_EQ(whole.events.size(), 6u);
    std::size_t k = 0;
    for (const Event& w : whole.events) {
        std::string joined;
        for (bool more = true; more; ++k) {
            ASSERT_LT(k, pieces.events.size());
            const Event& p = pieces.events[k];
            EXPECT_EQ(p.kind, w.kind) << k;
            EXPECT_EQ(p.at, w.at) << k;
            joined += p.text;
            more = p.partial;
            if (!more) {
                EXPECT_EQ(p.chunked, w.chunked) << k;
            }
        }
        EXPECT_EQ(joined, w.text);
    }
    EXPECT_EQ(k, pieces.events.size());
    EXPECT_EQ(pieces.events.size(), 11u);  // 1 + 3 + 1 + 3 + 2 + 1

    const Decoded big =
        DecodePieces(Be(10007) + Be(10013) + Be(4096) + std::string(4096, 'a') + Be(10014) + kDone);
    EXPECT_EQ(big.failure, "bad text chunk size 4096");
    EXPECT_EQ(
        DecodeAll(Be(10007) + Be(10013) + Be(4096) + std::string(4096, 'a') + Be(10014) + kDone)
            .failure,
        "");
}

// selectitem reads back one token, then one token per item: 4 (n + 1) bytes,
// all zero for the neutral answer. A token more would be read as the start
// of the next command.
TEST(Decoder, DefaultAnswerToSelectItemIsOneTokenAndOnePerItem) {
    for (const std::int32_t n : {0, 1, 3, 10}) {
        Event ev;
        ev.code = 10016;
        ev.args.push_back(zblclient::Value::Str("title"));
        ev.args.push_back(zblclient::Value::Tok(n));
        for (std::int32_t i = 0; i < n; ++i) ev.args.push_back(zblclient::Value::Str("item"));
        const std::string answer = zblclient::DefaultDialogAnswer(ev);
        EXPECT_EQ(answer, std::string(4 * static_cast<std::size_t>(n + 1), '\0')) << n;
    }
}

}  // namespace
