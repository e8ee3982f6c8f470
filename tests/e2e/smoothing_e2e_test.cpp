// Smoothing and regression commands through the real engine: one table per
// command (sker, sknn, isoreg, rmed, l1line, lowess, locpol, locpoldis,
// spline).
//
// References: kernel sums worked by hand from the kernel formulas (for
// example sker(1:5, 2, "epa", 1) at 1: (0.75 + 0.5625) / (5 * 2) = 0.13125);
// running lines as least-squares lines through three points by hand;
// isotonic fits and running medians by hand; L1 lines of exact lines; R for
// lowess (lowess(..., f = 0.5, iter = 1, delta = 0)), for local polynomial
// fits (coef(lm(y ~ I(x - g) ..., weights = quartic)), for the natural
// interpolating spline (splinefun(..., method = "natural")) and for the
// least-squares line (coef(lm(y ~ x))). Unsorted input must give the sorted
// input's answer in the caller's order.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// Sums K((x_j - x_i) / h) times the weight over the rows of x and divides by n * h, or by n times
// the product of the bandwidths in two dimensions. The divisor is the row count, not the sum of
// the weights. The same expected columns recur for sorted, shuffled, built-in and procedure
// kernels, so a change to one path shows up as a difference from the others.
TEST(SmoothingE2E, Sker) {
    // Same formula as the built-in "epa". The last factor zeroes points outside |u| <= 1; without
    // it, 1 - u * u would turn negative there and pull the sums down.
    const std::string epa =
        "proc(y) = myepa(x)\n"
        "  y = 0.75 * (1 - x .* x) .* (abs(x) <= 1)\n"
        "endp\n";
    // Returns two columns for a one-column x. A kernel must give one value per row, so this
    // procedure serves the case that must be refused.
    const std::string wide =
        "proc(y) = twocols(x)\n"
        "  y = x ~ x\n"
        "endp\n";
    // Multiplies the quartic kernel values across the columns (dimension 2), which leaves one
    // product per row. That is the shape a kernel procedure has to return, and it makes the
    // results comparable with "qua".
    const std::string quartic2 =
        "proc(y) = k2(x)\n"
        "  y = prod(0.9375 * (1 - x .* x) .* (1 - x .* x) .* (abs(x) <= 1), 2)\n"
        "endp\n";
    // Four points in two dimensions. For row 1 with h = 0.6 ~ 0.8, row 3 is too far in the first
    // column (0.8 / 0.6 > 1) and row 4 lies at |u| = 1 in the second, where the quartic is 0. So
    // rows 1 and 2 alone add to its sum: 0.457764 + 0.007761 = 0.465525, and with weights 1 and 2
    // it is 0.457764 + 2 * 0.007761 = 0.473286.
    const std::string data2 = "x = (0.1 ~ 1) | (0.5 ~ 0.3) | (0.9 ~ 0.7) | (0.2 ~ 0.2)\n";
    // For "uni" at point 3 with h = 2, all five points count: 5 * 0.5 / 10 = 0.25, and with
    // weights 1:5 it is 15 * 0.5 / 10 = 0.75. A point with no data in reach gives 0, not an error.
    // The kernel text must be the exact name of a procedure: a different case or a text holding a
    // statement is refused. NaN is refused like a zero bandwidth, which a plain h <= 0 test would
    // miss.
    RunCases({
        // Each point alone in its window: K(0) / (n h) = 0.75 / 5.
        {.script = "sker(1:5, 1, \"epa\", matrix(5))",
         .output = Column("sker", {0.15, 0.15, 0.15, 0.15, 0.15})},
        {.script = "sker(1:5, 2, \"epa\", matrix(5))",
         .output = Column("sker", {0.13125, 0.1875, 0.1875, 0.1875, 0.13125})},
        // Unsorted data: the same sums, in the caller's order.
        {.script = "sker(5|3|1|4|2, 2, \"epa\", matrix(5))",
         .output = Column("sker", {0.13125, 0.1875, 0.13125, 0.1875, 0.1875})},
        // A kernel procedure gives the built-in kernel's sums.
        {.script = epa + "sker(5|3|1|4|2, 2, \"myepa\", matrix(5))",
         .output = Column("sker", {0.13125, 0.1875, 0.13125, 0.1875, 0.1875})},
        // Estimation points and two weight columns; |u| = 1 is inside.
        {.script = "sker(1:5, 2, \"uni\", matrix(5) ~ (1:5), 3 | 1)",
         .output = Shown("sker", {{0.25, 0.75}, {0.15, 0.3}})},
        {.script = "sker(1:4, 1, \"uni\", matrix(4), 10)", .output = Column("sker", {0})},
        // Two dimensions, a product kernel procedure against "qua"; R:
        // q <- function(u) ifelse(abs(u) <= 1, 15/16 * (1 - u^2)^2, 0);
        // sum(q((x - x[i]) / 0.6) * q((z - z[i]) / 0.8) * w) / (4 * 0.6 * 0.8).
        {.script = quartic2 + data2 + "sker(x, 0.6 ~ 0.8, \"k2\", matrix(4) ~ (1:4))",
         .output = Shown("sker", {{0.4655247, 0.4732857},
                                  {0.7945059, 2.15974},
                                  {0.5372365, 1.532237},
                                  {0.707272, 2.330071}})},
        {.script = data2 + "sker(x, 0.6 ~ 0.8, \"qua\", matrix(4) ~ (1:4))",
         .output = Shown("sker", {{0.4655247, 0.4732857},
                                  {0.7945059, 2.15974},
                                  {0.5372365, 1.532237},
                                  {0.707272, 2.330071}})},
        // Layers of x give layers of the result; h may not extend too.
        {.script = "x = reshape(1:15, 5|1|3)\ns = sker(x, 2, \"epa\", matrix(5))\ndim(s)\ns[,,3]",
         .output =
             Column("dim", {5, 1, 3}) + Column("_tmp", {0.13125, 0.1875, 0.1875, 0.1875, 0.13125})},
        {.script = "x = reshape(1:15, 5|1|3)\nsker(x, reshape(1|1|1, 1|1|3), \"epa\", matrix(5))",
         .error = "sker: layer(bandwidth)<>1"},
        // Errors.
        {.script = "sker(1:5, 1, \"epa\")", .error = "xaSker: Must be 4 or 5"},
        {.script = "sker(1:5, 1, 3, matrix(5))", .error = "xaSker: third argument"},
        {.script = "sker(1:5, 1, \"Epa\", matrix(5))",
         .error = "xaSker: kernel (3. argument) is no procedure"},
        {.script = "sker(1:5, 1, \"a = 1 ; epa\", matrix(5))",
         .error = "xaSker: kernel (3. argument) is no procedure"},
        {.script = wide + "sker(1:5, 1, \"twocols\", matrix(5))",
         .error = "sker : layer(kern) is wrong"},
        {.script = "sker(1:5, 0, \"epa\", matrix(5))", .error = "sker : bandwidth must be > 0"},
        {.script = "sker(1:5, NaN, \"epa\", matrix(5))", .error = "sker : bandwidth must be > 0"},
        {.script = "sker(1:5, 1 ~ 1, \"epa\", matrix(5))",
         .error = "sker : cols(x)<>cols(bandwidth)"},
        {.script = "sker(1:5, 1, \"epa\", matrix(4))", .error = "sker : rows(weight)<>rows(x)"},
        {.script = "sker(1:5, 1 | 2, \"epa\", matrix(5))",
         .error = "sker : rows(bandwidth) not conformable"},
        {.script = "sker(1:5, 1, \"epa\", matrix(5), 1 ~ 2)",
         .error = "sker : cols(x)<>cols(xest)"},
    });
}

