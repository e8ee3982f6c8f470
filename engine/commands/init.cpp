/*
 * Builds the interpreter's built-in command table and its four numeric constants, and hooks both
 * into start-up. A constexpr array of rows pairs script names with handlers and argument flags;
 * start-up turns the rows that have a handler into records in funList and then sorts them, since
 * lookup bisects by name. Commands without effect get handlers generated from one name list, so
 * that a call can record a warning under its own name. InstallCommandLibrary has to run before
 * start-up, because it only stores the installers' addresses. Each installer keeps a flag of its
 * own and refuses a second run.
 */
#include "init.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "diagnostic.h"
#include "globlist.h"
#include "object.h"
#include "setmask.h"
#include "tokenlist.h"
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
// This count sizes the warned flags, the handler array and the index sequence, so a name added to
// the list gets its flag and handler without further edits. It still needs a row in the command
// table before scripts can call it.
constexpr std::size_t kNoEffectCount = std::size(kNoEffectNames);

// Which of them have warned in this process: the warning is given once per
// name, so that a loop over such a call does not bury other warnings.
bool noEffectWarned[kNoEffectCount] = {};

// The index is a position in kNoEffectNames and is not checked here; the callers are the NoEffect
// instances, whose indexes come from the sequence 0 to kNoEffectCount - 1.
void WarnNoEffect(std::size_t index) {
    if (noEffectWarned[index]) return;
    // The flag is set before the warning is recorded and is not cleared afterwards, so a second
    // call of "connect" returns above without touching globalWarning.
    noEffectWarned[index] = true;
    // The temporary string from StrPrintf lives until the end of this statement, so its pointer is
    // valid during the call and no longer.
    globalWarning.Set(kWarnGeneral,
                      StrPrintf("%s: command has no effect", kNoEffectNames[index]).c_str());
}

// One handler per name, so that the warning can name the command.
template <std::size_t I>
ZblObject* NoEffect(Liste<ZblObject*>*) {
    // A handler receives the argument list but not the name it was called by, so the position of
    // the name is fixed in the template argument. The list is left unread.
    WarnNoEffect(I);
    return nullptr;
}

// Expands the indexes into one handler address each: 0, 1, 2 become {&NoEffect<0>, &NoEffect<1>,
// &NoEffect<2>}. Element i therefore belongs to kNoEffectNames[i], a match that NoEffectHandler
// relies on.
template <std::size_t... I>
constexpr std::array<FunctionHandler, sizeof...(I)> MakeNoEffectHandlers(
    std::index_sequence<I...>) {
    return {&NoEffect<I>...};
}
// Built at compile time, because the command table below takes handler addresses from it in
// constant expressions. IsNoEffectCommand searches the same array at run time.
constexpr std::array<FunctionHandler, kNoEffectCount> kNoEffectHandlers =
    MakeNoEffectHandlers(std::make_index_sequence<kNoEffectCount>{});

// The handler of a no-effect command; a name that is not one of them does not
// compile.
consteval FunctionHandler NoEffectHandler(std::string_view name) {
    // The comparison with a string_view is by characters, not by address. "connect" matches at i =
    // 2 and gives &NoEffect<2>, whose warning then reads the same entry of the name list.
    for (std::size_t i = 0; i < kNoEffectCount; ++i) {
        if (name == kNoEffectNames[i]) return kNoEffectHandlers[i];
    }
    // Reaching a throw ends constant evaluation, and a consteval function has no run-time form, so
    // a misspelt name in a row stops the build here.
    throw "not a command without effect";
}

