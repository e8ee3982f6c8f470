// Data exchange with the client, driven over pipes.
//
// Requests are encoded and answers decoded here from the wire rules
// (stuffing, big-endian framing), independently of the code under test;
// expected texts are written out by hand or with printf("%f").

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "binding.h"
#include "datax.h"
#include "globlist.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "zblerror.h"
#include "zblstart.h"
#include "zjprotocol.h"

#include "../common/read_deadline.h"
#include "../common/wire_reference.h"

namespace {

using zbl::zbllong;
using zbl::ZblObject;
using Real = zbl::ZblReal<double>;
using zbltest::wire::Bytes;
using zbltest::wire::Request;
using zbltest::wire::Stuff;
using zbltest::wire::Wire;

// NaN compares unequal even to itself, so expectations that hold it go through std::isnan instead
// of EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The expected text form of a rows x cols layer given row by row.
Bytes TextForm(const std::vector<std::vector<double>>& rows) {
    // Suits finite values: printf would spell a NaN or infinity in lower case, while the text
    // answers use "NaN" and "Inf". Even the largest double takes about 317 characters with "%f",
    // so buf cannot cut a number short.
    Bytes out;
    char buf[512];
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::snprintf(buf, sizeof buf, "%f", row[c]);
            out += buf;
            out += c + 1 < row.size() ? ' ' : '\n';
        }
    }
    return out;
}

// ---- fixture: a protocol over pipes and a fresh object list ----

