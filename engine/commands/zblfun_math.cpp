/*
 * Turns a numeric script argument into a new array by running a double-to-double function over its
 * elements. The handlers matabs to mattanh differ just in a command name and a function; the
 * template Elementwise checks the argument, allocates, loops and names the result. A null return
 * means that a check or the allocation failed or that the stop test ended the work, and a
 * half-filled block never leaves the loop. xaAtan2 stands apart: it takes two arrays and leaves
 * the pairing of their elements to Atan2Of.
 */
#include "zblfun_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "distarray.h"
#include "handler.h"
#include "special.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "xreal.h"
#include "z4math.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

// An array of the one numeric argument's shape holding f of every element.
// The result's block is written piece by piece, a question to the stop test
// before each piece of 64 K elements (a few hundred a second), so that its
// first touch falls between the questions too.
template <class F>
ZblObject* Elementwise(Liste<ZblObject*>* list, const char* name, F f) {
    CommandArgs args(list, name);
    if (!args.Count(1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    // Without data there is no block to read, so the result is a plain copy of the argument and f
    // is not called.
    if (!x->hasdata()) return FinishNumeric(std::make_unique<ZblReal<double>>(*x), name);
    const std::int64_t n = x->size();
    std::unique_ptr<double[]> block(TryNewBlock<double>(n));
    // A failed allocation shows up as a null block, which must be tested before the loop writes
    // through out.
    if (block == nullptr) {
        globalError.Set(kErrNoMemory, (std::string(name) + ": no memory for the result").c_str());
        return nullptr;
    }
    const double* in = x->getptr();
    double* out = block.get();
    const StopTest stop = InterruptStop();
    // With kStopBlock at 65536, an array of 150000 elements takes three pieces, starting at 0,
    // 65536 and 131072; std::min cuts the last one off at 150000.
    for (std::int64_t lo = 0; lo < n; lo += kStopBlock) {
        // Leaving here drops the partly written block through its unique_ptr, so the script gets
        // no half-computed array.
        if (stop()) {
            RecordInterrupt();
            return nullptr;
        }
        const std::int64_t hi = std::min(n, lo + kStopBlock);
        for (std::int64_t i = lo; i < hi; ++i) out[i] = f(in[i]);
    }
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(x->shape());
    // release() ends the unique_ptr's ownership, so from here the block belongs to r, whose shape
    // was set to the same n elements.
    r->setptr(block.release());
    return FinishNumeric(std::move(r), name);
}

// The test catches negative values before std::sqrt sees them. A NaN and -0.0 both compare false
// and go on to std::sqrt, which returns them unchanged.
double SqrtOrNaN(double x) {
    return x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(x);
}

}  // namespace

// clang-format off
ZblObject* matabs(Liste<ZblObject*>* a)    { return Elementwise(a, "abs", [](double x) { return std::fabs(x); }); }
ZblObject* matacos(Liste<ZblObject*>* a)   { return Elementwise(a, "acos", Acos); }
ZblObject* matacosh(Liste<ZblObject*>* a)  { return Elementwise(a, "acosh", Acosh); }
ZblObject* matasin(Liste<ZblObject*>* a)   { return Elementwise(a, "asin", z4asin); }
ZblObject* matasinh(Liste<ZblObject*>* a)  { return Elementwise(a, "asinh", Asinh); }
// std::atan is overloaded, so its bare name could not be deduced as F; the lambda picks the double
// version. The other lambdas in this table do the same for their functions.
ZblObject* matatan(Liste<ZblObject*>* a)   { return Elementwise(a, "atan", [](double x) { return std::atan(x); }); }
ZblObject* matatanh(Liste<ZblObject*>* a)  { return Elementwise(a, "atanh", Atanh); }
ZblObject* matceil(Liste<ZblObject*>* a)   { return Elementwise(a, "ceil", [](double x) { return std::ceil(x); }); }
ZblObject* matcos(Liste<ZblObject*>* a)    { return Elementwise(a, "cos", [](double x) { return std::cos(x); }); }
ZblObject* matcosh(Liste<ZblObject*>* a)   { return Elementwise(a, "cosh", z4cosh); }
ZblObject* materf(Liste<ZblObject*>* a)    { return Elementwise(a, "erf", Erf); }
ZblObject* materfc(Liste<ZblObject*>* a)   { return Elementwise(a, "erfc", Erfc); }
ZblObject* matexp(Liste<ZblObject*>* a)    { return Elementwise(a, "exp", z4exp); }
ZblObject* matexpm1(Liste<ZblObject*>* a)  { return Elementwise(a, "expm1", z4expm1); }
ZblObject* matfloor(Liste<ZblObject*>* a)  { return Elementwise(a, "floor", [](double x) { return std::floor(x); }); }
ZblObject* matlgamma(Liste<ZblObject*>* a) { return Elementwise(a, "lgamma", LogGammaPositive); }
ZblObject* matlog(Liste<ZblObject*>* a)    { return Elementwise(a, "log", z4log); }
ZblObject* matlog10(Liste<ZblObject*>* a)  { return Elementwise(a, "log10", z4log10); }
ZblObject* matlog1p(Liste<ZblObject*>* a)  { return Elementwise(a, "log1p", Log1p); }
ZblObject* matrint(Liste<ZblObject*>* a)   { return Elementwise(a, "rint", RoundHalfUp); }
ZblObject* matsin(Liste<ZblObject*>* a)    { return Elementwise(a, "sin", [](double x) { return std::sin(x); }); }
ZblObject* matsinh(Liste<ZblObject*>* a)   { return Elementwise(a, "sinh", [](double x) { return std::sinh(x); }); }
ZblObject* matsqrt(Liste<ZblObject*>* a)   { return Elementwise(a, "sqrt", SqrtOrNaN); }
ZblObject* mattan(Liste<ZblObject*>* a)    { return Elementwise(a, "tan", [](double x) { return std::tan(x); }); }
ZblObject* mattanh(Liste<ZblObject*>* a)   { return Elementwise(a, "tanh", z4tanh); }
// clang-format on

ZblObject* xaAtan2(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaAtan2");
    if (!args.Count(2)) return nullptr;
    // The arguments are tested in order, so if both have the wrong kind, the message speaks of the
    // first.
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* y = args.Numeric(1);
    if (y == nullptr) return nullptr;
    return FinishNumeric(Atan2Of(*x, *y), "atan2");
}

}  // namespace zbl
