// Nearest-neighbour, binning and convolution commands: mknn, knn, bindata,
// conv, grid.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "handler.h"
#include "object.h"
#include "wholenumbers.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "xstop.h"
#include "zblerror.h"
#include "zblfun_sort.h"

namespace zbl {

namespace {

// The n x 1 running means of knn over x[0..n-1] with windows of w = 2k + 1.
// The sum of the finite values runs as S = (entering - leaving) + S, a
// non-finite value counting as 0 there; the non-finite values are counted
// per window instead, so that one of them makes only the windows that hold
// it NaN or infinite (as a direct sum of the window would), not every later
// window. stop is asked every 64 K windows; stopped when it said stop.
KernelStatus RunningMeans(const double* x, zbllong n, zbllong k, double* r, StopTest stop) {
    // k is widened before the doubling, so w is formed in 64 bits. The caller must ensure k >= 0
    // and w <= n, which keeps the indexes below inside x and r.
    const std::int64_t w = 2 * std::int64_t{k} + 1;
    double s = 0.0;
    zbllong nan = 0, pos = 0, neg = 0;
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    // The argument by is 1 for a value that enters the window and -1 for one that leaves, so the
    // three counts describe the current window. A finite value changes none of them.
    const auto count = [&](double v, int by) {
        if (std::isnan(v)) {
            nan += by;
        } else if (v > 0 && std::isinf(v)) {
            pos += by;
        } else if (std::isinf(v)) {
            neg += by;
        }
    };
    const auto mean = [&]() -> double {
        // The order of the tests matters: a NaN, or infinities of both signs, must give NaN before
        // a single sign is considered. A window {1, Inf, 2} gives Inf, while {Inf, -Inf, 3} gives
        // NaN.
        if (nan > 0 || (pos > 0 && neg > 0)) return std::numeric_limits<double>::quiet_NaN();
        if (pos > 0) return std::numeric_limits<double>::infinity();
        if (neg > 0) return -std::numeric_limits<double>::infinity();
        return s / static_cast<double>(w);
    };
    // Loads the first full window, x[0] to x[2k], which is centred on row k.
    for (std::int64_t j = 0; j < w; ++j) {
        if (j % kStopBlock == 0 && stop()) return kStopped;
        s = s + finite(x[j]);
        count(x[j], 1);
    }
    // i is the centre of the window now held in s and the counts; its mean is stored before the
    // window moves on. With x = 1, 2, 3, 4, 8 and k = 1, s starts at 6, so r[1] = 2; s becomes (4
    // - 1) + 6 = 9 and r[2] = 3; then (8 - 2) + 9 = 15 is left for the last window.
    for (std::int64_t i = k; i + k + 1 < n; ++i) {
        if ((i - k) % kStopBlock == 0 && stop()) return kStopped;
        r[i] = mean();
        s = (finite(x[i + k + 1]) - finite(x[i - k])) + s;
        count(x[i + k + 1], 1);
        count(x[i - k], -1);
    }
    // The last full window has no value entering after it, so it is finished outside the loop: 15
    // / 3 = 5 in the example. When w equals n, the loop does not run and this is the only mean
    // computed.
    r[n - k - 1] = mean();
    // The k rows at each end have no full window and take the nearest full mean, so the example
    // ends as 2, 2, 3, 5, 5. With k = 0 there are no such rows.
    for (zbllong j = 0; j < k; ++j) {
        r[j] = r[k];
        r[n - 1 - j] = r[n - k - 1];
    }
    return kFinished;
}

}  // namespace

ZblObject* xaMKnn(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaMKnn");
    if (!args.Count(2, 3)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* kk = args.Numeric(1);
    if (kk == nullptr) return nullptr;
    if (!args.Require(IsScalar(*kk), kErrDimension, "second argument is not scalar"))
        return nullptr;
    const zbllong k = TruncToLong(ScalarOf(*kk));
    // Without a third argument, x itself is passed to mknn as the second set of points.
    const ZblReal<double>* xest = x;
    if (args.count() == 3) {
        xest = args.Numeric(2);
        if (xest == nullptr) return nullptr;
    }
    // The search can deliver only 1 to rows(x) neighbours.
    if (!args.Require(k >= 1 && k <= x->dimension(0), kErrValue, "k out of range")) return nullptr;
    const ZblNumber<zbllong> rows = x->mknn(k, *xest);
    // A failure inside mknn shows in globalError and not in the return value, so rows is used only
    // after this test.
    if (globalError.isSet) return nullptr;
    return FinishNumeric(NumbersOf(rows), "mknn");
}

ZblObject* knn(Liste<ZblObject*>* list) {
    CommandArgs args(list, "knn");
    if (!args.Count(2)) return nullptr;
    // RealOf stands here in place of args.Numeric so that a wrong type and a second column are
    // refused by the same test and message.
    const ZblReal<double>* x = RealOf(args[0]);
    if (!args.Require(x != nullptr && x->dimension(1) == 1, kErrNotNumeric,
                      "first argument must be a vector")) {
        return nullptr;
    }
    const ZblReal<double>* kk = args.Numeric(1);
    if (kk == nullptr) return nullptr;
    const zbllong n = x->dimension(0);
    const zbllong k = TruncToLong(ScalarOf(*kk));
    // 2k < n means that a window of 2k + 1 rows fits: with n = 5, k = 2 passes and its window is
    // the whole column, while k = 3 is refused. An empty column fails even with k = 0, as 0 < 0 is
    // false.
    if (!args.Require(k >= 0 && 2 * std::int64_t{k} < n, kErrDimension,
                      "n < 2*k  value of k to large")) {
        return nullptr;
    }
    auto r = std::make_unique<ZblReal<double>>(n);
    if (!r->hasdata()) return nullptr;
    // A stopped run leaves r incomplete; returning here lets the unique_ptr free it, and no part
    // of it reaches the script.
    if (RunningMeans(x->getptr(), n, k, r->getptr(), InterruptStop()).stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    return FinishNumeric(std::move(r), "knn");
}

ZblObject* xaBinData(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaBinData");
    if (!args.Count(3, 4)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const zbllong p = x->dimension(1);
    const ZblReal<double>* delta = args.Numeric(1);
    if (delta == nullptr) return nullptr;
    if (!args.Require(delta->dimension(0) == p, kErrDimension,
                      "second argument: wrong number of rows")) {
        return nullptr;
    }
    const ZblReal<double>* origin = args.Numeric(2);
    if (origin == nullptr) return nullptr;
    if (!args.Require(origin->dimension(0) == p, kErrDimension,
                      "third argument: wrong number of rows")) {
        return nullptr;
    }
    // With three arguments y stays null and bindata receives that null; the result has a "yb" part
    // in both cases.
    const ZblReal<double>* y = nullptr;
    if (args.count() == 4) {
        y = args.Numeric(3);
        if (y == nullptr) return nullptr;
        if (!args.Require(y->dimension(0) == x->dimension(0), kErrDimension,
                          "fourth argument: wrong number of rows")) {
            return nullptr;
        }
    }
    ZblNumber<zbllong> xb;
    auto yb = std::make_unique<ZblReal<double>>();
    x->bindata(*delta, *origin, y, &xb, yb.get());
    if (globalError.isSet) return nullptr;
    ObjectPtr result = NewComposite("bindata");
    AddPart(*result, NumericResult(NumbersOf(xb), "xb"));
    AddPart(*result, NumericResult(std::move(yb), "yb"));
    return FinishObject(std::move(result));
}

ZblObject* xaConv(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaConv");
    if (!args.Count(4, 5)) return nullptr;
    // Holds the first four arguments in script order. conv runs on in[1], with in[0] and in[2]
    // converted to whole numbers and in[3] passed as it is.
    const ZblReal<double>* in[4];
    for (int i = 0; i < 4; ++i) {
        in[i] = RealOf(args[i]);
        if (!args.Require(in[i] != nullptr, kErrNotNumeric, std::to_string(i) + ". argument")) {
            return nullptr;
        }
    }
    // conv takes this setting as a one-element array by pointer; it holds 0 unless a fifth
    // argument is given.
    ZblNumber<zbllong> sym(1);
    if (!sym.hasdata()) return nullptr;
    sym[0] = 0;
    if (args.count() == 5) {
        const ZblReal<double>* s = args.Numeric(4);
        if (s == nullptr) return nullptr;
        sym[0] = RoundedScalarOf(*s);
        if (globalError.isSet) return nullptr;
    }
    const std::unique_ptr<ZblNumber<zbllong>> x = WholeNumbers(*in[0]);
    const std::unique_ptr<ZblNumber<zbllong>> wx = WholeNumbers(*in[2]);
    // A null pointer means that a conversion failed, so both are tested before either is
    // dereferenced.
    if (x == nullptr || wx == nullptr) return nullptr;
    ZblNumber<zbllong> xc, flags;
    auto yc = std::make_unique<ZblReal<double>>();
    in[1]->conv(*x, *wx, *in[3], &sym, &xc, yc.get(), &flags);
    if (globalError.isSet) return nullptr;
    ObjectPtr result = NewComposite("conv");
    AddPart(*result, NumericResult(NumbersOf(xc), "xc"));
    AddPart(*result, NumericResult(std::move(yc), "yc"));
    AddPart(*result, NumericResult(NumbersOf(flags), "or"));
    return FinishObject(std::move(result));
}

ZblObject* xaGrid(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaGrid", ArgWording::kWideOrdinal);
    if (!args.Count(3)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* h = args.Numeric(1);
    if (h == nullptr) return nullptr;
    const ZblReal<double>* n = args.Numeric(2);
    if (n == nullptr) return nullptr;
    // The sizes are tested while they are still doubles, before WholeNumbers turns them into
    // zbllong counts.
    if (!Require(!AnySizeTooLarge(*n), kErrRange, "grid : size too large")) return nullptr;
    const std::unique_ptr<ZblNumber<zbllong>> counts = WholeNumbers(*n);
    if (counts == nullptr) return nullptr;
    auto r = std::make_unique<ZblReal<double>>(x->grid(*h, *counts));
    return FinishNumeric(std::move(r), "grid");
}

}  // namespace zbl
