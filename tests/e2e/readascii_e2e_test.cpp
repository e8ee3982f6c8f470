// readascii through the real engine, on fixture files: separators, split
// modes, kind codes, line and field ranges and masks, ragged and long lines,
// a file of 100000 lines, and the refusals.
//
// Expected entries are worked by hand from the files. The entry that closes
// a line is a line feed; "\n" in the expected texts below stands for it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// The printed data and type parts of a readascii result r.
std::string Result(const std::vector<std::string>& data, const std::vector<double>& type) {
    return Texts("data", data) + Column("type", type);
}

const char* kShow = "\nr.data\nr.type";

const std::map<std::string, std::string> kFiles = {
    {"two.dat", "1 2\n3 x\n"},
    {"kinds.dat", "na NA nan NaN .\n1e5 -3,5 + 7. 2D\n1e5- x1 \"a b\"\n"},
    {"commas.dat", "a,,b\n,c,\n"},
    {"five.dat", "1\n2\n3\n4\n5\n"},
    {"grid.dat", "a b c d\ne f g h\n"},
    {"ragged.dat", "1 2 3\n4\n\n5 6\n"},
    {"empty.dat", ""},
    {"crlf.dat", "1 2\r\n3 4\r\n"},
};

TEST(ReadasciiE2E, SeparatorsAndKinds) {
    RunCases({
        // Blank and line feed separate: numbers, text and the line ends.
        {.script = std::string("r = readascii(\"two.dat\", \" \\n\")") + kShow,
         .output = Result({"1", "2", "\n", "3", "x", "\n"}, {0, 0, 20, 0, 10, 20}),
         .files = kFiles},
        // Without the line feed among the separators the last field keeps it.
        {.script = std::string("r = readascii(\"two.dat\", \" \")") + kShow,
         .output = Result({"1", "2\n", "\n", "3", "x\n", "\n"}, {0, 10, 20, 0, 10, 20}),
         .files = kFiles},
        {.script = "r = readascii(\"kinds.dat\", \" \\n\")\nr.type",
         .output = Column("type", {1, 1, 1, 1, 1, 20, 0, 0, 0, 0, 0, 20, 10, 10, 10, 10, 20}),
         .files = kFiles},
        // A quoted field is text like any other; the blank inside splits it.
        {.script = "r = readascii(\"kinds.dat\", \" \\n\", 1, 1, (3 ~ 3))\nr.data",
         .output = Texts("data", {"1e5-", "x1", "\"a", "b\"", "\n"}),
         .files = kFiles},
        // Without classification every field is text.
        {.script = "r = readascii(\"two.dat\", \" \\n\", 0)\nr.type",
         .output = Column("type", {10, 10, 20, 10, 10, 20}),
         .files = kFiles},
        {.script = "r = readascii(\"two.dat\", \" \\n\", NaN)\nr.type",
         .output = Column("type", {0, 0, 20, 0, 10, 20}),
         .files = kFiles},
        // Line ends of the other platform belong to the line end.
        {.script = std::string("r = readascii(\"crlf.dat\", \" \\n\")") + kShow,
         .output = Result({"1", "2", "\n", "3", "4", "\n"}, {0, 0, 20, 0, 0, 20}),
         .files = kFiles},
        // The default part is the data.
        {.script = "r = readascii(\"two.dat\", \" \\n\")\nrows(r)\nnames(r)",
         .output = Scalar("rows", 6) + Texts("names", {"data", "type"}),
         .files = kFiles},
    });
}

TEST(ReadasciiE2E, SplitModes) {
    RunCases({
        {.script = std::string("r = readascii(\"commas.dat\", \",\\n\", 1, 0)") + kShow,
         .output =
             Result({"a", "", "b", "\n", "", "c", "", "\n"}, {10, 10, 10, 20, 10, 10, 10, 20}),
         .files = kFiles},
        {.script = std::string("r = readascii(\"commas.dat\", \",\\n\", 1, 1)") + kShow,
         .output = Result({"a", "b", "\n", "c", "\n"}, {10, 10, 20, 10, 20}),
         .files = kFiles},
        // Ragged lines: an empty line gives only its line end.
        {.script = "r = readascii(\"ragged.dat\", \" \\n\")\nr.type",
         .output = Column("type", {0, 0, 0, 20, 0, 20, 20, 0, 0, 20}),
         .files = kFiles},
    });
}

