/*
 * Checks the readers and writers of array files against byte strings laid out by hand and against
 * each other. The stream tests turn bytes into a temporary file or a pipe, read the header first
 * where there is one, then take bodies one after another from the same position. The table tests
 * write small text files, read them into output arrays passed in by the caller, and compare
 * fields, kinds and shapes. Failures show up in two ways: a bad stream body gives an empty result
 * and leaves globalError alone, while a table reader returns 0 and sets globalError. That error is
 * global state, so tests that provoke it clear it between steps.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "xascii.h"
#include "xbinary.h"
#include "xchar.h"
#include "zblhooks.h"
#include "xio.h"
#include "temp_files.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_files::Le32;
using zbl::testing_files::LeDouble;
using zbl::testing_files::TempDirTest;

namespace {

// Type code, count and extents of a body.
std::string BodyHead(std::int64_t code, std::initializer_list<std::int64_t> countAndExtents) {
    // Every item is one 4-byte word. BodyHead(512, {2, 1, 2}) therefore gives 16 bytes: the type
    // code, the dimension count 2 and the extents 1 and 2.
    std::string s = Le32(code);
    // The count is not checked against the number of extents given, which lets the malformed cases
    // claim more dimensions than they supply.
    for (std::int64_t v : countAndExtents) s += Le32(v);
    return s;
}
// Pads a head whose dimension count is 8: BodyHead(1, {8, 3}) + Ones(7) has the extents 3, 1, 1,
// 1, 1, 1, 1, 1, so three elements in all.
std::string Ones(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Le32(1);
    return s;
}

// A stream holding the given bytes, positioned at its start.
std::FILE* Stream(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    // The caller owns the stream and must close it; a null result means that no temporary file
    // could be made.
    if (f == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Besides going back to the start, the rewind is what C requires between writing to an update
    // stream and reading from it.
    std::rewind(f);
    return f;
}

// A null text becomes a visible word, so a comparison with "" fails if the reader gave null where
// an empty text was due.
std::string Text(const zblstring& s) {
    return s.zblisnull() ? std::string("<null>") : std::string(s.view());
}

class DataFiles : public TempDirTest {};

// Fields and kinds of a ReadASCIIData result, one entry per field.
std::vector<std::pair<std::string, zbllong>> Entries(const ZblChar& t, const ZblArray<zbllong>& k) {
    // The loop stops at the shorter of the two arrays, so a size mismatch is reported by the check
    // below and does not turn into a read past the end. Both outputs must also be a single column.
    std::vector<std::pair<std::string, zbllong>> out;
    EXPECT_EQ(t.size(), k.size());
    EXPECT_EQ(t.dimension(1u), 1);
    EXPECT_EQ(k.dimension(1u), 1);
    for (zbllong i = 0; i < t.size() && i < k.size(); ++i) out.emplace_back(Text(t[i]), k[i]);
    return out;
}

using E = std::vector<std::pair<std::string, zbllong>>;

}  // namespace

// ---- the old X array stream ---------------------------------------------------------

TEST(XStream, Header) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteXHeader(f), 1);
    std::rewind(f);
    // A good header is reported as 401 and anything else as 0, so callers compare with the number
    // and do not just test for success.
    EXPECT_EQ(ReadXHeader(f), 401);
    std::fclose(f);

    f = Stream("\x1a\x1c\x1c\x1c\x1c\x1c\x1c\x1c");
    EXPECT_EQ(ReadXHeader(f), 401);
    std::fclose(f);
    // Only the repeated byte differs from the accepted header, which shows that the first byte
    // alone does not decide.
    f = Stream("\x1a\x1b\x1b\x1b\x1b\x1b\x1b\x1b");  // a binary array file
    EXPECT_EQ(ReadXHeader(f), 0);
    std::fclose(f);
    f = Stream("\x1a\x1c\x1c\x1c\x1c\x1c\x1c");  // seven bytes
    EXPECT_EQ(ReadXHeader(f), 0);
    std::fclose(f);
    EXPECT_EQ(ReadXHeader(nullptr), 0);
    EXPECT_EQ(WriteXHeader(nullptr), 0);
}

TEST(XStream, BodiesOfEveryTypeInOneStream) {
    // Written by hand from the layout: a header, then four bodies.
    std::string bytes = "\x1a\x1c\x1c\x1c\x1c\x1c\x1c\x1c";
    // One row of two doubles: two dimensions with extents 1 and 2, then 16 bytes of numbers.
    bytes += BodyHead(512, {2, 1, 2}) + LeDouble(1.5) + LeDouble(-2);
    bytes += BodyHead(257, {1, 3}) + Le32(-7) + Le32(INT32_MIN) + Le32(9);
    // Each text ends with a zero byte, so the eight bytes hold "ab", an empty text and "c d". The
    // explicit length is needed because the string constructor would otherwise stop at the first
    // zero.
    bytes += BodyHead(1, {8, 3}) + Ones(7) + std::string("ab\0\0c d\0", 8);
    // After the eight extents a time body carries its granularity (3, read back as XDay) and its
    // zero day, and only then the values.
    const std::string time =
        BodyHead(769, {8, 2}) + Ones(7) + Le32(3) + Le32(2440588) + Le32(19000) + Le32(-1);
    EXPECT_EQ(time.size(), 56u);  // 4 + 4 + 32 + 4 + 4 + 8
    bytes += time;
    // The four extra letters are a marker: they can be read intact at the end only if no body took
    // a byte too many or too few.
    std::FILE* f = Stream(bytes + "rest");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ReadXHeader(f), 401);

    // Starts at a value that is no type code in the stream, so the check below proves that the
    // reader set it.
    zbllong type = -5;
    XArrayObject o = ReadXArray(f, &type);
    EXPECT_EQ(type, 512);
    ASSERT_TRUE(std::holds_alternative<ZblArray<double>>(o));
    // This refers into the variant o. The next assignment to o replaces its content with another
    // type and ends the array's life, so all checks on d must come before the next read.
    const auto& d = std::get<ZblArray<double>>(o);
    EXPECT_EQ(d.dimension(0u), 1);
    EXPECT_EQ(d.dimension(1u), 2);
    EXPECT_EQ(d[0], 1.5);
    EXPECT_EQ(d[1], -2);

    o = ReadXArray(f, &type);
    EXPECT_EQ(type, 257);
    ASSERT_TRUE(std::holds_alternative<ZblArray<zbllong>>(o));
    const auto& l = std::get<ZblArray<zbllong>>(o);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], -7);
    // The smallest 32-bit value and -7 show that the file's words are taken as signed.
    EXPECT_EQ(l[1], INT32_MIN);
    EXPECT_EQ(l[2], 9);

    o = ReadXArray(f, &type);
    EXPECT_EQ(type, 1);
    ASSERT_TRUE(std::holds_alternative<ZblChar>(o));
    const auto& c = std::get<ZblChar>(o);
    ASSERT_EQ(c.size(), 3);
    EXPECT_EQ(Text(c[0]), "ab");
    EXPECT_EQ(Text(c[1]), "");
    EXPECT_EQ(Text(c[2]), "c d");

    o = ReadXArray(f, &type);
    EXPECT_EQ(type, 769);
    ASSERT_TRUE(std::holds_alternative<ZblTime>(o));
    const auto& t = std::get<ZblTime>(o);
    EXPECT_EQ(t.GetZblTimeGran(), XDay);
    EXPECT_EQ(t.GetZblTimeZero(), 2440588);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0], 19000);
    EXPECT_EQ(t[1], -1);

    // Each body ended exactly where it should: the trailing bytes are next.
    char rest[5] = {};
    EXPECT_EQ(std::fread(rest, 1, 4, f), 4u);
    EXPECT_STREQ(rest, "rest");
    std::fclose(f);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST(XStream, WritersRoundTrip) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ZblArray<double> d(2, 2);
    // The values -1.5, -0.5, 0.5 and 1.5 have exact binary forms, so the comparison after reading
    // can ask for equality.
    for (zbllong k = 0; k < 4; ++k) d[k] = k - 1.5;
    ZblChar c(2);
    c[0] = zblstring("first");
    c[1] = zblstring(std::string(3000, 'z'));  // longer than any fixed buffer
    ZblTime t(1, 2);
    t.SetZblTimeGran(XMinute);
    t.SetZblTimeZero(2451545);
    t[0] = 60;
    t[1] = 120;
    // The return values differ in sense: the header writer gives 1 on success, the body writers
    // give 0.
    ASSERT_EQ(WriteXHeader(f), 1);
    ASSERT_EQ(WriteXArray(d, f, 512), 0);
    ASSERT_EQ(c.WriteXArray(f), 0);
    ASSERT_EQ(t.WriteXArray(f), 0);
    std::rewind(f);

    ASSERT_EQ(ReadXHeader(f), 401);
    zbllong type = 0;
    XArrayObject o = ReadXArray(f, &type);
    // An assertion and not an expectation: with a wrong type the std::get below would throw. The
    // same holds for the two reads that follow.
    ASSERT_EQ(type, 512);
    const auto& dd = std::get<ZblArray<double>>(o);
    // The shape is compared as well, since a 2 by 2 array and a row of four hold the same number
    // of elements.
    EXPECT_TRUE(dd.shape() == d.shape());
    for (zbllong k = 0; k < 4; ++k) EXPECT_EQ(dd[k], d[k]);

    o = ReadXArray(f, &type);
    ASSERT_EQ(type, 1);
    const auto& cc = std::get<ZblChar>(o);
    ASSERT_EQ(cc.size(), 2);
    EXPECT_EQ(cc[0], c[0]);  // equal texts are equal handles
    EXPECT_EQ(cc[1], c[1]);

    o = ReadXArray(f, &type);
    ASSERT_EQ(type, 769);
    const auto& tt = std::get<ZblTime>(o);
    EXPECT_EQ(tt.GetZblTimeGran(), XMinute);
    EXPECT_EQ(tt.GetZblTimeZero(), 2451545);
    EXPECT_TRUE(tt.shape() == t.shape());
    EXPECT_EQ(tt[1], 120);
    std::fclose(f);
}

TEST(XStream, MalformedBodiesGiveNoArray) {
    // One 8-byte double, put behind the faulty heads so that they are refused for the head and not
    // for lack of data. In "number body cut short" it is the fault itself: two doubles are claimed
    // and 8 of the 16 bytes are there. The extents 65536 and 65536 multiply to 2^32, past the
    // element limit.
    const std::string d = LeDouble(1);
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"dimension count 9", BodyHead(512, {9}) + Ones(9) + d},
        {"negative dimension count", BodyHead(512, {-1}) + d},
        {"mask body", BodyHead(768, {1, 1}) + Le32(0)},
        {"unknown type", BodyHead(5, {1, 1}) + d},
        {"zero extent", BodyHead(257, {2, 3, 0}) + Le32(1)},
        {"more than 2^31 - 1 elements", BodyHead(512, {2, 65536, 65536}) + d},
        {"number body cut short", BodyHead(512, {1, 2}) + d},
        {"head cut short", BodyHead(257, {3, 1})},
        {"no type code", std::string("\x01\x00", 2)},
        {"text body ends inside a text", BodyHead(1, {1, 2}) + std::string("ab\0cd", 5)},
        {"text count beyond the data", BodyHead(1, {1, 100000000}) + std::string("a\0", 2)},
        {"time granularity 7", BodyHead(769, {1, 1}) + Le32(7) + Le32(0) + Le32(1)},
        {"time body without zero day", BodyHead(769, {1, 1}) + Le32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::FILE* f = Stream(c.bytes);
        ASSERT_NE(f, nullptr);
        // Set to 99 beforehand, so that finding 0 shows the reader resets the type on failure and
        // does not merely leave it untouched.
        zbllong type = 99;
        const XArrayObject o = ReadXArray(f, &type);
        // Index 0 is the variant's first alternative, which stands for no array. The stream reader
        // reports a bad body only this way and through the type; globalError stays unset.
        EXPECT_EQ(o.index(), 0u);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(globalError.isSet, 0);
        std::fclose(f);
    }
}

TEST(XStream, UnseekableStreamsAreReadInBoundedPieces) {
    // On a pipe the reader cannot ask for the size: a body that claims 8 GB
    // of doubles and ends after 16 bytes must give no array without making a
    // block of the claimed size.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The claim is 1000000 * 1000 doubles of 8 bytes, that is 8,000,000,000 bytes, against two
    // doubles actually sent.
    const std::string bytes = BodyHead(512, {2, 1000000, 1000}) + LeDouble(1) + LeDouble(2);
    // Everything is written before anyone reads, so the body must fit in the pipe's buffer or the
    // write would block; here it is 32 bytes. The write end is then closed, because the reader
    // sees an end of file only when no writer is left and would otherwise wait for ever.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    // From here the stream owns the read end, and fclose closes the descriptor with it.
    std::FILE* f = ::fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    zbllong type = 1;
    EXPECT_EQ(ReadXArray(f, &type).index(), 0u);
    EXPECT_EQ(type, 0);
    std::fclose(f);

    // A complete body on a pipe reads as from a file.
    ASSERT_EQ(::pipe(fds), 0);
    const std::string good = BodyHead(257, {1, 2}) + Le32(4) + Le32(5);
    ASSERT_EQ(::write(fds[1], good.data(), good.size()), static_cast<ssize_t>(good.size()));
    ::close(fds[1]);
    f = ::fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    const XArrayObject o = ReadXArray(f, &type);
    EXPECT_EQ(type, 257);
    ASSERT_TRUE(std::holds_alternative<ZblArray<zbllong>>(o));
    EXPECT_EQ(std::get<ZblArray<zbllong>>(o)[1], 5);
    std::fclose(f);
}

// ---- delimited text tables -----------------------------------------------------------

TEST(Delimited, TokenizerModesAndPerCallState) {
    // Mode 0 keeps empty fields and mode 1 drops them. Nothing after a final separator gives no
    // field, so "a," yields one; in "a,\n" the line feed is a separator too and closes an empty
    // second field. A line feed outside the set stays in the field, as in "b\n", and an empty set
    // returns the whole line.
    struct Case {
        const char* line;
        const char* seps;
        int mode;
        std::vector<std::string> fields;
    } cases[] = {
        {"1,,x\n", ",\n", 0, {"1", "", "x"}},
        {"1,,x\n", ",\n", 1, {"1", "x"}},
        {",a", ",", 0, {"", "a"}},
        {"a,", ",", 0, {"a"}},
        {"a,\n", ",\n", 0, {"a", ""}},
        {"", ",", 0, {}},
        {"\n", ",", 0, {}},
        {"\n", ",\n", 0, {}},
        {",,", ",", 1, {}},
        {"a b\n", " ", 0, {"a", "b\n"}},
        {"abc", "", 0, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line [") + c.line + "] mode " + std::to_string(c.mode));
        // The tokenizer needs a writable line, and the copy must live until the last call because
        // later calls go on inside it.
        std::string line = c.line;
        char* state = nullptr;
        std::vector<std::string> got;
        // The first call passes the line, the later ones pass null and continue from the state
        // pointer, until null marks the end.
        for (char* f = readasciistrtok(line.data(), c.seps, c.mode, &state); f != nullptr;
             f = readasciistrtok(nullptr, c.seps, c.mode, &state))
            got.emplace_back(f);
        EXPECT_EQ(got, c.fields);
    }

    // Two lines split in turns do not disturb each other.
    std::string a = "1 2 3", b = "x y";
    char *sa = nullptr, *sb = nullptr;
    std::vector<std::string> got;
    // The calls alternate between the lines, each with its own state pointer. A position kept
    // inside the function would make the third call continue in b and give "y" where "2" is due.
    got.emplace_back(readasciistrtok(a.data(), " ", 1, &sa));
    got.emplace_back(readasciistrtok(b.data(), " ", 1, &sb));
    got.emplace_back(readasciistrtok(nullptr, " ", 1, &sa));
    got.emplace_back(readasciistrtok(nullptr, " ", 1, &sb));
    got.emplace_back(readasciistrtok(nullptr, " ", 1, &sa));
    EXPECT_EQ(readasciistrtok(nullptr, " ", 1, &sb), nullptr);
    EXPECT_EQ(got, (std::vector<std::string>{"1", "x", "2", "y", "3"}));
}

// The rule is looser than a strict number syntax. Comma and point both serve as decimal mark, d
// works like e as exponent letter, and an exponent without digits, a lone sign or a lone comma
// still counts. A second decimal mark, an exponent letter at the start, an empty string, or a
// trailing blank or line feed makes it a text.
TEST(Delimited, NumberRecogniser) {
    const char* numbers[] = {"1,5", "-3", "2e", "1E+", "+", "1.", ".5", ",", "-1.5d-3", "7", "1e5"};
    const char* texts[] = {"1.2.3", "e5", "12a", "", "1e5e", "1e+-5", "--1", "1 ", "0x10", "3\n"};
    for (const char* s : numbers) EXPECT_TRUE(IsDataNumber(s)) << s;
    for (const char* s : texts) EXPECT_FALSE(IsDataNumber(s)) << s;
}

TEST_F(DataFiles, DelimitedFieldsAndKinds) {
    const std::string path = Put("d.txt", "1,,x\nNA;NaN;.;1,5;-3;2e;1E+;+;1.2.3;e5;12a\n");
    ZblChar t;
    ZblArray<zbllong> k;
    // The separator list holds a backslash and an n, which the reader takes as a line feed. Kinds
    // in the result are 0 for a number, 1 for the missing-value marks NA, NaN and ".", 10 for a
    // text (an empty field included) and 20 for the end of a line. The two numbers after the
    // outputs are the number check (1 is on) and the tokenizer mode.
    ASSERT_EQ(
        ReadASCIIData(path.c_str(), ",;\\n", &t, &k, 1, 0, nullptr, nullptr, nullptr, nullptr), 1);
    // In the first line the comma separates; "1,5" in the second line is cut
    // as well, since the comma is a separator here.
    EXPECT_EQ(Entries(t, k), (E{{"1", 0},
                                {"", 10},
                                {"x", 10},
                                {"\n", 20},
                                {"NA", 1},
                                {"NaN", 1},
                                {".", 1},
                                {"1", 0},
                                {"5", 0},
                                {"-3", 0},
                                {"2e", 0},
                                {"1E+", 0},
                                {"+", 0},
                                {"1.2.3", 10},
                                {"e5", 10},
                                {"12a", 10},
                                {"\n", 20}}));

    // Mode 1 collapses runs of separators; number checking off makes every
    // field a text; without the newline among the separators the last field
    // keeps it and is a text.
    ASSERT_EQ(ReadASCIIData(path.c_str(), ",", &t, &k, 0, 1, nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(Entries(t, k)[0], (std::pair<std::string, zbllong>{"1", 10}));
    EXPECT_EQ(Entries(t, k)[1], (std::pair<std::string, zbllong>{"x\n", 10}));
    EXPECT_EQ(Entries(t, k)[2], (std::pair<std::string, zbllong>{"\n", 20}));
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(DataFiles, DelimitedSelectionAndLongLines) {
    // CR LF ends read as LF; the empty line is taken and gives its end entry.
    const std::string path = Put("s.txt", "a b c\r\n\r\nd e f\r\ng h i\r\n");
    ZblChar t;
    ZblArray<zbllong> k;
    ZblArray<zbllong> rows(1, 2), cols(1, 2), mask(2);
    // Rows 2 to 4 are kept, counted from 1 with the empty line included. The negative column range
    // works the other way round and leaves out column 2, so "d e f" gives d and f.
    rows(0, 0) = 2;
    rows(0, 1) = 4;
    cols(0, 0) = -2;
    cols(0, 1) = -2;
    mask[0] = 1;
    mask[1] = 0;
    ASSERT_EQ(ReadASCIIData(path.c_str(), " \\n", &t, &k, 0, 1, &rows, &cols, nullptr, nullptr), 1);
    EXPECT_EQ(Entries(t, k),
              (E{{"\n", 20}, {"d", 10}, {"f", 10}, {"\n", 20}, {"g", 10}, {"i", 10}, {"\n", 20}}));
    // The row mask steps over the taken lines of the whole file, the column
    // mask restarts with every line.
    ASSERT_EQ(ReadASCIIData(path.c_str(), " \\n", &t, &k, 0, 1, nullptr, nullptr, &mask, &mask), 1);
    EXPECT_EQ(Entries(t, k),
              (E{{"a", 10}, {"c", 10}, {"\n", 20}, {"d", 10}, {"f", 10}, {"\n", 20}}));

    // A line of 3,000 characters is read as two lines of 2,558 and 442
    // characters (and the line feed), each with its end entry.
    const std::string longPath = Put("l.txt", std::string(3000, 'x') + "\n");
    ASSERT_EQ(
        ReadASCIIData(longPath.c_str(), "\\n", &t, &k, 0, 0, nullptr, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(
        Entries(t, k),
        (E{{std::string(2558, 'x'), 10}, {"\n", 20}, {std::string(442, 'x'), 10}, {"\n", 20}}));
}

// A field longer than 16 bytes is searched for its end 16 bytes at a time
// against each separator of a set of up to four: every position of the set
// must end it, wherever in the 16 bytes the separator falls.
TEST_F(DataFiles, LongFieldsEndAtEverySeparatorOfASetOfFour) {
    // The two arrays run in parallel: each entry of the second is the spelling, in a separator
    // list, of the byte at the same index in the first.
    const char bytes[4] = {' ', '\n', '\t', ','};
    const char* escaped[4] = {" ", "\\n", "\\t", ","};
    ZblChar t;
    ZblArray<zbllong> k;
    for (int rotation = 0; rotation < 4; ++rotation) {
        std::string set;  // the four in an order that puts each at each position
        // Rotation 1, for example, gives line feed, tab, comma, blank. Over the four rotations
        // each separator stands once at each place of the set.
        for (int j = 0; j < 4; ++j) set += escaped[(j + rotation) % 4];
        for (const char sep : bytes) {
            // Counted from the start of the field, these lengths put the separator 1, 8, 15, 0 and
            // 15 bytes into a group of 16, the last of them in the third group.
            for (const std::size_t before : {17u, 24u, 31u, 32u, 47u}) {
                const std::string a(before, 'a'), b(30, 'b');
                const std::string path = Put("w.txt", a + sep + b + "\n");
                ASSERT_EQ(ReadASCIIData(path.c_str(), set.c_str(), &t, &k, 1, 0, nullptr, nullptr,
                                        nullptr, nullptr),
                          1);
                // If the separator is the line feed, the file has two lines, so an extra end entry
                // appears between the fields.
                const E expected = sep == '\n' ? E{{a, 10}, {"\n", 20}, {b, 10}, {"\n", 20}}
                                               : E{{a, 10}, {b, 10}, {"\n", 20}};
                // The separator is shown as its character code, since a blank, tab or line feed
                // would be invisible in the message.
                EXPECT_EQ(Entries(t, k), expected)
                    << "set \"" << set << "\", separator " << int(sep) << " after " << before;
            }
        }
    }
}

TEST_F(DataFiles, DelimitedFailuresLeaveOutputsUnchanged) {
    ZblChar t(1);
    t[0] = zblstring("keep");
    ZblArray<zbllong> k(1);
    k[0] = 42;
    const std::string path = Put("f.txt", "a\nb\n");
    ZblArray<zbllong> far(1, 2);
    // The range 5 to 9 lies wholly past the two lines of the file, so the selection is empty,
    // which counts as an error just as an empty file does.
    far(0, 0) = 5;
    far(0, 1) = 9;
    EXPECT_EQ(ReadASCIIData(path.c_str(), " ", &t, &k, 1, 1, &far, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(globalError.code, 7);
    EXPECT_EQ(std::string(globalError.text).find("No data found: ") != std::string::npos, true);
    // Cleared by hand after each failure; a code 7 left over from this step would satisfy the next
    // check even if that call reported nothing.
    globalError.Clear();
    EXPECT_EQ(ReadASCIIData(Put("e.txt", "").c_str(), " ", &t, &k, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
              0);
    EXPECT_EQ(globalError.code, 7);
    globalError.Clear();
    const std::string absent = (dir_ / "absent.txt").string();
    EXPECT_EQ(ReadASCIIData(absent.c_str(), " ", &t, &k, 1, 1, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("Can not open data file : " + absent),
              std::string::npos);
    // Checked once at the end, after all three failures, so none of them may have touched the
    // outputs.
    EXPECT_EQ(Text(t[0]), "keep");
    EXPECT_EQ(k[0], 42);
}

// ---- mixed tables --------------------------------------------------------------------

TEST_F(DataFiles, DelimitedMixedTable) {
    ZblChar t;
    ZblArray<double> r;
    ZblArray<zbllong> i, k;
    // Columns are sorted by type into the three arrays, each with one row per line of the file.
    // The last output has one entry per file column and tells, in file order, which array the
    // column went to.
    ASSERT_EQ(ReadZblArray(Put("m.txt", "\"a b\" 1 2.5\nc 2 3.0\n").c_str(), t, r, i, k), 1);
    ASSERT_EQ(t.dimension(0u), 2);
    ASSERT_EQ(t.dimension(1u), 1);
    EXPECT_EQ(Text(t(0, 0)), "a b");
    EXPECT_EQ(Text(t(1, 0)), "c");
    ASSERT_EQ(i.size(), 2);
    EXPECT_EQ(i(0, 0), 1);
    EXPECT_EQ(i(1, 0), 2);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r(0, 0), 2.5);
    EXPECT_EQ(r(1, 0), 3.0);
    ASSERT_EQ(k.dimension(0u), 3);
    EXPECT_EQ(k[0], kColumnText);
    EXPECT_EQ(k[1], kColumnInteger);
    EXPECT_EQ(k[2], kColumnReal);

    // A real in a later line turns the whole integer column into reals; the
    // integer output then has no column.
    ASSERT_EQ(ReadZblArray(Put("p.txt", "1 x\n2.5 y\n3 z\n").c_str(), t, r, i, k), 1);
    ASSERT_EQ(r.dimension(0u), 3);
    ASSERT_EQ(r.dimension(1u), 1);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 2.5);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(i.dimension(0u), 3);
    EXPECT_EQ(i.dimension(1u), 0);
    // The integer output keeps its three rows but has no columns, hence no elements and a null
    // data pointer. Code using it must look at the size first.
    EXPECT_EQ(i.getptr(), nullptr);
    EXPECT_EQ(k[0], kColumnReal);
    EXPECT_EQ(k[1], kColumnText);

    // Classification of single fields; control characters read as blanks, an
    // unterminated quote keeps the rest of the line with its line feed.
    ASSERT_EQ(
        ReadZblArray(
            Put("c.txt", "1e5 2.5d2 . 1e5x 12a -7 99999999999 \"q\"\x01+4\t\"open end\n").c_str(),
            t, r, i, k),
        1);
    // Here 1 is text, 2 integer and 3 real. "12a" counts as the integer 12, although ReadASCIIData
    // treats the same field as a text, while "1e5x" stays a text. A lone "." is a real and reads
    // as NaN, and the d in "2.5d2" is an exponent, giving 250.
    const zbllong want[] = {3, 3, 3, 1, 2, 2, 2, 1, 2, 1};
    ASSERT_EQ(k.size(), 10);
    for (zbllong j = 0; j < 10; ++j) EXPECT_EQ(k[j], want[j]) << j;
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0], 1e5);
    EXPECT_EQ(r[1], 250);
    EXPECT_TRUE(std::isnan(r[2]));
    ASSERT_EQ(i.size(), 4);
    EXPECT_EQ(i[0], 12);
    EXPECT_EQ(i[1], -7);
    EXPECT_EQ(i[2], INT32_MAX);  // beyond 32 bits: saturated
    EXPECT_EQ(i[3], 4);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(Text(t[0]), "1e5x");
    EXPECT_EQ(Text(t[1]), "q");
    EXPECT_EQ(Text(t[2]), "open end\n");
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(DataFiles, DelimitedMixedTableErrors) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"word under a number", "1 2\nx 3\n", "Text expected in line 2 and col 1"},
        {"integer under a text", "a\n5\n", "Int expected in line 2 and col 1"},
        {"real under a text", "a b\nc 5.5\n", "Float expected in line 2 and col 2"},
        {"empty lines count", "1\n\n\"x\"\n", "Text expected in line 3 and col 1"},
        {"short line", "1 2\n3\n", "Wrong number of fields in line 2"},
        {"long line", "1\n\n2 3\n", "Wrong number of fields in line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All four outputs start with known values, so a reader that stored the good first line
        // before finding the bad one would be caught.
        ZblChar t(1);
        t[0] = zblstring("keep");
        ZblArray<double> r(1);
        r[0] = 0.5;
        ZblArray<zbllong> i(1), k(1);
        i[0] = 7;
        k[0] = 8;
        globalError.Clear();
        EXPECT_EQ(ReadZblArray(Put("bad.txt", c.bytes).c_str(), t, r, i, k), 0);
        EXPECT_EQ(globalError.code, 12);
        EXPECT_NE(std::string(globalError.text).find(c.text), std::string::npos)
            << globalError.text;
        EXPECT_EQ(Text(t[0]), "keep");
        EXPECT_EQ(r[0], 0.5);
        EXPECT_EQ(i[0], 7);
        EXPECT_EQ(k[0], 8);
    }
    globalError.Clear();
    ZblChar t;
    ZblArray<double> r;
    ZblArray<zbllong> i, k;
    EXPECT_EQ(ReadZblArray((dir_ / "absent").c_str(), t, r, i, k), 0);
    // A file that cannot be opened has code 7, apart from the 12 used for faulty contents.
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("Can not open inputfile"), std::string::npos);
}

// Every data file reader fails, with error 7, on a file whose read fails
// part-way: the lines read before the failure give no result.
TEST_F(DataFiles, AReadFailingPartWayIsAnError) {
    // The hook is global, so it is saved here and put back at the end; otherwise later tests would
    // get the failing stream for every file opened through it.
    const OpenDataFileHook saved = opendatafileHook;
    // The name is ignored, so the "f" passed by the readers need not exist. The two lines
    // delivered before the failure are well formed, so a reader that takes the failure for a
    // normal end of file would return success.
    opendatafileHook = [](const char*, const char*) {
        return zbl::testing_files::FailingStream("1 2\n3 4\n");
    };
    // The readers have different signatures, so each is wrapped in a lambda without captures,
    // which converts to this plain function pointer. Where int is written out as the return type,
    // it makes the lambda match the pointer.
    struct Reader {
        const char* name;
        int (*read)();
    };
    const Reader readers[] = {
        {"ReadASCIIData",
         [] {
             ZblChar t;
             ZblArray<zbllong> k;
             return ReadASCIIData("f", " \\n", &t, &k, 1, 1, nullptr, nullptr, nullptr, nullptr);
         }},
        {"ReadZblArray",
         [] {
             ZblChar t;
             ZblArray<double> r;
             ZblArray<zbllong> i, k;
             return ReadZblArray("f", t, r, i, k);
         }},
        {"ReadASCIIZblArray",
         []() -> int {
             ZblArray<double> x;
             return ReadASCIIZblArray(x, "f", nullptr, nullptr, nullptr, nullptr);
         }},
        {"ZblChar::ReadASCIIZblArray", []() -> int { return ZblChar().ReadASCIIZblArray("f"); }},
    };
    for (const Reader& r : readers) {
        globalError.Clear();
        // Expectations and not assertions, so that a failing reader does not leave the test before
        // the hook is restored below.
        EXPECT_EQ(r.read(), 0) << r.name;
        EXPECT_EQ(globalError.code, kErrStream) << r.name;
    }
    globalError.Clear();
    opendatafileHook = saved;
}
