// The engine's standard error as zbl reads it stays bounded: a line that
// never ends is handed on in pieces instead of gathering without limit.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics.h"

namespace {

using zblcli::DiagnosticStream;

TEST(DiagnosticBound, ALineWithoutEndIsHandedOnInPieces) {
    DiagnosticStream d;
    std::string shown;
    for (int i = 0; i < 100; ++i) shown += d.feed(std::string(1000, 'x'));
    const std::string held = d.rest();
    EXPECT_LE(held.size(), 65536u + 1000u);
    EXPECT_EQ(shown.size() + held.size(), 100000u);  // nothing lost
    // Marks after it are still recognised, and lines keep their ends.
    EXPECT_EQ(d.feed(std::string(70000, 'y') + "\nzorbelsrv: error 7 shown at 12\nwarn\n"),
              std::string(70000, 'y') + "\nwarn\n");
    EXPECT_TRUE(d.isError(12));
}

}  // namespace