// ---- The table ----
//
// A row whose handler is null names a command without a handler: it is not
// registered, so a call of it is an unknown function. The comment names its
// handler. Flags are final.
using enum ArgPassing;
// Rows are grouped by subject; their order does not matter to lookup, because the registered
// records are sorted by name. Two names may share a handler and differ in the flag alone, as "sin"
// and "sinref" do with matsin. Both rows of "setfractions" hold the same handler and flag, so it
// makes no difference which record a lookup finds.
constexpr CommandRow kCommandRows[] = {
    // External libraries.
    {"dlopen", DLLopen, kByReference},
    {"dlclose", DLLclose, kByReference},
    {"dlcall", DLLcall, kByReference},
    {"dlcallex", DLLcallEx, kByReference},
    {"dlquery", DLLquery, kByReference},
    // Displays and dialogs.
    {"setfractions", NoEffectHandler("setfractions"), kByValue},
    {"setmaskp", &SetZblPointsMask, kByValue},  // SetZblPointsMask
    {"setmaskl", &SetZblLinesMask, kByValue},   // SetZblLinesMask
    {"deletedata", NoEffectHandler("deletedata"), kByValue},
    {"axeson", &AxesOnJava, kByValue},    // AxesOnJava
    {"axesoff", &AxesOffJava, kByValue},  // AxesOffJava
    {"connect", NoEffectHandler("connect"), kByValue},
    {"createcolor", NoEffectHandler("createcolor"), kByValue},
    {"freecolor", NoEffectHandler("freecolor"), kByValue},
    {"print", NoEffectHandler("print"), kByValue},
    {"getgopt", NoEffectHandler("getgopt"), kByValue},
    {"setgopt", &SetGrOptionsJava, kByValue},  // SetGrOptionsJava
    {"setsize", &SetSizeJava, kByValue},       // SetSizeJava
    {"setheadline", NoEffectHandler("setheadline"), kByValue},
    {"setxaxis", NoEffectHandler("setxaxis"), kByValue},
    {"setyaxis", NoEffectHandler("setyaxis"), kByValue},
    {"setmaskt", &SetText, kByValue},                 // SetText
    {"createdisplay", &createJavaDisplay, kByValue},  // createJavaDisplay
    {"show", &showJava, kByValue},                    // showJava
    {"selectitem", &selectItemJava, kByValue},        // selectItemJava
    {"readvalue", &readValueJava, kByValue},          // readValueJava
    {"slidevalue", &slideValueJava, kByValue},        // slideValueJava
    {"adddata", &addDataJava, kByValue},              // addDataJava
    {"write", &writeVar, kByValue},
    {"link", NoEffectHandler("link"), kByValue},
    {"setmode", NoEffectHandler("setmode"), kByValue},
    {"setfractions", NoEffectHandler("setfractions"), kByValue},
    {"setbrushfunc", NoEffectHandler("setbrushfunc"), kByValue},
    // Files, objects, settings, numerical methods.
    {"read", &readVar, kByValue},
    {"free", &deleteObj, kByReference},
    {"setenv", &setenv, kByValue},
    {"getenv", &getenv, kByValue},
    {"nelmin", testNelmin, kByValue},
    {"bfgs", testBFGS, kByValue},
    {"simpsonint", testSimpson, kByValue},
    {"genar", &testArloop, kByValue},
    // Element-wise mathematics.
    {"abs", matabs, kByValue},
    {"acos", matacos, kByValue},
    {"asin", matasin, kByValue},
    {"asinh", matasinh, kByValue},
    {"acosh", matacosh, kByValue},
    {"atan", matatan, kByValue},
    {"atanh", matatanh, kByValue},
    {"erf", materf, kByValue},
    {"erfc", materfc, kByValue},
    {"expm1", matexpm1, kByValue},
    {"log1p", matlog1p, kByValue},
    {"ceil", matceil, kByValue},
    {"cos", matcos, kByValue},
    {"cosh", matcosh, kByValue},
    {"exp", matexp, kByValue},
    {"floor", matfloor, kByValue},
    {"lgamma", matlgamma, kByValue},
    {"log", matlog, kByValue},
    {"log10", matlog10, kByValue},
    {"rint", matrint, kByValue},
    {"sin", matsin, kByValue},
    {"sinref", matsin, kByReference},  // the caller's own object
    {"sinh", matsinh, kByValue},
    {"sqrt", matsqrt, kByValue},
    {"tan", mattan, kByValue},
    {"tanh", mattanh, kByValue},
    // Texts.
    {"string", &xaMakeString, kByValue},
    {"atof", &xaAtof, kReadOnly},
    {"substr", &xaSubString, kReadOnly},
    {"strlen", &xaStrlen, kReadOnly},
    {"strtok", &xaStrtok, kByValue},
    // Times.
    {"settime", &settime, kByValue},
    {"settimegran", &settimegran, kByReference},
    {"settimezero", &settimezero, kByReference},
    {"filltime", &filltime, kByValue},
    {"getnow", &getnow, kByValue},
    {"getlocalnow", &getlocalnow, kByValue},
    {"year", &year, kByValue},
    {"month", &month, kByValue},
    {"dayofmonth", &dayofmonth, kByValue},
    {"dayofweek", &dayofweek, kByValue},
    {"hour", &hour, kByValue},
    {"minute", &minute, kByValue},
    {"second", &second, kByValue},
    {"nyear", &nyear, kByValue},
    {"nmonth", &nmonth, kByValue},
    {"ndayofmonth", &ndayofmonth, kByValue},
    {"ndayofweek", &ndayofweek, kByValue},
    {"nhour", &nhour, kByValue},
    {"nminute", &nminute, kByValue},
    {"nsecond", &nsecond, kByValue},
    // Lists and components.
    {"list", &list, kByReference},
    {"size", &NumberOfComponents, kByReference},
    {"append", &appendObject, kByReference},
    {"insert", &insertObject, kByReference},
    {"delete", &deleteObject, kByReference},
    {"comp", &containsComponent, kByReference},
    {"names", &namesOfComponents, kByReference},
    // Random numbers, shapes, loading.
    {"uniform", runif, kByReference},
    {"normal", rnorm, kByReference},
    {"trans", &transpose, kByValue},
    {"execfile", execFile, kByValue},
    {"func", readMac, kByValue},
    {"library", Z4LoadLibrary, kByValue},
    {"exec", ExecCommand, kByValue},
    {"inv", &inverse, kByValue},
    {"rows", &matrows, kByReference},
    {"cols", &matcols, kByReference},
    {"paf", &paf, kByReference},
    {"diag", &diag, kByReference},
    // Interpreter state.
    {"error", &setError, kByValue},
    {"warning", &setWarning, kByValue},
    {"exist", &isNotEmpty, kByReference},
    {"existglobal", &existGlobal, kByValue},
    {"getglobal", &getGlobal, kByValue},
    {"putglobal", &putGlobal, kByValue},
    {"vec", &vectorize, kByValue},
    // Distributions.
    {"pdfb", xaPdfb, kByValue},
    {"pdfc", xaPdfc, kByValue},
    {"pdft", xaPdft, kByValue},
    {"pdfn", xaPdfn, kByValue},
    {"pdff", xaPdff, kByValue},
    {"cdfn", xaCdfn, kByValue},
    {"cdft", xaCdft, kByValue},
    {"cdfc", xaCdfc, kByValue},
    {"cdfb", xaCdfb, kByValue},
    {"cdff", xaCdff, kByValue},
    {"qfn", xaQfn, kByValue},
    {"qft", xaQft, kByValue},
    {"qfc", xaQfc, kByValue},
    {"qff", xaQff, kByValue},
    // Networks, smoothers, regression.
    {"nninit", &xaNNinit, kByValue},
    {"nnfunc", &xaNNfunc, kByValue},
    {"nnvisu", &xaNNvisu, kByValue},
    {"isoreg", xaIsoReg, kByValue},
    {"rmed", xaRmed, kByValue},
    {"l1line", xaL1line, kByValue},
    {"lowess", xaLowess, kByValue},
    {"locpol", xaLocPol, kByValue},
    {"locpoldis", xaLocH, kByValue},
    {"atan2", xaAtan2, kByValue},
    // Matrices, nearest neighbours, transforms, linear algebra.
    {"randomize", InitRandom, kByReference},
    {"matrix", &bmatrixnew, kByReference},
    {"zeros", &bzeromatrixnew, kByReference},
    {"dim", &dim, kByReference},
    {"reshape", &reshape, kByValue},
    {"mknn", &xaMKnn, kByValue},
    {"sknn", xaSknn, kByValue},
    {"bindata", &xaBinData, kByValue},
    {"index", &xaIndex, kByValue},
    {"sort", &xaSort, kByValue},
    {"fft", &xaFFT, kByValue},
    {"invfft", &xaInvFFT, kByValue},
    {"fwt", &xaFWT, kByValue},
    {"invfwt", &xaInvFWT, kByValue},
    {"fwtin", &xaFWTin, kByValue},
    {"invfwtin", &xaInvFWTin, kByValue},
    {"fwtinshift", &xaFWTinShift, kByValue},
    {"nnrsetnet", &xaNNrsetnet, kByValue},
    {"nnrsettrain", &xaNNrsettrain, kByValue},
    {"nnrdovm", &xaNNrdovm, kByValue},
    {"nnrtest", &xaNNrtest, kByValue},
    {"eigsm", &xaEigsm, kByValue},
    {"det", &xaDet, kByValue},
    {"ludecomp", &xaLU, kByValue},
    {"sker", xaSker, kByValue},
    {"contour2", &xaContour2, kByValue},
    {"contour3", &xaContour3, kByValue},
    {"conv", &xaConv, kByValue},
    {"grid", &xaGrid, kByValue},
    // Reductions, moments, sequences.
    {"sum", &xaSum, kByReference},
    {"prod", &xaMul, kByReference},
    {"max", &xaMax, kByReference},
    {"min", &xaMin, kByReference},
    {"cumsum", &xaCumsum, kByReference},
    {"cumprod", &xaCummul, kByReference},
    {"mean", xaMean, kByReference},
    {"var", xaVar, kByReference},
    {"cov", xaCov, kByReference},
    {"minind", &xaMinInd, kByValue},
    {"maxind", &xaMaxInd, kByValue},
    {"median", xaMedian, kByValue},
    {"mseq", xaMseq, kByReference},
    {"aseq", xaAseq, kByReference},
    {"knn", &knn, kByValue},
    // Output and listing.
    {"##", &vectorize, kByValue},
    {"logfile", &logfile, kByValue},
    {"output", &outputFile, kByValue},
    {"info", &xaInfo, kByValue},
    // The array library's commands.
    {"readascii", &xaReadASCII, kByValue},
    {"svd", &xaSvd, kByValue},
    {"kmeans", &xaKmeans, kByValue},
    {"agglom", &xaAgglom, kByValue},
    {"tree", &xaTree, kByValue},
    {"distance", &xaDistance, kByValue},
    {"fwt2", &xaFwt2, kByValue},
    {"invfwt2", &xaInvfwt2, kByValue},
    {"dwt", &xaDwt, kByValue},
    {"invdwt", &xaInvDwt, kByValue},
    {"cartsplit", &xaCartSplit, kByValue},
    {"char", &xaChar, kByValue},
    {"eiggn", &xaEiggn, kByValue},
    {"convert", &xaConvert, kByValue},
    // The numerical library's commands.
    {"spline", &spline, kByValue},
    {"chold", &cholchol, kByValue},
    {"qr", &zblqr, kByValue},
    {"qrmat", &zblqrqr, kByValue},
};