TEST(ReadasciiE2E, LineAndFieldSelection) {
    const std::string five = "r = readascii(\"five.dat\", \"\\n\", 1, 1";
    const std::string grid = "r = readascii(\"grid.dat\", \" \\n\", 1, 1";
    RunCases({
        {.script = five + ", 2 ~ 3)\nr.data",
         .output = Texts("data", {"2", "\n", "3", "\n"}),
         .files = kFiles},
        {.script = five + ", (-2) ~ (-3))\nr.data",
         .output = Texts("data", {"1", "\n", "4", "\n", "5", "\n"}),
         .files = kFiles},
        // Mixed signs select everything.
        {.script = five + ", (1 ~ 2) | ((-4) ~ (-5)))\nrows(r.data)",
         .output = Scalar("rows", 10),
         .files = kFiles},
        // Ranges of another shape are ignored.
        {.script = five + ", 1 ~ 2 ~ 3)\nrows(r.data)",
         .output = Scalar("rows", 10),
         .files = kFiles},
        {.script = five + ", 2)\nrows(r.data)", .output = Scalar("rows", 10), .files = kFiles},
        // A line mask runs over the lines the ranges kept.
        {.script = five + ", 0, 0, 1 | 0)\nr.data",
         .output = Texts("data", {"1", "\n", "3", "\n", "5", "\n"}),
         .files = kFiles},
        {.script = five + ", 2 ~ 5, 0, 0 | 1)\nr.data",
         .output = Texts("data", {"3", "\n", "5", "\n"}),
         .files = kFiles},
        {.script = five + ", 0, 0, 1)\nrows(r.data)",
         .output = Scalar("rows", 10),
         .files = kFiles},
        // Field ranges and masks start afresh on every line.
        {.script = grid + ", 0, 2 ~ 3)\nr.data",
         .output = Texts("data", {"b", "c", "\n", "f", "g", "\n"}),
         .files = kFiles},
        {.script = grid + ", 0, 0, 0, 0 | 1)\nr.data",
         .output = Texts("data", {"b", "d", "\n", "f", "h", "\n"}),
         .files = kFiles},
        // Line 2; of its fields 1 to 3 dropped, field 4 passes the mask.
        {.script = grid + ", 2 ~ 2, (-1) ~ (-3), 0, 1 | 0)\nr.data",
         .output = Texts("data", {"h", "\n"}),
         .files = kFiles},
        // Every line dropped: nothing found.
        {.script = five + ", 7 ~ 9)", .error = "No data found: five.dat", .files = kFiles},
    });
}

TEST(ReadasciiE2E, LongLinesAndLargeFiles) {
    std::string big;
    for (int i = 1; i <= 100000; ++i) big += std::to_string(i) + "," + std::to_string(2 * i) + "\n";
    RunCases({
        // A line of 3000 characters is read as two pieces of 2558 and 442.
        {.script = "r = readascii(\"long.dat\", \"\\n\")\nstrlen(r.data)\nr.type",
         .output = Column("strlen", {2558, 1, 442, 1}) + Column("type", {10, 20, 10, 20}),
         .files = {{"long.dat", std::string(3000, 'a') + "\n"}}},
        // 100000 lines of two numbers: the numbers add up to 3 n(n+1)/2
        // (the line ends read as NaN, in group 0).
        {.script = "r = readascii(\"big.dat\", \",\\n\")\nrows(r.data)\nsum(r.type == 20)\n"
                   "sum(r.type)\ns = sum(atof(r.data), 1, r.type == 0)\ns[2] - 15000150000",
         .output = Scalar("rows", 300000) + Scalar("sum", 100000) + Scalar("sum", 2000000) +
                   Scalar("_tmp", 0),
         .files = {{"big.dat", big}}},
    });
}

// Fields longer than 16 bytes, whose separators lie on both sides of every
// 16-byte boundary of the field, with sets of one to seven separators.
TEST(ReadasciiE2E, LongFieldsEndAtTheirFirstSeparator) {
    const std::string line = std::string(15, 'a') + "," + std::string(16, 'b') + ";" +
                             std::string(17, 'c') + "|" + std::string(31, 'd') + "#" +
                             std::string(32, 'e') + "," + std::string(33, 'f') + ";" +
                             std::string(100, 'g') + "\n";
    const std::map<std::string, std::string> files = {{"fields.dat", line + line}};
    const auto read = [&files](const std::string& separators, std::vector<double> fields) {
        std::vector<double> both;
        for (int k = 0; k < 2; ++k) {
            both.insert(both.end(), fields.begin(), fields.end());
            both.push_back(1);  // the line end
        }
        return Case{
            .script = "r = readascii(\"fields.dat\", \"" + separators + "\\n\")\nstrlen(r.data)",
            .output = Column("strlen", both),
            .files = files};
    };
    const std::vector<double> all = {15, 16, 17, 31, 32, 33, 100};
    RunCases({
        read(",;|#", all),
        read("#|;,", all),
        // The last separators of a long set count as much as the first.
        read(":=,;|#", all),
        // A byte not in the set is part of a field.
        read(",;|", {15, 16, 17, 31 + 1 + 32, 33, 100}),
        read(",;", {15, 16, 17 + 1 + 31 + 1 + 32, 33, 100}),
        read(",", {15, 16 + 1 + 17 + 1 + 31 + 1 + 32, 33 + 1 + 100}),
        read("", {static_cast<double>(line.size() - 1)}),
    });
}

