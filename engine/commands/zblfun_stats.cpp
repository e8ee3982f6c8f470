#include "zblfun_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cast.h"
#include "enginerandom.h"
#include "random.h"
#include "argshapes.h"
#include "handler.h"
#include "wholenumbers.h"
#include "object.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xnan.h"
#include "xreal.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr int kKindUniform = 1;
constexpr int kKindNormal = 6;

// uniform and normal: one to eight scalar extents, rounded, each at least 1,
// then an array of that shape filled by the generator kind. The count
// message has its own prefix ("unif" for uniform).
ZblObject* RandomArray(Liste<ZblObject*>* list, const char* countPrefix, const char* prefix,
                       int kind) {
    if (!CommandArgs(list, countPrefix).Count(1, 8, "too less or too many arguments")) {
        return nullptr;
    }
    CommandArgs args(list, prefix);
    ZblIndex shape;
    if (!ShapeOfScalars(args, shape)) return nullptr;
    const std::int64_t n = shape.total64();
    if (n < 1 || n > kMaxElements) {
        globalError.Set(kErrRange, (std::string(prefix) + ": result too large").c_str());
        return nullptr;
    }
    // The generator's stream in pieces, a question to the stop test before
    // each: the draws are those of one pass, and the first touch of the
    // fresh block falls between the questions.
    std::unique_ptr<double[]> block(TryNewBlock<double>(n));
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (std::string(prefix) + ": no memory").c_str());
        return nullptr;
    }
    const StopTest stop = InterruptStop();
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        if (stop()) {
            RecordInterrupt();
            return nullptr;
        }
        FillRandom(EngineRandom(), kind, block.get() + lo, std::min(kStopBlock, n - lo), GetZero());
    }
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(shape);
    r->setptr(block.release());
    return FinishNumeric(std::move(r), prefix);
}

// aseq and mseq: three scalars; the count rounded.
ZblObject* Sequence(Liste<ZblObject*>* list, const char* prefix, const char* scalarText,
                    bool geometric) {
    CommandArgs args(list, prefix, ArgWording::kWideOrdinal);
    if (!args.Count(3)) return nullptr;
    const ZblReal<double>* a[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = args.Numeric(i);
        if (a[i] == nullptr) return nullptr;
    }
    for (const ZblReal<double>* x : a)
        if (!Require(IsScalar(*x), kErrDimension, scalarText)) return nullptr;
    if (!args.Require(!SizeTooLarge(RoundHalfUp(ScalarOf(*a[1]))), kErrRange, kSizeTooLarge))
        return nullptr;
    const zbllong n = RoundedScalarOf(*a[1]);
    auto r =
        std::make_unique<ZblReal<double>>(geometric ? a[0]->mseq(n, a[2]) : a[0]->aseq(n, a[2]));
    return FinishNumeric(std::move(r), geometric ? "mseq" : "aseq");
}

// mean and var: x, an optional scalar dimension, an optional group array.
ZblObject* Moment(Liste<ZblObject*>* list, const char* prefix, bool variance) {
    CommandArgs args(list, prefix, ArgWording::kWideOrdinal);
    if (!args.Count(1, 3)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    zbllong dim = 0;
    std::unique_ptr<ZblNumber<zbllong>> cond;
    if (!DimensionAndGroups(args, dim, cond)) return nullptr;
    auto r = std::make_unique<ZblReal<double>>(variance ? x->var(dim, cond.get())
                                                        : x->mean(dim, cond.get()));
    return FinishNumeric(std::move(r), variance ? "var" : "mean");
}

}  // namespace

ZblObject* runif(Liste<ZblObject*>* list) {
    return RandomArray(list, "unif", "runif", kKindUniform);
}

ZblObject* rnorm(Liste<ZblObject*>* list) {
    return RandomArray(list, "rnorm", "rnorm", kKindNormal);
}

ZblObject* InitRandom(Liste<ZblObject*>* list) {
    CommandArgs args(list, "InitRandom", ArgWording::kBare);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* s = args.Numeric(0);
    if (s == nullptr) return nullptr;
    if (!args.Require(IsScalar(*s), kErrDimension, "Argument has to be a scalar")) return nullptr;
    const double seed = ScalarOf(*s);
    // A NaN or infinite seed would leave no whole-number state: refused, and
    // the generator keeps its state.
    if (!args.Require(std::isfinite(seed), kErrValue, "seed must be finite")) return nullptr;
    ZblReal<double> any;
    any.randomize(kKindUniform, seed);
    any.randomize(kKindNormal, seed);
    return nullptr;
}

ZblObject* xaAseq(Liste<ZblObject*>* list) {
    return Sequence(list, "aseq", "aseq : all arguments must be scalars", false);
}

ZblObject* xaMseq(Liste<ZblObject*>* list) {
    return Sequence(list, "mseq", "mseq: all arguments must be scalars", true);
}

ZblObject* xaMean(Liste<ZblObject*>* list) {
    return Moment(list, "xaMean", false);
}

ZblObject* xaVar(Liste<ZblObject*>* list) {
    return Moment(list, "xaVar", true);
}

ZblObject* xaMedian(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaMedian", ArgWording::kWideOrdinal);
    if (!args.Count(1, 2)) return nullptr;
    ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    char flag = 0;
    if (args.count() == 2) {
        const ZblReal<double>* f = args.Numeric(1);
        if (f == nullptr) return nullptr;
        const double v = ScalarOf(*f);
        if (globalError.isSet) return nullptr;
        flag = (v < -0.001 || v > 0.001) ? 1 : 0;  // NaN leaves it clear
    }
    // Flag 1: x is the call's own copy, so reordering its columns reaches no
    // variable.
    auto r = std::make_unique<ZblReal<double>>(x->median(flag));
    return FinishNumeric(std::move(r), "median");
}

ZblObject* xaCov(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaCov", ArgWording::kWideOrdinal);
    if (!args.Count(1, 2)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    std::unique_ptr<ZblNumber<zbllong>> flags;
    if (args.count() == 2) {
        const ZblReal<double>* m = args.Numeric(1);
        if (m == nullptr) return nullptr;
        flags = WholeNumbers(*m);
        if (flags == nullptr) return nullptr;
    }
    auto r = std::make_unique<ZblReal<double>>(x->cov(flags.get()));
    return FinishNumeric(std::move(r), "cov");
}

}  // namespace zbl