// Fits a least-squares line in a window of k neighbouring points and evaluates it at the point
// itself. At both ends the nearest full window is reused: the line through the first three points
// has mean 14/3 at x = 2 and slope 4, so it gives 14/3 - 4 = 2/3 at x = 1.
TEST(SmoothingE2E, Sknn) {
    // A fractional k is cut, so 1.9 acts as 1 and returns y unchanged. The out-of-range values 7
    // and -1 are odd, so that the range rule and not the rule for odd k is what refuses them.
    RunCases({
        // Lines through (1,1),(2,4),(3,9); (2,4),(3,9),(4,16); (3,9),(4,16),(5,25).
        {.script = "sknn(1:5, 1|4|9|16|25, 3)",
         .output = Column("sknn", {2.0 / 3, 14.0 / 3, 29.0 / 3, 50.0 / 3, 74.0 / 3})},
        {.script = "sknn(1:5, 1|4|9|16|25, 1.9)", .output = Column("sknn", {1, 4, 9, 16, 25})},
        {.script = "sknn(1:5, 1|4|9|16|25, 2)", .error = "sknn: odd k expected"},
        {.script = "sknn(1:5, 1|4|9|16|25, 7)", .error = "sknn: k > rows(x)"},
        {.script = "sknn(1:5, 1|4|9|16|25, -1)", .error = "sknn: k < 1"},
        {.script = "sknn(1:5, 1|4|9|16|25, 1|3)", .error = "sknn: k is not scalar"},
        {.script = "sknn(1:5, 1:4, 3)", .error = "sknn: rows(x)<>rows(y)"},
        {.script = "sknn(1:5 ~ 1:5, 1:5, 3)", .error = "sknn: layer_i(x)<>1"},
        {.script = "sknn(1:5, 1:5 ~ 1:5, 3)", .error = "sknn: layer_i(y)<>1"},
        {.script = "sknn(1:5, 1:5)", .error = "xaSknn: Must be 3"},
        {.script = "sknn(1:5, \"a\", 3)", .error = "xaSknn: second argument"},
    });
}

