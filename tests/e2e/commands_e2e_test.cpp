// Matrix construction and shape commands, data-file reading and writing, and
// the reduction commands through the real engine.
//
// Expected values are worked by hand or computed here by plain loops over the
// elements (the reductions along every dimension); the printed layout is the
// printer's: "\r\nContents of <name>\r\n\r\n", then per row "[<row>,] " and
// every element in "% 8.5g" followed by a blank, and a line feed. Arrays of
// more than two dimensions are shown through dim() and reshape(r, count),
// which prints the elements in storage order as one column.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// ---- matrix construction and shape ---------------------------------------------

TEST(CommandsE2E, MatrixAndZeros) {
    RunCases({
        {.script = "matrix(2, 3)", .output = Shown("matrix", {{1, 1, 1}, {1, 1, 1}})},
        {.script = "zeros(2.5)", .output = Column("zeros", {0, 0, 0})},
        {.script = "zeros(2.49, 1.5)", .output = Shown("zeros", {{0, 0}, {0, 0}})},
        // Eight extents: the shape and the element count.
        {.script = "z = matrix(2, 1, 3, 1, 1, 2, 1, 2)\ndim(z)\nsum(reshape(z, 24))",
         .output = Column("dim", {2, 1, 3, 1, 1, 2, 1, 2}) + Scalar("sum", 24)},
        {.script = "z = zeros(1, 1, 1, 1, 1, 1, 1, 3)\ndim(z)",
         .output = Column("dim", {1, 1, 1, 1, 1, 1, 1, 3})},
        // Counts and values refused.
        {.script = "matrix()", .error = "matrix: too less or too many arguments"},
        {.script = "zeros(1, 1, 1, 1, 1, 1, 1, 1, 1)",
         .error = "zeros: too less or too many arguments"},
        {.script = "matrix(0.4)", .error = "matrix: arguments must be positiv"},
        {.script = "zeros(2, -1)", .error = "zeros: arguments must be positiv"},
        {.script = "matrix(NaN)", .error = "matrix: arguments must be positiv"},
        {.script = "matrix(2, 1|2)", .error = "matrix: first argument is not scalar"},
        {.script = "zeros(2, \"a\")", .error = "zeros: first argument"},
        // More elements than an array may hold: refused, no allocation.
        {.script = "matrix(65536, 32768)\ny = 1", .error = "matrix: result too large"},
        {.script = "zeros(256, 256, 256, 256, 256, 256, 256, 256)",
         .error = "zeros: result too large"},
        {.script = "zeros(2147483647, 2)", .error = "Range too large"},
        // The largest count that is allowed as a shape is not refused by the
        // count test: 46341 x 46341 exceeds it by a little.
        {.script = "matrix(46341, 46341)", .error = "matrix: result too large"},
    });
}

TEST(CommandsE2E, RowsColsDim) {
    RunCases({
        {.script = "rows(matrix(2, 3))", .output = Scalar("rows", 2)},
        {.script = "cols(matrix(2, 3))", .output = Scalar("cols", 3)},
        {.script = "t = \"a\" | \"b\" | \"c\"\nrows(t)\ncols(t)",
         .output = Scalar("rows", 3) + Scalar("cols", 1)},
        {.script = "dim(5)", .output = Scalar("dim", 1)},
        {.script = "dim(1:5)", .output = Scalar("dim", 5)},
        {.script = "dim(1 ~ 2 ~ 3)", .output = Column("dim", {1, 3})},
        {.script = "dim(matrix(2, 3, 1, 4))", .output = Column("dim", {2, 3, 1, 4})},
        {.script = "rows(1, 2)", .error = "rows: Must be 1"},
        {.script = "cols()", .error = "cols: Must be 1"},
        {.script = "dim(1, 2)", .error = "dim: Must be 1"},
    });
}

