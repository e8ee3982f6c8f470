/*
 * Turns a delimited text file into a composite of two parts, the field texts and their kinds.
 * Arguments are checked first, then texts and selections are converted, and only then is the
 * reader called, so a bad argument is reported before any reading starts. Selections travel as
 * optionals that reach the reader as null pointers when absent or of an unused shape. A stopped
 * conversion is empty too, so the handler must consult globalError before reading.
 */
#include "zblfun_readascii.h"

#include <memory>
#include <optional>
#include <string>

#include "cast.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xio.h"
#include "xreal.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Elements of a numeric array truncated toward zero, converted a block at a
// time between questions (a stop records error 4000 and gives nothing).
std::optional<ZblArray<zbllong>> Whole(const ZblReal<double>& a) {
    if (!a.hasdata()) return std::nullopt;
    ZblArray<zbllong> out(a.shape());
    if (!out.hasdata()) return std::nullopt;
    const double* in = a.getptr();
    zbllong* to = out.getptr();
    // Input and output share the offset lo, so blocks land in place whatever their size; 2.9
    // becomes 2 and -2.9 becomes -2.
    if (!BlocksHearingInterrupt(a.shape().total64(), [&](std::int64_t lo, std::int64_t hi) {
            cast(in + lo, to + lo, hi - lo);
        }))
        return std::nullopt;
    return out;
}

// An n x 2 matrix of ranges, or nothing for any other shape.
std::optional<ZblArray<zbllong>> Ranges(const ZblReal<double>& a) {
    // Extents past the second must all be 1: 3 x 2 passes, while 3 x 2 x 4 is ignored without an
    // error.
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (a.dimension(d) != 1) return std::nullopt;
    }
    if (a.dimension(1) != 2) return std::nullopt;
    return Whole(a);
}

// A mask of more than one element, or nothing.
std::optional<ZblArray<zbllong>> Mask(const ZblReal<double>& a) {
    // Only the element count matters, not the shape: a 2 x 3 matrix passes as a mask of six.
    if (a.shape().total64() < 2) return std::nullopt;
    return Whole(a);
}

// The optional numeric argument i, or null when absent; failed records the
// kind error.
const ZblReal<double>* Optional(Liste<ZblObject*>* args, int i, const char* message, bool& failed) {
    // An absent argument leaves failed untouched, so the caller must start it as false; null alone
    // does not mean an error.
    if (ArgCount(args) <= i) return nullptr;
    const ZblReal<double>* a = NumericArg(args, i, message);
    failed = a == nullptr;
    return a;
}

// The pointer refers into the optional, which must outlive its use.
const ZblArray<zbllong>* Ptr(const std::optional<ZblArray<zbllong>>& a) {
    return a ? &*a : nullptr;
}

}  // namespace

ZblObject* xaReadASCII(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 2, 8, "readascii: Must have 2 to 8 parameters")) return nullptr;
    const ZblChar* file = TextArg(args, 0, "readascii: in arg1 filename expected");
    if (file == nullptr) return nullptr;
    bool failed = false;
    // Argument 3 is tested before argument 2, so when both are of the wrong kind the error raised
    // here ends the call.
    const ZblReal<double>* classify =
        Optional(args, 2, "readascii: in arg3 number expected", failed);
    if (failed) return nullptr;
    const ZblChar* seps = TextArg(args, 1, "readascii: in arg2 seperator chars expected");
    if (seps == nullptr) return nullptr;
    const ZblReal<double>* mode = Optional(args, 3, "readascii: in arg4 number expected", failed);
    if (failed) return nullptr;
    const ZblReal<double>* lineRanges = Optional(args, 4, "readVar:  fourth argument", failed);
    if (failed) return nullptr;
    const ZblReal<double>* fieldRanges = Optional(args, 5, "readVar:  fifth argument", failed);
    if (failed) return nullptr;
    const ZblReal<double>* lineMask = Optional(args, 6, "readVar:  sixth argument", failed);
    if (failed) return nullptr;
    const ZblReal<double>* fieldMask = Optional(args, 7, "readVar:  seventh argument", failed);
    if (failed) return nullptr;

    const std::string name = TextValueOf(*file);
    const std::string separators = TextValueOf(*seps);
    if (globalError.isSet) return nullptr;
    // Truncation comes before the test against zero: 0.7 gives 0, while -1.5 gives -1 and so
    // counts as 1.
    const int numbers = classify != nullptr ? (TruncToLong(ScalarOf(*classify)) != 0) : 1;
    const int split = mode != nullptr ? (TruncToLong(ScalarOf(*mode)) != 0) : 1;
    std::optional<ZblArray<zbllong>> lr, fr, lm, fm;
    if (lineRanges != nullptr) lr = Ranges(*lineRanges);
    if (fieldRanges != nullptr) fr = Ranges(*fieldRanges);
    if (lineMask != nullptr) lm = Mask(*lineMask);
    if (fieldMask != nullptr) fm = Mask(*fieldMask);
    // One test serves all four conversions, since an empty optional may also just mean an ignored
    // shape.
    if (globalError.isSet) return nullptr;  // a conversion was stopped

    auto texts = std::make_unique<ZblChar>(1);
    ZblArray<zbllong> kinds(1);
    if (ReadASCIIData(name.c_str(), separators.c_str(), texts.get(), &kinds, numbers, split,
                      Ptr(lr), Ptr(fr), Ptr(lm), Ptr(fm)) == 0) {
        globalError.Set(kErrOpenFile, "readascii: ");
        globalError.AppendText(kErrOpenFile, name.c_str());
        return nullptr;
    }
    // The kinds arrive as whole numbers and are widened to double, keeping their shape, because
    // the part is a numeric object.
    auto type = std::make_unique<ZblReal<double>>(kinds.shape());
    if (!type->hasdata()) return nullptr;  // refused by the memory budget (error 1)
    const zbllong* kind = kinds.getptr();
    double* to = type->getptr();
    if (!BlocksHearingInterrupt(kinds.shape().total64(), [&](std::int64_t lo, std::int64_t hi) {
            cast(kind + lo, to + lo, hi - lo);
        }))
        return nullptr;
    ObjectPtr result = NewComposite("readascii");
    AddPart(*result, TextResult(std::move(texts), "data"));
    AddPart(*result, NumericResult(std::move(type), "type"));
    return FinishObject(std::move(result));
}

}  // namespace zbl
