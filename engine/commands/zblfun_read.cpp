#include "zblfun_read.h"

#include <cstring>
#include <memory>

#include "cast.h"
#include "handler.h"
#include "object.h"
#include "xascii.h"
#include "xbinary.h"
#include "xchar.h"
#include "xreal.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Selection argument i of "read" as whole numbers (truncated toward zero), or
// null when it is absent or of a shape that the reader does not use: a range
// matrix must be n x 2 with no further dimension, a mask must have at least
// two elements. A non-numeric argument records 1011 and sets failed.
std::unique_ptr<ZblArray<zbllong>> Selection(CommandArgs& args, int i, bool range, bool& failed) {
    if (!args.has(i)) return nullptr;
    const ZblReal<double>* a = args.Numeric(i);
    if (a == nullptr) {
        failed = true;
        return nullptr;
    }
    if (!a->hasdata()) return nullptr;
    const ZblIndex& s = a->shape();
    bool usable;
    if (range) {
        usable = s(1) == 2;
        for (unsigned d = 2; d < ZblIndex::kDims; ++d) usable &= s(d) == 1;
    } else {
        usable = s.total64() >= 2;
    }
    if (!usable) return nullptr;
    auto r = std::make_unique<ZblArray<zbllong>>(s);
    if (!r->hasdata()) return nullptr;
    const double* in = a->getptr();
    zbllong* to = r->getptr();
    if (!BlocksHearingInterrupt(s.total64(), [&](std::int64_t lo, std::int64_t hi) {
            cast(in + lo, to + lo, hi - lo);
        })) {
        failed = true;  // error 4000 recorded
        return nullptr;
    }
    return r;
}

}  // namespace

ZblObject* readVar(Liste<ZblObject*>* list) {
    CommandArgs args(list, "readVar", ArgWording::kWideOrdinal);
    if (!args.Count(1, 5, "Must have 1 to 5 parameters")) return nullptr;
    const ZblChar* nameArg = args.Text(0);
    if (nameArg == nullptr) return nullptr;
    const char* name = TextValueOf(*nameArg);
    if (globalError.isSet) return nullptr;

    bool failed = false;
    auto lineRanges = Selection(args, 1, true, failed);
    if (failed) return nullptr;
    auto fieldRanges = Selection(args, 2, true, failed);
    if (failed) return nullptr;
    auto lineMask = Selection(args, 3, false, failed);
    if (failed) return nullptr;
    auto fieldMask = Selection(args, 4, false, failed);
    if (failed) return nullptr;

    auto x = std::make_unique<ZblReal<double>>(1);
    if (!ReadASCIIZblArray<double>(*x, name, lineRanges.get(), fieldRanges.get(), lineMask.get(),
                                   fieldMask.get())) {
        globalError.Set(kErrOpenFile, "readVar: ");
        globalError.AppendText(kErrOpenFile, name);
        return nullptr;
    }
    return FinishNumeric(std::move(x), "readVar");
}

ZblObject* writeVar(Liste<ZblObject*>* list) {
    CommandArgs args(list, "write");
    if (!args.Count(2, 4)) return nullptr;
    const NumberOrText x = args.NumericOrText(0);
    if (!x) return nullptr;
    const ZblChar* nameArg = args.Text(1);
    if (nameArg == nullptr) return nullptr;
    bool append = false;
    if (args.has(2)) {
        const ZblChar* mode = args.Text(2);
        if (mode == nullptr) return nullptr;
        const char* m = TextValueOf(*mode);
        if (globalError.isSet) return nullptr;  // a null text
        // Any other word would write anew or append by its first letter
        // without a word; a mistyped mode is told instead.
        if (!args.Require(std::strcmp(m, "w") == 0 || std::strcmp(m, "a") == 0, kErrValue,
                          "mode must be w or a"))
            return nullptr;
        append = m[0] == 'a';
    }
    const char* format = x.number != nullptr ? "%f" : "%s";
    if (args.has(3)) {
        const ZblChar* f = args.Text(3);
        if (f == nullptr) return nullptr;
        format = TextValueOf(*f);
    }
    const char* name = TextValueOf(*nameArg);
    if (globalError.isSet) return nullptr;  // a null text among the arguments

    if (std::strcmp(format, "x") == 0) {
        if (!args.Require(!append, kErrNotText, "can not append with x format")) return nullptr;
        if (x.number != nullptr) {
            WriteXZblArray<double>(*x.number, name);
        } else {
            WriteXZblArray<zblstring>(*x.text, name);
        }
        return nullptr;
    }
    if (x.number != nullptr) {
        WriteASCIIZblArray<double>(*x.number, name, format, append ? 0 : 1);
    } else {
        WriteASCIIZblArray<zblstring>(*x.text, name, format, append ? 0 : 1);
    }
    return nullptr;
}

}  // namespace zbl
