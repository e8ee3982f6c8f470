#include "remnan.h"

#include <cmath>
#include <memory>

#include "cast.h"
#include "handler.h"
#include "object.h"
#include "setmask.h"
#include "xblock.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xmask.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The per-point attributes, filtered to the kept rows.
constexpr const char* kPointAttributes[] = {"pcolor", "pstyle",     "psize",
                                            "tcolor", "tdirection", "tsize"};
// The line attributes, carried whole (their rows are lines, not points).
constexpr const char* kLineAttributes[] = {"lcolor", "lstyle", "lsize"};

// What one call works with.
struct Rows {
    zbllong n = 0;                           // rows of the input
    zbllong kept = 0;                        // rows without a missing value
    std::unique_ptr<unsigned char[]> flags;  // 1 for a missing row
    std::unique_ptr<zbllong[]> renumber;     // 1-based new number of a kept row, else 0
};

// True once a loop of this call was stopped (error 4000 recorded and the
// flag cleared): the parts after it are not made, since their loops would
// no longer hear it.
bool InterruptTaken() {
    return globalError.isSet && globalError.code == kErrInterrupt;
}

// The first layer's kept rows of a (which has r.n rows), all columns.
ZblReal<double>* KeptRows(const ZblReal<double>& a, const Rows& r) {
    const zbllong cols = a.dimension(1);
    auto* out = new ZblReal<double>(r.kept, cols);
    if (!out->hasdata()) return out;  // refused: error 1 recorded, nothing written
    for (zbllong c = 0; c < cols; ++c) {
        const double* in = a.getptr() + std::int64_t{c} * r.n;
        double* kept = out->getptr() + std::int64_t{c} * r.kept;
        std::int64_t k = 0;
        if (!BlocksHearingInterrupt(r.n, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i)
                    if (!r.flags[i]) kept[k++] = in[i];
            })) {
            out->MakeEmpty();  // error 4000 recorded
            break;
        }
    }
    return out;
}

ZblChar* KeptRows(const ZblChar& a, const Rows& r) {
    const zbllong cols = a.dimension(1);
    auto* out = new ZblChar(r.kept, cols);
    if (!out->hasdata()) return out;  // refused: error 1 recorded, nothing written
    for (zbllong c = 0; c < cols; ++c) {
        zbllong k = 0;
        if (!BlocksHearingInterrupt(r.n, [&](std::int64_t lo, std::int64_t hi) {
                for (auto i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i) {
                    if (r.flags[i]) continue;
                    const zblstring& s = a[i + c * r.n];
                    // A missing text stays missing.
                    if (!s.zblisnull()) (*out)[k + c * r.kept] = s;
                    ++k;
                }
            })) {
            out->MakeEmpty();  // error 4000 recorded
            break;
        }
    }
    return out;
}

ZblMask* KeptRows(const ZblMask& a, const Rows& r) {
    auto* out = new ZblMask(r.kept, 1);
    if (!out->hasdata()) return out;  // refused: error 1 recorded, nothing written
    zbllong k = 0;
    if (!BlocksHearingInterrupt(r.n, [&](std::int64_t lo, std::int64_t hi) {
            for (auto i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i)
                if (!r.flags[i]) (*out)[k++] = a[i];
        }))
        out->MakeEmpty();  // error 4000 recorded
    return out;
}

// Entries of a point-number matrix (first layer) turned into the new numbers;
// bad counts the entries outside 0..rows. 0 and removed rows give 0.
ZblReal<double>* Renumbered(const ZblReal<double>& a, const Rows& r, zbllong& bad) {
    const zbllong rows = a.dimension(0), cols = a.dimension(1);
    auto* out = new ZblReal<double>(rows, cols);
    if (!out->hasdata()) return out;  // refused: error 1 recorded, nothing written
    const double* in = a.getptr();
    double* to = out->getptr();
    if (!BlocksHearingInterrupt(std::int64_t{rows} * cols, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t e = lo; e < hi; ++e) {
                const zbllong v = DoubleToLong(in[e]);
                if (v < 0 || v > r.n) {
                    ++bad;
                    to[e] = 0;
                } else {
                    to[e] = v == 0 ? 0 : r.renumber[v - 1];
                }
            }
        }))
        out->MakeEmpty();  // error 4000 recorded
    return out;
}

void Append(ZblObject* obj, Component* c) {
    obj->InsertComponent(obj->ComponentCount(), c);
}

const ZblMask* MaskComponent(const Component* c) {
    if (c == nullptr) return nullptr;
    if (const ZblObject* o = c->object())
        return o->defaultComponent != nullptr ? o->defaultComponent->mask() : nullptr;
    return c->mask();
}

// A mask of one row (carried whole) or of r.n rows (kept rows); null for
// any other mask.
ZblMask* CarriedMask(const ZblMask* m, const Rows& r) {
    if (m == nullptr || !m->hasdata()) return nullptr;
    if (m->dimension(0) == 1) return new ZblMask(*m);
    if (m->dimension(0) == r.n) return KeptRows(*m, r);
    return nullptr;
}

// A one-row attribute is carried whole, a per-point one keeps the kept rows,
// any other is carried whole as it stands.
ZblReal<double>* PointAttribute(const ZblReal<double>& a, const Rows& r) {
    if (a.dimension(0) == r.n && a.dimension(0) > 1) return KeptRows(a, r);
    return new ZblReal<double>(a);
}

