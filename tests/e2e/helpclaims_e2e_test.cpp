// What the help pages claim about methods and accuracy, checked through the
// real engine against independent values: closed forms, and values computed
// once with R (the expression beside each).
//
// sker cuts a procedure kernel to [-1, 1]; lowess is one robustness pass
// fitted at every point; agglom's MEAN_LINK, AVERAGE and WARD are McQuitty's,
// the group average and Ward's methods, and a.g codes the merge heights;
// qfc and qff hold eight significant digits; nelmin's eps counts only after a
// cycle's fixed test; dates before 14 September 1752 are Julian and parts out
// of range roll over; fft's exponent has the sign opposite to R's; file names
// are taken inside the working directory, absolute ones too.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using namespace zble2e;

// The elements a script prints, in order, at 17 significant digits.
std::vector<double> Printed(const std::string& script) {
    Session s;
    const std::string out = Script(s, "setenv(\"outputformat\", \"% .17g\")\n" + script).output();
    std::vector<double> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("[")) continue;
        const char* at = line.c_str() + line.find(']') + 1;
        for (char* end = nullptr;; at = end) {
            const double v = std::strtod(at, &end);
            if (end == at) break;
            values.push_back(v);
        }
    }
    return values;
}

void ExpectAbsNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                   const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_LE(std::abs(got[i] - want[i]), tol)
            << what << " [" << i << "]: " << got[i] << " against " << want[i];
    }
}

void ExpectRelNear(const std::vector<double>& got, const std::vector<double>& want, double rel,
                   const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_LE(std::abs(got[i] - want[i]), rel * std::abs(want[i]))
            << what << " [" << i << "]: " << got[i] << " against " << want[i];
    }
}

// Data at 0 alone, bandwidth 1: the sum at t is the kernel at -t itself. A
// Gaussian procedure counts within one bandwidth only (|u| = 1 inside).
TEST(HelpClaims, ProcedureKernelIsCutOutsideOneBandwidth) {
    const double phi0 = 1 / std::sqrt(2 * std::numbers::pi);
    const std::vector<double> got = Printed(
        "proc(k) = gauss(u)\n  k = exp(-u .* u / 2) / sqrt(2 * pi)\nendp\n"
        "sker(0, 1, \"gauss\", 1, #(0, 0.5, -1, 1.01, 2, -3))\n");
    ExpectRelNear(got, {phi0, phi0 * std::exp(-0.125), phi0 * std::exp(-0.5), 0, 0, 0}, 1e-14,
                  "sker gauss");
}

// 1000 points 0.01 apart: R's default delta (0.01 * range) would interpolate
// between fits; lowess fits every point, as lowess(iter = 1, delta = 0).
TEST(HelpClaims, LowessFitsEveryPointWithOneRobustnessPass) {
    const std::vector<double> got = Printed(
        "k = 1:1000\nx = k / 100\ny = sin(x) + (k - 7 * floor(k / 7)) / 10\n"
        "s = lowess(x, y, 0.1)\ns[5 | 500 | 995]\n");
    // R: k <- 1:1000; x <- k/100; y <- sin(x) + (k %% 7)/10;
    // lowess(x, y, f = 0.1, iter = 1, delta = 0)$y[c(5, 500, 995)]
    // (with the default delta: 0.35379841071225682, ...: 6e-5 away).
    ExpectRelNear(got, {0.35386071261839541, -0.63962767549859634, -0.18602411610226591}, 1e-12,
                  "lowess");
}