TEST(CommandsE2E, Reshape) {
    RunCases({
        {.script = "x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\nreshape(x, 3 | 2)",
         .output = Shown("reshape", {{1, 5}, {4, 3}, {2, 6}})},
        {.script = "reshape(1:6, 2.9 | 3)", .output = Shown("reshape", {{1, 3, 5}, {2, 4, 6}})},
        // Eight extents, storage order kept.
        {.script = "r = reshape(1:256, 2|2|2|2|2|2|2|2)\ndim(r)\nreshape(r, 256) == 1:256",
         .output = Column("dim", {2, 2, 2, 2, 2, 2, 2, 2}) +
                   Column("_tmp", std::vector<double>(256, 1.0))},
        // Text arrays, and the name of a variable.
        {.script = "t = \"a\" | \"b\" | \"c\" | \"d\"\nu = reshape(t, 2 | 2)\ndim(u)",
         .output = Column("dim", {2, 2})},
        {.script = "v = 1:6\nreshape(\"v\", 2 | 3)\nv",
         .output = Shown("v", {{1, 3, 5}, {2, 4, 6}})},
        // Refusals.
        {.script = "reshape(1:6, 4 | 2)", .error = "reshape: Can't change number of elements"},
        {.script = "reshape(1:6, 2 ~ 3)", .error = "reshape: second argument has to be a vector"},
        {.script = "reshape(1:6, 1:9)", .error = "reshape: second argument has more than 8 dims"},
        {.script = "reshape(1:6, 0 | 6)", .error = "reshape: arguments must be positiv"},
        {.script = "reshape(1:6)", .error = "reshape: Must be 2"},
        {.script = "reshape(1:6, \"a\")", .error = "reshape: second argument"},
        {.script = "reshape(\"nosuch\", 1)", .error = "nosuch"},
        {.script = "reshape(\"nosuch\", 1)", .error = "Can not find object"},
        {.script = "v = 1:6\nreshape(\"v\", 4 | 2)", .error = "Can't change number of elements"},
    });
}

TEST(CommandsE2E, TransAndDiag) {
    RunCases({
        {.script = "trans((1 ~ 2 ~ 3) | (4 ~ 5 ~ 6))",
         .output = Shown("trans", {{1, 4}, {2, 5}, {3, 6}})},
        // Every layer is transposed: layer 2 of reshape(1:12, 2|3|2) is
        // rows (7 9 11) and (8 10 12).
        {.script = "t = trans(reshape(1:12, 2 | 3 | 2))\ndim(t)\nreshape(t, 12)",
         .output =
             Column("dim", {3, 2, 2}) + Column("reshape", {1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12})},
        {.script = "trans(1:3, 2, 2)", .output = Column("trans", {1, 2, 3})},
        {.script = "trans(1:3, 2.9, 1)", .output = Shown("trans", {{1, 2, 3}})},
        {.script = "trans(1:3, 0, 1)", .error = "Dim out of range"},
        {.script = "trans(1:3, 1, 9)", .error = "Dim out of range"},
        {.script = "trans(1:3, 1)", .error = "trans: Must be 1 or 3"},
        {.script = "trans(\"a\")", .error = "trans: first argument"},
        {.script = "diag(1:3)", .output = Shown("diag", {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}})},
        {.script = "diag(7)", .output = Scalar("diag", 7)},
        {.script = "diag(1 ~ 2 ~ 3)", .error = "diag: argument has to be a vector"},
        {.script = "diag(\"a\")", .error = "diag: first argument"},
        {.script = "diag()", .error = "diag: Must be 1"},
    });
}

// ---- data files ----------------------------------------------------------------

const char* const kTable =
    "# a b c\n"
    "1 2 3 4\n"
    "5 6 7 8\n"
    "\n"
    "9 10 11 12\n"
    "13 14 15 16\n"
    "17 18 19 20\n";

