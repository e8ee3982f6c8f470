/*
 * Checks the arguments of the Fourier and wavelet commands and hands the arrays to the transforms
 * of transformarray.h. The wavelet handlers follow one path: count and types, parameters to whole
 * numbers, output arrays from NewOut, the transform, then a named result. A transform that returns
 * false ends the handler with nullptr, and the output arrays free themselves. Ownership leaves the
 * smart pointers only in the final step.
 */
#include "zblfun_transform.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cast.h"
#include "fft.h"
#include "handler.h"
#include "object.h"
#include "transformarray.h"
#include "wholenumbers.h"
#include "xnumber.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

// fft and invfft: the handler's own shape tests, then the transform.
ZblObject* Fourier(Liste<ZblObject*>* args, const char* prefix, const char* result, bool inverse) {
    const std::string p(prefix);
    if (!CheckArgCount(args, 1, 1, (p + ": Must be 1").c_str())) return nullptr;
    const ZblReal<double>* x = NumericArg(args, 0, (p + ": first argument").c_str());
    if (x == nullptr) return nullptr;
    // The tests stop at the first failure, so one error is recorded, and the number of dimensions
    // is checked before the column count is read. An 8 x 2 matrix passes, 8 x 3 fails on its
    // columns and 6 x 2 on its rows.
    if (!Require(x->dimension() >= 2, kErrDimension,
                 (p + ": first argument must be a matrix or bigger").c_str()) ||
        !Require(x->dimension(1) == 2, kErrDimension,
                 (p + ": first argument must have two columns").c_str()) ||
        !Require(IsPowerOfTwo(x->dimension(0)), kErrDimension,
                 (p + ": number of rows must be power of 2").c_str())) {
        return nullptr;
    }
    std::unique_ptr<ZblReal<double>> r = inverse ? InvFftOf(*x) : FftOf(*x);
    return FinishNumeric(r.release(), result);
}

// The numeric arrays of all arguments, tested first to last; the first that
// is not numeric records 1011 "<prefix>: <i>. argument" (i counted from 0).
bool AllNumeric(Liste<ZblObject*>* args, const char* prefix,
                std::vector<const ZblReal<double>*>& out) {
    const int n = ArgCount(args);
    // The list is sized up front, so after a failure the entries from the bad argument on are
    // null; the callers return then without using them. The pointers are borrowed from the
    // arguments.
    out.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        const std::string msg = std::string(prefix) + ": " + std::to_string(i) + ". argument";
        out[static_cast<std::size_t>(i)] = NumericArg(args, i, msg.c_str());
        if (out[static_cast<std::size_t>(i)] == nullptr) return false;
    }
    return true;
}

// The count, then every argument numeric.
bool WaveletArgs(Liste<ZblObject*>* args, int count, const char* prefix, const char* countText,
                 std::vector<const ZblReal<double>*>& a) {
    // The count is tested first, so after success the handlers may index a from 0 to count - 1
    // without further tests.
    return CheckArgCount(args, count, count, countText) && AllNumeric(args, prefix, a);
}

// fwt2 and invfwt2.
ZblObject* TwoDimensional(Liste<ZblObject*>* args, const char* op, bool inverse) {
    const std::string p(op);
    if (!CheckArgCount(args, 4, 4, (p + ": args must be 4").c_str())) return nullptr;
    const ZblReal<double>* a[4] = {};
    // The order decides which error is reported when several arguments are bad: the third is
    // tested before the second. The message counts from 1, so i = 2 reports "in arg3".
    for (int i : {0, 2, 1, 3}) {
        const std::string msg = p + ": in arg" + std::to_string(i + 1) + " number matrix expected";
        a[i] = NumericArg(args, i, msg.c_str());
        if (a[i] == nullptr) return nullptr;
    }
    // The size is judged while the level is still a double, before DoubleToLong makes an integer
    // of it.
    if (!Require(!SizeTooLarge(std::trunc(ScalarOf(*a[1]))), kErrRange,
                 (p + ": " + kSizeTooLarge).c_str()))
        return nullptr;
    const zbllong level = DoubleToLong(ScalarOf(*a[1]));
    const zbllong t = DoubleToLong(ScalarOf(*a[3]));
    // Both conversions return plain numbers, so a failure in either shows only in globalError.
    if (globalError.isSet) return nullptr;
    // t is already truncated here, so -0.5 has become 0 and passes while -1 is refused.
    if (!Require(t >= 0, kErrValue, (p + ": arg4 must be >= 0").c_str())) return nullptr;
    auto r = NewOut();
    const bool ok =
        inverse ? InvFwt2Of(*a[0], *r, *a[2], level, t) : Fwt2Of(*a[0], *r, *a[2], level, t);
    if (!ok) return nullptr;
    return FinishNumeric(r.release(), op);
}

}  // namespace

