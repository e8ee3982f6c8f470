// Numerical commands against hostile arguments, and the interrupt of a long
// kernel.
//
// Every numerical command of the command table is called with NaN, Inf,
// -Inf, an empty matrix, a single number, a multi-layer array and a few
// more awkward values in each argument position that a table row marks,
// the other arguments valid. Each call must be answered (a result or an
// error, then the completion code) within a deadline, and the engine must
// run the next script. Many calls share one engine; after a call that is
// not answered the engine is started afresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Defined once per engine: an empty value (a procedure output never set),
// the procedures the minimisers and the integration call, wavelet filters
// and a few valid data.
const char kSetUp[] =
    "proc(y) = emptyv()\nendp\n"
    "proc(f) = rosen(x)\n  a = 1 - x[1]\n  b = x[2] - x[1] .* x[1]\n"
    "  f = a .* a + 100 * b .* b\nendp\n"
    "proc(g) = rosengrad(x)\n"
    "  g = (-2 * (1 - x[1]) - 400 * x[1] .* (x[2] - x[1] .* x[1])) | (200 * (x[2] - x[1] .* "
    "x[1]))\nendp\n"
    "proc(f) = sq(x)\n  f = x .* x\nendp\n"
    "h = 0.7071067811865476 | 0.7071067811865476\n"
    "d4 = (1.3660254037844386 | 2.3660254037844386 | 0.6339745962155614 | "
    "-0.3660254037844386) / 2.8284271247461903\n"
    "x5 = 1 | 4 | 2 | 8 | 5\ny5 = 2 | 3 | 1 | 9 | 4\nx8 = 1:8\n"
    "m33 = (4|1|2) ~ (1|3|0) ~ (2|0|5)\n"
    "cx = (0|0|0|0|1|1|1|1)\ncy = (0|0|1|1|0|0|1|1)\ncz = (0|1|0|1|0|1|0|1)\n"
    "cube = cx ~ cy ~ cz ~ (cx + cy + cz)\n"
    "sq4 = (0~0~0)|(0~1~0)|(1~0~1)|(1~1~1)\n"
    "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)\n"
    "xy = (0~0~0)|(0~1~1)|(1~0~1)|(1~1~1)\nnnrsettrain(4, xy, matrix(4))\n"
    "w0 = 0.1|-0.2|0.3|-0.1|0.2|0.1|0.05|0.3|-0.3\n";

// The hostile values put in each marked place (@). The square ones reach
// the eigen and singular value routines through their shape tests, the
// columns of five the data of five rows; a single value fills a valid
// argument where a call says "* @".
const char* const kHostile[] = {
    "NaN",
    "Inf",
    "-Inf",
    "emptyv()",
    "0.5",
    "reshape(1:12, 3|2|2) / 10",
    "(NaN~1)|(1~2)|(3~4)",
    "(Inf~1)|(1~2)|(3~4)",
    "(NaN~1)|(1~2)",
    "(Inf~-Inf)|(1~2)",
    "1e300 * ((1~2~3)|(4~5~6)|(7~8~10))",
    "(1|NaN|3|4|5)",
    "(1|2|Inf|4|-Inf)",
    "1e300 * (1|4|2|8|5)",
    "(1|NaN|3|4|5) ~ (2|3|Inf|9|4)",
    "1e300",
    "-1e300",
};

