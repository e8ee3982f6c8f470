// Random numbers, sequences and moments through the real engine: uniform,
// normal, randomize, aseq, mseq, mean, var, median and cov.
//
// Reference values: the generator's recurrence s = (27132 s + 7) mod
// 62748517 and the polar method worked in R from the same states (each row
// says so), hand-worked sums, and R's var, cov and median. Draws are checked
// in the script against their references and only a count is printed, since
// the printer shows five significant digits.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

TEST(StatsE2E, UniformAndRandomize) {
    RunCases({
        // R: s <- (27132*s + 7) %% 62748517 from 0: 7, 189931, 7829505, 26399622.
        {.script =
             "u = uniform(4)\nd = u * 62748517 - (7|189931|7829505|26399622)\nsum(d .* d < 1e-12)",
         .output = Scalar("sum", 4)},
        {.script =
             "randomize(0)\nu = uniform(2, 2)\n"
             "d = u * 62748517 - ((7|189931) ~ (7829505|26399622))\nsum(sum(d .* d < 1e-12), 2)",
         .output = Scalar("sum", 4)},
        // R: the same from 12345: 21201962, 35977652.
        {.script = "randomize(12345)\nu = uniform(2)\n"
                   "d = u * 62748517 - (21201962|35977652)\nsum(d .* d < 1e-12)",
         .output = Scalar("sum", 2)},
        // |seed| mod 62748517, rounded down.
        {.script = "randomize(5)\na = uniform(3)\nrandomize(-5)\nb = uniform(3)\n"
                   "randomize(5.9)\nc = uniform(3)\nrandomize(62748517 + 5)\nd = uniform(3)\n"
                   "sum((a == b) + (a == c) + (a == d))",
         .output = Scalar("sum", 9)},
        {.script =
             "randomize(2.7)\nu = uniform(1)\nd = u * 62748517 - (2 * 27132 + 7)\nd .* d < 1e-12",
         .output = Scalar("_tmp", 1)},
        // Extents: rounded, up to eight.
        {.script = "dim(uniform(2.5))", .output = Scalar("dim", 3)},
        {.script = "dim(uniform(2, 3))", .output = Column("dim", {2, 3})},
        {.script = "dim(uniform(1, 1, 1, 1, 1, 1, 1, 2))",
         .output = Column("dim", {1, 1, 1, 1, 1, 1, 1, 2})},
        {.script = "dim(normal(2, 3))", .output = Column("dim", {2, 3})},
        // Mean and variance of 10^5 draws within four standard errors.
        {.script = "u = uniform(100000)\na = mean(u) - 0.5\nb = var(u) - 1/12\n(a .* a < 0.004 .* "
                   "0.004) + (b .* b < 0.0015 .* 0.0015)",
         .output = Scalar("_tmp", 2)},
        {.script = "z = normal(100000)\na = mean(z)\nb = var(z) - 1\n(a .* a < 0.013 .* 0.013) + "
                   "(b .* b < 0.018 .* 0.018)",
         .output = Scalar("_tmp", 2)},
        // Refusals.
        {.script = "uniform()", .error = "unif: too less or too many arguments"},
        {.script = "uniform(1, 1, 1, 1, 1, 1, 1, 1, 1)",
         .error = "unif: too less or too many arguments"},
        {.script = "uniform(0.4)", .error = "runif: arguments must be positiv"},
        {.script = "uniform(0)", .error = "runif: arguments must be positiv"},
        {.script = "uniform(2, -1)", .error = "runif: arguments must be positiv"},
        {.script = "uniform(NaN)", .error = "runif: arguments must be positiv"},
        {.script = "uniform(1:2)", .error = "runif: first argument is not scalar"},
        {.script = "uniform(2, \"a\")", .error = "runif: first argument"},
        {.script = "uniform(65536, 32768)", .error = "runif: result too large"},
        {.script = "normal()", .error = "rnorm: too less or too many arguments"},
        {.script = "normal(0)", .error = "rnorm: arguments must be positiv"},
        {.script = "normal(1|2)", .error = "rnorm: first argument is not scalar"},
        {.script = "normal(\"a\")", .error = "rnorm: first argument"},
        {.script = "randomize()", .error = "InitRandom: Must be 1"},
        {.script = "randomize(1, 2)", .error = "InitRandom: Must be 1"},
        {.script = "randomize(\"a\")", .error = "InitRandom:"},
        {.script = "randomize(1|2)", .error = "InitRandom: Argument has to be a scalar"},
        {.script = "randomize(NaN)", .error = "InitRandom: seed must be finite"},
        {.script = "randomize(Inf)", .error = "InitRandom: seed must be finite"},
        {.script = "randomize(-Inf)", .error = "InitRandom: seed must be finite"},
    });
}

