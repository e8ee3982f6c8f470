#include "init.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "globlist.h"
#include "object.h"
#include "setmask.h"
#include "xreal.h"
#include "zbldisplay.h"
#include "zblerror.h"
#include "zblfun.h"
#include "zblfun_cluster.h"
#include "zblfun_dist.h"
#include "zblfun_dll.h"
#include "zblfun_linalg.h"
#include "zblfun_list.h"
#include "zblfun_math.h"
#include "zblfun_matrix.h"
#include "zblfun_nnet.h"
#include "zblfun_optim.h"
#include "zblfun_read.h"
#include "zblfun_readascii.h"
#include "zblfun_reduce.h"
#include "zblfun_settings.h"
#include "zblfun_smooth.h"
#include "zblfun_sort.h"
#include "zblfun_state.h"
#include "zblfun_stats.h"
#include "zblfun_text.h"
#include "zblfun_time.h"
#include "zblfun_transform.h"
#include "zformat.h"

namespace zbl {

namespace {

// ---- Commands without effect ----

constexpr const char* kNoEffectNames[] = {
    "setfractions", "deletedata", "connect",  "createcolor", "freecolor", "print",        "getgopt",
    "setheadline",  "setxaxis",   "setyaxis", "link",        "setmode",   "setbrushfunc",
};
constexpr std::size_t kNoEffectCount = std::size(kNoEffectNames);

// Which of them have warned in this process: the warning is given once per
// name, so that a loop over such a call does not bury other warnings.
bool noEffectWarned[kNoEffectCount] = {};

void WarnNoEffect(std::size_t index) {
    if (noEffectWarned[index]) return;
    noEffectWarned[index] = true;
    globalWarning.Set(kWarnGeneral,
                      StrPrintf("%s: command has no effect", kNoEffectNames[index]).c_str());
}

// One handler per name, so that the warning can name the command.
template <std::size_t I>
ZblObject* NoEffect(Liste<ZblObject*>*) {
    WarnNoEffect(I);
    return nullptr;
}

template <std::size_t... I>
constexpr std::array<FunctionHandler, sizeof...(I)> MakeNoEffectHandlers(
    std::index_sequence<I...>) {
    return {&NoEffect<I>...};
}
constexpr std::array<FunctionHandler, kNoEffectCount> kNoEffectHandlers =
    MakeNoEffectHandlers(std::make_index_sequence<kNoEffectCount>{});

// The handler of a no-effect command; a name that is not one of them does not
// compile.
consteval FunctionHandler NoEffectHandler(std::string_view name) {
    for (std::size_t i = 0; i < kNoEffectCount; ++i) {
        if (name == kNoEffectNames[i]) return kNoEffectHandlers[i];
    }
    throw "not a command without effect";
}

// ---- The table ----
//
// A row whose handler is null names a command without a handler: it is not
// registered, so a call of it is an unknown function. The comment names its
// handler. Flags are final.
constexpr CommandRow kCommandRows[] = {
    // External libraries.
    {"dlopen", DLLopen, 0},
    {"dlclose", DLLclose, 0},
    {"dlcall", DLLcall, 0},
    {"dlcallex", DLLcallEx, 0},
    {"dlquery", DLLquery, 0},
    // Displays and dialogs.
    {"setfractions", NoEffectHandler("setfractions"), 1},
    {"setmaskp", &SetZblPointsMask, 1},  // SetZblPointsMask
    {"setmaskl", &SetZblLinesMask, 1},   // SetZblLinesMask
    {"deletedata", NoEffectHandler("deletedata"), 1},
    {"axeson", &AxesOnJava, 1},    // AxesOnJava
    {"axesoff", &AxesOffJava, 1},  // AxesOffJava
    {"connect", NoEffectHandler("connect"), 1},
    {"createcolor", NoEffectHandler("createcolor"), 1},
    {"freecolor", NoEffectHandler("freecolor"), 1},
    {"print", NoEffectHandler("print"), 1},
    {"getgopt", NoEffectHandler("getgopt"), 1},
    {"setgopt", &SetGrOptionsJava, 1},  // SetGrOptionsJava
    {"setsize", &SetSizeJava, 1},       // SetSizeJava
    {"setheadline", NoEffectHandler("setheadline"), 1},
    {"setxaxis", NoEffectHandler("setxaxis"), 1},
    {"setyaxis", NoEffectHandler("setyaxis"), 1},
    {"setmaskt", &SetText, 1},                 // SetText
    {"createdisplay", &createJavaDisplay, 1},  // createJavaDisplay
    {"show", &showJava, 1},                    // showJava
    {"selectitem", &selectItemJava, 1},        // selectItemJava
    {"readvalue", &readValueJava, 1},          // readValueJava
    {"slidevalue", &slideValueJava, 1},        // slideValueJava
    {"adddata", &addDataJava, 1},              // addDataJava
    {"write", &writeVar, 1},
    {"link", NoEffectHandler("link"), 1},
    {"setmode", NoEffectHandler("setmode"), 1},
    {"setfractions", NoEffectHandler("setfractions"), 1},
    {"setbrushfunc", NoEffectHandler("setbrushfunc"), 1},
    // Files, objects, settings, numerical methods.
    {"read", &readVar, 1},
    {"free", &deleteObj, 0},
    {"setenv", &setenv, 1},
    {"getenv", &getenv, 1},
    {"nelmin", testNelmin, 1},
    {"bfgs", testBFGS, 1},
    {"simpsonint", testSimpson, 1},
    {"genar", &testArloop, 1},
    // Element-wise mathematics.
    {"abs", matabs, 1},
    {"acos", matacos, 1},
    {"asin", matasin, 1},
    {"asinh", matasinh, 1},
    {"acosh", matacosh, 1},
    {"atan", matatan, 1},
    {"atanh", matatanh, 1},
    {"erf", materf, 1},
    {"erfc", materfc, 1},
    {"expm1", matexpm1, 1},
    {"log1p", matlog1p, 1},
    {"ceil", matceil, 1},
    {"cos", matcos, 1},
    {"cosh", matcosh, 1},
    {"exp", matexp, 1},
    {"floor", matfloor, 1},
    {"lgamma", matlgamma, 1},
    {"log", matlog, 1},
    {"log10", matlog10, 1},
    {"rint", matrint, 1},
    {"sin", matsin, 1},
    {"sinref", matsin, 0},  // the caller's own object
    {"sinh", matsinh, 1},
    {"sqrt", matsqrt, 1},
    {"tan", mattan, 1},
    {"tanh", mattanh, 1},
    // Texts.
    {"string", &xaMakeString, 1},
    {"atof", &xaAtof, 1},
    {"substr", &xaSubString, 1},
    {"strlen", &xaStrlen, 1},
    {"strtok", &xaStrtok, 1},
    // Times.
    {"settime", &settime, 1},
    {"settimegran", &settimegran, 0},
    {"settimezero", &settimezero, 0},
    {"filltime", &filltime, 1},
    {"getnow", &getnow, 1},
    {"getlocalnow", &getlocalnow, 1},
    {"year", &year, 1},
    {"month", &month, 1},
    {"dayofmonth", &dayofmonth, 1},
    {"dayofweek", &dayofweek, 1},
    {"hour", &hour, 1},
    {"minute", &minute, 1},
    {"second", &second, 1},
    {"nyear", &nyear, 1},
    {"nmonth", &nmonth, 1},
    {"ndayofmonth", &ndayofmonth, 1},
    {"ndayofweek", &ndayofweek, 1},
    {"nhour", &nhour, 1},
    {"nminute", &nminute, 1},
    {"nsecond", &nsecond, 1},
    // Lists and components.
    {"list", &list, 0},
    {"size", &NumberOfComponents, 0},
    {"append", &appendObject, 0},
    {"insert", &insertObject, 0},
    {"delete", &deleteObject, 0},
    {"comp", &containsComponent, 0},
    {"names", &namesOfComponents, 0},
    // Random numbers, shapes, loading.
    {"uniform", runif, 0},
    {"normal", rnorm, 0},
    {"trans", &transpose, 1},
    {"execfile", execFile, 1},
    {"func", readMac, 1},
    {"library", Z4LoadLibrary, 1},
    {"exec", ExecCommand, 1},
    {"inv", &inverse, 1},
    {"rows", &matrows, 0},
    {"cols", &matcols, 0},
    {"paf", &paf, 0},
    {"diag", &diag, 0},
    // Interpreter state.
    {"error", &setError, 1},
    {"warning", &setWarning, 1},
    {"exist", &isNotEmpty, 0},
    {"existglobal", &existGlobal, 1},
    {"getglobal", &getGlobal, 1},
    {"putglobal", &putGlobal, 1},
    {"vec", &vectorize, 1},
    // Distributions.
    {"pdfb", xaPdfb, 1},
    {"pdfc", xaPdfc, 1},
    {"pdft", xaPdft, 1},
    {"pdfn", xaPdfn, 1},
    {"pdff", xaPdff, 1},
    {"cdfn", xaCdfn, 1},
    {"cdft", xaCdft, 1},
    {"cdfc", xaCdfc, 1},
    {"cdfb", xaCdfb, 1},
    {"cdff", xaCdff, 1},
    {"qfn", xaQfn, 1},
    {"qft", xaQft, 1},
    {"qfc", xaQfc, 1},
    {"qff", xaQff, 1},
    // Networks, smoothers, regression.
    {"nninit", &xaNNinit, 1},
    {"nnfunc", &xaNNfunc, 1},
    {"nnvisu", &xaNNvisu, 1},
    {"isoreg", xaIsoReg, 1},
    {"rmed", xaRmed, 1},
    {"l1line", xaL1line, 1},
    {"lowess", xaLowess, 1},
    {"locpol", xaLocPol, 1},
    {"locpoldis", xaLocH, 1},
    {"atan2", xaAtan2, 1},
    // Matrices, nearest neighbours, transforms, linear algebra.
    {"randomize", InitRandom, 0},
    {"matrix", &bmatrixnew, 0},
    {"zeros", &bzeromatrixnew, 0},
    {"dim", &dim, 0},
    {"reshape", &reshape, 1},
    {"mknn", &xaMKnn, 1},
    {"sknn", xaSknn, 1},
    {"bindata", &xaBinData, 1},
    {"index", &xaIndex, 1},
    {"sort", &xaSort, 1},
    {"fft", &xaFFT, 1},
    {"invfft", &xaInvFFT, 1},
    {"fwt", &xaFWT, 1},
    {"invfwt", &xaInvFWT, 1},
    {"fwtin", &xaFWTin, 1},
    {"invfwtin", &xaInvFWTin, 1},
    {"fwtinshift", &xaFWTinShift, 1},
    {"nnrsetnet", &xaNNrsetnet, 1},
    {"nnrsettrain", &xaNNrsettrain, 1},
    {"nnrdovm", &xaNNrdovm, 1},
    {"nnrtest", &xaNNrtest, 1},
    {"eigsm", &xaEigsm, 1},
    {"det", &xaDet, 1},
    {"ludecomp", &xaLU, 1},
    {"sker", xaSker, 1},
    {"contour2", &xaContour2, 1},
    {"contour3", &xaContour3, 1},
    {"conv", &xaConv, 1},
    {"grid", &xaGrid, 1},
    // Reductions, moments, sequences.
    {"sum", &xaSum, 0},
    {"prod", &xaMul, 0},
    {"max", &xaMax, 0},
    {"min", &xaMin, 0},
    {"cumsum", &xaCumsum, 0},
    {"cumprod", &xaCummul, 0},
    {"mean", xaMean, 0},
    {"var", xaVar, 0},
    {"cov", xaCov, 0},
    {"minind", &xaMinInd, 1},
    {"maxind", &xaMaxInd, 1},
    {"median", xaMedian, 1},
    {"mseq", xaMseq, 0},
    {"aseq", xaAseq, 0},
    {"knn", &knn, 1},
    // Output and listing.
    {"##", &vectorize, 1},
    {"logfile", &logfile, 1},
    {"output", &outputFile, 1},
    {"info", &xaInfo, 1},
    // The array library's commands.
    {"readascii", &xaReadASCII, 1},
    {"svd", &xaSvd, 1},
    {"kmeans", &xaKmeans, 1},
    {"agglom", &xaAgglom, 1},
    {"tree", &xaTree, 1},
    {"distance", &xaDistance, 1},
    {"fwt2", &xaFwt2, 1},
    {"invfwt2", &xaInvfwt2, 1},
    {"dwt", &xaDwt, 1},
    {"invdwt", &xaInvDwt, 1},
    {"cartsplit", &xaCartSplit, 1},
    {"char", &xaChar, 1},
    {"eiggn", &xaEiggn, 1},
    {"convert", &xaConvert, 1},
    // The numerical library's commands.
    {"spline", &spline, 1},
    {"chold", &cholchol, 1},
    {"qr", &zblqr, 1},
    {"qrmat", &zblqrqr, 1},
};

// ---- Constants ----

// A write-protected 1 x 1 numeric object holding value.
ZblObject* MakeConstant(const char* name, double value) {
    auto* a = new ZblReal<double>(1);
    (*a)[0] = value;
    auto* o = new ZblObject(a, name);
    o->SetWriteProtection();
    return o;
}

}  // namespace

std::span<const CommandRow> CommandRows() {
    return kCommandRows;
}

void RegisterCommands(Vector<Function*>& table, std::span<const CommandRow> rows) {
    for (const CommandRow& row : rows) {
        if (row.handler == nullptr) continue;
        table.haengeAn(new Function(row.name, row.handler, row.flag));
    }
}

void SortCommandTable(Vector<Function*>& table) {
    if (table.count > 1) qsortlist(table, 0, table.count - 1);
}

void InstallFunctions() {
    static int alreadyInvoked = 0;
    if (alreadyInvoked) {
        std::fputs("ERROR:  InstallFunctions already called. Ignored!\n", stderr);
        return;
    }
    RegisterCommands(funList, CommandRows());
    SortCommandTable(funList);
    alreadyInvoked = 1;
}

void InstallObjects() {
    static int alreadyInvoked = 0;
    if (alreadyInvoked) {
        std::fputs("ERROR:  InstallObjects already called. Ignored!\n", stderr);
        return;
    }
    if (constList == nullptr) CreateObjectLists();
    // The doubles nearest to pi and e; a quiet NaN; positive infinity.
    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"pi", 3.141592653589793},
        {"eh", 2.718281828459045},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"Inf", std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : constants) {
        constList->fuegeEin(MakeConstant(c.name, c.value), constList->count);
    }
    alreadyInvoked = 1;
}

void InstallCommandLibrary() {
    installFunctionsHook = &InstallFunctions;
    installObjectsHook = &InstallObjects;
    InstallScriptLoader();
}

bool IsNoEffectCommand(FunctionHandler handler) {
    if (handler == nullptr) return false;
    for (FunctionHandler h : kNoEffectHandlers) {
        if (h == handler) return true;
    }
    return false;
}

}  // namespace zbl
