/*
 * Turns command arguments into extents, a 0-based dimension number and integer group numbers,
 * stopping at the first failed check with the error recorded and the outputs possibly half filled.
 */
#include "argshapes.h"

#include "wholenumbers.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

bool ShapeOfScalars(CommandArgs& args, ZblIndex& shape) {
    for (int i = 0; i < args.count(); ++i) {
        const ZblReal<double>* e = RealOf(args[i]);
        if (!args.Require(e != nullptr, kErrNotNumeric, "first argument")) return false;
        if (!args.Require(IsScalar(*e), kErrDimension, "first argument is not scalar"))
            return false;
        // Tested before the conversion to zbllong: 3e9 would become kCastInvalid there and be
        // reported by the next check as not positive.
        if (!args.Require(!SizeTooLarge(RoundHalfUp(ScalarOf(*e))), kErrRange, kSizeTooLarge))
            return false;
        const zbllong v = RoundedScalarOf(*e);
        if (!args.Require(v >= 1, kErrValue, "arguments must be positiv")) return false;
        shape.setdim(static_cast<unsigned>(i), v);
    }
    return true;
}

bool DimensionAndGroups(CommandArgs& args, zbllong& dim,
                        std::unique_ptr<ZblNumber<zbllong>>& groups) {
    dim = 0;
    if (args.count() >= 2) {
        const ZblReal<double>* d = args.Numeric(1);
        if (d == nullptr) return false;
        if (!args.Require(IsScalar(*d), kErrNotNumeric, "second argument must be scalar"))
            return false;
        dim = DimensionOf(*d);
        // DimensionOf has no failure result of its own, so an error recorded while reading the
        // element shows only here.
        if (globalError.isSet) return false;
    }
    if (args.count() == 3) {
        const ZblReal<double>* g = args.Numeric(2);
        if (g == nullptr) return false;
        // NaN and values beyond the 32-bit range become the smallest integer,
        // which the methods refuse as a negative group number.
        groups = WholeNumbers(*g);
        if (groups == nullptr) return false;
    }
    return true;
}

}  // namespace zbl
