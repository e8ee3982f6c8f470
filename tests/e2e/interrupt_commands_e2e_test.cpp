// The interrupt of every command, generated from the command table: each
// command has a row below whose call runs well past the signal (several
// seconds on a quiet machine), or is listed with the reason why no call of
// it can run that long (a command may have several rows). A row sets e to
// an old value, sends the call assigning e, interrupts the engine a second
// later (0.3 s for the product on all threads) and expects error 4000,
// the next answer within a generous bound of the signal (the measured time is
// printed), e still the old value and the next statement served. A command
// of the table with neither a row nor a reason fails the test, and so does
// a row or a reason that names no command.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sanitizer build (Debug, every access checked) runs the loops between
// two questions and the release of large blocks several times slower: its
// bounds are five times as wide. The times are printed either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kBoundScale = 5.0;
#else
constexpr double kBoundScale = 1.0;
#endif

// A data file of the case's directory, written by the test.
using FileMaker = void (*)(const std::string& dir);

struct Row {
    const char* command;          // the command the row proves; "" for an operator
    const char* setup;            // the data, made before the call
    const char* call;             // the call, assigning e where it gives a result
    double bound = 5.0;           // seconds from the signal to the next answer
    FileMaker files = nullptr;    // files the call reads
    const char* label = nullptr;  // the case's name where not the command's
    const char* ini = "";         // the settings file
    int delayMs = 1000;           // from sending the call to the signal
};

// Shown by the test listing in place of the row's bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << (r.label != nullptr ? r.label : r.command);
}

