/*
 * Checks the binary array format by comparing what the writers produce with bytes assembled by
 * hand, and by feeding the readers files built the same way. Input goes through Head and the
 * little-endian helpers into a file of the test's directory, then through ReadXZblArray; output is
 * read back with Slurp. The reader's answer has three values: 1 for an array read, 0 for a failure
 * with globalError set, -1 for a file that is not of this format. Since globalError is shared and
 * keeps its state, steps that follow an expected failure clear it before checking it again.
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
#include <sstream>
#include <string>
#include <vector>

#include "xbinary.h"
#include "temp_files.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_files::Le32;
using zbl::testing_files::LeDouble;
using zbl::testing_files::TempDirTest;

namespace {

// The text reader takes 0x1A as the end of data, so a file with this start holds no numbers when
// read as text.
const std::string kMagic = "\x1a\x1b\x1b\x1b\x1b\x1b\x1b\x1b";

// The first value is the dimension count, the rest are extents. Nothing checks that they agree,
// which lets the malformed cases be built here too: {4, 2, 2} announces four extents and supplies
// two.
std::string Head(std::initializer_list<std::int64_t> countAndExtents) {
    std::string s = kMagic;
    for (std::int64_t v : countAndExtents) s += Le32(v);
    return s;
}

class BinaryFiles : public TempDirTest {};

}  // namespace

TEST_F(BinaryFiles, WrittenLayoutIsByteExactAndReadsBack) {
    ZblArray<double> a(2, 3);
    const double v[6] = {1.5, -2.0, 3.25, 1e300, -0.0, 7.0};  // storage order
    for (zbllong k = 0; k < 6; ++k) a[k] = v[k];
    const std::string path = Path("a.xf");
    WriteXZblArray(a, path.c_str());
    ASSERT_EQ(globalError.isSet, 0);

    // 8 bytes of magic, nine 4-byte words and six doubles: 8 + 36 + 48 = 92. The writer stores all
    // eight extents, also for a matrix.
    std::string want = Head({8, 2, 3, 1, 1, 1, 1, 1, 1});
    for (double d : v) want += LeDouble(d);
    const std::string got = Slurp(path);
    EXPECT_EQ(got.size(), 92u);
    EXPECT_EQ(got, want);

    ZblArray<double> b;
    ASSERT_EQ(ReadXZblArray(b, path.c_str()), 1);
    EXPECT_TRUE(b.shape() == a.shape());
    // -0.0 == 0.0 holds, so the value comparison alone would miss a lost sign.
    for (zbllong k = 0; k < 6; ++k) EXPECT_EQ(std::signbit(b[k]), std::signbit(v[k]));
    for (zbllong k = 0; k < 6; ++k) EXPECT_EQ(b[k], v[k]);

    // Integers and masks: 4-byte words, 44-byte head.
    ZblArray<zbllong> i(3);
    i[0] = -1;
    i[1] = INT32_MIN;
    i[2] = 7;
    WriteXZblArray(i, path.c_str());
    EXPECT_EQ(Slurp(path),
              Head({8, 3, 1, 1, 1, 1, 1, 1, 1}) + Le32(-1) + Le32(INT32_MIN) + Le32(7));
    ZblArray<zbllong> ib;
    ASSERT_EQ(ReadXZblArray(ib, path.c_str()), 1);
    EXPECT_EQ(ib[1], INT32_MIN);

    ZblArray<zblmask> m(1, 2);
    m[0] = zblmask(1, 2, 3, 4, 5);
    m[1] = zblmask(255, 255, 255);
    WriteXZblArray(m, path.c_str());
    // The fourth and fifth mask values share the last byte, the fifth in the high half: 5 * 16 + 4
    // = 0x54.
    EXPECT_EQ(Slurp(path), Head({8, 1, 2, 1, 1, 1, 1, 1, 1}) + std::string("\x01\x02\x03\x54", 4) +
                               std::string("\xff\xff\xff\x00", 4));
    ZblArray<zblmask> mb;
    ASSERT_EQ(ReadXZblArray(mb, path.c_str()), 1);
    EXPECT_EQ(mb[0], m[0]);
    EXPECT_EQ(mb[1], m[1]);
}

TEST_F(BinaryFiles, ShortCountsAndForeignWidths) {
    // Count 2: extents 4 and 5, then twenty doubles.
    std::string body = Head({2, 4, 5});
    for (int k = 0; k < 20; ++k) body += LeDouble(k * 0.5);
    ZblArray<double> x;
    ASSERT_EQ(ReadXZblArray(x, Put("c2", body).c_str()), 1);
    EXPECT_EQ(x.dimension(0u), 4);
    EXPECT_EQ(x.dimension(1u), 5);
    EXPECT_EQ(x.dimension(2u), 1);
    // Storage runs down the columns, so element (3, 4) of a 4 x 5 array is number 3 + 4 * 4 = 19,
    // the last one in the file.
    EXPECT_EQ(x(3, 4), 19 * 0.5);

    // Count 0: a 1 x 1 array from the next 8 bytes; bytes after the block are ignored.
    ASSERT_EQ(ReadXZblArray(x, Put("c0", Head({0}) + LeDouble(2.5) + "tail").c_str()), 1);
    EXPECT_EQ(x.size(), 1);
    EXPECT_EQ(x[0], 2.5);

    // A file of doubles read into integers gives the raw 4-byte words.
    ZblArray<zbllong> w;
    // The head promises two elements, which are 8 bytes as integers. Both words therefore come
    // from the first double, and 2.0 is left over as ignored tail.
    ASSERT_EQ(ReadXZblArray(w, Put("d2l", Head({1, 2}) + LeDouble(1.0) + LeDouble(2.0)).c_str()),
              1);
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0], 0);           // low word of 1.0 (0x3FF0000000000000)
    EXPECT_EQ(w[1], 0x3FF00000);  // high word
}

TEST_F(BinaryFiles, NotABinaryFile) {
    // The last two come close: a magic cut after three bytes, and one that differs only in its
    // eighth byte.
    const std::string cases[] = {"1 2 3\n", "", "\x1a\x1b\x1b", "\x1a\x1b\x1b\x1b\x1b\x1b\x1b\x1c"};
    for (const std::string& bytes : cases) {
        ZblArray<double> x(1, 1);
        x[0] = 9;
        EXPECT_EQ(ReadXZblArray(x, Put("t", bytes).c_str()), -1);
        // -1 is an answer, not a failure, so no error may be set; a caller can then go on and try
        // the file as text.
        EXPECT_EQ(globalError.isSet, 0);
        EXPECT_EQ(x[0], 9);
    }
    ZblArray<double> x;
    EXPECT_EQ(ReadXZblArray(x, Path("absent").c_str()), 0);
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("Can not open data file : "), std::string::npos);
}

TEST_F(BinaryFiles, MalformedFilesAreRefusedAndTheTargetKept) {
    const std::string eight = LeDouble(1.0);
    // Code 3 stands for a bad count or extent, 2 for too many elements, 7 for a file that ends
    // early. 65536 * 32768 is 2^31, one more than allowed. The product of the three large extents
    // would wrap to 2 in 32 bits and look harmless. 10000 x 10000 doubles announce 800 MB with
    // only 16 bytes behind them.
    struct Case {
        const char* label;
        std::string bytes;
        zbllong code;
    } cases[] = {
        {"dimension count 9", Head({9, 1, 1, 1, 1, 1, 1, 1, 1, 1}) + eight, 3},
        {"negative dimension count", Head({-1}) + eight, 3},
        {"zero extent", Head({2, 3, 0}) + eight, 3},
        {"negative extent", Head({1, -4}) + eight, 3},
        {"extents beyond 2^31 - 1 elements", Head({2, 65536, 32768}) + eight, 2},
        {"extents overflowing 32 bits", Head({3, 2147483647, 2147483647, 2}) + eight, 2},
        {"large count, small body", Head({2, 10000, 10000}) + eight + eight, 7},
        {"body one byte short", Head({1, 3}) + eight + eight + eight.substr(0, 7), 7},
        {"head ends inside the extents", Head({4, 2, 2}), 7},
        {"head ends before the count", kMagic + "\x02", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZblArray<double> x(1, 2);
        x[0] = 4;
        x[1] = 5;
        // Comparing the address as well shows that the target keeps its own block, not merely
        // equal values.
        const double* block = x.getptr();
        globalError.Clear();
        EXPECT_EQ(ReadXZblArray(x, Put("bad", c.bytes).c_str()), 0);
        EXPECT_EQ(globalError.code, c.code);
        EXPECT_EQ(x.getptr(), block);
        EXPECT_EQ(x.dimension(0u), 1);
        EXPECT_EQ(x.dimension(1u), 2);
        EXPECT_EQ(x[1], 5);
    }
}

TEST_F(BinaryFiles, TextArraysAreRefused) {
    // Their words would be string-store handles of another process.
    ZblArray<zblstring> t(1, 1);
    t[0] = zblstring("secret");
    const std::string path = Path("t.xf");
    WriteXZblArray(t, path.c_str());
    EXPECT_EQ(globalError.code, 8);
    EXPECT_FALSE(std::filesystem::exists(path));

    globalError.Clear();
    ZblArray<zblstring> r;
    // Magic, count and extent are all valid here, so the refusal can only come from the element
    // type.
    EXPECT_EQ(ReadXZblArray(r, Put("h", Head({1, 1}) + Le32(2)).c_str()), 0);
    EXPECT_EQ(globalError.code, 8);
    EXPECT_EQ(r.getptr(), nullptr);
    // A file that is not a binary array file is no business of this reader.
    globalError.Clear();
    EXPECT_EQ(ReadXZblArray(r, Put("txt", "a b\n").c_str()), -1);
    EXPECT_EQ(globalError.isSet, 0);

    globalError.Clear();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteXArray(t, f, 512), 1);
    EXPECT_EQ(globalError.code, 8);
    // The position is still 0: the refusal comes before even the type code is written.
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

TEST_F(BinaryFiles, WriterFailures) {
    ZblArray<double> none;  // no block
    const std::string path = Path("none.xf");
    WriteXZblArray(none, path.c_str());
    // The missing block is noticed before the file is opened, so no empty file is left behind.
    EXPECT_EQ(globalError.code, 15);
    EXPECT_FALSE(std::filesystem::exists(path));

    globalError.Clear();
    ZblArray<double> one(1, 1);
    WriteXZblArray(one, Path("missing/dir/x.xf").c_str());
    EXPECT_EQ(globalError.code, 7);
    EXPECT_NE(std::string(globalError.text).find("Can not open file for writing : "),
              std::string::npos);
}

TEST_F(BinaryFiles, StreamBodies) {
    ZblArray<double> a(2, 1);
    a[0] = 1;
    a[1] = -1;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteXArray(a, f, 512), 0);
    // The return value 1 is the only sign of this refusal; globalError is still unset at the end
    // of the test.
    EXPECT_EQ(WriteXArray(a, f, 768), 1);  // nothing written for other codes
    ZblArray<zbllong> i(1, 1);
    i[0] = 3;
    EXPECT_EQ(WriteXArray(i, f, 257), 0);
    // The two bodies take 56 + 44 = 100 bytes. The larger buffer lets surplus output show up in
    // the comparison.
    std::string got(200, '\0');
    std::rewind(f);
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    // A body in a stream has no magic: type code, dimension count, eight extents, then the
    // elements. The second body follows the first directly, so the refused call left no bytes
    // between them.
    const std::string want = Le32(512) + Le32(8) + Le32(2) + std::string(Le32(1)) + Le32(1) +
                             Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + LeDouble(1) +
                             LeDouble(-1) + Le32(257) + Le32(8) + Le32(1) + Le32(1) + Le32(1) +
                             Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(1) + Le32(3);
    EXPECT_EQ(got, want);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(BinaryFiles, DumpGoesToStandardError) {
    ZblArray<double> a(2, 1);
    a[0] = 1.5;
    a[1] = 2;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dump(a, "<%g>");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    char ptr[64];
    // The look of %p differs between C libraries, so the expected text is made with the same
    // conversion.
    std::snprintf(ptr, sizeof ptr, "%p", static_cast<const void*>(a.getptr()));
    EXPECT_EQ(err,
              std::string("DIMENSION:\n2 1 1 1 1 1 1 1 \nPTR: ") + ptr + "\nCONTENT:\n<1.5><2>");

    // No elements: nothing is formatted. A long element text is not cut.
    ZblArray<double> none;
    testing::internal::CaptureStderr();
    dump(none, "%f");
    const std::string empty = testing::internal::GetCapturedStderr();
    // An array without elements still reports 1 for each extent. The pointer text between the two
    // compared pieces is left unchecked.
    EXPECT_EQ(empty.substr(0, 33), "DIMENSION:\n1 1 1 1 1 1 1 1 \nPTR: ");
    EXPECT_EQ(empty.substr(empty.size() - 10), "\nCONTENT:\n");
    ZblArray<double> big(1, 1);
    big[0] = 1e300;
    testing::internal::CaptureStderr();
    dump(big, "%f");
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string content = out.substr(out.find("CONTENT:\n") + 9);
    EXPECT_EQ(content.size(), 308u);  // 301 digits, the point and six decimals
    EXPECT_EQ(content.substr(0, 2), "10");
}
