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
//
// kmeans's r is the variant and its limit, and the default stops after one
// pass; spline goes on beyond the data with the end intervals' cubics;
// agglom reads any column as distances, raises the heights after an
// inversion and lets a NaN upset the search; sker counts a NaN row in n and
// gives NaN near the top of the data; the dialogs take their answers from
// zbl's standard input; && and || are arithmetic.
//
// cartsplit tests minsize on the best cut alone and finds its options by
// name; agglom's a.d takes the clusters by their smallest object; convert
// makes one text column after column; show lists 20 points; nnrdovm's
// limits below 3 give one step and logistic units are cut beyond 15;
// spline walks alpha down from 1; locpol's kernel is the quartic and its
// quadratic column a plain coefficient; dwt's details stand (L-2)/2 places
// on; getnow refuses granularities 5 to 7; filltime steps from the day
// reached; the minimisers' procedures see data through getglobal; and the
// README's habits: qft cuts its degrees of freedom, write's %f, string's
// missing %d, lists changed in place; the binomial and Poisson laws come
// from cdfb and cdfc.
//
// convert reads bytes as signed codes and c + 256 * (c < 0) turns them back;
// strlen, substr and the text sort work on bytes, the sort reading them as
// signed; a huge end of substr reads as -2^31; show leaves out the rows with
// NaN and numbers the rest again; bindata refuses widths and origins that
// give no bins; infinities written as text read back as NaN, and write
// refuses formats that do not suit the data; exist gives 10 for a procedure
// alone; execfile and func keep what their finished statements did, and a
// running procedure cannot be defined again; maxthreads caps the threads of
// a computation without changing a bit of its result, and maxmemory is read
// once from Zorbel.ini.
//
// exist's kinds; insert's names; show keeps the attributes of the points
// left in; filltime refuses a unit finer than its start and truncates its
// step; convert ends at NaN and Inf; write refuses other modes; substr
// just after the end is empty.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <set>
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

// ---- kmeans ----

// Observations as rows of p coordinates, clusters numbered from 1.
struct Points {
    std::vector<std::vector<double>> rows;
    std::string literal;  // the script's n x p matrix
};

Points MakePoints(const std::vector<std::vector<double>>& columns) {
    Points pts;
    const std::size_t n = columns[0].size();
    pts.rows.assign(n, {});
    for (std::size_t j = 0; j < columns.size(); ++j) {
        std::string col;
        for (std::size_t i = 0; i < n; ++i) {
            pts.rows[i].push_back(columns[j][i]);
            std::ostringstream v;
            v.precision(17);
            v << columns[j][i];
            col += (i == 0 ? "" : ", ") + v.str();
        }
        pts.literal += (j == 0 ? "#(" : " ~ #(") + col + ")";
    }
    return pts;
}

std::string Labels(const std::vector<int>& b) {
    std::string s = "#(";
    for (std::size_t i = 0; i < b.size(); ++i) s += (i == 0 ? "" : ", ") + std::to_string(b[i]);
    return s + ")";
}

double SquaredDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t j = 0; j < a.size(); ++j) s += (a[j] - b[j]) * (a[j] - b[j]);
    return s;
}

// The centres (means) and sizes of clusters 1..k.
void Centres(const Points& pts, const std::vector<int>& g, int k,
             std::vector<std::vector<double>>& centre, std::vector<int>& size) {
    const std::size_t p = pts.rows[0].size();
    centre.assign(static_cast<std::size_t>(k) + 1, std::vector<double>(p, 0.0));
    size.assign(static_cast<std::size_t>(k) + 1, 0);
    for (std::size_t i = 0; i < g.size(); ++i) {
        ++size[g[i]];
        for (std::size_t j = 0; j < p; ++j) centre[g[i]][j] += pts.rows[i][j];
    }
    for (int c = 1; c <= k; ++c)
        for (double& v : centre[c]) v /= size[c];
}

double WithinSS(const Points& pts, const std::vector<int>& g, int k) {
    std::vector<std::vector<double>> centre;
    std::vector<int> size;
    Centres(pts, g, k, centre, size);
    double s = 0;
    for (std::size_t i = 0; i < g.size(); ++i) s += SquaredDistance(pts.rows[i], centre[g[i]]);
    return s;
}

// The largest fall of the sum of squares that moving one observation to
// another cluster brings (0 when none lowers it): the exact change,
// -n0/(n0-1) d0 + nc/(nc+1) dc.
double BestTransferGain(const Points& pts, const std::vector<int>& g, int k) {
    std::vector<std::vector<double>> centre;
    std::vector<int> size;
    Centres(pts, g, k, centre, size);
    double best = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        const int own = g[i];
        if (size[own] < 2) continue;
        const double out =
            size[own] / (size[own] - 1.0) * SquaredDistance(pts.rows[i], centre[own]);
        for (int c = 1; c <= k; ++c) {
            if (c == own) continue;
            const double in = size[c] / (size[c] + 1.0) * SquaredDistance(pts.rows[i], centre[c]);
            best = std::max(best, out - in);
        }
    }
    return best;
}

// Whether every observation is nearest (or as near) to its own cluster's mean.
bool EachNearestToItsMean(const Points& pts, const std::vector<int>& g, int k) {
    std::vector<std::vector<double>> centre;
    std::vector<int> size;
    Centres(pts, g, k, centre, size);
    for (std::size_t i = 0; i < g.size(); ++i) {
        const double own = SquaredDistance(pts.rows[i], centre[g[i]]);
        for (int c = 1; c <= k; ++c)
            if (size[c] > 0 && SquaredDistance(pts.rows[i], centre[c]) < own * (1 - 1e-9))
                return false;
    }
    return true;
}

// k.g of kmeans(x, b, r) ("" for the default r).
std::vector<int> KmeansLabels(const Points& pts, const std::vector<int>& b, const std::string& r) {
    const std::vector<double> got = Printed("k = kmeans(" + pts.literal + ", " + Labels(b) +
                                            (r.empty() ? "" : ", " + r) + ")\nk.g\n");
    return std::vector<int>(got.begin(), got.end());
}

// The page's second example: six values, two clusters.
const Points kSix = MakePoints({{1, 2, 9, 1, 7, 3}});
const std::vector<int> kSixStart = {1, 2, 1, 1, 2, 2};

// Fifteen points in the plane, three clusters, started round robin.
Points Fifteen() {
    std::vector<double> u, v;
    for (int i = 0; i < 15; ++i) {
        u.push_back((i * 7 % 11) / 2.0 + (i % 3) * 3);
        v.push_back((i * 5 % 13) / 4.0 + (i % 2) * 2);
    }
    return MakePoints({u, v});
}

TEST(HelpClaims, KmeansDefaultStopsAfterOnePassAndZeroConverges) {
    // The six values: every partition into two clusters, for the optimum.
    double optimum = std::numeric_limits<double>::infinity();
    for (int mask = 1; mask < 63; ++mask) {
        std::vector<int> g;
        for (int i = 0; i < 6; ++i) g.push_back(1 + ((mask >> i) & 1));
        optimum = std::min(optimum, WithinSS(kSix, g, 2));
    }
    EXPECT_DOUBLE_EQ(optimum, 4.75);
    const std::vector<int> byDefault = KmeansLabels(kSix, kSixStart, "");
    EXPECT_DOUBLE_EQ(WithinSS(kSix, byDefault, 2), 46.75);
    EXPECT_GT(BestTransferGain(kSix, byDefault, 2), 1.0) << "the default left a move undone";
    // The page's way to the sum of squares, sum(k.s .* k.v), agrees.
    EXPECT_EQ(
        Printed("k = kmeans(" + kSix.literal + ", " + Labels(kSixStart) + ")\nsum(k.s .* k.v)\n"),
        std::vector<double>{46.75});
    for (const char* r : {"0", "1", "10000", "-1"})
        EXPECT_DOUBLE_EQ(WithinSS(kSix, KmeansLabels(kSix, kSixStart, r), 2), optimum) << r;

    // Fifteen points: the default is the run with the limit n (one pass: a
    // pass moves at most n observations) and is no local optimum; r = 0 is.
    const Points fifteen = Fifteen();
    std::vector<int> start;
    for (int i = 0; i < 15; ++i) start.push_back(1 + i % 3);
    const std::vector<int> one = KmeansLabels(fifteen, start, "");
    EXPECT_EQ(one, KmeansLabels(fifteen, start, "15"));
    EXPECT_EQ(one, KmeansLabels(fifteen, start, "100"));
    EXPECT_GT(BestTransferGain(fifteen, one, 3), 0.1);
    const std::vector<int> converged = KmeansLabels(fifteen, start, "0");
    EXPECT_LE(BestTransferGain(fifteen, converged, 3), 1e-9 * WithinSS(fifteen, converged, 3));
    EXPECT_LT(WithinSS(fifteen, converged, 3), WithinSS(fifteen, one, 3) * 0.95);
    // The plain-distance variants run to convergence with limit 0: every
    // point nearest to its own cluster's mean.
    for (const char* r : {"10000", "-1"})
        EXPECT_TRUE(EachNearestToItsMean(fifteen, KmeansLabels(fifteen, start, r), 3)) << r;
}

TEST(HelpClaims, KmeansBestMoveVariantsMoveOnePerPass) {
    auto moved = [](const std::vector<int>& g) {
        int n = 0;
        for (std::size_t i = 0; i < g.size(); ++i) n += g[i] != kSixStart[i];
        return n;
    };
    // 20000 + L and -20000 - L: L moves (at least one), one per pass.
    EXPECT_EQ(moved(KmeansLabels(kSix, kSixStart, "20000")), 1);
    EXPECT_EQ(moved(KmeansLabels(kSix, kSixStart, "20001")), 1);
    EXPECT_EQ(moved(KmeansLabels(kSix, kSixStart, "20002")), 2);
    EXPECT_EQ(moved(KmeansLabels(kSix, kSixStart, "-20001")), 1);
    EXPECT_DOUBLE_EQ(WithinSS(kSix, KmeansLabels(kSix, kSixStart, "20100"), 2), 4.75);
    // Rows started at 0 join with their first move; stopped early, a
    // best-move run leaves some at 0.
    const std::vector<int> part = {1, 0, 2, 0, 0, 1};
    const std::vector<int> early = KmeansLabels(kSix, part, "20001");
    EXPECT_EQ(std::count(early.begin(), early.end(), 0), 2);
    const std::vector<int> all = KmeansLabels(kSix, part, "0");
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0);
    // 30000: the given clusters stay, the rows at 0 join the nearest mean of
    // them: 1 and 3 (mean 2) and 9 (mean 9) take 2 -> 1, 1 -> 1, 7 -> 2.
    EXPECT_EQ(KmeansLabels(kSix, part, "30000"), (std::vector<int>{1, 1, 2, 1, 2, 1}));
    EXPECT_EQ(KmeansLabels(kSix, {1, 2, 2, 1, 1, 2}, "30000"),
              (std::vector<int>{1, 2, 2, 1, 1, 2}));
}

