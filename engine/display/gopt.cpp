// Plot options, axes and window size: setgopt, axeson, axesoff, setsize (zbldisplay.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "cast.h"
#include "dispcell.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "zbldisplay.h"
#include "zblerror.h"
#include "zformat.h"
#include "zjframe.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// One entry drives both passes over the setgopt pairs: `type` is what CheckPairs demands of the
// value, `code` selects the branch of SendOption. An entry with code 0 is still looked up and
// type-checked, but it reaches the default branch and nothing is sent for it.
struct Option {
    const char* key;
    zbllong type;  // object type of the value: kObjReal or kObjText
    zbllong code;  // what is sent, 0 for nothing
};

// SearchForOption returns a position in this table, and the callers index it with that, so
// positions have no meaning outside this file's lookup. A new non-zero code also needs a case in
// SendOption, or it is silently dropped.
constexpr Option kOptions[] = {
    {"title", kObjText, zjcmd::kOptTitle},
    {"xlim", kObjReal, 0},
    {"ylim", kObjReal, 0},
    {"xorigin", kObjReal, 0},
    {"yorigin", kObjReal, 0},
    {"xmajor", kObjReal, 0},
    {"ymajor", kObjReal, 0},
    {"xlabel", kObjText, zjcmd::kOptXLabel},
    {"ylabel", kObjText, zjcmd::kOptYLabel},
    {"xvalue", kObjReal, 0},
    {"yvalue", kObjReal, 0},
    {"rotpoint", kObjReal, 0},
    {"rotcos", kObjReal, 0},
    {"scal", kObjReal, 0},
    {"transl", kObjReal, 0},
    {"xoffset", kObjReal, 0},
    {"yoffset", kObjReal, 0},
    {"brushsize", kObjReal, 0},
    {"fscal", kObjReal, 0},
    {"border", kObjReal, 0},
    {"xaxis", kObjReal, zjcmd::kOptXAxis},
    {"yaxis", kObjReal, zjcmd::kOptYAxis},
    {"zaxis", kObjReal, zjcmd::kOptZAxis},
    {"fonttype", kObjText, 0},
    {"dispsize", kObjReal, zjcmd::kOptDisplaySize},
    {"disppos", kObjReal, 0},
};

// The text of element 0 of a text object ("" for the missing text).
const char* FirstText(const ZblObject* o) {
    const ZblChar* t = TextOf(o);
    // Element 0 is read only when the array has data, so an empty text array gives "" as well.
    return t != nullptr && t->hasdata() ? TextOrEmpty((*t)[0]) : "";
}

// The failure text of the pairs from position 3 on, or "" when all are fine.
std::string CheckPairs(Liste<ZblObject*>* args) {
    const int n = ArgCount(args);
    // Keys sit at odd positions and values at the even ones after them. With 6 arguments, k is 3
    // and then 5; position 5 has no value behind it, so a known key there yields "no value for".
    for (int k = 3; k < n; k += 2) {
        const ZblObject* key = Arg(args, k);
        if (key == nullptr || key->type != kObjText)
            return StrPrintf("setgopt: arg %i wrong, key expected", k);
        const char* name = FirstText(key);
        const int index = SearchForOption(name);
        if (index < 0) return StrPrintf("setgopt: no such option '%s'", name);
        if (k + 1 >= n) return StrPrintf("setgopt: no value for '%s'", name);
        const ZblObject* value = Arg(args, k + 1);
        // The type test must come before the size test below, which goes through defaultDouble.
        if (value == nullptr || value->type != kOptions[index].type) return "setgopt: wrong type";
        // SendOption reads elements 0 and 1 of this value, so a single number is refused here.
        if (kOptions[index].code == zjcmd::kOptDisplaySize && value->defaultDouble->size() < 2)
            return "setgopt: wrong type";
    }
    return "";
}

