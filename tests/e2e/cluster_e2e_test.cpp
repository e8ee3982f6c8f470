// Cluster analysis and tree commands through the real engine: distance,
// kmeans, agglom, tree and cartsplit. Expected values are worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// Option objects for cartsplit: procedures with two outputs give an object
// with two named components.
const std::string kOptions =
    "proc(mincut, minsize) = cuts(a, b)\n  mincut = a\n  minsize = b\nendp\n"
    "proc(mindev, unused) = dev(a)\n  mindev = a\n  unused = 0\nendp\n"
    "proc(other, more) = none()\n  other = 1\n  more = 2\nendp\n";

// Five points in the plane: two pairs and one between them.
const std::string kPoints = "x = (0~0)|(0~1)|(5~0)|(5~1)|(2~0)\n";

TEST(ClusterE2E, Distance) {
    RunCases({
        // City block and maximum distances of the first three points.
        {.script = "distance((0~0)|(3~4)|(1~1), \"l1\")",
         .output = Shown("distance", {{0, 7, 2}, {7, 0, 5}, {2, 5, 0}})},
        {.script = "distance((0~0)|(3~4)|(1~1), \"Maximum\")",
         .output = Shown("distance", {{0, 4, 1}, {4, 0, 3}, {1, 3, 0}})},
        // Euclidean by default and under both names; weights (1, 0) drop the
        // second column.
        {.script = "distance((0~0)|(3~4))", .output = Shown("distance", {{0, 5}, {5, 0}})},
        {.script = "distance((0~0)|(3~4), \"L2\", 1|0)",
         .output = Shown("distance", {{0, 3}, {3, 0}})},
        // Presence measures: (1, 0) and (0, 0) have matching distance 1/2; two
        // rows without a present value have Tanimoto distance 1; 0.99 is absent.
        {.script = "distance((1~0)|(0~0.99), \"MATCHING\")",
         .output = Shown("distance", {{0, 0.5}, {0.5, 0}})},
        {.script = "distance((0~0)|(0~0.5), \"tanimoto\")",
         .output = Shown("distance", {{0, 1}, {1, 0}})},
        // A zero row against any row: cosine distance 4.
        {.script = "distance((0~0)|(1~2), \"COSINE\")",
         .output = Shown("distance", {{0, 4}, {4, 0}})},
        {.script = "distance(5)", .output = Scalar("distance", 0)},
        {.script = "distance((0~0)|(1~2), \"nosuch\")",
         .error = "distance: in arg2 invalid method name found"},
        {.script = "distance((0~0)|(1~2), 3)", .error = "distance: in arg2 method name expected"},
        {.script = "distance((0~0)|(1~2), \"L1\", 1|2|3)", .error = "distance: rows(w)<>cols(x)"},
        {.script = "distance()", .error = "distance: args must be 1, 2 or 3"},
        {.script = "distance(matrix(50000, 2))", .error = "distance: rows(x) too large"},
    });
}

TEST(ClusterE2E, Kmeans) {
    RunCases({
        // The point (2, 0) starts in the far cluster and moves to the near one.
        {.script = kPoints + "k = kmeans(x, 1|1|2|2|2)\nk.g\nk.s\nk.c",
         .output = Column("g", {1, 1, 2, 2, 1}) + Column("s", {3, 2}) +
                   Shown("c", {{2.0 / 3.0, 1.0 / 3.0}, {5, 0.5}})},
        // Variances divide by the cluster weight; the partition is truncated.
        {.script = kPoints + "k = kmeans(x, 1.9|1.2|2.7|2|1)\nk.v",
         .output = Shown("v", {{8.0 / 9.0, 2.0 / 9.0}, {0, 0.25}})},
        // Classification only: the unassigned point joins the nearer centre.
        {.script = kPoints + "k = kmeans(x, 1|1|2|2|0, 30000)\nk.g'",
         .output = Shown("_tmp", {{1, 1, 2, 2, 1}})},
        {.script = "kmeans(1|2, 1|2)", .error = "kmeans: rows(x)<3"},
        {.script = kPoints + "kmeans(x, 1|1|1|1|1)", .error = "kmeans: No cluster found"},
        {.script = kPoints + "kmeans(x, 1|3|3|1|1)", .error = "kmeans: Invalid partition"},
        {.script = kPoints + "kmeans(x, 1|1|2)", .error = "kmeans: rows(x)<>rows(b)"},
        {.script = kPoints + "kmeans(x, 1|1|2|2|2, 100, 1|0)", .error = "kmeans: negative weight"},
        {.script = kPoints + "kmeans(x, 1|1|2|2|2, 100, 1|1, 1|1|-1|1|1)",
         .error = "negative weight"},
        {.script = kPoints + "x[1, 1] = NaN\nkmeans(x, 1|1|2|2|2)",
         .error = "kmeans: missing value in x"},
        {.script = kPoints + "kmeans(\"a\", 1|1|2|2|2, 100, \"w\")",
         .error = "kmeans: in arg4 numeric matrix expected"},
        {.script = "kmeans(1)", .error = "kmeans: Must be 2 to 5 args"},
        // An observation weight 0 is accepted.
        {.script = kPoints + "k = kmeans(x, 1|1|2|2|2, 100, 1|1, 1|1|1|1|0)\nk.s",
         .output = Column("s", {2, 2})},
    });
}

