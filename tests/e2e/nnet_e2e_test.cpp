// Neural network, contour line and autoregressive series commands through the
// real engine. Expected values are worked by hand.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// A network of 2 inputs, 2 logistic hidden units and 1 logistic output
// (units 0 bias, 1-2 inputs, 3-4 hidden, 5 output), fully connected.
const std::string kNet =
    "param = 2|2|1|6|0|0|0.001\n"
    "nconn = 0|0|0|0|3|6|9\n"
    "conn = 0|1|2|0|1|2|0|3|4\n"
    "nnrsetnet(param, nconn, conn)\n"
    "xy = (0~0~0)|(0~1~1)|(1~0~1)|(1~1~1)\n"
    "nnrsettrain(4, xy, matrix(4))\n"
    "w0 = 0.1|-0.2|0.3|-0.1|0.2|0.1|0.05|0.3|-0.3\n";

TEST(NnetE2E, TrainedNetwork) {
    RunCases({
        // Training lowers the criterion; the results have their shapes.
        {.script = kNet +
                   "r = nnrdovm(9|200|0, w0)\ndim(r.nwts)\nt = nnrtest(4|1, xy[, 1:2], r.nwts)\n"
                   "dim(t.result)\ndim(t.hess)\nr.nval < 0.5\n"
                   "max(max(abs(t.hess - t.hess'), 1), 2)",
         .output = Scalar("dim", 9) + Scalar("dim", 4) + Column("dim", {9, 9}) + Scalar("_tmp", 1) +
                   Scalar("max", 0)},
        {.script = "nnrsetnet(1 ~ 2, 0, 0)", .error = "nnrsetnet: rows(param) <> 7"},
        {.script = "nnrsetnet(50|40|10|101|0|0|0, matrix(102)*0, 0)", .error = "Too many units"},
        {.script = "nnrsetnet(2|2|1|6|0|0|0, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3)",
         .error = "nnrsetnet: rows(conn) < nconn[units]"},
        {.script = "nnrsetnet(2|2|1|6|0|0|0, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|5|4)",
         .error = "nnrsetnet: connection source not below its target"},
        {.script = "nnrsetnet(1, 2)", .error = "xaNNrsetnet: Must be 3"},
        {.script = "nnrsetnet(1, 2, \"a\")", .error = "xxaNNrsetnet:  third argument"},
        {.script = kNet + "nnrdovm(8|200|0, w0[1:8])",
         .error = "nnrdovm: param[0] <> number of weights"},
        {.script = kNet + "nnrdovm(9|200|0, w0[1:8])", .error = "nnrdovm: rows(wts) <> param[0]"},
        {.script = kNet + "nnrtest(4|2, xy[, 1:2], w0)",
         .error = "nnrtest: param[1] <> number of outputs"},
        {.script = kNet + "nnrtest(3|1, xy[, 1:2], w0)", .error = "nnrtest: param[0] <> rows(xy)"},
        {.script = kNet + "nnrsetnet(3|2|1|7|0|0|0, 0|0|0|0|0|4|8|11, "
                          "0|1|2|3|0|1|2|3|0|4|5)\nnnrdovm(11|10|0, matrix(11))",
         .error = "nnrdovm: training set does not match network"},
        {.script = kNet + "nnrsettrain(5, xy, matrix(5))",
         .error = "nnrsettrain: xy holds fewer than ntr * (inputs + outputs) values"},
    });
}

TEST(NnetE2E, TableNetworks) {
    RunCases({
        {.script = "nninit((2~3~0.5)|(1~2~0.5), matrix(3, 2))", .output = Column("nninit", {2, 1})},
        {.script = "nninit((2~3~0.5)|(3~2~0.5), matrix(3, 2))", .error = "No feed forward network"},
        // out = 2 * logistic(x1 + x2): 1 at (0, 0); 2 / (1 + e^-3) at (1, 2).
        {.script = "w = (1~3~1)|(2~3~1)|(3~4~2)\nu = (-1~0)|(-1~0)|(0~2)|(1~0)\nnnfunc(w, u, "
                   "(0~0)|(1~2))",
         .output = Column("nnfunc", {1, 1.9051482536448665})},
        {.script = "w = (1~3~1)|(2~3~1)|(3~4~2)\nu = (-1~0)|(-1~0)|(0~2)|(0~0)\nnnfunc(w, u, "
                   "(0~0)|(1~2))",
         .error = "nnfunc : No output units found"},
        {.script = "w = (1~3~1)|(2~9~1)|(3~4~2)\nu = (-1~0)|(-1~0)|(0~2)|(1~0)\nnnfunc(w, u, "
                   "(0~0)|(1~2))",
         .error = "nnfunc : unit number out of range"},
        {.script = "w = (1~3~1)|(2~3~1)|(3~4~2)\nu = (-1~0)|(-1~0)|(0~2)|(1~0)\nnnfunc(w, u, 0|1)",
         .error = "nnfunc : Number of input units > cols(x)"},
        {.script = "nnfunc(1, 2)", .error = "xaNNfunc: Must = 3"},
        // Placement: "ver" has rows(d) + 1 rows, "xvd" p's shape, every
        // column centred on its midrange.
        {.script =
             "v = nnvisu((1~2~3)|(1~3~4)|(2~3~5), (0~0)|(1~0)|(0~1))\ndim(v.xvd)\nrows(v.ver)\n"
             "abs(max(v.xvd) + min(v.xvd)) < 1e-12",
         .output = Column("dim", {3, 2}) + Scalar("rows", 4) + Shown("_tmp", {{1, 1}})},
        // The point numbers may reach rows(p), even with fewer pairs.
        {.script = "v = nnvisu(1~3~1, (0~0)|(1~0)|(0~1))\nrows(v.ver)",
         .output = Scalar("rows", 2)},
        {.script = "nnvisu(1~4~1, (0~0)|(1~0)|(0~1))",
         .error = "nnvisu : distance index out of range"},
        {.script = "nnvisu(0~1~1, (0~0)|(1~0)|(0~1))",
         .error = "nnvisu : distance index out of range"},
    });
}