// Sends one checked option; the failure text of an empty title or label.
std::string SendOption(ZJprotocol& p, const Option& opt, const ZblObject* value) {
    switch (opt.code) {
        case zjcmd::kOptTitle:
        case zjcmd::kOptXLabel:
        case zjcmd::kOptYLabel: {
            const char* text = FirstText(value);
            // Tested before sendCommand, so that no command goes out without its string.
            // CheckPairs does not look for empty texts, so options of earlier pairs have already
            // been sent when this fails.
            if (*text == '\0')
                return opt.code == zjcmd::kOptTitle ? "setgopt: a bad string for title"
                                                    : "setgopt: a bad string for a label";
            p.sendCommand(opt.code);
            p.sendStringParameter(text);
            return "";
        }
        case zjcmd::kOptXAxis:
        case zjcmd::kOptYAxis:
        case zjcmd::kOptZAxis:
            p.sendCommand(opt.code);
            // The value is reduced to a 0/1 switch: -3 and 7 both send 1.
            p.sendLongParameter(DoubleToLong((*value->defaultDouble)[0]) != 0 ? 1 : 0);
            return "";
        case zjcmd::kOptDisplaySize: {
            const ZblReal<double>& v = *value->defaultDouble;
            // Negative extents become 0: {-5, 300} is sent as {0, 300}.
            const zbllong size[2] = {std::max<zbllong>(0, DoubleToLong(v[0])),
                                     std::max<zbllong>(0, DoubleToLong(v[1]))};
            p.sendCommand(opt.code);
            SendLongs(p, size, 2);
            return "";
        }
        default:
            return "";
    }
}

ZblObject* Axes(Liste<ZblObject*>* list, zbllong code, const char* prefix) {
    CommandArgs args(list, prefix);
    // Any argument is an error, and then no command is sent.
    if (!args.Require(args.count() == 0, kErrInternal, "no parameters required")) return nullptr;
    if (ZJprotocol* p = Protocol()) p->sendCommand(code);
    return nullptr;
}

}  // namespace

// Exact, case-sensitive linear search: "xlim" gives 1, "XLim" gives -1, as does a null key.
int SearchForOption(const char* key) {
    if (key == nullptr) return -1;
    for (std::size_t i = 0; i < std::size(kOptions); ++i)
        if (std::strcmp(kOptions[i].key, key) == 0) return static_cast<int>(i);
    return -1;
}

ZblObject* SetGrOptionsJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "setgopt");
    if (!args.Require(args.count() >= 4, kErrInternal, "need at least 4 parameter")) return nullptr;
    const CellTexts texts{"first argument", "second argument", "third argument",
                          "number of row invalid", "number of col invalid"};
    Cell cell;
    if (!CheckCell(args, texts, cell)) return nullptr;
    ZJprotocol* p = Protocol();
    // Without a protocol object the call ends quietly, and the option pairs are not even checked.
    if (p == nullptr) return nullptr;
    // From here on there is no early return: failures are collected in `failure`, so the closing
    // command follows this opening one on every path.
    p->sendCommand(zjcmd::kPlotOptions);
    const zbllong head[3] = {cell.id, cell.row, cell.column};
    SendLongs(*p, head, 3);
    std::string failure;
    if (args.count() > 4) {
        // All pairs are checked before the first is sent, so an unknown key or wrong type in a
        // later pair keeps the earlier ones from being sent too.
        failure = CheckPairs(list);
        for (int k = 3; failure.empty() && k + 1 < args.count(); k += 2) {
            const int index = SearchForOption(FirstText(args[k]));
            // The index needs no test here, because the loop runs only after CheckPairs has found
            // every key.
            failure = SendOption(*p, kOptions[index], args[k + 1]);
        }
    }
    p->sendCommand(zjcmd::kPlotOptionsEnd);
    if (!failure.empty()) globalError.Set(kErrInternal, failure.c_str());
    return nullptr;
}

ZblObject* AxesOnJava(Liste<ZblObject*>* args) {
    return Axes(args, zjcmd::kAxesOn, "axeson");
}

ZblObject* AxesOffJava(Liste<ZblObject*>* args) {
    return Axes(args, zjcmd::kAxesOff, "axesoff");
}

ZblObject* SetSizeJava(Liste<ZblObject*>* list) {
    CommandArgs args(list, "setsize");
    if (!args.Require(args.count() == 2, kErrInternal, "need 2 parameter")) return nullptr;
    const ZblReal<double>* w = args.Numeric(0);
    if (w == nullptr) return nullptr;
    const ZblReal<double>* h = args.Numeric(1);
    if (h == nullptr) return nullptr;
    // Each side is at least 50: a request of 20 by 400 is sent as 50 by 400.
    const zbllong size[2] = {std::max<zbllong>(50, DoubleToLong(ScalarOf(*w))),
                             std::max<zbllong>(50, DoubleToLong(ScalarOf(*h)))};
    if (ZJprotocol* p = Protocol()) {
        p->sendCommand(zjcmd::kWindowSize);
        SendLongs(*p, size, 2);
    }
    return nullptr;
}

}  // namespace zbl