TEST(ClusterE2E, Agglom) {
    RunCases({
        // d(1,2) = 1, d(1,3) = 3, d(2,3) = 2, single linkage: merges (1,2) at
        // 1 and (1,3) at 2; the coding (2, 1, NaN, NaN, NaN, NaN | 0, 0, 1, 2, 3, 0).
        {.script = "a = agglom(1|3|2, \"SINGLE\", 2)\na.g\na.p'\na.d",
         .output = Shown("g", {{2, 0}, {1, 0}, {kNaN, 1}, {kNaN, 2}, {kNaN, 3}, {kNaN, 0}}) +
                   Shown("_tmp", {{1, 1, 2}}) + Scalar("d", 2)},
        {.script = "a = agglom(1|3|2, \"complete\", 2)\na.g[1, 1]", .output = Scalar("_tmp", 3)},
        {.script = "a = agglom(1|3|2, \"MEAN_LINK\", 2)\na.g[1, 1]", .output = Scalar("_tmp", 2.5)},
        // The distance matrix of five points; three clusters numbered along
        // the dendrogram order 1, 2, 5, 3, 4; the top tree carries cluster
        // numbers; d holds the single-link distances of {1,2}, {3,4}, {5}.
        {.script = kPoints + "a = agglom(distance(x), \"single\", 3)\na.p'\na.pd'\na.t[,2]'\na.d'",
         .output = Shown("_tmp", {{1, 1, 3, 3, 2}}) + Shown("_tmp", {{1, 1, 3, 3, 2}}) +
                   Shown("_tmp", {{0, 0, 1, 2, 3, 0}}) + Shown("_tmp", {{5, 2, 3}})},
        // k below 2 is 2; above the object count, one cluster per object.
        {.script = "a = agglom(1|3|2, \"SINGLE\", 1)\nrows(a.d)", .output = Scalar("rows", 1)},
        {.script = "a = agglom(1|3|2, \"SINGLE\", 9)\na.p'\nrows(a.t)",
         .output = Shown("_tmp", {{1, 2, 3}}) + Scalar("rows", 6)},
        // Four values give three objects; the fourth is not used.
        {.script = "a = agglom(1|3|2|0.5, \"SINGLE\", 2)\nrows(a.p)", .output = Scalar("rows", 3)},
        // Ward with unit weights: the first height is half the distance.
        {.script = "a = agglom(1|3|2, \"WARD\", 2, 1|1|1)\na.g[2, 1]",
         .output = Scalar("_tmp", 0.5)},
        {.script = "agglom(1|2, \"SINGLE\", 2)", .error = "agglom: rows(x)<3"},
        {.script = "agglom(matrix(3, 2), \"SINGLE\", 2)",
         .error = "agglom: cols(x)<>1 and cols(x)<>rows(x)"},
        {.script = "agglom(1|-3|2, \"SINGLE\", 2)", .error = "agglom: Negative distances in x"},
        {.script = "agglom(1|3|2, \"NOSUCH\", 2)", .error = "agglom: Unknown clustering method"},
        {.script = "agglom(1|3|2, \"SINGLE\", 2, 1)",
         .error = "agglom: Unexpected optional parameter"},
        {.script = "agglom(1|3|2, \"AVERAGE\", 2, 1|1)", .error = "agglom: rows(opt)<n"},
        {.script = "agglom(1|3|2, \"AVERAGE\", 2, 1|-1|1)",
         .error = "agglom: Negative weights in opt"},
        {.script = "agglom(1|3|2, \"SINGLE\", 2, \"a\")",
         .error = "agglom: in arg4 numeric matrix expected"},
        {.script = "agglom(1|Inf|Inf, \"SINGLE\", 2)", .error = "agglom: infinite distances only"},
        {.script = "agglom(1|3|2, \"SINGLE\")", .error = "agglom: Must be 3 or 4"},
        // LANCE with a beta outside -1.2..1 uses -0.15.
        {.script = "a = agglom(1|3|2, \"lance\", 2, 5)\nb = agglom(1|3|2, \"LANCE\", 2)\na.g[1, 1] "
                   "== b.g[1, 1]",
         .output = Scalar("_tmp", 1)},
    });
}