TEST(HelpClaims, KmeansOnlyLloydEmptiesACluster) {
    // Cluster 2 holds 2 and 8, both nearer to the other means: Lloyd's pass
    // moves both away; the others keep 8 alone in cluster 2.
    const Points x = MakePoints({{0, 1, 2, 8, 9, 10}});
    const std::string call = "kmeans(" + x.literal + ", #(1, 1, 2, 2, 3, 3), ";
    const std::vector<double> got = Printed("k = " + call + "-1)\nk.g\nk.s\nk.c\nk.v\n");
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 6),
              (std::vector<double>{1, 1, 1, 3, 3, 3}));
    EXPECT_EQ(std::vector<double>(got.begin() + 6, got.begin() + 9),
              (std::vector<double>{3, 0, 3}));
    EXPECT_TRUE(std::isnan(got[10]));
    EXPECT_TRUE(std::isnan(got[13]));
    for (const char* r : {"0", "10000", "-20001", "20001"}) {
        const std::vector<double> s = Printed("k = " + call + r + ")\nk.s\n");
        EXPECT_EQ(s, (std::vector<double>{3, 1, 2})) << r;
    }
}

// ---- spline ----

// The natural interpolating spline through (k, k^2), k = 1..6: second
// derivatives 0 at both ends, g(k-1) + 4 g(k) + g(k+1) = 6 * 2 inside,
// solved exactly: 48/19, 36/19, 36/19, 48/19.
TEST(HelpClaims, SplineGoesOnWithTheEndIntervalsCubics) {
    const double g5 = 48.0 / 19, g2 = 48.0 / 19;
    // The cubic of [5, 6] at 8 (t = 3 past 5), and of [1, 2] at 0.
    auto cubic = [](double x, double xl, double yl, double yr, double gl, double gr) {
        const double a = xl + 1 - x, b = x - xl;
        return a * yl + b * yr + ((a * a * a - a) * gl + (b * b * b - b) * gr) / 6;
    };
    const double at8 = cubic(8, 5, 25, 36, g5, 0), at0 = cubic(0, 1, 1, 4, 0, g2);
    // The straight continuations with the end slopes.
    const double slope6 = 11 + g5 / 6, slope1 = 3 - g2 / 6;
    EXPECT_NEAR(at8, 1054.0 / 19, 1e-12);
    EXPECT_NEAR(36 + 2 * slope6, 1118.0 / 19, 1e-12);
    ExpectRelNear(Printed("spline(1:6, (1:6)^2, 8 | 0 | 6, 0)\n"), {at8, at0, 36}, 1e-13,
                  "spline beyond the data");
    EXPECT_NEAR(at0, -2, 1e-12);
    EXPECT_NEAR(1 - slope1, -30.0 / 19, 1e-12);
    // The smoothing spline too: its values at 5, 6, ..., 9 lie on one cubic
    // (fourth difference 0), which bends (second difference not 0).
    const std::vector<double> s =
        Printed("x = 1:6\ny = x .* x + #(0, 1, 0, 1, 0, 1)\nspline(x, y, 5:9, 0.5)\n");
    ASSERT_EQ(s.size(), 5u);
    EXPECT_NEAR(s[0] - 4 * s[1] + 6 * s[2] - 4 * s[3] + s[4], 0, 1e-9);
    EXPECT_GT(std::abs(s[2] - 2 * s[3] + s[4]), 0.5);
}

// ---- agglom ----

TEST(HelpClaims, AgglomReadsAnyColumnAsDistances) {
    // 7 values: the first 6 cluster 4 objects, the 7th is not used.
    const std::vector<double> seven =
        Printed("a = agglom(#(1, 2, 3, 4, 5, 6, 7), \"single\", 2)\na.g\n");
    const std::vector<double> six =
        Printed("a = agglom(#(1, 2, 3, 4, 5, 6, 99), \"single\", 2)\na.g\n");
    EXPECT_EQ(seven.size(), 16u);  // 2m rows of two for m = 4
    ASSERT_EQ(seven.size(), six.size());
    for (std::size_t i = 0; i < six.size(); ++i)
        EXPECT_TRUE(seven[i] == six[i] || (std::isnan(seven[i]) && std::isnan(six[i]))) << i;
    // 10 observations read as the distances of 5 objects.
    EXPECT_EQ(Printed("a = agglom(1:10, \"single\", 2)\na.p\n").size(), 5u);
    EXPECT_EQ(Printed("a = agglom(1:9, \"single\", 2)\na.p\n").size(), 4u);
}

// Three objects all 2 apart: CENTROID and MEDIAN_LINK merge at 2, then at
// 1.5; four: 2, 1.5, 4/3. Each height below its predecessor, and the later
// ones, are multiplied by 1 + 2^-20 in each of the two cuts.
TEST(HelpClaims, AgglomRaisesTheHeightsAfterAnInversion) {
    const double f = 1 + std::ldexp(1.0, -20);
    for (const char* method : {"CENTROID", "MEDIAN_LINK"}) {
        const std::vector<double> g =
            Printed(std::string("a = agglom(#(2, 2, 2), \"") + method + "\", 2)\na.g\na.d\n");
        ASSERT_EQ(g.size(), 13u) << method;
        EXPECT_NEAR(g[0], 1.5 * f * f, 1e-15) << method;
        EXPECT_NEAR(g[0], 1.5000028610, 1e-10) << method;
        EXPECT_EQ(g[4], 2) << method;
        EXPECT_EQ(g[12], 1.5) << method << ": a.d holds the distance itself";
    }
    const std::vector<double> g = Printed(
        "a = agglom(#(2, 2, 2, 2, 2, 2), \"CENTROID\", 2)\nh = a.g[, 1]\npaf(h, h != NaN)\n");
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NEAR(g[0], 4.0 / 3 * f * f * f * f, 1e-15);
    EXPECT_NEAR(g[1], 1.5 * f * f, 1e-15);
    EXPECT_EQ(g[2], 2);
}

// The points 0, 1, 5, 6: SINGLE merges (1, 2) and (3, 4) at 1, then at 4.
TEST(HelpClaims, AgglomLetsANaNUpsetTheSearch) {
    const double n = std::numeric_limits<double>::quiet_NaN();
    auto tree = [](const std::string& change) {
        return Printed("d = distance(#(0, 1, 5, 6))\n" + change +
                       "a = agglom(d, \"single\", 2)\na.g\n");
    };
    auto same = [](const std::vector<double>& got, const std::vector<double>& want,
                   const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "]";
            } else {
                EXPECT_NEAR(got[i], want[i], 1e-5) << what << " [" << i << "]";
            }
        }
    };
    same(tree(""), {4, 0, 1, 0, n, 1, n, 2, 1, 0, n, 3, n, 4, n, 0}, "no NaN");
    // d(1, 3) NaN: object 2 joins 3 and 4 at 4 before object 1 joins at 1.
    same(tree("d[1, 3] = NaN\nd[3, 1] = NaN\n"), {1, 0, n, 1, 4, 0, n, 2, 1, 0, n, 3, n, 4, n, 0},
         "d(1, 3) NaN");
    // d(3, 4) NaN, the last pair: 3 and 4 merge at height NaN, a row (NaN, 0).
    same(tree("d[3, 4] = NaN\nd[4, 3] = NaN\n"), {4, 0, 1, 0, n, 1, n, 2, n, 0, n, 3, n, 4, n, 0},
         "d(3, 4) NaN");
}

// ---- sker ----

// The Epanechnikov sums over 0, 1, 2, 3, 4 and a NaN, h = 1.5: the five
// numbers' kernel values divided by n h with n = 6.
TEST(HelpClaims, SkerCountsANaNRowAndGivesNaNNearTheTop) {
    auto epa = [](double u) { return std::abs(u) <= 1 ? 0.75 * (1 - u * u) : 0.0; };
    auto sum = [&](double t) {
        double s = 0;
        for (double x : {0.0, 1.0, 2.0, 3.0, 4.0}) s += epa((x - t) / 1.5);
        return s;
    };
    const std::vector<double> got = Printed(
        "x = #(0, 1, 2, NaN, 3, 4)\nsker(x, 1.5, \"epa\", matrix(6), 2 | 2.4 | 2.5 | 3 | -3)\n");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(got[0], sum(2) / (6 * 1.5), 1e-15);  // n = 6: the NaN row counts
    EXPECT_NEAR(got[0], 0.17593, 1e-5);
    EXPECT_NEAR(got[0] * 6 / 5, 0.21111, 1e-5);
    EXPECT_NEAR(got[1], sum(2.4) / (6 * 1.5), 1e-15);  // 4 > 2.4 + 1.5
    EXPECT_TRUE(std::isnan(got[2]));                   // nothing above 2.5 + 1.5
    EXPECT_TRUE(std::isnan(got[3]));
    EXPECT_EQ(got[4], 0);
    // A NaN in w or in a later column of x: NaN where its row is in the window.
    const std::vector<double> w =
        Printed("sker(#(0, 1, 2, 3, 4), 1.5, \"epa\", #(1, 1, NaN, 1, 1), 2 | -3)\n");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(std::isnan(w[0]));
    EXPECT_EQ(w[1], 0);
    const std::vector<double> col = Printed(
        "x = #(0, 1, 2, 3, 4) ~ #(0, 0, NaN, 0, 0)\nsker(x, 1.5 ~ 1, \"epa\", matrix(5), 2 ~ 0)\n");
    ASSERT_EQ(col.size(), 1u);
    EXPECT_TRUE(std::isnan(col[0]));
}

