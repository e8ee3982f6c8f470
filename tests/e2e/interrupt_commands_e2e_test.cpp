// The interrupt of every command, generated from the command table: each
// command has a row below whose call runs well past the signal, or is listed
// with the reason why no call of it can run long, and that reason is proved
// by running the largest argument the command takes (a command may have
// several rows). A row sets e to an old value, sends the call assigning e,
// interrupts the engine once the call has run 0.1 s of CPU time and expects
// error 4000 within the promise (zble2e::kInterruptBoundCpuS of engine CPU
// time after the signal; the figures are printed), e still the old value and
// the next statement served. The engine's recorder of the gaps between its
// questions of the interrupt runs meanwhile: a thread that went the bound's
// CPU time without a question, at any moment of the call and not only at the
// signal, fails the row too (its frames are shown). Each row's call then runs
// once more, to its end, with the recorder armed: the phases after the
// signal points, up to the release of the call's temporaries, are held to
// the bound too. A command of the table with neither a row nor a reason
// fails the test, and so does a row or a reason that names no command.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <optional>
#include <string>

#include "harness.h"

namespace {

// A data file of the case's directory, written by the test.
using FileMaker = void (*)(const std::string& dir);

struct Row {
    const char* command;          // the command the row proves; "" for an operator
    const char* setup;            // the data, made before the call
    const char* call;             // the call, assigning e where it gives a result
    FileMaker files = nullptr;    // files the call reads
    const char* label = nullptr;  // the case's name where not the command's
    const char* ini = "";         // the settings file
    // Why the call is not also run to its end (see kWholeRuns); null: it is.
    const char* unending = nullptr;
};

// Shown by the test listing in place of the row's bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << (r.label != nullptr ? r.label : r.command);
}

struct Reason {
    const char* command;
    const char* why;   // why no call of it runs long
    const char* call;  // its largest call, after kReasonData
};

// Procedures the rows call back.
constexpr const char* kProcedures =
    "proc(f) = slowsq(x)\n  f = sum(sort(uniform(200000)) .* 0) + x .* x\nendp\n"
    "proc(f) = slowrosen(x)\n  f = sum(sort(uniform(200000)) .* 0) + (1 - x[1])^2 + 100 * (x[2] - "
    "x[1]^2)^2\nendp\n"
    "proc(g) = slowgrad(x)\n  g = sum(sort(uniform(200000)) .* 0) + (1 | 1)\nendp\n"
    "proc() = spin()\n  i = 0\n  while (1 == 1)\n    i = i + 1\n  endo\nendp\n";

// Three million texts of 107 bytes, nearly all distinct and in random
// order, whose first 100 bytes are alike.
constexpr const char* kLongPrefixTexts =
    "p = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
    "x = string(\"%s%.0f\", p, 1000000 + floor(9000000 * uniform(3000000)))\n";

// 5*10^7 texts: a million distinct ones, repeated.
constexpr const char* kManyTexts =
    "t = string(\"%g\", 1000000 + (1:1000000))\nt = t | t | t | t | t\n"
    "t = t | t | t | t | t | t | t | t | t | t\n";

// 5*10^7 times a second apart.
constexpr const char* kManySeconds = "t = filltime(settime(2024, 1, 15, 0, 0, 0), 50000000, 1)\n";

// A network of 2 inputs, 2 hidden units and 1 output, and its weights w0.
#define NETWORK_SETUP                                                  \
    "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)\n" \
    "w0 = 0.1|-0.2|0.3|-0.1|0.2|0.1|0.05|0.3|-0.3\n"

// 10^6 procedures, 35 MB of definitions.
void ProcedureFile(const std::string& dir) {
    std::ofstream f(dir + "/procs.zbl", std::ios::binary);
    for (int i = 0; i < 1000000; ++i) f << "proc(y) = p" << i << "(x)\n  y = x\nendp\n";
}

// Numbers, 12 a line, 13.6 M lines (about 160 MB).
void NumberFile(const std::string& dir) {
    std::ofstream f(dir + "/big.dat", std::ios::binary);
    std::string block;
    for (int i = 0; i < 4096; ++i) block += "1.25 2 3.5 4 5 6.75 7 8 9 10.5 11 12\n";
    for (int i = 0; i < 3300; ++i) f << block;
}

// Mixed fields, 4 a line (about 125 MB).
void TextFile(const std::string& dir) {
    std::ofstream f(dir + "/big.txt", std::ios::binary);
    std::string block;
    for (int i = 0; i < 4096; ++i) block += "alpha 1.5 beta,22 gamma\tdelta 3 epsilon\n";
    for (int i = 0; i < 760; ++i) f << block;
}

// A script file that never ends.
void SpinFile(const std::string& dir) {
    std::ofstream f(dir + "/spin.zbl", std::ios::binary);
    f << "proc() = spinmain()\n  i = 0\n  while (1 == 1)\n    i = i + 1\n  endo\nendp\n"
         "spinmain()\n";
}