// The graphic data object's parts, in step with the kept rows.
void CarryAttributes(const ZblObject* obj, ZblObject* result, const Rows& r) {
    for (const char* name : kPointAttributes) {
        if (InterruptTaken()) return;
        if (const ZblReal<double>* a = AttributeReal(obj, name); a != nullptr && a->hasdata())
            Append(result, new Component(new ZblObject(PointAttribute(*a, r), name)));
    }
    if (InterruptTaken()) return;
    // Labels belong to points: only a label per data row can follow them.
    if (const ZblChar* t = AttributeText(obj, "ptext");
        t != nullptr && t->hasdata() && t->dimension(0) == r.n)
        Append(result, new Component(new ZblObject(KeptRows(*t, r), "ptext")));
    if (InterruptTaken()) return;
    if (const ZblReal<double>* l = AttributeReal(obj, "lines"); l != nullptr && l->hasdata()) {
        zbllong bad = 0;
        Append(result, new Component(new ZblObject(Renumbered(*l, r, bad), "lines")));
        for (const char* name : kLineAttributes) {
            if (const ZblReal<double>* a = AttributeReal(obj, name); a != nullptr && a->hasdata())
                Append(result, new Component(new ZblObject(new ZblReal<double>(*a), name)));
        }
    }
}

// "_pmask", "_poly" and "_lmask".
void CarryMasks(const ZblObject* obj, ZblObject* result, const Rows& r) {
    if (InterruptTaken()) return;
    if (const Component* pc = obj->GetComponent("_pmask")) {
        if (ZblMask* m = CarriedMask(MaskComponent(pc), r)) {
            Append(result, new Component(m, "_pmask"));
        } else {
            globalError.Set(kErrInternal, "pmask is bad");
        }
    }
    const Component* poly = obj->GetComponent("_poly");
    if (poly == nullptr || InterruptTaken()) return;
    const ZblReal<double>* pa =
        poly->object() != nullptr ? poly->object()->defaultDouble : poly->real();
    if (pa == nullptr || !pa->hasdata()) {
        globalError.Set(kErrInternal, "lines vector is bad");
        return;
    }
    zbllong bad = 0;
    Append(result, new Component(Renumbered(*pa, r, bad), "_poly"));
    if (bad > 0) globalError.Set(kErrInternal, "lines vector is bad");
    if (InterruptTaken()) return;
    if (const Component* lc = obj->GetComponent("_lmask")) {
        const ZblMask* lm = MaskComponent(lc);
        if (lm == nullptr || !lm->hasdata()) {
            globalError.Set(kErrInternal, "pmask is bad");
        } else if (ZblMask* m = CarriedMask(lm, r)) {
            Append(result, new Component(m, "_lmask"));
        }
    }
}

}  // namespace

bool NANorINF(double x) {
    return !std::isfinite(x);
}

bool RowHasNaN(const ZblReal<double>& a, std::unique_ptr<unsigned char[]>& flags,
               std::int64_t& missing) {
    const zbllong rows = a.hasdata() ? a.dimension(0) : 0;
    const zbllong cols = a.hasdata() ? a.dimension(1) : 0;
    missing = 0;
    flags.reset();
    if (rows <= 0) return true;
    flags.reset(TryNewBlock<unsigned char>(rows));
    if (!Require(flags != nullptr, kErrNoMemory, "RemoveNaN: no memory for the row flags"))
        return false;
    unsigned char* f = flags.get();
    // The first column writes the flags, so that they need no fill before.
    for (zbllong c = 0; c < cols; ++c) {
        const double* col = a.getptr() + std::int64_t{c} * rows;
        if (!BlocksHearingInterrupt(rows, [&](std::int64_t lo, std::int64_t hi) {
                if (c == 0) {
                    for (std::int64_t i = lo; i < hi; ++i) f[i] = NANorINF(col[i]) ? 1 : 0;
                } else {
                    for (std::int64_t i = lo; i < hi; ++i) f[i] |= NANorINF(col[i]) ? 1 : 0;
                }
            }))
            return false;
    }
    return BlocksHearingInterrupt(rows, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) missing += f[i];
    });
}

ZblObject* RemoveNaN(ZblObject* obj) {
    const ZblReal<double>* a = obj != nullptr ? obj->defaultDouble : nullptr;
    if (a == nullptr || !a->hasdata()) return obj;
    Rows r;
    r.n = a->dimension(0);
    std::int64_t missing = 0;
    if (!RowHasNaN(*a, r.flags, missing)) return nullptr;  // error 4000 recorded
    if (missing == 0) return obj;
    r.renumber.reset(TryNewBlock<zbllong>(r.n));
    if (!Require(r.renumber != nullptr, kErrNoMemory, "RemoveNaN: no memory for the row numbers"))
        return nullptr;
    if (!BlocksHearingInterrupt(r.n, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) r.renumber[i] = r.flags[i] ? 0 : ++r.kept;
        }))
        return nullptr;  // error 4000 recorded
    if (r.kept == 0) {
        globalError.Set(kErrInternal, "there are only NaNs!");
        return nullptr;
    }
    ZblReal<double>* cleaned = KeptRows(*a, r);
    if (InterruptTaken()) {
        delete cleaned;
        return nullptr;
    }
    ZblObject* result;
    if (AttributeReal(obj, "data") == a) {
        // A graphic data object: its coordinates stay the first part.
        result = new ZblObject(obj->Name());
        Append(result, new Component(new ZblObject(cleaned, "data")));
        CarryAttributes(obj, result, r);
    } else {
        result = new ZblObject(cleaned, obj->Name());
    }
    CarryMasks(obj, result, r);
    // A part whose block the budget refused, or whose copy the interrupt
    // stopped, is empty: nothing is shown of it.
    if (globalError.isSet &&
        (globalError.code == kErrNoMemory || globalError.code == kErrInterrupt)) {
        delete result;
        return nullptr;
    }
    return result;
}

}  // namespace zbl