// ---- cartsplit ----

// The sum of squared deviations of y[from, to).
double SumOfSquares(const std::vector<double>& y, std::size_t from, std::size_t to) {
    double mean = 0;
    for (std::size_t i = from; i < to; ++i) mean += y[i];
    mean /= static_cast<double>(to - from);
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += (y[i] - mean) * (y[i] - mean);
    return s;
}

// x = 1..8: every cut "x up to k" computed here; the best (k = 1) leaves one
// observation, the best with two on either side is k = 4 (75), yet with
// minsize 2 the root stays a leaf.
TEST(HelpClaims, CartsplitTestsMinsizeOnTheBestCutAlone) {
    const std::vector<double> y = {10, 0, 0, 0, 5, 5, 5, 5};
    const std::size_t n = y.size();
    std::size_t best = 0, bestFitting = 0;
    double bestSs = 1e300, bestFittingSs = 1e300;
    for (std::size_t k = 1; k < n; ++k) {
        const double ss = SumOfSquares(y, 0, k) + SumOfSquares(y, k, n);
        if (ss < bestSs) bestSs = ss, best = k;
        if (k >= 2 && n - k >= 2 && ss < bestFittingSs) bestFittingSs = ss, bestFitting = k;
    }
    EXPECT_EQ(best, 1u);
    EXPECT_NEAR(bestSs, 300.0 / 7, 1e-12);  // 0 + 42.857
    EXPECT_EQ(bestFitting, 4u);
    EXPECT_NEAR(bestFittingSs, 75, 1e-12);
    const double total = SumOfSquares(y, 0, n);
    EXPECT_NEAR(total, 87.5, 1e-12);

    const std::string data = "x = 1:8\ny = #(10, 0, 0, 0, 5, 5, 5, 5)\n";
    // Without options the root is cut at x up to 1: ssr of root, left, right.
    const std::vector<double> free = Printed(data + "c = cartsplit(x, y, 1)\nc.ssr[1:3]\n");
    ExpectAbsNear(free, {total, SumOfSquares(y, 0, 1), SumOfSquares(y, 1, n)}, 1e-9, "no options");
    // minsize 2, given by name: the root alone.
    ExpectAbsNear(Printed(data + "minsize = 2\nc = cartsplit(x, y, 1, list(minsize))\n"
                                 "rows(c.vec) ~ c.ssr ~ c.nelem\n"),
                  {1, total, 8}, 1e-9, "minsize 2");
    // All three by name are taken; bare values are refused.
    ExpectAbsNear(
        Printed(data + "mincut = 5\nminsize = 1\nmindev = 0.5\n"
                       "c = cartsplit(x, y, 1, list(mincut, minsize, mindev))\nc.nelem\n"),
        {8, 1, 7, 3, 4}, 0, "mincut 5");
    Session s;
    const zblclient::Transcript t = Script(s, data + "c = cartsplit(x, y, 1, list(5, 5, 0.5))\n");
    EXPECT_NE(t.error().find("cartsplit: optional parameter given, but not used"),
              std::string::npos)
        << t.error();
}

// ---- agglom's a.d ----

// Three groups well apart, numbered by a.p in the order of the tree: a.d
// takes them in the order of their smallest object, i.e. as their numbers
// first appear in a.p. The linkage distances are computed here.
TEST(HelpClaims, AgglomDistancesFollowTheClustersSmallestObjects) {
    const std::vector<double> y = {0, 1, 30, 31, 10, 11};
    const std::vector<std::vector<int>> groups = {{0, 1}, {2, 3}, {4, 5}};  // by smallest object
    struct Case {
        const char* method;
        double (*link)(const std::vector<double>&);  // of the pairwise distances
    } cases[] = {
        {"AVERAGE",
         [](const std::vector<double>& d) {
             double s = 0;
             for (double v : d) s += v;
             return s / static_cast<double>(d.size());
         }},
        {"SINGLE",
         [](const std::vector<double>& d) { return *std::min_element(d.begin(), d.end()); }},
        {"COMPLETE",
         [](const std::vector<double>& d) { return *std::max_element(d.begin(), d.end()); }},
    };
    for (const Case& c : cases) {
        const std::vector<double> got =
            Printed(std::string("a = agglom(distance(#(0, 1, 30, 31, 10, 11)), \"") + c.method +
                    "\", 3)\na.p\na.d\n");
        ASSERT_EQ(got.size(), 9u) << c.method;
        // a.p: the pairs together, numbered 1 3 2 (the tree's order).
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 6),
                  (std::vector<double>{1, 1, 3, 3, 2, 2}))
            << c.method;
        std::vector<double> want;
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t b = a + 1; b < 3; ++b) {
                std::vector<double> d;
                for (int i : groups[a])
                    for (int j : groups[b]) d.push_back(std::abs(y[i] - y[j]));
                want.push_back(c.link(d));
            }
        }
        ExpectAbsNear(std::vector<double>(got.begin() + 6, got.end()), want, 1e-12, c.method);
    }
    // The page's mapping: 30, 10, 20 is d(1, 3), d(1, 2), d(3, 2) in a.p's numbers.
    EXPECT_EQ(Printed("a = agglom(distance(#(0, 1, 30, 31, 10, 11)), \"AVERAGE\", 3)\na.d\n"),
              (std::vector<double>{30, 10, 20}));
}

// ---- convert ----

// The text of codes read column after column up to the first 0.
std::string CodesColumnMajor(const std::vector<std::vector<int>>& rows) {
    std::string t;
    for (std::size_t j = 0; j < rows[0].size(); ++j)
        for (const std::vector<int>& r : rows) {
            if (r[j] == 0) return t;
            t += static_cast<char>(r[j]);
        }
    return t;
}

TEST(HelpClaims, ConvertMakesOneTextOfAllCodesColumnAfterColumn) {
    struct Case {
        const char* literal;
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {"(72 ~ 65) | (73 ~ 66)", {{72, 65}, {73, 66}}},
        {"(72 ~ 33) | (105 ~ 0)", {{72, 33}, {105, 0}}},
        {"(72 ~ 0) | (73 ~ 66)", {{72, 0}, {73, 66}}},
        {"72 | 105 | 0 | 65", {{72}, {105}, {0}, {65}}},
    };
    for (const Case& c : cases) {
        Session s;
        const std::string out = Script(s, std::string("convert(") + c.literal + ")\n").output();
        const std::string want = "[1,] \"" + CodesColumnMajor(c.rows) + "\"";
        EXPECT_NE(out.find(want), std::string::npos) << c.literal << ": " << out;
        EXPECT_EQ(out.find("[2,]"), std::string::npos) << c.literal << ": one text only";
    }
    EXPECT_EQ(CodesColumnMajor({{72, 65}, {73, 66}}), "HIAB");
    // A text gives its codes and a closing 0.
    EXPECT_EQ(Printed("convert(\"Hi!\")\n"), (std::vector<double>{'H', 'i', '!', 0}));
}

// The first code that is 0 modulo 256 ends the text, and so do NaN and the
// infinities.
TEST(HelpClaims, ConvertEndsTheTextAtNaNAndInfinities) {
    for (const char* code : {"0", "256", "NaN", "1 / 0", "-1 / 0"}) {
        Session s;
        const std::string out =
            Script(s, std::string("convert(72 | (") + code + ") | 73)\n").output();
        EXPECT_NE(out.find("[1,] \"H\"\r\n"), std::string::npos) << code << ": " << out;
    }
}

// ---- show ----

// zbl FILE in a fresh directory.
CliRun RunFile(const std::string& script) {
    Session s;
    { std::ofstream(s.dir() + "/f.zbl") << script; }
    return RunZbl({"f.zbl"}, s.dir());
}

TEST(HelpClaims, ShowListsTheFirstTwentyPoints) {
    for (int n : {19, 20, 21, 25}) {
        const CliRun r = RunFile("d = createdisplay(1, 1)\nx = (1:" + std::to_string(n) +
                                 ") ~ (1:" + std::to_string(n) + ")\nshow(d, 1, 1, x)\n");
        ASSERT_EQ(r.status, 0) << r.err;
        int listed = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("    ") && line.find(": (") != std::string::npos) ++listed;
        }
        EXPECT_EQ(listed, std::min(n, 20)) << n;
        EXPECT_EQ(r.out.find("    ...\n") != std::string::npos, n > 20) << n << ":\n" << r.out;
        EXPECT_NE(r.out.find("[data set of " + std::to_string(n) + " point(s)]"),
                  std::string::npos);
    }
}

// The points are the rows without a missing value, numbered again: with
// row 3 of 24 missing, point 20 is row 21, so x[21:rows(x), ] starts with a
// point already listed, and the rows without NaN, y, go on where the list
// ends.
TEST(HelpClaims, ShowLeavesOutRowsWithNaNAndNumbersTheRestAgain) {
    const CliRun r = RunFile(
        "d = createdisplay(1, 1)\nx = (1:24) ~ (1:24)\nx[3, 2] = NaN\nshow(d, 1, 1, x)\n"
        "x[21:rows(x), ]\ny = paf(x, sum(x == NaN, 2) == 0)\ny[21:rows(y), ]\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> listed;  // the first coordinate of every point listed
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(": (");
        if (line.starts_with("    ") && at != std::string::npos)
            listed.push_back(std::atoi(line.c_str() + at + 3));
    }
    std::vector<int> rows;  // the rows 1 to 24 but 3, the first 20
    for (int i = 1; i <= 24 && rows.size() < 20; ++i)
        if (i != 3) rows.push_back(i);
    EXPECT_EQ(listed, rows) << r.out;
    EXPECT_NE(r.out.find("[data set of 23 point(s)]"), std::string::npos) << r.out;
    // x[21:rows(x), ] shows rows 21 to 24: row 21 was point 20.
    EXPECT_NE(r.out.find("[1,]       21       21 \n[2,]       22       22 \n[3,]       23"),
              std::string::npos)
        << r.out;
    // y[21:rows(y), ] holds the three points after the list: rows 22 to 24.
    const std::size_t last = r.out.rfind("Contents of _tmp");
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[1,]       22       22 \n[2,]       23       23 \n[3,]       24       24",
                         last),
              std::string::npos)
        << r.out;
}