const Row kRows[] = {
    // Element functions: one pass over 4*10^7 numbers.
    {"lgamma", "x = 1 + uniform(40000000)\n", "e = lgamma(x)\n"},
    {"acos", "x = uniform(40000000)\n", "e = acos(x)\n"},
    {"asin", "x = uniform(40000000)\n", "e = asin(x)\n"},
    {"asinh", "x = uniform(40000000)\n", "e = asinh(x)\n"},
    {"acosh", "x = 1 + uniform(40000000)\n", "e = acosh(x)\n"},
    {"atanh", "x = uniform(40000000)\n", "e = atanh(x)\n"},
    {"erf", "x = uniform(40000000)\n", "e = erf(x)\n"},
    {"erfc", "x = uniform(40000000)\n", "e = erfc(x)\n"},
    {"tanh", "x = uniform(40000000)\n", "e = tanh(x)\n"},
    {"atan2", "x = uniform(40000000)\n", "e = atan2(x, x)\n"},
    // The cheap element functions: one pass over 6*10^7 numbers.
    {"abs", "x = uniform(60000000)\n", "e = abs(x)\n"},
    {"atan", "x = uniform(60000000)\n", "e = atan(x)\n"},
    {"ceil", "x = uniform(60000000)\n", "e = ceil(x)\n"},
    {"cos", "x = uniform(60000000)\n", "e = cos(x)\n"},
    {"cosh", "x = uniform(60000000)\n", "e = cosh(x)\n"},
    {"exp", "x = uniform(60000000)\n", "e = exp(x)\n"},
    {"expm1", "x = uniform(60000000)\n", "e = expm1(x)\n"},
    {"floor", "x = uniform(60000000)\n", "e = floor(x)\n"},
    {"log", "x = uniform(60000000)\n", "e = log(x)\n"},
    {"log10", "x = uniform(60000000)\n", "e = log10(x)\n"},
    {"log1p", "x = uniform(60000000)\n", "e = log1p(x)\n"},
    {"rint", "x = uniform(60000000)\n", "e = rint(x)\n"},
    {"sin", "x = uniform(60000000)\n", "e = sin(x)\n"},
    {"sinref", "x = uniform(60000000)\n", "e = sinref(x)\n"},
    {"sinh", "x = uniform(60000000)\n", "e = sinh(x)\n"},
    {"sqrt", "x = uniform(60000000)\n", "e = sqrt(x)\n"},
    {"tan", "x = uniform(60000000)\n", "e = tan(x)\n"},
    {"pdfn", "x = uniform(60000000)\n", "e = pdfn(x)\n"},
    {"cdfn", "x = uniform(60000000)\n", "e = cdfn(x)\n"},
    // Passes of a few ns per element over 2*10^8 numbers (1.6 GB, taken by
    // reference) or 6*10^7 (copied first).
    {"prod", "x = uniform(200000000)\n", "e = prod(x)\n"},
    {"max", "x = uniform(200000000)\n", "e = max(x)\n"},
    {"min", "x = uniform(200000000)\n", "e = min(x)\n"},
    {"cumprod", "x = uniform(60000000)\n", "e = cumprod(x)\n"},
    {"knn", "x = uniform(60000000)\n", "e = knn(x, 5)\n"},
    {"convert", "x = floor(65 + 26 * uniform(60000000))\n", "e = convert(x)\n"},
    {"char", "x = floor(65 + 26 * uniform(60000000))\n", "e = char(x)\n"},
    // A text of 10^8 bytes, split at every comma.
    {"strtok", "t = convert(44 + 0 * (1:100000000))\n", "e = strtok(t, \",\")\n"},
    // 500 x 500 x 250 points (1.5 GB).
    {"grid", "", "e = grid(0|0|0, 0.001|0.001|0.001, 500|500|250)\n"},
    // A two-row table of 2^26 values: the argument's copy, then one read
    // of 2^26 values.
    {"fwtinshift", "w = matrix(67108864, 2)\n", "e = fwtinshift(w, 2 | 3)\n"},
    // The labels of 2*10^7 points.
    {"setmaskt", "p = uniform(20000000)\nt = string(\"%g\", 1:20000000)\n", "setmaskt(p, t)\n"},
    {"func", "", "func(\"procs.zbl\")\n", ProcedureFile, nullptr, "zbl4lib=.\n"},
    {"nnrsettrain", NETWORK_SETUP "xy = uniform(30000000, 3)\n",
     "nnrsettrain(30000000, xy, matrix(30000000))\n"},
    // Distributions.
    {"pdfb", "x = uniform(20000000)\n", "e = pdfb(x, 2, 3)\n"},
    {"pdfc", "x = uniform(20000000)\n", "e = pdfc(x, 3)\n"},
    {"pdft", "x = uniform(20000000)\n", "e = pdft(x, 3)\n"},
    {"pdff", "x = uniform(20000000)\n", "e = pdff(x, 3, 4)\n"},
    {"cdft", "x = uniform(20000000)\n", "e = cdft(x, 3)\n"},
    {"cdfc", "x = uniform(20000000)\n", "e = cdfc(x, 3)\n"},
    {"cdfb", "x = uniform(20000000)\n", "e = cdfb(x, 2, 3)\n"},
    {"cdff", "x = uniform(20000000)\n", "e = cdff(x, 3, 4)\n"},
    {"qfn", "x = uniform(40000000)\n", "e = qfn(x)\n"},
    {"qft", "x = uniform(5000000)\n", "e = qft(x, 3)\n"},
    {"qfc", "x = uniform(5000000)\n", "e = qfc(x, 3)\n"},
    {"qff", "x = uniform(5000000)\n", "e = qff(x, 3, 4)\n"},
    // Texts: 5*10^7 elements of a million distinct texts.
    {"string", "x = 1:12000000\n", "e = string(\"t%g\", x)\n"},
    // Blocks of a quarter to one and a half gigabytes, written between the
    // questions.
    {"string", "x = 1:30000000\n", "e = string(\"t%g\", x)\n", nullptr, "string30m"},
    // Three text columns of 5*10^6 rows each.
    {"string", "t = string(\"%g\", 1:5000000)\n", "e = string(\"%s %s %s\", t, t, t)\n", nullptr,
     "string3texts"},
    // The interpreter copies the argument's 5*10^7 texts before the command
    // runs (a reference taken per text, asking between blocks).
    {"atof", kManyTexts, "e = atof(t)\n"},
    {"substr", kManyTexts, "e = substr(t, 2, 5)\n"},
    {"strlen", kManyTexts, "e = strlen(t)\n"},
    // Times.
    {"settime", "x = 2000 + floor(20 * uniform(30000000))\nm = 1 + floor(12 * uniform(30000000))\n",
     "e = settime(x, m)\n"},
    {"filltime", "t = settime(2024, 1, 15, 0, 0, 0)\n", "e = filltime(t, 50000000, 1)\n"},
    {"year", kManySeconds, "e = year(t)\n"},
    {"month", kManySeconds, "e = month(t)\n"},
    {"dayofmonth", kManySeconds, "e = dayofmonth(t)\n"},
    {"dayofweek", kManySeconds, "e = dayofweek(t)\n"},
    {"hour", kManySeconds, "e = hour(t)\n"},
    {"minute", kManySeconds, "e = minute(t)\n"},
    {"second", kManySeconds, "e = second(t)\n"},
    {"nyear", kManySeconds, "e = nyear(t)\n"},
    {"nmonth", kManySeconds, "e = nmonth(t)\n"},
    {"ndayofmonth", kManySeconds, "e = ndayofmonth(t)\n"},
    {"ndayofweek", kManySeconds, "e = ndayofweek(t)\n"},
    {"nhour", kManySeconds, "e = nhour(t)\n"},
    {"nminute", kManySeconds, "e = nminute(t)\n"},
    {"nsecond", kManySeconds, "e = nsecond(t)\n"},
    // Files and scripts.
    {"read", "", "e = read(\"big.dat\")\n", NumberFile},
    {"readascii", "", "e = readascii(\"big.txt\", \" \\n\\t,\")\n", TextFile},
    {"write", "x = uniform(10000000, 4)\n", "e = write(x, \"out.dat\")\n"},
    {"execfile", "", "e = execfile(\"spin.zbl\")\n", SpinFile, nullptr, "", "loops without end"},
    {"exec", "", "e = exec(\"spin()\")\n", nullptr, nullptr, "", "loops without end"},
    // Numerical methods that call procedures back.
    {"nelmin", "", "e = nelmin(-1.2 | 1, \"slowrosen\", 100000, 1e-30)\n"},
    {"bfgs", "", "e = bfgs(-1.2 | 1, \"slowrosen\", \"slowgrad\", 100000)\n"},
    {"simpsonint", "", "e = simpsonint(\"slowsq\", 0, 1, 100000)\n"},
    {"genar", "x = uniform(50000000)\ns = matrix(40) * 0\na = matrix(40) / 100\n",
     "e = genar(x, s, a)\n"},
    // Arrays, shapes, sequences.
    {"uniform", "", "e = uniform(100000000)\n"},
    {"normal", "", "e = normal(100000000)\n"},
    {"matrix", "", "e = matrix(200000000)\n"},
    {"zeros", "", "e = zeros(200000000)\n"},
    {"trans", "x = uniform(12000, 12000)\n", "e = trans(x)\n"},
    {"paf", "x = uniform(100000000)\n", "e = paf(x, x > 0.5)\n"},
    {"diag", "x = uniform(12000)\n", "e = diag(x)\n"},
    {"reshape", "x = uniform(100000000)\n", "e = reshape(x, 10000 | 10000)\n"},
    {"vec", "x = uniform(60000000)\n", "e = vec(x, x)\n"},
    // vec's second name: the scanner reads "#(" as "##(".
    {"##", "x = uniform(60000000)\n", "e = #(x, x)\n"},
    {"index", "x = uniform(60000000)\ni = floor(1 + 60000000 * uniform(60000000))\n",
     "e = index(x, i)\n"},
    {"mseq", "", "e = mseq(1, 200000000, 1)\n"},
    {"aseq", "", "e = aseq(1, 200000000, 1)\n"},
    {"setmaskp", "x = uniform(100000000)\n", "e = setmaskp(x, 4, 8, 12)\n"},
    {"setmaskl", "x = uniform(30000000)\nl = (1:29999999) ~ (2:30000000)\n",
     "e = setmaskl(x, l)\n"},
    // Lists: the components are copied.
    {"list", "x = uniform(100000000)\n", "e = list(x, x)\n"},
    // The copy to the global list (the old global stays: InterruptCopyE2E).
    {"putglobal", "proc() = pg(v)\n  putglobal(\"v\")\nendp\nx = uniform(80000000)\n", "pg(x)\n"},
    {"append", "x = uniform(100000000)\nl = list(1)\n", "e = append(l, x)\n"},
    {"insert", "x = uniform(100000000)\nl = list(1)\n", "e = insert(l, 1, x)\n"},
    // Reductions and sorting.
    {"sum", "x = uniform(100000000)\ng = floor(1000 * uniform(100000000))\n", "e = sum(x, 1, g)\n"},
    {"cumsum", "x = uniform(100000000)\ng = floor(1000 * uniform(100000000))\n",
     "e = cumsum(x, 1, g)\n"},
    {"mean", "x = uniform(200000, 1000)\n", "e = mean(x)\n"},
    {"var", "x = uniform(200000, 1000)\n", "e = var(x)\n"},
    {"cov", "x = uniform(5000, 2000)\n", "e = cov(x)\n"},
    {"minind", "x = uniform(200000, 1000)\n", "e = minind(x)\n"},
    {"maxind", "x = uniform(200000, 1000)\n", "e = maxind(x)\n"},
    // The argument's copy (800 MB) and the scan for NaN come before the
    // selection's questions.
    {"median", "x = uniform(100000000)\n", "e = median(x)\n"},
    {"sort", "x = uniform(100000000)\n", "e = sort(x, -1)\n"},
    // Three keys leave short runs of ties to sort.
    {"sort", "x = floor(1000 * uniform(6000000, 3))\n", "e = sort(x, 1|2|3)\n", nullptr,
     "sort3keys"},
    // Distinct keys: the radix sort of the row numbers and its scratch.
    {"sort", "x = uniform(12000000) ~ (1:12000000)\n", "e = sort(x, 1)\n", nullptr, "indexsort"},
    // Texts that share a prefix of 100 bytes: every comparison of the sort
    // of the distinct texts reads it.
    {"sort", kLongPrefixTexts, "e = sort(x)\n", nullptr, "textsort"},
    {"mknn", "x = uniform(60000, 2)\n", "e = mknn(x, 50)\n"},
    {"sknn", "x = uniform(30000000)\ny = uniform(30000000)\n", "e = sknn(x, y, 1000001)\n"},
    {"bindata", "x = uniform(20000000, 2)\n", "e = bindata(x, 0.001 | 0.001, 0 | 0)\n"},
    {"conv",
     "b = floor(1000 * uniform(300000, 2))\nyb = 1 + matrix(300000)\n"
     "wx = floor(30 * uniform(900, 2))\nwy = uniform(900)\n",
     "e = conv(b, yb, wx, wy)\n"},
    // Smoothers and regression.
    {"isoreg", "x = uniform(30000000)\n", "e = isoreg(x)\n"},
    // A falling column pools into one block, written at the end.
    {"isoreg", "x = -(1:50000000)\n", "e = isoreg(x)\n", nullptr, "isoregonepool"},
    {"rmed", "x = uniform(20000000)\n", "e = rmed(x, 1000001)\n"},
    // Each sign sum holds one selection (std::nth_element) that cannot be
    // split: 10^7 points keep it short in the sanitizer build too.
    {"l1line", "x = uniform(10000000)\ny = x + uniform(10000000)\n", "e = l1line(x, y)\n"},
    {"lowess", "x = uniform(300000)\ny = x + uniform(300000)\n", "e = lowess(x, y)\n"},
    {"locpol", "x = uniform(3000000)\ny = x + uniform(3000000)\n",
     "e = locpol(x, (0:10000) / 10000, y, 0.3, 1)\n"},
    {"locpoldis", "x = uniform(3000000)\ny = x + uniform(3000000)\n",
     "e = locpoldis(x, (0:10000) / 10000, y, 0.3, 1)\n"},
    {"sker", "x = uniform(60000)\nw = matrix(60000)\n", "e = sker(x, 2, \"qua\", w)\n"},
    {"spline", "x = uniform(10000000)\ny = x + uniform(10000000)\n", "e = spline(x, y, x, 0.5)\n"},
    // Transforms: filters of 16 coefficients.
    {"fft", "x = uniform(16777216, 2)\n", "e = fft(x)\n"},
    {"invfft", "x = uniform(16777216, 2)\n", "e = invfft(x)\n"},
    {"fwt", "x = uniform(16777216)\nh = matrix(16) / 4\n", "e = fwt(x, 1, h)\n"},
    // The filter of two coefficients: the placing of the tables' 2^24 rows
    // is most of the work.
    {"invfwt", "h = (1|1) * 0.70710678118654752\nf = fwt(uniform(16777216), 1, h)\n",
     "e = invfwt(f.fwtb, f.fwta, 16777216, 1, h)\n"},
    {"fwtin", "x = uniform(1048576)\nh = matrix(16) / 4\n", "e = fwtin(x, 16, h)\n"},
    {"invfwtin", "h = matrix(16) / 4\nw = fwtin(uniform(1048576), 16, h)\n",
     "e = invfwtin(w, 16, h)\n"},
    {"fwt2", "x = uniform(4096, 4096)\nh = matrix(16) / 4\n", "e = fwt2(x, 1, h, 0)\n"},
    {"invfwt2", "x = uniform(4096, 4096)\nh = matrix(16) / 4\n", "e = invfwt2(x, 1, h, 0)\n"},
    {"dwt", "x = uniform(16777216)\nh = matrix(16) / 4\n", "e = dwt(x, 1, h)\n"},
    // The first call's areas: 2^26 values, their copy and the work area
    // (2 GB) are zeroed and copied between questions.
    {"dwt", "x = uniform(67108864)\nh = matrix(16) / 4\n", "e = dwt(x, 16, h)\n", nullptr,
     "dwtfirstcall"},
    {"invdwt", "x = uniform(16777216)\nh = matrix(16) / 4\n", "e = invdwt(x, 1, h)\n"},
    // The matrix product, which the interpreter checks only between
    // operators: of order 6000 it runs 3 s and more on one thread; on all
    // threads the bound holds for each of them. The transposed product '*
    // takes the same kernel after a transposed copy of x, written in bands
    // with a question before each.
    {"", "x = uniform(6000, 6000)\n", "e = x * x\n", nullptr, "product"},
    {"", "x = uniform(6000, 6000)\n", "e = x * x\n", nullptr, "product1thread", "maxthreads=1\n"},
    {"", "x = uniform(6000, 6000)\n", "e = x '* x\n", nullptr, "crossproduct1thread",
     "maxthreads=1\n"},
    // Linear algebra.
    // The interpreter copies the argument (160 MB) before the command runs;
    // on a loaded virtual machine that first touch alone has taken 4 s.
    {"inv", "x = uniform(4500, 4500)\n", "e = inv(x)\n"},
    {"det", "x = uniform(4500, 4500)\n", "e = det(x)\n"},
    {"ludecomp", "x = uniform(4500, 4500)\n", "e = ludecomp(x)\n"},
    {"eigsm", "x = uniform(2000, 2000)\nx = x + trans(x)\n", "e = eigsm(x)\n"},
    {"eiggn", "x = uniform(2000, 2000)\n", "e = eiggn(x)\n"},
    {"svd", "x = uniform(3000, 3000)\n", "e = svd(x)\n"},
    // One thread: the factors of the full band take many seconds.
    {"chold", "x = uniform(6000, 6000)\n", "e = chold(x, 6000)\n", nullptr, nullptr,
     "maxthreads=1\n"},
    {"qr", "x = uniform(3000, 3000)\n", "e = qr(x)\n"},
    {"qrmat", "x = qr(uniform(1000, 1000))\n", "e = qrmat(x)\n"},
    // Clustering, contours, networks, displays.
    {"distance", "x = uniform(4000, 1000)\n", "e = distance(x)\n"},
    {"distance", "x = uniform(14000, 30)\n", "e = distance(x)\n", nullptr, "distance14000"},
    {"kmeans", "x = uniform(2000000, 4)\nb = 1 + floor(50 * uniform(2000000))\n",
     "e = kmeans(x, b)\n"},
    {"agglom", "d = distance(uniform(6000, 2))\n", "e = agglom(d, \"WARD\", 5)\n"},
    {"cartsplit", "x = uniform(300000, 4)\ny = uniform(300000)\n", "e = cartsplit(x, y, 1)\n"},
    // A grid of 3000 x 3000 points (x the slow index), and one of 200^3.
    {"contour2",
     "k = 0:8999999\ngx = floor(k / 3000)\ng = gx ~ (k - 3000 * gx) ~ uniform(9000000)\n",
     "e = contour2(g, 0.5)\n"},
    {"contour3",
     "k = 0:7999999\ngx = floor(k / 40000)\ngy = floor((k - 40000 * gx) / 200)\n"
     "g = gx ~ gy ~ (k - 40000 * gx - 200 * gy) ~ uniform(8000000)\n",
     "e = contour3(g, 0.5)\n"},
    {"nnfunc",
     "w = (1 ~ 3 ~ 1) | (2 ~ 3 ~ 1) | (3 ~ 4 ~ 2)\nu = (-1 ~ 0) | (-1 ~ 0) | (0 ~ 2) | (1 ~ 0)\n"
     "x = uniform(30000000, 2)\n",
     "e = nnfunc(w, u, x)\n"},
    // The network of 2 inputs, 2 hidden units and 1 output.
    {"nnrdovm",
     NETWORK_SETUP "xy = uniform(1000000, 3)\nnnrsettrain(1000000, xy, matrix(1000000))\n",
     "e = nnrdovm(9|1000|0, w0)\n"},
    {"nnrtest",
     NETWORK_SETUP "xy = (0~0~0)|(0~1~1)|(1~0~1)|(1~1~1)\nnnrsettrain(4, xy, matrix(4))\n"
                   "xt = uniform(30000000, 2)\n",
     "e = nnrtest(30000000|1, xt, w0)\n"},
    // Pairs of 3000 points and their target distances.
    {"nnvisu",
     "d = floor(1 + 3000 * uniform(3000000, 2)) ~ uniform(3000000)\np = uniform(3000, 2)\n",
     "e = nnvisu(d, p)\n"},
    // The data go to the client: the command makes the packet's values and
    // words first (asking the interrupt), then sends it, which no interrupt
    // can stop. The signal comes while the arguments are copied or cleaned:
    // 0.4% of the rows are complete, so the packet, which is sent whole once
    // begun, is 2.4 MB and takes about a millisecond (the 300 MB packet of
    // all the rows took 0.2-0.4 s of engine CPU, beyond what the row can
    // show).
    {"show",
     "d = createdisplay(1, 1)\nx = uniform(25000000, 2)\n"
     "x = x + 0 / (uniform(25000000) < 0.004)\n",
     "e = show(d, 1, 1, x)\n"},
    {"adddata",
     "d = createdisplay(1, 1)\nx = uniform(25000000, 2)\n"
     "x = x + 0 / (uniform(25000000) < 0.004)\n",
     "e = adddata(d, 1, 1, x, x)\n"},
};

