// Selection, sorting, nearest-neighbour, binning, convolution and grid
// commands through the real engine: one table per command.
//
// Expected values are worked by hand (the tie orders of sort and mknn by
// the heap sort and the exchange sort followed step by step); running means
// are closed forms (7/3 = (1 + 2 + 4) / 3, ...).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// The second column is ten times the first, so a row that was torn apart or mixed up is easy to
// see in a result. The closing newline lets a command follow directly.
const std::string kX3 = "x = (1 ~ 10) | (2 ~ 20) | (3 ~ 30)\n";

// Picks rows by number. Repeats are allowed, and the rows come back in the order asked for.
TEST(SortE2E, Index) {
    // With several index columns the picked blocks stand side by side: row 1 of the index, 1 ~ 3,
    // gives 1, 10, 3, 30. The range test applies to the value before its fraction is dropped: 2.9
    // selects row 2, but 3.5 is refused although cutting it would give 3. One bad entry, such as
    // the 4 in 1 ~ 4, fails the whole call.
    RunCases({
        {.script = kX3 + "index(x, 2.9)", .output = Shown("index", {{2, 20}})},
        {.script = kX3 + "index(x, 3 | 1 | 3)",
         .output = Shown("index", {{3, 30}, {1, 10}, {3, 30}})},
        {.script = "index(1 | 2 | 3, 3 ~ 1)", .output = Shown("index", {{3, 1}})},
        {.script = kX3 + "index(x, (1 ~ 3) | (2 ~ 2) | (3 ~ 1))",
         .output = Shown("index", {{1, 10, 3, 30}, {2, 20, 2, 20}, {3, 30, 1, 10}})},
        {.script = kX3 + "index(x, 0.99)", .error = "xaIndex: index values <0 or >n"},
        {.script = kX3 + "index(x, 3.5)", .error = "xaIndex: index values <0 or >n"},
        {.script = kX3 + "index(x, 1 ~ 4)", .error = "xaIndex: index values <0 or >n"},
        {.script = kX3 + "index(x, NaN | NaN)", .error = "Access refused"},
        {.script = kX3 + "index(x)", .error = "xaIndex: Must be 2"},
        {.script = "index(\"a\", 1)", .error = "xaIndex:  Error:  first argument"},
        {.script = kX3 + "index(x, \"a\")", .error = "xaIndex: second argument"},
        {.script = kX3 + "index(x, matrix(1, 1, 2))",
         .error = "xaIndex: second argument must be vector or matrix"},
    });
}

