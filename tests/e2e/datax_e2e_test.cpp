// Data exchange with the client against the real engine: matrices stored with
// 10018 / 10028 and fetched back with 10017 / 10027, the answers for names
// that hold no numeric matrix, and refused requests that keep the stream in
// step.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "zblclient.h"

namespace {

using namespace zble2e;
namespace code = zblclient::code;

// Sent as the first array of a store request: one element giving the number of extents that
// follow. The engine accepts 8 here, and a request with {2} is answered with kNotStored.
const std::vector<std::int32_t> kEight = {8};

// Pads a matrix shape with ones up to eight extents, so Extents(2, 3) is {2, 3, 1, 1, 1, 1, 1, 1}.
// Fetched shapes come back in the same padded form, which lets one helper serve both the requests
// and the expected values.
std::vector<std::int32_t> Extents(std::int32_t rows, std::int32_t cols) {
    return {rows, cols, 1, 1, 1, 1, 1, 1};
}

TEST(DataExchangeE2E, FloatsStoredAreFetchedAsFloatsAndAsText) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    // A 2 x 3 matrix, column by column: rows (1 2 3) and (4 5 6).
    ASSERT_EQ(e.storeFloats("m", kEight, Extents(2, 3), {1, 4, 2, 5, 3, 6}), code::kStored);
    const auto m = e.fetchFloats("m");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->extents, Extents(2, 3));
    EXPECT_EQ(m->values, (std::vector<float>{1, 4, 2, 5, 3, 6}));
    // The text reply runs row by row although the values travel column by column, so 1, 4, 2, 5,
    // 3, 6 reads as 1 2 3 over 4 5 6.
    EXPECT_EQ(e.fetchText("m"), "1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\n");

    EXPECT_EQ(s.finish(), 0);
    // No byte may be left over once the session has finished: a surplus would mean that some reply
    // was longer than what the client consumed.
    EXPECT_EQ(e.unreadBytes(), 0u);
}

TEST(DataExchangeE2E, TextStoredIsFetchedBackAndStoringAgainReplacesIt) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    // Covers a CR LF line end and a lone dot, which is read as a missing value.
    ASSERT_TRUE(e.storeText("t", "1 2\r\n3 .\n"));
    const auto t = e.fetchFloats("t");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->extents, Extents(2, 2));
    // The size must hold before the elements are indexed. They are compared one at a time because
    // NaN is unequal to itself, so comparing whole vectors could not succeed.
    ASSERT_EQ(t->values.size(), 4u);
    EXPECT_EQ(t->values[0], 1);
    EXPECT_EQ(t->values[1], 3);
    EXPECT_EQ(t->values[2], 2);
    EXPECT_NE(t->values[3], t->values[3]);  // the missing value
    EXPECT_EQ(e.fetchText("t"), "1.000000 2.000000\n3.000000 NaN\n");

    // The new matrix has another shape, 1 x 1 instead of 2 x 2, so a leftover extent or element
    // would show in the text.
    ASSERT_EQ(e.storeFloats("t", kEight, Extents(1, 1), {-0.25f}), code::kStored);
    EXPECT_EQ(e.fetchText("t"), "-0.250000\n");

    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(e.unreadBytes(), 0u);
}

TEST(DataExchangeE2E, LargeMatrixTextComesInChunks) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    const std::int32_t rows = 200, cols = 30;
    std::vector<float> values;
    // Multiples of 0.5 up to 2999.5 are exact in a float, so both the printed text and the
    // equality test on the values are free of rounding.
    for (std::int32_t i = 0; i < rows * cols; ++i) values.push_back(static_cast<float>(i) * 0.5f);
    ASSERT_EQ(e.storeFloats("big", kEight, Extents(rows, cols), values), code::kStored);

    std::string expected;
    char buf[64];
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            // Storage is by column: row 1, column 2 is element 1 + 2 * 200 = 401, printed as
            // 200.500000.
            std::snprintf(buf, sizeof buf, "%f", static_cast<double>(values[r + c * rows]));
            expected += buf;
            expected += c + 1 < cols ? ' ' : '\n';
        }
    }
    // Guards the premise of the test. 6000 elements of at least 9 bytes each, separator included,
    // give well over this length.
    ASSERT_GT(expected.size(), 4094u);
    EXPECT_EQ(e.fetchText("big"), expected);
    const auto back = e.fetchFloats("big");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->values, values);

    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(e.unreadBytes(), 0u);
}

