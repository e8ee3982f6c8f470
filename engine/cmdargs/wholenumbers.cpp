#include "wholenumbers.h"

#include "cast.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

// A new array of shape whose block (when the shape has elements) is filled
// by cast from src; null after recording error 1.
template <class To, class Result, class From>
std::unique_ptr<Result> Converted(const ZblArray<From>& src) {
    auto r = std::make_unique<Result>();
    r->setdim(src.shape());
    if (!src.hasdata()) return r;
    const std::int64_t n = src.shape().total64();
    To* block = TryNewBlock<To>(n);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, "no memory for a converted array");
        return nullptr;
    }
    const From* from = src.getptr();
    if (!BlocksHearingInterrupt(n, [from, block](std::int64_t lo, std::int64_t hi) {
            cast(from + lo, block + lo, hi - lo);
        })) {
        delete[] block;
        return nullptr;
    }
    r->setptr(block);
    return r;
}

}  // namespace

std::unique_ptr<ZblNumber<zbllong>> WholeNumbers(const ZblArray<double>& a) {
    return Converted<zbllong, ZblNumber<zbllong>>(a);
}

std::unique_ptr<ZblReal<double>> NumbersOf(const ZblArray<zbllong>& a) {
    return Converted<double, ZblReal<double>>(a);
}

}  // namespace zbl
