#include "zblfun_stats.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "cast.h"
#include "handler.h"
#include "object.h"
#include "reduceframe.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr zbllong kErrNoMemory = 1;  // "No memory"
constexpr zbllong kErrRange = 10;    // "Range too large"

constexpr int kKindUniform = 1;
constexpr int kKindNormal = 6;

// uniform and normal: one to eight scalar extents, rounded, each at least 1,
// then an array of that shape filled by the generator kind.
ZblObject* RandomArray(Liste<ZblObject*>* args, const char* countPrefix, const char* prefix,
                       int kind) {
    const std::string p(prefix);
    if (!CheckArgCount(args, 1, 8,
                       (std::string(countPrefix) + ": too less or too many arguments").c_str())) {
        return nullptr;
    }
    const std::string notNumeric = p + ": first argument";
    const std::string notScalar = p + ": first argument is not scalar";
    const std::string notPositive = p + ": arguments must be positiv";
    ZblIndex shape;
    for (int i = 0; i < ArgCount(args); ++i) {
        const ZblReal<double>* e = NumericArg(args, i, notNumeric.c_str());
        if (e == nullptr) return nullptr;
        if (!Require(IsScalar(*e), kErrDimension, notScalar.c_str())) return nullptr;
        const zbllong v = RoundedScalarOf(*e);
        if (!Require(v >= 1, kErrValue, notPositive.c_str())) return nullptr;
        shape.setdim(static_cast<unsigned>(i), v);
    }
    const std::int64_t n = shape.total64();
    if (!Require(n <= kMaxElements, kErrRange, (p + ": result too large").c_str())) return nullptr;
    double* block = reduce_detail::TryNewBlock<double>(n);
    if (!Require(block != nullptr, kErrNoMemory, (p + ": no memory").c_str())) return nullptr;
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(shape);
    r->setptr(block);
    r->random(kind);
    return FinishNumeric(r.release(), prefix);
}

// aseq and mseq: three scalars; the count rounded.
ZblObject* Sequence(Liste<ZblObject*>* args, const char* prefix, const char* scalarText,
                    bool geometric) {
    const std::string p(prefix);
    if (!CheckArgCount(args, 3, 3, (p + ": Must be 3").c_str())) return nullptr;
    const ZblReal<double>* a[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = NumericArg(args, i, (p + ":  " + OrdinalWord(i) + " argument").c_str());
        if (a[i] == nullptr) return nullptr;
    }
    for (const ZblReal<double>* x : a)
        if (!Require(IsScalar(*x), kErrDimension, scalarText)) return nullptr;
    const zbllong n = RoundedScalarOf(*a[1]);
    ZblReal<double> r = geometric ? a[0]->mseq(n, a[2]) : a[0]->aseq(n, a[2]);
    if (globalError.isSet) return nullptr;
    return FinishNumeric(new ZblReal<double>(std::move(r)), geometric ? "mseq" : "aseq");
}

// A long array of g's shape holding g's elements truncated toward zero; NaN
// and values beyond the 32-bit range become the smallest integer, which the
// methods refuse as a negative group number or count as a set flag.
std::unique_ptr<ZblNumber<zbllong>> Truncated(const ZblReal<double>& g) {
    auto c = std::make_unique<ZblNumber<zbllong>>();
    c->setdim(g.shape());
    if (g.hasdata()) {
        c->construct(c.get());
        if (globalError.isSet) return nullptr;
        cast(g.getptr(), c->getptr(), g.shape().total64());
    }
    return c;
}

