/*
 * Checks the arguments of five cluster-analysis commands, hands the arrays to the numeric routines
 * and packs what comes back into result objects. Each handler tests the argument count first, then
 * fetches and converts its arguments, and calls its routine only when all of that has succeeded. A
 * null return means the command stops, and several steps consult the shared globalError because
 * their return value alone does not show a failure. Output arrays stay owned by the handler until
 * the routine succeeds, so an early return frees them. The split command differs in also building
 * text labels, which can be large and slow to make.
 */
#include "zblfun_cluster.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cast.h"
#include "clusterarray.h"
#include "handler.h"
#include "membudget.h"
#include "object.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xnumber.h"
#include "wholenumbers.h"
#include "xreal.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// The code of name in the table (compared without regard to case), or 0.
int CodeOf(const char* name, std::initializer_list<std::pair<const char*, int>> table) {
    const std::string_view s(name);
    for (const auto& [word, code] : table) {
        const std::string_view w(word);
        // Equal length is required before comparing, so "L" does not match "L1" and w[i] below
        // stays in range.
        if (s.size() != w.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < s.size(); ++i) {
            // Only the caller's text is raised to capitals, so table words must be written in
            // capitals: "l2" becomes "L2" and matches, while a table entry "l2" could never match.
            same = std::toupper(static_cast<unsigned char>(s[i])) == w[i];
        }
        if (same) return code;
    }
    // Since 0 means no match, no table may use 0 as a code.
    return 0;
}

// A composite named name holding the arrays as numeric parts named after them.
ZblObject* Composite(
    const char* name,
    std::initializer_list<std::pair<const char*, std::unique_ptr<ZblReal<double>>*>> parts) {
    ZblObject* result = CompositeResult(name);
    // The parts come as pointers to the unique_ptrs because elements of an initializer_list are
    // const and could not be released directly. Each release empties the caller's pointer, so the
    // arrays must not be used after this call.
    for (const auto& [partName, array] : parts)
        AddPart(result, NumericResult(array->release(), partName));
    result->SetDefaultZblDouble();
    return FinishObject(result);
}

// The numeric array of an option component: the component's own array or
// the default numeric array of the object it holds.
ZblReal<double>* OptionArray(const Component* c) {
    if (c == nullptr) return nullptr;
    // The component's own array wins; the object it holds is consulted only when there is none.
    if (ZblReal<double>* a = c->real()) return a;
    return RealOf(c->object());
}

// "%g" texts of the values joined by ",", NaN written "NaN".
// The most characters of one value of a split label: "%g" and its comma.
constexpr std::size_t kLabelValueChars = 14;

// Labels up to this size are small blocks like the label's array: they are
// not asked one by one (a tree of n cuts has 2n - 1 labels).
constexpr std::size_t kLabelAskBytes = 4096;

// The split label's text: the values joined by commas, in a block asked of
// the memory budget first when it is large (a categorical split holds up to
// n values). False after recording error 1.
bool Joined(const std::vector<double>& values, std::string& s) {
    // Fourteen covers the longest "%g" text, such as "-1.23457e-308" with 13 characters, plus a
    // comma. With 292 values the bound is 4089 and the budget is not asked; with 293 it is 4103
    // and it is.
    const std::size_t bound = values.size() * kLabelValueChars + 1;
    if (bound > kLabelAskBytes && !BlockFitsBudget(bound)) {
        globalError.Set(kErrNoMemory, "cartsplit: no memory");
        return false;
    }
    // The caller passes the same string for both sides of a split, so the earlier text has to go
    // first.
    s.clear();
    s.reserve(bound);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) s += ',';
        // NaN is spelled out here because the C library's own text for it varies in case and sign
        // between platforms.
        s += std::isnan(values[i]) ? std::string("NaN") : z4format("%g", values[i]);
    }
    return true;
}

}  // namespace

ZblObject* xaDistance(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 3, "distance: args must be 1, 2 or 3")) return nullptr;
    const int n = ArgCount(args);
    const ZblReal<double>* w = nullptr;
    // Arguments are tested from the last to the first, so when several are wrong the message names
    // the last one. Without a third argument w stays null and DistanceOf receives it so.
    if (n == 3 &&
        (w = NumericArg(args, 2, "distance: in arg3 numeric matrix expected")) == nullptr) {
        return nullptr;
    }
    // The same code as EUCLID, used when no metric is named.
    int metric = 1;
    if (n >= 2) {
        const ZblChar* name = TextArg(args, 1, "distance: in arg2 method name expected");
        if (name == nullptr) return nullptr;
        metric = CodeOf(TextValueOf(*name), {{"EUCLID", 1},
                                             {"L2", 1},
                                             {"L1", 2},
                                             {"MAXIMUM", 3},
                                             {"COSINE", 4},
                                             {"CHISQUARE", 5},
                                             {"CENTROID", 6},
                                             {"TANIMOTO", 7},
                                             {"MATCHING", 8}});
        // An error recorded while the name was read must keep its own message, so it is looked for
        // before the unknown-name test could report another.
        if (globalError.isSet) return nullptr;
        if (!Require(metric != 0, kErrNotText, "distance: in arg2 invalid method name found"))
            return nullptr;
    }
    const ZblReal<double>* x = NumericArg(args, 0, "distance: in arg1 numeric matrix expected");
    if (x == nullptr) return nullptr;
    auto out = NewOut();
    if (!DistanceOf(*x, metric, w, *out)) return nullptr;
    return FinishNumeric(out.release(), "distance");
}