TEST(HelpClaims, AgglomMethodsAreTheNamedOnes) {
    // The sorted merge heights of six points; R: x <- cbind(c(0, 1, 4, 7, 12,
    // 20), c(0, 2, 1, 5, 3, 8)); hclust(dist(x), method)$height.
    const std::string data = "x = #(0, 1, 4, 7, 12, 20) ~ #(0, 2, 1, 5, 3, 8)\nd = distance(x)\n";
    const std::string heights = "h = sort(paf(a.g[, 1], a.g[, 1] != NaN))\n";
    struct Case {
        const char* call;
        const char* shown;  // how the heights are printed
        std::vector<double> want;
        const char* method;  // R's
    } cases[] = {
        {"agglom(d, \"MEAN_LINK\", 3)",
         "h",
         {2.2360679774997898, 3.6426916428930198, 5.3851648071345037, 8.1522036995066109,
          15.24316335740264},
         "mcquitty"},
        {"agglom(d, \"AVERAGE\", 3)",
         "h",
         {2.2360679774997898, 3.6426916428930198, 5.3851648071345037, 8.6619030574695923,
          16.34108249329304},
         "average"},
        // Plain distances: twice the heights are ward.D's.
        {"agglom(d, \"WARD\", 3)",
         "2 * h",
         {2.2360679774997898, 4.1115661980240965, 5.3851648071345037, 13.388708528410456,
          24.406308116165519},
         "ward.D"},
        // Squared distances: sqrt(2 h) are ward.D2's.
        {"agglom(d .* d, \"WARD\", 3)",
         "sqrt(2 * h)",
         {2.2360679774997898, 4.0414518843273806, 5.3851648071345037, 12.974333637352377,
          21.01586702153082},
         "ward.D2"},
    };
    for (const Case& c : cases) {
        const std::vector<double> got =
            Printed(data + "a = " + c.call + "\n" + heights + c.shown + "\n");
        ExpectRelNear(got, c.want, 1e-12, c.method);
    }
}

TEST(HelpClaims, ChiSquareAndFQuantilesHoldEightDigits) {
    struct Case {
        const char* call;
        double want;
        const char* reference;
    } cases[] = {
        {"qfc(0.95, 1)", 3.841458820694124, "R: qchisq(0.95, 1)"},
        {"qfc(0.05, 5)", 1.145476226061769, "R: qchisq(0.05, 5)"},
        {"qfc(0.541, 21)", 20.999086484634098, "R: qchisq(0.541, 21)"},
        {"qfc(0.3, 2)", -2 * std::log(0.7), "-2 log(1 - p)"},
        {"qff(0.95, 5, 3)", 9.0134551675225776, "R: qf(0.95, 5, 3)"},
        {"qff(0.3435, 3, 100)", 0.53924202221003659, "R: qf(0.3435, 3, 100)"},
        {"qff(0.999, 100, 7)", 11.951181068251877, "R: qf(0.999, 100, 7)"},
        {"qff(0.9, 2, 7)", 3.5 * (std::pow(0.1, -2.0 / 7) - 1), "n/2 ((1 - p)^(-2/n) - 1)"},
    };
    for (const Case& c : cases)
        ExpectRelNear(Printed(std::string(c.call) + "\n"), {c.want}, 1e-8, c.reference);
}

// a.g in pre-order: a merge (height, 0) before its two subtrees, an object
// (NaN, number), the last row (NaN, 0). Objects 1, 2 and 3, 4 lie 1 apart;
// the pairs are 5 apart at their nearest ((0, 1) to (4, 4)) and sqrt(41) at
// their farthest ((0, 0) to (5, 4)).
TEST(HelpClaims, AgglomTreeHoldsTheMergeHeightsInPreOrder) {
    const double n = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* method;
        double root;
    } cases[] = {{"single", 5}, {"complete", std::sqrt(41.0)}};
    for (const Case& c : cases) {
        const std::vector<double> got =
            Printed(std::string("x = #(0, 0, 4, 5) ~ #(0, 1, 4, 4)\na = agglom(distance(x), \"") +
                    c.method + "\", 2)\na.g\n");
        // Printed row by row: (column 1, column 2) of every row.
        const std::vector<double> want = {c.root, 0, 1, 0, n, 1, n, 2, 1, 0, n, 3, n, 4, n, 0};
        ASSERT_EQ(got.size(), want.size()) << c.method;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << c.method << " [" << i << "]: " << got[i];
            } else {
                EXPECT_NEAR(got[i], want[i], 1e-12 * (1 + want[i])) << c.method << " [" << i << "]";
            }
        }
    }
}