// Errors carry the prefix "xaFFT", while the result is named after the command.
ZblObject* xaFFT(Liste<ZblObject*>* args) {
    return Fourier(args, "xaFFT", "fft", false);
}

ZblObject* xaInvFFT(Liste<ZblObject*>* args) {
    return Fourier(args, "xaInvFFT", "invfft", true);
}

ZblObject* xaFWT(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 3, "xaFWT", "xaFWT: Must be 3", a)) return nullptr;
    const auto l = WholeNumbers(*a[1]);
    auto fb = NewOut(), fa = NewOut();
    // The test of l comes first because *l may be read only when the conversion gave a value; the
    // handlers below rely on the same order.
    if (!l || !FwtOf(*a[0], *l, *a[2], *fb, *fa)) return nullptr;
    // The composite is built after the transform has succeeded, so a failure leaves no half-filled
    // object behind. The scaling table is added before the wavelet table, which fixes the order of
    // the parts.
    ZblObject* result = CompositeResult("fwt");
    AddPart(result, NumericResult(fb.release(), "fwtb"));
    AddPart(result, NumericResult(fa.release(), "fwta"));
    return FinishObject(result);
}

ZblObject* xaInvFWT(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 5, "xaInvFWT", "xaInvFWT: Must be 5", a)) return nullptr;
    // The script passes a, b, n, l, h, so the two whole-number parameters are a[2] and a[3]. Both
    // are converted before either is tested.
    const auto n = WholeNumbers(*a[2]), l = WholeNumbers(*a[3]);
    auto r = NewOut();
    // InvFwtOf takes its output first, unlike FwtOf, where the outputs come last.
    if (!n || !l || !InvFwtOf(*r, *a[0], *a[1], *n, *l, *a[4])) return nullptr;
    return FinishNumeric(r.release(), "invfwt");
}

ZblObject* xaFWTin(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 3, "xaFWTin", "xaFWTin: Must be 3", a)) return nullptr;
    const auto depth = WholeNumbers(*a[1]);
    auto r = NewOut();
    if (!depth || !FwtinOf(*a[0], *depth, *a[2], *r)) return nullptr;
    return FinishNumeric(r.release(), "fwtin");
}

ZblObject* xaInvFWTin(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 3, "xaInvFWTin", "xaInvFWTin: Must be 3", a)) return nullptr;
    const auto depth = WholeNumbers(*a[1]);
    auto r = NewOut();
    if (!depth || !InvFwtinOf(*a[0], *depth, *a[2], *r)) return nullptr;
    return FinishNumeric(r.release(), "invfwtin");
}

ZblObject* xaFWTinShift(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 2, "xaFWTinShift", "xaFWTinShift: Must be 2", a)) return nullptr;
    // Depth and shift arrive together in one array, hence two arguments instead of three;
    // FwtinShiftOf gets the converted array whole.
    const auto param = WholeNumbers(*a[1]);
    auto r = NewOut();
    if (!param || !FwtinShiftOf(*a[0], *param, *r)) return nullptr;
    return FinishNumeric(r.release(), "fwtinshift");
}

ZblObject* xaFwt2(Liste<ZblObject*>* args) {
    return TwoDimensional(args, "fwt2", false);
}

ZblObject* xaInvfwt2(Liste<ZblObject*>* args) {
    return TwoDimensional(args, "invfwt2", true);
}

ZblObject* xaDwt(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 3, "dwt", "dwt: Must be 3", a)) return nullptr;
    // The size test looks at the doubles, so it has to run before WholeNumbers converts them.
    if (!Require(!AnySizeTooLarge(*a[1]), kErrRange, "dwt: size too large")) return nullptr;
    const auto l = WholeNumbers(*a[1]);
    auto r = NewOut();
    if (!l || !DwtOf(*a[0], *l, *a[2], *r)) return nullptr;
    return FinishNumeric(r.release(), "d");
}

ZblObject* xaInvDwt(Liste<ZblObject*>* args) {
    std::vector<const ZblReal<double>*> a;
    if (!WaveletArgs(args, 3, "invdwt", "invdwt: Must be 3", a)) return nullptr;
    // The level's shape is wrong before any of its values is too large.
    if (!Require(a[1]->dimension(0) == 1 && a[1]->dimension(1) == 1, kErrNotConformable,
                 "invdwt : l has to a scalar") ||
        !Require(!AnySizeTooLarge(*a[1]), kErrRange, "invdwt: size too large"))
        return nullptr;
    // The tests above require one row and one column but do not look at further dimensions, so
    // InvDwtOf gets the whole converted array, not a single number.
    const auto l = WholeNumbers(*a[1]);
    auto r = NewOut();
    if (!l || !InvDwtOf(*a[0], *r, *l, *a[2])) return nullptr;
    return FinishNumeric(r.release(), "invdwt");
}

}  // namespace zbl