struct Reason {
    const char* command;
    const char* why;  // why no call of it runs long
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

// The element functions and laws of a few ns per element end 10^8 numbers
// (2.4 GB with the argument's copy and the result) in about a second, before
// the signal; they share the piece loops that the rows of the costlier ones
// prove.
constexpr const char* kCheapPass =
    "a pass of a few ns per element: at the largest argument of the table it ends before the "
    "signal; its loop is the one the rows of the costlier functions prove";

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
    // questions; the sanitizer build takes seconds to fill or free them.
    {"string", "x = 1:30000000\n", "e = string(\"t%g\", x)\n", 10.0, nullptr, "string30m"},
    // Three text columns of 5*10^6 rows each.
    {"string", "t = string(\"%g\", 1:5000000)\n", "e = string(\"%s %s %s\", t, t, t)\n", 5.0,
     nullptr, "string3texts"},
    // The interpreter copies the argument's 5*10^7 texts before the command
    // runs (a reference taken per text); the sanitizer build takes seconds
    // for that copy and for freeing it, hence the wider bound.
    {"atof", kManyTexts, "e = atof(t)\n", 10.0},
    {"substr", kManyTexts, "e = substr(t, 2, 5)\n", 10.0},
    {"strlen", kManyTexts, "e = strlen(t)\n", 10.0},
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
    {"read", "", "e = read(\"big.dat\")\n", 5.0, NumberFile},
    {"readascii", "", "e = readascii(\"big.txt\", \" \\n\\t,\")\n", 5.0, TextFile},
    {"write", "x = uniform(10000000, 4)\n", "e = write(x, \"out.dat\")\n"},
    {"execfile", "", "e = execfile(\"spin.zbl\")\n", 5.0, SpinFile},
    {"exec", "", "e = exec(\"spin()\")\n"},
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
    {"putglobal", "proc() = pg(v)\n  putglobal(\"v\")\nendp\nx = uniform(40000000)\n", "pg(x)\n",
     5.0, nullptr, nullptr, "", 100},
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
    // selection's questions; the sanitizer build takes seconds for them.
    {"median", "x = uniform(100000000)\n", "e = median(x)\n", 10.0},
    {"sort", "x = uniform(100000000)\n", "e = sort(x, -1)\n"},
    // Three keys leave short runs of ties to sort.
    {"sort", "x = floor(1000 * uniform(6000000, 3))\n", "e = sort(x, 1|2|3)\n", 5.0, nullptr,
     "sort3keys"},
    // Distinct keys: the radix sort of the row numbers and its scratch.
    {"sort", "x = uniform(12000000) ~ (1:12000000)\n", "e = sort(x, 1)\n", 5.0, nullptr,
     "indexsort"},
    // Texts that share a prefix of 100 bytes: every comparison of the sort
    // of the distinct texts reads it.
    {"sort", kLongPrefixTexts, "e = sort(x)\n", 5.0, nullptr, "textsort"},
    {"mknn", "x = uniform(60000, 2)\n", "e = mknn(x, 50)\n"},
    {"sknn", "x = uniform(30000000)\ny = uniform(30000000)\n", "e = sknn(x, y, 1000001)\n"},
    {"bindata", "x = uniform(20000000, 2)\n", "e = bindata(x, 0.001 | 0.001, 0 | 0)\n"},
    {"conv",
     "b = floor(1000 * uniform(300000, 2))\nyb = 1 + matrix(300000)\n"
     "wx = floor(30 * uniform(900, 2))\nwy = uniform(900)\n",
     "e = conv(b, yb, wx, wy)\n"},
    // Smoothers and regression.
    {"isoreg", "x = uniform(30000000)\n", "e = isoreg(x)\n"},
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
    {"invfwt", "h = matrix(16) / 4\nf = fwt(uniform(16777216), 1, h)\n",
     "e = invfwt(f.fwtb, f.fwta, 16777216, 1, h)\n"},
    {"fwtin", "x = uniform(1048576)\nh = matrix(16) / 4\n", "e = fwtin(x, 16, h)\n"},
    {"invfwtin", "h = matrix(16) / 4\nw = fwtin(uniform(1048576), 16, h)\n",
     "e = invfwtin(w, 16, h)\n"},
    {"fwt2", "x = uniform(4096, 4096)\nh = matrix(16) / 4\n", "e = fwt2(x, 1, h, 0)\n"},
    {"invfwt2", "x = uniform(4096, 4096)\nh = matrix(16) / 4\n", "e = invfwt2(x, 1, h, 0)\n"},
    {"dwt", "x = uniform(16777216)\nh = matrix(16) / 4\n", "e = dwt(x, 1, h)\n"},
    {"invdwt", "x = uniform(16777216)\nh = matrix(16) / 4\n", "e = invdwt(x, 1, h)\n"},
    // The matrix product, which the interpreter checks only between
    // operators: of order 6000 it runs 3 s and more on one thread. On all
    // threads it may end in half a second on a quiet machine, hence the
    // signal after 0.3 s there; the questions of the worker blocks are
    // proved by the unit tests. The transposed product '* takes the same
    // kernel after a transposed copy of x, written in bands with a question
    // before each.
    {"", "x = uniform(6000, 6000)\n", "e = x * x\n", 1.5, nullptr, "product", "", 300},
    {"", "x = uniform(6000, 6000)\n", "e = x * x\n", 1.5, nullptr, "product1thread",
     "maxthreads=1\n"},
    {"", "x = uniform(6000, 6000)\n", "e = x '* x\n", 1.5, nullptr, "crossproduct1thread",
     "maxthreads=1\n"},
    // Linear algebra.
    // The interpreter copies the argument (160 MB) before the command runs;
    // on a loaded virtual machine that first touch alone has taken 4 s.
    {"inv", "x = uniform(4500, 4500)\n", "e = inv(x)\n", 10.0},
    {"det", "x = uniform(4500, 4500)\n", "e = det(x)\n", 10.0},
    {"ludecomp", "x = uniform(4500, 4500)\n", "e = ludecomp(x)\n", 10.0},
    {"eigsm", "x = uniform(2000, 2000)\nx = x + trans(x)\n", "e = eigsm(x)\n"},
    {"eiggn", "x = uniform(2000, 2000)\n", "e = eiggn(x)\n"},
    {"svd", "x = uniform(3000, 3000)\n", "e = svd(x)\n"},
    // One thread: the factors of the full band take many seconds.
    {"chold", "x = uniform(6000, 6000)\n", "e = chold(x, 6000)\n", 5.0, nullptr, nullptr,
     "maxthreads=1\n"},
    {"qr", "x = uniform(3000, 3000)\n", "e = qr(x)\n"},
    {"qrmat", "x = qr(uniform(1000, 1000))\n", "e = qrmat(x)\n"},
    // Clustering, contours, networks, displays.
    {"distance", "x = uniform(4000, 1000)\n", "e = distance(x)\n"},
    {"distance", "x = uniform(14000, 30)\n", "e = distance(x)\n", 10.0, nullptr, "distance14000"},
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
    // can stop. This test reads nothing until the signal, so a packet begun
    // before it waits on the full pipe and the answer waits for the test to
    // read 300 MB (about 2 s): the signal comes 0.4 s in, while the argument
    // is copied or the values are made (until 0.6 s and later on a quiet
    // machine).
    {"show", "d = createdisplay(1, 1)\nx = uniform(25000000, 2)\n", "e = show(d, 1, 1, x)\n", 5.0,
     nullptr, nullptr, "", 400},
    {"adddata", "d = createdisplay(1, 1)\nx = uniform(25000000, 2)\n", "e = adddata(d, 1, 1, x)\n",
     5.0, nullptr, nullptr, "", 400},
};