TEST(StatsE2E, NormalPairs) {
    RunCases({
        // R: polar method over the states from 0 (u2*f, then u1*f of each
        // accepted pair).
        {.script = "randomize(0)\nz = normal(4)\n"
                   "d = z - (-0.2129314355209353|-1.007795878501186|1.9502451815487998|"
                   "-1.3051787735562164)\nsum(d .* d < 1e-24)",
         .output = Scalar("sum", 4)},
        // An odd number of draws leaves the second deviate for the next call.
        {.script = "a = normal(1)\nb = normal(1)\nrandomize(0)\nc = normal(2)\nsum(c == (a|b))",
         .output = Scalar("sum", 2)},
        // Seeding drops the held deviate: a new pair starts.
        {.script = "a = normal(1)\nrandomize(0)\nb = normal(1)\na == b",
         .output = Scalar("_tmp", 1)},
        // A uniform draw between two normal draws leaves the held deviate.
        {.script = "a = normal(2)\nrandomize(0)\nb = normal(1)\nu = uniform(1)\nc = normal(1)\n"
                   "sum((b|c) == a)",
         .output = Scalar("sum", 2)},
    });
}

TEST(StatsE2E, RefusedSeedKeepsTheState) {
    zble2e::Session s;
    ASSERT_TRUE(s.ok());
    zble2e::Script(s, "randomize(5)");
    const auto refused = zble2e::Script(s, "randomize(NaN)");
    EXPECT_NE(refused.error().find("InitRandom: seed must be finite"), std::string::npos);
    // Still the state of seed 5; the draws are finite (no endless loop).
    const auto t =
        zble2e::Script(s,
                       "u = uniform(1)\nz = normal(3)\nd = u * 62748517 - (27132 * 5 + 7)\n"
                       "(d .* d < 1e-12) + sum(z .* z < 10000)");
    EXPECT_EQ(t.output(), Scalar("_tmp", 4));
    EXPECT_EQ(s.finish(), 0);
}

TEST(StatsE2E, Sequences) {
    RunCases({
        {.script = "aseq(2, 3, 0.5)", .output = Column("aseq", {2, 2.5, 3})},
        {.script = "aseq(1, 5, 0.5)", .output = Column("aseq", {1, 1.5, 2, 2.5, 3})},
        {.script = "aseq(7, 1, 3)", .output = Scalar("aseq", 7)},
        {.script = "mseq(1, 4, 2)", .output = Column("mseq", {1, 2, 4, 8})},
        {.script = "mseq(2, 4, 3)", .output = Column("mseq", {2, 6, 18, 54})},
        {.script = "mseq(2, 4, 0)", .output = Column("mseq", {2, 0, 0, 0})},
        // Closed forms: sum of 1 + 2i for i < 100 is 100 + 2 * 4950; sum of
        // 2^i for i < 11 is 2^11 - 1; element 1001 of 0, 0.001, ... is
        // exactly 1000 * 0.001 (computed from the index, not summed).
        {.script = "sum(aseq(1, 100, 2))", .output = Scalar("sum", 10000)},
        {.script = "sum(mseq(1, 11, 2))", .output = Scalar("sum", 2047)},
        {.script = "a = aseq(0, 1001, 0.001)\na[1001] == 1000 * 0.001",
         .output = Scalar("_tmp", 1)},
        // Columns of several fill blocks of 65536 elements, around the
        // seams: element k of aseq(1, n, 0.25) is 1 + (k - 1) / 4 exactly;
        // mseq(3, n, -1) alternates 3 and -3, and its odd sum is 3.
        {.script = "a = aseq(1, 200003, 0.25)\n"
                   "sum(a[65536|65537|131073|200003] == 1 + (65535|65536|131072|200002) / 4)",
         .output = Scalar("sum", 4)},
        {.script = "m = mseq(3, 200003, -1)\nsum(m) + 10 * sum(m[65536|65537|131073])",
         .output = Scalar("_tmp", 3 + 10 * (-3 + 3 + 3))},
        {.script = "dim(aseq(1, 2.5, 1))", .output = Scalar("dim", 3)},
        {.script = "rows(aseq(1, 2.4, 1))", .output = Scalar("rows", 2)},
        {.script = "aseq(1, 0.4, 1)", .error = "aseq : n has to be a positive integer"},
        {.script = "aseq(1, -2.5, 1)", .error = "aseq : n has to be a positive integer"},
        {.script = "aseq(1, NaN, 1)", .error = "aseq : n has to be a positive integer"},
        // 3e9 is beyond the 32-bit counts: too large, not "not positive".
        {.script = "aseq(1, 3e9, 1)", .error = "aseq: size too large"},
        {.script = "mseq(1, 0, 2)", .error = "mseq : n has to be a positive integer"},
        {.script = "mseq(1, 3e9, 2)", .error = "mseq: size too large"},
        {.script = "aseq(1|2, 3, 1)", .error = "aseq : all arguments must be scalars"},
        {.script = "aseq(1, 3, 1|2)", .error = "aseq : all arguments must be scalars"},
        {.script = "mseq(1, 3, 1|2)", .error = "mseq: all arguments must be scalars"},
        {.script = "aseq(1|2, 3, \"a\")", .error = "aseq:  third argument"},
        {.script = "aseq(\"a\", 3, 1)", .error = "aseq:  first argument"},
        {.script = "mseq(1, \"a\", 1)", .error = "mseq:  second argument"},
        {.script = "aseq(1, 2)", .error = "aseq: Must be 3"},
        {.script = "mseq(1, 2, 3, 4)", .error = "mseq: Must be 3"},
    });
}