// Neighbours that fall out of order are replaced by their mean until the column no longer
// decreases: 3, 2 becomes 2.5, 2.5.
TEST(SmoothingE2E, Isoreg) {
    // Columns are fitted separately. In the first column 3, 1, 2 pools to 2, 2 and the final 2
    // already fits; in the second, 1, 2, 0 pools its last two values to 1, 1. Equal neighbours
    // such as 2, 2 are in order and stay as they are.
    RunCases({
        {.script = "isoreg(1|3|2|4)", .output = Column("isoreg", {1, 2.5, 2.5, 4})},
        {.script = "isoreg((3 ~ 1) | (1 ~ 2) | (2 ~ 0))",
         .output = Shown("isoreg", {{2, 1}, {2, 1}, {2, 1}})},
        {.script = "isoreg(1|2|2|5)", .output = Column("isoreg", {1, 2, 2, 5})},
        {.script = "isoreg()", .error = "xaIsoReg: Must = 1"},
        {.script = "isoreg(\"a\")", .error = "xaIsoReg: first argument"},
    });
}

// Takes the median of k neighbouring values in row order. The ends repeat the median of the
// nearest full window, so 1, 5, 2 gives 2 for both row 1 and row 2.
TEST(SmoothingE2E, Rmed) {
    // The start value -100 is there to tell the end rule apart from copying the data: row 1 must
    // become 1, the median of -100, 1, 2. k is one row with an entry per column of x, hence the
    // separate errors for 1|3 and 1~1. A k of 2.7 is not rounded up to 3, and NaN in x is refused
    // even when k = 1 would need no ordering.
    RunCases({
        {.script = "rmed(1|5|2|8|3, 3)", .output = Column("rmed", {2, 2, 5, 3, 3})},
        {.script = "rmed(-100|1|2|3|4, 3)", .output = Column("rmed", {1, 1, 2, 3, 3})},
        {.script = "rmed(1|5|2|8|3, 1)", .output = Column("rmed", {1, 5, 2, 8, 3})},
        // One window per column.
        {.script = "rmed((1~5)|(5~1)|(2~3)|(8~2)|(3~4), 1~3)",
         .output = Shown("rmed", {{1, 3}, {5, 3}, {2, 2}, {8, 3}, {3, 3}})},
        {.script = "rmed(1|5|2|8|3, 2.7)", .error = "rmed: k has to be an positive odd number"},
        {.script = "rmed(1|5|2|8|3, 0)", .error = "rmed: k has to be an positive odd number"},
        {.script = "rmed(1|2|3, 5)", .error = "rmed: k > rows(x)"},
        {.script = "rmed(1|NaN|3, 1)", .error = "rmed: NaN in x"},
        {.script = "rmed(1|2|3, 1|3)", .error = "rmed: rows(k)<>1"},
        {.script = "rmed(1|2|3, 1~1)", .error = "rmed: layer(x)<>layer(k)"},
        {.script = "rmed(1|2|3)", .error = "xaRmed: Must = 2"},
    });
}

// The result holds the intercept in row 1 and the slope in row 2, with one column per column of y.
TEST(SmoothingE2E, L1line) {
    // The data lie exactly on lines, so the smallest sum of absolute residuals is 0 and the answer
    // is unique. For (1, 2) and (3, 8) the slope is 6 / 2 = 3 and the intercept 2 - 3 = -1.
    RunCases({
        {.script = "x = 1:10\nl1line(x, 2 * x + 1)", .output = Column("l1line", {1, 2})},
        {.script = "l1line(1|3, 2|8)", .output = Column("l1line", {-1, 3})},
        {.script = "x = 1:6\nl1line(x, (2 * x + 1) ~ (5 - x))",
         .output = Shown("l1line", {{1, 5}, {2, -1}})},
        {.script = "l1line(1:3, 1:4)", .error = "l1line: rows(x)<>rows(y)"},
        {.script = "l1line(1:3)", .error = "xaL1line: Must = 2"},
    });
}