// ---- Constants ----

// A write-protected 1 x 1 numeric object holding value.
ZblObject* MakeConstant(const char* name, double value) {
    // The array has a single element, which is written before the object exists and is protected,
    // so the protection cannot stand in the way of the value.
    auto* a = new ZblReal<double>(1);
    (*a)[0] = value;
    // The object is built around a, and this function does not release a itself; the caller
    // receives the new object.
    auto* o = new ZblObject(a, name);
    o->SetWriteProtection();
    return o;
}

}  // namespace

// The span views a static array, so it stays valid for the whole run and copies no rows.
std::span<const CommandRow> CommandRows() {
    return kCommandRows;
}

// Leaves the table unsorted and does not look for names already present: rows passed twice give
// two records per name. A caller that wants lookup by bisection must call SortCommandTable
// afterwards. The records are allocated here, and the table keeps plain pointers to them.
void RegisterCommands(Vector<Function*>& table, std::span<const CommandRow> rows) {
    for (const CommandRow& row : rows) {
        // Skipping before the append also skips InternText below, so this function leaves no trace
        // of such a name.
        if (row.handler == nullptr) continue;
        table.haengeAn(new Function(row.name, row.handler, row.flag));
        // A command's name is no new name to a script: data that fill the
        // budget, which new names may not pass, never keep free(g) from
        // running in a fresh session.
        InternText(row.name);
    }
}

