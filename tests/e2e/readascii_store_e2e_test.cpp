// readascii on files that stress the string store (many distinct texts, texts
// that differ in a few digits) and on the edges of its line cutting.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

using zble2e::Column;
using zble2e::RunCases;
using zble2e::Scalar;
using zble2e::Texts;

TEST(ReadasciiStoreE2E, LinesWithoutFieldsAndTheLastLine) {
    const std::map<std::string, std::string> files = {
        {"ragged.dat", "1 2 3\n4\n\n5 6\n"},
        {"nofinal.dat", "1 2"},
        {"nofinal2.dat", "x 7\n3 2.5"},
    };
    RunCases({
        // Without merging separators (mode 0) an empty line has no field,
        // only its line end.
        {.script = "r = readascii(\"ragged.dat\", \" \\n\", 1, 0)\nr.type",
         .output = Column("type", {0, 0, 0, 20, 0, 20, 20, 0, 0, 20}),
         .files = files},
        // A last line without its line feed: its last field is a number all the same.
        {.script = "r = readascii(\"nofinal.dat\", \" \\n\")\nr.data\nr.type\natof(r.data[2])",
         .output = Texts("data", {"1", "2", "\n"}) + Column("type", {0, 0, 20}) + Scalar("atof", 2),
         .files = files},
        {.script = "r = readascii(\"nofinal.dat\", \" \\n\", 1, 0)\nr.type",
         .output = Column("type", {0, 0, 20}),
         .files = files},
        {.script = "r = readascii(\"nofinal2.dat\", \" \\n\")\nr.type\natof(r.data[5])",
         .output = Column("type", {10, 0, 20, 0, 0, 20}) + Scalar("atof", 2.5),
         .files = files},
    });
}

// 140,000 distinct numbers on one line: more distinct texts than the store's
// tables held before they grow a second time. The reader takes a long line
// in pieces of 2558 bytes, each ending with a line end; the expected fields
// come from cutting the line the same way here.
TEST(ReadasciiStoreE2E, OneLineOfMoreThan131072DistinctNumbers) {
    std::string line;
    for (int i = 1; i <= 140000; ++i) line += std::to_string(i) + (i < 140000 ? " " : "\n");
    long long fields = 0, pieces = 0;
    double sum = 0;
    for (std::size_t at = 0; at < line.size(); at += 2558) {
        std::istringstream piece(line.substr(at, 2558));
        for (std::string f; piece >> f;) {
            ++fields;
            sum += std::stod(f);
        }
        ++pieces;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.17g", sum);
    RunCases({
        {.script = "r = readascii(\"one.dat\", \" \\n\")\nrows(r.data) - " +
                   std::to_string(fields + pieces) + "\nsum(r.type) - " +
                   std::to_string(20 * pieces) +
                   "\ns = sum(atof(r.data), 1, r.type == 0)\ns[2] - " + expected,
         .output = Scalar("_tmp", 0) + Scalar("_tmp", 0) + Scalar("_tmp", 0),
         .files = {{"one.dat", line}}},
    });
}

// 100,000 time stamps with decimals (14 bytes each, differing in their last
// digits only): read in a fraction of a second. The values are
// 1700000000 + i, whose sum over i = 0..99999 is
// 170000000000000 + 99999 * 100000 / 2 = 170004999950000.
TEST(ReadasciiStoreE2E, TimeStampsDifferingInFewDigitsReadQuickly) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data += std::to_string(1700000000 + i) + ".000\n";
    zble2e::Settings settings;
    settings.files = {{"stamps.dat", data}};
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok());
    zblclient::Transcript t;
    // The engine's CPU time, so that a loaded machine does not decide.
    const double took = zble2e::CpuOfCall(s, "r = readascii(\"stamps.dat\", \"\\n\")\n", &t);
    EXPECT_FALSE(t.hasError()) << t.describe();
    // Quiet, about 0.1 s; a weak hash of such texts takes about 20 s.
    EXPECT_LT(took, 5.0);
    std::printf("readascii of 100,000 time stamps: %.3f s of CPU\n", took);
    const zblclient::Transcript sum =
        zble2e::Script(s, "s = sum(atof(r.data), 1, r.type == 0)\ns[2] - 170004999950000\n");
    EXPECT_EQ(sum.output(), Scalar("_tmp", 0)) << sum.describe();
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
