// Chains of "~" and "|" grown in place give what bind gives: each script
// runs through the command loop once with the in-place growth off and once
// with it on, from the same fresh state, and the bytes sent to the client,
// standard error and the loop's exit code must be identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_loop.h"
#include "operate.h"
#include "proccall.h"
#include "socketio.h"
#include "zjprotocol.h"

#include "script_fixture.h"

namespace {

using namespace zbl;

using zbltest::Encode;
using zbltest::LoopResult;

class ChainJoin : public zbltest::ScriptFixture {
  protected:
    ChainJoin() : ScriptFixture(ParseMacro) {}

    void TearDown() override {
        SetChainJoin(true);
        ScriptFixture::TearDown();
    }

    LoopResult Serve(const std::string& text, bool join) {
        TearDown();
        SetUp();
        SetChainJoin(join);
        const std::string input = Encode([&](SocketIO& io) {
            io.writeToken(zjcmd::kScript);
            io.writeString(text.c_str());
        });
        return zbltest::RunCommandLoop(input);
    }
};

// The switch as the engine starts, taken before any test here sets it: the
// comparison below turns it on and off itself, so it would pass with the
// growth off by default, and chains would cost quadratic time in the engine.
const bool kJoinAtStart = ChainJoinEnabled();

TEST(ChainJoinDefault, TheEngineStartsWithTheGrowthOn) {
    EXPECT_TRUE(kJoinAtStart);
}

std::string Chain(const std::string& term, const char* op, int n) {
    std::string s = term;
    for (int i = 1; i < n; ++i) s += std::string(" ") + op + " " + term;
    return s;
}

TEST_F(ChainJoin, GrowthInPlaceGivesWhatBindGives) {
    const std::vector<std::string> scripts = {
        // Plain chains, long enough for several growths of the block.
        "x = " + Chain("1", "~", 3000) + "\ncols(x)\nx[1, 2999:3000]\nsum(x')",
        "x = " + Chain("2", "|", 3000) + "\nrows(x)\nx[2998:3000]\nsum(x)",
        // Mixed shapes: columns of equal rows, rows of single columns, and
        // shapes where bind interleaves slabs or refuses.
        "x = (1|2) ~ (3|4) ~ ((5~6)|(7~8)) ~ (9|10)\nx",
        "x = 1 | (2|3) | 4 | (5|6|7)\nx",
        "x = (1~2) | (3~4) | (5~6)\nx",
        "x = (1|2) ~ 3\nx",
        "x = 1 | (2~3)\nx",
        "x = reshape(1:8, 2|2|2) ~ (1|2)\nx",
        "x = (1|2) ~ reshape(1:8, 2|2|2)\nx",
        "x = (NaN|Inf) ~ (-Inf|0) ~ (1e300|-0)\nx",
        // Texts, masks and a text beside a number.
        "t = \"a\" ~ \"b\" ~ \"c\" | (\"d\" ~ \"e\" ~ \"f\")\nt",
        "t = \"a\" | \"b\" | \"c\"\nt",
        "x = 1 ~ \"a\"\nx",
        "x = \"a\" | 1\nx",
        // Variables are operands, never grown: y keeps its value.
        "y = 1 ~ 2\nx = y ~ 3 ~ 4\ny\nx",
        "y = 1 | 2\nx = y | y | y\ny\nx",
        "y = 1 ~ 2\nx = (y ~ y) ~ y\ny\nx",
        // A chain inside a procedure, over its own locals.
        "proc(r) = f(n)\n  r = 0\n  i = 1\n  while (i <= n)\n    r = r ~ i\n    i = i + 1\n"
        "  endo\nendp\nf(20)",
        "proc(r) = g(n)\n  r = 0\n  i = 1\n  while (i <= n)\n    r = r | i\n    i = i + 1\n"
        "  endo\nendp\ng(20)\nz = g(5) ~ g(5)\nz",
    };
    std::uint64_t grownAny = 0;
    for (const std::string& s : scripts) {
        const LoopResult bound = Serve(s, false);
        const std::uint64_t before = ChainJoinRuns();
        const LoopResult grown = Serve(s, true);
        grownAny += ChainJoinRuns() - before;
        EXPECT_EQ(grown.out, bound.out) << s.substr(0, 80);
        EXPECT_EQ(grown.err, bound.err) << s.substr(0, 80);
        EXPECT_EQ(grown.code, bound.code) << s.substr(0, 80);
    }
    // The long chains have 2 * 2999 links; nearly all grow in place (under
    // the sanitizers' allocator a few take the plain join).
    EXPECT_GE(grownAny, 2u * 2999u * 9 / 10);
}

}  // namespace
