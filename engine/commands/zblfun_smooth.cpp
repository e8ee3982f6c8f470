// Smoothing and regression commands: sker, sknn, isoreg, rmed, l1line,
// lowess, locpol, locpoldis, spline.
#include "zblfun_smooth.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "handler.h"
#include "kernels.h"
#include "object.h"
#include "smootharray.h"
#include "wholenumbers.h"
#include "xreal.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblexec.h"

namespace zbl {

namespace {

// The kernel given by the script as a procedure: each batch is written into
// the context's object "x" (n x p), the text "y = name (x)" run, and the
// context's "y" read back; it must hold n rows and one column.
class UserKernel {
  public:
    // Prepares both objects once, so that the batches can reuse them. A failure is left in
    // globalError, which makeKernel tests after construction.
    UserKernel(std::string text, std::int64_t n, std::int64_t p)
        : text_(std::move(text)), n_(n), p_(p) {
        ZblReal<double> x(static_cast<zbllong>(n), static_cast<zbllong>(p));
        ZblReal<double> y(1);
        GenerateZblObject("x", &x, ctx_.handle(), 1);
        GenerateZblObject("y", &y, ctx_.handle(), 1);
    }

    // Computes one batch and returns false once an error is recorded, including one from an
    // earlier batch. The batch must have the n and p given to the constructor, because the block
    // it is copied into is checked against those.
    bool operator()(const double* u, std::int64_t n, std::int64_t p, double* kv) {
        if (globalError.isSet) return false;
        ZblReal<double>* arg = GetZblObject("x", ctx_.handle());
        // The script runs in this context and may have reshaped or emptied "x", so its shape is
        // tested before every copy and a fresh block made if it differs. The size test also
        // catches extra layers: 10 x 2 x 3 has 60 elements, not 20.
        if (arg == nullptr || !arg->hasdata() || arg->dimension(0) != n_ ||
            arg->dimension(1) != p_ || arg->size() != n_ * p_) {
            ZblReal<double> fresh(static_cast<zbllong>(n_), static_cast<zbllong>(p_));
            GenerateZblObject("x", &fresh, ctx_.handle(), 1);
            arg = GetZblObject("x", ctx_.handle());
            if (arg == nullptr || !arg->hasdata()) return false;
        }
        std::copy(u, u + n * p, arg->getptr());
        zbllong sequence = 0;
        // A run can fail by its return code or by an error it leaves behind; both end the batch
        // with the text of the call in the message.
        if (Execute(text_.c_str(), ctx_.handle(), sequence) != 0 || globalError.isSet) {
            globalError.Set(kErrTavelCall, text_.c_str());
            return false;
        }
        // Looked up after each run, since the script assigns "y" anew and an earlier pointer could
        // be stale.
        const ZblReal<double>* y = GetZblObject("y", ctx_.handle());
        if (y == nullptr || !y->hasdata() || y->dimension(0) != n) {
            globalError.Set(kErrNotConformable, "sker : rows(kern) is wrong");
            return false;
        }
        // Dimensions 1 to 7 must all be 1, so that "y" holds exactly the n values copied below; an
        // n x 2 result is refused here.
        for (unsigned d = 1; d < 8; ++d) {
            if (y->dimension(d) != 1) {
                globalError.Set(kErrNotConformable, "sker : layer(kern) is wrong");
                return false;
            }
        }
        std::copy(y->getptr(), y->getptr() + n, kv);
        return true;
    }

