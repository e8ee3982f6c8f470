/*
 * Tests the text array ZblChar: substrings, joining, splitting, comparison, conversion,
 * formatting, printing and file access. The fixture Char builds small arrays in storage order, in
 * which the row index runs fastest, and Elems and Values flatten results into vectors in that same
 * order. Many operations record an error and still return an array, so the tests check the result
 * and then the pending error through TakeError, where an empty string means none. CharFile adds a
 * directory of its own for the tests that read files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "otxtstream.h"
#include "property.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xnumber.h"
#include "xreal.h"
#include "printer_settings.h"
#include "zblerror.h"

using namespace zbl;
using zbl::testing_printer::kNotice;
using zbl::testing_printer::PrinterSettingsTest;

namespace {

// Every test starts and ends with the printer defaults and no pending error.
class Char : public PrinterSettingsTest {
  protected:
    // Puts printed elements in quotes, which is why the expected tables below show "a" and not a,
    // except where a test stores another format.
    void SuiteDefaults() override { Set("outputstringformat", "\"%s\""); }

    // A text array of the shape holding the texts in storage order; a null
    // pointer leaves the null text.
    static ZblChar Texts(const ZblIndex& shape, std::initializer_list<const char*> texts) {
        // The shape must have room for at least as many elements as there are texts. A null
        // pointer still advances k, so the texts after it keep their positions.
        ZblChar a(shape);
        zbllong k = 0;
        for (const char* t : texts) {
            if (t != nullptr) a[k] = zblstring(t);
            ++k;
        }
        return a;
    }
    static ZblChar Column(std::initializer_list<const char*> texts) {
        return Texts(ZblIndex(static_cast<zbllong>(texts.size())), texts);
    }
    // The values fill the first index first: a shape of (2) makes a column of two, a shape of (1,
    // 2) a row of two. The tests of cyclic reading depend on this difference.
    static ZblNumber<zbllong> Longs(const ZblIndex& shape, std::initializer_list<zbllong> v) {
        ZblNumber<zbllong> a(shape);
        zbllong k = 0;
        for (zbllong x : v) a[k++] = x;
        return a;
    }
    static ZblReal<double> Reals(const ZblIndex& shape, std::initializer_list<double> v) {
        ZblReal<double> a(shape);
        zbllong k = 0;
        for (double x : v) a[k++] = x;
        return a;
    }
    // The elements in storage order; "<null>" for the null text.
    static std::vector<std::string> Elems(const ZblChar& a) {
        // The null test comes before the text is read, so that the null text and the empty text
        // stay distinguishable in the result.
        std::vector<std::string> out;
        for (zbllong k = 0; k < a.size(); ++k)
            out.push_back(a[k].zblisnull() ? "<null>" : std::string(a[k].view()));
        return out;
    }
    // Copies the block, so the result remains valid when the argument is a temporary, as in most
    // calls below. It reads size() elements from getptr(), so the array must have a block.
    template <class T>
    static std::vector<T> Values(const ZblArray<T>& a) {
        return std::vector<T>(a.getptr(), a.getptr() + a.size());
    }
    // Prints into a stream in memory and takes the text by its length, without relying on a
    // terminating zero.
    static std::string Dump(const ZblChar& a, const char* name, int layerflag = 1) {
        Zblostream s;
        a.mdump(nullptr, &s, name, layerflag);
        return std::string(s.ptr(), s.len());
    }
};

}  // namespace

// A plain TEST, because the Char fixture stores outputstringformat, the very setting that must be
// missing here. For the same reason it clears the error itself and repeats the steps of Dump,
// which belongs to the fixture.
TEST(CharSettings, MissingElementFormatFallsBack) {
    // The setting must not be stored yet in this process: under ctest every
    // test runs in a process of its own, and in the whole executable this
    // test runs before any that stores it.
    ASSERT_FALSE(property.getProperty("outputstringformat")) << "setting already stored";
    globalError.Clear();
    ZblChar a(ZblIndex(1));
    a[0] = zblstring("q");
    Zblostream s;
    a.mdump(nullptr, &s, "m", 1);
    const std::string out(s.ptr(), s.len());
    EXPECT_EQ(out, "\r\nContents of m\r\n\r\n[1,] \"q\"\n");
    EXPECT_EQ(globalError.isSet, 0);
}

// ---------------------------------------------------------------------------
// Substrings, joining, splitting
// ---------------------------------------------------------------------------

TEST_F(Char, SubstrOfHello) {
    struct Case {
        zbllong from, to;
        const char* result;  // null: the null text
        const char* error;
    };
    // Positions count from 1 and the end is exclusive: 2 to 4 takes characters 2 and 3, "el". An
    // end beyond the text is cut back, so 100 gives the same as 6. The start may lie one past the
    // last character, so 6 yields the empty text, while 7 is an error and yields the null text.
    // The last case makes sure that the smallest integer is refused as below 1.
    const Case cases[] = {
        {2, 4, "el", ""},
        {2, 2, "", ""},
        {2, 6, "ello", ""},
        {2, 100, "ello", ""},
        {6, 6, "", ""},
        {1, 6, "hello", ""},
        {7, 8, nullptr, "14: substr : strlen(str)<l"},
        {0, 3, nullptr, "14: substr : l<1"},
        {4, 2, nullptr, "14: substr : l>r"},
        {INT32_MIN, INT32_MIN, nullptr, "14: substr : l<1"},
    };
    const ZblChar hello = Column({"hello"});
    for (const Case& c : cases) {
        const ZblChar r = hello.substr(Longs(ZblIndex(1), {c.from}), Longs(ZblIndex(1), {c.to}));
        ASSERT_EQ(r.size(), 1) << c.from << ".." << c.to;
        if (c.result == nullptr)
            EXPECT_TRUE(r[0].zblisnull()) << c.from << ".." << c.to;
        else
            EXPECT_EQ(r[0].view(), c.result) << c.from << ".." << c.to;
        EXPECT_EQ(TakeError(), c.error) << c.from << ".." << c.to;
    }
}

TEST_F(Char, SubstrReadsPositionsCyclically) {
    // 2 x 2: column 0 "abcd", "efgh"; column 1 "ijkl", "mnop".
    const ZblChar x = Texts(ZblIndex(2, 2), {"abcd", "efgh", "ijkl", "mnop"});
    // One pair of positions for every element.
    EXPECT_EQ(Elems(x.substr(Longs(ZblIndex(1), {2}), Longs(ZblIndex(1), {4}))),
              (std::vector<std::string>{"bc", "fg", "jk", "no"}));
    // A column of start positions: row i uses start i in every column.
    EXPECT_EQ(Elems(x.substr(Longs(ZblIndex(2), {1, 3}), Longs(ZblIndex(1), {5}))),
              (std::vector<std::string>{"abcd", "gh", "ijkl", "op"}));
    // A row of end positions: column j uses end j in every row.
    EXPECT_EQ(Elems(x.substr(Longs(ZblIndex(1), {1}), Longs(ZblIndex(1, 2), {2, 4}))),
              (std::vector<std::string>{"a", "e", "ijk", "mno"}));
    // A faulty element becomes null; the others are still computed.
    EXPECT_EQ(Elems(x.substr(Longs(ZblIndex(2), {1, 9}), Longs(ZblIndex(1), {3}))),
              (std::vector<std::string>{"ab", "<null>", "ij", "<null>"}));
    // Start 9 lies beyond both the end 3 and the text length 4; the reported fault is l>r, not the
    // length.
    EXPECT_EQ(TakeError(), "14: substr : l>r");
    // Start positions from a default array do not shrink the result: it keeps the four elements of
    // x.
    EXPECT_EQ(x.substr(ZblNumber<zbllong>(), Longs(ZblIndex(1), {3})).size(), 4);
}

TEST_F(Char, ConcatKeepsTheLeftShapeAndReadsTheRightCyclically) {
    const ZblChar ab = Column({"a", "b"});
    const ZblChar x = Column({"x"});
    EXPECT_EQ(Elems(ab.concat(x)), (std::vector<std::string>{"ax", "bx"}));
    // The left array is not stretched to fit the right one. One element joined with two gives one
    // element, and "b" is not used.
    const ZblChar one = x.concat(ab);
    EXPECT_EQ(one.shape(), ZblIndex(1));
    EXPECT_EQ(Elems(one), (std::vector<std::string>{"xa"}));
    // 2 x 2 joined with a column of two: row i takes element i in every column.
    const ZblChar m = Texts(ZblIndex(2, 2), {"p", "q", "r", "s"});
    EXPECT_EQ(Elems(m.concat(Column({"1", "2"}))),
              (std::vector<std::string>{"p1", "q2", "r1", "s2"}));
    // No length limit on the joined text.
    const std::string big(5000, 'z');
    const ZblChar joined = Column({big.c_str()}).concat(Column({big.c_str()}));
    EXPECT_EQ(joined[0].view(), big + big);
    EXPECT_EQ(TakeError(), "");
}

// A raised interrupt stops substr and concat in every one of their loops
// (positions or operand as one element, of the same shape, or read
// cyclically): no block and error 4000, the flag taken.
TEST_F(Char, SubstrAndConcatHearTheInterrupt) {
    // The loops look at the flag only from block to block, so the arrays must be long enough to
    // reach such a look.
    constexpr zbllong n = 200000;  // a few blocks of the stop test
    const ZblIndex shape(n);
    ZblChar x(shape);
    const zblstring text("abcdef");
    for (zbllong k = 0; k < n; ++k) x[k] = text;
    ZblNumber<zbllong> ones(shape), threes(shape);
    for (zbllong k = 0; k < n; ++k) {
        ones[k] = 1;
        threes[k] = 3;
    }
    const ZblNumber<zbllong> one = Longs(ZblIndex(1), {1});
    const ZblNumber<zbllong> three = Longs(ZblIndex(1), {3});
    // Two elements against 200000 are neither a single element nor the same shape, which leads to
    // the cyclic loop.
    const ZblNumber<zbllong> pair = Longs(ZblIndex(2), {1, 2});
    const ZblChar tail = Column({"x"});
    const ZblChar tails = Column({"1", "2"});
    const struct {
        const char* name;
        std::function<ZblChar()> run;
    } cases[] = {
        {"substr one", [&] { return x.substr(one, three); }},
        {"substr same shape", [&] { return x.substr(ones, threes); }},
        {"substr cyclic", [&] { return x.substr(pair, three); }},
        {"concat one", [&] { return x.concat(tail); }},
        {"concat same shape", [&] { return x.concat(x); }},
        {"concat cyclic", [&] { return x.concat(tails); }},
    };
    for (const auto& c : cases) {
        // The first run, without the flag, shows that the case succeeds on its own, so that the
        // empty result below can only come from the interrupt.
        ASSERT_TRUE(c.run().hasdata()) << c.name;
        EXPECT_EQ(TakeError(), "") << c.name;
        // The flag is raised before the call and not from another thread, which makes the outcome
        // independent of timing.
        interruptFlag = 1;
        EXPECT_FALSE(c.run().hasdata()) << c.name;
        EXPECT_EQ(globalError.isSet ? globalError.code : 0, 4000) << c.name;
        EXPECT_EQ(interruptFlag.load(), 0) << c.name;
        // The operation should already have taken the flag, as checked above. Resetting it here
        // keeps one failing case from stopping the next one.
        interruptFlag = 0;
        globalError.Clear();
    }
}

// Unlike the C function of the same name, empty pieces are kept: n delimiters give n + 1 pieces,
// so the three commas of "a,,b," give four. An empty set of delimiters returns the text whole, and
// an empty text gives one empty piece.
TEST_F(Char, StrtokSplitsAtEveryDelimiter) {
    struct Case {
        const char* text;
        const char* delims;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},      {"a;b", ",;", {"a", "b"}}, {",a", ",", {"", "a"}},
        {"no delimiter", ",", {"no delimiter"}}, {"a,b", "", {"a,b"}},      {"", ",", {""}},
    };
    for (const Case& c : cases) {
        // Only the first elements take part.
        const ZblChar text = Column({c.text, "ignored,too"});
        const ZblChar r = text.strtok(Column({c.delims, ";"}));
        EXPECT_EQ(r.shape(), ZblIndex(static_cast<zbllong>(c.pieces.size()))) << c.text;
        EXPECT_EQ(Elems(r), c.pieces) << c.text;
    }
    EXPECT_EQ(TakeError(), "");
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

TEST_F(Char, ComparisonsUseTheSignedByteOrder) {
    enum Op { kEq, kNe, kLt, kLe, kGt, kGe };
    struct Case {
        const char* a;
        const char* b;
        Op op;
        zbllong expected;
    };
    // Byte 0xE4 is -28 when read as signed. Where "abc" has ended, its terminating 0 is compared
    // with the fourth byte: 0 > -28 makes "abc" the greater text, while 0 < 97 makes it smaller
    // than "abca".
    const char* withE4 = "abc\xE4";
    const char* withA = "abca";
    const Case cases[] = {
        {"abc", "abc", kLt, 0},  {"abc", "abc", kLe, 1},  {"abc", "abc", kGe, 1},
        {"abc", "abc", kEq, 1},  {"abc", "abc", kNe, 0},  {"b", "a", kGt, 1},
        {"b", "a", kLt, 0},      {"ab", "abc", kLt, 1},   {"ab", "abc", kEq, 0},
        {"abc", "ab", kEq, 0},   {"abc", "ab", kNe, 1},   {"abc", withE4, kLt, 0},
        {"abc", withE4, kGt, 1}, {withE4, "abc", kLt, 1}, {"abc", withA, kLt, 1},
        {"\xE4", "a", kLt, 1},  // 0xE4 is negative as a signed byte
        {"", "a", kLt, 1},       {"", "", kLe, 1},
    };
    for (const Case& c : cases) {
        const ZblChar a = Column({c.a});
        const ZblChar b = Column({c.b});
        ZblNumber<zbllong> r;
        // Every operator is called itself and not derived from another, so a mistake in just one
        // of them shows up.
        switch (c.op) {
            case kEq:
                r = a == b;
                break;
            case kNe:
                r = a != b;
                break;
            case kLt:
                r = a < b;
                break;
            case kLe:
                r = a <= b;
                break;
            case kGt:
                r = a > b;
                break;
            case kGe:
                r = a >= b;
                break;
        }
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0], c.expected) << "'" << c.a << "' op " << c.op << " '" << c.b << "'";
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(Char, ComparisonsBroadcastCyclically) {
    const ZblChar m = Texts(ZblIndex(2, 2), {"x", "y", "x", "z"});
    const ZblNumber<zbllong> eq = m == Column({"x"});
    EXPECT_EQ(eq.shape(), ZblIndex(2, 2));
    EXPECT_EQ(Values<zbllong>(eq), (std::vector<zbllong>{1, 0, 1, 0}));
    // Shapes that are not conformable: the result takes the larger extents
    // and reads each operand modulo its own; nothing is recorded.
    const ZblNumber<zbllong> lt = Column({"a", "b", "c"}) < Column({"b", "a"});
    // The right operand is read as "b", "a", "b": "a" < "b" holds, "b" < "a" and "c" < "b" do not.
    EXPECT_EQ(Values<zbllong>(lt), (std::vector<zbllong>{1, 0, 0}));
    EXPECT_EQ(TakeError(), "");
    // The array catalogue has a warning for dimensions that do not conform; the comparisons must
    // not raise it.
    EXPECT_EQ(globalWarning.isSet, 0);
}

// ---------------------------------------------------------------------------
// References and the default array
// ---------------------------------------------------------------------------

TEST_F(Char, CopiesTakeOneReferencePerElement) {
    // The counts below are exact only while nothing else in the process holds this text, hence the
    // unusual wording.
    const zblstring t("char_test/refcount");
    const zblulong h = t.handle();
    {
        ZblChar a = Texts(ZblIndex(3), {"char_test/refcount", "char_test/refcount", nullptr});
        // One reference from t and one from each of the two elements; the null element adds
        // nothing to this count.
        EXPECT_EQ(zorbelbase.links(h), 3u);
        {
            const ZblChar b(a);
            EXPECT_EQ(zorbelbase.links(h), 5u);
            EXPECT_EQ(b[0].handle(), h);
            ZblChar c(ZblIndex(4));
            // c already has a block of four elements, so this tests assignment over existing
            // contents and not just a first copy. The two non-null elements raise the count from 5
            // to 7.
            c = b;
            EXPECT_EQ(zorbelbase.links(h), 7u);
            EXPECT_TRUE(c[2].zblisnull());
        }
        // The inner block has ended, so b and c must have given back two references each, 7 - 4 =
        // 3. After the outer block only the one of t is left.
        EXPECT_EQ(zorbelbase.links(h), 3u);
    }
    EXPECT_EQ(zorbelbase.links(h), 1u);
    EXPECT_EQ(TakeError(), "");  // copying null elements inside blocks records nothing
}

// A default array reports a shape of one element but has no block, so its size alone does not show
// that there is something to read. Each operation has to treat the absent element as a null text
// and record error 14, not follow the null pointer.
TEST_F(Char, DefaultArrayReadsAsOneNullElement) {
    const ZblChar d;
    const ZblChar copy(d);
    EXPECT_EQ(copy.shape(), ZblIndex(1));
    EXPECT_EQ(copy.getptr(), nullptr);
    EXPECT_EQ(copy.zbltypeof(), 1);

    const ZblArray<double> len = d.strlen();
    ASSERT_EQ(len.size(), 1);
    EXPECT_EQ(len[0], 0.0);
    EXPECT_EQ(TakeError(), "14: Dup from NULL");

    const ZblChar s = d.substr(Longs(ZblIndex(1), {1}), Longs(ZblIndex(1), {1}));
    // The absent text counts as empty, and start 1 is then one past its end, which is allowed. The
    // result is therefore the empty text and not the null text that a faulty position gives.
    EXPECT_EQ(Elems(s), (std::vector<std::string>{""}));
    EXPECT_EQ(TakeError(), "14: Dup from NULL");

    EXPECT_EQ(Elems(d.strtok(Column({","}))), (std::vector<std::string>{""}));
    EXPECT_EQ(TakeError(), "14: Dup from NULL");

    // The kernels read the null text as " " after recording error 14.
    const ZblNumber<zbllong> eq = d == Column({" "});
    EXPECT_EQ(Values<zbllong>(eq), (std::vector<zbllong>{1}));
    EXPECT_EQ(TakeError(), "14: ");

    EXPECT_EQ(Dump(d, "d"), "\r\nContents of d\r\n\r\n[1,] \"\"\n");
    EXPECT_EQ(TakeError(), "14: Dup from NULL");
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST_F(Char, LengthsAndNumbers) {
    EXPECT_EQ(Values<double>(Texts(ZblIndex(1, 3), {"a", "", "abc"}).strlen()),
              (std::vector<double>{1, 0, 3}));

    // The whole text must be a number, so "1 2" gives NaN, as a lone point does. A comma is
    // accepted as the decimal sign: "-2,5" is -2.5.
    const ZblArray<double> f = Column({"NaN", ".", "1e3", "-2,5", "1 2"}).atof();
    EXPECT_TRUE(std::isnan(f[0]));
    EXPECT_TRUE(std::isnan(f[1]));
    EXPECT_EQ(f[2], 1000.0);
    EXPECT_EQ(f[3], -2.5);
    EXPECT_TRUE(std::isnan(f[4]));

    // Here, unlike in atof, the leading number is enough: " 42x" gives 42, and a text without one
    // gives 0. Values outside the 32-bit range stop at its limits and do not wrap around.
    const ZblArray<zbllong> l =
        Column({" 42x", "x", "-17", "\t+8", "99999999999", "-99999999999", ""}).atol();
    EXPECT_EQ(l.shape(), ZblIndex(7));
    EXPECT_EQ(Values<zbllong>(l), (std::vector<zbllong>{42, 0, -17, 8, INT32_MAX, INT32_MIN, 0}));
    EXPECT_EQ(TakeError(), "");

    // A null element counts as the empty text.
    EXPECT_EQ(Values<double>(Column({"ab", nullptr}).strlen()), (std::vector<double>{2, 0}));
    EXPECT_EQ(TakeError(), "14: Dup from NULL");
}

// The fraction is dropped, so 66.9 becomes 66, "B". Then the low byte counts: 321 = 256 + 65 gives
// "A", and -1 gives 0xFF. Zero and NaN give the empty text. The array's former shape and contents
// are replaced.
TEST_F(Char, MakecharTakesTheLowByte) {
    ZblChar c = Column({"old"});
    c.makechar(Reals(ZblIndex(1, 6), {65, 66.9, 0, -1, NAN, 321}));
    EXPECT_EQ(c.shape(), ZblIndex(1, 6));
    EXPECT_EQ(Elems(c), (std::vector<std::string>{"A", "B", "", "\xFF", "", "A"}));
    // Equal texts share one handle, even when they come from different numbers, here 65 and 321.
    EXPECT_EQ(c[0].handle(), c[5].handle());
    EXPECT_EQ(TakeError(), "");
}

// ---------------------------------------------------------------------------
// Formatted texts
// ---------------------------------------------------------------------------

TEST_F(Char, MakestringFormatsRowByRow) {
    const ZblReal<double> x = Reals(ZblIndex(2), {1.5, 2.25});
    const ZblReal<double> y = Reals(ZblIndex(3), {10, NAN, -INFINITY});
    const ZblReal<double>* params[] = {&x, &y};
    // Formats are read cyclically down the first column, parameters modulo
    // their length; the result has as many rows as the longest parameter.
    const ZblChar fmts = Column({"x=%5.2f y=%g%%", "[%6g|%-6g]"});
    // Three rows, as y has three elements. Row 3 returns to the first format and, with 3 elements
    // read modulo 2, to x = 1.5. NaN and infinity print as "NaN" and "-Inf", and the field width
    // still applies to them, as the padding in row 2 shows.
    const ZblChar r = fmts.makestring(2, params);
    EXPECT_EQ(Elems(r),
              (std::vector<std::string>{"x= 1.50 y=10%", "[  2.25|NaN   ]", "x= 1.50 y=-Inf%"}));
    // Fewer conversions than parameters, and none at all.
    EXPECT_EQ(Elems(Column({"%.1e", "fixed 100%%"}).makestring(2, params)),
              (std::vector<std::string>{"1.5e+00", "fixed 100%", "1.5e+00"}));
    // No length limit on a formatted text.
    const ZblChar wide = Column({"%300.1f"}).makestring(1, params);
    EXPECT_EQ(wide[0].view().size(), 300u);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(Char, MakestringWithTexts) {
    const ZblChar a = Column({"ab", "cd"});
    const ZblChar b = Column({"x"});
    const ZblChar* params[] = {&a, &b};
    // Row 2 takes "cd" and, since b has a single element, "x" again; width and left alignment work
    // as in printf.
    EXPECT_EQ(Elems(Column({"%s-%s", "<%3s|%-3s>"}).makestring(2, params)),
              (std::vector<std::string>{"ab-x", "< cd|x  >"}));
    // A null parameter is formatted as one space and records error 14 with an empty message, just
    // as the comparisons treat it.
    const ZblChar n = Column({nullptr});
    const ZblChar* withNull[] = {&n};
    EXPECT_EQ(Elems(Column({"[%s]"}).makestring(1, withNull)), (std::vector<std::string>{"[ ]"}));
    EXPECT_EQ(TakeError(), "14: ");
}

TEST_F(Char, MakestringRefusesWhatItCannotFormat) {
    const ZblReal<double> x = Reals(ZblIndex(2), {1, 2});
    const ZblReal<double> m = Reals(ZblIndex(2, 2), {1, 2, 3, 4});
    const ZblReal<double>* one[] = {&x};
    const ZblReal<double>* six[] = {&x, &x, &x, &x, &x, &x};
    const ZblReal<double>* square[] = {&x, &m};
    const ZblChar g = Column({"%g"});

    // A refused call returns a single null text in a real block, unlike a default array, whose
    // pointer is null. The pointer is therefore tested before r[0] is read.
    auto expectFailure = [&](const ZblChar& r, const std::string& error, const char* what) {
        EXPECT_EQ(r.shape(), ZblIndex(1)) << what;
        ASSERT_NE(r.getptr(), nullptr) << what;
        EXPECT_TRUE(r[0].zblisnull()) << what;
        EXPECT_EQ(TakeError(), error) << what;
    };
    // One to five parameters are accepted, so 0 and 6 are the nearest counts on either side. Each
    // parameter must also be a column, which the 2 x 2 array is not.
    expectFailure(g.makestring(0, one), "13: string: no of params < 1", "0 params");
    expectFailure(g.makestring(6, six), "13: string: no of params > 5", "6 params");
    expectFailure(Column({"%g %g"}).makestring(2, square), "3: string: layer(x_i)<>1", "2 x 2");

    // Formats that do not match the doubles passed: other argument types, a width or precision
    // taken from an extra argument, more conversions than parameters, numbered arguments, an
    // unfinished conversion, or a width as large as 9999. In printf a mismatch between format and
    // arguments is undefined behaviour, so the format must be refused before it is used.
    const char* refused[] = {"%d",  "%i", "%s", "%n",   "%*g",    "%.*g", "%g %g", "%1$g", "%",
                             "50%", "%c", "%p", "%lld", "%9999g", "%hn",  "%jd",   "%zg",  "%Lq"};
    for (const char* f : refused) {
        expectFailure(Column({f}).makestring(1, one), "12: string: format not accepted", f);
    }
    // A refused format in a row that is used fails the whole call.
    expectFailure(Column({"%g", "%n"}).makestring(1, one), "12: string: format not accepted",
                  "second format");

    const ZblChar t = Column({"t"});
    const ZblChar* texts[] = {&t};
    // Which conversions pass depends on the parameters: "%g" works with numbers but is refused for
    // texts.
    for (const char* f : {"%g", "%d", "%s %s", "%n", "%*s", "%ls"}) {
        expectFailure(Column({f}).makestring(1, texts), "12: string: format not accepted", f);
    }
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

TEST_F(Char, PrintsTablesWithTheDefaults) {
    const ZblChar a = Texts(ZblIndex(2, 2), {"a", "b", "c", "d"});
    // Storage runs down the columns while printing runs along the rows, so "a" and "c" share the
    // first line.
    EXPECT_EQ(Dump(a, "t"), "\r\nContents of t\r\n\r\n[1,] \"a\" \"c\"\n[2,] \"b\" \"d\"\n");
    EXPECT_EQ(Dump(Column({"x"}), nullptr), "\r\nContents of unnamed object\r\n\r\n[1,] \"x\"\n");

    const ZblChar layers = Texts(ZblIndex(1, 2, 3), {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(Dump(layers, "L", 1),
              "\r\nContents of L\r\n\r\n"
              "[,,1,1,1,1,1,1]\r\n[1,] \"a\" \"b\"\n"
              "[,,2,1,1,1,1,1]\r\n[1,] \"c\" \"d\"\n"
              "[,,3,1,1,1,1,1]\r\n[1,] \"e\" \"f\"\n");
    // With layerflag 0 the lines naming the layer are left out, and the row numbers still start
    // again at 1 in each layer.
    EXPECT_EQ(Dump(layers, "L", 0),
              "\r\nContents of L\r\n\r\n[1,] \"a\" \"b\"\n[1,] \"c\" \"d\"\n[1,] \"e\" \"f\"\n");

    // Twelve rows are needed to see the padding: row numbers are widened to the digits of the
    // largest one, so 1 prints as "[ 1,]".
    ZblChar twelve(ZblIndex(12));
    for (zbllong k = 0; k < 12; ++k) twelve[k] = zblstring(std::to_string(k + 1).c_str());
    const std::string d = Dump(twelve, "n");
    EXPECT_NE(d.find("[ 1,] \"1\"\n[ 2,] \"2\"\n"), std::string::npos) << d;
    EXPECT_NE(d.find("[12,] \"12\"\n"), std::string::npos) << d;
    EXPECT_EQ(TakeError(), "");
}

TEST_F(Char, PrintLimitAndSettings) {
    const ZblChar a = Texts(ZblIndex(2, 2), {"a", "b", "c", "d"});
    const std::string head = "\r\nContents of t\r\n\r\n";
    // The limit counts elements in printing order, so 3 stops after "a", "c" and "b". The notice
    // also follows when the limit equals the number of elements, 4 here, and 0 means no limit.
    Set("outmaxdata", "3");
    EXPECT_EQ(Dump(a, "t"), head + "[1,] \"a\" \"c\"\n[2,] \"b\"\n" + kNotice);
    Set("outmaxdata", "4");
    EXPECT_EQ(Dump(a, "t"), head + "[1,] \"a\" \"c\"\n[2,] \"b\" \"d\"\n" + kNotice);
    Set("outmaxdata", "0");
    EXPECT_EQ(Dump(a, "t"), head + "[1,] \"a\" \"c\"\n[2,] \"b\" \"d\"\n");

    Set("outputstringformat", "<%-3s>");
    Set("outlineno", "%li: ");
    EXPECT_EQ(Dump(a, "t"), head + "1: <a  > <c  >\n2: <b  > <d  >\n");
    Set("outputstringformat", "%s%%");
    EXPECT_EQ(Dump(Column({"x"}), "t"), head + "1: x%\n");
    // Settings with conversions the printer does not pass are not stored.
    EXPECT_FALSE(property.setProperty("outputstringformat", "%s %s", 0));
    // The earlier format "%s%%" must survive both refusals. The next Dump relies on it: the empty
    // text followed by a percent sign gives "1: %".
    EXPECT_FALSE(property.setProperty("outputstringformat", "%n", 0));
    EXPECT_EQ(TakeError(), "");

    // Null elements print as the empty text; arrays without elements not at all.
    EXPECT_EQ(Dump(Column({nullptr}), "t"), head + "1: %\n");
    EXPECT_EQ(TakeError(), "14: Dup from NULL");
    // A default array counts as one element, so the shape has to be set to 0 x 0 to get an array
    // without elements. It prints nothing, not even the heading, and records error 15.
    ZblChar empty;
    empty.setdim(ZblIndex(0, 0));
    EXPECT_EQ(Dump(empty, "t"), "");
    EXPECT_EQ(TakeError(), "15: Arraysize <= 0");
}

TEST_F(Char, DebugPrintGoesToStandardError) {
    const ZblChar a = Column({"p", "q"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.print();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // How a pointer prints differs between platforms, so the expected address is made with the
    // same conversion at run time. The handles of the elements follow it, each with a space after
    // it.
    char addr[64];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(a.getptr()));
    EXPECT_EQ(err, std::string(addr) + " : " + std::to_string(a[0].handle()) + " " +
                       std::to_string(a[1].handle()) + " \n");
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

namespace {
std::string FileBytes(std::FILE* f) {
    // Besides going back to the start, the rewind is what C requires between writing to a stream
    // and reading from it.
    std::rewind(f);
    std::string out;
    // An int, not a char, so that a byte 0xFF in the file is not taken for the end.
    int c;
    while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
    return out;
}
// Builds the four bytes by shifting, lowest first, so the expected bytes do not depend on the
// machine's own byte order: 8 becomes 08 00 00 00.
std::string LE32(std::uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}
}  // namespace

TEST_F(Char, WritesAnOldStreamBody) {
    const ZblChar a = Texts(ZblIndex(3, 1), {"ab", "", nullptr});
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(a.WriteXArray(f), 0);
    // The 8 is followed by eight extents: the 3 here and the seven ones that the loop adds.
    std::string expected = LE32(1) + LE32(8) + LE32(3);
    for (int d = 1; d < 8; ++d) expected += LE32(1);
    // Each text ends with a zero byte: "ab" takes three bytes, the empty and the null text one
    // each, five in all. The length is given because the string would otherwise end at the first
    // zero.
    expected += std::string("ab\0\0\0", 5);
    EXPECT_EQ(FileBytes(f), expected);
    std::fclose(f);
    EXPECT_EQ(TakeError(), "14: Dup from NULL");
}

class CharFile : public Char {
  protected:
    void SetUp() override {
        Char::SetUp();
        // Process id and test name make the directory unique, so tests running at the same time in
        // separate processes do not touch each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("char_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Char::TearDown();
    }
    // Binary mode keeps "\r\n" as written on every platform. The stream is a temporary that closes
    // at the end of the statement, so the file is complete before the path is returned.
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(CharFile, ReadsWordsIntoRows) {
    // The empty line makes no row, and "\r" counts as white space, since the third word is "c"
    // without it. The longest row sets the number of columns, so the result is 2 x 3.
    const std::string path = Write("words.txt", "a b c\r\n\n\t d\n");
    ZblChar x = Column({"old"});
    EXPECT_TRUE(x.ReadASCIIZblArray(path.c_str()));
    EXPECT_EQ(x.shape(), ZblIndex(2, 3));
    // Row 2 holds "d" and two empty texts (not null texts).
    EXPECT_EQ(Elems(x), (std::vector<std::string>{"a", "d", "b", "", "c", ""}));
    EXPECT_EQ(TakeError(), "");

    // A long line stays one row.
    std::string longLine;
    // The space after the last word must not add an empty column: 1000 words give exactly 1000
    // columns.
    for (int k = 0; k < 1000; ++k) longLine += "word" + std::to_string(k) + " ";
    const std::string longPath = Write("long.txt", longLine + "\nend\n");
    EXPECT_TRUE(x.ReadASCIIZblArray(longPath.c_str()));
    EXPECT_EQ(x.shape(), ZblIndex(2, 1000));
    EXPECT_EQ(x(0, 999).view(), "word999");
    EXPECT_EQ(x(1, 0).view(), "end");
}

// A file without words is read successfully and replaces the old contents with a 0 x 0 array that
// has no block. A file that cannot be opened returns false with error 7 and leaves the array as it
// was.
TEST_F(CharFile, EmptyAndMissingFiles) {
    const std::string path = Write("blank.txt", " \n\t\n");
    ZblChar x = Column({"old"});
    EXPECT_TRUE(x.ReadASCIIZblArray(path.c_str()));
    EXPECT_EQ(x.shape(), ZblIndex(0, 0));
    EXPECT_EQ(x.getptr(), nullptr);
    EXPECT_EQ(TakeError(), "");

    ZblChar y = Column({"kept"});
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_FALSE(y.ReadASCIIZblArray(missing.c_str()));
    EXPECT_EQ(TakeError(), "7: Can not open data file : " + missing);
    EXPECT_EQ(Elems(y), (std::vector<std::string>{"kept"}));
}