TEST(NnetE2E, ContoursAndSeries) {
    const std::string grid = "g = (0~0~0)|(0~1~1)|(1~0~1)|(1~1~2)\n";
    RunCases({
        {.script = grid + "c = contour2(g, 0.5)\nc.retp\nc.retl",
         .output = Shown("retp", {{0.25, 0.25}, {0.5, 0}, {0, 0.5}, {0.25, 0.25}}) +
                   Shown("retl", {{1, 2}, {3, 4}})},
        {.script = "c = contour2((0~0~0)|(0~1~0)|(1~0~1)|(1~1~1), 0.25)\nc.retp\nc.retl",
         .output =
             Shown("retp",
                   {{0.25, 0.25}, {0.25, 0}, {0.25, 1}, {0.25, 0.75}, {0.25, 0.75}, {0.25, 0.25}}) +
             Shown("retl", {{1, 2}, {3, 4}, {5, 6}})},
        // At level 1 the line runs through the centre: four segments.
        {.script = grid + "c = contour2(g, 1)\nrows(c.retp)", .output = Scalar("rows", 8)},
        {.script = grid + "contour2(g, 5)",
         .error = "Try to create a contour line with no entries"},
        {.script = grid + "contour2(g, 1 ~ 2)", .error = "contour2 : cut scalar expected"},
        // The first x value leads 3 of 10 rows.
        {.script = "contour2((0|0|0|1|1|1|2|2|2|3) ~ matrix(10, 2), 1)",
         .error = "contour2 : rows(x)<> #xgrid * #ygrid"},
        {.script = "contour2((0~0~0)|(0~1~1)|(1~0~1), 1)", .error = "contour2 : rows(x)<4"},
        {.script = grid + "contour2(g[, 1:2], 1)", .error = "contour2 : cols(x)<>3"},
        {.script = "contour2(1)", .error = "xaContour2: Must be 2"},
        // f = x + y + z on the 2 x 2 x 2 cube at 1.5: every traced point lies
        // on the plane x + y + z = 1.5.
        {.script = "x = (0|0|0|0|1|1|1|1)\ny = (0|0|1|1|0|0|1|1)\nz = (0|1|0|1|0|1|0|1)\n"
                   "c = contour3(x ~ y ~ z ~ (x + y + z), 1.5)\ncols(c.retp)\n"
                   "max(abs(c.retp[, 1] + c.retp[, 2] + c.retp[, 3] - 1.5)) < 1e-12",
         .output = Scalar("cols", 3) + Scalar("_tmp", 1)},
        {.script = "contour3(matrix(8, 3), 1)", .error = "contour3 : cols(x)<>4"},
        // Series: x = 0, s = 1, a = 0.5 halves at every step.
        {.script = "genar(matrix(5) * 0, 1, 0.5)",
         .output = Column("genar", {1, 0.5, 0.25, 0.125, 0.0625})},
        // Two series share one start value and coefficient; p = 1, a = 1:
        // running sums of the innovations after the first row.
        {.script = "genar((1|2|3) ~ (4|5|6), 0, 1)",
         .output = Shown("genar", {{0, 0}, {2, 5}, {5, 11}})},
        {.script = "genar(matrix(5), 1|2, 0.5)",
         .error = "Error in Genar \nin CommandLine line: 1\nthe number of rows of alpha and "
                  "startval must be equal"},
        {.script = "genar(matrix(2), 1|2|3, 0.5|0.1|0.1)", .error = "order exceeds series length"},
        {.script = "genar(1, 2)", .error = "Genar: Must be 3"},
        {.script = "genar(1, \"a\", 3)", .error = "Genar: second argument"},
    });
}

}  // namespace