// The bowl (x1 - 1)^2 + (x2 + 2)^2 has its minimum at (1, -2), Rosenbrock's
// function at (1, 1). A simplex built afresh stops on its own test, so every
// eps down to 1e-12 gives the same search; eps 0 runs until maxiter.
TEST(HelpClaims, NelminEpsCountsOnlyAfterTheFixedTest) {
    const std::string bowl = "proc(y) = bowl(x)\ny = (x[1] - 1)^2 + (x[2] + 2)^2\nendp\n";
    for (const char* eps : {"10", "1", "0.001", "1e-8", "1e-12"}) {
        const std::vector<double> got =
            Printed(bowl + "r = nelmin(#(0, 0), \"bowl\", 200, " + eps + ")\nr\n");
        ASSERT_EQ(got.size(), 4u) << eps;
        EXPECT_NEAR(got[0], 1, 1e-4) << eps;
        EXPECT_NEAR(got[1], -2, 1e-4) << eps;
        EXPECT_EQ(got[2], 31) << "eps " << eps << ": the iterations the page names";
        EXPECT_EQ(got[3], 1) << eps;
    }
    const std::vector<double> zero = Printed(bowl + "r = nelmin(#(0, 0), \"bowl\", 200, 0)\nr\n");
    ASSERT_EQ(zero.size(), 4u);
    EXPECT_EQ(zero[2], 200);
    EXPECT_EQ(zero[3], 0);

    // Rosenbrock from (-1.2, 1), counting the evaluations.
    const std::string rosen =
        "proc(y) = rosen(x)\nnev = getglobal(\"nev\") + 1\nputglobal(\"nev\")\n"
        "y = 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2\nendp\nnev = 0\n";
    std::vector<double> first;
    for (const char* eps : {"0.1", "1e-3", "1e-8", "1e-15"}) {
        const std::vector<double> got =
            Printed(rosen + "r = nelmin(#(-1.2, 1), \"rosen\", 1000, " + eps + ")\nr\nnev\n");
        ASSERT_EQ(got.size(), 5u) << eps;
        EXPECT_LE(std::hypot(got[0] - 1, got[1] - 1), 1e-4) << eps;
        EXPECT_EQ(got[2], 91) << eps;
        EXPECT_EQ(got[3], 1) << eps;
        if (first.empty()) {
            first = got;
        } else {
            EXPECT_EQ(got, first) << "eps " << eps << " changed the search";
        }
    }
    // The default of 50 iterations stops far from (1, 1), not converged.
    const std::vector<double> capped = Printed(rosen + "r = nelmin(#(-1.2, 1), \"rosen\")\nr\n");
    ASSERT_EQ(capped.size(), 4u);
    EXPECT_NEAR(capped[0], 0.59, 0.005);
    EXPECT_NEAR(capped[1], 0.34, 0.005);
    EXPECT_GT(std::hypot(capped[0] - 1, capped[1] - 1), 0.5);
    EXPECT_EQ(capped[2], 50);
    EXPECT_EQ(capped[3], 0);
}

// The calendar date and weekday shown for parts given to settime; the
// weekday is that of the same day in the proleptic Gregorian calendar of
// std::chrono (a Julian date lies 10 days behind until 28 February 1700
// Julian, 11 days after).
TEST(HelpClaims, DatesBeforeTheSwitchAreJulianAndPartsRollOver) {
    using namespace std::chrono;
    struct Case {
        int y, m, d;          // given
        int sy, sm, sd;       // shown
        year_month_day same;  // the same day, Gregorian
    } cases[] = {
        {1600, 1, 1, 1600, 1, 1, year{1600} / 1 / 11},
        {1700, 2, 29, 1700, 2, 29, year{1700} / 3 / 11},  // a Julian leap day
        {1752, 9, 2, 1752, 9, 2, year{1752} / 9 / 13},
        {1752, 9, 5, 1752, 9, 16, year{1752} / 9 / 16},  // Julian 5 September
        {1752, 9, 14, 1752, 9, 14, year{1752} / 9 / 14},
        {2023, 2, 30, 2023, 3, 2, year{2023} / 3 / 2},
        {2023, 13, 1, 2024, 1, 1, year{2024} / 1 / 1},
        {2023, 0, 15, 2022, 12, 15, year{2022} / 12 / 15},
        {2023, 3, 0, 2023, 2, 28, year{2023} / 2 / 28},
        {2024, 3, 0, 2024, 2, 29, year{2024} / 2 / 29},
        {4000, 2, 29, 4000, 3, 1, year{4000} / 2 / 29},  // 4000 is no leap year
    };
    std::string y, m, d;
    for (const Case& c : cases) {
        for (auto [list, v] : {std::pair{&y, c.y}, {&m, c.m}, {&d, c.d}})
            *list += (list->empty() ? "" : " | ") + std::to_string(v);
    }
    const std::vector<double> got =
        Printed("t = settime(" + y + ", " + m + ", " + d +
                ")\nnyear(t) ~ nmonth(t) ~ ndayofmonth(t) ~ ndayofweek(t)\n");
    ASSERT_EQ(got.size(), 4 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what =
            std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d);
        ASSERT_TRUE(c.same.ok()) << what;
        EXPECT_EQ(got[4 * i], c.sy) << what;
        EXPECT_EQ(got[4 * i + 1], c.sm) << what;
        EXPECT_EQ(got[4 * i + 2], c.sd) << what;
        EXPECT_EQ(got[4 * i + 3], weekday{sys_days{c.same}}.c_encoding() + 1) << what;
    }
}