// With a row left out, the other points keep their own attributes: each
// point is drawn as the same row is drawn when no row is missing; a line
// through the row left out is not drawn, a line past it joins the same
// points, numbered again.
TEST(HelpClaims, ShowKeepsTheAttributesOfThePointsLeftIn) {
    const std::string marks =
        "setmaskp(x, 4 | 2 | 1 | 3, 8 | 9 | 10 | 11, 12 | 13 | 14 | 15)\n"
        "setmaskl(x, (1 ~ 2 ~ 3) | (3 ~ 4 ~ 0), 0, 1, 1)\nshow(d, 1, 1, x)\n";
    const CliRun full = RunFile("d = createdisplay(1, 1)\nx = (1:4) ~ (5:8)\n" + marks);
    const CliRun gap =
        RunFile("d = createdisplay(1, 1)\nx = (1:4) ~ (5:8)\nx[2, 2] = NaN\n" + marks);
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_EQ(gap.status, 0) << gap.err;
    // The attributes of each point, after "N: (x, y)".
    auto attributes = [](const std::string& out) {
        std::map<int, std::string> byRow;  // by the first coordinate, the row
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(": (");
            if (!line.starts_with("    ") || at == std::string::npos) continue;
            byRow[std::atoi(line.c_str() + at + 3)] = line.substr(line.find(')', at) + 1);
        }
        return byRow;
    };
    std::map<int, std::string> want = attributes(full.out);
    ASSERT_EQ(want.size(), 4u) << full.out;
    EXPECT_NE(want[1], want[3]) << full.out;
    want.erase(2);
    EXPECT_EQ(attributes(gap.out), want) << gap.out;
    EXPECT_NE(full.out.find("[line through points 1 2 3,"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("[line through points 3 4,"), std::string::npos) << full.out;
    EXPECT_EQ(gap.out.find("[line through points 1 "), std::string::npos) << gap.out;
    EXPECT_NE(gap.out.find("[line through points 2 3,"), std::string::npos) << gap.out;
}

// ---- the network ----

const std::string kXorNet =
    "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)\n"
    "xy = (0~0~0)|(0~1~1)|(1~0~1)|(1~1~1)\nnnrsettrain(4, xy, matrix(4))\n"
    "w0 = 0.1|-0.2|0.3|-0.1|0.2|0.1|0.05|0.3|-0.3\n";

TEST(HelpClaims, NnrdovmTakesOneStepForLimitsBelowThree) {
    auto weights = [](const char* limit) {
        return Printed(kXorNet + "r = nnrdovm(9|" + limit + "|0, w0)\nr.nwts\n");
    };
    const std::vector<double> one = weights("1");
    ASSERT_EQ(one.size(), 9u);
    const std::vector<double> start = {0.1, -0.2, 0.3, -0.1, 0.2, 0.1, 0.05, 0.3, -0.3};
    EXPECT_NE(one, start) << "a step is made";
    for (const char* limit : {"0", "2", "-5"}) EXPECT_EQ(weights(limit), one) << limit;
    EXPECT_NE(weights("3"), one) << "3 allows a second step";
}

// One input straight into one logistic output, weights (0, 1): the output is
// the logistic function of the input, cut to 0 and 1 beyond 15.
TEST(HelpClaims, LogisticUnitsAreCutBeyondFifteen) {
    const std::vector<double> in = {14.9, 15, 15.5, 40, -15, -15.5, 0.5};
    std::string col;
    for (double v : in) col += (col.empty() ? "" : ", ") + std::to_string(v);
    const std::vector<double> got = Printed(
        "nnrsetnet(1|0|1|3|0|0|0, 0|0|0|2, 0|1)\nnnrsettrain(2, (0~0.5)|(1~0.7), matrix(2))\n"
        "t = nnrtest(7|1, #(" +
        col + "), 0|1)\nt.result\n");
    ASSERT_EQ(got.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double want = in[i] > 15 ? 1 : in[i] < -15 ? 0 : 1 / (1 + std::exp(-in[i]));
        EXPECT_NEAR(got[i], want, 1e-15) << in[i];
    }
    EXPECT_EQ(got[2], 1.0);
    EXPECT_EQ(got[5], 0.0);
}

// ---- spline's search for alpha ----

using Dense = std::vector<std::vector<double>>;

// Solves a x = b for every column of b (Gauss-Jordan, partial pivoting).
Dense SolveDense(Dense a, Dense b) {
    const std::size_t n = a.size(), m = b[0].size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = 0; k < n; ++k) a[r][k] -= f * a[c][k];
            for (std::size_t k = 0; k < m; ++k) b[r][k] -= f * b[c][k];
        }
    }
    for (std::size_t r = 0; r < n; ++r)
        for (double& v : b[r]) v /= a[r][r];
    return b;
}

// The smoothing spline with unit weights as a dense smoother matrix:
// g = (I + alpha Q R^-1 Q')^-1 y, with Q (n x n-2) the second differences
// divided by the spacings and R (n-2 x n-2) tridiagonal (h/3 + h/3 on the
// diagonal, h/6 beside it); score = RSS / trace(I - S)^2.
struct SplineFit {
    std::vector<double> g;
    double score;
};
SplineFit DenseSpline(const std::vector<double>& x, const std::vector<double>& y, double alpha) {
    const std::size_t n = x.size();
    Dense q(n, std::vector<double>(n - 2, 0.0)), r(n - 2, std::vector<double>(n - 2, 0.0));
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const double h0 = x[j] - x[j - 1], h1 = x[j + 1] - x[j];
        q[j - 1][j - 1] = 1 / h0;
        q[j][j - 1] = -1 / h0 - 1 / h1;
        q[j + 1][j - 1] = 1 / h1;
        r[j - 1][j - 1] = (h0 + h1) / 3;
        if (j + 2 < n) r[j - 1][j] = r[j][j - 1] = h1 / 6;
    }
    Dense qt(n - 2, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j + 2 < n; ++j) qt[j][i] = q[i][j];
    const Dense rq = SolveDense(r, qt);
    Dense a(n, std::vector<double>(n, 0.0)), unit(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        unit[i][i] = 1;
        for (std::size_t k = 0; k < n; ++k) {
            double v = 0;
            for (std::size_t j = 0; j + 2 < n; ++j) v += q[i][j] * rq[j][k];
            a[i][k] = (i == k ? 1.0 : 0.0) + alpha * v;
        }
    }
    const Dense sm = SolveDense(a, unit);
    SplineFit f{std::vector<double>(n, 0.0), 0};
    double rss = 0, tr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) f.g[i] += sm[i][k] * y[k];
        rss += (y[i] - f.g[i]) * (y[i] - f.g[i]);
        tr += 1 - sm[i][i];
    }
    f.score = rss / (tr * tr);
    return f;
}

// The page's walk: alpha = 1, 1/1.1, ... while the score falls below the one
// before (the first against the mean squared difference of successive y);
// the first alpha whose score does not fall is taken.
double WalkedAlpha(const std::vector<double>& x, const std::vector<double>& y) {
    double before = 0;
    for (std::size_t i = 1; i < y.size(); ++i) before += (y[i - 1] - y[i]) * (y[i - 1] - y[i]);
    before /= static_cast<double>(y.size() - 1);
    double alpha = 1;
    for (int pass = 0; pass < 1000; ++pass, alpha /= 1.1) {
        const double v = DenseSpline(x, y, alpha).score;
        if (!(v < before)) return alpha;
        before = v;
    }
    return alpha;
}

// The score's minimum by golden section over log alpha.
double MinimumAlpha(const std::vector<double>& x, const std::vector<double>& y) {
    double a = std::log(1e-4), b = std::log(1e3);
    const double r = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 100; ++i) {
        const double c = b - (b - a) * r, d = a + (b - a) * r;
        if (DenseSpline(x, y, std::exp(c)).score < DenseSpline(x, y, std::exp(d)).score) {
            b = d;
        } else {
            a = c;
        }
    }
    return std::exp((a + b) / 2);
}

TEST(HelpClaims, SplineWalksDownFromOneAndStopsPastTheLowestScore) {
    // y = s sin(x/2) + ((x m) mod 7 - 3) / 5 for x = 1..12: s = 2, m = 5 is
    // the page's data (minimum below 1); s = 1, m = 3 has its minimum above 1.
    struct Case {
        double s;
        int m;
        double walked, minimum;  // what the page says
    } cases[] = {{2, 5, 0.5132, 0.5628}, {1, 3, 1 / 1.1, 2.854}};
    for (const Case& c : cases) {
        std::vector<double> x, y;
        std::string ys;
        for (int k = 1; k <= 12; ++k) {
            x.push_back(k);
            y.push_back(c.s * std::sin(k / 2.0) + ((k * c.m) % 7 - 3) / 5.0);
            std::ostringstream v;
            v.precision(17);
            v << y.back();
            ys += (ys.empty() ? "" : ", ") + v.str();
        }
        const double walked = WalkedAlpha(x, y), minimum = MinimumAlpha(x, y);
        EXPECT_NEAR(walked, c.walked, 5e-5) << c.s;
        EXPECT_NEAR(minimum, c.minimum, 1e-3) << c.s;
        EXPECT_LT(walked, minimum) << c.s;
        // The engine's values with alpha left out are the fit at the walked alpha.
        ExpectAbsNear(Printed("spline(1:12, #(" + ys + "))\n"), DenseSpline(x, y, walked).g, 1e-8,
                      "spline, alpha left out");
        if (c.s == 2) {
            const std::vector<double> a = DenseSpline(x, y, walked).g,
                                      b = DenseSpline(x, y, minimum).g;
            double most = 0;
            for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
            EXPECT_NEAR(most, 0.015, 0.0005) << "the page's largest change";
            // Below the minimum by less than one factor 1.21.
            EXPECT_GT(walked * 1.21, minimum);
        }
    }
}

// ---- locpol ----