// A key's size names the column and its sign the direction; without keys the rows are ordered by
// column 1, ascending. Later keys decide between rows that tie in the earlier ones.
TEST(SortE2E, Sort) {
    // The layers hold (2, 1), (1, 2) and (2, 1). Two key layers for three data layers make the
    // keys start again, so layer 3 takes the key of layer 1.
    const std::string layers = "x = reshape(2 | 1 | 1 | 2 | 2 | 1, 2 | 1 | 3)\n";
    // Keys 1 | -2 put 1 ~ 9 before 1 ~ 5, since the tie in column 1 is settled by column 2
    // descending. A key of 0 anywhere in the list sorts the columns independently, which breaks up
    // the rows. The order of tied rows is part of the expected output, so replacing the sort by a
    // stable one would fail the four-row case. Text puts capitals before small letters and "a"
    // before "ab". More keys than columns are refused even when they repeat a valid column.
    RunCases({
        {.script = "x = (3 ~ 10) | (1 ~ 20) | (2 ~ 30)\nsort(x)",
         .output = Shown("sort", {{1, 20}, {2, 30}, {3, 10}})},
        {.script = "x = (3 ~ 10) | (1 ~ 20) | (2 ~ 30)\nsort(x, -1)",
         .output = Shown("sort", {{3, 10}, {2, 30}, {1, 20}})},
        {.script = "x = (1 ~ 5) | (2 ~ 7) | (1 ~ 9)\nsort(x, 1 | -2)",
         .output = Shown("sort", {{1, 9}, {1, 5}, {2, 7}})},
        {.script = "x = (3 ~ 1) | (1 ~ 2) | (2 ~ 0)\nsort(x, 0)",
         .output = Shown("sort", {{1, 0}, {2, 1}, {3, 2}})},
        {.script = "x = (3 ~ 1) | (1 ~ 2) | (2 ~ 0)\nsort(x, 2 | 0)",
         .output = Shown("sort", {{1, 0}, {2, 1}, {3, 2}})},
        // Missing keys last, ascending and descending, not ordered further.
        {.script = "x = (NaN ~ 5) | (1 ~ 6) | (NaN ~ 1) | (0 ~ 7)\nsort(x, 1 | 2)",
         .output = Shown("sort", {{0, 7}, {1, 6}, {kNaN, 5}, {kNaN, 1}})},
        {.script = "x = (1 ~ NaN) | (2 ~ 5) | (3 ~ 7)\nsort(x, -2)",
         .output = Shown("sort", {{3, 7}, {2, 5}, {1, kNaN}})},
        {.script = "x = (2 ~ 1) | (1 ~ 2)\nsort(x, 1.7)",
         .output = Shown("sort", {{1, 2}, {2, 1}})},
        // Four rows tied in the key leave in the heap sort's order 2, 4, 1, 3.
        {.script = "x = (5 ~ 1) | (5 ~ 2) | (5 ~ 3) | (5 ~ 4)\nsort(x)",
         .output = Shown("sort", {{5, 2}, {5, 4}, {5, 1}, {5, 3}})},
        // Three layers, two key layers: layers 1 and 3 ascending, 2 descending.
        {.script = layers + "s = sort(x, reshape(1 | -1, 1 | 1 | 2))\ndim(s)\nreshape(s, 6)",
         .output = Column("dim", {2, 1, 3}) + Column("reshape", {1, 2, 2, 1, 1, 2})},
        {.script = "t = \"b\" | \"B\" | \"a\" | \"ab\"\nsort(t)",
         .output = Texts("sort", {"B", "a", "ab", "b"})},
        {.script = "t = \"b\" | \"B\" | \"a\"\nsort(t, -1)",
         .output = Texts("sort", {"b", "a", "B"})},
        {.script = kX3 + "sort(x, 3)", .error = "Sorting after not existing column"},
        {.script = kX3 + "sort(x, NaN)", .error = "Sorting after not existing column"},
        {.script = kX3 + "sort(x, 1 | 2 | 1)", .error = "More order columns than matrix columns"},
        {.script = kX3 + "sort(x, 1 ~ 2)", .error = "Direction matrix should have only one column"},
        {.script = kX3 + "sort(x, 1, 2)", .error = "xaSort: Must be 1 or 2"},
        {.script = kX3 + "sort(x, \"a\")", .error = "xaSort: second argument"},
    });
}

// Keeps the rows whose flag is not 0, in their old order and across all layers.
TEST(SortE2E, Paf) {
    // NaN is not 0, so it keeps its row. In the layered case row 2 holds 2 and 4 in the first
    // layer and 6 and 8 in the second. Selecting nothing is an error, not an empty array, and the
    // flags must stand in a column with one entry per row of x.
    RunCases({
        {.script = kX3 + "paf(x, 1 | 0 | NaN)", .output = Shown("paf", {{1, 10}, {3, 30}})},
        // Flag 0: the variable is the caller's own and stays as it was.
        {.script = kX3 + "y = paf(x, 0 | 1 | 0)\nx",
         .output = Shown("x", {{1, 10}, {2, 20}, {3, 30}})},
        {.script = "x = reshape(1:8, 2 | 2 | 2)\np = paf(x, 0 | 1)\ndim(p)\nreshape(p, 4)",
         .output = Column("dim", {1, 2, 2}) + Column("reshape", {2, 4, 6, 8})},
        // Text keeps every layer as numbers do.
        {.script = "t = reshape(\"a\" | \"b\" | \"c\" | \"d\", 2 | 1 | 2)\np = paf(t, 0 | "
                   "1)\ndim(p)\nreshape(p, 2)",
         .output = Column("dim", {1, 1, 2}) + Texts("reshape", {"b", "d"})},
        {.script = kX3 + "paf(x, 0 | 0 | 0)", .error = "paf: selection vector always false"},
        {.script = kX3 + "paf(x, 1 ~ 0 ~ 1)", .error = "paf: second arguments has to be vectors"},
        {.script = kX3 + "paf(x, 1 | 0)", .error = "paf: arguments must have equal length"},
        {.script = kX3 + "paf(x, \"a\")", .error = "paf: second argument"},
        {.script = kX3 + "paf(x)", .error = "paf: Must be 2"},
    });
}