TEST(CommandsE2E, ReadWithLinesAndFields) {
    const std::map<std::string, std::string> files = {{"m.dat", kTable},
                                                      {"plain.txt", "1 2\r\n3 4\r\n"}};
    auto c = [&](std::string script, std::string output, std::string error = "") {
        return Case{.script = std::move(script),
                    .output = std::move(output),
                    .error = std::move(error),
                    .files = files};
    };
    RunCases({
        // The whole file; the name is also found with ".dat" added; CR LF
        // line ends.
        c("read(\"plain.txt\")", Shown("readVar", {{1, 2}, {3, 4}})),
        c("read(\"m\")", Shown("readVar", {{kNaN, kNaN, kNaN, kNaN},
                                           {1, 2, 3, 4},
                                           {5, 6, 7, 8},
                                           {9, 10, 11, 12},
                                           {13, 14, 15, 16},
                                           {17, 18, 19, 20}})),
        // Line ranges (lines with tokens count from 1: the header is line 1).
        c("read(\"m\", (2 ~ 3) | (6 ~ 6))",
          Shown("readVar", {{1, 2, 3, 4}, {5, 6, 7, 8}, {17, 18, 19, 20}})),
        // Negative ranges drop, field ranges pick columns.
        c("read(\"m\", -1 ~ -3, 2 ~ 3)", Shown("readVar", {{10, 11}, {14, 15}, {18, 19}})),
        // A 3 x 1 line argument is ignored; the field range still applies.
        c("read(\"m\", 1 | 2 | 3, 4 ~ 4)", Column("readVar", {kNaN, 4, 8, 12, 16, 20})),
        // Line mask 1, 0 keeps every second selected line from the first.
        c("read(\"m\", 2 ~ 6, 1 ~ 1, 1 | 0)", Column("readVar", {1, 9, 17})),
        // A single-number mask is ignored; a field mask.
        c("read(\"m\", 2 ~ 3, 1 ~ 4, 1, 0 | 1)", Shown("readVar", {{2, 4}, {6, 8}})),
        // Ranges are truncated toward zero.
        c("read(\"m\", 2.9 ~ 2.9)", Shown("readVar", {{1, 2, 3, 4}})),
        // Failures: the reader's error first.
        c("read(\"nosuch\")", "", "Can not open data file : nosuch"),
        c("read(\"nosuch\")", "", "Stream bad"),
        c("read(5)", "", "readVar:  first argument"),
        c("read(\"m\", \"a\")", "", "readVar:  second argument"),
        c("read(\"m\", 1 ~ 2, 1 ~ 2, 1 | 0, \"a\")", "", "readVar:  fifth argument"),
        c("read()", "", "readVar: Must have 1 to 5 parameters"),
        c("read(\"a\", 1, 1, 1, 1, 1)", "", "readVar: Must have 1 to 5 parameters"),
        c("read(\"../m\")", "", "Can not open data file"),
    });
}

TEST(CommandsE2E, WriteThenRead) {
    RunCases({
        {.script = "x = (1 ~ 2.5) | (NaN ~ -4)\nwrite(x, \"w.dat\")\nread(\"w\")",
         .output = Shown("readVar", {{1, 2.5}, {kNaN, -4}})},
        // Appending with a format of its own.
        {.script = "write(1 ~ 2, \"w.dat\", \"w\", \"%g\")\nwrite(3 ~ 4, \"w.dat\", \"a\")\n"
                   "read(\"w.dat\")",
         .output = Shown("readVar", {{1, 2}, {3, 4}})},
        // The binary array format keeps every dimension.
        {.script = "write(reshape(1:8, 2|1|2|2), \"b.dat\", \"w\", \"x\")\nr = read(\"b\")\n"
                   "dim(r)\nreshape(r, 8)",
         .output = Column("dim", {2, 1, 2, 2}) + Column("reshape", {1, 2, 3, 4, 5, 6, 7, 8})},
        {.script = "write(1, \"b.dat\", \"a\", \"x\")",
         .error = "write: can not append with x format"},
        {.script = "write(1)", .error = "write: Must be 2, 3 or 4"},
        {.script = "write(1, 2)", .error = "write: second argument"},
        {.script = "write(1, \"w.dat\", 3)", .error = "write: third argument"},
        // A format with a conversion the writer does not pass is refused:
        // nothing is written, and no file is made.
        {.script = "write(7, \"f.dat\", \"w\", \"%s%n\")",
         .error = "Format refused for writing : f.dat"},
        {.script = "write(7, \"f.dat\", \"w\", \"%f %f\")",
         .error = "Format wrong \nin CommandLine line: 1\nFormat refused for writing : f.dat"},
        {.script = "write(\"a\", \"f.dat\", \"w\", \"%f\")",
         .error = "Format refused for writing : f.dat"},
    });
}

TEST(CommandsE2E, RefusedWriteFormatLeavesNoFile) {
    Session s;
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    EXPECT_NE(s.run("write(1 ~ 2, \"f.dat\", \"w\", \"%n\")").error().find("Format wrong"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s.dir() + "/f.dat"));
    // An existing file stays as it was.
    EXPECT_EQ(s.run("write(5, \"f.dat\")").error(), "");
    EXPECT_NE(s.run("write(6, \"f.dat\", \"a\", \"%d\")").error().find("Format wrong"),
              std::string::npos);
    EXPECT_EQ(s.run("read(\"f.dat\")").output(), Scalar("readVar", 5));
    EXPECT_EQ(s.finish(), 0);
}

// ---- reductions ----------------------------------------------------------------

