// Arithmetic and geometric sequences and random numbers of double arrays
// (ZblReal<double>::aseq, mseq, random, randomize). The generators are those
// of engine/numerics/random.h, over the engine's one state (enginerandom.h).
#include <cmath>
#include <cstdint>

#include "enginerandom.h"
#include "random.h"
#include "reduceframe.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xnan.h"
#include "xreal.h"
#include "zblcatalog.h"

namespace zbl {

using reduce_detail::FailedResult;

namespace {

double FirstElement(const ZblArray<double>* a) {
    return a != nullptr && a->hasdata() ? a->getptr()[0] : std::nan("");
}

// An n x 1 column from fill(block, lo, hi) over blocks of elements, the
// interrupt asked between them: the fresh block is first touched here, which
// takes seconds for a few hundred million elements. The one-element failure
// result when n < 1, the block is refused, or the interrupt stopped the fill.
template <class Fill>
ZblReal<double> Column(zbllong n, const char* positive, const char* memory, Fill fill) {
    if (n < 1) {
        globalError.Set(kErrValue, positive);
        return ZblReal<double>(FailedResult<double>());
    }
    double* block = TryNewBlock<double>(n);
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, memory);
        return ZblReal<double>(FailedResult<double>());
    }
    if (!BlocksHearingInterrupt(n,
                                [&](std::int64_t lo, std::int64_t hi) { fill(block, lo, hi); })) {
        delete[] block;
        return ZblReal<double>(FailedResult<double>());
    }
    ZblReal<double> r;
    r.setdim(ZblIndex(n));
    r.setptr(block);
    return r;
}

}  // namespace

template <class T>
ZblReal<T> ZblReal<T>::aseq(zbllong n, const ZblReal* step) const {
    const double start = FirstElement(this), d = FirstElement(step);
    return Column(n, "aseq : n has to be a positive integer", "aseq : no memory for the result",
                  [start, d](double* r, std::int64_t lo, std::int64_t hi) {
                      if (lo == 0) r[lo++] = start;
                      // Each element from its index, so no rounding accumulates.
                      for (std::int64_t i = lo; i < hi; ++i)
                          r[i] = static_cast<double>(i) * d + start;
                  });
}

template <class T>
ZblReal<T> ZblReal<T>::mseq(zbllong n, const ZblReal* factor) const {
    const double start = FirstElement(this), f = FirstElement(factor);
    return Column(n, "mseq : n has to be a positive integer", "mseq : no memory for the result",
                  [start, f](double* r, std::int64_t lo, std::int64_t hi) {
                      if (lo == 0) r[lo++] = start;
                      double v = r[lo - 1];
                      for (std::int64_t i = lo; i < hi; ++i) r[i] = v = v * f;
                  });
}

template <class T>
ZblReal<T>& ZblReal<T>::random(int kind) {
    if (!IsRandomKind(kind)) {
        globalError.Set(kErrParameter, "random : unknown kind");
        return *this;
    }
    if (this->hasdata())
        FillRandom(EngineRandom(), kind, this->getptr(), this->shape().total64(), GetZero());
    return *this;
}

template <class T>
ZblReal<T>& ZblReal<T>::randomize(int kind, double seed) {
    if (!SeedRandom(EngineRandom(), kind, seed))
        globalError.Set(kErrValue, "randomize : seed must be finite");
    return *this;
}

template ZblReal<double> ZblReal<double>::aseq(zbllong, const ZblReal<double>*) const;
template ZblReal<double> ZblReal<double>::mseq(zbllong, const ZblReal<double>*) const;
template ZblReal<double>& ZblReal<double>::random(int);
template ZblReal<double>& ZblReal<double>::randomize(int, double);

}  // namespace zbl
