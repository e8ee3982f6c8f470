// Which NUL or 0x1A byte of a script zbl reports, and on which line.
#include <gtest/gtest.h>

#include <string>

#include "scriptbytes.h"

namespace {

using zblcli::FindStrayByte;

TEST(StrayByte, FoundWithItsLine) {
    using namespace std::string_literals;
    struct Case {
        std::string raw;
        int byte;  // -1: none reported
        std::size_t at;
        int line;
    } cases[] = {
        {"x = 5\n\0\nx\n"s, 0, 6, 2},
        {"\0x = 1\n"s, 0, 0, 1},
        {"x = 1\r\ny = 2\r\nz = \0"s, 0, 18, 3},
        {"x = 1\nx\n\0"s, 0, 8, 3},  // even last: a NUL is no text
        {"x = 5\n\x1a\nx\n", 0x1A, 6, 2},
        {"a\nb\nc = 1 \x1a d\n", 0x1A, 10, 3},
        // After 0x1A nothing is data: the NUL there counts as the rest.
        {"x = 1\n\x1a\0"s, 0x1A, 6, 2},
        // A NUL before 0x1A is the first fault.
        {"x\0\n\x1ay\n"s, 0, 1, 1},
        // The end-of-file mark with only blanks after it is no fault.
        {"x = 1\n\x1a", -1, 0, 0},
        {"x = 1\r\n\x1a\r\n\x1a  \t\n", -1, 0, 0},
        {"x = 1\n", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const Case& c : cases) {
        const auto b = FindStrayByte(c.raw);
        ASSERT_EQ(b.has_value(), c.byte >= 0) << c.raw;
        if (!b) continue;
        EXPECT_EQ(b->byte, c.byte) << c.raw;
        EXPECT_EQ(b->at, c.at) << c.raw;
        EXPECT_EQ(b->line, c.line) << c.raw;
    }
}

}  // namespace