void SortCommandTable(Vector<Function*>& table) {
    // Both bounds are inclusive: three records are sorted as 0 to 2. The test keeps an empty table
    // from passing -1 as the upper bound, and a single record needs no sorting.
    if (table.count > 1) qsortlist(table, 0, table.count - 1);
}

// Filling and sorting belong together. Between the two steps funList is in row order, where
// "dlopen" stands before "dlclose", and a bisection could miss names that are present.
void InstallFunctions() {
    static int alreadyInvoked = 0;
    // Without this test a second run would append every record again, and the sort would leave the
    // duplicates next to each other.
    if (alreadyInvoked) {
        WriteDiagnostic("ERROR:  InstallFunctions already called. Ignored!\n");
        return;
    }
    RegisterCommands(funList, CommandRows());
    SortCommandTable(funList);
    // Set last, so the flag means that the table is both filled and sorted.
    alreadyInvoked = 1;
}

void InstallObjects() {
    // This flag is separate from the one in InstallFunctions, so having run one installer does not
    // block the other.
    static int alreadyInvoked = 0;
    if (alreadyInvoked) {
        WriteDiagnostic("ERROR:  InstallObjects already called. Ignored!\n");
        return;
    }
    // The list must exist before its count is read below. The test leaves lists that start-up has
    // already created untouched.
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
        // Passing the current count as the position puts each object at the end: in an empty list
        // "pi" goes to 0, "eh" to 1, "NaN" to 2 and "Inf" to 3. The count is read anew on every
        // pass.
        constList->fuegeEin(MakeConstant(c.name, c.value), constList->count);
        InternText(c.name);  // no new name to a script either
    }
    alreadyInvoked = 1;
}

// Stores addresses and registers nothing yet; funList and constList are filled when start-up calls
// the two hooks. InstallScriptLoader sets a further hook, loadMacroHook, to LoadMacro, through
// which the files of library procedures are run.
void InstallCommandLibrary() {
    installFunctionsHook = &InstallFunctions;
    installObjectsHook = &InstallObjects;
    InstallScriptLoader();
}

// Recognises a handler by its address and not by a command name, so it needs no table lookup and
// gives the same answer for both "setfractions" rows.
bool IsNoEffectCommand(FunctionHandler handler) {
    // A null handler marks a row that is not registered, which is a different case from a command
    // that runs and does nothing, so it is answered before the search.
    if (handler == nullptr) return false;
    for (FunctionHandler h : kNoEffectHandlers) {
        if (h == handler) return true;
    }
    return false;
}

}  // namespace zbl
