// Linear-algebra commands through the real engine: inv, det, ludecomp,
// eigsm, svd, eiggn, chold, qr and qrmat.
//
// Identities are checked in the script and printed as 0/1 (the largest
// squared difference against a bound); exact values are closed forms or
// values computed with R, quoted beside them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// "ok" printed as 1: the largest squared difference of a and b below tol².
std::string Same(const std::string& a, const std::string& b, const std::string& tol2 = "1e-20") {
    return "ok = max(max(max(((" + a + ") - (" + b + ")) .* ((" + a + ") - (" + b +
           ")), 1), 2), 3) < " + tol2 + "\nok\n";
}

const std::string kOk = Scalar("ok", 1);

// Hilbert matrices of order 3 and 6, a general 3 x 3 matrix, a symmetric one,
// and two layers of 3 x 3 (the second the first plus 2 I).
const std::string kMatrices =
    "i3 = 1:3\nh3 = 1 / (i3 + i3' - 1)\n"
    "i6 = 1:6\nh6 = 1 / (i6 + i6' - 1)\n"
    "a = (1|4|7) ~ (2|5|8) ~ (3|6|10)\n"
    "s = (4|1|2) ~ (1|3|0) ~ (2|0|5)\n"
    "id3 = diag(1|1|1)\n"
    "lay = reshape(reshape(a, 9) | reshape(a + 2 * id3, 9), 3|3|2)\n";

TEST(LinalgE2E, Inverse) {
    const double nan = std::nan("");
    RunCases({
        {.script = "inv((2|0) ~ (0|4))", .output = Shown("invers", {{0.5, 0}, {0, 0.25}})},
        {.script = "inv(4)", .output = Scalar("invers", 0.25)},
        // R: solve(matrix(c(1,2,3, 4,5,6, 7,8,10), 3, byrow=TRUE)), transposed here
        {.script = kMatrices + Same("inv(a)", "((-2|-2|3) ~ (-4|11|-6) ~ (3|-6|3)) / 3"),
         .output = kOk},
        {.script = kMatrices + Same("a * inv(a)", "id3") + Same("inv(a) * a", "id3"),
         .output = kOk + kOk},
        // Hilbert 6 (condition about 1.5e7): A inv(A) = I to 1e-8.
        {.script = kMatrices + Same("h6 * inv(h6)", "diag(matrix(6))", "1e-16"), .output = kOk},
        // Layer by layer.
        {.script = kMatrices + "b = inv(lay)\n" + Same("b[,,1]", "inv(a)") +
                   Same("b[,,2]", "inv(a + 2 * id3)") + "dim(b)\n",
         .output = kOk + kOk + Column("dim", {3, 3, 2})},
        // Singular and non-square layers are NaN, without an error.
        {.script = "inv((1|2) ~ (2|4))", .output = Shown("invers", {{nan, nan}, {nan, nan}})},
        {.script = "inv(matrix(2, 3))",
         .output = Shown("invers", {{nan, nan, nan}, {nan, nan, nan}})},
        {.script = "inv(1, 2)",
         .error = "Wrong number of arguments \nin CommandLine line: 1\ninv: Must be 1"},
        {.script = "inv(\"a\")", .error = "Must be numeric \nin CommandLine line: 1\ninv:"},
    });
}

TEST(LinalgE2E, Determinant) {
    RunCases({
        {.script = "det((2|0) ~ (0|4))", .output = Scalar("det", 8)},
        {.script = "det((0|1) ~ (1|0))", .output = Scalar("det", -1)},
        {.script = "det((1|0) ~ (2|0))", .output = Scalar("det", 0)},
        {.script = "det((1|2) ~ (2|4))", .output = Scalar("det", 0)},
        {.script = "det(matrix(2, 3))", .output = Scalar("det", std::nan(""))},
        {.script = "det(5)", .output = Scalar("det", 5)},
        // det(H3) = 1/2160; det(a) = -3 (R: det()).
        {.script = kMatrices + "ok = (det(h3) * 2160 - 1) ^ 2 < 1e-24\nok\n" +
                   Same("det(a)", "-3", "1e-26"),
         .output = kOk + kOk},
        // One value per layer, as a column: 2 x 2 x 3 gives 3 x 1, 3 x 3 x 2 x 2 gives 4 x 1.
        {.script = "det(reshape(1:12, 2|2|3))", .output = Column("det", {-2, -2, -2})},
        {.script = "dim(det(reshape(1:36, 3|3|2|2)))", .output = Column("dim", {4})},
        {.script = kMatrices + Same("det(lay)", "det(a) | det(a + 2 * id3)", "1e-24"),
         .output = kOk},
        {.script = "det()", .error = "xaDet: Must be 1"},
        {.script = "det(\"a\")",
         .error = "Must be numeric \nin CommandLine line: 1\nxaDet:  first argument"},
    });
}