TEST(StatsE2E, MeanAndVar) {
    const std::string x = "x = (1 ~ 2 ~ 3) | (4 ~ 6 ~ 9)\n";
    RunCases({
        {.script = x + "mean(x)", .output = Shown("mean", {{2.5, 4, 6}})},
        {.script = x + "mean(x, 1)", .output = Shown("mean", {{2.5, 4, 6}})},
        {.script = x + "mean(x, 2)", .output = Column("mean", {2, 19.0 / 3})},
        {.script = x + "mean(x, 1.5)", .output = Column("mean", {2, 19.0 / 3})},
        // Hand-worked: row variances 1 and ((7/3)^2 + (1/3)^2 + (8/3)^2) / 2.
        {.script = x + "var(x, 2)", .output = Column("var", {1, 114.0 / 18})},
        {.script = x + "var(x)", .output = Shown("var", {{4.5, 8, 18}})},
        {.script = "var(1|2|3|4)", .output = Scalar("var", 5.0 / 3)},
        {.script = "var(1 ~ 2 ~ 3)", .output = Shown("var", {{kNaN, kNaN, kNaN}})},
        {.script = "mean(1|NaN|3)", .output = Scalar("mean", kNaN)},
        // Along the third dimension: (k + k + 6) / 2.
        {.script = "mean(reshape(1:12, 2|3|2), 3)",
         .output = Shown("mean", {{4, 6, 8}, {5, 7, 9}})},
        // Groups: an empty group is NaN for both, a group of one is NaN for
        // var; group numbers are truncated.
        {.script = "mean(1|2|3|4, 1, 0|1|0|1)", .output = Column("mean", {2, 3})},
        {.script = "mean(1|2|3|4, 1, 0|2|0|2)", .output = Column("mean", {2, kNaN, 3})},
        {.script = "mean(1|2|3|4, 1, -0.5|1.9|0|1)", .output = Column("mean", {2, 3})},
        {.script = "var(1|2|3|4, 1, 0|1|0|3)", .output = Column("var", {2, kNaN, kNaN, kNaN})},
        {.script = "var(1|2|3|4, 1, 0|2|0|2)", .output = Column("var", {2, kNaN, 2})},
        {.script = x + "mean(x, 2, (0 ~ 1 ~ 0) | (1 ~ 1 ~ 0))",
         .output = Shown("mean", {{2, 2}, {9, 5}})},
        // Refusals.
        {.script = x + "mean(x, 0)", .error = "mean : dim out of range"},
        {.script = x + "mean(x, 9)", .error = "mean : dim out of range"},
        {.script = x + "var(x, NaN)", .error = "var : dim out of range"},
        {.script = "mean(1|2, 1, -1|0)", .error = "mean : min(cond) < 0"},
        {.script = "var(1|2, 1, NaN|0)", .error = "var : min(cond) < 0"},
        {.script = "mean(1|2, 1, 0|0|0)", .error = "mean : layer(x)<>layer(cond)"},
        {.script = "var(1|2, 1, 0 ~ 0)", .error = "var : layer(x)<>layer(cond)"},
        {.script = "mean(1 ~ 2, 1, 0 ~ 2000000000)\ny = 1", .error = "mean : result too large"},
        {.script = x + "mean(x, 1|2)", .error = "xaMean: second argument must be scalar"},
        {.script = x + "var(x, \"a\")", .error = "xaVar:  second argument"},
        {.script = x + "mean(x, 1, \"a\")", .error = "xaMean:  third argument"},
        {.script = "mean(\"a\")", .error = "xaMean:  first argument"},
        {.script = "mean()", .error = "xaMean: Must be 1, 2 or 3"},
        {.script = "var(1, 1, 0, 1)", .error = "xaVar: Must be 1, 2 or 3"},
    });
}

