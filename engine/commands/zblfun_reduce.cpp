#include "zblfun_reduce.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cast.h"
#include "handler.h"
#include "object.h"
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
// their order and texts. Returns false after recording the error.
bool RunningStoreFits(const ZblReal<double>& x, zbllong dim, const ZblNumber<zbllong>& cond,
                      const char* reduction) {
    if (dim < 0 || dim >= ZblIndex::kDims || !(cond.shape() == x.shape()) || !cond.hasdata()) {
        return true;
    }
    const zbllong* g = cond.getptr();
    const std::int64_t n = cond.shape().total64();
    zbllong lo = g[0], hi = g[0];
    for (std::int64_t i = 1; i < n; ++i) {
        lo = std::min(lo, g[i]);
        hi = std::max(hi, g[i]);
    }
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

ZblObject* Reduce(Liste<ZblObject*>* args, const Spec& s) {
    const std::string prefix(s.prefix);
    if (!CheckArgCount(args, 1, 3, (prefix + ": Must be 1, 2 or 3").c_str())) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, (prefix + ":  first argument").c_str());
    if (x == nullptr) return nullptr;

    zbllong dim = 0;
    if (ArgCount(args) >= 2) {
        const ZblReal<double>* d = NumericArg(args, 1, (prefix + ":  second argument").c_str());
        if (d == nullptr) return nullptr;
        if (!Require(IsScalar(*d), kErrNotNumeric,
                     (prefix + ": second argument must be scalar").c_str())) {
            return nullptr;
        }
        dim = DimensionOf(*d);  // not one of 1..8: the reduction refuses it
        if (globalError.isSet) return nullptr;
    }

    std::unique_ptr<ZblNumber<zbllong>> cond;
    if (ArgCount(args) == 3) {
        const ZblReal<double>* g = NumericArg(args, 2, (prefix + ":  third argument").c_str());
        if (g == nullptr) return nullptr;
        // Group numbers truncated toward zero; NaN and values beyond the
        // 32-bit range become the smallest integer, which the reduction
        // refuses as negative.
        cond = std::make_unique<ZblNumber<zbllong>>();
        cond->setdim(g->shape());
        if (g->hasdata()) {
            cond->construct(cond.get());
            if (globalError.isSet) return nullptr;
            cast(g->getptr(), cond->getptr(), g->shape().total64());
        }
    }

    const bool running = s.op == Op::kCumsum || s.op == Op::kCummul;
    if (running && cond && !RunningStoreFits(*x, dim, *cond, s.reduction)) return nullptr;

    const ZblNumber<zbllong>* c = cond.get();
    ZblReal<double>* r = nullptr;
    switch (s.op) {
        case Op::kSum:
            r = new ZblReal<double>(x->sum(dim, c));
            break;
        case Op::kMul:
            r = new ZblReal<double>(x->mul(dim, c));
            break;
        case Op::kMin:
            r = new ZblReal<double>(x->minimum(dim, c));
            break;
        case Op::kMax:
            r = new ZblReal<double>(x->maximum(dim, c));
            break;
        case Op::kCumsum:
            r = new ZblReal<double>(x->cumsum(dim, c));
            break;
        case Op::kCummul:
            r = new ZblReal<double>(x->cummul(dim, c));
            break;
        case Op::kMinInd:
        case Op::kMaxInd: {
            const ZblNumber<zbllong> pos =
                s.op == Op::kMinInd ? x->minind(dim, c) : x->maxind(dim, c);
            if (globalError.isSet) return nullptr;
            r = new ZblReal<double>();
            r->setdim(pos.shape());
            if (pos.hasdata()) {
                r->construct(r);
                if (r->hasdata()) cast(pos.getptr(), r->getptr(), pos.shape().total64());
            }
            break;
        }
    }
    return FinishNumeric(r, s.result);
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
