/*
 * Runs numerical searches and an integration over procedures written in the script. The handlers
 * testNelmin, testBFGS and testSimpson follow one plan: check the arguments, let CallText turn a
 * procedure name into statement text, allocate, then open an ExecutionContext and give the kernel
 * a ProcedureCall to evaluate points with. Errors from script code travel back as a false answer
 * from ProcedureCall, a kernel status and an entry in globalError. The two minimisers share
 * StatusOk and MinimumResult, and their checks come before the first evaluation because script
 * code may have effects that cannot be undone.
 */
#include "zblfun_optim.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cast.h"
#include "handler.h"
#include "nelmin4.h"
#include "object.h"
#include "xblock.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblexec.h"

namespace zbl {

namespace {

// These defaults serve both minimisers. kDefaultStep is the step of testNelmin and the gamma of
// testBFGS.
constexpr zbllong kDefaultMaxiter = 50;
constexpr double kDefaultEps = 0.001;
constexpr double kDefaultStep = 1.0;

// One procedure of the script as a function of n coordinates: the point is
// written into the context's object argument, the call text run, and the
// first `width` elements of the object result read back. A missing or short
// result records code with "Null pointer error"; a failed evaluation, or an
// error already pending, answers false so that the routine stops.
class ProcedureCall {
  public:
    // The context is kept by reference and the two object names as bare pointers, so they must
    // outlive this object. The handlers create the context just before it in the same block and
    // pass string literals as names.
    ProcedureCall(const ExecutionContext& ctx, std::string text, const char* argument,
                  const char* result, std::int64_t n, zbllong code)
        : ctx_(ctx),
          text_(std::move(text)),
          argument_(argument),
          result_(result),
          n_(n),
          code_(code) {}

    // Evaluates one point: x must hold n_ values and out must have room for width values. out is
    // written just before the true answer, so after false its content must not be used.
    bool operator()(const double* x, double* out, std::int64_t width) const {
        // An error left by an earlier evaluation stops the next one before any script code runs.
        if (globalError.isSet) return false;
        // Looked up at each call instead of being kept, since the procedure may have deleted,
        // replaced or resized the object in the meantime.
        ZblReal<double>* arg = GetZblObject(argument_, ctx_.handle());
        if (arg == nullptr || !arg->hasdata() || arg->size() != n_) {
            ZblReal<double> fresh(static_cast<zbllong>(n_));
            GenerateZblObject(argument_, &fresh, ctx_.handle(), 1);
            // fresh is a local that ends with this block, so the pointer has to come from the
            // context and not from fresh.
            arg = GetZblObject(argument_, ctx_.handle());
            // A point the budget refused (error 1 recorded) stops the routine.
            if (arg == nullptr || !arg->hasdata() || arg->size() != n_) return false;
        }
        double* p = arg->getptr();
        for (std::int64_t i = 0; i < n_; ++i) p[i] = x[i];
        zbllong sequence = 0;
        // Both signs of failure are needed: the return value of Execute, and an error recorded in
        // globalError while it reported 0.
        if (Execute(text_.c_str(), ctx_.handle(), sequence) != 0 || globalError.isSet) return false;
        const ZblReal<double>* r = GetZblObject(result_, ctx_.handle());
        if (r == nullptr || !r->hasdata()) {
            globalError.Set(code_, "Null pointer error");
            return false;
        }
        // This case records kErrRange with "Access refused" and not code_. A longer result is
        // accepted: with width 1, a result of five elements gives its first.
        if (r->size() < width) {
            globalError.Set(kErrRange, "Access refused");
            return false;
        }
        for (std::int64_t i = 0; i < width; ++i) out[i] = r->getptr()[i];
        return true;
    }