// An eight-dimensional array with extents of 1 among them, its values and
// group numbers made the same way in the script and here.
constexpr std::array<int, 8> kExt = {2, 3, 2, 1, 2, 1, 2, 2};
constexpr int kCount = 96;

double Value(int i) {  // element i (0-based) of x
    return (std::fmod((i + 1) * 7.0, 11.0) - 5.0) / 2.0 + 0.25;
}
int Group(int i) {
    return ((i + 1) * 5) % 4;
}

const char* const kSetup =
    "x = reshape((((1:96) .* 7) % 11 - 5) / 2 + 0.25, 2|3|2|1|2|1|2|2)\n"
    "g = reshape(((1:96) .* 5) % 4, 2|3|2|1|2|1|2|2)\n";

enum class Op { Sum, Prod, Min, Max, MinInd, MaxInd, Cumsum, Cumprod };

// The result of op along dimension d (0-based) in storage order, by a plain
// walk over every line; with groups, G = 4 cells per line.
std::vector<double> Reference(Op op, int d, bool grouped) {
    std::array<std::int64_t, 8> stride{};
    std::int64_t s = 1;
    for (int k = 0; k < 8; ++k) {
        stride[k] = s;
        s *= kExt[k];
    }
    const bool running = op == Op::Cumsum || op == Op::Cumprod;
    const int cells = running ? kExt[d] : (grouped ? 4 : 1);
    std::array<int, 8> rext = kExt;
    rext[d] = cells;
    std::vector<double> out(static_cast<std::size_t>(kCount / kExt[d] * cells));
    // Result strides.
    std::array<std::int64_t, 8> rstride{};
    s = 1;
    for (int k = 0; k < 8; ++k) {
        rstride[k] = s;
        s *= rext[k];
    }
    for (int start = 0; start < kCount; ++start) {
        std::array<int, 8> pos{};
        int rest = start;
        for (int k = 0; k < 8; ++k) {
            pos[k] = rest % kExt[k];
            rest /= kExt[k];
        }
        if (pos[d] != 0) continue;  // not the head of a line
        std::int64_t rbase = 0;
        for (int k = 0; k < 8; ++k) rbase += pos[k] * rstride[k];
        std::array<double, 4> acc{};
        std::array<int, 4> seen{};
        for (int j = 0; j < kExt[d]; ++j) {
            const int i = static_cast<int>(start + j * stride[d]);
            const int cell = grouped ? Group(i) : 0;
            const double v = Value(i);
            double& a = acc[cell];
            switch (op) {
                case Op::Sum:
                case Op::Cumsum:
                    a = seen[cell] ? a + v : v;
                    break;
                case Op::Prod:
                case Op::Cumprod:
                    a = seen[cell] ? a * v : v;
                    break;
                case Op::Min:
                    a = seen[cell] ? std::min(a, v) : v;
                    break;
                case Op::Max:
                    a = seen[cell] ? std::max(a, v) : v;
                    break;
                case Op::MinInd:
                    if (!seen[cell] || v < Value(static_cast<int>(start + (a - 1) * stride[d])))
                        a = j + 1;
                    break;
                case Op::MaxInd:
                    if (!seen[cell] || v > Value(static_cast<int>(start + (a - 1) * stride[d])))
                        a = j + 1;
                    break;
            }
            seen[cell] = 1;
            if (running) out[static_cast<std::size_t>(rbase + j * rstride[d])] = a;
        }
        if (running) continue;
        for (int cell = 0; cell < cells; ++cell) {
            double v = acc[cell];
            if (!seen[cell]) {
                v = op == Op::Sum                          ? 0
                    : op == Op::Prod                       ? 1
                    : op == Op::MinInd || op == Op::MaxInd ? 0
                                                           : kNaN;
            }
            out[static_cast<std::size_t>(rbase + cell * rstride[d])] = v;
        }
    }
    return out;
}

