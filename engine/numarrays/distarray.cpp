#include "distarray.h"

#include <string>

#include "arraycheck.h"
#include "xindex.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

bool RowsColsFit(const ZblReal<double>& x, const ZblReal<double>& p) {
    const zbllong r = p.dimension(0), c = p.dimension(1);
    return (r == x.dimension(0) || r == 1) && (c == x.dimension(1) || c == 1);
}

bool LayerFits(const ZblReal<double>& x, const ZblReal<double>& p, unsigned d) {
    return p.dimension(d) == x.dimension(d);
}

}  // namespace

std::unique_ptr<ZblReal<double>> DistributionOf(const ZblReal<double>& x, const ZblReal<double>* a,
                                                const ZblReal<double>* b, LayerKernel kernel,
                                                const char* name) {
    if (a != nullptr && !Check(RowsColsFit(x, *a), kErrNotConformable,
                               std::string(name) + ": rows(a) == rows(x) or 1"))
        return nullptr;
    if (b != nullptr && !Check(RowsColsFit(x, *b), kErrNotConformable,
                               std::string(name) + ": rows(b) == rows(x) or 1"))
        return nullptr;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (a != nullptr && !Check(LayerFits(x, *a, d), kErrNotConformable,
                                   std::string(name) + ": layer(x) != layer(a)"))
            return nullptr;
        if (b != nullptr && !Check(LayerFits(x, *b, d), kErrNotConformable,
                                   std::string(name) + ": layer(x) != layer(b)"))
            return nullptr;
    }
    // The kernels ignore the parameters they do not use; a missing one is a
    // single number.
    const ZblReal<double> none(1);
    const ZblReal<double>& pa = a != nullptr ? *a : none;
    const ZblReal<double>& pb = b != nullptr ? *b : (a != nullptr ? *a : none);
    auto r = std::make_unique<ZblReal<double>>(x.layernpnp3(kernel, pa, pb));
    if (globalError.isSet) return nullptr;
    return r;
}

std::unique_ptr<ZblReal<double>> Atan2Of(const ZblReal<double>& x, const ZblReal<double>& y) {
    const zbllong r = y.dimension(0), c = y.dimension(1);
    if (!Check(r == x.dimension(0) || r == 1, kErrNotConformable,
               "atan2: rows(x) == rows(y) or 1") ||
        !Check(c == x.dimension(1) || c == 1, kErrNotConformable,
               "atan2: cols(x) == cols(y) or 1")) {
        return nullptr;
    }
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (!Check(LayerFits(x, y, d), kErrNotConformable, "atan2: layer(y) != layer(x)"))
            return nullptr;
    }
    auto res = std::make_unique<ZblReal<double>>(x.layernpnp3(OnLayer<MatAtan2>, y, y));
    if (globalError.isSet) return nullptr;
    return res;
}

}  // namespace zbl