const Reason kReasons[] = {
    // Nothing to do.
    {"setfractions", "has no effect"},
    {"deletedata", "has no effect"},
    {"connect", "has no effect"},
    {"createcolor", "has no effect"},
    {"freecolor", "has no effect"},
    {"print", "has no effect"},
    {"getgopt", "has no effect"},
    {"setheadline", "has no effect"},
    {"setxaxis", "has no effect"},
    {"setyaxis", "has no effect"},
    {"link", "has no effect"},
    {"setmode", "has no effect"},
    {"setbrushfunc", "has no effect"},
    // One value, one name, one message.
    {"getnow", "reads the clock once"},
    {"getlocalnow", "reads the clock once"},
    {"randomize", "sets the generator's seed"},
    {"rows", "reads an extent"},
    {"cols", "reads an extent"},
    {"dim", "reads the extents"},
    {"size", "counts a list's components"},
    {"exist", "looks one name up"},
    {"existglobal", "looks one name up"},
    {"comp", "looks one component's name up"},
    {"delete", "unlinks one component"},
    {"error", "records one message"},
    {"warning", "records one message"},
    {"free", "frees one object"},
    {"setenv", "sets one environment variable"},
    {"getenv", "reads one environment variable"},
    {"settimegran", "changes a time array's granularity field"},
    {"settimezero", "changes a time array's zero field"},
    {"logfile", "opens one file"},
    {"output", "opens one file"},
    {"getglobal", "copies one variable: a block copy, 10^8 numbers before the signal"},
    {"info", "one line per variable of the session"},
    {"names", "one text per component of a list"},
    {"func", "reads the procedure definitions of one file"},
    {"library", "reads one index file and calls its main procedure, which the interpreter stops"},
    // The client's side.
    {"axeson", "sends one command to the client"},
    {"axesoff", "sends one command to the client"},
    {"setgopt", "sends one command to the client"},
    {"setsize", "sends one command to the client"},
    {"createdisplay", "sends one command to the client"},
    {"selectitem", "asks the client once"},
    {"readvalue", "asks the client once"},
    {"slidevalue", "asks the client once"},
    {"setmaskt", "attaches a copy of the labels: 10^7 texts before the signal"},
    // External libraries.
    {"dlopen", "loads one library"},
    {"dlclose", "unloads one library"},
    {"dlquery", "looks one function up"},
    {"dlcall", "runs the library's own code, which cannot ask the flag"},
    {"dlcallex", "runs the library's own code, which cannot ask the flag"},
    // Networks and trees of a bounded size.
    {"nninit", "orders the rows of one network (at most 100 units)"},
    {"nnrsetnet", "defines one network (at most 100 units)"},
    {"nnrsettrain", "copies the training cases into the network: one pass over its arguments"},
    {"tree", "lays out one tree code"},
    // Cheap passes.
    {"abs", kCheapPass},
    {"atan", kCheapPass},
    {"ceil", kCheapPass},
    {"cos", kCheapPass},
    {"cosh", kCheapPass},
    {"exp", kCheapPass},
    {"expm1", kCheapPass},
    {"floor", kCheapPass},
    {"log", kCheapPass},
    {"log10", kCheapPass},
    {"log1p", kCheapPass},
    {"rint", kCheapPass},
    {"sin", kCheapPass},
    {"sinref", kCheapPass},
    {"sinh", kCheapPass},
    {"sqrt", kCheapPass},
    {"tan", kCheapPass},
    {"pdfn", kCheapPass},
    {"cdfn", kCheapPass},
    {"knn", "a running sum, a few ns per element: 10^8 numbers end before the signal"},
    {"prod", "one pass of a few ns per element: 2*10^8 numbers end before the signal"},
    {"max", "one pass of a few ns per element: 2*10^8 numbers end before the signal"},
    {"min", "one pass of a few ns per element: 2*10^8 numbers end before the signal"},
    {"convert", "one text of the codes, a byte per element: 10^8 codes end before the signal"},
    {"char", "one shared text per code, a few ns per element: 10^8 codes end before the signal"},
    {"cumprod", "one pass of a few ns per element: 10^8 numbers end before the signal"},
    {"strtok", "splits one text: a text of 100 MB ends before the signal"},
    {"grid", "fills the points of a grid, a few ns per coordinate"},
    {"fwtinshift", "one pass over the rows of a table"},
};

}  // namespace

class InterruptCommandsE2E : public ::testing::TestWithParam<Row> {};

TEST_P(InterruptCommandsE2E, StopsPromptlyAndKeepsTheOldValue) {
    const Row& r = GetParam();
    const char* name = r.label != nullptr ? r.label : r.command;
    zble2e::Settings settings;
    settings.timeoutMs = 180000;
    settings.ini = r.ini;
    zble2e::Session s(settings);
    ASSERT_TRUE(s.ok()) << s.engine().lastError();
    if (r.files != nullptr) r.files(s.dir());
    zble2e::Script(s, std::string(kProcedures) + "randomize(3)\n" + r.setup + "e = 7\n");
    // Sized to run well past the signal on a loaded machine; sent again with
    // the signal sooner where a faster machine ends it first.
    Clock::time_point signalled;
    const zblclient::Transcript t =
        zble2e::InterruptMidway(s, r.call, r.delayMs, "e = 7\n", &signalled);
    ASSERT_TRUE(t.completed) << t.describe();
    const double answered = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_NE(t.error().find("Interrupted"), std::string::npos) << t.describe();
    const zblclient::Transcript next = zble2e::Script(s, "e\n");
    EXPECT_FALSE(next.hasError()) << next.describe();
    EXPECT_EQ(next.output(), zble2e::Scalar("e", 7)) << "the stopped call stored its result";
    EXPECT_LT(answered, r.bound * kBoundScale)
        << name << ": answered " << answered << " s after the interrupt";
    std::printf("%s: interrupt to the answer: %.3f s\n", name, answered);
    EXPECT_EQ(s.finish(), 0);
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
