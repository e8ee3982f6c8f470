// The hostile table: calls of every numerical command with a marked argument
// place (@), the awkward values put there, and the set-up those calls need.
// Shared by the tests that run every command against hostile arguments and
// under a squeezed memory budget.
#pragma once

namespace zble2e {

// Defined once per engine: an empty value (a procedure output never set),
// the procedures the minimisers and the integration call, wavelet filters
// and a few valid data.
inline const char kSetUp[] =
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
inline const char* const kHostile[] = {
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
inline const char* const kCalls[] = {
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

// Calls of the commands beyond the numerical ones (texts, lists, times,
// files, settings, the display and its dialogs), valid for an engine that
// ran kSetUp and kMoreSetUp. Lines before a call's last one prepare it; the
// last line is the call.
inline const char kMoreSetUp[] =
    "tx = \"a\" | \"bb\" | \"ccc\"\n"
    "tt = settime(2003, 12, 5)\n"
    "ll = list(x5, tx)\n"
    "dd = createdisplay(1, 1)\n"
    "pm = (1|2) ~ (3|4)\n";

// Files the calls of kMoreCalls read, relative to the working directory.
inline const char kMoreFileName[] = "w.dat";
inline const char kMoreFileText[] = "1 2\n3 4\n5 6\n";
inline const char kMoreScriptName[] = "s.zbl";
inline const char kMoreScriptText[] = "sv = 1 + 2\n";

inline const char* const kMoreCalls[] = {
    // texts
    "string(\"t%g\", x5)",
    "atof(\"1.5\" | \"-2\" | \"x\")",
    "substr(tx, 1, 2)",
    "strlen(tx)",
    "strtok(\"a,b;c\", \",;\")",
    "char(matrix(2, 3) * 66)",
    "convert((72 ~ 33) | (105 ~ 0))",
    "sinref(x5)",
    // times
    "settime(2003, 12, 5)",
    "settimegran(tt, 1)",
    "settimezero(tt, 2440588 + 10)",
    "filltime(tt, 3, 7, 10)",
    "tn = getnow()",
    "tn = getlocalnow(6)",
    "year(tt)",
    "month(tt)",
    "dayofmonth(tt)",
    "dayofweek(tt)",
    "hour(tt)",
    "minute(tt)",
    "second(tt)",
    "nyear(filltime(tt, 3, 7, 10))",
    "nmonth(filltime(tt, 3, 7, 10))",
    "ndayofmonth(filltime(tt, 3, 7, 10))",
    "ndayofweek(filltime(tt, 3, 7, 10))",
    "nhour(filltime(tt, 3, 7, 10))",
    "nminute(filltime(tt, 3, 7, 10))",
    "nsecond(filltime(tt, 3, 7, 10))",
    // lists and names
    "list(x5, tx, m33)",
    "size(ll)",
    "la = list(x5)\nappend(la, tx)",
    "la = list(x5)\ninsert(la, 1, tx)",
    "la = list(x5, tx)\ndelete(la, 1)",
    "comp(ll, 2)",
    "names(ll)",
    "rows(m33)",
    "cols(m33)",
    "dim(m33)",
    "paf(x5, x5 > 2)",
    "exist(\"x5\")",
    "existglobal(\"x5\")",
    "putglobal(\"x5\")",
    "getglobal(\"x5\")",
    "fv = 1:3\nfree(fv)",
    "info()",
    "#(m33)",  // vec's second name: the scanner reads "#(" as "##("
    // running script text
    "exec(\"ev = 1 + 2\")",
    "execfile(\"s.zbl\")",
    "func(\"s.zbl\")",
    "library(\"nosuch\")",
    "error(0, \"e\")",
    "warning(1, \"w\")",
    // settings and files
    "setenv(\"oomkey\", \"v\")",
    "getenv(\"oomkey\")",
    "getenv()",
    "logfile(\"run\")",
    "output(\"o.txt\", \"reset\")",
    "readascii(\"w.dat\")",
    "read(\"w.dat\")",
    "write(x5, \"x.dat\")",
    "nnfunc(w0, 2|2|1, (0 ~ 0) | (1 ~ 2))",
    "nnrsetnet(2|2|1|6|0|0|0.001, 0|0|0|0|3|6|9, 0|1|2|0|1|2|0|3|4)",
    // dynamic libraries (none is loaded: the refusals of their checks)
    "dlopen(\"nosuch.so\")",
    "dlclose(0)",
    "dlcall(0, 5)",
    "dlcallex(\"nosuch\")",
    "dlquery(1)",
    // the display, its masks and dialogs (the client answers neutrally)
    "dn = createdisplay(2, 2)",
    "show(dd, 1, 1, pm)",
    "adddata(dd, 1, 1, pm)",
    "axeson(dd)",
    "axesoff(dd)",
    "setgopt(dd, 1, 1, \"title\", \"T\")",
    "setsize(40, 600)",
    "setmaskp(pm, 1, 2)",
    "setmaskl(pm, 1 ~ 2)",
    "setmaskt(pm, \"a\" | \"b\")",
    "readvalue(\"a\" | \"b\", 1 | 2)",
    "selectitem(\"T\", \"a\" | \"b\" | \"c\")",
    "slidevalue(\"a\" | \"b\", 1 | 2, 0 | 0, 5 | 5)",
    "setfractions(1)",
    "deletedata(1)",
    "connect(1)",
    "createcolor(1)",
    "freecolor(1)",
    "print(1)",
    "getgopt(1)",
    "setheadline(\"T\")",
    "setxaxis(1)",
    "setyaxis(1)",
    "link(1)",
    "setmode(1)",
    "setbrushfunc(\"f\")",
};

}  // namespace zble2e