TEST(DataExchangeE2E, MissingNamesAndRefusedRequestsKeepTheStreamInStep) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    EXPECT_EQ(e.fetchText("nosuch"), std::nullopt);
    // An unknown name still gets a float reply, with eight zero extents and no values, so
    // has_value() alone does not tell whether the variable exists.
    const auto none = e.fetchFloats("nosuch");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->extents, std::vector<std::int32_t>(8, 0));
    EXPECT_TRUE(none->values.empty());

    // Refused after all three arrays are read: nothing is stored.
    EXPECT_EQ(e.storeFloats("r", {2}, {2, 2}, {1, 2, 3, 4}), code::kNotStored);
    // In turn: three values for four elements, two extents where eight are announced, and an
    // extent of zero.
    EXPECT_EQ(e.storeFloats("r", kEight, Extents(2, 2), {1, 2, 3}), code::kNotStored);
    EXPECT_EQ(e.storeFloats("r", kEight, {2, 2}, {1, 2, 3, 4}), code::kNotStored);
    EXPECT_EQ(e.storeFloats("r", kEight, Extents(0, 2), {1}), code::kNotStored);
    EXPECT_EQ(e.fetchText("r"), std::nullopt);

    // Names are compared with case.
    ASSERT_EQ(e.storeFloats("Abc", kEight, Extents(1, 1), {5}), code::kStored);
    EXPECT_EQ(e.fetchText("abc"), std::nullopt);
    EXPECT_EQ(e.fetchText("Abc"), "5.000000\n");

    // A blank script must still complete, which shows that the refused requests left nothing
    // behind to upset the next exchange.
    const zblclient::Transcript t = s.run(" ");
    EXPECT_TRUE(t.completed) << t.describe() << e.stderrText();
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(e.unreadBytes(), 0u);
}

TEST(DataExchangeE2E, ScriptsAndDataRequestsShareTheVariables) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    // Stored by the client, used by a script, fetched back.
    ASSERT_EQ(e.storeFloats("m", kEight, Extents(2, 2), {1, 2, 3, 4}), code::kStored);
    ASSERT_TRUE(e.storeText("t", "1 2\n3 4"));
    zblclient::Transcript t = s.run("y = m + t");
    ASSERT_TRUE(t.completed) << t.describe() << e.stderrText();
    EXPECT_FALSE(t.hasError()) << t.describe();
    const auto y = e.fetchFloats("y");
    ASSERT_TRUE(y.has_value());
    EXPECT_EQ(y->extents, Extents(2, 2));
    // m has the rows (1 3) and (2 4), t the rows (1 2) and (3 4); the sum has the rows (2 5) and
    // (5 8), listed here by column.
    EXPECT_EQ(y->values, (std::vector<float>{2, 5, 5, 8}));

    // A script variable replaced by the client: the next script sees the new
    // value.
    t = s.run("v = 1");
    ASSERT_TRUE(t.completed) << t.describe();
    ASSERT_TRUE(e.storeText("v", "5 6"));
    t = s.run("w = v * 2");
    EXPECT_FALSE(t.hasError()) << t.describe();
    EXPECT_EQ(e.fetchText("w"), "10.000000 12.000000\n");

    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(e.unreadBytes(), 0u);
}

TEST(DataExchangeE2E, UnreadableTextIsReportedWithTheNextScriptText) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zblclient::Engine& e = s.engine();

    // The name is defined all the same, as one missing value; the error waits
    // in the error record until the interpreter shows it.
    ASSERT_TRUE(e.storeText("bad", "1 \x01"));
    // This script is valid itself; the error in its transcript comes from the earlier store, which
    // had returned true.
    const zblclient::Transcript t = s.run("x = 1");
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_NE(t.error().find("Cannot read data for bad : strange character(s)"), std::string::npos)
        << t.describe();
    // The waiting error is shown once only, so a second script runs without it.
    EXPECT_FALSE(s.run("z = 2").hasError());
    EXPECT_EQ(e.fetchText("bad"), "NaN\n");

    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