TEST(HelpClaims, LocpolWeightsByTheQuarticKernel) {
    // Local linear fits at 3.5 and 3.2, h = 2, by weighted least squares
    // with the weights (1 - u^2)^2 computed here.
    const std::vector<double> x = {1, 2, 3, 4, 5, 6}, y = {1, 3, 2, 5, 4, 7};
    std::vector<double> want;
    for (double g : {3.5, 3.2}) {
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double d = x[i] - g, u = d / 2;
            const double w = std::abs(u) < 1 ? (1 - u * u) * (1 - u * u) : 0;
            sw += w, sx += w * d, sy += w * y[i], sxx += w * d * d, sxy += w * d * y[i];
        }
        const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
        want.push_back((sy - slope * sx) / sw);
        want.push_back(slope);
    }
    // Printed row by row: (level, slope) at each grid point.
    ExpectAbsNear(Printed("locpol(1:6, 3.5 | 3.2, #(1, 3, 2, 5, 4, 7), 2, 0)\n"), want, 1e-12,
                  "local linear");
    // y = x^2 at 3.5 and 2: x^2 = g^2 + 2g (x - g) + 1 (x - g)^2, the plain
    // coefficient 1 (not the second derivative 2). At 20 no observation: NaN.
    const std::vector<double> q = Printed("x = 1:6\nlocpol(x, 3.5 | 2 | 20, x .* x, 2, 1)\n");
    ASSERT_EQ(q.size(), 9u);
    ExpectAbsNear(std::vector<double>(q.begin(), q.begin() + 6), {12.25, 7, 1, 4, 4, 1}, 1e-12,
                  "local quadratic");
    for (std::size_t i = 6; i < 9; ++i) EXPECT_TRUE(std::isnan(q[i])) << i;
}

// ---- dwt ----

// The values separated by ", " at 17 significant digits.
std::string Literal(const std::vector<double>& values) {
    std::string s;
    for (double v : values) {
        std::ostringstream o;
        o.precision(17);
        o << v;
        s += (s.empty() ? "" : ", ") + o.str();
    }
    return s;
}

// The periodic pyramid in the usual layout, s_k = sum h_j x_(2k+j) and
// d_k = sum g_j x_(2k+j), g_j = (-1)^j h_(L-1-j), with every level's
// details moved `shift` places later round the end.
std::vector<double> Pyramid(std::vector<double> s, const std::vector<double>& h, std::size_t l,
                            std::size_t shift) {
    const std::size_t taps = h.size();
    std::vector<double> details;
    while (s.size() > l) {
        const std::size_t n = s.size(), m = n / 2;
        std::vector<double> a(m, 0.0), d(m, 0.0), moved(m);
        for (std::size_t k = 0; k < m; ++k) {
            for (std::size_t j = 0; j < taps; ++j) {
                const double g = (j % 2 == 0 ? 1 : -1) * h[taps - 1 - j];
                a[k] += h[j] * s[(2 * k + j) % n];
                d[k] += g * s[(2 * k + j) % n];
            }
        }
        for (std::size_t k = 0; k < m; ++k) moved[(k + shift) % m] = d[k];
        details.insert(details.begin(), moved.begin(), moved.end());
        s = a;
    }
    s.insert(s.end(), details.begin(), details.end());
    return s;
}

TEST(HelpClaims, DwtDetailsStandHalfTheFilterLengthLessOneLater) {
    const double r3 = std::sqrt(3.0), c = 4 * std::sqrt(2.0);
    struct Case {
        const char* name;
        std::vector<double> h;
    } cases[] = {
        {"Haar", {1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}},
        {"Daubechies-4", {(1 + r3) / c, (3 + r3) / c, (3 - r3) / c, (1 - r3) / c}},
        // Daubechies' table of the six-coefficient filter.
        {"Daubechies-6",
         {0.33267055295008263, 0.80689150931109257, 0.45987750211849154, -0.13501102001025458,
          -0.085441273882026658, 0.035226291885709536}},
    };
    const std::vector<double> x = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    for (const Case& k : cases) {
        const std::string hs = Literal(k.h), call = "dwt(#(" + Literal(x) + "), ";
        for (std::size_t l : {1u, 2u, 4u}) {
            ExpectAbsNear(Printed("h = #(" + hs + ")\n" + call + std::to_string(l) + ", h)\n"),
                          Pyramid(x, k.h, l, (k.h.size() - 2) / 2), 1e-12, k.name);
        }
        // l = 2.5 and 2.9 are taken as 2.
        for (const char* l : {"2.5", "2.9"}) {
            ExpectAbsNear(Printed("h = #(" + hs + ")\n" + call + l + ", h)\n"),
                          Pyramid(x, k.h, 2, (k.h.size() - 2) / 2), 1e-12, l);
        }
    }
    // For Daubechies-4 the shift shows: the usual layout's finest details of
    // a 1 at index 2 are 0.8365, -0.1294, 0, 0; dwt puts them one place on.
    const std::vector<double> e2 = {0, 0, 1, 0, 0, 0, 0, 0};
    const std::vector<double> usual = Pyramid(e2, cases[1].h, 4, 0);
    ExpectAbsNear(std::vector<double>(usual.begin() + 4, usual.end()),
                  {(3 + r3) / c, (1 - r3) / c, 0, 0}, 1e-15, "usual layout");
    ExpectAbsNear(
        Printed("h = #(" + Literal(cases[1].h) + ")\ndwt(#(0, 0, 1, 0, 0, 0, 0, 0), 4, h)\n"),
        Pyramid(e2, cases[1].h, 4, 1), 1e-15, "one place on");
}

// ---- time ----

TEST(HelpClaims, NowRefusesTheGranularitiesFiveToSeven) {
    for (const char* command : {"getnow", "getlocalnow"}) {
        for (const char* g : {"5", "6", "7"}) {
            Session s;
            const zblclient::Transcript t =
                Script(s, std::string("t = ") + command + "(" + g + ")\n");
            EXPECT_NE(t.error().find("Granulation not supported"), std::string::npos)
                << command << "(" << g << "): " << t.error();
        }
        Session s;
        EXPECT_EQ(Script(s, std::string("t = ") + command + "(4)\n").error(), "") << command;
    }
}

// Each month or year step adds to the element before it; a day the month
// lacks rolls over, and the later points keep the day reached
// (std::chrono's sys_days rolls over the same way).
TEST(HelpClaims, FilltimeStepsFromTheDayReached) {
    using namespace std::chrono;
    struct Case {
        int y, m, d;
        int unit;  // 6 month, 7 year
        int step, n;
        std::vector<double> shown;  // year, month, day of each point, as the page says
    } cases[] = {
        {2024, 1, 31, 6, 1, 5, {2024, 1, 31, 2024, 3, 2, 2024, 4, 2, 2024, 5, 2, 2024, 6, 2}},
        {2024, 2, 29, 7, 1, 5, {2024, 2, 29, 2025, 3, 1, 2026, 3, 1, 2027, 3, 1, 2028, 3, 1}},
        {2024, 2, 29, 7, 4, 3, {2024, 2, 29, 2028, 2, 29, 2032, 2, 29}},
        // Back by the same rule: 30 November has no 31st, 1 December.
        {2024, 1, 31, 6, -1, 3, {2024, 1, 31, 2023, 12, 31, 2023, 12, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> want;
        year_month_day d = year{c.y} / c.m / c.d;
        for (int i = 0; i < c.n; ++i) {
            want.push_back(static_cast<int>(d.year()));
            want.push_back(static_cast<unsigned>(d.month()));
            want.push_back(static_cast<unsigned>(d.day()));
            d = c.unit == 6 ? year_month_day{sys_days{d + months{c.step}}}
                            : year_month_day{sys_days{d + years{c.step}}};
        }
        EXPECT_EQ(want, c.shown);
        const std::string call = "f = filltime(settime(" + std::to_string(c.y) + ", " +
                                 std::to_string(c.m) + ", " + std::to_string(c.d) + "), " +
                                 std::to_string(c.n) + ", " + std::to_string(c.unit) + ", " +
                                 std::to_string(c.step) + ")\n";
        EXPECT_EQ(Printed(call + "nyear(f) ~ nmonth(f) ~ ndayofmonth(f)\n"), want) << call;
    }
}

// The points keep the start's granularity: a unit finer than it is
// refused, and a start with a time of day takes hours. The step is
// truncated toward zero, 0.5 to 0: n equal points.
TEST(HelpClaims, FilltimeRefusesAUnitFinerThanItsStartAndTruncatesItsStep) {
    struct Case {
        const char* call;
        std::vector<double> days;  // ndayofmonth of the points; empty: refused
    } cases[] = {
        {"filltime(settime(2024, 3, 9), 3, 3, 24)", {}},
        {"filltime(settime(2024, 3, 9), 3, 1)", {}},
        {"filltime(settime(2024, 3, 9, 0, 0, 0), 3, 3, 24)", {9, 10, 11}},
        {"filltime(settime(2024, 3, 9), 3, 4, 0.5)", {9, 9, 9}},
        {"filltime(settime(2024, 3, 9), 3, 4, -1.9)", {9, 8, 7}},
    };
    for (const Case& c : cases) {
        Session s;
        const zblclient::Transcript t = Script(s, std::string("ndayofmonth(") + c.call + ")\n");
        if (c.days.empty()) {
            EXPECT_NE(t.error().find("filltime: unit finer than the start"), std::string::npos)
                << c.call << t.error();
        } else {
            EXPECT_EQ(Printed(std::string("ndayofmonth(") + c.call + ")\n"), c.days) << c.call;
        }
    }
}

// ---- minimisers ----

TEST(HelpClaims, MinimisersGetTheirDataThroughGetglobal) {
    // Least squares line through (t, y): slope Sty / Stt, closed form.
    const std::vector<double> t = {1, 2, 3, 4}, y = {3.1, 4.9, 7.2, 8.8};
    double mt = 0, my = 0, stt = 0, sty = 0;
    for (std::size_t i = 0; i < t.size(); ++i) mt += t[i] / 4, my += y[i] / 4;
    for (std::size_t i = 0; i < t.size(); ++i)
        stt += (t[i] - mt) * (t[i] - mt), sty += (t[i] - mt) * (y[i] - my);
    const double slope = sty / stt, level = my - slope * mt;
    const std::string procs =
        "proc(s) = rss(x)\n  t = getglobal(\"t\")\n  y = getglobal(\"y\")\n"
        "  e = y - x[1] - x[2] * t\n  s = sum(e .* e)\nendp\n"
        "proc(g) = rssgrad(x)\n  t = getglobal(\"t\")\n  y = getglobal(\"y\")\n"
        "  e = y - x[1] - x[2] * t\n  g = -2 * (sum(e) | sum(e .* t))\nendp\n"
        "t = #(1, 2, 3, 4)\ny = #(3.1, 4.9, 7.2, 8.8)\n";
    ExpectAbsNear(Printed(procs + "r = nelmin(#(0, 0), \"rss\", 300, 0)\nr.minimum\n"),
                  {level, slope}, 1e-6, "nelmin");
    ExpectAbsNear(
        Printed(procs + "b = bfgs(#(0, 0), \"rss\", \"rssgrad\", 100, 1e-8)\nb.minimum\n"),
        {level, slope}, 1e-7, "bfgs");
    // Without getglobal the procedure does not see t.
    Session s;
    const zblclient::Transcript tr = Script(
        s,
        "proc(s) = f(x)\n  s = sum((x - t) .* (x - t))\nendp\nt = 3\nr = nelmin(0, \"f\", 100)\n");
    EXPECT_NE(tr.error().find("Cannot access variable"), std::string::npos) << tr.error();
}

// ---- habits for R users (README) ----

// The t distribution function by Simpson's rule on the density, for the
// quantile of 2.5 degrees of freedom.
double TCdfBySimpson(double x, double nu) {
    const double c =
        std::tgamma((nu + 1) / 2) / (std::sqrt(nu * std::numbers::pi) * std::tgamma(nu / 2));
    auto f = [&](double u) { return c * std::pow(1 + u * u / nu, -(nu + 1) / 2); };
    const int n = 2000;  // x to 0
    const double h = -x / n;
    double s = f(x) + f(0);
    for (int i = 1; i < n; ++i) s += (i % 2 == 1 ? 4 : 2) * f(x + i * h);
    return 0.5 - s * h / 3;
}

TEST(HelpClaims, QftCutsItsDegreesOfFreedomAndCdftDoesNot) {
    // Two degrees of freedom: F(t) = 1/2 + t / (2 sqrt(2 + t^2)), so the
    // quantile is (2p - 1) / sqrt(2 p (1 - p)).
    const double q2 = (2 * 0.3 - 1) / std::sqrt(2 * 0.3 * 0.7);
    EXPECT_NEAR(q2, -0.6172, 5e-5);
    // The 2.5 quantile by bisection on the integrated density.
    double lo = -1, hi = 0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        if (TCdfBySimpson(mid, 2.5) < 0.3) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    EXPECT_NEAR(lo, -0.5973, 5e-5);
    const std::vector<double> got =
        Printed("qft(0.3, 2.5) ~ qft(0.3, 2) ~ cdft(qft(0.3, 2.5), 2.5) ~ cdft(" +
                std::to_string(lo) + ", 2.5)\n");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], q2, 1e-8);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_NEAR(got[2], TCdfBySimpson(q2, 2.5), 1e-6);
    EXPECT_NEAR(got[2], 0.2943, 5e-5);
    EXPECT_NEAR(got[3], 0.3, 1e-6);
}