// Calls of every numerical command; @ is a hostile value, the rest valid.
const char* const kCalls[] = {
    // element functions
    "abs(@)",
    "acos(@)",
    "asin(@)",
    "asinh(@)",
    "acosh(@)",
    "atan(@)",
    "atanh(@)",
    "erf(@)",
    "erfc(@)",
    "expm1(@)",
    "log1p(@)",
    "ceil(@)",
    "cos(@)",
    "cosh(@)",
    "exp(@)",
    "floor(@)",
    "lgamma(@)",
    "log(@)",
    "log10(@)",
    "rint(@)",
    "sin(@)",
    "sinh(@)",
    "sqrt(@)",
    "tan(@)",
    "tanh(@)",
    "atan2(@, @)",
    "atan2(x5, @)",
    // distributions
    "pdfn(@)",
    "cdfn(@)",
    "qfn(@)",
    "pdft(@, 3)",
    "pdft(0.5, @)",
    "cdft(@, 3)",
    "cdft(0.5, @)",
    "qft(@, 3)",
    "qft(0.5, @)",
    "pdfc(@, 3)",
    "pdfc(0.5, @)",
    "cdfc(@, 3)",
    "cdfc(0.5, @)",
    "qfc(@, 3)",
    "qfc(0.5, @)",
    "pdff(@, 3, 4)",
    "pdff(0.5, @, @)",
    "pdff(0.5, @, Inf)",
    "cdff(@, 3, 4)",
    "cdff(0.5, @, 4)",
    "qff(@, 3, 4)",
    "qff(0.5, 3, @)",
    "pdfb(@, 2, 3)",
    "pdfb(0.5, @, 3)",
    "pdfb(0.5, @, Inf)",
    "cdfb(@, 2, 3)",
    "cdfb(0.5, 2, @)",
    // linear algebra
    "inv(@)",
    "inv(m33 * @)",
    "det(@)",
    "ludecomp(@)",
    "ludecomp(m33 * @)",
    "eigsm(@)",
    "eigsm(m33 * @)",
    "eiggn(@)",
    "eiggn(m33 * @)",
    "eiggn((1~2)|(3~4), @)",
    "svd(@)",
    "svd(m33 * @)",
    "chold(@, 2)",
    "chold(m33 * @, 2)",
    "chold(m33, @)",
    "qr(@)",
    "qr(m33 * @)",
    "qrmat(qr(@))",
    "trans(@)",
    "diag(@)",
    // reductions, sequences, sorting
    "sum(@)",
    "prod(@)",
    "max(@)",
    "min(@)",
    "cumsum(@)",
    "cumprod(@)",
    "mean(@)",
    "var(@)",
    "cov(@)",
    "minind(@)",
    "maxind(@)",
    "median(@)",
    "mseq(@, 4, 2)",
    "mseq(1, @, 2)",
    "aseq(@, 3, 0.5)",
    "aseq(1, @, 0.5)",
    "aseq(1, 3, @)",
    "sort(@)",
    "sort(x5 * @)",
    "sort(x5, @)",
    "index(x5, @)",
    "grid(@, 1, 3)",
    "grid(0, @, 3)",
    "grid(0, 1, @)",
    "knn(@, 1)",
    "knn(x5 * @, 1)",
    "knn(x5, @)",
    "mknn(@, 2)",
    "mknn(x5 * @, 2)",
    "mknn(x5, @)",
    "sknn(@, y5, 3)",
    "sknn(x5 * @, y5, 3)",
    "sknn(x5, y5, @)",
    "bindata(@, 1, 0)",
    "bindata(x5, @, 0)",
    "conv(@, 1, 1, 1)",
    "vec(@)",
    // constructors and random numbers
    "matrix(@)",
    "zeros(@)",
    "reshape(1:8, @)",
    "uniform(@)",
    "normal(@)",
    "randomize(@)",
    // transforms
    "fft(@)",
    "fft(x8 * @)",
    "invfft(@)",
    "invfft(x8 * @)",
    "fwt(@, 2, d4)",
    "fwt(x8 * @, 2, d4)",
    "fwt(x8, @, d4)",
    "fwt(x8, 2, @)",
    "invfwt(@, @, 8, 2, d4)",
    "fwtin(@, 2, h)",
    "fwtin(x8 * @, 2, h)",
    "fwtin(x8, @, h)",
    "invfwtin(@, 2, h)",
    "fwtinshift(@, 2 | 0)",
    "fwt2(@, 1, h, 0)",
    "fwt2(reshape(1:16, 4|4) * @, 1, h, 0)",
    "invfwt2(@, 1, h, 0)",
    "dwt(@, 1, h)",
    "dwt(x8 * @, 1, h)",
    "dwt(x8, @, h)",
    "invdwt(@, 1, h)",
    "invdwt(x8 * @, 1, h)",
    "genar(@, 1, 0.5)",
    "genar(matrix(5) * 0, @, 0.5)",
    // smoothing and regression
    "isoreg(@)",
    "rmed(@, 3)",
    "rmed(x5 * @, 3)",
    "rmed(x5, @)",
    "l1line(@, y5)",
    "l1line(x5, @)",
    "l1line(x5 * @, y5)",
    "l1line(x5, y5 * @)",
    "lowess(@, y5, 0.5)",
    "lowess(x5 * @, y5, 0.5)",
    "lowess(x5, y5 * @, 0.5)",
    "lowess(x5, @, 0.5)",
    "lowess(x5, y5, @)",
    "locpol(@, x5, y5, 1.2, 0)",
    "locpol(x5 * @, x5, y5, 1.2, 0)",
    "locpol(x5, x5, y5 * @, 1.2, 1)",
    "locpol(x5, x5, y5, @, 0)",
    "locpoldis(x5, x5, @, 1.2, 1)",
    "locpoldis(x5, x5, y5 * @, 1.2, 1)",
    "sker(@, 2, \"epa\", matrix(5))",
    "sker(x5 * @, 2, \"epa\", matrix(5))",
    "sker(x5, @, \"epa\", matrix(5))",
    "sker(x5, 2, \"epa\", @)",
    "spline(@, y5, x5, 0)",
    "spline(x5 * @, y5, x5, 0)",
    "spline(x5, y5 * @, x5, -1)",
    "spline(x5, y5 * @, x5, 0.5)",
    "spline(x5, @, x5, -1)",
    "spline(x5, y5, @, 0.5)",
    "spline(x5, y5, x5, @)",
    // clustering and trees
    "distance(@, \"l2\")",
    "distance((x5 ~ y5) * @, \"l2\")",
    "kmeans(@, 1|1|2|2|2)",
    "kmeans((x5 ~ y5) * @, 1|1|2|2|2)",
    "kmeans(x5 ~ y5, @)",
    "agglom(@, \"SINGLE\", 2)",
    "agglom((1|3|2|4|5|6) * @, \"WARD\", 3)",
    "agglom(1|3|2, \"WARD\", 2, @)",
    "agglom(1|3|2, \"LANCE\", 2, @)",
    "cartsplit(@, y5, 1)",
    "cartsplit(x5 * @, y5, 1)",
    "cartsplit(x5, y5 * @, 0)",
    "cartsplit(x5, @, 0)",
    "cartsplit(x5, y5, @)",
    "tree(@, 0)",
    "tree(1|NaN|NaN, @)",
    // minimisation and integration
    "nelmin(@, \"rosen\", 200, 1e-8)",
    "nelmin((-1.2 | 1) * @, \"rosen\", 200, 1e-8)",
    "nelmin(-1.2 | 1, \"rosen\", @, 1e-8)",
    "nelmin(-1.2 | 1, \"rosen\", 200, @)",
    "bfgs(@, \"rosen\", \"rosengrad\", 100)",
    "bfgs((-1.2 | 1) * @, \"rosen\", \"rosengrad\", 100)",
    "bfgs(-1.2 | 1, \"rosen\", \"rosengrad\", @)",
    "simpsonint(\"sq\", @, 1, 100)",
    "simpsonint(\"sq\", 0, @, 100)",
    "simpsonint(\"sq\", 0, 1, @)",
    // neural networks (the network of the set-up stays defined)
    "nninit(@, matrix(3, 2))",
    "nninit((2~3~0.5)|(1~2~0.5), @)",
    "nnvisu(@, (0~0)|(1~0)|(0~1))",
    "nnrdovm(@, w0)",
    "nnrdovm(9|200|0, w0 * @)",
    "nnrtest(@, xy[, 1:2], w0)",
    "nnrtest(4|1, xy[, 1:2] * @, w0)",
    "nnrtest(4|1, xy[, 1:2], w0 * @)",
    "nnrsettrain(4, xy * @, matrix(4))",
    "nnrsettrain(4, xy, matrix(4))",
    // contour lines
    "contour2(@, 0.5)",
    "contour2(sq4 * @, 0.5)",
    "contour2(sq4, @)",
    "contour3(@, 1)",
    "contour3(cube * @, 1.5)",
    "contour3(cube, @)",
};