// The data of the reasons' calls: a column of 2*10^7 numbers (160 MB: the
// interpreter's copy of an argument passed by value hears the interrupt,
// the rows prove it) and one of each kind the calls take.
constexpr const char* kReasonData =
    "x = uniform(20000000)\nl = list(x, x)\ntt = settime(2003, 12, 5)\n"
    "dd = createdisplay(1, 1)\nsetenv(\"zblkey\", \"v\")\n"
    "proc() = pg(v)\n  putglobal(\"v\")\nendp\npg(x)\n"
    "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)\n";

// A reason, with the call that proves it: the largest argument the command
// takes (or any, where its work does not grow with one), which must end
// within the promise.
const Reason kReasons[] = {
    // Nothing to do.
    {"setfractions", "has no effect", "setfractions(x)\n"},
    {"deletedata", "has no effect", "deletedata(x)\n"},
    {"connect", "has no effect", "connect(x)\n"},
    {"createcolor", "has no effect", "createcolor(x)\n"},
    {"freecolor", "has no effect", "freecolor(x)\n"},
    {"print", "has no effect", "print(x)\n"},
    {"getgopt", "has no effect", "getgopt(x)\n"},
    {"setheadline", "has no effect", "setheadline(\"T\")\n"},
    {"setxaxis", "has no effect", "setxaxis(x)\n"},
    {"setyaxis", "has no effect", "setyaxis(x)\n"},
    {"link", "has no effect", "link(x)\n"},
    {"setmode", "has no effect", "setmode(x)\n"},
    {"setbrushfunc", "has no effect", "setbrushfunc(\"f\")\n"},
    // One value, one name, one message.
    {"getnow", "reads the clock once", "e = getnow()\n"},
    {"getlocalnow", "reads the clock once", "e = getlocalnow(6)\n"},
    {"randomize", "sets the generator's seed", "randomize(x)\n"},
    {"rows", "reads an extent", "e = rows(x)\n"},
    {"cols", "reads an extent", "e = cols(x)\n"},
    {"dim", "reads the extents", "e = dim(x)\n"},
    {"size", "counts a list's components", "e = size(l)\n"},
    {"exist", "looks one name up", "e = exist(\"x\")\n"},
    {"existglobal", "looks one name up", "e = existglobal(\"v\")\n"},
    {"comp", "looks one component's name up", "e = comp(l, 2)\n"},
    {"delete", "unlinks one component", "delete(l, 1)\n"},
    {"error", "records one message", "error(0, \"e\")\n"},
    {"warning", "records one message", "warning(1, \"w\")\n"},
    {"free", "frees one object", "free(x)\n"},
    {"setenv", "sets one environment variable", "setenv(\"zblkey\", \"w\")\n"},
    {"getenv", "reads one environment variable", "e = getenv(\"zblkey\")\n"},
    {"settimegran", "changes a time array's granularity field", "settimegran(tt, 1)\n"},
    {"settimezero", "changes a time array's zero field", "settimezero(tt, 2440588 + 10)\n"},
    {"logfile", "opens one file", "logfile(\"run\")\n"},
    {"output", "opens one file", "output(\"o.txt\", \"reset\")\n"},
    {"getglobal", "shares the global's elements (a global of 2*10^7 numbers)",
     "e = getglobal(\"v\")\n"},
    {"info", "one line per variable of the session", "info()\n"},
    {"names", "one text per component of a list", "e = names(l)\n"},
    {"library", "reads one index file and calls its main procedure, which the interpreter stops",
     "library(\"nosuch\")\n"},
    // The client's side.
    {"axeson", "sends one command to the client", "axeson(dd)\n"},
    {"axesoff", "sends one command to the client", "axesoff(dd)\n"},
    {"setgopt", "sends one command to the client", "setgopt(dd, 1, 1, \"title\", \"T\")\n"},
    {"setsize", "sends one command to the client", "setsize(40, 600)\n"},
    {"createdisplay", "sends one command to the client", "e = createdisplay(2, 2)\n"},
    {"selectitem", "asks the client once", "e = selectitem(\"T\", \"a\" | \"b\" | \"c\")\n"},
    {"readvalue", "asks the client once", "e = readvalue(\"a\" | \"b\", 1 | 2)\n"},
    {"slidevalue", "asks the client once", "e = slidevalue(\"a\" | \"b\", 1 | 2, 0 | 0, 5 | 5)\n"},
    // External libraries: dlcall and dlcallex run the library's own code,
    // which cannot ask the flag; an interrupt meanwhile stores nothing
    // (DllE2E.InterruptedCallStoresNothing).
    {"dlopen", "loads one library", "e = dlopen(\"nosuch.so\")\n"},
    {"dlclose", "unloads one library", "dlclose(0)\n"},
    {"dlquery", "looks one function up", "dlquery(1)\n"},
    {"dlcall", "runs the library's own code, which cannot ask the flag", "dlcall(0, x)\n"},
    {"dlcallex", "runs the library's own code, which cannot ask the flag",
     "dlcallex(\"nosuch\")\n"},
    // Networks and trees of a bounded size.
    {"nninit", "orders the rows of one network (at most 100 units)",
     "e = nninit((2~3~0.5)|(1~2~0.5), matrix(3, 2))\n"},
    {"nnrsetnet", "defines one network (at most 100 units)",
     "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)\n"},
    {"tree", "lays out one tree code (at most 2^15 nodes)", "e = tree(1|NaN|NaN, 0)\n"},
};

}  // namespace