class DataxTest : public zbl_test::ErrorRecordTest {
  protected:
    // One thread plays both sides: a test queues a whole request, runs the operation, then drains
    // the answer. The pipes must therefore hold all bytes of a step, since nobody reads while the
    // other side writes.
    void SetUp() override {
        ErrorRecordTest::SetUp();
        // With the signal ignored, a write to a pipe whose reader is closed fails with an error
        // instead of ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(in_), 0);
        ASSERT_EQ(pipe(out_), 0);
        // A blocking write larger than the pipe's capacity would hang here, so both pipes are
        // enlarged to 1 MiB.
        fcntl(out_[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(in_[1], F_SETPIPE_SZ, 1 << 20);
        // Lets Out() notice that the pipe is drained: read returns -1 at once instead of waiting
        // for more bytes.
        fcntl(out_[0], F_SETFL, O_NONBLOCK);
        // The protocol gets the read end of in_ and the write end of out_; the test keeps the
        // opposite ends for Feed() and Out().
        p_ = std::make_unique<zbl::ZJprotocol>(in_[0], out_[1]);
        p_->transport().setEndOfInput(zbl::SocketIO::EndOfInput::kReport);
        zbl::CreateObjectLists();
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        // The protocol is destroyed while its descriptors are still open; they are closed just
        // after.
        p_.reset();
        // EndInput() leaves -1 in in_[1], and skipping negative values keeps that descriptor from
        // being closed twice.
        for (int fd : {in_[0], in_[1], out_[0], out_[1]})
            if (fd >= 0) close(fd);
        DestroyVariables();
    }
    // Destroys every variable of the object list.
    static void DestroyVariables() {
        // Taking out index 0 until the count is zero empties the list. Each object is unlinked
        // before its delete, so the list does not keep a pointer to freed memory.
        while (zbl::objList->count > 0) {
            ZblObject* o = (*zbl::objList)[0];
            zbl::objList->loesche(0);
            o->DelWriteProtection();
            delete o;
        }
    }
    // Between cases: destroys every variable and clears the error records.
    static void Reset() {
        DestroyVariables();
        ClearErrorRecords();
    }

    void Feed(const Request& r) {
        // The request goes out in a single write and has to fit into the pipe. A failed assertion
        // here leaves Feed() but not the calling test, which goes on.
        const Bytes s = Stuff(r.raw);
        ASSERT_EQ(write(in_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Ends the input, so that a read past the request fails instead of waiting.
    void EndInput() {
        // This is the test's write end, so once the queued bytes are used up the reader sees end
        // of file. The -1 tells TearDown() that the descriptor is already closed.
        close(in_[1]);
        in_[1] = -1;
    }
    // Takes everything written since the last call, so call it after the operation has returned. A
    // second call sees new bytes only, and an empty result means that nothing was answered.
    Bytes Out() {
        Bytes all;
        char buf[65536];
        for (;;) {
            const ssize_t n = read(out_[0], buf, sizeof buf);
            // The write end stays open, so a drained pipe shows up as -1 from the non-blocking
            // read rather than as 0.
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
        }
        return all;
    }

    // A numeric variable from its rows, or of a shape with values in storage order.
    static ZblObject* Define(const char* name, const std::vector<std::vector<double>>& rows) {
        // The first row sets the column count: rows must not be empty, and later rows must be at
        // least as long as the first.
        const zbllong r = static_cast<zbllong>(rows.size());
        const zbllong c = static_cast<zbllong>(rows[0].size());
        auto* a = new Real(r, c);
        // Turns rows into column-major storage, with element (i, j) at i + j * r. For {{1, 2, 3},
        // {4, 5, 6}} the array holds 1, 4, 2, 5, 3, 6.
        for (zbllong i = 0; i < r; ++i)
            for (zbllong j = 0; j < c; ++j) a->getptr()[i + j * r] = rows[i][j];
        return Add(new ZblObject(a, name));
    }
    static ZblObject* Define(const char* name, const zbl::ZblIndex& shape,
                             const std::vector<double>& values) {
        // The values must not outnumber the elements of the shape, as the copy is bounded by
        // values.size() alone. They are taken in storage order, first dimension fastest.
        auto* a = new Real(shape);
        for (std::size_t i = 0; i < values.size(); ++i) a->getptr()[i] = values[i];
        return Add(new ZblObject(a, name));
    }
    static ZblObject* DefineText(const char* name) {
        auto* t = new zbl::ZblChar(1, 1);
        t->getptr()[0] = zbl::zblstring("abc");
        return Add(new ZblObject(t, name));
    }
    static ZblObject* Add(ZblObject* o) {
        // Inserting at index count appends. The list then holds the object until
        // DestroyVariables() deletes it, so tests must not delete the returned pointer.
        zbl::objList->fuegeEin(o, zbl::objList->count);
        return o;
    }
    static ZblObject* Find(const char* name) { return zbl::GetZblObject(zbl::objList, name); }

    // Checks that name holds exactly the given shape and values (storage order).
    static void ExpectMatrix(const char* name, const zbl::ZblIndex& shape,
                             const std::vector<double>& values) {
        // The ASSERT checks leave this helper only; the calling test continues after a failure.
        const ZblObject* o = Find(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_NE(o->defaultDouble, nullptr) << name;
        const Real& a = *o->defaultDouble;
        // Every dimension is compared, so a 1 x 3 array does not pass for a 1 x 3 x 1 x 1 x 1 x 1
        // x 1 x 2 one.
        for (unsigned d = 0; d < zbl::ZblIndex::kDims; ++d)
            EXPECT_EQ(a.dimension(d), shape(d)) << name << " dimension " << d;
        // Must hold before the loop below, which indexes the array by the number of expected
        // values.
        ASSERT_EQ(static_cast<std::size_t>(a.size()), values.size()) << name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i])) {
                EXPECT_TRUE(std::isnan(a.getptr()[i])) << name << " element " << i;
            } else {
                EXPECT_EQ(a.getptr()[i], values[i]) << name << " element " << i;
            }
        }
    }

    zbl::ZJprotocol& p() { return *p_; }

    zbltest::ReadDeadline deadline_;
    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    std::unique_ptr<zbl::ZJprotocol> p_;
};

// ---- 10017: a variable as text ----

using DataxSendText = DataxTest;

TEST_F(DataxSendText, MatrixIsOneLastChunkOfPercentFRows) {
    Define("x", {{1, 2, 3}, {4, 5, 6}});
    zbl::SendVariableAsText(p(), "x");
    Wire w(Out());
    EXPECT_EQ(w.token(), zbl::zjcmd::kTextLast);
    const Bytes text = w.str();
    // Six numbers of 8 characters make 48, and six separators (spaces and line feeds) bring the
    // total to 54.
    EXPECT_EQ(text.size(), 54u);
    EXPECT_EQ(text, "1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\n");
    EXPECT_TRUE(w.done());
}

// With one column, each line holds one element, so the four lines follow storage order: NaN and
// Inf from the first layer, -Inf and -0.5 from the second.
TEST_F(DataxSendText, LayersSpecialValuesAndNestedNumericDefault) {
    // A 2 x 1 x 2 array: layer after layer, each row one line.
    Define("x", zbl::ZblIndex(2, 1, 2), {kNaN, kInf, -kInf, -0.5});
    // The default component of a composed object descends into its first
    // nested object.
    auto* outer = Add(new ZblObject("c"));
    outer->InsertComponent(0, new zbl::Component(new ZblObject(new Real(1), "inner")));
    // Writing through the outer object's pointer works only because the insertion above made it
    // refer to the nested array.
    outer->defaultDouble->getptr()[0] = 1e20;

    zbl::SendVariableAsText(p(), "x");
    zbl::SendVariableAsText(p(), "c");
    Wire w(Out());
    EXPECT_EQ(w.token(), zbl::zjcmd::kTextLast);
    EXPECT_EQ(w.str(), "NaN\nInf\n-Inf\n-0.500000\n");
    EXPECT_EQ(w.token(), zbl::zjcmd::kTextLast);
    // 1e20 is exactly representable as a double, so its "%f" form is a 1 followed by twenty zeros,
    // without stray digits.
    EXPECT_EQ(w.str(), "100000000000000000000.000000\n");
    EXPECT_TRUE(w.done());
}

TEST_F(DataxSendText, NothingToSendGivesOnlyTheFailureMarker) {
    DefineText("t");
    Add(new ZblObject("empty"));
    Add(new ZblObject(new Real(), "noblock"));  // numeric, but no elements
    // The order matters: "X" comes last, and "x" is defined just before it is asked for, so that
    // case fails on letter case and not for want of a variable.
    for (const char* name : {"nosuch", "t", "empty", "noblock", "X"}) {
        SCOPED_TRACE(name);
        if (std::strcmp(name, "X") == 0) Define("x", {{1}});  // names match with case
        zbl::SendVariableAsText(p(), name);
        Wire w(Out());
        // 12 is the length of the marker that follows: ten characters of _END_DATA_ and two line
        // feeds. No text code precedes it, and comparing the whole remainder shows that nothing
        // comes after it.
        EXPECT_EQ(w.token(), 12);
        EXPECT_EQ(w.d.substr(w.pos), "\n_END_DATA_\n");
    }
    EXPECT_FALSE(zbl::globalError.isSet);
}

TEST_F(DataxSendText, LongTextGoesInChunksThatJoinToTheTextForm) {
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 400; ++r) rows.push_back({r * 1.25 - 100, -r / 3.0, r * 1e6 + 0.5});
    // And a row far longer than the collect buffer.
    std::vector<double> wide;
    // The numbers take 9 to 12 characters with their separator, which gives a single line of
    // 16,890 characters.
    for (int c = 0; c < 1500; ++c) wide.push_back(c + 0.125);

    Define("x", rows);
    Define("w", {wide});
    for (const auto& [name, form] :
         {std::pair{"x", TextForm(rows)}, std::pair{"w", TextForm({wide})}}) {
        SCOPED_TRACE(name);
        zbl::SendVariableAsText(p(), name);
        Wire w(Out());
        Bytes joined;
        int chunks = 0;
        // A kTextChunk code announces that more follows. The piece is joined before the code is
        // tested, because the closing message carries text as well.
        for (;;) {
            const std::int32_t code = w.token();
            const Bytes piece = w.str();
            EXPECT_LE(piece.size(), zbl::ZJprotocol::kChunkMax);
            joined += piece;
            if (code != zbl::zjcmd::kTextChunk) {
                EXPECT_EQ(code, zbl::zjcmd::kTextLast);
                break;
            }
            ++chunks;
        }
        // Without at least one kTextChunk the text would have fitted into one message and the
        // joining would not have been tested.
        EXPECT_GE(chunks, 1);
        EXPECT_EQ(joined, form);
        EXPECT_TRUE(w.done());
    }
}

TEST_F(DataxSendText, PiecesNeverCrossALineEnd) {
    // Lines of 300 times "12345.500000" and a separator: 3,900 bytes each.
    std::vector<double> wide(300, 12345.5);
    Real a(2, 300);
    for (zbllong i = 0; i < a.size(); ++i) a.getptr()[i] = 12345.5;
    std::vector<std::size_t> sizes;
    Bytes joined;
    ASSERT_TRUE(zbl::FormatMatrixText(a, [&](std::string_view s) {
        sizes.push_back(s.size());
        joined += s;
        const std::size_t lf = s.find('\n');
        EXPECT_TRUE(lf == s.npos || lf + 1 == s.size()) << "a piece runs past a line end";
    }));
    EXPECT_EQ(joined, TextForm({wide, wide}));
    // Three full pieces, then the rest of the line with its line feed.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1023, 1023, 1023, 831, 1023, 1023, 1023, 831}));
    // An array without elements gives false, and the callback must not run even once, not even
    // with an empty piece.
    EXPECT_FALSE(zbl::FormatMatrixText(Real(), [](std::string_view) { ADD_FAILURE(); }));
}

// ---- 10027: a variable as floats ----

using DataxSendFloats = DataxTest;

TEST_F(DataxSendFloats, ExtentsThenElementsColumnByColumn) {
    Define("x", {{1, 2}, {3, 4}, {5, 6.1}});
    zbl::SendVariableAsFloats(p(), "x");
    Wire w(Out());
    // The leading 8 is the number of extents; 3 and 2 are rows and columns, and unused dimensions
    // are sent as 1.
    for (std::int32_t expected : {8, 3, 2, 1, 1, 1, 1, 1, 1}) EXPECT_EQ(w.token(), expected);
    EXPECT_EQ(w.floats(), (std::vector<float>{1, 3, 5, 2, 4, 6.1f}));
    EXPECT_TRUE(w.done());
}

TEST_F(DataxSendFloats, NothingToSendGivesEightZeroExtentsOnly) {
    DefineText("t");
    for (const char* name : {"nosuch", "t"}) {
        zbl::SendVariableAsFloats(p(), name);
        Wire w(Out());
        // A client can tell failure by the zero extents. No float array follows them, not even an
        // empty one, as done() confirms.
        for (std::int32_t expected : {8, 0, 0, 0, 0, 0, 0, 0, 0}) EXPECT_EQ(w.token(), expected);
        EXPECT_TRUE(w.done()) << name;
    }
}

TEST(DataxNearestFloat, RoundsToNearestSinglePrecision) {
    const float fmax = FLT_MAX;
    const float inf = std::numeric_limits<float>::infinity();
    // 2^128 - 2^103: half a unit above the largest float, where rounding to
    // nearest (ties to even) reaches infinity.
    const double mid = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The neighbours of mid pin the boundary: the next double toward zero still rounds to FLT_MAX,
    // mid itself goes to infinity. 1e-300 lies far below the smallest subnormal float and becomes
    // 0.
    const struct {
        double in;
        float out;
    } cases[] = {
        {0.1, 0.1f},
        {1.0 / 3.0, 1.0f / 3.0f},
        {-2.5, -2.5f},
        {static_cast<double>(FLT_MAX), fmax},
        {std::nextafter(mid, 0.0), fmax},
        {-std::nextafter(mid, 0.0), -fmax},
        {mid, inf},
        {1e300, inf},
        {-1e300, -inf},
        {kInf, inf},
        {1e-300, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(zbl::NearestFloat(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(zbl::NearestFloat(kNaN)));
}

// ---- 10028: floats stored as a variable ----

using DataxStoreFloats = DataxTest;

const std::vector<std::int32_t> kTwoByTwo = {2, 2, 1, 1, 1, 1, 1, 1};

TEST_F(DataxStoreFloats, StoresMatrixInStorageOrderAtTheEndOfTheList) {
    // An existing variable makes the position meaningful: the new one must land at index 1.
    Define("first", {{0}});
    Feed(Request().longs({8}).longs(kTwoByTwo).floats({1, 2, 3, 4.75f}));
    zbl::StoreFloatsFromClient(p(), "m");
    Wire w(Out());
    EXPECT_EQ(w.token(), zbl::zjcmd::kStored);
    EXPECT_TRUE(w.done());
    ExpectMatrix("m", zbl::ZblIndex(2, 2), {1, 2, 3, 4.75});
    EXPECT_EQ((*zbl::objList)[1], Find("m"));
    // A newly created variable names its component after itself; one that replaces earlier
    // contents gets "_tmpc" instead, as the next test shows.
    EXPECT_STREQ(Find("m")->components[0]->name, "m");
}

TEST_F(DataxStoreFloats, ReplacesWhateverTheObjectHeldKeepingItsIdentity) {
    ZblObject* t = DefineText("v");
    // The second component must vanish too: after the store a single component is left, not the
    // new array beside old ones.
    t->InsertComponent(1, new zbl::Component(new Real(3), "more"));
    const zbllong id = t->id;
    Feed(Request().longs({8}).longs({1, 3, 1, 1, 1, 1, 1, 2}).floats({1, 2, 3, 4, 5, 6}));
    zbl::StoreFloatsFromClient(p(), "v");
    EXPECT_EQ(Wire(Out()).token(), zbl::zjcmd::kStored);
    ASSERT_EQ(Find("v"), t);
    EXPECT_EQ(t->id, id);
    EXPECT_EQ(zbl::objList->count, 1);
    ASSERT_EQ(t->ComponentCount(), 1);
    EXPECT_STREQ(t->components[0]->name, "_tmpc");
    EXPECT_EQ(t->type, zbl::kObjReal);
    ExpectMatrix("v", zbl::ZblIndex(1, 3, 1, 1, 1, 1, 1, 2), {1, 2, 3, 4, 5, 6});
}

TEST_F(DataxStoreFloats, RefusedRequestsStoreNothingAndKeepTheStreamInStep) {
    // Some cases fool a careless product check. -2 * -2 is 4, matching the four values sent. 46341
    // * 46341 = 2147488281 just exceeds 2^31 - 1. 3 * 1431655766 = 2^32 + 2 leaves 2 in 32 bits,
    // matching the two values sent.
    const struct {
        const char* what;
        std::vector<std::int32_t> dims, extents;
        std::size_t values;
    } cases[] = {
        {"two dimensions", {2}, {2, 2}, 4},
        {"nine dimensions", {9}, {2, 2, 1, 1, 1, 1, 1, 1, 1}, 4},
        {"zero dimensions", {0}, kTwoByTwo, 4},
        {"negative dimensions", {-8}, kTwoByTwo, 4},
        {"zero extent", {8}, {2, 0, 1, 1, 1, 1, 1, 1}, 1},
        {"negative extent", {8}, {2, -2, 1, 1, 1, 1, 1, 1}, 4},
        {"negative extents whose product is positive", {8}, {-2, -2, 1, 1, 1, 1, 1, 1}, 4},
        {"product beyond the element limit", {8}, {46341, 46341, 1, 1, 1, 1, 1, 1}, 1},
        {"product wrapping to 2 in 32 bits", {8}, {3, 1431655766, 1, 1, 1, 1, 1, 1}, 2},
        {"fewer extents than dimensions", {8}, {2, 2}, 4},
        {"one value too few", {8}, kTwoByTwo, 3},
        {"one value too many", {8}, kTwoByTwo, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> values(c.values, 1.5f);
        // The 4242 after the request is a probe: getCommand() returns it only if the refused
        // request was read to its exact end, surplus or missing values included.
        Feed(Request().longs(c.dims).longs(c.extents).floats(values).token(4242));
        zbl::StoreFloatsFromClient(p(), "r");
        Wire w(Out());
        EXPECT_EQ(w.token(), zbl::zjcmd::kNotStored);
        EXPECT_TRUE(w.done());
        EXPECT_EQ(Find("r"), nullptr);
        EXPECT_EQ(p().getCommand(), 4242);
    }
    // A refusal is told to the client by kNotStored alone and leaves no error record.
    EXPECT_FALSE(zbl::globalError.isSet);
}

TEST_F(DataxStoreFloats, EmptyArraysAreRefusedAndTheStreamStaysInStep) {
    // A count of 0 is a complete frame: the request is refused with 10098,
    // nothing is stored and the next command is read as such.
    const std::vector<std::int32_t> eight(8, 1);
    // The cases leave one of the three arrays empty in turn. In the last, eight extents of 1 call
    // for one element and none is sent.
    const struct {
        std::vector<std::int32_t> dims, extents;
        std::vector<float> values;
    } cases[] = {{{}, kTwoByTwo, {1, 2, 3, 4}}, {{8}, {}, {1}}, {{8}, eight, {}}};
    for (const auto& c : cases) {
        Feed(Request().longs(c.dims).longs(c.extents).floats(c.values).token(4242));
        zbl::StoreFloatsFromClient(p(), "a");
        Wire w(Out());
        EXPECT_EQ(w.token(), zbl::zjcmd::kNotStored);
        EXPECT_TRUE(w.done());
        EXPECT_EQ(Find("a"), nullptr);
        EXPECT_EQ(p().getCommand(), 4242);
    }
}

TEST_F(DataxStoreFloats, TruncatedRequestEndsWithoutAction) {
    // The dimension count and the extents are complete, but the input stops where the float array
    // should be.
    Feed(Request().longs({8}).longs(kTwoByTwo).token(4).token(0));
    EndInput();
    zbl::StoreFloatsFromClient(p(), "a");
    // Unlike a refused request, one that breaks off gets no answer at all, not even kNotStored.
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Find("a"), nullptr);
}

// ---- 10018: a text table stored as a variable ----

using DataxStoreText = DataxTest;

TEST_F(DataxStoreText, TablesAreReadAsDataFilesAre) {
    // Short rows are filled with NaN and blank lines make no row: "1 2 3" above "4" is stored as
    // 1, 4, 2, NaN, 3, NaN. The 0x1A text is joined at run time because a hex escape would swallow
    // a digit 5 written directly after it.
    const struct {
        const char* what;
        Bytes text;
        zbl::ZblIndex shape;
        std::vector<double> values;  // storage order
    } cases[] = {
        {"two rows", "1 2\n3 4", zbl::ZblIndex(2, 2), {1, 3, 2, 4}},
        {"tabs, CR LF, blank lines, short rows",
         "1\t2  3\r\n\n  \t\n4\r\n",
         zbl::ZblIndex(2, 3),
         {1, 4, 2, kNaN, 3, kNaN}},
        {"missing values in any case",
         ". na NaN\nNAN 5 -2.5e1",
         zbl::ZblIndex(2, 3),
         {kNaN, kNaN, kNaN, 5, kNaN, -25}},
        {"other words are missing too", "abc 1", zbl::ZblIndex(1, 2), {kNaN, 1}},
        {"0x1A ends the data",
         Bytes("1 2\n3 4\n\x1a") + "5 6 7\n",
         zbl::ZblIndex(2, 2),
         {1, 3, 2, 4}},
        {"one number", "  7  ", zbl::ZblIndex(1, 1), {7}},
        {"a column", "1\n2\n3\n", zbl::ZblIndex(3, 1), {1, 2, 3}},
    };
    // There is no Reset() between cases, so each table replaces the "d" of the case before,
    // whatever its shape, and the count stays at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Feed(Request().str(c.text));
        zbl::StoreTextFromClient(p(), "d");
        // Storing text sends no reply, not even on success, so the outcome shows in the variable
        // and the error record.
        EXPECT_EQ(Out(), "");
        EXPECT_FALSE(zbl::globalError.isSet) << zbl::globalError.text;
        ExpectMatrix("d", c.shape, c.values);
        EXPECT_EQ(zbl::objList->count, 1);
    }
}

TEST_F(DataxStoreText, UnreadableTextRecordsErrorAndStoresOneMissingValue) {
    const struct {
        const char* what;
        Bytes text;
        const char* error;
    } cases[] = {
        {"control character", "1 2\n3 \x01", "strange character(s)"},
        {"byte above 0x7E", "1 \xff", "strange character(s)"},
        {"lone carriage return", "1\r2\n", "strange character(s)"},
        {"bad byte on a line without numbers", "1 2\n\x7f\n", "strange character(s)"},
        {"no numbers", " \n\t\n", "No data found: e"},
        {"nothing before 0x1A", "\x1a 1 2", "No data found: e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a text variable shows that a failed read still replaces the old contents,
        // leaving a single NaN.
        DefineText("e");
        Feed(Request().str(c.text));
        zbl::StoreTextFromClient(p(), "e");
        EXPECT_EQ(Out(), "");
        ASSERT_TRUE(zbl::globalError.isSet);
        // Both kinds of failure share code 7; the message text tells them apart.
        EXPECT_EQ(zbl::globalError.code, 7);
        ASSERT_NE(zbl::globalError.text, nullptr);
        EXPECT_NE(std::strstr(zbl::globalError.text, c.error), nullptr) << zbl::globalError.text;
        ExpectMatrix("e", zbl::ZblIndex(), {kNaN});
        // Needed before the next round: DefineText() appends without looking for an existing "e",
        // and a leftover error record would satisfy the isSet check.
        Reset();
    }
}

TEST_F(DataxStoreText, TextVariableBecomesNumericUnderTheSameObject) {
    ZblObject* t = DefineText("t");
    Feed(Request().str("1 2\n3 4\n"));
    zbl::StoreTextFromClient(p(), "t");
    ASSERT_EQ(Find("t"), t);
    ASSERT_EQ(t->ComponentCount(), 1);
    EXPECT_STREQ(t->components[0]->name, "_tmpc");
    ExpectMatrix("t", zbl::ZblIndex(2, 2), {1, 3, 2, 4});
}

TEST_F(DataxStoreText, StringThatDoesNotArriveStoresNothing) {
    Feed(Request().token(0));  // a string of size 0 is a transport failure
    zbl::StoreTextFromClient(p(), "s");
    EXPECT_EQ(Find("s"), nullptr);
    EXPECT_EQ(Out(), "");
}

// ---- the command loop with the installed operations ----

TEST_F(DataxTest, CommandLoopServesTheInstalledOperations) {
    // The operations are installed outside the fixture, so they have to be taken out again before
    // the test ends.
    zbl::InstallDataExchange();
    // The whole session is queued before the loop starts. The variables are read back crosswise:
    // "m" arrives as floats and leaves as text, "d" arrives as text and leaves as floats. kEnd
    // lets the loop return.
    Feed(Request()
             .token(zbl::zjcmd::kGetDouble)
             .str("m")
             .longs({8})
             .longs({1, 2, 1, 1, 1, 1, 1, 1})
             .floats({0.5f, -1})
             .token(zbl::zjcmd::kGetData)
             .str("d")
             .str("7 8 9")
             .token(zbl::zjcmd::kSendData)
             .str("m")
             .token(zbl::zjcmd::kSendDouble)
             .str("d")
             .token(zbl::zjcmd::kEnd));
    EXPECT_EQ(zbl::ServeCommands(p()), 0);
    // Puts an empty set in place of the installed operations, so that later tests in the same
    // process do not inherit them.
    zbl::SetDataCommands({});

    // Answers come in request order. Storing "d" from text gives none, so the text of "m" follows
    // directly after kStored.
    Wire w(Out());
    EXPECT_EQ(w.token(), zbl::zjcmd::kStored);
    EXPECT_EQ(w.token(), zbl::zjcmd::kTextLast);
    EXPECT_EQ(w.str(), "0.500000 -1.000000\n");
    for (std::int32_t expected : {8, 1, 3, 1, 1, 1, 1, 1, 1}) EXPECT_EQ(w.token(), expected);
    EXPECT_EQ(w.floats(), (std::vector<float>{7, 8, 9}));
    EXPECT_TRUE(w.done());
}

}  // namespace