// Every call with every hostile value in its marked places, many calls per
// engine: each call is answered (result or error, then the completion code)
// within the deadline, and a probe script after it runs.
TEST(HostileE2E, EveryNumericalCommandAnswersHostileArguments) {
    constexpr int kDeadlineMs = 5000;
    zble2e::Settings settings;
    settings.timeoutMs = kDeadlineMs;
    auto fresh = [&] {
        auto s = std::make_unique<zble2e::Session>(settings);
        if (s->ok()) zble2e::Script(*s, kSetUp);
        return s;
    };
    std::unique_ptr<zble2e::Session> s = fresh();
    ASSERT_TRUE(s->ok());
    int calls = 0;
    double slowest = 0.0;
    std::string slowestCall;
    for (const char* call : kCalls) {
        for (const char* value : kHostile) {
            std::string script = call;
            for (std::size_t at = script.find('@'); at != std::string::npos;
                 at = script.find('@', at + std::string(value).size())) {
                script.replace(at, 1, value);
            }
            ++calls;
            const Clock::time_point start = Clock::now();
            const zblclient::Transcript t = s->run("r = " + script + "\n");
            const double took = Seconds(Clock::now() - start);
            if (took > slowest) {
                slowest = took;
                slowestCall = script;
            }
            const zblclient::Transcript probe =
                t.completed ? s->run("hostileprobe = 1\n") : zblclient::Transcript{};
            const bool answered = t.completed && took * 1000 < kDeadlineMs;
            const bool runsOn = probe.completed && !probe.hasError();
            EXPECT_TRUE(answered && runsOn)
                << script << (answered ? "" : " not answered in time") << "\n"
                << t.describe() << probe.describe() << s->engine().stderrText();
            if (!answered || !runsOn) s = fresh();
        }
    }
    std::printf("%d hostile calls, deadline %d ms each; slowest %.3f s: %s\n", calls, kDeadlineMs,
                slowest, slowestCall.c_str());
}

