/*
 * Connects script commands to numerical routines that work on plain numeric arrays. A handler lets
 * NumericArgs check and collect its arguments, creates empty output arrays with NewOut, calls one
 * routine and wraps what comes back: Pair builds a composite from two outputs, FinishNumeric names
 * a single one. The arrays in the vector still belong to the argument list, while the outputs are
 * held by unique_ptr until they are handed over. xaNNrsetnet and xaNNrsettrain have no outputs and
 * return null even when they succeed.
 */
#include "zblfun_nnet.h"

#include <memory>
#include <string>
#include <vector>

#include "contourarray.h"
#include "handler.h"
#include "nnetarray.h"
#include "object.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The count, then every argument numeric in order, with the kind messages
// "<kindPrefix>: first argument", ... (kindPrefix may end in ":  " wording).
bool NumericArgs(Liste<ZblObject*>* args, int count, const char* countText,
                 const std::string& kindPrefix, std::vector<const ZblReal<double>*>& out) {
    // The count is tested first, so the loop below asks just for arguments that are there.
    if (!CheckArgCount(args, count, count, countText)) return false;
    out.assign(static_cast<std::size_t>(count), nullptr);
    for (int i = 0; i < count; ++i) {
        // For example, the prefix "xaNNinit: " and i = 1 give "xaNNinit: second argument".
        const std::string msg = kindPrefix + OrdinalWord(i) + " argument";
        // The first argument of the wrong kind ends the loop; out then still holds nulls from that
        // position on, so callers must not use it after false.
        if ((out[static_cast<std::size_t>(i)] = NumericArg(args, i, msg.c_str())) == nullptr)
            return false;
    }
    return true;
}

// A composite named name with the two arrays as parts, the first the default.
ZblObject* Pair(const char* name, const char* first, std::unique_ptr<ZblReal<double>> a,
                const char* second, std::unique_ptr<ZblReal<double>> b) {
    ZblObject* result = CompositeResult(name);
    // release() hands the array over to NumericResult, and a is empty afterwards.
    AddPart(result, NumericResult(a.release(), first));
    AddPart(result, NumericResult(b.release(), second));
    // Called once both parts are in place, because the default is chosen among the parts of the
    // composite.
    result->SetDefaultZblDouble();
    return FinishObject(result);
}

// Shared by both contour commands, which take the same two arguments and yield the same two parts;
// three selects the routine.
ZblObject* Contour(Liste<ZblObject*>* args, const char* name, const char* countText,
                   const char* kind, bool three) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 2, countText, kind, a)) return nullptr;
    auto retl = NewOut(), retp = NewOut();
    const bool ok =
        three ? Contour3Of(*a[0], *a[1], *retl, *retp) : Contour2Of(*a[0], *a[1], *retl, *retp);
    // A false answer returns before Pair, and the unique_ptrs free both output arrays.
    if (!ok) return nullptr;
    return Pair(name, "retl", std::move(retl), "retp", std::move(retp));
}

}  // namespace

// The routine's outcome is not looked at here: null is returned either way, and a failure shows in
// globalError alone.
ZblObject* xaNNrsetnet(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 3, "xaNNrsetnet: Must be 3", "xxaNNrsetnet:  ", a)) return nullptr;
    NnrSetNetOf(*a[0], *a[1], *a[2]);
    return nullptr;
}

// Ends in null like xaNNrsetnet, so a caller must not read the null as an error.
ZblObject* xaNNrsettrain(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 3, "xaNNrsettrain: Must be 3", "xxaNNrsettrain:  ", a)) return nullptr;
    NnrSetTrainOf(*a[0], *a[1], *a[2]);
    return nullptr;
}

// nwts comes first in Pair and is therefore the part that stands for the whole composite when a
// plain number array is wanted.
ZblObject* xaNNrdovm(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 2, "xaNNrdovm: Must be 2", "xxaNNrdovm:  ", a)) return nullptr;
    auto nwts = NewOut(), nval = NewOut();
    if (!NnrDovmOf(*a[0], *a[1], *nwts, *nval)) return nullptr;
    return Pair("nnrdovm", "nwts", std::move(nwts), "nval", std::move(nval));
}

ZblObject* xaNNrtest(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 3, "xaNNrtest: Must be 3", "xxaNNrtest:  ", a)) return nullptr;
    auto result = NewOut(), hess = NewOut();
    if (!NnrTestOf(*a[0], *a[1], *a[2], *result, *hess)) return nullptr;
    return Pair("nnrtest", "result", std::move(result), "hess", std::move(hess));
}

// There is one output, so the result is a plain array and not a composite.
ZblObject* xaNNinit(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 2, "xaNNinit: Must = 2", "xaNNinit: ", a)) return nullptr;
    auto order = NewOut();
    if (!NnInitOf(*a[0], *a[1], *order)) return nullptr;
    return FinishNumeric(order.release(), "nninit");
}

ZblObject* xaNNfunc(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 3, "xaNNfunc: Must = 3", "xaNNfunc: ", a)) return nullptr;
    auto out = NewOut();
    if (!NnFuncOf(*a[0], *a[1], *a[2], *out)) return nullptr;
    return FinishNumeric(out.release(), "nnfunc");
}

ZblObject* xaNNvisu(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 2, "xaNNvisu: Must = 2", "xaNNvisu: ", a)) return nullptr;
    auto xvd = NewOut(), ver = NewOut();
    if (!NnVisuOf(*a[0], *a[1], *xvd, *ver)) return nullptr;
    return Pair("nnvisu", "xvd", std::move(xvd), "ver", std::move(ver));
}

ZblObject* xaContour2(Liste<ZblObject*>* args) {
    return Contour(args, "contour2", "xaContour2: Must be 2", "xaCountour2: ", false);
}

ZblObject* xaContour3(Liste<ZblObject*>* args) {
    return Contour(args, "contour3", "xaContour3: Must be 2", "xaCountour3: ", true);
}

ZblObject* testArloop(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!NumericArgs(args, 3, "Genar: Must be 3", "Genar: ", a)) return nullptr;
    // This routine returns its array instead of filling one from NewOut, so failure is a null
    // pointer and not a false.
    std::unique_ptr<ZblReal<double>> y = GenarOf(*a[0], *a[1], *a[2]);
    if (y == nullptr) {
        // The series' own error stands; this one only names the command.
        globalError.Set(kErrInternal, "genar: error occured");
        return nullptr;
    }
    return FinishNumeric(y.release(), "genar");
}

}  // namespace zbl