class InterruptCommandsE2E : public ::testing::TestWithParam<Row> {};

// The later signal points (engine CPU seconds into the call) of each row,
// after the first at 0.1 s. Found by a later point: setmaskt's release of
// its argument's copy (0.52-0.58 s after a signal 0.2-0.3 s into the call,
// 0.29-0.40 s now); a one-off sweep at 60% of each call's CPU found
// nnfunc's copy of its outputs too. The sanitizer build, several times
// slower, keeps to the first point.
#if defined(ZBL_SANITIZED_PROGRAMS)
constexpr std::array<double, 0> kLaterSignals{};
#else
constexpr std::array kLaterSignals{0.35};
#endif

// Whether each row's call also runs to its end under the gap recorder. The
// sanitizer build, several times slower, leaves the whole runs (minutes
// each for the larger rows) to the normal build, whose bound is the promise.
#if defined(ZBL_SANITIZED_PROGRAMS)
constexpr bool kWholeRuns = false;
#else
constexpr bool kWholeRuns = true;
#endif

TEST_P(InterruptCommandsE2E, StopsPromptlyAndKeepsTheOldValue) {
    const Row& r = GetParam();
    const char* name = r.label != nullptr ? r.label : r.command;
    // A try whose signal did not land while the call ran (it had answered,
    // or was past its last question) goes again in a fresh session,
    // signalled after a third of the engine CPU it took
    // (zble2e::InterruptWithItsMoment): a call that never hears the signal
    // fails every try.
    //
    // A call over the bound by time alone is signalled once more at the same
    // point in the same session: a phase that never asks is over the bound
    // every time, while a stall of the machine (the kernel reclaiming memory
    // for the other tests, charged to the engine's CPU: contour3 answered
    // 0.55 s after a signal once in the whole suite, 0.00-0.03 s alone) seldom
    // comes twice.
    auto interrupt = [&r, name](zble2e::Session& s, double point) {
        zble2e::StoppedCall c = zble2e::InterruptRunning(s, r.call, point);
        if (zble2e::OverTheBound(c)) {
            std::printf("interrupt %s: %.3f s after the signal, longest gap %.3f s; once more\n",
                        name, c.cpuAfter, c.longestGap);
            c = zble2e::InterruptRunning(s, r.call, point);
        }
        return c;
    };
    const auto start = [&r] {
        zble2e::Settings settings;
        settings.stopGaps = true;
        settings.timeoutMs = 180000;
        settings.ini = r.ini;
        auto s = std::make_unique<zble2e::Session>(settings);
        if (!s->ok()) return s;
        if (r.files != nullptr) r.files(s->dir());
        zble2e::Script(*s, std::string(kProcedures) + "randomize(3)\n" + r.setup + "e = 7\n");
        return s;
    };
    zble2e::SignalledTry t = zble2e::InterruptWithItsMoment(start, r.call);
    ASSERT_TRUE(t.session->ok()) << t.session->engine().lastError();
    zble2e::Session& s = *t.session;
    zble2e::StoppedCall c = t.call;
    const double cpuBefore = c.cpuBefore;
    if (zble2e::OverTheBound(c)) {
        std::printf("interrupt %s: %.3f s after the signal, longest gap %.3f s; once more\n", name,
                    c.cpuAfter, c.longestGap);
        const zble2e::StoppedCall again = zble2e::InterruptRunning(s, r.call, cpuBefore);
        if (zble2e::HadItsMoment(again, false)) c = again;
    }
    {
        EXPECT_TRUE(zble2e::StoppedWithinBound(name, c));
        auto keptOldValue = [&s] {
            const zblclient::Transcript next = zble2e::Script(s, "e\n");
            EXPECT_FALSE(next.hasError()) << next.describe();
            EXPECT_EQ(next.output(), zble2e::Scalar("e", 7))
                << "the stopped call stored its result";
        };
        keptOldValue();
        // The same call again, signalled later, while it still runs there: a
        // later phase of the call that never asks is found too.
        std::optional<zblclient::Transcript> finishedLater;
        for (const double later : kLaterSignals) {
            if (later <= cpuBefore) continue;
            const zble2e::StoppedCall l = interrupt(s, later);
            if (!l.signalled) break;  // the call ends before this point
            if (l.transcript.completed &&
                l.transcript.error().find("Interrupted") == std::string::npos) {
                // The call ended as the signal came, past its last question,
                // or had begun its change in place (e = append(l, x)), which
                // holds the signal for what follows: its own answer stands
                // (the whole run below gives it), within the bound.
                EXPECT_LT(l.cpuAfter, zble2e::kInterruptBoundCpuS) << name << " later";
                finishedLater = l.transcript;
                break;
            }
            EXPECT_TRUE(zble2e::StoppedWithinBound(std::string(name) + " later", l));
            keptOldValue();
        }
        // The whole call, with no signal: a phase that no signal point lands
        // in (a late one, or the release of the call's temporaries) still
        // asks within the bound.
        if (kWholeRuns && r.unending == nullptr) {
            const zble2e::WatchedCall whole = zble2e::RunWatched(s, r.call);
            EXPECT_TRUE(zble2e::AskedThroughout(name, whole));
            if (finishedLater) {
                EXPECT_EQ(finishedLater->error(), whole.transcript.error())
                    << name << ": signalled late, it answered as no whole run does\n"
                    << finishedLater->describe();
            }
        }
        EXPECT_EQ(s.finish(), 0);
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, InterruptCommandsE2E, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             const Row& r = info.param;
                             for (const char* c = r.label != nullptr ? r.label : r.command;
                                  *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : 'x';
                             }
                             return name;
                         });