TEST(LinalgE2E, LuDecomposition) {
    const double nan = std::nan("");
    RunCases({
        {.script = "l = ludecomp((0|1) ~ (1|0))\nl",
         .output = Shown("l.l", {{1, 0}, {0, 1}}) + Shown("l.u", {{1, 0}, {0, 1}}) +
                   Column("l.index", {2, 1})},
        // Rows of l·u picked by index give back the matrix, layer by layer.
        {.script = kMatrices + "l = ludecomp(a)\n" + Same("(l.l * l.u)[l.index,]", "a") +
                   "l = ludecomp(h6)\n" + Same("(l.l * l.u)[l.index,]", "h6") +
                   "l = ludecomp(lay)\ndim(l.index)\n" +
                   Same("(l.l[,,2] * l.u[,,2])[l.index[,,2],]", "a + 2 * id3"),
         .output = kOk + kOk + Column("dim", {3, 1, 2}) + kOk},
        // L unit lower, U upper.
        {.script = kMatrices + "l = ludecomp(a)\n" +
                   Same("l.l .* (1:3 < (1:3)')", "matrix(3, 3) * 0") +
                   Same("l.u .* (1:3 > (1:3)')", "matrix(3, 3) * 0") + Same("l.l .* id3", "id3"),
         .output = kOk + kOk + kOk},
        // Not square, or singular: NaN everywhere, no error.
        {.script = "l = ludecomp(matrix(2, 3))\nl.l\nl.index",
         .output = Shown("l", {{nan, nan, nan}, {nan, nan, nan}}) + Column("index", {nan, nan})},
        {.script = "l = ludecomp((1|2) ~ (2|4))\nl.index", .output = Column("index", {nan, nan})},
        {.script = "ludecomp(1, 2)", .error = "xaLU: Must be 1"},
        {.script = "ludecomp(\"a\")", .error = "xaLU:  first argument"},
    });
}

TEST(LinalgE2E, SymmetricEigen) {
    RunCases({
        // Values 1 and 3 in the order of the diagonal, unit vectors as columns.
        {.script = "e = eigsm((2|1) ~ (1|2))\ne",
         .output = Column("e.values", {1, 3}) +
                   Shown("e.vectors", {{0.70710678, 0.70710678}, {-0.70710678, 0.70710678}})},
        // The lower triangle is never read.
        {.script = "e = eigsm((2|5) ~ (1|2))\ne.values", .output = Column("values", {1, 3})},
        {.script = "e = eigsm(-3.5)\ne",
         .output = Scalar("e.values", -3.5) + Scalar("e.vectors", 1)},
        // A V = V diag(values), V'V = I; R: eigen(s)$values sorted 6.669, 3.476, 1.855.
        {.script = kMatrices + "e = eigsm(s)\n" + Same("s * e.vectors", "e.vectors .* e.values'") +
                   Same("e.vectors' * e.vectors", "id3") + Same("sum(e.values)", "12") +
                   Same("max(e.values)", "6.6690790882822881") +
                   Same("min(e.values)", "1.8548973087995770"),
         .output = kOk + kOk + kOk + kOk + kOk},
        {.script = kMatrices + "e = eigsm(h6)\n" + Same("h6 * e.vectors", "e.vectors .* e.values'"),
         .output = kOk},
        // Layers: 3 x 3 x 2 gives vectors 3 x 3 x 2 and values 3 x 1 x 2.
        {.script = kMatrices +
                   "e = eigsm(reshape(reshape(s, 9) | reshape(s + id3, 9), "
                   "3|3|2))\ndim(e.vectors)\ndim(e.values)\n" +
                   Same("e.values[,,2] - e.values[,,1]", "1|1|1"),
         .output = Column("dim", {3, 3, 2}) + Column("dim", {3, 1, 2}) + kOk},
        {.script = "eigsm(matrix(2, 3))",
         .error = "Wrong dimension \nin CommandLine line: 1\nxaEigsm:  rows != cols"},
        {.script = "eigsm(1, 2)", .error = "xaEigsm: Must be 1"},
        {.script = "eigsm(\"a\")", .error = "xaEigsm:  first argument"},
    });
}