// Checks the fit against R to many digits, then the default span, the order of the result and the
// refusals. The fitted values are not symmetric, so a result returned in the wrong order cannot
// pass by chance.
TEST(SmoothingE2E, Lowess) {
    // R: lowess(1:10, c(1,3,2,5,4,6,8,7,9,10), f = 0.5, iter = 1, delta = 0)$y
    const std::vector<double> r = {
        1.28363637199230, 2.17152727881217, 3.15728672721625, 3.84355298014309, 4.86058075811581,
        6.00000000000000, 7.13057827148505, 7.86903147077046, 8.83783671634687, 9.95074922374188};
    // Expected result when the caller passes the same points from last to first.
    const std::vector<double> reversed(r.rbegin(), r.rend());
    // Ends with a newline because it is put in front of the command in the script text.
    const std::string y = "y = 1|3|2|5|4|6|8|7|9|10\n";
    // The call without a span must equal the call with 0.5, which pins the default. 11 - (1:10)
    // runs from 10 down to 1 and serves both as x and as the row index into y, so the pairs stay
    // together. A single point has no line to fit and returns its own y.
    RunCases({
        {.script = y + "lowess(1:10, y)", .output = Column("lowess", r)},
        {.script = y + "lowess(1:10, y, 0.5)", .output = Column("lowess", r)},
        // Unsorted x: sorted inside, the fit comes back in the caller's order.
        {.script = y + "lowess(11 - (1:10), y[11 - (1:10)])", .output = Column("lowess", reversed)},
        {.script = "lowess(4, 7)", .output = Column("lowess", {7})},
        {.script = "lowess(1:3, 1:4)", .error = "lowess: rows(x)<>rows(y)"},
        {.script = "lowess(1:3, 1:3, 0.5 | 0.5)", .error = "lowess: rows(f)<>1"},
        {.script = "lowess(1|NaN|3, 1:3)", .error = "lowess: NaN in x"},
        {.script = "lowess(1:3, 1:3, NaN)", .error = "lowess: span is NaN"},
        {.script = "lowess(1:3)", .error = "xaLowess: Must = 2 or 3"},
    });
}

// The rows of the result follow g as given, not sorted. The columns are the coefficients of the
// powers of x - g, so the first is the fitted value at g and the second the slope there.
TEST(SmoothingE2E, Locpol) {
    // R: x, y below; g = 2.5, 0.5, 1.5 (unsorted); h = 1.2; quartic weights.
    const std::string data =
        "x = 0.3|1.2|0.7|2.5|1.9|3.1|2.2|0.1|1.5|2.8\n"
        "y = 0.2|1.1|0.5|0.4|1.0|-0.1|0.9|0.15|1.2|0.2\n"
        "g = 2.5|0.5|1.5\n";
    // The fifth argument picks the degree: 0 gives two columns, 1 adds the quadratic one, and 1.9
    // is cut to 1. Without its sixth argument locpoldis must return the same numbers as locpol,
    // under the title "loch". That argument needs as many rows as x, so 1:3 fails against ten
    // rows.
    RunCases({
        {.script = data + "locpol(x, g, y, 1.2, 0)",
         .output = Shown("locpol", {{0.47695226775219424, -0.94937268792953977},
                                    {0.40595144325481675, 0.83196729725761198},
                                    {1.0089871577331422, 0.01236603229078369}})},
        {.script = data + "locpol(x, g, y, 1.2, 1.9)",
         .output =
             Shown("locpol", {{0.50146261771362755, -0.96735850615538288, -0.15099245796825228},
                              {0.35606457596097996, 0.71397711973073497, 0.33375014688963223},
                              {1.1811320630057769, 0.10055704998797725, -0.8757917130014975}})},
        {.script = data + "locpoldis(x, g, y, 1.2, 1)",
         .output = Shown("loch", {{0.50146261771362755, -0.96735850615538288, -0.15099245796825228},
                                  {0.35606457596097996, 0.71397711973073497, 0.33375014688963223},
                                  {1.1811320630057769, 0.10055704998797725, -0.8757917130014975}})},
        {.script = data + "dim(locpoldis(x, g, y, 1.2, 0, x .* x))",
         .output = Column("dim", {3, 2})},
        {.script = data + "locpol(x, g, y, 1.2, 2)", .error = "local linear=0, quadratic=1"},
        {.script = data + "locpol(x, g, y, 1.2, -1)", .error = "local linear=0, quadratic=1"},
        {.script = data + "locpol(x, g, y, 0, 0)", .error = "h must be > 0"},
        {.script = data + "locpol(x, g, y[1:9], 1.2, 0)", .error = "x and y are not conformable!"},
        {.script = data + "locpol(x, g, y, 1.2|1, 0)", .error = "x and h are not conformable!"},
        {.script = data + "locpoldis(x, g, y, 1.2, 0, 1:3)",
         .error = "xd and x are not conformable!"},
        {.script = data + "locpol(x, g, y, 1.2)", .error = "xaLocPol: Must = 5"},
        {.script = data + "locpol(x, g, y, \"h\", 0)", .error = "xaLocPol: forth argument"},
        {.script = data + "locpoldis(x, g, y, 1.2)", .error = "xaLocH: Must be 5 or 6"},
        {.script = data + "locpoldis(x, g, y, 1.2, \"p\")", .error = "xaLocH: fifth argument"},
    });
}