// The binomial and Poisson distribution functions by their pages'
// identities, against the sums of their probabilities: C(n, i) p^i q^(n-i)
// and exp(-lambda) lambda^i / i!.
TEST(HelpClaims, BinomialAndPoissonComeFromCdfbAndCdfc) {
    std::vector<double> want;
    const int n = 10;
    const double p = 0.3;
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i <= k; ++i) {
            double choose = 1;
            for (int j = 1; j <= i; ++j) choose = choose * (n - i + j) / j;
            sum += choose * std::pow(p, i) * std::pow(1 - p, n - i);
        }
        want.push_back(sum);
    }
    const double lambda = 3.5;
    for (int k = 0; k <= 8; ++k) {
        double sum = 0, term = std::exp(-lambda);
        for (int i = 0; i <= k; ++i) {
            sum += term;
            term *= lambda / (i + 1);
        }
        want.push_back(sum);
    }
    const std::vector<double> got = Printed(
        "k = 0:9\ncdfb(0.7 * matrix(10), 10 - k, k + 1)\n"
        "m = 0:8\n1 - cdfc(7 * matrix(9), 2 * (m + 1))\n");
    ExpectAbsNear(got, want, 1e-12, "binomial and Poisson through cdfb and cdfc");
}

TEST(HelpClaims, RHabitsWriteStringAndListsInPlace) {
    Session s;
    ASSERT_TRUE(s.ok());
    // write's default %f: as printf writes it.
    EXPECT_EQ(Script(s, "write(1e-7 ~ 2.5, \"w.dat\")\n").error(), "");
    char line[64];
    std::snprintf(line, sizeof line, "%f %f", 1e-7, 2.5);
    std::ifstream in(s.dir() + "/w.dat");
    std::string written;
    std::getline(in, written);
    while (!written.empty() && (written.back() == ' ' || written.back() == '\r'))
        written.pop_back();
    EXPECT_EQ(written, line);
    EXPECT_EQ(written, "0.000000 2.500000");
    // string: %d refused, %g and %.0f take numbers.
    EXPECT_NE(
        Script(s, "string(\"%d\", 5)\n").error().find("conversion %d does not suit parameter 1"),
        std::string::npos);
    const std::string g = Script(s, "string(\"%g\", 5) | string(\"%.0f\", 5)\n").output();
    EXPECT_NE(g.find("[1,] \"5\""), std::string::npos) << g;
    EXPECT_NE(g.find("[2,] \"5\""), std::string::npos) << g;
    // append, insert and delete change the list variable and return nothing.
    EXPECT_EQ(Printed("l = list(1, 2)\nappend(l, 3)\nsize(l)\ninsert(l, 1, 7)\nsize(l)\n"
                      "delete(l, 1)\ndelete(l, 1)\nsize(l)\n"),
              (std::vector<double>{3, 4, 2}));
    const zblclient::Transcript t = Script(s, "l = list(1, 2)\nl = append(l, 3)\n");
    EXPECT_NE(t.error().find("Error in assignment"), std::string::npos) << t.error();
}

// ---- dialogs ----

// zbl FILE with the answers on its standard input.
CliRun RunWithAnswers(const std::string& script, const std::string& answers,
                      bool scriptOnStdin = false) {
    Session s;
    if (scriptOnStdin) return RunZbl({}, s.dir(), script);
    { std::ofstream(s.dir() + "/d.zbl") << script; }
    return RunZbl({"d.zbl"}, s.dir(), answers);
}