TEST(StatsE2E, MedianAndCov) {
    // R: x <- matrix(c(1,2,4,7, 3,1,4,1, 2,7,1,8), 4, 3); cov(x), and with
    // row 2 of column 1 left out: cov(x[-2, 1], x[-2, ]) = 9, -3, 9.
    const std::string x = "x = (1 ~ 3 ~ 2) | (2 ~ 1 ~ 7) | (4 ~ 4 ~ 1) | (7 ~ 1 ~ 8)\n";
    const std::string m = "m = (0 ~ 0 ~ 0) | (1 ~ 0 ~ 0) | (0 ~ 0 ~ 0) | (0 ~ 0 ~ 0)\n";
    RunCases({
        {.script = "median(3|1|2|4)", .output = Scalar("median", 2.5)},
        {.script = "median(3|1|2)", .output = Scalar("median", 2)},
        {.script = "median(1:100)", .output = Scalar("median", 50.5)},
        {.script = "median(1:100, 1)", .output = Scalar("median", 50)},
        {.script = "median(1:98, 1)", .output = Scalar("median", 49.5)},
        {.script = "median(1:100, 0.001)", .output = Scalar("median", 50.5)},
        {.script = "median(1:100, -0.001)", .output = Scalar("median", 50.5)},
        {.script = "median(1:100, 0.0011)", .output = Scalar("median", 50)},
        {.script = "median(1:100, NaN)", .output = Scalar("median", 50.5)},
        {.script = "median(1|NaN|3)", .output = Scalar("median", kNaN)},
        {.script = x + "median(x)", .output = Shown("median", {{3, 2, 4.5}})},
        // The variable keeps its order.
        {.script = "y = 3|1|2|4\nq = median(y)\ny", .output = Column("y", {3, 1, 2, 4})},
        {.script = "median()", .error = "xaMedian: Must be 1 or 2"},
        {.script = "median(\"a\")", .error = "xaMedian:  first argument"},
        {.script = "median(1|2, \"a\")", .error = "xaMedian:  second argument"},

        {.script = x + "cov(x)",
         .output = Shown("cov", {{7, -7.0 / 6, 13.0 / 3},
                                 {-7.0 / 6, 2.25, -31.0 / 6},
                                 {13.0 / 3, -31.0 / 6, 37.0 / 3}})},
        {.script = x + m + "cov(x, m)",
         .output = Shown("cov", {{9, -3, 9}, {-3, 2.25, -31.0 / 6}, {9, -31.0 / 6, 37.0 / 3}})},
        // 0.5 truncates to 0 (the row counts); NaN is a set flag.
        {.script = x + m + "cov(x, m * 0.5)",
         .output = Shown("cov", {{7, -7.0 / 6, 13.0 / 3},
                                 {-7.0 / 6, 2.25, -31.0 / 6},
                                 {13.0 / 3, -31.0 / 6, 37.0 / 3}})},
        {.script = x + "m = zeros(4, 3)\nm[2, 1] = NaN\ncov(x, m)",
         .output = Shown("cov", {{9, -3, 9}, {-3, 2.25, -31.0 / 6}, {9, -31.0 / 6, 37.0 / 3}})},
        {.script = "cov(1|2|3|4)", .output = Scalar("cov", 5.0 / 3)},
        {.script = "cov(1 ~ 2)", .output = Shown("cov", {{kNaN, kNaN}, {kNaN, kNaN}})},
        {.script = "dim(cov(reshape(1:24, 4|3|2)))", .output = Column("dim", {3, 3, 2})},
        {.script = x + "cov(x, matrix(2, 2))", .error = "cov : layer(x)<>layer(cond)"},
        {.script = "cov(\"a\")", .error = "xaCov:  first argument"},
        {.script = "cov(1|2, \"a\")", .error = "xaCov:  second argument"},
        {.script = "cov()", .error = "xaCov: Must be 1 or 2"},
    });
}

}  // namespace