// Covers both limits of the smoothing parameter: 0 must pass through the data, and a very large
// value must flatten the curve to the least-squares line.
TEST(SmoothingE2E, Spline) {
    // R: splinefun(c(0,1,2.5,3,4.5,6), c(1,0,2,1.5,-1,0.5), method = "natural")
    //    at 0.5, 1.7, 2.75, 4, 5.9; coef(lm(y ~ x)) = 1.0547945205479456, -0.13698630136986306.
    const std::string data = "x = 0|1|2.5|3|4.5|6\ny = 1|0|2|1.5|-1|0.5\n";
    // Values in the order of the sorted points 0.5, 1.7, 2.75, 4, 5.9; the unsorted case below
    // picks them by position.
    const std::vector<double> nat = {0.23291233283803869, 0.99407011171647108, 1.8506376919266962,
                                     -0.42020252049969731, 0.32411292719167961};
    // Limit for a huge alpha, computed at the data's own x values. At x = 6 it is 1.05479 -
    // 0.136986 * 6 = 0.23288, far from the data value 0.5, so it cannot be mistaken for
    // interpolation.
    std::vector<double> line;
    for (double v : {0.0, 1.0, 2.5, 3.0, 4.5, 6.0})
        line.push_back(1.0547945205479456 - 0.13698630136986306 * v);
    // x and y are shuffled by the same index, which keeps the pairs, while the points get an order
    // of their own. Without points the result has one row per row of x; just the row count is
    // checked there. 1|1|2|3 has four rows but three distinct values, one too few. Weights must be
    // strictly positive, so a single 0 is refused.
    RunCases({
        {.script = data + "spline(x, y, 0.5|1.7|2.75|4|5.9, 0)", .output = Column("spline", nat)},
        {.script = data + "spline(x, y, x, 0)",
         .output = Column("spline", {1, 0, 2, 1.5, -1, 0.5})},
        // Unsorted data and points.
        {.script = data + "spline(x[6|2|4|1|5|3], y[6|2|4|1|5|3], 5.9|0.5|4|1.7|2.75, 0)",
         .output = Column("spline", {nat[4], nat[0], nat[3], nat[1], nat[2]})},
        {.script = data + "spline(x, y, x, 1e9)", .output = Column("spline", line)},
        {.script = data + "rows(spline(x, y))", .output = zble2e::Scalar("rows", 6)},
        {.script = "spline(1|1|2|3, 1|2|3|4)",
         .error = "spline: number of distinct points of x must be > 3"},
        {.script = data + "spline(x, y[1:5])", .error = "spline: rows(y) <> rows(x)"},
        {.script = data + "spline(x, y, x, NaN)", .error = "spline: alpha is NaN"},
        {.script = data + "spline(x, y, x, 1, 1|1|1|0|1|1)",
         .error = "spline: weights must be > 0"},
        {.script = data + "spline(x, y, x, 1, 1|1|1)", .error = "spline: rows(w) <> rows(x)"},
        {.script = "spline(1|NaN|3|4|5, 1:5)", .error = "spline: x or y holds NaN"},
        {.script = "spline(1)", .error = "spline: Must = 2,3,4 or 5"},
        {.script = "spline(\"a\", \"b\")", .error = "spline: second argument"},
    });
}

}  // namespace