TEST(HelpClaims, DialogsTakeTheirAnswersFromStandardInput) {
    const std::string rv =
        "setenv(\"outputformat\", \"% .17g\")\n"
        "v = readvalue(\"a\" | \"n\" | \"k\" | \"c\" | \"m\", 0.05 | 10 | 3 | 7 | 4)\nv\n"
        "t = readvalue(\"name\" | \"x\", \"p\" | \"q\")\nt\n";
    CliRun r = RunWithAnswers(rv, "0.1\nten\n2.5x\n1,5\n\nfoo bar\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  n [10]: ten\n"), std::string::npos) << r.out;  // shown as typed
    EXPECT_NE(r.out.find("  m [4]: (default)\n"), std::string::npos) << r.out;
    for (const char* row : {"[1,]  0.10000000000000001", "[2,]  10 ", "[3,]  2.5 ", "[4,]  1 ",
                            "[5,]  4 ", "[1,] \"foo bar\"", "[2,] \"q\""})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << " in\n" << r.out;
    // The script on standard input: no answers, the defaults.
    r = RunWithAnswers(rv, "", true);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* row : {"  a [0.05]: (default)\n", "[2,]  10 ", "[3,]  3 ", "[1,] \"p\""})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << " in\n" << r.out;

    r = RunWithAnswers(
        "s = selectitem(\"Pick\", \"r\" | \"g\" | \"b\" | \"w\")\ns'\n"
        "s = selectitem(\"Pick\", \"r\" | \"g\" | \"b\" | \"w\")\ns'\n"
        "s = selectitem(\"Pick\", \"r\" | \"g\" | \"b\" | \"w\")\ns'\n",
        "3 1 x 2\n1,3\n9 4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t first = r.out.find("1        0        1        0");
    EXPECT_NE(first, std::string::npos) << r.out;
    const std::size_t second = r.out.find("1        0        0        0", first);
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0        0        0        1", second), std::string::npos) << r.out;

    r = RunWithAnswers(
        "setenv(\"outputformat\", \"% .17g\")\n"
        "h = slidevalue(\"a\" | \"b\" | \"c\", 0.5 | 0.3 | 3, 0.1 | 0 | 1, 2 | 1 | 9)\nh\n",
        "5\n\nabc\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* row : {"[1,]  5 ", "[2,]  0.30000001192092896", "[3,]  3 "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << " in\n" << r.out;
}

// ---- the language ----

TEST(HelpClaims, AndAndOrAreArithmetic) {
    EXPECT_EQ(Printed("(1 && 1) ~ (1 && 0) ~ (0 || 1) ~ (0 || 0) ~ (!0) ~ (!1)\n"),
              (std::vector<double>{1, 0, 1, 0, 1, 0}));
    // x * y >= 1 and x + y >= 1; NaN gives 0.
    EXPECT_EQ(Printed("(-1 && -1) ~ (2 || -2) ~ (0.5 && 0.5) ~ (0.5 || 0.5) ~ (1 || NaN) ~ "
                      "(NaN && NaN) ~ (!2) ~ (!NaN)\n"),
              (std::vector<double>{1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Printed("x = #(2, 0, NaN, -1)\nx != 0\n"), (std::vector<double>{1, 0, 1, 1}));
    // Looser than comparisons, && tighter than ||.
    EXPECT_EQ(Printed("1 < 2 && 3 < 4\n1 || 0 && 0\n"), (std::vector<double>{1, 1}));
    // until ((j >= 4) || NaN) never holds: the j >= 10 beside it ends the loop.
    EXPECT_EQ(Printed("proc(j) = count()\n  j = 0\n  do\n    j = j + 1\n"
                      "  until (((j >= 4) || NaN) || (j >= 10))\nendp\ncount()\n"),
              std::vector<double>{10});
}

// ---- texts: bytes ----

// The code of a byte read as a signed 8-bit number (two's complement):
// 0 to 127 stay, 128 to 255 give b - 256.
int SignedByte(int b) {
    return b < 128 ? b : b - 256;
}

TEST(HelpClaims, ConvertGivesSignedByteCodesAndThePageTurnsThemBack) {
    // 200 - 256 = -56, 233 - 256 = -23.
    EXPECT_EQ(Printed("c = convert(convert(200 | 233))\nc\nc + 256 * (c < 0)\n"),
              (std::vector<double>{-56, -23, 0, 200, 233, 0}));
    // Every byte 1 to 255: its signed code, and the page's expression gives
    // it back; the codes turn into the same text again.
    std::vector<double> want;
    for (int b = 1; b <= 255; ++b) want.push_back(SignedByte(b));
    want.push_back(0);
    for (int b = 1; b <= 255; ++b) want.push_back(b);
    want.push_back(0);
    want.push_back(1);
    EXPECT_EQ(Printed("t = convert(1:255)\nc = convert(t)\nc\nc + 256 * (c < 0)\n"
                      "convert(c) == t\n"),
              want);
}

// The UTF-8 form of e with an acute accent is the bytes C3 A9 (195, 169).
TEST(HelpClaims, StrlenAndSubstrCountBytes) {
    const std::string accented = "\xc3\xa9t\xc3\xa9";  // the French word for summer
    EXPECT_EQ(Printed("strlen(convert(195 | 169) | \"e\" | \"" + accented + "\")\n"),
              (std::vector<double>{2, 1, static_cast<double>(accented.size())}));
    EXPECT_EQ(accented.size(), 5u);
    // substr(t, 1, 3) is the first two bytes: the accented letter whole.
    Session s;
    const std::string out = Script(s, "substr(\"" + accented + "\", 1, 3)\n").output();
    EXPECT_NE(out.find("[1,] \"\xc3\xa9\""), std::string::npos) << out;
}

// Bytes compared as signed numbers: C3 (-61) before 'A' (65) before 'a'
// (97) before 'b' (98).
TEST(HelpClaims, TextSortPutsBytesAbove127BeforeAscii) {
    EXPECT_LT(SignedByte(0xc3), 'A');
    Session s;
    const std::string out =
        Script(s, "e = convert(195 | 169)\nsort(\"b\" | e | \"A\" | \"a\")\n").output();
    EXPECT_NE(out.find("[1,] \"\xc3\xa9\"\r\n[2,] \"A\"\r\n[3,] \"a\"\r\n[4,] \"b\""),
              std::string::npos)
        << out;
}

// A huge or missing end position becomes -2147483648, below every start.
TEST(HelpClaims, SubstrReadsAnEndBeyondTheLongRangeAsBelowTheStart) {
    struct Case {
        const char* r;
        const char* shown;  // "" for the error l>r
    } cases[] = {
        {"100", "[1,] \"ello\""},
        {"2147483647", "[1,] \"ello\""},
        {"2147483648", ""},
        {"1e300", ""},
        {"NaN", ""},
    };
    for (const Case& c : cases) {
        Session s;
        const zblclient::Transcript t =
            Script(s, std::string("substr(\"hello\", 2, ") + c.r + ")\n");
        if (*c.shown == '\0') {
            EXPECT_NE(t.error().find("substr : l>r"), std::string::npos) << c.r << t.describe();
        } else {
            EXPECT_NE(t.output().find(c.shown), std::string::npos) << c.r << t.describe();
        }
    }
    Session s;
    const std::string out =
        Script(s, "t = \"abcdef\" | \"xyz\"\nsubstr(t, 2, strlen(t) + 1)\n").output();
    EXPECT_NE(out.find("[1,] \"bcdef\"\r\n[2,] \"yz\""), std::string::npos) << out;
}

// ---- insert ----

// The new element takes the name el and its place; an element of that name
// after it is reached again once the new one is deleted.
TEST(HelpClaims, InsertNamesTheNewElementByItsPlace) {
    Session s;
    const std::string out =
        Script(s,
               "l = list(1, 2)\ninsert(l, 2, 9)\nnames(l)\nl.el2\ndelete(l, 2)\nl.el2\n"
               "b = 5\nm = list(1, b)\ninsert(m, 2, 9)\nnames(m)\nm.b\n")
            .output();
    for (const char* part :
         {"[1,] \"el1\"\r\n[2,] \"el2\"\r\n[3,] \"el2\"", "[1,]        9", "[1,]        2",
          "[1,] \"el1\"\r\n[2,] \"el2\"\r\n[3,] \"b\"", "[1,]        5"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

// ---- write ----

// A mode other than "w" and "a" is refused, and nothing is written.
TEST(HelpClaims, WriteRefusesAModeOtherThanWOrA) {
    for (const char* mode : {"append", "W", "", "wa"}) {
        Session s;
        const zblclient::Transcript t =
            Script(s, std::string("write(1, \"f.dat\", \"") + mode + "\")\n");
        EXPECT_NE(t.error().find("write: mode must be w or a"), std::string::npos)
            << mode << t.error();
        EXPECT_NE(t.error().find("Wrong value"), std::string::npos) << mode << t.error();
        EXPECT_FALSE(std::filesystem::exists(s.dir() + "/f.dat")) << mode;
    }
    EXPECT_EQ(Printed("write(1, \"f.dat\", \"w\")\nwrite(2, \"f.dat\", \"a\")\nread(\"f.dat\")\n"),
              (std::vector<double>{1, 2}));
}

// ---- substr ----

// The place just after the end gives the empty text; one further is the
// listed error.
TEST(HelpClaims, SubstrJustAfterTheEndIsEmptyAndBeyondIsAnError) {
    Session s;
    EXPECT_NE(Script(s, "substr(\"ab\", 3, 4)\n").output().find("[1,] \"\""), std::string::npos);
    EXPECT_NE(Script(s, "substr(\"ab\", 4, 5)\n").error().find("substr : strlen(str)<l"),
              std::string::npos);
}

// ---- exist ----

// The kind of each object given directly: a display is a numeric column, a
// comparison numbers; attributes of setmaskp make a matrix "other".
TEST(HelpClaims, ExistGivesTheKindOfEveryObject) {
    struct Case {
        const char* setup;
        const char* argument;
        double kind;
    } cases[] = {
        {"x = 1:3\n", "x", 1},
        {"x = 1:3\n", "x > 1", 1},
        {"d = createdisplay(1, 1)\n", "d", 1},
        {"d = createdisplay(1, 1)\n", "\"d\"", 1},
        {"", "\"a\" | \"b\"", -1},
        {"t = \"a\"\n", "t", 2},
        {"", "settime(2024, 3, 9)", 3},
        {"", "list(1, 2)", 9},
        {"x = 1:3\nsetmaskp(x, 4, 2, 8)\n", "x", 9},
        {"x = 1:3\nsetmaskp(x, 4, 2, 8)\n", "\"x\"", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printed(std::string(c.setup) + "exist(" + c.argument + ")\n"),
                  std::vector<double>{c.kind})
            << c.setup << c.argument;
}

// The kind of the variable (-1 none, 1 numeric, 2 text), plus 10 when a
// procedure bears the name; a procedure alone is 10, not -1 + 10.
TEST(HelpClaims, ExistGivesTenForAProcedureAlone) {
    EXPECT_EQ(Printed("proc(y) = sq(x)\n  y = x .* x\nendp\nexist(\"sq\")\nsq = 3\nexist(\"sq\")\n"
                      "sq = \"t\"\nexist(\"sq\")\nexist(\"none\")\nexist(sq)\n"),
              (std::vector<double>{10, 10 + 1, 10 + 2, -1, 2}));
}

// ---- bindata ----

TEST(HelpClaims, BindataRefusesWidthsAndOriginsThatGiveNoBins) {
    const std::string x = "x = 0.5 | 1.5 | 1.7 | 3.2\n";
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        {"bindata(x, NaN, 0)", "bindata : Expected postive delta"},
        {"bindata(x, 0, 0)", "bindata : Expected postive delta"},
        {"bindata(x, 1 / 0, 0)", "bindata : Expected postive delta"},
        {"bindata(x, 1, NaN)", "bindata : Expected finite origin"},
        {"bindata(x, 1, 1 / 0)", "bindata : Expected finite origin"},
        // 3.2 / 1e-9 = 3.2e9 > 2^31 - 1; (0.5 + 3e9) / 1 too.
        {"bindata(x, 1e-9, 0)", "bindata : bin out of range"},
        {"bindata(x, 1e-300, 0)", "bindata : bin out of range"},
        {"bindata(x, 1, -3e9)", "bindata : bin out of range"},
        // 0.5 - 2147483648.5 = -2^31, the mark of the rows without a bin.
        {"bindata(x, 1, 2147483648.5)", "bindata : bin out of range"},
    };
    for (const Case& c : cases) {
        Session s;
        const zblclient::Transcript t = Script(s, x + "b = " + c.call + "\n");
        EXPECT_NE(t.error().find("Range too large"), std::string::npos) << c.call << t.describe();
        EXPECT_NE(t.error().find(c.error), std::string::npos) << c.call << t.describe();
    }
    // The widest bins, 2^31 - 1 and -(2^31 - 1); NaN and infinite elements
    // get -2^31 and are counted together. (An infinite width, which would
    // put every row in bin 0, is refused above.)
    EXPECT_EQ(Printed("b = bindata(2147483647.5 | -2147483647 | NaN | (1 / 0) | 2, 1, 0)\n"
                      "b.xb ~ b.yb\n"),
              (std::vector<double>{2147483647, 1, -2147483647, 1, -2147483648.0, 2, -2147483648.0,
                                   0, 2, 1}));
}

// ---- write and read ----

TEST(HelpClaims, InfinitiesWrittenAsTextReadBackAsNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* format;  // "" for the default
        std::vector<double> back;
    } cases[] = {
        {"", {1, kNaN, kNaN}},      {"%.17g", {1, kNaN, kNaN}}, {"%e", {1, kNaN, kNaN}},
        {"%8.2f", {1, kNaN, kNaN}}, {"x", {1, inf, -inf}},  // the binary format keeps them
    };
    for (const Case& c : cases) {
        const std::string format = *c.format ? std::string(", \"w\", \"") + c.format + "\"" : "";
        const std::vector<double> got =
            Printed("write(1 | (1 / 0) | (-1 / 0), \"i.dat\"" + format + ")\nread(\"i.dat\")\n");
        ASSERT_EQ(got.size(), c.back.size()) << c.format;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i] == c.back[i] || (std::isnan(got[i]) && std::isnan(c.back[i])))
                << c.format << " [" << i << "]: " << got[i];
        }
    }
    // A format that does not suit the data is refused before the file is made.
    struct Refused {
        const char* x;
        const char* format;
    } refused[] = {{"1.5", "%d"}, {"1.5", "%i"}, {"1.5", "%s"}, {"\"ab\"", "%f"}};
    for (const Refused& r : refused) {
        Session s;
        const zblclient::Transcript t =
            Script(s, std::string("write(") + r.x + ", \"f.dat\", \"w\", \"" + r.format + "\")\n");
        EXPECT_NE(t.error().find("Format wrong"), std::string::npos) << r.format << t.describe();
        EXPECT_NE(t.error().find("Format refused for writing : f.dat"), std::string::npos)
            << r.format << t.describe();
        EXPECT_FALSE(std::filesystem::exists(s.dir() + "/f.dat")) << r.format;
    }
}

// ---- execfile and func ----

// A file of three procedures with a sum between them: interrupted at any
// question of the interrupt, execfile and func keep what the statements
// before it did (the state is a prefix of the file's effects), and some
// points stop between two procedures.
TEST(HelpClaims, ExecfileAndFuncKeepWhatTheirFinishedStatementsDid) {
    const std::string file =
        "proc(y) = p1(x)\n  y = x + 1\nendp\na1 = sum(1:300000)\n"
        "proc(y) = p2(x)\n  y = x + 2\nendp\na2 = sum(1:300000)\n"
        "proc(y) = p3(x)\n  y = x + 3\nendp\n";
    const std::string probe =
        "exist(\"p1\") | exist(\"a1\") | exist(\"p2\") | exist(\"a2\") | exist(\"p3\")\n";
    const std::vector<double> whole = {10, 1, 10, 1, 10};
    for (const char* call : {"execfile(\"defs.zbl\")\n", "func(\"defs\")\n"}) {
        Settings settings;
        settings.ini = "zbl4lib=.\n";
        settings.files = {{"defs.zbl", file}};
        RefusingEngine e(settings);
        ASSERT_TRUE(e.ok());
        e.Interrupt(1LL << 60);  // raises nothing and counts the questions
        ASSERT_FALSE(Script(e.session(), call).hasError());
        const long long questions = e.Requests();
        ASSERT_GT(questions, 20) << call;
        int between = 0;
        for (int i = 0; i <= 20; ++i) {
            const long long k = 1 + (questions - 1) * i / 20;
            e.Restart();
            e.Interrupt(k);
            const zblclient::Transcript t = e.session().run(call);
            ASSERT_TRUE(t.completed) << call << " at " << k;
            e.Refuse(0);
            const std::vector<double> state = [&] {
                std::vector<double> v;
                std::istringstream lines(Script(e.session(), probe).output());
                for (std::string line; std::getline(lines, line);)
                    if (line.starts_with("["))
                        v.push_back(std::atof(line.c_str() + line.find(']') + 1));
                return v;
            }();
            ASSERT_EQ(state.size(), whole.size()) << call << " at " << k;
            std::size_t done = 0;
            while (done < whole.size() && state[done] == whole[done]) ++done;
            for (std::size_t j = done; j < whole.size(); ++j)
                EXPECT_EQ(state[j], -1) << call << " at " << k << ": not a prefix";
            const bool interrupted = t.error().find("Interrupted") != std::string::npos;
            EXPECT_TRUE(interrupted || done == whole.size()) << call << " at " << k;
            if (interrupted && done > 0 && done < whole.size()) ++between;
        }
        EXPECT_GT(between, 0) << call << ": no interrupt kept a finished statement";
    }
}

// A procedure that runs cannot be defined again: the definition in the file
// is refused, the old one stays, and the rest of the file does not run.
TEST(HelpClaims, ExecfileRefusesToRedefineARunningProcedure) {
    Settings settings;
    settings.files = {{"redef.zbl", "proc(y) = outer(x)\n  y = 0\nendp\nb = 6\n"}};
    Session s(settings);
    ASSERT_TRUE(s.ok());
    const zblclient::Transcript t =
        Script(s,
               "proc(y) = inner(x)\n  if (x == 1)\n    execfile(\"redef.zbl\")\n  endif\n"
               "  y = x\nendp\nproc(y) = outer(x)\n  y = inner(x) + 1\nendp\nr = outer(1)\n");
    EXPECT_NE(t.error().find("Internal Error"), std::string::npos) << t.describe();
    const std::size_t at = t.error().find("tried to change while running");
    EXPECT_NE(at, std::string::npos) << t.describe();
    EXPECT_NE(t.error().find("outer", at), std::string::npos) << t.describe();
    // outer keeps its body: outer(2) = inner(2) + 1. Not running, it takes
    // the file's definition.
    EXPECT_EQ(Script(s, "outer(2)\n").output(), Scalar("y", 3));
    EXPECT_FALSE(Script(s, "execfile(\"redef.zbl\")\n").hasError());
    EXPECT_EQ(Script(s, "outer(2)\nb\n").output(), Scalar("y", 0) + Scalar("b", 6));
}

// ---- the settings ----

// The threads of the engine's process: /proc/<pid>/task.
int ThreadsOf(pid_t pid) {
    int n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ++n;
    return n;
}

// The processors this process, and so the engine it starts, may run on.
int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// An 800 x 800 product is large enough for 64 threads. maxthreads caps the
// workers that the product starts: none for 1, one for 2 (given two
// processors), whether from Zorbel.ini or from setenv; without it, more
// than one thread on two processors or more. Every count gives the same
// values bit for bit.
TEST(HelpClaims, MaxthreadsCapsTheThreadsOfAComputation) {
    const std::string data =
        "a = reshape(sin(1:640000), 800 | 800)\nc = reshape(cos(1:640000), 800 | 800)\n"
        "setenv(\"outputformat\", \"% .17g\")\na[1, 1]\n";
    const std::string product = "b = a * c\nsum(sum(b .* c))\n";
    const std::string eigen =
        "m = reshape(sin(1:22500), 150 | 150)\nm = m + m'\ne = eigsm(m)\nsum(e.values)\n"
        "sum(sum(e.vectors .* e.vectors .* m))\n";
    const int p = std::min(Processors(), 64);
    struct Case {
        const char* ini;
        const char* set;  // a setenv line before the product, or ""
        int most, least;  // the workers added: at most, at least
    } cases[] = {
        {"maxthreads=1\n", "", 0, 0},
        {"MaxThreads: 1\n", "", 0, 0},
        {"", "setenv(\"maxthreads\", \"1\")\n", 0, 0},
        {"", "setenv(\"maxthreads\", \"2\")\n", std::min(p, 2) - 1, std::min(p, 2) - 1},
        {"maxthreads=0\n", "", p - 1, p >= 2 ? 1 : 0},
        {"", "", p - 1, p >= 2 ? 1 : 0},
    };
    std::string first;
    for (const Case& c : cases) {
        Settings settings;
        settings.ini = c.ini;
        Session s(settings);
        ASSERT_TRUE(s.ok());
        Script(s, data + c.set);
        const int before = ThreadsOf(s.engine().pid());
        const zblclient::Transcript t = Script(s, product + eigen);
        const int added = ThreadsOf(s.engine().pid()) - before;
        EXPECT_LE(added, c.most) << c.ini << c.set;
        EXPECT_GE(added, c.least) << c.ini << c.set;
        if (first.empty()) first = t.output();
        EXPECT_EQ(t.output(), first) << c.ini << c.set;
    }
}

// maxmemory is read from Zorbel.ini as the engine starts, in MiB; a value
// that is no whole number keeps the default (half the physical memory, far
// above 80 MB on any machine that runs the tests); setenv changes only the
// text.
TEST(HelpClaims, MaxmemoryIsReadOnceFromTheSettingsFile) {
    // 10^7 doubles are 80,000,000 bytes: above 64 MiB (67,108,864), and
    // 10^6 far below.
    struct Case {
        const char* ini;
        bool limited;
    } cases[] = {
        {"maxmemory=64\n", true},
        {"MaxMemory: 64\n", true},
        {"maxmemory 64\n", true},
        {"  maxmemory = 64  \n", true},
        {"maxmemory=1000\nmaxmemory=64\n", true},
        {"maxmemory=64MB\n", false},
        {"# maxmemory=64\n", false},
        {"! maxmemory=64\n", false},
        {"maxmemory=0\n", false},
        {"maxmemory=64\nmaxmemory=1000\n", false},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.ini = c.ini;
        Session s(settings);
        ASSERT_TRUE(s.ok());
        EXPECT_FALSE(Script(s, "y = zeros(1000, 1000)\n").hasError()) << c.ini;
        const zblclient::Transcript t = Script(s, "x = zeros(10000, 1000)\n");
        EXPECT_EQ(t.error().find("zeros: no memory") != std::string::npos, c.limited)
            << c.ini << t.describe();
        if (!c.limited) continue;
        EXPECT_NE(t.error().find("No memory"), std::string::npos) << t.describe();
        // The session goes on; a larger value set now is only a text.
        const zblclient::Transcript later =
            Script(s, "setenv(\"maxmemory\", \"100000\")\nx = zeros(10000, 1000)\n");
        EXPECT_NE(later.error().find("zeros: no memory"), std::string::npos) << later.describe();
        const std::string shown = Script(s, "getenv(\"maxmemory\")\nrows(y)\n").output();
        EXPECT_NE(shown.find("\"100000\""), std::string::npos) << shown;
        EXPECT_NE(shown.find("1000"), std::string::npos) << shown;
    }
}

}  // namespace