// Each reason's largest call ends within the promise.
TEST(InterruptCommandsTable, EveryReasonsCallEndsWithinTheBound) {
    zble2e::Settings settings;
    settings.stopGaps = true;
    settings.timeoutMs = 120000;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    zble2e::Script(s, kReasonData);
    for (const Reason& r : kReasons) {
        const double cpu = zble2e::CpuOfCall(s, r.call);
        std::printf("reason %-24s CPU of its largest call %7.3f s\n", r.command, cpu);
        EXPECT_LT(cpu, zble2e::kInterruptBoundCpuS) << r.command << ": " << r.call;
    }
    EXPECT_EQ(s.finish(), 0);
}

// Every command of the table has a row or a reason, and each row or reason
// names a command of the table; no command has both.
TEST(InterruptCommandsTable, CoversEveryCommand) {
    const std::vector<std::string>& names = zble2e::CommandNames();
    const std::set<std::string> table(names.begin(), names.end());
    std::set<std::string> covered;
    for (const Row& r : kRows) {
        if (*r.command == '\0') continue;  // an operator
        EXPECT_TRUE(table.count(r.command)) << r.command << " is no command";
        covered.insert(r.command);
    }
    for (const Reason& r : kReasons) {
        EXPECT_TRUE(table.count(r.command)) << r.command << " is no command";
        EXPECT_TRUE(covered.insert(r.command).second) << r.command << " has a row and a reason";
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(covered.count(name)) << name << " has neither an interrupt row nor a reason";
    }
}
