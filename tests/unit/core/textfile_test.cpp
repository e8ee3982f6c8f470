#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "temp_files.h"
#include "z4textfile.h"

using namespace zbl;

namespace {

constexpr std::size_t kBlock = Z4TextReader::kBlockSize;

// Text mode written out character by character, independent of the block
// reader: stop at the first 0x1A, drop a CR that directly precedes an LF.
std::string ReferenceDecode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += c;
    }
    return out;
}

// Lines of a decoded text as getline must deliver them.
std::vector<std::string> ReferenceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// An anonymous temporary file holding the bytes, positioned at its start.
struct TempFile {
    explicit TempFile(const std::string& bytes) : f(std::tmpfile()) {
        EXPECT_NE(f, nullptr);
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::rewind(f);
    }
    ~TempFile() { std::fclose(f); }
    std::FILE* f;
};

std::string ReadByGetc(const std::string& raw) {
    TempFile t(raw);
    Z4TextReader in(t.f);
    std::string out;
    for (int c; (c = in.getc()) != EOF;) out += static_cast<char>(c);
    EXPECT_TRUE(in.eof());
    return out;
}

std::string ReadByGets(const std::string& raw, int size) {
    TempFile t(raw);
    Z4TextReader in(t.f);
    std::string out;
    std::vector<char> buf(static_cast<std::size_t>(size));
    while (char* p = z4fgets(buf.data(), size, in)) {
        const std::string piece(p);
        EXPECT_LE(piece.size(), static_cast<std::size_t>(size - 1));
        // A piece ends at its line feed or is full (or the data ended).
        const std::size_t nl = piece.find('\n');
        EXPECT_TRUE(nl == std::string::npos || nl + 1 == piece.size()) << "piece holds two lines";
        out += piece;
    }
    return out;
}

std::vector<std::string> ReadByGetline(const std::string& raw) {
    TempFile t(raw);
    Z4TextReader in(t.f);
    std::vector<std::string> lines;
    for (std::string line; in.getline(line);) lines.push_back(line);
    return lines;
}

std::string ReadWhole(const std::string& raw) {
    TempFile t(raw);
    std::string out = "stale";
    EXPECT_TRUE(z4textread(t.f, out));
    return out;
}

// Checks every way of reading against the reference for one raw text.
void CheckAllReaders(const std::string& raw) {
    // Texts here hold no zero bytes, which gets cannot tell from its end.
    const std::string want = ReferenceDecode(raw);
    EXPECT_EQ(ReadByGetc(raw), want);
    EXPECT_EQ(ReadByGets(raw, 1023), want);
    EXPECT_EQ(ReadByGets(raw, 5), want);
    EXPECT_EQ(ReadByGetline(raw), ReferenceLines(want));
    EXPECT_EQ(ReadWhole(raw), want);
    std::string copy = raw;
    copy.resize(z4textdecode(copy.data(), copy.size()));
    EXPECT_EQ(copy, want);
}

}  // namespace

// Text-mode translation on short texts, with the expected result written out.
TEST(TextFile, TranslationTable) {
    struct Case {
        std::string raw, text;
    } cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},  // CR LF line ends
        {"a\nb\n", "a\nb\n"},      // LF line ends
        {"a\rb\n", "a\rb\n"},      // a lone CR is data
        {"a\r\r\n", "a\r\n"},      // only the CR next to the LF goes
        {"a\r", "a\r"},            // CR at the end of the file stays
        {"\n\r\n\r", "\n\n\r"},    //
        {"a\nb\x1a"
         "c\nd",
         "a\nb"},  // 0x1A ends the data
        {"\x1a"
         "abc",
         ""},                  // even as the first byte
        {"a\r\x1a\n", "a\r"},  // CR before 0x1A is not a line end
        {"a\x1a\x1a"
         "b",
         "a"},                           //
        {"x\r\n\r\n\r\n", "x\n\n\n"},    //
        {"\xff\x80\r\n", "\xff\x80\n"},  // high bytes are ordinary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.raw));
        EXPECT_EQ(ReferenceDecode(c.raw), c.text);  // the reference itself
        CheckAllReaders(c.raw);
    }
}

// The reader translates block by block; a CR at the very end of a block must
// still be paired with an LF (or 0x1A, or the end) at the start of the next.
TEST(TextFile, BlockBoundaries) {
    const std::string fill(kBlock - 1, 'x');
    const std::string tails[] = {"\r\ny\n",
                                 "\r",
                                 "\r\x1a"
                                 "z",
                                 "\r\r\n",
                                 "\ry",
                                 "\n\r\n",
                                 "\x1a\r\n",
                                 "\r\n"};
    for (const std::string& tail : tails) {
        SCOPED_TRACE(testing::PrintToString(tail));
        CheckAllReaders(fill + tail);
        CheckAllReaders("q" + fill + tail);  // shifted by one byte
        CheckAllReaders(fill + fill + "ab" + tail);
    }
}