ZblObject* xaKmeans(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 5, "kmeans: Must be 2 to 5 args")) return nullptr;
    const int n = ArgCount(args);
    // Starts as all null, so the optional arguments that were not given reach KmeansOf as null
    // pointers.
    const ZblReal<double>* a[5] = {};
    for (int i = n - 1; i >= 0; --i) {
        const std::string msg =
            "kmeans: in arg" + std::to_string(i + 1) + " numeric matrix expected";
        if ((a[i] = NumericArg(args, i, msg.c_str())) == nullptr) return nullptr;
    }
    const auto b = WholeNumbers(*a[1]);
    const auto r = n >= 3 ? WholeNumbers(*a[2]) : nullptr;
    // A null r is a failure only when a third argument was given; with two arguments it just means
    // that r is absent.
    if (!b || (n >= 3 && !r)) return nullptr;
    auto g = NewOut(), c = NewOut(), v = NewOut(), s = NewOut();
    if (!KmeansOf(*a[0], *b, r.get(), a[3], a[4], *g, *c, *v, *s)) return nullptr;
    return Composite("kmeans", {{"g", &g}, {"c", &c}, {"v", &v}, {"s", &s}});
}

ZblObject* xaAgglom(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 3, 4, "agglom: Must be 3 or 4")) return nullptr;
    const ZblReal<double>* opt = nullptr;
    if (ArgCount(args) == 4 &&
        (opt = NumericArg(args, 3, "agglom: in arg4 numeric matrix expected")) == nullptr) {
        return nullptr;
    }
    const ZblReal<double>* k = NumericArg(args, 2, "agglom: in arg3 numeric matrix expected");
    if (k == nullptr) return nullptr;
    const auto np = WholeNumbers(*k);
    if (!np) return nullptr;
    const ZblChar* name = TextArg(args, 1, "agglom: in arg2 method name expected");
    if (name == nullptr) return nullptr;
    // Unlike distance, an unknown name is not turned away here: CodeOf's 0 goes on to AgglomOf as
    // the method.
    const int method = CodeOf(TextValueOf(*name), {{"SINGLE", 1},
                                                   {"COMPLETE", 2},
                                                   {"MEAN_LINK", 3},
                                                   {"MEDIAN_LINK", 4},
                                                   {"AVERAGE", 5},
                                                   {"CENTROID", 6},
                                                   {"WARD", 7},
                                                   {"LANCE", 8}});
    if (globalError.isSet) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "agglom: in arg1 numeric matrix expected");
    if (x == nullptr) return nullptr;
    auto p = NewOut(), t = NewOut(), g = NewOut(), pd = NewOut(), d = NewOut();
    if (!AgglomOf(*x, method, *np, opt, *p, *t, *g, *pd, *d)) return nullptr;
    return Composite("agglom", {{"p", &p}, {"t", &t}, {"g", &g}, {"pd", &pd}, {"d", &d}});
}

ZblObject* xaTree(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 3, "tree: args must be 2 or 3")) return nullptr;
    // Zero stands for LEFT, YAXIS, SMALLER and SQUARE, so these words matter only for undoing an
    // earlier word of the same group.
    zbllong flags = 0;
    if (ArgCount(args) == 3) {
        const ZblChar* words = TextArg(args, 2, "tree: in arg3 textmatrix expected");
        if (words == nullptr) return nullptr;
        const std::int64_t count = words->shape().total64();
        for (std::int64_t i = 0; i < count; ++i) {
            const char* w = (*words)[static_cast<zbllong>(i)].tocstr();
            // Tested before w is read, as building the string_view already walks through the text.
            if (globalError.isSet) return nullptr;
            const std::string_view word(w);
            // Words are compared exactly, so "left" is an unknown option. The old form bits are
            // cleared before the new ones go in, so the last word wins: RIGHT then CENTER gives 1,
            // where a plain OR would give 3.
            if (word == "LEFT" || word == "CENTER" || word == "RIGHT") {
                flags = (flags & ~kTreeFormMask) | (word == "LEFT" ? 0 : word == "CENTER" ? 1 : 2);
            } else if (word == "YAXIS" || word == "XAXIS") {
                flags = word == "XAXIS" ? (flags | kTreeXAxis) : (flags & ~kTreeXAxis);
            } else if (word == "SMALLER" || word == "GREATER") {
                flags = word == "GREATER" ? (flags | kTreeGreater) : (flags & ~kTreeGreater);
            } else if (word == "SQUARE" || word == "TRIANGLE") {
                flags = word == "TRIANGLE" ? (flags | kTreeTriangle) : (flags & ~kTreeTriangle);
            } else {
                globalError.Set(kErrParameter, "tree: unknown option");
                return nullptr;
            }
        }
    }
    const ZblReal<double>* c = NumericArg(args, 1, "tree: in arg2 number expected");
    if (c == nullptr) return nullptr;
    const double threshold = ScalarOf(*c);
    const ZblReal<double>* x = NumericArg(args, 0, "tree: in arg1 number matrix expected");
    // ScalarOf returns a bare double that cannot signal failure, so an error it recorded is caught
    // here, before TreeOf runs.
    if (x == nullptr || globalError.isSet) return nullptr;
    auto points = NewOut(), index = NewOut();
    if (!TreeOf(*x, threshold, flags, *points, *index)) return nullptr;
    return Composite("tree", {{"points", &points}, {"index", &index}});
}

