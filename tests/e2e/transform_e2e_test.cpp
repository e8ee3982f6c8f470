// Fourier and wavelet transform commands through the real engine.
//
// Round trips and identities are checked in the script and printed as 0/1
// (the squared error against a bound); exact values are closed forms worked
// by hand with the Haar filter h = (1, 1) / sqrt2, for which one analysis
// step maps (a, b) to ((a + b) / sqrt2, (a - b) / sqrt2).

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

// Haar and Daubechies-4 filters, and a helper that squares differences.
const std::string kFilters =
    "h = (1|1) * 0.70710678118654752\n"
    "s3 = 1.7320508075688772\n"
    "d4 = ((1 + s3) | (3 + s3) | (3 - s3) | (1 - s3)) / 5.6568542494923802\n";

// "ok" printed as 1: the largest squared difference of a and b below 1e-24.
std::string Same(const std::string& a, const std::string& b) {
    return "ok = max(max(max(((" + a + ") - (" + b + ")) .* ((" + a + ") - (" + b +
           ")), 1), 2), 3) < 1e-24\nok\n";
}

const std::string kOk = Scalar("ok", 1);

TEST(TransformE2E, FourierPair) {
    const std::string impulse = "x = (0|1|0|0) ~ (0|0|0|0)\n";
    RunCases({
        // The transform of a unit impulse at 1: the powers of exp(+2 pi i / 4).
        {.script = impulse + Same("fft(x)", "(1|0|-1|0) ~ (0|1|0|-1)"), .output = kOk},
        {.script = impulse + Same("invfft(fft(x))", "x"), .output = kOk},
        // Three layers transformed on their own; fft of invfft is the identity too.
        {.script = "x = reshape(1:24, 4|2|3)\n" + Same("invfft(fft(x))", "x") +
                   Same("fft(invfft(x))", "x") + "y = fft(x)\ndim(y)\n" +
                   Same("y[,,2]", "fft(x[,,2])"),
         .output = kOk + kOk + Column("dim", {4, 2, 3}) + kOk},
        // A one-row sequence is its own transform.
        {.script = "fft(3 ~ 4)", .output = Shown("fft", {{3, 4}})},
        {.script = "fft(1:4)", .error = "xaFFT: first argument must be a matrix or bigger"},
        {.script = "fft(reshape(1:12, 4|3))",
         .error = "xaFFT: first argument must have two columns"},
        {.script = "fft(reshape(1:12, 6|2))", .error = "xaFFT: number of rows must be power of 2"},
        {.script = "invfft(\"a\")", .error = "xaInvFFT: first argument"},
        {.script = "fft(1, 2)", .error = "xaFFT: Must be 1"},
    });
}

TEST(TransformE2E, DiscreteWavelet) {
    RunCases({
        // A constant of eight ones: sqrt8 in position 1, zeros elsewhere.
        {.script = kFilters + "d = dwt(matrix(8), 1, h)\nd",
         .output = Column("d", {2.8284271247461903, 0, 0, 0, 0, 0, 0, 0})},
        // 1..8 down to one smooth value: sum / sqrt8, then the details of the
        // coarser levels (-16 / sqrt8, -4 / 2 twice) and four (-1) / sqrt2.
        {.script = kFilters + "dwt(1:8, 1, h)",
         .output =
             Column("d", {12.727922061357855, -5.6568542494923802, -2, -2, -0.70710678118654752,
                          -0.70710678118654752, -0.70710678118654752, -0.70710678118654752})},
        {.script = kFilters + "x = 1:16\n" + Same("invdwt(dwt(x, 4, d4), 4, d4)", "x") +
                   Same("invdwt(dwt(x, 1, d4), 1, d4)", "x"),
         .output = kOk + kOk},
        // Layers are transformed one by one.
        {.script = kFilters + "x = reshape(1:24, 8|1|3)\n" +
                   Same("reshape(dwt(x, 2, h), 24)",
                        "dwt(x[,,1], 2, h)|dwt(x[,,2], 2, h)|dwt(x[,,3], 2, h)"),
         .output = kOk},
        {.script = kFilters + "dwt(1:16, 3, h)", .error = "dwt : level   != 2^n"},
        {.script = kFilters + "dwt(1:8, 8, h)", .error = "dwt : level   >= rows(x)"},
        {.script = kFilters + "dwt(1:6, 2, h)", .error = "dwt : rows(x) != 2^n"},
        {.script = kFilters + "dwt(1:8, \"a\", h)", .error = "dwt: 1. argument"},
        {.script = kFilters + "dwt(1:8, 2)", .error = "dwt: Must be 3"},
        // Levels below 1 and not a power of two are refused by the inverse.
        {.script = kFilters + "invdwt(1:8, 0, h)", .error = "invdwt : l < 1"},
        {.script = kFilters + "invdwt(1:8, -4, h)", .error = "invdwt : l < 1"},
        {.script = kFilters + "invdwt(1:8, 3, h)", .error = "invdwt : l != 2^n"},
        {.script = kFilters + "invdwt(1:8, 8, h)", .error = "invdwt : l >= n"},
        {.script = kFilters + "invdwt(1:8, 2 | 2, h)", .error = "invdwt : l has to a scalar"},
        // A level of the wrong shape is named so, also when a value is too large.
        {.script = kFilters + "invdwt(1:8, 2^31 | 1, h)", .error = "invdwt : l has to a scalar"},
        {.script = kFilters + "invdwt(1 | 2 | 3 | 4, 2^31 | 1, h)",
         .error = "invdwt : l has to a scalar"},
        {.script = kFilters + "invdwt(1:8, 2^31, h)", .error = "invdwt: size too large"},
    });
}