// Random texts over the characters that matter, across several block sizes,
// against the character-by-character reference.
TEST(TextFile, RandomTextsMatchReference) {
    std::mt19937 rng(20240611);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', ' '};
    const std::size_t sizes[] = {1, 17, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5};
    for (std::size_t size : sizes) {
        for (int variant = 0; variant < 3; ++variant) {
            std::string raw(size, 'a');
            for (char& c : raw) c = alphabet[rng() % sizeof alphabet];
            if (variant == 1) raw[rng() % size] = '\x1a';
            SCOPED_TRACE(testing::Message() << "size " << size << " variant " << variant);
            CheckAllReaders(raw);
        }
    }
}

TEST(TextFile, GetsBehavesLikeFgets) {
    // A line longer than the buffer comes in full pieces; the line feed ends
    // the piece that holds it.
    TempFile t(std::string(3000, 'k') + "\r\nend");
    Z4TextReader in(t.f);
    char buf[1024];
    std::vector<std::size_t> pieces;
    while (in.gets(buf, 1023)) pieces.push_back(std::string(buf).size());
    EXPECT_EQ(pieces, (std::vector<std::size_t>{1022, 1022, 957, 3}));
    EXPECT_STREQ(buf, "end");
    EXPECT_EQ(in.gets(buf, 1023), nullptr);  // stays at the end
    EXPECT_EQ(in.getc(), EOF);

    TempFile one("ab\n");
    Z4TextReader r(one.f);
    EXPECT_EQ(r.gets(buf, 0), nullptr);
    ASSERT_EQ(r.gets(buf, 1), buf);  // room for the terminator only
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(r.gets(buf, 2), buf);
    EXPECT_STREQ(buf, "a");
    ASSERT_EQ(r.gets(buf, 10), buf);
    EXPECT_STREQ(buf, "b\n");
    EXPECT_EQ(r.gets(buf, 10), nullptr);
}

TEST(TextFile, ZeroBytesAreKeptByLineAndWholeReads) {
    const std::string raw("a\0b\r\n\0\n", 7);
    const std::string text("a\0b\n\0\n", 6);
    EXPECT_EQ(ReadWhole(raw), text);
    EXPECT_EQ(ReadByGetline(raw),
              (std::vector<std::string>{std::string("a\0b", 3), std::string(1, '\0')}));
}

TEST(TextFile, NamedFilesAndMissingFiles) {
    const std::string path =
        testing::TempDir() + "zbl_textfile_" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("one\r\ntwo\x1athree", f);
    std::fclose(f);

    std::string text;
    EXPECT_TRUE(z4textreadfile(path.c_str(), text));
    EXPECT_EQ(text, "one\ntwo");
    Z4TextReader in;
    ASSERT_TRUE(in.open(path.c_str()));
    std::string line;
    ASSERT_TRUE(in.getline(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(in.getline(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(in.getline(line));
    in.close();
    std::remove(path.c_str());

    text = "stale";
    EXPECT_FALSE(z4textreadfile(path.c_str(), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(in.open(path.c_str()));
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.getc(), EOF);
    EXPECT_FALSE(z4textread(nullptr, text));
    Z4TextReader none(nullptr);
    EXPECT_FALSE(none.getline(line));
    EXPECT_TRUE(none.eof());
}

// A read that fails part-way: every way of reading delivers the data before
// the failure and then reports it.
TEST(TextFile, AReadFailingPartWayIsReported) {
    using zbl::testing_files::FailingStream;
    const std::string raw = std::string(kBlock + 3, 'a') + "\r\nend";
    const std::string want = ReferenceDecode(raw);

    std::FILE* f = FailingStream(raw);
    std::string text;
    EXPECT_FALSE(z4textread(f, text));
    EXPECT_EQ(text, want);
    std::fclose(f);

    f = FailingStream(raw);
    {
        Z4TextReader in(f);
        std::string got;
        for (std::string line; in.getline(line);) got += line + "\n";
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(got, want + "\n");
    }
    std::fclose(f);

    f = FailingStream(raw);
    {
        Z4TextReader in(f);
        std::string got;
        for (int c; (c = in.getc()) != EOF;) got += static_cast<char>(c);
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(got, want);
    }
    std::fclose(f);
}
