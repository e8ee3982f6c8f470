#include "zblfun_reduce.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "argshapes.h"
#include "cast.h"
#include "handler.h"
#include "object.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

enum class Op { kSum, kMul, kMin, kMax, kCumsum, kCummul, kMinInd, kMaxInd };

// Message prefixes and result name of one command.
struct Spec {
    Op op;
    const char* prefix;     // the handler's texts
    const char* reduction;  // the reduction's texts
    const char* result;     // name of the result object
};

// P x (G + 1) for the running reductions, tested before the reduction
// allocates its group store. Only when dim, the shape of cond and its
// smallest group number pass the reduction's own tests, so that those keep
// their order and texts. Returns false after recording the error (or the
// interrupt).
bool RunningStoreFits(const ZblReal<double>& x, zbllong dim, const ZblNumber<zbllong>& cond,
                      const char* reduction) {
    if (dim < 0 || dim >= ZblIndex::kDims || !(cond.shape() == x.shape()) || !cond.hasdata()) {
        return true;
    }
    const zbllong* g = cond.getptr();
    const std::int64_t n = cond.shape().total64();
    zbllong lo = g[0], hi = g[0];
    // Per block, asking the interrupt: the groups may be many millions.
    const bool whole = BlocksHearingInterrupt(n, [g, &lo, &hi](std::int64_t b, std::int64_t e) {
        zbllong l = lo, h = hi;  // locals: g cannot alias them
        for (std::int64_t i = b; i < e; ++i) {
            l = std::min(l, g[i]);
            h = std::max(h, g[i]);
        }
        lo = l;
        hi = h;
    });
    if (!whole) return false;  // the interrupt is recorded
    if (lo < 0) return true;
    ZblIndex lines = x.shape();
    lines.setdim(static_cast<unsigned>(dim), 1);
    const std::int64_t p = lines.total64();
    const std::int64_t groups = std::int64_t{hi} + 1;
    if (p > 0 && groups > INT32_MAX / p) {
        globalError.Set(kErrRange, (std::string(reduction) + " : result too large").c_str());
        return false;
    }
    return true;
}

ZblObject* Reduce(Liste<ZblObject*>* list, const Spec& s) {
    CommandArgs args(list, s.prefix, ArgWording::kWideOrdinal);
    if (!args.Count(1, 3)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;

    zbllong dim = 0;
    std::unique_ptr<ZblNumber<zbllong>> cond;
    if (!DimensionAndGroups(args, dim, cond)) return nullptr;

    const bool running = s.op == Op::kCumsum || s.op == Op::kCummul;
    if (running && cond && !RunningStoreFits(*x, dim, *cond, s.reduction)) return nullptr;

    const ZblNumber<zbllong>* c = cond.get();
    std::unique_ptr<ZblReal<double>> r;
    switch (s.op) {
        case Op::kSum:
            r = std::make_unique<ZblReal<double>>(x->sum(dim, c));
            break;
        case Op::kMul:
            r = std::make_unique<ZblReal<double>>(x->mul(dim, c));
            break;
        case Op::kMin:
            r = std::make_unique<ZblReal<double>>(x->minimum(dim, c));
            break;
        case Op::kMax:
            r = std::make_unique<ZblReal<double>>(x->maximum(dim, c));
            break;
        case Op::kCumsum:
            r = std::make_unique<ZblReal<double>>(x->cumsum(dim, c));
            break;
        case Op::kCummul:
            r = std::make_unique<ZblReal<double>>(x->cummul(dim, c));
            break;
        case Op::kMinInd:
        case Op::kMaxInd: {
            const ZblNumber<zbllong> pos =
                s.op == Op::kMinInd ? x->minind(dim, c) : x->maxind(dim, c);
            if (globalError.isSet) return nullptr;
            r = std::make_unique<ZblReal<double>>();
            r->setdim(pos.shape());
            if (pos.hasdata()) {
                r->construct(r.get());
                if (r->hasdata()) cast(pos.getptr(), r->getptr(), pos.shape().total64());
            }
            break;
        }
    }
    return FinishNumeric(std::move(r), s.result);
}

}  // namespace

ZblObject* xaSum(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kSum, "xaSum", "sum", "sum"});
}

ZblObject* xaMul(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kMul, "prod", "mul", "prod"});
}

ZblObject* xaMin(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kMin, "xaMin", "min", "min"});
}

ZblObject* xaMax(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kMax, "xaMax", "max", "max"});
}

ZblObject* xaCumsum(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kCumsum, "xaCumsum", "cumsum", "cumsum"});
}

ZblObject* xaCummul(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kCummul, "xaCummul", "cummul", "cumprod"});
}

ZblObject* xaMinInd(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kMinInd, "xaMinInd", "minind", "minind"});
}

ZblObject* xaMaxInd(Liste<ZblObject*>* args) {
    return Reduce(args, {Op::kMaxInd, "xaMaxInd", "maxind", "maxind"});
}

}  // namespace zbl
