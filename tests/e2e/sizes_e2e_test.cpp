// Counts and extents beyond the engine's 32-bit limits: a size of 2^31 or
// more (after the command's rounding or truncation), +Inf included, is
// refused as "size too large" (error 10 "Range too large"), never as a value
// that is not positive; zero, negative sizes, NaN and -Inf keep their own
// messages.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// Calls with a size place (@) of the commands that take counts or extents.
const char* const kSizeCalls[] = {
    "matrix(@)",
    "matrix(2, @)",
    "matrix(1, 1, 1, 1, 1, 1, 1, @)",
    "zeros(@)",
    "zeros(@, 2, 2)",
    "uniform(@)",
    "uniform(3, @)",
    "normal(@)",
    "normal(2, 2, @)",
    "reshape(1:4, @|1)",
    "reshape(1:4, 1|@)",
    "aseq(1, @, 1)",
    "mseq(1, @, 2)",
    "grid(0, 1, @)",
    "grid(0|0, 1|1, 3|@)",
    "rmed(1:5, @)",
    "chold(matrix(2, 2), @)",
    "dwt(1:8, @, 1|1)",
    "invdwt(1:8, @, 1|1)",
    "fwt2(matrix(4, 4), @, 1|1, 0)",
    "invfwt2(matrix(4, 4), @, 1|1, 0)",
};

std::string With(const char* call, const std::string& value) {
    std::string s(call);
    s.replace(s.find('@'), 1, value);
    return s;
}

TEST(SizesE2E, SizesBeyondTheLimitAreTooLarge) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    // 2^31, the first value a rounding command rounds to it, 2^32 + 1 (as
    // a truncation to 32 bits would see 1), 10^19 and +Inf.
    for (const char* call : kSizeCalls) {
        for (const char* value : {"2147483648", "4294967297", "1e19", "Inf"}) {
            const std::string script = With(call, value) + "\n";
            const zblclient::Transcript t = s.run(script);
            ASSERT_TRUE(t.completed) << script << t.describe();
            EXPECT_NE(t.error().find("Range too large"), std::string::npos) << script << t.error();
            EXPECT_NE(t.error().find("size too large"), std::string::npos) << script << t.error();
        }
    }
    // Rounding commands round 2^31 - 0.5 up to 2^31; 2^31 - 0.6 and 2^31 - 1
    // are within the limit (and refused for the memory they need).
    for (const char* call : {"matrix(@)", "zeros(@)", "uniform(@)", "normal(@)", "aseq(1, @, 1)"}) {
        const zblclient::Transcript up = s.run(With(call, "2147483647.5") + "\n");
        EXPECT_NE(up.error().find("size too large"), std::string::npos) << call << up.error();
        for (const char* value : {"2147483647.4", "2147483647"}) {
            const zblclient::Transcript in = s.run(With(call, value) + "\n");
            EXPECT_EQ(in.error().find("size too large"), std::string::npos) << call << in.error();
            EXPECT_NE(in.error().find("o memory"), std::string::npos) << call << in.error();
        }
    }
    EXPECT_EQ(s.finish(), 0);
}

TEST(SizesE2E, SizesBelowOneKeepTheirMessages) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    for (const char* value : {"0", "-1", "-1e19", "-Inf", "NaN"}) {
        for (const char* call : {"matrix(@)", "zeros(2, @)", "uniform(@)", "normal(@)"}) {
            const zblclient::Transcript t = s.run(With(call, value) + "\n");
            EXPECT_NE(t.error().find("arguments must be positiv"), std::string::npos)
                << call << " " << value << t.error();
        }
        const zblclient::Transcript r = s.run(With("reshape(1:4, @|1)", value) + "\n");
        EXPECT_NE(r.error().find("arguments must be positiv"), std::string::npos) << r.error();
        const zblclient::Transcript a = s.run(With("aseq(1, @, 1)", value) + "\n");
        EXPECT_NE(a.error().find("n has to be a positive integer"), std::string::npos) << a.error();
        const zblclient::Transcript g = s.run(With("grid(0, 1, @)", value) + "\n");
        EXPECT_NE(g.error().find("grid : n has to be positive"), std::string::npos) << g.error();
    }
    EXPECT_EQ(s.finish(), 0);
}

// Every command of the table, with a huge value in each place of one to four
// arguments (the others 1): no answer calls the huge value not positive or
// below one. A command added later is in this sweep without a row.
TEST(SizesE2E, NoCommandCallsAHugeValueNotPositive) {
    const std::regex belowOne(R"(positiv|\s<\s?1\b|at least 1|\s>\s?0\b|negativ)",
                              std::regex::icase);
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    for (const std::string& name : CommandNames()) {
        for (int count = 1; count <= 4; ++count) {
            for (int place = 0; place < count; ++place) {
                for (const char* value : {"4294967297", "1e19", "Inf"}) {
                    std::string call = name + "(";
                    for (int i = 0; i < count; ++i)
                        call += std::string(i > 0 ? ", " : "") + (i == place ? value : "1");
                    call += ")\n";
                    const zblclient::Transcript t = s.run(call);
                    ASSERT_TRUE(t.completed) << call << t.describe();
                    EXPECT_FALSE(std::regex_search(t.error(), belowOne)) << call << t.error();
                }
            }
        }
    }
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