// A law with parameters left out reads one number for every layer of x.
TEST(HostileE2E, LawsOfLayeredArrays) {
    const std::string ok = zble2e::Scalar("ok", 1);
    auto near = [](const std::string& d, const char* tol = "1e-14") {
        return "d = " + d + "\nok = max(max(max(abs(d), 1), 2), 3) < " + tol + "\nok\n";
    };
    zble2e::RunCases({
        // R: pnorm(1)
        {.script = near("cdfn(matrix(2, 2, 2)) - 0.84134474606854293"), .output = ok},
        {.script = "x = reshape(1:8, 2|2|2)\n" + near("pdfn(x) - exp(-x .* x / 2) / sqrt(2 * pi)"),
         .output = ok},
        // R: qnorm(0.1); the quantile's own accuracy is about 1e-8.
        {.script = near("qfn(matrix(2, 2, 2) / 10) + 1.2815515655446004", "1e-8"), .output = ok},
    });
}

// An interrupt sent while a kernel works on a large matrix (many seconds of
// work, minutes on a loaded machine) ends the statement with error 4000
// within a second on a quiet machine; the test allows twenty, for loaded
// ones, and prints the time. The engine then runs the next script.
struct LongKernel {
    const char* name;
    const char* setup;      // makes x
    const char* statement;  // assigns e
};

class InterruptE2E : public ::testing::TestWithParam<LongKernel> {};

TEST_P(InterruptE2E, InterruptStopsALongKernel) {
    const LongKernel& k = GetParam();
    zble2e::Settings settings;
    settings.timeoutMs = 60000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, k.setup);
    Clock::time_point sent;
    const zblclient::Transcript t = zble2e::Interrupt(s, k.statement, 500, &sent);
    const double took = Seconds(Clock::now() - sent);
    ASSERT_TRUE(t.completed) << t.describe();
    EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    EXPECT_LT(took, 20.0) << "the statement ended " << took << " s after the interrupt";
    std::printf("%s: interrupt to completion: %.3f s\n", k.name, took);
    // No result was stored, and the next script runs.
    const zblclient::Transcript next = zble2e::Script(s, "exist(\"e\")\n1 + 1\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), zble2e::Scalar("exist", -1) + zble2e::Scalar("_tmp", 2))
        << next.describe();
    EXPECT_EQ(s.finish(), 0);
}

// Each statement runs for about a minute (svd, eiggn) or several seconds
// (eigsm) on a quiet machine: eigsm's
// rotations, the singular value decomposition (Householder reduction,
// accumulations, QR steps), the general eigenproblem (Hessenberg reduction,
// LR steps).
INSTANTIATE_TEST_SUITE_P(
    HostileE2E, InterruptE2E,
    ::testing::Values(LongKernel{"eigsm", "randomize(7)\nx = uniform(1500, 1500)\nx = x + x'\n",
                                 "e = eigsm(x)\n"},
                      LongKernel{"svd", "randomize(7)\nx = uniform(2000, 2000)\n", "e = svd(x)\n"},
                      LongKernel{"eiggn", "randomize(7)\nx = uniform(1500, 1500)\n",
                                 "e = eiggn(x)\n"}),
    [](const ::testing::TestParamInfo<LongKernel>& info) { return std::string(info.param.name); });

}  // namespace
