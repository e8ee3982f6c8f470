// Selection and sorting commands: index, sort, paf.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "handler.h"
#include "object.h"
#include "wholenumbers.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "xselect.h"
#include "xsort.h"
#include "membudget.h"
#include "zblerror.h"
#include "zblfun_sort.h"

namespace zbl {

namespace {

// The rows of src at the positions of sel (all of every other dimension).
template <class A>
std::unique_ptr<A> Rows(const A& src, const ZblSelection& sel) {
    auto r = std::make_unique<A>();
    r->selection(src, 1, &sel);
    return r;
}

}  // namespace

ZblObject* xaIndex(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaIndex");
    if (!args.Count(2)) return nullptr;
    const ZblReal<double>* x = NumericArg(list, 0, "xaIndex:  Error:  first argument");
    if (x == nullptr) return nullptr;
    const ZblReal<double>* i = args.Numeric(1);
    if (i == nullptr) return nullptr;
    if (!args.Require(IsMatrix(*i), kErrDimension, "second argument must be vector or matrix")) {
        return nullptr;
    }
    const zbllong n = x->dimension(0), r = i->dimension(0), c = i->dimension(1);
    // The smallest and largest entry of every column, NaN passed over.
    const ZblNumber<double> lo = i->minimum(0, nullptr), hi = i->maximum(0, nullptr);
    if (globalError.isSet) return nullptr;
    std::unique_ptr<ZblReal<double>> result;
    for (zbllong j = 0; j < c; ++j) {
        // Untruncated values: 0.5 and n + 0.5 are refused.
        if (!args.Require(!(lo[j] < 1) && !(hi[j] > n), kErrGeneral, "index values <0 or >n")) {
            return nullptr;
        }
        // The positions grow with the asking loop, which takes their pages'
        // first touch: a selection of r positions made first (0, 1, ...) ran
        // 0.65 s between two questions for 6*10^7.
        if (!args.Require(BlockFitsBudget(static_cast<std::uint64_t>(r) * sizeof(zbllong)),
                          kErrNoMemory, "index: no memory"))
            return nullptr;
        std::vector<zbllong> positions;
        positions.reserve(static_cast<std::size_t>(r));
        const double* column = i->getptr() + static_cast<std::int64_t>(r) * j;
        const bool made = BlocksHearingInterrupt(r, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k) {
                const zbllong v = TruncToLong(column[k]);
                positions.push_back(v == kCastInvalid ? -1 : v - 1);  // NaN: refused
            }
        });
        if (!made) return nullptr;
        const ZblSelection sel(std::move(positions));
        std::unique_ptr<ZblReal<double>> block = Rows(*x, sel);
        if (globalError.isSet) return nullptr;
        if (result == nullptr) {
            result = std::move(block);
        } else {
            result = std::make_unique<ZblReal<double>>(result->bind(*block, 1));
            if (globalError.isSet) return nullptr;
        }
    }
    return FinishNumeric(std::move(result), "index");
}

ZblObject* xaSort(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaSort");
    if (!args.Count(1, 2)) return nullptr;
    const NumberOrText x = NumericOrTextArg(list, 0, "xaSort: first argument (text or numeric)");
    if (!x) return nullptr;
    std::unique_ptr<ZblNumber<zbllong>> keys;
    if (args.count() == 2) {
        const ZblReal<double>* d = args.Numeric(1);
        if (d == nullptr) return nullptr;
        keys = WholeNumbers(*d);  // a NaN key becomes a column that does not exist
        if (keys == nullptr) return nullptr;
    } else {
        keys = NewArray<ZblNumber<zbllong>>(1);
        if (keys == nullptr) return nullptr;
        (*keys)[0] = 1;
    }
    if (x.number != nullptr) {
        auto r = std::make_unique<ZblReal<double>>(x.number->sortvec(*keys));
        return FinishNumeric(std::move(r), "sort");
    }
    auto r = std::make_unique<ZblChar>(x.text->sortvec(*keys));
    return FinishText(std::move(r), "sort");
}

ZblObject* paf(Liste<ZblObject*>* list) {
    CommandArgs args(list, "paf");
    if (!args.Count(2)) return nullptr;
    const NumberOrText x = NumericOrTextArg(list, 0, "paf: first argument (text or numeric)");
    if (!x) return nullptr;
    const ZblReal<double>* m = args.Numeric(1);
    if (m == nullptr) return nullptr;
    if (!args.Require(IsVector(*m), kErrDimension, "second arguments has to be vectors")) {
        return nullptr;
    }
    const zbllong rows = x.number != nullptr ? x.number->dimension(0) : x.text->dimension(0);
    if (!args.Require(rows == m->dimension(0) && m->hasdata(), kErrDimension,
                      "arguments must have equal length")) {
        return nullptr;
    }
    // The rows kept, which the selection takes over: a block of at most rows
    // positions.
    if (!BlockFitsBudget(static_cast<std::uint64_t>(rows) * sizeof(zbllong))) {
        globalError.Set(kErrNoMemory, "paf: no memory");
        return nullptr;
    }
    std::vector<zbllong> kept;
    kept.reserve(static_cast<std::size_t>(rows));
    const double* mp = m->getptr();
    if (!BlocksHearingInterrupt(rows, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t k = lo; k < hi; ++k)
                if (mp[k] != 0.0) kept.push_back(static_cast<zbllong>(k));  // NaN keeps its row
        }))
        return nullptr;
    if (!args.Require(!kept.empty(), kErrDimension, "selection vector always false")) {
        return nullptr;
    }
    // Taken over, not copied: a copy of 5*10^7 positions ran 0.5 s and more
    // between two questions.
    const ZblSelection sel(std::move(kept));
    // Every layer of text as of numbers: the rows are the same in each.
    if (x.number != nullptr) return FinishNumeric(Rows(*x.number, sel), "paf");
    return FinishText(Rows(*x.text, sel), "paf");
}

}  // namespace zbl