// Returns row numbers of x, not values: one row per estimation point, nearest first. Without a
// third argument the rows of x are the points themselves, so the first column is then 1, 2, 3, ...
TEST(SortE2E, Mknn) {
    // For 0 | 1 | 3 the point 1 is at distance 1 from row 1 and 2 from row 3, hence 2, 1. k is cut
    // before its range test: 2.9 acts as 2, and 0.9 becomes 0 and is refused. In two dimensions
    // the point (1, 1.2) is 0.2 from row 2, and (0, 1.9) is 0.1 from row 3.
    RunCases({
        {.script = "mknn(0 | 1 | 3, 2)", .output = Shown("mknn", {{1, 2}, {2, 1}, {3, 2}})},
        {.script = "mknn(0 | 1 | 3, 2.9)", .output = Shown("mknn", {{1, 2}, {2, 1}, {3, 2}})},
        {.script = "mknn(1 | 2 | 3 | 4, 1)", .output = Column("mknn", {1, 2, 3, 4})},
        // Rows 1 and 2 are equally near; the exchange sort leaves them 2, 1.
        {.script = "mknn(1 | -1 | 0, 3, 0)", .output = Shown("mknn", {{3, 2, 1}})},
        {.script = "mknn((0 ~ 0) | (1 ~ 1) | (0 ~ 2), 1, (1 ~ 1.2) | (0 ~ 1.9))",
         .output = Column("mknn", {2, 3})},
        {.script = "mknn(0 | 1 | 3, 1 ~ 2)", .error = "xaMKnn: second argument is not scalar"},
        {.script = "mknn(0 | 1 | 3, 4)", .error = "xaMKnn: k out of range"},
        {.script = "mknn(0 | 1 | 3, 0.9)", .error = "xaMKnn: k out of range"},
        {.script = "mknn(0 | 1 | 3, NaN)", .error = "xaMKnn: k out of range"},
        {.script = "mknn(0 | 1 | 3, 1, 1 ~ 2)", .error = "mknn : dim(x) <> dim (xest)"},
        {.script = "mknn(\"a\", 1)", .error = "xaMKnn: first argument"},
        {.script = "mknn(0 | 1, 1, \"a\")", .error = "xaMKnn: third argument"},
        {.script = "mknn(0 | 1)", .error = "xaMKnn: Must be 2 or 3"},
    });
}

// Averages 2k + 1 neighbours by position. Near the ends the mean of the nearest full window is
// repeated.
TEST(SortE2E, Knn) {
    // With k = 2.7 cut to 2, the window of five covers all the data and gives 31 / 5 = 6.2
    // throughout; k = 3 would need seven rows and is refused. Of a layered x the first layer alone
    // is averaged, so the answer is the mean of 1:5. The NaN case guards against a running sum
    // that adds and subtracts values: once NaN got in, it would spoil the later windows too.
    RunCases({
        {.script = "knn(1 | 2 | 4 | 8 | 16, 1)",
         .output = Column("knn", {7.0 / 3, 7.0 / 3, 14.0 / 3, 28.0 / 3, 28.0 / 3})},
        {.script = "knn(1 | 2 | 4 | 8 | 16, 0)", .output = Column("knn", {1, 2, 4, 8, 16})},
        {.script = "knn(1 | 2 | 4 | 8 | 16, 2.7)",
         .output = Column("knn", {6.2, 6.2, 6.2, 6.2, 6.2})},
        {.script = "knn(reshape(1:10, 5 | 1 | 2), 2)", .output = Column("knn", {3, 3, 3, 3, 3})},
        // A missing value counts only in the windows that hold it.
        {.script = "knn(1 | NaN | 3 | 4 | 5 | 6 | 7, 1)",
         .output = Column("knn", {kNaN, kNaN, kNaN, 4, 5, 6, 6})},
        {.script = "knn(1:5, 3)", .error = "knn: n < 2*k  value of k to large"},
        {.script = "knn(1:5, -1)", .error = "knn: n < 2*k  value of k to large"},
        {.script = "knn(1 ~ 2 ~ 3 ~ 4 ~ 5, 1)", .error = "knn: first argument must be a vector"},
        {.script = "knn(\"a\", 1)", .error = "knn: first argument must be a vector"},
        {.script = "knn(1:5, \"a\")", .error = "knn: second argument"},
        {.script = "knn(1:5)", .error = "knn: Must be 2"},
    });
}