TEST(LinalgE2E, SingularValues) {
    RunCases({
        // R: svd(matrix(c(1,2, 3,4, 5,6), 3, byrow=TRUE))$d = 9.5255181, 0.5143006
        {.script = "x = (1|3|5) ~ (2|4|6)\ns = svd(x)\ndim(s.u)\ndim(s.l)\ndim(s.v)\n" +
                   Same("(s.u .* s.l') * s.v'", "x") + Same("s.u' * s.u", "diag(1|1)") +
                   Same("s.v' * s.v", "diag(1|1)") + Same("max(s.l)", "9.52551809156510743") +
                   Same("min(s.l)", "0.51430058065864426"),
         .output = Column("dim", {3, 2}) + Column("dim", {2}) + Column("dim", {2, 2}) + kOk + kOk +
                   kOk + kOk + kOk},
        {.script = "i6 = 1:6\nh6 = 1 / (i6 + i6' - 1)\ns = svd(h6)\n" +
                   Same("(s.u .* s.l') * s.v'", "h6"),
         .output = kOk},
        {.script = "s = svd(matrix(3, 2) * 0)\ns.l", .output = Column("l", {0, 0})},
        // The default value is u.
        {.script = "s = svd((1|3|5) ~ (2|4|6))\n" + Same("s + 0", "s.u"), .output = kOk},
        {.script = "svd(matrix(2, 3))",
         .error = "Dimensions are not conformable \nin CommandLine line: 1\n"
                  "svd : rows(x) > cols(x) or cols(x)/rows(x) less than 1"},
        {.script = "svd(matrix(3, 2, 2))", .error = "svd : layer(x) larger than 1"},
        {.script = "svd(1, 2)", .error = "svd: Must be 1"},
        {.script = "svd(\"a\")", .error = "svd: in arg1 numeric matrix expected"},
    });
}