TEST(ReadasciiE2E, AFileBeyondTheMemoryBudgetIsRefused) {
    // 10^6 numbers need more than 40 MiB as texts: the read stops with
    // "No memory", placed and naming the command, instead of ending the engine.
    std::string numbers;
    for (int i = 0; i < 100000; ++i) {
        for (int j = 0; j < 10; ++j) numbers += std::to_string(i * 10 + j) + (j < 9 ? " " : "\n");
    }
    RunCases({
        {.script = "r = readascii(\"mem.dat\", \" \\n\")",
         .error = "No memory \nin CommandLine line: 1\ncommand readascii: a block refused",
         .ini = "maxmemory = 40\n",
         .files = {{"mem.dat", numbers}}},
    });
}

// A file of many short lines: its entries outgrow a 50 MiB budget while the
// lines are read or stored, wherever the refusal comes, the read ends with
// error 1 "No memory" and never with the command's "Can not open file".
TEST(ReadasciiE2E, AFileOfManyLinesBeyondTheBudgetSaysNoMemory) {
    std::string lines;
    for (int i = 0; i < 2000000; ++i) lines += std::to_string(i) + "\n";
    std::string pairs;
    for (int i = 0; i < 2000000; ++i) pairs += "a" + std::to_string(i) + " 1\n";
    for (const std::string& data : {lines, pairs}) {
        const zble2e::Settings settings{
            .ini = "maxmemory=50\n", .files = {{"lines.dat", data}}, .timeoutMs = 60000};
        Session s(settings);
        ASSERT_TRUE(s.ok()) << s.engine().lastError();
        const zblclient::Transcript t = s.run("r = readascii(\"lines.dat\", \" \\n\")\n");
        ASSERT_TRUE(t.completed) << t.describe() << s.engine().stderrText();
        const std::string shown = t.output() + t.error();
        EXPECT_NE(shown.find("No memory"), std::string::npos) << t.describe();
        EXPECT_EQ(shown.find("Can not open"), std::string::npos) << t.describe();
        // Nothing was assigned (exist gives -1 for an unknown name), and the
        // session goes on.
        const zblclient::Transcript next = Script(s, "exist(\"r\")\n");
        EXPECT_EQ(next.output(), Scalar("exist", -1)) << next.describe();
        EXPECT_EQ(s.finish(), 0);
    }
}

TEST(ReadasciiE2E, Refusals) {
    RunCases({
        {.script = "readascii(\"two.dat\")", .error = "readascii: Must have 2 to 8 parameters"},
        {.script = "readascii(\"a\", \"b\", 1, 1, 0, 0, 0, 0, 0)",
         .error = "readascii: Must have 2 to 8 parameters"},
        {.script = "readascii(1, \" \")", .error = "readascii: in arg1 filename expected"},
        {.script = "readascii(\"two.dat\", 1)",
         .error = "readascii: in arg2 seperator chars expected"},
        // The third argument is checked before the second.
        {.script = "readascii(\"two.dat\", 1, \"x\")",
         .error = "readascii: in arg3 number expected"},
        {.script = "readascii(\"two.dat\", \" \", 1, \"x\")",
         .error = "readascii: in arg4 number expected"},
        {.script = "readascii(\"two.dat\", \" \", 1, 1, \"x\")",
         .error = "readVar:  fourth argument"},
        {.script = "readascii(\"two.dat\", \" \", 1, 1, 0, \"x\")",
         .error = "readVar:  fifth argument"},
        {.script = "readascii(\"two.dat\", \" \", 1, 1, 0, 0, \"x\")",
         .error = "readVar:  sixth argument"},
        {.script = "readascii(\"two.dat\", \" \", 1, 1, 0, 0, 0, \"x\")",
         .error = "readVar:  seventh argument"},
        {.script = "readascii(\"empty.dat\", \" \")",
         .error = "No data found: empty.dat",
         .files = kFiles},
        {.script = "readascii(\"nosuch.dat\", \" \")",
         .error = "Can not open data file",
         .files = kFiles},
        {.script = "readascii(\"../two.dat\", \" \")", .error = "Stream bad", .files = kFiles},
    });
}

TEST(ReadasciiE2E, ArrayLibraryCommandsAreRegistered) {
    // The array library's commands and those of the numerical library that
    // are built; names are case-sensitive.
    std::string count = "i = info()\nf = i.functions\nn = 0";
    for (const char* name :
         {"readascii", "svd", "kmeans", "agglom", "tree", "distance", "fwt2", "invfwt2", "dwt",
          "invdwt", "cartsplit", "char", "eiggn", "convert", "chold", "qr", "qrmat"}) {
        count += std::string("\nn = n + sum(f == \"") + name + "\")";
    }
    RunCases({
        {.script = count + "\nn", .output = Scalar("n", 17)},
        {.script = "Readascii(\"two.dat\", \" \")", .error = "Can not find tavel", .files = kFiles},
        {.script = "READASCII(\"two.dat\", \" \")", .error = "Can not find tavel", .files = kFiles},
    });
}

}  // namespace