TEST(CommandsE2E, ReductionsAlongEveryDimensionAgainstPlainLoops) {
    const struct {
        Op op;
        const char* name;
    } ops[] = {{Op::Sum, "sum"},       {Op::Prod, "prod"},      {Op::Min, "min"},
               {Op::Max, "max"},       {Op::MinInd, "minind"},  {Op::MaxInd, "maxind"},
               {Op::Cumsum, "cumsum"}, {Op::Cumprod, "cumprod"}};
    std::vector<Case> cases;
    for (int d = 0; d < 8; ++d) {
        std::string script = kSetup;
        std::string output;
        for (const auto& o : ops) {
            for (bool grouped : {false, true}) {
                const std::vector<double> want = Reference(o.op, d, grouped);
                script += "reshape(" + std::string(o.name) + "(x, " + std::to_string(d + 1) +
                          (grouped ? ", g" : "") + "), " + std::to_string(want.size()) + ")\n";
                output += Column("reshape", want);
            }
        }
        // The shape of a grouped reduction: extent G + 1 = 4 along d.
        std::vector<double> shape(kExt.begin(), kExt.end());
        shape[d] = 4;
        while (shape.size() > 1 && shape.back() == 1) shape.pop_back();
        script += "dim(sum(x, " + std::to_string(d + 1) + ", g))\n";
        output += Column("dim", shape);
        cases.push_back({.script = script, .output = output});
    }
    RunCases(cases);
}

TEST(CommandsE2E, ReductionsByHand) {
    const std::string x = "x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\ng = (0 ~ 1 ~ 0) | (1 ~ 1 ~ 0)\n";
    RunCases({
        {.script = x + "sum(x, 1, g)", .output = Shown("sum", {{1, 0, 9}, {4, 7, 0}})},
        {.script = x + "maxind(x, 1, g)", .output = Shown("maxind", {{1, 0, 2}, {2, 2, 0}})},
        {.script = x + "cumsum(x, 1, g)", .output = Shown("cumsum", {{1, 2, 3}, {4, 7, 9}})},
        {.script = x + "sum(x)", .output = Shown("sum", {{5, 7, 9}})},
        {.script = x + "sum(x, 2)", .output = Column("sum", {6, 15})},
        {.script = x + "sum(x, 2, g)", .output = Shown("sum", {{4, 2}, {6, 9}})},
        {.script = x + "cumprod(x, 2)", .output = Shown("cumprod", {{1, 2, 6}, {4, 20, 120}})},
        {.script = x + "prod(x, 2, g)", .output = Shown("prod", {{3, 2}, {6, 20}})},
        {.script = "sum(7)", .output = Scalar("sum", 7)},
        // d is rounded halves up: 1.5 is the second dimension, 1.49 the first.
        {.script = x + "sum(x, 1.5)", .output = Column("sum", {6, 15})},
        {.script = x + "sum(x, 1.49)", .output = Shown("sum", {{5, 7, 9}})},
        // Along an extent of 1: x itself, and positions 1.
        {.script = x + "max(x, 3)", .output = Shown("max", {{1, 2, 3}, {4, 5, 6}})},
        {.script = x + "minind(x, 3)", .output = Shown("minind", {{1, 1, 1}, {1, 1, 1}})},
        // Groups 0 and 5 only: empty groups give 0, 1, NaN, 0.
        {.script = "sum(1 | 2, 1, 0 | 5)", .output = Column("sum", {1, 0, 0, 0, 0, 2})},
        {.script = "prod(1 | 2, 1, 0 | 5)", .output = Column("prod", {1, 1, 1, 1, 1, 2})},
        {.script = "min(1 | 2, 1, 0 | 5)", .output = Column("min", {1, kNaN, kNaN, kNaN, kNaN, 2})},
        {.script = "maxind(1 | 2, 1, 0 | 5)", .output = Column("maxind", {1, 0, 0, 0, 0, 2})},
        // Group numbers are truncated: 1.9 is 1, -0.9 is 0.
        {.script = "sum(1 | 2 | 4, 1, 1.9 | -0.9 | 1)", .output = Column("sum", {2, 5})},
        // g all 0 is the same as no g.
        {.script = x + "cumprod(x, 2, 0 .* x)",
         .output = Shown("cumprod", {{1, 2, 6}, {4, 20, 120}})},
    });
}