TEST(TransformE2E, FastWaveletTables) {
    RunCases({
        // 16 rows, level 4: a scaling table of 4 rows and a wavelet table of 4
        // rows at level 2 and 8 at level 3; a level of 4.9 is 4.
        {.script = kFilters + "f = fwt(1:16, 4.9, d4)\nf.fwtb[,1]\nf.fwta[,1]'\nf.fwta[,2]'",
         .output = Column("_tmp", {0, 1, 2, 3}) +
                   Shown("_tmp", {{2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}}) +
                   Shown("_tmp", {{0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7}})},
        // Haar on eight ones, level 1: the father value sqrt8 / sqrt8 = 1.
        {.script = kFilters + "f = fwt(matrix(8), 1, h)\nf.fwtb",
         .output = Shown("fwtb", {{0, 1}})},
        // The tables give the signal back, in any row order, layer by layer.
        {.script = kFilters + "x = 1:16\nf = fwt(x, 2, d4)\n" +
                   Same("invfwt(f.fwtb, f.fwta, 16, 2, d4)", "x") + "b = f.fwta\nr = b[14:1]\n" +
                   Same("invfwt(f.fwtb, r, 16, 2, d4)", "x"),
         .output = kOk + kOk},
        {.script = kFilters + "x = reshape(1:24, 8|1|3)\nf = fwt(x, 2, h)\ndim(f.fwta)\n" +
                   Same("invfwt(f.fwtb, f.fwta, 8, 2, h)", "x"),
         .output = Column("dim", {6, 3, 3}) + kOk},
        {.script = kFilters + "fwt(1:8, 3, h)", .error = "fwt : level   != 2^n"},
        {.script = kFilters + "fwt(1:8, 8, h)", .error = "fwt : level   >= rows(x)"},
        {.script = kFilters + "fwt(reshape(1:16, 8|2), 2, h)", .error = "fwt : cols(x) != 1"},
        {.script = kFilters + "fwt(1:8, \"a\", h)", .error = "xaFWT: 1. argument"},
        {.script = kFilters + "f = fwt(1:8, 2, h)\ninvfwt(f.fwtb, f.fwta, 8, 2)",
         .error = "xaInvFWT: Must be 5"},
        {.script = kFilters + "f = fwt(1:8, 2, h)\ninvfwt(f.fwtb, f.fwta, 8, 8, h)",
         .error = "invfwt : l >= n"},
        {.script = kFilters + "f = fwt(1:8, 2, h)\ninvfwt(f.fwtb, f.fwta, 8, 0, h)",
         .error = "invfwt : l < 1"},
        {.script = kFilters + "f = fwt(1:8, 2, h)\ninvfwt(f.fwtb, f.fwtb, 8, 2, h)",
         .error = "invfwt : 3 columns for b expected"},
        // Rows naming levels or positions outside the signal are ignored.
        {.script =
             kFilters + "invfwt(0 ~ 1, (99 ~ 0 ~ 5) | (1 ~ -7 ~ 5) | (1 ~ 2000000 ~ 5), 4, 1, h)",
         .output = Column("invfwt", {1, 1, 1, 1})},
    });
}