// Divides x less the origin by delta and cuts the result to a bin number. The output keeps one row
// per data row; the totals of a bin stand at its first row and its later rows hold zeros.
TEST(SortE2E, Bindata) {
    // Rows 1 and 3 share bin 0, with another bin's row between them, so grouping has to work for
    // rows that are not adjacent.
    const std::string x = "x = 0.5 | 1.2 | 0.7 | 2.9\n";
    // Column 1 of yb is the count, the next the sum of y: bin 0 gets 2 and 10 + 30 = 40. The sum
    // of 3 proves that xb was passed, as yb would add up to 4. A value on a border belongs to the
    // upper bin: (3 - 1) / 2 = 1. In two dimensions bins match only if all columns agree, and
    // delta and origin take one row per column of x.
    RunCases({
        {.script = x + "b = bindata(x, 1, 0, 10 | 20 | 30 | 40)\nb.xb\nb.yb",
         .output = Column("xb", {0, 1, 0, 2}) + Shown("yb", {{2, 40}, {1, 20}, {0, 0}, {1, 40}})},
        {.script = x + "b = bindata(x, 1, 0)\nb.yb", .output = Column("yb", {2, 1, 0, 1})},
        // The whole composite where one array is expected passes "xb".
        {.script = x + "sum(bindata(x, 1, 0))", .output = Scalar("sum", 3)},
        {.script = "b = bindata(3, 2, 1)\nb.xb", .output = Scalar("xb", 1)},
        {.script = "b = bindata((0.5 ~ 0.5) | (0.5 ~ 1.5), 1 | 1, 0 | 0)\nb.yb",
         .output = Column("yb", {1, 1})},
        {.script = x + "bindata(x, 0, 0)", .error = "bindata : Expected postive delta"},
        {.script = x + "bindata(x, -1, 0)", .error = "bindata : Expected postive delta"},
        {.script = x + "bindata(x, 1 ~ 1, 0)", .error = "bindata : cols(delta) <> 1"},
        {.script = x + "bindata(x, 1, 0 ~ 0)", .error = "bindata : cols(origin) <> 1"},
        {.script = "bindata(reshape(1:4, 2 | 1 | 2), 1, 0, reshape(1:4, 2 | 1 | 2))",
         .error = "bindata : layer(y) <> 1"},
        {.script = x + "bindata(x, 1 | 1, 0)",
         .error = "xaBinData: second argument: wrong number of rows"},
        {.script = x + "bindata(x, 1, 0 | 0)",
         .error = "xaBinData: third argument: wrong number of rows"},
        {.script = x + "bindata(x, 1, 0, 1 | 2)",
         .error = "xaBinData: fourth argument: wrong number of rows"},
        {.script = "bindata(\"a\", 1, 0)", .error = "xaBinData: first argument"},
        {.script = "bindata(1, 1, \"a\")", .error = "xaBinData: third argument"},
        {.script = "bindata(1, 1)", .error = "xaBinData: Must be 3 or 4"},
    });
}