TEST(ClusterE2E, Tree) {
    RunCases({
        {.script = "t = tree(1|NaN|NaN, 0)\nt.points ~ t.index",
         .output = Shown("_tmp", {{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 2}, {kNaN, kNaN, 0}})},
        {.script = "t = tree(1|NaN|NaN, 0, \"CENTER\"|\"TRIANGLE\")\nt.points",
         .output = Shown("points", {{0, 0}, {0.5, 1}, {1, 0}, {kNaN, kNaN}})},
        {.script = "t = tree(1|NaN|NaN, 0, \"XAXIS\")\nt.points[2,]",
         .output = Shown("_tmp", {{1, 0}})},
        // The coding of agglom draws directly.
        {.script = "a = agglom(1|3|2, \"SINGLE\", 2)\nt = tree(a.g[,1], 0)\nrows(t.points)",
         .output = Scalar("rows", 10)},
        {.script = "tree(1|NaN|NaN, 0, \"GREATER\")", .error = "rows(t)<1"},
        {.script = "tree(1|NaN, 0)", .error = "tree: end of tree expected"},
        {.script = "tree(1|NaN|NaN, 0, \"left\")", .error = "tree: unknown option"},
        {.script = "tree(1|NaN|NaN, 0, 3)", .error = "tree: in arg3 textmatrix expected"},
        {.script = "tree(1|NaN|NaN, \"a\")", .error = "tree: in arg2 number expected"},
        {.script = "tree(1)", .error = "tree: args must be 2 or 3"},
    });
}

TEST(ClusterE2E, Cartsplit) {
    RunCases({
        {.script = "c = cartsplit(1|2, 1|2, 1)\nc.vec~c.mean~c.ssr~c.nelem~c.endpoint\nc.val",
         .output = Shown("_tmp", {{1, 1.5, 0.5, 2, 3}, {kNaN, 1, 0, 1, 2}, {kNaN, 2, 0, 1, 3}}) +
                   "\r\r\nContents of val.split0\r\r\n\r\r\n[1,] \"1\"\r\n"
                   "\r\r\nContents of val.split1\r\r\n\r\r\n[1,] \"NaN\"\r\n"
                   "\r\r\nContents of val.split2\r\r\n\r\r\n[1,] \"NaN\"\r\n"},
        // Categorical: the categories with the lower mean response go left.
        {.script = "c = cartsplit(3|1|2|1, 9|0|1|0, 0)\nc.val.split0",
         .output = "\r\r\nContents of split0\r\r\n\r\r\n[1,] \"1,2\"\r\n[2,] \"3\"\r\n"},
        {.script = "c = cartsplit(1|2|3, 4|4|4, 1)\nc.endpoint", .output = Scalar("endpoint", 1)},
        // minsize above n/2: the root is a leaf; mindev 100 makes every node one.
        {.script = kOptions + "c = cartsplit(1|2|3, 1|2|3, 1, cuts(1, 2))\nrows(c.vec)",
         .output = Scalar("rows", 1)},
        {.script = kOptions + "c = cartsplit(1|2|3, 1|2|3, 1, dev(100))\nrows(c.vec)",
         .output = Scalar("rows", 1)},
        // A node of exactly mincut observations is still split: x = 1..4
        // splits between 2 and 3 (sums of squares 0.5 + 0.5 against 8.67 for
        // the other cuts), each pair then into single observations while
        // mincut allows; nelem in pre-order.
        {.script = kOptions + "c = cartsplit(1|2|3|4, 1|1|5|5, 1, cuts(4, 1))\nc.nelem",
         .output = Shown("nelem", {{4}, {2}, {2}})},
        {.script = kOptions + "c = cartsplit(1|2|3|4, 1|2|5|6, 1, cuts(2, 1))\nc.nelem",
         .output = Shown("nelem", {{4}, {2}, {1}, {1}, {2}, {1}, {1}})},
        {.script = kOptions + "c = cartsplit(1|2|3|4, 1|2|5|6, 1, cuts(3, 1))\nc.nelem",
         .output = Shown("nelem", {{4}, {2}, {2}})},
        {.script = kOptions + "c = cartsplit(1|2|3|4, 1|2|5|6, 1, cuts(5, 1))\nc.nelem",
         .output = Shown("nelem", {{4}})},
        {.script = kOptions + "cartsplit(1|2, 1|2, 1, cuts(0, 1))", .error = "cartsplit : n<1"},
        {.script = kOptions + "cartsplit(1|2, 1|2, 1, dev(-1))",
         .error = "cartsplit: split deviation < 0"},
        {.script = kOptions + "cartsplit(1|2, 1|2, 1, none())",
         .error = "cartsplit: optional parameter given, but not used"},
        {.script = kOptions + "cartsplit(1|2, 1|2, 1, cuts(1, \"a\"))",
         .error = "cartsplit: numeric argument for opt.minsize expected"},
        {.script = "cartsplit(\"a\", 1|2, 1)", .error = "cartsplit: 0. argument"},
        {.script = "cartsplit(1|2, 1|2|3, 1)", .error = "cartsplit : rows(x)<>rows(y)"},
        {.script = "cartsplit(1|2, 1|2, 1|1)",
         .error = "cartsplit : rows(t)<>1 and rows(t)<>cols(x)"},
        {.script = "cartsplit(1|2, 1|2)", .error = "cartsplit: Must be 3 or 4"},
    });
}

}  // namespace