ZblObject* xaCartSplit(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 3, 4, "cartsplit: Must be 3 or 4")) return nullptr;
    const int n = ArgCount(args);
    const ZblReal<double>* a[4] = {};
    for (int i = 0; i < n; ++i) {
        // Counts from 0, unlike the messages of the other handlers: a bad first argument is
        // reported as "cartsplit: 0. argument".
        const std::string msg = "cartsplit: " + std::to_string(i) + ". argument";
        if ((a[i] = NumericArg(args, i, msg.c_str())) == nullptr) return nullptr;
    }
    zbllong mincut = 1, minsize = 1;
    double mindev = 0.0;
    if (n == 4) {
        // The options are looked up by name in the object itself, so a[3] serves only as the kind
        // test above.
        const ZblObject* opt = Arg(args, 3);
        bool found = false;
        const struct {
            const char* name;
            const char* message;
        } options[] = {{"mincut", "cartsplit: numeric argument for opt.mincut expected"},
                       {"minsize", "cartsplit: numeric argument for opt.minsize expected"},
                       {"mindev", "cartsplit: numeric argument for opt.mindev expected"}};
        for (const auto& o : options) {
            const Component* comp = opt->GetComponent(o.name);
            if (comp == nullptr) continue;
            found = true;
            const ZblReal<double>* v = OptionArray(comp);
            // An empty array is refused as well, because element 0 is read next.
            if (!Require(v != nullptr && v->hasdata(), kErrNotNumeric, o.message)) return nullptr;
            const double value = (*v)[0];
            // The fourth letter tells the options apart: 'c' in mincut, 's' in minsize, 'd' in
            // mindev. An option added to the table needs its own test here, or it lands in one of
            // these branches.
            if (o.name[3] == 'c') {
                mincut = DoubleToLong(value);
            } else if (o.name[3] == 's') {
                minsize = DoubleToLong(value);
            } else {
                mindev = value;
                if (!Require(!(mindev < 0.0), kErrValue, "cartsplit: split deviation < 0"))
                    return nullptr;
            }
        }
        // An options object with none of the three names is an error, so a misspelt single option
        // does not pass silently.
        if (!Require(found, kErrValue, "cartsplit: optional parameter given, but not used"))
            return nullptr;
    }
    CartResult tree;
    if (!CartsplitOf(*a[0], *a[1], *a[2], mincut, minsize, mindev, tree)) return nullptr;

    // Held by a raw pointer until it is attached to the result, so every early return in the loop
    // must delete it.
    ZblObject* val = CompositeResult("val");
    for (std::size_t i = 0; i < tree.left.size(); ++i) {
        // A tree of many splits takes seconds to label: each split asks.
        if (CheckInterrupt()) {
            delete val;
            return nullptr;
        }
        // An empty right side gives a text of one element, holding the left values alone.
        const bool two = !tree.right[i].empty();
        auto text = NewArray<ZblChar>(two ? 2 : 1);
        if (text == nullptr) {
            delete val;
            return nullptr;
        }
        std::string label;
        const bool joined = Joined(tree.left[i], label);
        // Stored before the right side is joined, since that call overwrites label.
        if (joined) (*text)[0] = zblstring(label);
        if (!joined || (two && !Joined(tree.right[i], label))) {
            delete val;
            return nullptr;
        }
        if (two) (*text)[1] = zblstring(label);
        // Parts are numbered from 0 in the order of tree.left: split0, split1 and so on.
        AddPart(val, TextResult(text.release(), ("split" + std::to_string(i)).c_str()));
    }
    ZblObject* result = CompositeResult("cs");
    // From here val belongs to the result and is no longer deleted separately.
    AddPart(result, val);
    const std::pair<const char*, ZblReal<double>*> parts[] = {{"vec", &tree.vec},
                                                              {"mean", &tree.mean},
                                                              {"ssr", &tree.ssr},
                                                              {"nelem", &tree.nelem},
                                                              {"endpoint", &tree.endpoint}};
    for (const auto& [name, array] : parts) {
        // The arrays are members of the local tree, so each is moved into a heap object that can
        // outlive this function; tree's arrays must not be read afterwards.
        AddPart(result, NumericResult(new ZblReal<double>(std::move(*array)), name));
    }
    result->SetDefaultZblDouble();
    return FinishObject(result);
}

}  // namespace zbl