// Spreads binned values over neighbouring bins with weights given for the distances 0, 1, ... and
// marks in "or" which result bins had data of their own.
TEST(SortE2E, Conv) {
    // Weight 1 at distance 0 and 0.5 at distance 1, on three adjacent bins that hold 1. The middle
    // bin gets 0.5 + 1 + 0.5 = 2, and the outer ones 1.5.
    const std::string args = "0 | 1 | 2, 1 | 1 | 1, 0 | 1, 1 | 0.5";
    // A non-zero fifth argument flips the sign of the weight for the neighbour above: bin 0 gives
    // 1 - 0.5 = 0.5 and bin 2 gives 1 + 0.5 = 1.5. The value 0.5 works like 1, so this flag is not
    // cut to an integer. Bins 0 and 2 fill the gap at bin 1 with 0.25 + 0.25, while its "or" stays
    // 0. The type errors for the first four arguments count from 0, so "3. argument" is the
    // fourth.
    RunCases({
        {.script = "c = conv(" + args + ")\nc.xc\nc.yc\nc.or",
         .output = Column("xc", {0, 1, 2}) + Column("yc", {1.5, 2, 1.5}) + Column("or", {1, 1, 1})},
        {.script = "c = conv(" + args + ", 1)\nc.yc", .output = Column("yc", {0.5, 1, 1.5})},
        {.script = "c = conv(" + args + ", 0.5)\nc.yc", .output = Column("yc", {0.5, 1, 1.5})},
        {.script = "c = conv(0 | 2, 1 | 1, 0 | 1, 0.5 | 0.25)\nc.yc\nc.or",
         .output = Column("yc", {0.5, 0.5, 0.5}) + Column("or", {1, 0, 1})},
        // bindata feeds conv: repeated bins take part once, through their first row.
        {.script =
             "b = bindata(0.5 | 1.2 | 0.7 | 2.9, 1, 0)\nc = conv(b.xb, b.yb, 0 | 1, 1 | 0.5)\nc.yc",
         .output = Column("yc", {2.5, 2.5, 1.5})},
        {.script = "conv(\"a\", 1, 0, 1)", .error = "xaConv: 0. argument"},
        {.script = "conv(0, 1, 0, \"a\")", .error = "xaConv: 3. argument"},
        {.script = "conv(0, 1, 0, 1, \"a\")", .error = "xaConv: fifth argument"},
        {.script = "conv(0 | 1, 1, 0, 1)", .error = "conv : rows(x) <> rows(y)"},
        {.script = "conv(0, 1, 0 ~ 0, 1)", .error = "conv : cols(x) <> cols(wx)"},
        {.script = "conv(0, 1, 0, 1 | 1)", .error = "conv : rows(wx) <> rows(wy)"},
        {.script = "conv(0 | NaN, 1 | 1, 0, 1)", .error = "conv : size(x) < 0"},
        {.script = "conv(0, 1, 0)", .error = "xaConv: Must be 4 or 5"},
    });
}

// Builds all combinations of start + i * step, with one column per dimension. The first dimension
// runs fastest, so 10 stays fixed while column 1 goes through 0 and 1.
TEST(SortE2E, Grid) {
    // The row count is the product of the counts, here 2 * 3 = 6. Counts are cut (2.9 gives two
    // points) and steps may be negative. 65536 * 65536 is 2^32, which would wrap to 0 in 32-bit
    // arithmetic, so this case requires the size limit to be tested without such a wrap. A single
    // zero count fails the call even if the other is positive.
    RunCases({
        {.script = "grid(0 | 10, 1 | 5, 2 | 3)",
         .output = Shown("grid", {{0, 10}, {1, 10}, {0, 15}, {1, 15}, {0, 20}, {1, 20}})},
        {.script = "grid(2, 0.5, 3)", .output = Column("grid", {2, 2.5, 3})},
        {.script = "grid(2, 0.5, 2.9)", .output = Column("grid", {2, 2.5})},
        {.script = "grid(1, -1, 3)", .output = Column("grid", {1, 0, -1})},
        {.script = "grid(0 | 10, 1 | 5, 1 | 1)", .output = Shown("grid", {{0, 10}})},
        {.script = "grid(0 | 0, 1 | 1, 2 | 0)", .error = "grid : n has to be positive"},
        {.script = "grid(0 | 0, 1 | 1, 65536 | 65536)", .error = "grid : grid to large"},
        {.script = "grid(0 | 0 | 0, 1 | 1, 2 | 2)", .error = "grid : rows(x)<>rows(h)"},
        {.script = "grid(0 | 0, 1 | 1, 2)", .error = "grid : rows(x)<>rows(n)"},
        {.script = "grid(0 ~ 0, 1 ~ 1, 2 ~ 2)", .error = "grid : expected cols(x) = 1"},
        {.script = "grid(\"a\", 1, 2)", .error = "xaGrid:  first argument"},
        {.script = "grid(0, 1)", .error = "xaGrid: Must be 3"},
    });
}

}  // namespace