  private:
    const ExecutionContext& ctx_;
    std::string text_;
    const char* argument_;
    const char* result_;
    std::int64_t n_;
    zbllong code_;
};

// The call text for a procedure name given by the script, or nullopt after
// recording 1006: only a plain identifier of a procedure or a built-in
// command is placed into statement text.
std::optional<std::string> CallText(const char* result, const char* name, const char* argument,
                                    const std::string& message) {
    // The caller supplies the whole message, since the position of the procedure argument differs
    // between commands.
    std::optional<std::string> text = ProcedureCallText(result, name, argument);
    if (!text) globalError.Set(kErrNoTavel, message.c_str());
    return text;
}

// The three parts of a minimiser's result.
ZblObject* MinimumResult(const char* name, std::unique_ptr<ZblReal<double>> minimum,
                         std::int32_t iterations, zbllong limit) {
    // An error that is still pending must not be covered by a result, even if the kernel reported
    // success.
    if (globalError.isSet) return nullptr;
    auto iter = NewArray<ZblReal<double>>(1);
    if (iter == nullptr) return nullptr;
    (*iter)[0] = iterations;
    auto converged = NewArray<ZblReal<double>>(1);
    if (converged == nullptr) return nullptr;
    (*converged)[0] = iterations < limit ? 1.0 : 0.0;
    ObjectPtr result = NewComposite(name);
    AddPart(*result, NumericResult(std::move(minimum), "minimum"));
    AddPart(*result, NumericResult(std::move(iter), "iter"));
    AddPart(*result, NumericResult(std::move(converged), "converged"));
    return FinishObject(std::move(result));
}

// Element 0 of an optional numeric argument, or the default.
bool OptionalValue(CommandArgs& args, int i, const char* kindMessage, double fallback,
                   double& value) {
    // Set first, so that an argument left out simply keeps the default.
    value = fallback;
    if (!args.has(i)) return true;
    const ZblReal<double>* a = RealOf(args[i]);
    if (!Require(a != nullptr, kErrNotNumeric, kindMessage)) return false;
    value = ScalarOf(*a);
    // ScalarOf has no error return of its own; an argument without elements shows up in
    // globalError, which is why it is asked here.
    return !globalError.isSet;
}

// Records the kernel's status as the routine's error; true for kOk.
bool StatusOk(MinStatus status, zbllong code, const char* eps, const char* maxiter,
              const char* step) {
    // The three texts come from the caller because the two minimisers number their arguments
    // differently. Each status except kOk leaves an error recorded and answers false.
    switch (status) {
        case MinStatus::kOk:
            return true;
        case MinStatus::kBadEps:
            globalError.Set(code, eps);
            break;
        case MinStatus::kBadMaxiter:
            globalError.Set(code, maxiter);
            break;
        case MinStatus::kBadStep:
            globalError.Set(code, step);
            break;
        case MinStatus::kNaNGradient:
            globalError.Set(code, "gradient (3. argument) is NaN: no convergence");
            break;
        case MinStatus::kNoPoints:
            globalError.Set(code, "x0 (1. argument) has no elements");
            break;
        case MinStatus::kEvalFailed:
            // The evaluation recorded its own error (or found one pending).
            if (!globalError.isSet) globalError.Set(code, "Null pointer error");
            break;
    }
    return false;
}

}  // namespace

ZblObject* testNelmin(Liste<ZblObject*>* list) {
    CommandArgs args(list, "Nelmin", ArgWording::kBare);
    if (!args.Count(2, 5, "Must be 3, 4 or 5")) return nullptr;
    const ZblReal<double>* x0 = args.Numeric(0);
    if (x0 == nullptr) return nullptr;
    const ZblChar* name = args.Text(1);
    if (name == nullptr) return nullptr;
    double maxiterValue, eps, step;
    if (!OptionalValue(args, 2, "Nelmin:", kDefaultMaxiter, maxiterValue) ||
        !OptionalValue(args, 3, "Nelmin:", kDefaultEps, eps) ||
        !OptionalValue(args, 4, "testNelmin:", kDefaultStep, step)) {
        return nullptr;
    }
    const zbllong limit = TruncToLong(maxiterValue);  // NaN: the smallest integer, refused
    // maxiter goes to the kernel and is read afterwards as the number of iterations done; limit
    // keeps the number asked for, and MinimumResult compares the two.
    std::int32_t maxiter = limit;

    // The routine's own checks, in its order, before anything runs.
    const char* epsText = "eps (4. argument) must be >= 0";
    const char* maxiterText = "maxiter (3. argument) must be >= 1";
    const char* stepText = "step (5. argument) must be > 0";
    // The conditions are written so that NaN fails them: a comparison with NaN is false, so a NaN
    // for eps or step is refused.
    if (!Require(eps >= 0.0, kErrNelmin, epsText) ||
        !Require(maxiter >= 1, kErrNelmin, maxiterText) ||
        !Require(step > 0.0, kErrNelmin, stepText)) {
        return nullptr;
    }
    // Each of the p columns of x0 is a starting point with n coordinates.
    const std::int64_t n = x0->dimension(0), p = x0->dimension(1);
    if (!Require(x0->hasdata(), kErrNelmin, "x0 (1. argument) has no elements") ||
        !Require(n * (n + 1) * p <= kMaxElements, kErrNelmin, "x0 (1. argument) too large")) {
        return nullptr;
    }
    // Here the point is written into "yy" and the value read from "x"; testBFGS uses "x" for the
    // point and "y" for the value. The ProcedureCall below must get the same two names as this
    // text.
    const std::optional<std::string> text =
        CallText("x", TextValueOf(*name), "yy", "Nelmin: function (2. argument) is no procedure");
    if (!text) return nullptr;

    // One column for each starting point, in the same shape as x0.
    auto minimum = NewArray<ZblReal<double>>(static_cast<zbllong>(n), static_cast<zbllong>(p));
    if (minimum == nullptr) return nullptr;
    // The simplices (n + 1 vertices of n coordinates for each start) are the
    // largest block of the call: taken through the budget before any call.
    const std::unique_ptr<double[]> work =
        NewWorkBlock<double>(NelderMeadWorkDoubles(n, p), "nelmin: no memory");
    if (work == nullptr) return nullptr;
    const std::unique_ptr<std::int64_t[]> indices =
        NewWorkBlock<std::int64_t>(NelderMeadWorkIndices(p), "nelmin: no memory");
    if (indices == nullptr) return nullptr;
    MinStatus status;
    {
        // The context ends with this block, before the result is built. minimum, work and status
        // are declared outside it because they are needed beyond it or filled within it.
        ExecutionContext ctx;
        const ProcedureCall f(ctx, *text, "yy", "x", n, kErrNelmin);
        status = NelderMead(
            x0->getptr(), n, p, eps, step, maxiter,
            [&f](const double* x, double* v) { return f(x, v, 1); }, work.get(), indices.get(),
            minimum->getptr());
    }
    // Must come before MinimumResult: after a failed search, the contents of minimum are not a
    // result.
    if (!StatusOk(status, kErrNelmin, epsText, maxiterText, stepText)) return nullptr;
    return MinimumResult("nelmin", std::move(minimum), maxiter, limit);
}

ZblObject* testBFGS(Liste<ZblObject*>* list) {
    CommandArgs args(list, "BFGS", ArgWording::kBare);
    if (!args.Count(3, 6, "Must be 4, 5 or 6")) return nullptr;
    const ZblReal<double>* x0 = args.Numeric(0);
    if (x0 == nullptr) return nullptr;
    const ZblChar* fname = args.Text(1);
    if (fname == nullptr) return nullptr;
    const ZblChar* gname = args.Text(2);
    if (gname == nullptr) return nullptr;
    double maxiterValue, eps, gamma;
    if (!OptionalValue(args, 3, "BFGS:", kDefaultMaxiter, maxiterValue) ||
        !OptionalValue(args, 4, "BFGS:", kDefaultEps, eps) ||
        !OptionalValue(args, 5, "BFGS:", kDefaultStep, gamma)) {
        return nullptr;
    }
    // As in testNelmin, limit keeps the requested number while maxiter is given to the kernel.
    const zbllong limit = TruncToLong(maxiterValue);
    std::int32_t maxiter = limit;

    const char* epsText = "eps (5. argument) must be >= 0";
    const char* maxiterText = "maxiter (4. argument) must be >= 1";
    const char* gammaText = "gamma (6. argument)  must be > 0";
    // Checked in this order, so the first broken rule gives the message. A single start is
    // accepted here, so x0 must have one column, unlike in testNelmin.
    if (!Require(eps >= 0.0, kErrNelmin, epsText) ||
        !Require(maxiter >= 1, kErrNelmin, maxiterText) ||
        !Require(x0->dimension(1) == 1 && IsVector(*x0), kErrNelmin,
                 "x0 (1.argument) must be a n x 1 vector") ||
        !Require(gamma > 0.0, kErrNelmin, gammaText)) {
        return nullptr;
    }
    const std::int64_t n = x0->dimension(0);
    // The inverse Hessian needs n * n values, so 100 coordinates already take 10000; the bound is
    // tested before anything is allocated.
    if (!Require(x0->hasdata(), kErrNelmin, "x0 (1. argument) has no elements") ||
        !Require(n * n <= kMaxElements, kErrNelmin, "x0 (1. argument) too large")) {
        return nullptr;
    }
    const std::optional<std::string> ftext =
        CallText("y", TextValueOf(*fname), "x", "BFGS: function (2. argument) is no procedure");
    if (!ftext) return nullptr;
    // Both procedure names are resolved before the search begins, so a wrong gradient name is
    // found without running the function once.
    const std::optional<std::string> gtext =
        CallText("dy", TextValueOf(*gname), "x", "BFGS: gradient (3. argument) is no procedure");
    if (!gtext) return nullptr;

    auto minimum = NewArray<ZblReal<double>>(static_cast<zbllong>(n));
    if (minimum == nullptr) return nullptr;
    // The inverse Hessian (n x n) and the vectors of the line search.
    const std::unique_ptr<double[]> work =
        NewWorkBlock<double>(BfgsWorkDoubles(n), "bfgs: no memory");
    if (work == nullptr) return nullptr;
    MinStatus status;
    {
        ExecutionContext ctx;
        const ProcedureCall f(ctx, *ftext, "x", "y", n, kErrNelmin);
        // f and g share the context and its object "x". This works because each evaluation writes
        // its whole point into "x" again before running its text.
        const ProcedureCall g(ctx, *gtext, "x", "dy", n, kErrNelmin);
        // The function is read with width 1 and the gradient with width n, so a gradient procedure
        // that yields fewer than n elements stops the search.
        status = Bfgs(
            x0->getptr(), n, maxiter, eps, gamma,
            [&f](const double* x, double* v) { return f(x, v, 1); },
            [&g, n](const double* x, double* d) { return g(x, d, n); }, work.get(),
            minimum->getptr());
    }
    if (!StatusOk(status, kErrNelmin, epsText, maxiterText, gammaText)) return nullptr;
    return MinimumResult("bfgs", std::move(minimum), maxiter, limit);
}

ZblObject* testSimpson(Liste<ZblObject*>* list) {
    CommandArgs args(list, "testSimpson", ArgWording::kBare);
    if (!args.Count(4)) return nullptr;
    const ZblChar* name = args.Text(0);
    if (name == nullptr) return nullptr;
    // A second view of the same list, used for its wording: args reports the procedure name with
    // the bare command, numbers names the position of the faulty argument.
    CommandArgs numbers(list, "testSimpson");  // "testSimpson: second argument" ...
    const ZblReal<double>* a = numbers.Numeric(1);
    if (a == nullptr) return nullptr;
    const ZblReal<double>* b = numbers.Numeric(2);
    if (b == nullptr) return nullptr;
    const ZblReal<double>* m = numbers.Numeric(3);
    if (m == nullptr) return nullptr;
    // k is the number of integration variables; a, b and m each give one value for each of them.
    const zbllong k = a->dimension(0);
    if (!Require(b->dimension(0) == k && m->dimension(0) == k, kErrSimpson,
                 "a, b, m (2., 3. and 4. argument) must have the same dimension") ||
        !Require(IsVector(*a) && IsVector(*b) && IsVector(*m), kErrSimpson,
                 "a, b, m (2., 3. and 4. argument) must have 1 columm")) {
        return nullptr;
    }
    // Whole panel counts of at least 1: a smaller or fractional count would
    // give a step that does not match the points.
    std::vector<std::int64_t> panels(static_cast<std::size_t>(k));
    for (zbllong i = 0; i < k; ++i) {
        // A count of 4.7 is used as 4, while 0.5 becomes 0 and is refused by the next line.
        const zbllong mi = TruncToLong(m->getptr()[i]);
        if (!numbers.Require(mi >= 1, kErrValue, "m must be >= 1")) return nullptr;
        panels[i] = mi;
    }
    const std::optional<std::string> text =
        CallText("y", TextValueOf(*name), "x", "testSimpson: tavel (1. argument) is no procedure");
    if (!text) return nullptr;

    double integral = 0.0;
    MinStatus status;
    {
        ExecutionContext ctx;
        // The point handed to the procedure is a column of k coordinates, one from each interval,
        // and a single value is read back.
        const ProcedureCall f(ctx, *text, "x", "y", k, kErrSimpson);
        status = Simpson(
            a->getptr(), b->getptr(), panels.data(), k,
            [&f](const double* x, double* v) { return f(x, v, 1); }, &integral);
    }
    // StatusOk is not used, as there is no eps, maxiter or step to report. An error recorded by
    // the evaluation is kept, and the general text is set just when there is none.
    if (status != MinStatus::kOk) {
        if (!globalError.isSet) globalError.Set(kErrSimpson, "Null pointer error");
        return nullptr;
    }
    auto r = NewArray<ZblReal<double>>(1);
    if (r == nullptr) return nullptr;
    (*r)[0] = integral;
    return FinishNumeric(std::move(r), "simpson");
}

}  // namespace zbl