TEST(LinalgE2E, GeneralEigen) {
    const std::string rot = "r = (0|1) ~ (-1|0)\n";
    RunCases({
        // Rotation: +i and -i; A v = lambda v in complex arithmetic.
        {.script = rot + "g = eiggn(r)\ng.values\n" +
                   Same("r * g.vectors.re",
                        "g.vectors.re .* g.values.re' - g.vectors.im .* g.values.im'") +
                   Same("r * g.vectors.im",
                        "g.vectors.re .* g.values.im' + g.vectors.im .* g.values.re'"),
         .output = Column("values.re", {0, 0}) + Column("values.im", {1, -1}) + kOk + kOk},
        // Upper triangular: values 1, 2 in order, vectors (1, 0) and (1, 1).
        {.script = "g = eiggn((1|0) ~ (1|2))\ng.vectors.re\ng.values.re",
         .output = Shown("re", {{1, 1}, {0, 1}}) + Column("re", {1, 2})},
        {.script = "g = eiggn(-2)\ng",
         .output = Scalar("g.values.re", -2) + Scalar("g.values.im", 0) +
                   Scalar("g.vectors.re", 1) + Scalar("g.vectors.im", 0)},
        // A general real matrix; R: eigen() values 8.5196, 5.4280 +- 2.2801i, 2.6244.
        {.script = "m = (4|1|0|2) ~ (-2|5|2|-1) ~ (1|-1|6|1) ~ (3|2|1|7)\ng = eiggn(m)\n" +
                   Same("m * g.vectors.re",
                        "g.vectors.re .* g.values.re' - g.vectors.im .* g.values.im'", "1e-18") +
                   Same("m * g.vectors.im",
                        "g.vectors.re .* g.values.im' + g.vectors.im .* g.values.re'", "1e-18") +
                   Same("max(g.values.re)", "8.5196230981808387") +
                   Same("max(g.values.im)", "2.280088110888717") + Same("sum(g.values.re)", "22"),
         .output = kOk + kOk + kOk + kOk + kOk},
        // A complex argument as an object with "re" and "im" (the vectors of a
        // real matrix, with a zero imaginary part), and as two arguments.
        {.script = "g = eiggn((1|0) ~ (1|2))\nv = g.vectors\nx = eiggn(v)\ny = eiggn(v.re)\nz = "
                   "eiggn(v.re, v.im)\n" +
                   Same("x.values.re", "y.values.re") + Same("x.vectors.re", "y.vectors.re") +
                   Same("z.vectors.re", "y.vectors.re") + Same("z.values.im", "0|0"),
         .output = kOk + kOk + kOk + kOk},
        // Objects made with list: "re" and "im"; "re" alone (no imaginary
        // part); an "im" that is not numeric.
        {.script = rot + "re = r\nim = r * 0\nz = list(re, im)\nx = eiggn(z)\ny = eiggn(r)\n" +
                   Same("x.values.im", "y.values.im") + Same("x.vectors.re", "y.vectors.re") +
                   "w = list(re)\nx = eiggn(w)\n" + Same("x.values.im", "y.values.im"),
         .output = kOk + kOk + kOk},
        {.script = rot + "re = r\nim = \"a\"\nz = list(re, im)\neiggn(z)",
         .error = "eiggn: in arg1 number matrix expected"},
        // Without "re" the object stands for its numeric value.
        {.script = "im = 1\nz = list(im)\neiggn(z)",
         .output = Scalar("eigwv.values.re", 1) + Scalar("eigwv.values.im", 0) +
                   Scalar("eigwv.vectors.re", 1) + Scalar("eigwv.vectors.im", 0)},
        // A complex matrix: (2 + i) I has the double value 2 + i.
        {.script = "g = eiggn(diag(2|2), diag(1|1))\ng.values",
         .output = Column("values.re", {2, 2}) + Column("values.im", {1, 1})},
        {.script = "eiggn(matrix(2, 3))",
         .error =
             "Dimensions are not conformable \nin CommandLine line: 1\neiggn : cols(x)<>rows(x)"},
        {.script = "eiggn(matrix(2, 2), matrix(3, 3))", .error = "eiggn : rows(x.re)<>rows(x.im)"},
        {.script = "eiggn(matrix(2, 2), matrix(2, 3))", .error = "eiggn : cols(x.im)<>rows(x.im)"},
        {.script = "eiggn(matrix(2, 2, 2))", .error = "eiggn : layer(x)<>1"},
        {.script = "eiggn(matrix(2, 2), matrix(2, 2, 2))", .error = "eiggn : layer(x.im)<>1"},
        {.script = "eiggn(1, 2, 3)",
         .error = "Wrong number of arguments \nin CommandLine line: 1\neiggn: args must be 1 or 2"},
        {.script = "eiggn(\"a\")", .error = "eiggn: in arg1 number matrix expected"},
        {.script = "eiggn(\"a\", 1)", .error = "eiggn: in arg1 number matrix expected"},
        {.script = "eiggn(1, \"a\")", .error = "eiggn: in arg2 number matrix expected"},
    });
}