TEST(TransformE2E, TranslationInvariant) {
    RunCases({
        {.script =
             kFilters + "x = 1:16\nt = fwtin(x, 4, d4)\ndim(t)\n" + Same("invfwtin(t, 4, d4)", "x"),
         .output = Column("dim", {16, 4}) + kOk},
        // The shift s of the table is the dwt of x delayed circularly by s,
        // down to level n / 2^(depth - 1); shifts wrap modulo n.
        {.script = kFilters + "x = 1:16\nt = fwtin(x, 3, d4)\n" +
                   Same("fwtinshift(t, 3 | 0)", "dwt(x, 4, d4)") +
                   Same("fwtinshift(t, 3 | 1)", "dwt(x[16] | x[1:15], 4, d4)") +
                   Same("fwtinshift(t, 3 | 5)", "dwt(x[12:16] | x[1:11], 4, d4)") +
                   Same("fwtinshift(t, 3 | 21)", "fwtinshift(t, 3 | 5)") +
                   Same("fwtinshift(t, 3 | -11)", "fwtinshift(t, 3 | 5)"),
         .output = kOk + kOk + kOk + kOk + kOk},
        {.script = kFilters + "fwtin(1:16, 1, h)", .error = "fwtin: 1<depth<::log2(n)"},
        {.script = kFilters + "fwtin(1:16, 5, h)", .error = "fwtin: 1<depth<::log2(n)"},
        {.script = kFilters + "fwtin(1:16, -3, h)", .error = "fwtin: 1<depth<::log2(n)"},
        {.script = kFilters + "fwtin(1:10, 3, h)",
         .error = "fwtin: rows(x) not divisible by 2^(depth-1)"},
        {.script = kFilters + "fwtin(1:16, 2 | 2, h)", .error = "fwtin: rows(depth<>1"},
        {.script = kFilters + "invfwtin(matrix(16, 3), 4, h)", .error = "invfwtin: cols(x)<>depth"},
        {.script = kFilters + "fwtinshift(matrix(16, 4), 4)",
         .error = "fwtin_shift: rows(param)<>2"},
        {.script = kFilters + "fwtinshift(matrix(16, 3), 4 | 0)",
         .error = "fwtin_shift: cols(x)<>depth"},
        {.script = kFilters + "fwtinshift(matrix(16, 5), 5 | 0)",
         .error = "fwtin_shift: 1<depth<::log2(n)"},
        {.script = kFilters + "fwtin(1:16, 3)", .error = "xaFWTin: Must be 3"},
    });
}

TEST(TransformE2E, TwoDimensional) {
    RunCases({
        {.script = kFilters + "m = reshape(1:64, 8|8)\n" +
                   Same("invfwt2(fwt2(m, 1, d4, 0), 1, d4, 0)", "m") +
                   Same("fwt2(m, 1, d4, 0)", "fwt2(m, 2, d4, 0)") + "m = reshape(1:256, 16|16)\n" +
                   Same("invfwt2(fwt2(m, 1, d4, 1), 1, d4, 1)", "m"),
         .output = kOk + kOk + kOk},
        // Ones on 4 x 4, level 4: one stage, one Haar level per axis; the
        // 2 x 2 smooth corner holds 2 (each 2 x 2 sum 4, halved), the rest 0.
        {.script = kFilters + "fwt2(matrix(4, 4), 4, h, 0)",
         .output = Shown("fwt2", {{2, 2, 0, 0}, {2, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})},
        {.script = kFilters + "fwt2(matrix(8, 4), 1, h, 0)", .error = "fwt2: rows(x)<>cols(x)"},
        {.script = kFilters + "fwt2(matrix(6, 6), 1, h, 0)",
         .error = "fwt2: rows(x) not power of 2"},
        {.script = kFilters + "fwt2(matrix(8, 8), 0.9, h, 0)", .error = "fwt2: level < 1"},
        {.script = kFilters + "invfwt2(matrix(8, 8), 0, h, 0)", .error = "invfwt2: level > 0"},
        {.script = kFilters + "fwt2(matrix(8, 8), 1, h)", .error = "fwt2: args must be 4"},
        {.script = kFilters + "fwt2(matrix(8, 8), \"a\", \"b\", 0)",
         .error = "fwt2: in arg3 number matrix expected"},
        // A negative or too large number of levels per stage never loops.
        {.script = kFilters + "fwt2(matrix(8, 8), 1, h, -1)", .error = "fwt2: arg4 must be >= 0"},
        {.script = kFilters + "invfwt2(matrix(8, 8), 1, h, 30)",
         .error = "invfwt2: k not in 0..29"},
        // k = 29: one stage of all levels; ones on 8 x 8 give 8 in the corner.
        {.script = kFilters + "y = fwt2(matrix(8, 8), 1, h, 29)\ny[1, 1]",
         .output = Scalar("_tmp", 8)},
    });
}

}  // namespace