TEST(CommandsE2E, ReductionsWithNaNAndInfinities) {
    const std::string c = "c = 1 | NaN | 2\n";
    RunCases({
        {.script = c + "sum(c)", .output = Scalar("sum", kNaN)},
        {.script = c + "prod(c)", .output = Scalar("prod", kNaN)},
        {.script = c + "min(c)", .output = Scalar("min", 1)},
        {.script = c + "max(c)", .output = Scalar("max", 2)},
        {.script = c + "cumsum(c)", .output = Column("cumsum", {1, kNaN, kNaN})},
        {.script = c + "cumprod(c)", .output = Column("cumprod", {1, kNaN, kNaN})},
        {.script = c + "minind(c)", .output = Scalar("minind", 1)},
        {.script = c + "maxind(c)", .output = Scalar("maxind", 3)},
        // A NaN in one group leaves the other group's running sum alone.
        {.script = c + "cumsum(c, 1, 0 | 1 | 0)", .output = Column("cumsum", {1, kNaN, 3})},
        {.script = "min(NaN | 3 | 1)", .output = Scalar("min", 1)},
        // The positions are those of the elements that min and max pick, so
        // a leading NaN is passed over too; a group of NaN only gives its
        // first position.
        {.script = "minind(NaN | 3 | 1)", .output = Scalar("minind", 3)},
        {.script = "maxind(NaN | 3 | 1)", .output = Scalar("maxind", 2)},
        {.script = "max(NaN | NaN)", .output = Scalar("max", kNaN)},
        {.script = "maxind(NaN | NaN)", .output = Scalar("maxind", 1)},
        // Ties give the first position.
        {.script = "maxind(2 | 5 | 5)", .output = Scalar("maxind", 2)},
        {.script = "minind(1 | 1)", .output = Scalar("minind", 1)},
        // A group of -Inf only has the maximum -Inf (not NaN, not the
        // smallest double); +Inf likewise for the minimum.
        {.script = "max(3 | -Inf | -Inf, 1, 0 | 1 | 1)", .output = Column("max", {3, -kInf})},
        {.script = "min(-1 | Inf | Inf, 1, 0 | 1 | 1)", .output = Column("min", {-1, kInf})},
        {.script = "maxind(-Inf | -Inf)", .output = Scalar("maxind", 1)},
        {.script = "sum(Inf | -Inf)", .output = Scalar("sum", kNaN)},
    });
}

TEST(CommandsE2E, ReductionErrors) {
    const std::string x = "x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\n";
    RunCases({
        {.script = "sum()", .error = "xaSum: Must be 1, 2 or 3"},
        {.script = "min(1, 1, 0, 1)", .error = "xaMin: Must be 1, 2 or 3"},
        {.script = "cumprod()", .error = "xaCummul: Must be 1, 2 or 3"},
        {.script = "prod()", .error = "Wrong number of arguments"},
        {.script = "sum(\"a\")", .error = "xaSum:  first argument"},
        {.script = "prod(\"a\")", .error = "prod:  first argument"},
        {.script = "max(1, \"a\")", .error = "xaMax:  second argument"},
        {.script = "cumsum(1, 1 | 2)", .error = "xaCumsum: second argument must be scalar"},
        {.script = "maxind(1, 1, \"a\")", .error = "xaMaxInd:  third argument"},
        // Dimension numbers other than 1..8.
        {.script = x + "sum(x, 0)", .error = "sum : dim out of range"},
        {.script = x + "sum(x, 8.5)", .error = "sum : dim out of range"},
        {.script = x + "prod(x, 9)", .error = "mul : dim out of range"},
        {.script = x + "min(x, -1)", .error = "min : dim out of range"},
        {.script = x + "minind(x, NaN)", .error = "minind : dim out of range"},
        {.script = x + "cumsum(x, Inf)", .error = "cumsum : dim out of range"},
        {.script = x + "r = sum(x, 8.49)\ndim(r)", .output = Column("dim", {2, 3})},
        // Group arrays: exactly x's shape, numbers >= 0 within 32 bits.
        {.script = x + "sum(x, 1, 0 | 1)", .error = "sum: layer(x)<>layer(cond)"},
        {.script = x + "cumprod(x, 1, 0 | 1)", .error = "cummul : layer(x)<>layer(cond)"},
        {.script = "max(1 | 2, 1, 0 | -1)", .error = "max : min(cond) < 0"},
        {.script = "cumsum(1 | 2, 1, 0 | NaN)", .error = "cumsum : min(cond) < 0"},
        {.script = "sum(1 | 2, 1, 0 | 3e9)", .error = "sum : min(cond) < 0"},
        // Results beyond the 32-bit count, with and without running stores.
        {.script = "min(1, 1, 2147483647)", .error = "min : result too large"},
        {.script = "cumsum(1 | 2, 1, 0 | 2147483647)", .error = "cumsum : result too large"},
        {.script = "cumprod(1 ~ 2, 1, 1073741823 ~ 0)", .error = "cummul : result too large"},
        {.script = "cumsum(1 ~ 2, 2, 1000 ~ 0)", .output = Shown("cumsum", {{1, 2}})},
    });
}

}  // namespace