// mean and var: x, an optional scalar dimension, an optional group array.
ZblObject* Moment(Liste<ZblObject*>* args, const char* prefix, bool variance) {
    const std::string p(prefix);
    if (!CheckArgCount(args, 1, 3, (p + ": Must be 1, 2 or 3").c_str())) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, (p + ":  first argument").c_str());
    if (x == nullptr) return nullptr;
    zbllong dim = 0;
    if (ArgCount(args) >= 2) {
        const ZblReal<double>* d = NumericArg(args, 1, (p + ":  second argument").c_str());
        if (d == nullptr) return nullptr;
        if (!Require(IsScalar(*d), kErrNotNumeric, (p + ": second argument must be scalar").c_str()))
            return nullptr;
        dim = DimensionOf(*d);  // not one of 1..8: the method refuses it
        if (globalError.isSet) return nullptr;
    }
    std::unique_ptr<ZblNumber<zbllong>> cond;
    if (ArgCount(args) == 3) {
        const ZblReal<double>* g = NumericArg(args, 2, (p + ":  third argument").c_str());
        if (g == nullptr) return nullptr;
        cond = Truncated(*g);
        if (cond == nullptr) return nullptr;
    }
    ZblReal<double> r = variance ? x->var(dim, cond.get()) : x->mean(dim, cond.get());
    if (globalError.isSet) return nullptr;
    return FinishNumeric(new ZblReal<double>(std::move(r)), variance ? "var" : "mean");
}

}  // namespace

ZblObject* runif(Liste<ZblObject*>* args) {
    return RandomArray(args, "unif", "runif", kKindUniform);
}

ZblObject* rnorm(Liste<ZblObject*>* args) {
    return RandomArray(args, "rnorm", "rnorm", kKindNormal);
}

ZblObject* InitRandom(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 1, "InitRandom: Must be 1")) return nullptr;
    const ZblReal<double>* s = NumericArg(args, 0, "InitRandom:");
    if (s == nullptr) return nullptr;
    if (!Require(IsScalar(*s), kErrDimension, "InitRandom: Argument has to be a scalar"))
        return nullptr;
    const double seed = ScalarOf(*s);
    // A NaN or infinite seed would leave no whole-number state: refused, and
    // the generator keeps its state.
    if (!Require(std::isfinite(seed), kErrValue, "InitRandom: seed must be finite")) return nullptr;
    ZblReal<double> any;
    any.randomize(kKindUniform, seed);
    any.randomize(kKindNormal, seed);
    return nullptr;
}

ZblObject* xaAseq(Liste<ZblObject*>* args) {
    return Sequence(args, "xaAseq", "xaAseq : all arguments must be scalars", false);
}

ZblObject* xaMseq(Liste<ZblObject*>* args) {
    return Sequence(args, "xaMseq", "xaMseq: all arguments must be scalars", true);
}

ZblObject* xaMean(Liste<ZblObject*>* args) {
    return Moment(args, "xaMean", false);
}

ZblObject* xaVar(Liste<ZblObject*>* args) {
    return Moment(args, "xaVar", true);
}

ZblObject* xaMedian(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 2, "xaMedian: Must be 1 or 2")) return nullptr;
    ZblReal<double>* x = NumericArg(args, 0, "xaMedian:  first argument");
    if (x == nullptr) return nullptr;
    char flag = 0;
    if (ArgCount(args) == 2) {
        const ZblReal<double>* f = NumericArg(args, 1, "xaMedian:  second argument");
        if (f == nullptr) return nullptr;
        const double v = ScalarOf(*f);
        if (globalError.isSet) return nullptr;
        flag = (v < -0.001 || v > 0.001) ? 1 : 0;  // NaN leaves it clear
    }
    // Flag 1: x is the call's own copy, so reordering its columns reaches no
    // variable.
    ZblReal<double> r = x->median(flag);
    if (globalError.isSet) return nullptr;
    return FinishNumeric(new ZblReal<double>(std::move(r)), "median");
}

ZblObject* xaCov(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, 2, "xaCov: Must be 1 or 2")) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, "xaCov:  first argument");
    if (x == nullptr) return nullptr;
    std::unique_ptr<ZblNumber<zbllong>> flags;
    if (ArgCount(args) == 2) {
        const ZblReal<double>* m = NumericArg(args, 1, "xaCov:  second argument");
        if (m == nullptr) return nullptr;
        flags = Truncated(*m);
        if (flags == nullptr) return nullptr;
    }
    ZblReal<double> r = x->cov(flags.get());
    if (globalError.isSet) return nullptr;
    return FinishNumeric(new ZblReal<double>(std::move(r)), "cov");
}

}  // namespace zbl