// X[m] = sum over k of x[k] exp(+2 pi i k m / n): a 1 at k = 1 gives
// exp(2 pi i m / 8); R's sign would give its conjugate.
TEST(HelpClaims, FftHasThePlusSignInItsExponent) {
    std::vector<double> want;
    for (int m = 0; m < 8; ++m) {
        want.push_back(std::cos(2 * std::numbers::pi * m / 8));
        want.push_back(std::sin(2 * std::numbers::pi * m / 8));
    }
    ExpectAbsNear(Printed("x = #(0, 1, 0, 0, 0, 0, 0, 0)\nfft(x ~ (0 * x))\n"), want, 1e-14,
                  "fft of a unit at k = 1");
    // The page's example 1, 2, 3, 4: R's fft gives 10, -2+2i, -2, -2-2i.
    want.clear();
    for (int m = 0; m < 4; ++m) {
        double re = 0, im = 0;
        for (int k = 0; k < 4; ++k) {
            re += (k + 1) * std::cos(2 * std::numbers::pi * k * m / 4);
            im += (k + 1) * std::sin(2 * std::numbers::pi * k * m / 4);
        }
        want.push_back(re);
        want.push_back(im);
    }
    ExpectAbsNear(Printed("x = (1|2|3|4)\nfft(x ~ (0 * x))\n"), want, 1e-13, "fft of 1..4");
    EXPECT_NEAR(want[3], -2, 1e-12);  // the second element is -2-2i, R's conjugate
}

// write and read take every name inside the working directory: an absolute
// name names a folder below it, and ".." is refused.
TEST(HelpClaims, FileNamesStayInsideTheWorkingDirectory) {
    namespace fs = std::filesystem;
    Session s;
    ASSERT_TRUE(s.ok());
    const std::string dir = fs::canonical(s.dir()).string();  // absolute, from "/"
    const std::string name = dir + "/f.dat";
    // Without the folder <dir><dir> the write fails, though <dir> is writable.
    zblclient::Transcript t = s.run("write(1 ~ 2, \"" + name + "\")\n");
    EXPECT_NE(t.error().find("Can not open file for writing : " + name), std::string::npos)
        << t.error();
    EXPECT_FALSE(fs::exists(name));
    // With it, the file lands there.
    ASSERT_TRUE(fs::create_directories(dir + dir));
    t = s.run("write(1 ~ 2, \"" + name + "\")\n");
    EXPECT_EQ(t.error(), "");
    EXPECT_TRUE(fs::exists(dir + name));
    EXPECT_FALSE(fs::exists(name));
    // A file that exists where its absolute name points is not read ...
    { std::ofstream(dir + "/g.dat") << "5 6\n"; }
    for (const char* command : {"read", "readascii"}) {
        const std::string args = std::string(command) == "read" ? "" : ", \" \\n\"";
        t = s.run(std::string("y = ") + command + "(\"" + dir + "/g.dat\"" + args + ")\n");
        EXPECT_NE(t.error().find("Can not open data file : " + dir + "/g.dat"), std::string::npos)
            << command << ": " << t.error();
    }
    // ... and a name with ".." is refused.
    t = s.run("write(1 ~ 2, \"../up.dat\")\n");
    EXPECT_NE(t.error().find("Can not open file for writing : ../up.dat"), std::string::npos)
        << t.error();
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "up.dat"));
    t = s.run("y = read(\"../" + fs::path(dir).filename().string() + "/g.dat\")\n");
    EXPECT_NE(t.error().find("Can not open data file"), std::string::npos) << t.error();
}

}  // namespace
