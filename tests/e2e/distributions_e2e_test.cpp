// Distribution commands (pdfn ... qff), the element-wise mathematical
// commands (abs ... tanh, sinref) and atan2 through the real engine.
//
// The printer shows five significant digits, so accuracy is checked inside
// the script: "abs(expr / r - 1) < tol" prints a column of ones when every
// element of expr lies within the relative tolerance of the reference column
// r. References are closed forms (computed in the script from elementary
// operations), identities between the laws, or values computed once with R
// (the expression is named beside each). Exact edge values (0, NaN, +-Inf)
// are checked in the printed output.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

std::string Literal(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// "(v1|v2|...)": a column.
std::string ColumnOf(const std::vector<double>& v) {
    std::string s = "(";
    for (std::size_t i = 0; i < v.size(); ++i) s.append(i ? "|" : "").append(Literal(v[i]));
    return s + ")";
}

std::string Ones(std::size_t n) {
    return Column("_tmp", std::vector<double>(n, 1.0));
}

// expr (a column of n elements) against the script expression ref, relative.
Case Rel(const std::string& setup, const std::string& expr, const std::string& ref, std::size_t n,
         double tol) {
    return {.script = setup + "r = " + ref + "\nabs((" + expr + ") / r - 1) < " + Literal(tol),
            .output = Ones(n)};
}
// expr against reference values, relative.
Case Rel(const std::string& setup, const std::string& expr, const std::vector<double>& ref,
         double tol) {
    return Rel(setup, expr, ColumnOf(ref), ref.size(), tol);
}
// expr against reference values, absolute.
Case Abs(const std::string& setup, const std::string& expr, const std::vector<double>& ref,
         double tol) {
    return {
        .script = setup + "r = " + ColumnOf(ref) + "\nabs((" + expr + ") - r) < " + Literal(tol),
        .output = Ones(ref.size())};
}

// ---- densities ------------------------------------------------------------------------

TEST(DistributionsE2E, Densities) {
    RunCases({
        // 1/sqrt(2 pi) at 0, R: dnorm(3) at +-3 (symmetric).
        Rel("x = 0|3|-3\n", "pdfn(x)",
            {0.3989422804014327, 0.0044318484119380075, 0.0044318484119380075}, 1e-14),
        // One degree of freedom: the Cauchy density 1/(pi (1 + x^2)).
        Rel("x = 0|2|-5|1e5\n", "pdft(x, 1)", "1 / (pi * (1 + x .* x))", 4, 1e-13),
        Rel("", "pdft(1.5, 4)", {0.12288}, 1e-13),  // R: dt(1.5, 4)
        // Two degrees of freedom: exp(-x/2)/2; R: dchisq(2, 3).
        Rel("x = 0.5|3|40\n", "pdfc(x, 2)", "exp(-x / 2) / 2", 3, 1e-13),
        Rel("", "pdfc(2, 3)", {0.20755374871029733}, 1e-13),
        // F(2, 2): 1/(1 + x)^2; R: df(1.5, 4, 9).
        Rel("x = 0.1|3|100\n", "pdff(x, 2, 2)", "1 / ((1 + x) .* (1 + x))", 3, 1e-13),
        Rel("", "pdff(1.5, 4, 9)", {0.26502360280095794}, 1e-13),
        // Beta(1, 1) is uniform; Beta(2, 5) at 0.3: 30 x (1 - x)^4 = 2.1609;
        // R: dbeta(0.01, 0.5, 0.5).
        Rel("", "pdfb(0.2|0.7, 1, 1)", {1, 1}, 1e-14),
        Rel("", "pdfb(0.3|0.01, 2|0.5, 5|0.5)", {2.1609, 3.1991347258556524}, 1e-13),
        // Outside the support and at the ends.
        {.script = "pdfn(Inf|-Inf|NaN)", .output = Column("pdfn", {0, 0, kNaN})},
        {.script = "pdfc(-1|0|NaN, 3)", .output = Column("pdfc", {0, 0, kNaN})},
        {.script = "pdff(0|-2, 3, 4)", .output = Column("pdff", {0, 0})},
        {.script = "pdfb(0|1|1.5|0.5, 2, 3|3|3|0)", .output = Column("pdfb", {0, 0, 0, 0})},
        // Degrees of freedom out of range or NaN: NaN, never a hang.
        {.script = "pdft(1|1|1, 0|-Inf|NaN)", .output = Column("pdft", {kNaN, kNaN, kNaN})},
        {.script = "pdfc(1|1, 0|NaN)", .output = Column("pdfc", {kNaN, kNaN})},
        {.script = "pdff(1|1, -1|3, 3|NaN)", .output = Column("pdff", {kNaN, kNaN})},
    });
}

// ---- distribution functions ------------------------------------------------------------

TEST(DistributionsE2E, DistributionFunctions) {
    RunCases({
        // R: pnorm(c(-9, -1, 1.96, 8, -37.5)): the lower tail keeps its relative precision.
        Rel("x = -9|-1|1.96|8|-37.5\n", "cdfn(x)",
            {1.1285884059538408e-19, 0.15865525393145705, 0.97500210485177963, 0.99999999999999933,
             4.6053530095819552e-308},
            1e-12),
        // Symmetry: cdfn(x) + cdfn(-x) = 1, cdft likewise.
        Abs("x = 0.3|2|7\n", "cdfn(x) + cdfn(-x)", {1, 1, 1}, 2e-16),
        Abs("x = 0.3|2|7\n", "cdft(x, 4) + cdft(-x, 4)", {1, 1, 1}, 2e-16),
        // One degree of freedom: 1/2 + atan(x)/pi; R: pt(c(-3, -1e5, 2, -50), c(5, 4, 10, 3)).
        Rel("x = -7|0.5|30\n", "cdft(x, 1)", "0.5 + atan(x) / pi", 3, 1e-13),
        Rel("", "cdft(-3|-1e5|2|-50, 5|4|10|3)",
            {0.015049623948731284, 2.9999999979999907e-20, 0.96330598261462974,
             8.8085760206359757e-06},
            1e-12),
        // Two degrees of freedom: 1 - exp(-x/2); R: pchisq(c(0.001, 3.5), c(5, 4)).
        Rel("x = 0.5|3|20\n", "cdfc(x, 2)", "1 - exp(-x / 2)", 3, 1e-13),
        Rel("", "cdfc(0.001|3.5, 5|4)", {1.6814877189706274e-09, 0.52212165551127598}, 1e-12),
        // Z^2 is chi-square with 1 df; T^2 is F(1, n); F(2, 2) is x/(1 + x).
        Rel("x = 0.5|1.5|3\n", "cdfc(x .* x, 1)", "cdfn(x) - cdfn(-x)", 3, 1e-13),
        Rel("x = 0.5|1.5|3\n", "cdff(x .* x, 1, 6)", "cdft(x, 6) - cdft(-x, 6)", 3, 1e-13),
        Rel("x = 0.1|3|100\n", "cdff(x, 2, 2)", "x / (1 + x)", 3, 1e-13),
        // R: pf(c(0.01, 1e-4), c(3, 10), c(7, 10)).
        Rel("", "cdff(0.01|1e-4, 3|10, 7|10)", {0.0015047529598882989, 1.2589504948268103e-18},
            1e-12),
        // Beta(1, 1) is uniform, Beta(a, 1) is x^a; R: pbeta(c(1e-5, 0.25), c(3, 2), c(0.7, 3)).
        Rel("x = 0.1|0.5|0.9\n", "cdfb(x, 1, 1)", "x", 3, 1e-14),
        Rel("x = 0.1|0.5|0.9\n", "cdfb(x, 3, 1)", "x .* x .* x", 3, 1e-14),
        Rel("", "cdfb(1e-5|0.25, 3|2, 0.7|3)", {5.3550120488126628e-16, 0.26171875000000006},
            1e-12),
        // Ends of the support and values outside it.
        {.script = "cdfn(-Inf|Inf|-1e200|1e200|NaN)", .output = Column("cdfn", {0, 1, 0, 1, kNaN})},
        {.script = "cdft(-Inf|Inf|0, 3)", .output = Column("cdft", {0, 1, 0.5})},
        {.script = "cdfc(0|-1|Inf, 3)", .output = Column("cdfc", {0, 0, 1})},
        {.script = "cdfc(-1|0|2, 0)", .output = Column("cdfc", {0, 0, kNaN})},
        {.script = "cdff(0|Inf, 2, 3)", .output = Column("cdff", {0, 1})},
        {.script = "cdfb(0|1|-0.1|1.5, 2, 3)", .output = Column("cdfb", {0, 1, kNaN, kNaN})},
        {.script = "cdfb(0.5|0.5|0.5, 0|2|NaN, 3|-1|3)",
         .output = Column("cdfb", {kNaN, kNaN, kNaN})},
        {.script = "cdft(1|1, 0|NaN)", .output = Column("cdft", {kNaN, kNaN})},
        {.script = "cdff(1|1, NaN|3, 3|0)", .output = Column("cdff", {kNaN, kNaN})},
    });
}

// ---- quantiles ---------------------------------------------------------------------------

TEST(DistributionsE2E, Quantiles) {
    RunCases({
        // AS 70: absolute error below 1.5e-8. R: qnorm(c(1e-10, 0.025, 0.8, 1 - 1e-10)).
        Abs("p = 1e-10|0.025|0.8|(1 - 1e-10)\n", "qfn(p)",
            {-6.3613409024040557, -1.9599639845400538, 0.84162123357291441, 6.3613408896974208},
            1.5e-8),
        // t: 1e-9 relative, both tails far out. R: qt(c(1e-10, 0.01, 0.3, 0.9, 0.9999, 1 - 1e-10),
        // 3).
        Rel("p = 1e-10|0.01|0.3|0.9|0.9999|(1 - 1e-10)\n", "qft(p, 3)",
            {-2225.7692846830946, -4.5407028585681335, -0.58438972743981865, 1.6377443536962091,
             22.203742273205002, 2225.7692232960758},
            1e-9),
        // R: qt(c(1e-10, 0.01, 0.9999, 1 - 1e-10), 30).
        Rel("p = 1e-10|0.01|0.9999|(1 - 1e-10)\n", "qft(p, 30)",
            {-9.377489780407144, -2.4572615424005919, 4.2339859572720613, 9.3774897460797746},
            1e-9),
        // One and two degrees of freedom: tan((p - 1/2) pi) and (2p - 1)/sqrt(2 p (1 - p)).
        Rel("p = 0.1|0.75|0.99\n", "qft(p, 1)", "tan((p - 0.5) * pi)", 3, 1e-13),
        Rel("p = 0.1|0.75|0.99\n", "qft(p, 2.9)", "(2 * p - 1) / sqrt(2 * p .* (1 - p))", 3, 1e-13),
        // Chi-square: AS 91 (5e-7) in its range, Newton steps outside it.
        // R: qchisq(c(0.05, 0.95), 1), qchisq(c(1e-10, 1e-7, 0.999999, 1 - 1e-10), 10).
        Rel("", "qfc(0.05|0.95, 1)", {0.0039321400000195249, 3.841458820694124}, 1e-6),
        Rel("p = 1e-10|1e-7|0.999999|(1 - 1e-10)\n", "qfc(p, 10)",
            {0.052331065631905406, 0.21110411584887973, 46.863046846715683, 68.16761795190402},
            1e-10),
        // Two degrees of freedom: -2 ln(1 - p).
        Rel("p = 1e-7|0.5|0.999\n", "qfc(p, 2)", "-2 * log1p(-p)", 3, 1e-6),
        // F: R: qf(c(1e-10, 0.05, 0.9, 1 - 1e-10), c(3, 7, 20, 3), c(12, 100, 3, 3)).
        Rel("p = 1e-10|0.05|0.9|(1 - 1e-10)\n", "qff(p, 3|7|20|3, 12|100|3|3)",
            {1.669231100009938e-07, 0.30535426518905701, 5.184481683280211, 6605400.1804958778},
            1e-7),
        // Closed forms: F(1, 1) tan^2(pi p / 2); F(2, n) n (1 - y) / (2 y), y = (1 - p)^(2/n).
        Rel("p = 0.2|0.5|0.95\nt = tan(pi * p / 2)\n", "qff(p, 1, 1)", "t .* t", 3, 1e-9),
        Rel("p = 0.2|0.5|0.95\ny = exp(log1p(-p) / 5)\n", "qff(p, 2, 10)", "10 * (1 - y) / (2 * y)",
            3, 1e-9),
        // Edges: the infinities at 0 and 1, NaN outside [0, 1] and for NaN.
        {.script = "qfn(0|5e-13|1|0.5|-0.1|1.1|NaN)",
         .output = Column("qfn", {-kInf, -kInf, kInf, 0, kNaN, kNaN, kNaN})},
        {.script = "qft(0|1|-0.1|1.1|NaN, 4)",
         .output = Column("qft", {-kInf, kInf, kNaN, kNaN, kNaN})},
        {.script = "qft(0.3|0.3|0.3, 0.5|NaN|-Inf)", .output = Column("qft", {kNaN, kNaN, kNaN})},
        {.script = "qft(0.5, 10)", .output = Scalar("qft", -0.0)},
        {.script = "qfc(0|1e-13|1|-0.1|1.1|NaN, 3)",
         .output = Column("qfc", {0, 0, kInf, kNaN, kNaN, kNaN})},
        {.script = "qfc(0.5|1, 0.5|NaN)", .output = Column("qfc", {kNaN, kNaN})},
        {.script = "qff(1|0|0.5|NaN|0.5, 0.5|3|0.5|3|NaN, 0.5|4|3|4|4)",
         .output = Column("qff", {kInf, 0, kNaN, kNaN, kNaN})},
    });
}

// cdf(q(p)) = p over a grid of probabilities and parameters, on the smaller
// tail (the upper one through the symmetry or the complementary law).
TEST(DistributionsE2E, QuantilesInvertTheirDistributionFunctions) {
    const std::string grid =
        "p = 1e-10|1e-6|0.001|0.05|0.3|0.5|0.7|0.95|0.999|(1 - 1e-6)|(1 - 1e-10)\n"
        "q = p\nq[6:11] = 1 - p[6:11]\n";
    RunCases({
        Rel(grid + "t = qft(p, 3|3|4|5|7|10|15|50|300|1000|1e5)\n",
            "cdft(-abs(t), 3|3|4|5|7|10|15|50|300|1000|1e5)", "q", 11, 1e-9),
        Rel(grid + "x = qfc(p, 1|2|3|4|6|10|25|100|400|1000|3000)\n",
            "(p <= 0.5) .* cdfc(x, 1|2|3|4|6|10|25|100|400|1000|3000) + (p > 0.5) .* (1 - cdfc(x, "
            "1|2|3|4|6|10|25|100|400|1000|3000))",
            "q", 11, 2e-5),
        Rel(grid + "m = 1|2|3|4|5|7|9|12|20|40|100\nn = 100|40|20|12|9|7|5|4|3|2|1\nx = qff(p, m, "
                   "n)\n",
            "(p <= 0.5) .* cdff(x, m, n) + (p > 0.5) .* cdff(1 / x, n, m)", "q", 11, 1e-6),
        Rel("p = 1e-10|0.001|0.3|0.7|0.999\n", "cdfn(qfn(p))", "p", 5, 2e-7),
    });
}

// ---- parameter shapes -----------------------------------------------------------------

TEST(DistributionsE2E, ParameterShapes) {
    RunCases({
        // x 3 x 2: a column of degrees of freedom serves the rows, a row the columns.
        {.script = "x = (1 ~ 2) | (3 ~ 4) | (5 ~ 6)\ncdfc(x, 1|2|3) == (cdfc(1|3|5, 1|2|3) ~ "
                   "cdfc(2|4|6, 1|2|3))",
         .output = Shown("_tmp", {{1, 1}, {1, 1}, {1, 1}})},
        {.script =
             "x = (1 ~ 2) | (3 ~ 4) | (5 ~ 6)\ncdfc(x, 2 ~ 7) == (cdfc(1|3|5, 2) ~ cdfc(2|4|6, 7))",
         .output = Shown("_tmp", {{1, 1}, {1, 1}, {1, 1}})},
        // Layer k of x takes layer k of the parameters.
        {.script = "x = reshape(1:8, 2|2|2)\na = reshape(1|1|1|1|5|5|5|5, 2|2|2)\n"
                   "reshape(cdfc(x, a), 8) == cdfc(1:8, 1|1|1|1|5|5|5|5)",
         .output = Ones(8)},
        {.script = "pdfc(matrix(3, 2), matrix(2, 2))", .error = "pdfc: rows(a) == rows(x) or 1"},
        {.script = "pdfc(matrix(3, 2), matrix(3, 3))", .error = "pdfc: rows(a) == rows(x) or 1"},
        {.script = "pdfc(matrix(2, 2, 2), matrix(2, 2))", .error = "pdfc: layer(x) != layer(a)"},
        {.script = "pdfb(matrix(3, 2), 2, matrix(2, 1))", .error = "pdfb: rows(b) == rows(x) or 1"},
        // Both fail a rows test: a's text; a fails only a layer test, b a rows test: b's.
        {.script = "pdff(matrix(3, 2), matrix(2, 2), matrix(2, 2))",
         .error = "pdff: rows(a) == rows(x) or 1"},
        {.script = "pdff(matrix(3, 2), matrix(3, 2, 2), matrix(2, 2))",
         .error = "pdff: rows(b) == rows(x) or 1"},
        {.script = "y = qft(matrix(3, 2), matrix(2, 2))\ny = 1",
         .error = "qft: rows(a) == rows(x) or 1"},
        // Argument counts and kinds.
        {.script = "qff(0.5, 2)", .error = "xaQff: Must be 3"},
        {.script = "pdfn(1, 2)", .error = "xaPdfn: Must be 1"},
        {.script = "cdfn(\"a\")", .error = "xaCdfn: first argument"},
        {.script = "pdfc(1, \"a\")", .error = "xaPdfc: second argument"},
        {.script = "cdfb(0.5, 2, \"b\")", .error = "xaCdfb: third argument"},
        // The result has x's shape and the command's name; x is unchanged.
        {.script = "x = 0.5 | 0.9\ny = qfn(x)\nx", .output = Column("x", {0.5, 0.9})},
    });
}

// ---- element-wise mathematics ----------------------------------------------------------

TEST(ElementwiseE2E, EdgesOfTheDomains) {
    RunCases({
        {.script = "abs(-2|Inf|-Inf|NaN)", .output = Column("abs", {2, kInf, kInf, kNaN})},
        {.script = "acos(1.5|-1|Inf|NaN)",
         .output = Column("acos", {kNaN, 3.141592653589793, kNaN, kNaN})},
        {.script = "asin(-2|1|NaN)", .output = Column("asin", {kNaN, 1.5707963267948966, kNaN})},
        {.script = "acosh(1|0.5|-Inf|Inf)", .output = Column("acosh", {0, kNaN, kNaN, kInf})},
        {.script = "asinh(-Inf|Inf|0)", .output = Column("asinh", {-kInf, kInf, 0})},
        {.script = "atan(Inf|-Inf)",
         .output = Column("atan", {1.5707963267948966, -1.5707963267948966})},
        {.script = "atanh(1|-1|2|-Inf)", .output = Column("atanh", {kInf, -kInf, kNaN, kNaN})},
        {.script = "ceil(2.1|-2.1|Inf)", .output = Column("ceil", {3, -2, kInf})},
        {.script = "floor(2.9|-2.1|-Inf)", .output = Column("floor", {2, -3, -kInf})},
        {.script = "cos(Inf|0)", .output = Column("cos", {kNaN, 1})},
        {.script = "cosh(-Inf|0)", .output = Column("cosh", {kInf, 1})},
        {.script = "erf(Inf|-Inf|0|NaN)", .output = Column("erf", {1, -1, 0, kNaN})},
        {.script = "erfc(Inf|-Inf|0)", .output = Column("erfc", {0, 2, 1})},
        {.script = "exp(-Inf|Inf|0)", .output = Column("exp", {0, kInf, 1})},
        {.script = "expm1(-Inf|Inf|1e-20)", .output = Column("expm1", {-1, kInf, 1e-20})},
        {.script = "lgamma(1|0|-3.5|Inf|-Inf)",
         .output = Column("lgamma", {0, kNaN, kNaN, kInf, kNaN})},
        {.script = "log(-1|0|Inf|-Inf)", .output = Column("log", {kNaN, -kInf, kInf, kNaN})},
        {.script = "log10(1000|0|-1)", .output = Column("log10", {3, -kInf, kNaN})},
        {.script = "log1p(-1|-2|1e-20|Inf)", .output = Column("log1p", {-kInf, kNaN, 1e-20, kInf})},
        {.script = "rint(2.5|-2.5|0.49|-0.5|-2.6|Inf|NaN)",
         .output = Column("rint", {3, -2, 0, 0, -3, kInf, kNaN})},
        {.script = "sin(Inf|0)", .output = Column("sin", {kNaN, 0})},
        {.script = "sinh(Inf|-Inf|1000)", .output = Column("sinh", {kInf, -kInf, kInf})},
        {.script = "sqrt(-1|-Inf|4|Inf)", .output = Column("sqrt", {kNaN, kNaN, 2, kInf})},
        {.script = "tan(-Inf|0)", .output = Column("tan", {kNaN, 0})},
        {.script = "tanh(Inf|-Inf|NaN)", .output = Column("tanh", {1, -1, kNaN})},
    });
}

TEST(ElementwiseE2E, PrecisionAndShapes) {
    RunCases({
        // erfc far out keeps its relative precision (R: 2 * pnorm(-x * sqrt(2))).
        Rel("", "erfc(5|20)", {1.5374597944280319e-12, 5.395865611607742e-176}, 1e-13),
        Rel("", "erf(0.5|-1)", {0.52049987781304652, -0.84270079294971478}, 1e-15),
        // R: lgamma(c(0.5, 100.5)); asinh(-1e10), acosh(1e300), atanh(0.5), acosh(1.5).
        Rel("", "lgamma(0.5|100.5)", {0.57236494292470008, 361.43554046777757}, 1e-14),
        Rel("", "asinh(-1e10|0.5)", {-23.718998110500401, 0.48121182505960347}, 1e-15),
        Rel("", "acosh(1e300|1.5)", {691.46867507877357, 0.96242365011920694}, 1e-15),
        Rel("", "atanh(0.5)", {0.54930614433405478}, 1e-15),
        Rel("", "log1p(1e-10|-1e-10)", "(1e-10 - 5e-21) | (-1e-10 - 5e-21)", 2, 1e-15),
        Rel("", "expm1(1e-10)", "1e-10 + 5e-21", 1, 1e-15),
        // Shape, name and the untouched argument.
        {.script = "x = matrix(2, 3, 2) * -1.5\ny = abs(x)\ndim(y)\nsum(reshape(y, "
                   "12))\nsum(reshape(x, 12))",
         .output = Column("dim", {2, 3, 2}) + Scalar("sum", 18) + Scalar("sum", -18)},
        {.script = "x = 0|0.5\nsinref(x)\nx",
         .output = Column("sin", {0, 0.47942553860420301}) + Column("x", {0, 0.5})},
        {.script = "abs(1, 2)", .error = "abs: Must be 1"},
        {.script = "abs()", .error = "abs: Must be 1"},
        {.script = "abs(\"a\")", .error = "abs: first argument"},
        {.script = "sinref(1, 2)", .error = "sin: Must be 1"},
        {.script = "sqrt(\"a\")", .error = "sqrt: first argument"},
    });
}

TEST(ElementwiseE2E, Atan2) {
    RunCases({
        {.script = "atan2(1, -1)", .output = Scalar("atan2", 2.356194490192345)},
        // A row pairs with every row, a column with every column, one value with all.
        {.script = "x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\natan2(x, 1 ~ 2 ~ 3) == atan2(x, (1 ~ 2 ~ 3) | "
                   "(1 ~ 2 ~ 3))",
         .output = Shown("_tmp", {{1, 1, 1}, {1, 1, 1}})},
        {.script = "x = (1 ~ 2 ~ 3) | (4 ~ 5 ~ 6)\natan2(x, 2 | 5) == atan2(x, (2 ~ 2 ~ 2) | (5 ~ "
                   "5 ~ 5))",
         .output = Shown("_tmp", {{1, 1, 1}, {1, 1, 1}})},
        {.script = "atan2(1|-1|0, -1)",
         .output = Column("atan2", {2.356194490192345, -2.356194490192345, 3.141592653589793})},
        {.script = "atan2(matrix(3, 1), matrix(2, 1))", .error = "atan2: rows(x) == rows(y) or 1"},
        {.script = "atan2(matrix(2, 2), matrix(2, 3))", .error = "atan2: cols(x) == cols(y) or 1"},
        {.script = "atan2(matrix(2, 2, 2), matrix(2, 2, 3))",
         .error = "atan2: layer(y) != layer(x)"},
        {.script = "atan2(1)", .error = "xaAtan2: Must be 2"},
        {.script = "atan2(\"a\", 1)", .error = "xaAtan2: first argument"},
        {.script = "atan2(1, \"b\")", .error = "xaAtan2: second argument"},
    });
}

}  // namespace
