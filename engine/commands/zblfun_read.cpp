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
#include "zblerror.h"

namespace zbl {

namespace {

// Selection argument i of "read" as whole numbers (truncated toward zero), or
// null when it is absent or of a shape that the reader does not use: a range
// matrix must be n x 2 with no further dimension, a mask must have at least
// two elements. A non-numeric argument records 1011 with message and sets
// failed.
std::unique_ptr<ZblArray<zbllong>> Selection(Liste<ZblObject*>* args, int i, bool range,
                                             const char* message, bool& failed) {
    if (ArgCount(args) <= i) return nullptr;
    const ZblReal<double>* a = NumericArg(args, i, message);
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
    cast(a->getptr(), r->getptr(), s.total64());
    return r;
}

}  // namespace

ZblObject* readVar(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 5, "readVar: Must have 1 to 5 parameters")) return nullptr;
    const ZblChar* nameArg = TextArg(args, 0, "readVar:  first argument");
    if (nameArg == nullptr) return nullptr;
    const char* name = TextValueOf(*nameArg);
    if (globalError.isSet) return nullptr;

    bool failed = false;
    auto lineRanges = Selection(args, 1, true, "readVar:  second argument", failed);
    if (failed) return nullptr;
    auto fieldRanges = Selection(args, 2, true, "readVar:  third argument", failed);
    if (failed) return nullptr;
    auto lineMask = Selection(args, 3, false, "readVar:  fourth argument", failed);
    if (failed) return nullptr;
    auto fieldMask = Selection(args, 4, false, "readVar:  fifth argument", failed);
    if (failed) return nullptr;

    auto* x = new ZblReal<double>(1);
    if (ReadASCIIZblArray<double>(*x, name, lineRanges.get(), fieldRanges.get(), lineMask.get(),
                                  fieldMask.get()) == 0) {
        delete x;
        globalError.Set(kErrOpenFile, "readVar: ");
        globalError.AppendText(kErrOpenFile, name);
        return nullptr;
    }
    return FinishNumeric(x, "readVar");
}

ZblObject* writeVar(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 4, "write: Must be 2, 3 or 4")) return nullptr;
    const ZblObject* x = Arg(args, 0);
    const ZblReal<double>* real = RealOf(x);
    const ZblChar* text = real == nullptr ? TextOf(x) : nullptr;
    if (!Require(real != nullptr || text != nullptr, kErrArgType, "write: first argument")) {
        return nullptr;
    }
    const ZblChar* nameArg = TextArg(args, 1, "write: second argument");
    if (nameArg == nullptr) return nullptr;
    bool append = false;
    if (ArgCount(args) >= 3) {
        const ZblChar* mode = TextArg(args, 2, "write: third argument");
        if (mode == nullptr) return nullptr;
        append = TextValueOf(*mode)[0] == 'a';
    }
    const char* format = real != nullptr ? "%f" : "%s";
    if (ArgCount(args) >= 4) {
        const ZblChar* f = TextArg(args, 3, "write: fourth argument");
        if (f == nullptr) return nullptr;
        format = TextValueOf(*f);
    }
    const char* name = TextValueOf(*nameArg);
    if (globalError.isSet) return nullptr;  // a null text among the arguments

    if (std::strcmp(format, "x") == 0) {
        if (!Require(!append, kErrNotText, "write: can not append with x format")) return nullptr;
        if (real != nullptr) {
            WriteXZblArray<double>(*real, name);
        } else {
            WriteXZblArray<zblstring>(*text, name);
        }
        return nullptr;
    }
    if (real != nullptr) {
        WriteASCIIZblArray<double>(*real, name, format, append ? 0 : 1);
    } else {
        WriteASCIIZblArray<zblstring>(*text, name, format, append ? 0 : 1);
    }
    return nullptr;
}

}  // namespace zbl