TEST(LinalgE2E, QrDecomposition) {
    RunCases({
        // (3, 4)': qrx (-5, 0.8)', qraux 1.6, jpvt 1; q rows (-0.6, -0.8), (-0.8, 0.6); r (-5, 0)'.
        {.script = "q = qr(3|4)\nq\nm = qrmat(q)\nm\nm.q * m.r",
         .output = Column("q.qrx", {-5, 0.8}) + Scalar("q.qraux", 1.6) + Scalar("q.jpvt", 1) +
                   Shown("m.q", {{-0.6, -0.8}, {-0.8, 0.6}}) + Column("m.r", {-5, 0}) +
                   Column("_tmp", {3, 4})},
        // Q R = x, Q orthogonal, the same from the two matrices apart.
        {.script = "i3 = 1:3\nx = (1 / (i3 + i3' - 1)) | (1~2~3)\nq = qr(x)\nm = qrmat(q)\n" +
                   Same("m.q * m.r", "x") + Same("m.q' * m.q", "diag(1|1|1|1)") +
                   "n = qrmat(q.qrx, q.qraux)\n" + Same("n.q", "m.q") + Same("n.r", "m.r"),
         .output = kOk + kOk + kOk + kOk},
        // Pivoting: column norms 1, 3, 2 with free codes give the order 2, 3, 1;
        // jpvt holds the position each column took.
        {.script = "x = (1|0|0) ~ (0|3|0) ~ (0|0|2)\nq = qr(x, 0|0|0)\nq.jpvt\nm = qrmat(q)\n" +
                   Same("m.q * m.r", "x[, 2|3|1]"),
         .output = Column("jpvt", {3, 1, 2}) + kOk},
        // Codes between -1 and 1 truncate to 0 (free); a final column goes
        // last, an initial one first.
        {.script = "x = (1|0|0) ~ (0|3|0) ~ (0|0|2)\nq = qr(x, 0.7|-0.5|0)\nq.jpvt\nq = qr(x, "
                   "0|-1|0)\nq.jpvt",
         .output = Column("jpvt", {3, 1, 2}) + Column("jpvt", {2, 3, 1})},
        {.script = "x = (1|0|0) ~ (0|3|0) ~ (0|0|2)\nq = qr(x, 0|0|1)\nq.jpvt",
         .output = Column("jpvt", {3, 2, 1})},
        {.script = "x = (1|0|0) ~ (0|3|0) ~ (0|0|2)\nq = qr(x, 0|0|-1)\nq.jpvt",
         .output = Column("jpvt", {2, 1, 3})},
        // A wide matrix: R is n x p.
        {.script =
             "x = (1|2) ~ (3|4) ~ (5|7)\nm = qrmat(qr(x))\ndim(m.r)\n" + Same("m.q * m.r", "x"),
         .output = Column("dim", {2, 3}) + kOk},
        {.script = "qr()", .error = "qr: Must = 1 or 2"},
        {.script = "qr(\"a\")", .error = "qr: first argument"},
        {.script = "qr(1, \"a\")", .error = "qr: second argument"},
        // Fewer pivot codes than columns: no result.
        {.script = "q = qr(matrix(2, 3), 0|0)",
         .error = "Range too large \nin CommandLine line: 1\nAccess refused"},
        {.script = "qrmat()", .error = "qrmat: Must 1 or 2"},
        {.script = "qrmat(\"a\", 1)", .error = "qrmat: first argument"},
        {.script = "qrmat(1, \"a\")", .error = "qrmat: second argument"},
        {.script = "qrmat(1)", .error = "qrmat: numeric argument for l.x expected"},
        {.script = "q = qr(3|4)\nqrmat(q.qrx)",
         .error = "qrmat: numeric argument for l.qraux expected"},
        // qraux shorter than min(rows, cols).
        {.script = "q = qr(matrix(3, 2))\nqrmat(q.qrx, 1)", .error = "qrmat: second argument"},
    });
}

TEST(LinalgE2E, BandCholesky) {
    // Tridiagonal: d0 = 4, u1 = 1/4, d1 = 5 - 1/4 = 4.75, u2 = 2/4.75, d2 = 6 - u2² d1.
    const std::string tri = "t = (4|1|0) ~ (1|5|2) ~ (0|2|6)\n";
    RunCases({
        {.script = tri + "c = chold(t, 2)\n" +
                   Same("c", "(4|0|0) ~ (0.25|4.75|0) ~ (0|2/4.75|6 - 4/4.75)", "1e-28"),
         .output = kOk},
        // U' D U = A for the full band (width 3, or wider: the same).
        {.script = tri + "c = chold(t, 3)\nu = c .* (1:3 < (1:3)') + diag(1|1|1)\n" +
                   Same("u' * (u .* (c .* diag(1|1|1) * (1|1|1)))", "t") +
                   Same("chold(t, 7)", "c", "1e-30"),
         .output = kOk + kOk},
        // Width 1: the diagonal alone; 1 x 1 unchanged; the lower triangle is not read.
        {.script = tri + "chold(t, 1)", .output = Shown("chol", {{4, 0, 0}, {0, 5, 0}, {0, 0, 6}})},
        {.script = "chold(7, 1)", .output = Scalar("chol", 7)},
        {.script = tri + Same("chold(t, 2)", "chold(t .* (1:3 <= (1:3)'), 2)", "1e-30"),
         .output = kOk},
        {.script = "chold(1)",
         .error = "Wrong number of arguments \nin CommandLine line: 1\nchol: Must be 2"},
        {.script = "chold(\"a\", 1)", .error = "chol: first argument"},
        {.script = "chold(1, \"a\")", .error = "chol: second argument"},
        {.script = "chold(matrix(2, 3), 1)", .error = "chol: first argument has to be quadratic"},
        {.script = "chold(1, 1|1)", .error = "chol: second argument has to be a scalar"},
        {.script = "chold(1, 0)",
         .error =
             "Wrong value \nin CommandLine line: 1\nchol: second argument has to be at least 1"},
    });
}

}  // namespace