  private:
    // Lives as long as the kernel, so "x" and "y" persist from one batch to the next.
    ExecutionContext ctx_;
    std::string text_;
    std::int64_t n_, p_;
};

// Element 0 of argument i as the whole number of a truncation, and the
// argument's element count.
struct WholeScalar {
    zbllong value = 0;
    // Kept beside the value so that SknnOf can judge whether k was given as a single number.
    zbllong elements = 0;
};

// Cuts toward zero, so 7.9 gives 7. Any further elements are counted but not read.
WholeScalar TruncatedScalar(const ZblReal<double>& a) {
    return {TruncToLong(ScalarOf(a)), a.size()};
}

}  // namespace

// Checks all arguments first, then hands SkerOf a factory instead of a finished kernel. The kernel
// name is therefore resolved when SkerOf asks for it, and an unknown name is reported from there.
ZblObject* xaSker(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaSker");
    if (!args.Count({4, 5})) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* h = args.Numeric(1);
    if (h == nullptr) return nullptr;
    const ZblChar* kernelName = args.Text(2);
    if (kernelName == nullptr) return nullptr;
    const ZblReal<double>* w = args.Numeric(3);
    if (w == nullptr) return nullptr;
    // Stays null with four arguments, which tells SkerOf to estimate at the rows of x.
    const ZblReal<double>* e = nullptr;
    if (args.count() == 5) {
        e = args.Numeric(4);
        if (e == nullptr) return nullptr;
    }
    const std::string name = TextValueOf(*kernelName);
    if (globalError.isSet) return nullptr;
    const std::int64_t n = x->dimension(0), p = x->dimension(1);
    // Owns the script kernel outside the factory, because the function handed to SkerOf holds a
    // bare pointer to it and must not outlive it.
    std::unique_ptr<UserKernel> user;
    const auto makeKernel = [&]() -> KernelBatch {
        // Built-in names are tried first, so a procedure with the same name as a built-in kernel
        // is not reached.
        if (KernelFunction f = KernelByName(name.c_str())) return ProductKernel(f);
        // Only a plain identifier of a procedure or command becomes script text.
        std::optional<std::string> text = ProcedureCallText("y", name.c_str(), "x");
        if (!text) {
            globalError.Set(kErrNoTavel, "xaSker: kernel (3. argument) is no procedure");
            return {};
        }
        // The block is sized by the rows and columns of x, which every batch must match.
        user = std::make_unique<UserKernel>(std::move(*text), n, p);
        // A constructor cannot return a failure, so the shared error flag is tested; an empty
        // function tells SkerOf that there is no kernel.
        if (globalError.isSet) return {};
        UserKernel* k = user.get();
        return [k](const double* u, std::int64_t rows, std::int64_t cols, std::int64_t,
                   double* kv) { return (*k)(u, rows, cols, kv); };
    };
    RealResult r = SkerOf(*x, *h, *w, e, makeKernel);
    user.reset();  // closes the context before the result is built
    return FinishNumeric(std::move(r), "sker");
}

ZblObject* xaSknn(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaSknn");
    if (!args.Count(3)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* y = args.Numeric(1);
    if (y == nullptr) return nullptr;
    const ZblReal<double>* k = args.Numeric(2);
    if (k == nullptr) return nullptr;
    const WholeScalar kk = TruncatedScalar(*k);
    return FinishNumeric(SknnOf(*x, *y, kk.value, kk.elements), "sknn");
}

ZblObject* xaIsoReg(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaIsoReg");
    if (!args.Count(1, 1, "Must = 1")) return nullptr;
    const ZblReal<double>* y = args.Numeric(0);
    if (y == nullptr) return nullptr;
    return FinishNumeric(IsoregOf(*y), "isoreg");
}

ZblObject* xaRmed(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaRmed");
    if (!args.Count(2, 2, "Must = 2")) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* k = args.Numeric(1);
    if (k == nullptr) return nullptr;
    // Tested on the original numbers, before they are converted to whole ones.
    if (!Require(!AnySizeTooLarge(*k), kErrRange, "rmed: size too large")) return nullptr;
    // Owned here until the end of the call, as RmedOf reads the windows by reference.
    const std::unique_ptr<ZblNumber<zbllong>> windows = WholeNumbers(*k);
    if (windows == nullptr || !windows->hasdata()) return nullptr;
    return FinishNumeric(RmedOf(*x, *windows), "rmed");
}

ZblObject* xaL1line(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaL1line");
    if (!args.Count(2, 2, "Must = 2")) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* y = args.Numeric(1);
    if (y == nullptr) return nullptr;
    return FinishNumeric(L1lineOf(*x, *y), "l1line");
}

ZblObject* xaLowess(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaLowess");
    if (!args.Count(2, 3, "Must = 2 or 3")) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* y = args.Numeric(1);
    if (y == nullptr) return nullptr;
    // A null span is how LowessOf learns that the script gave none.
    const ZblReal<double>* f = nullptr;
    if (args.count() == 3) {
        f = args.Numeric(2);
        if (f == nullptr) return nullptr;
    }
    return FinishNumeric(LowessOf(*x, *y, f), "lowess");
}

namespace {

// The five numeric arguments of locpol and locpoldis: x, xg, y, h, p.
bool LocalPolynomialArgs(CommandArgs& args, const ZblReal<double>* a[5]) {
    static const char* const kForth = ": forth argument";
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            // The argument with index 3 carries its own wording instead of the standard message.
            // The string is a named local so that its characters stay valid during the call below.
            const std::string message = std::string(args.prefix()) + kForth;
            a[i] = NumericArg(args.list(), i, message.c_str());
        } else {
            a[i] = args.Numeric(i);
        }
        if (a[i] == nullptr) return false;
    }
    return true;
}

}  // namespace

ZblObject* xaLocPol(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaLocPol");
    if (!args.Count(5, 5, "Must = 5")) return nullptr;
    const ZblReal<double>* a[5];
    if (!LocalPolynomialArgs(args, a)) return nullptr;
    return FinishNumeric(locpolfit(*a[0], *a[1], *a[2], *a[3], *a[4]), "locpol");
}

ZblObject* xaLocH(Liste<ZblObject*>* list) {
    CommandArgs args(list, "xaLocH");
    if (!args.Count({5, 6})) return nullptr;
    const ZblReal<double>* a[5];
    if (!LocalPolynomialArgs(args, a)) return nullptr;
    const ZblReal<double>* xd = nullptr;
    if (args.count() == 6) {
        xd = args.Numeric(5);
        if (xd == nullptr) return nullptr;
    }
    // The optional sixth argument of the script goes in second place here, ahead of the grid, and
    // is null when absent.
    return FinishNumeric(locpoldisfit(*a[0], xd, *a[1], *a[2], *a[3], *a[4]), "loch");
}

ZblObject* spline(Liste<ZblObject*>* list) {
    CommandArgs args(list, "spline");
    if (!args.Count(2, 5, "Must = 2,3,4 or 5")) return nullptr;
    // The kinds are tested from the last argument given to the first.
    const ZblReal<double>* a[5] = {};
    // Arguments not given keep the null from the initialisation: with three arguments a[3] and
    // a[4] stay null. If two arguments have the wrong kind, the later one is reported.
    for (int i = args.count() - 1; i >= 0; --i) {
        a[i] = args.Numeric(i);
        if (a[i] == nullptr) return nullptr;
    }
    const double alpha = a[3] != nullptr ? ScalarOf(*a[3]) : -1.0;
    // Reading alpha can itself record an error, so this is tested before the fit starts.
    if (globalError.isSet) return nullptr;
    return FinishNumeric(SplineOf(*a[0], *a[1], a[2], alpha, a[4]), "spline");
}

}  // namespace zbl
