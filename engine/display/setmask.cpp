#include "setmask.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "binding.h"
#include "cast.h"
#include "globlist.h"
#include "handler.h"
#include "object.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

namespace {

constexpr zbllong kRepeatMark = static_cast<zbllong>(0xFF000000u);

zbllong Rows(const ZblArray<double>& a) {
    return a.dimension(0);
}
zbllong Cols(const ZblArray<double>& a) {
    return a.dimension(1);
}

// The validator frame: rows 1 or n, cols 1 (or 3 when allowed), and no
// element of the first column refused by bad.
template <class Bad>
bool Validate(const ZblReal<double>* v, zbllong n, bool threeColumns, Bad bad) {
    if (v == nullptr || !v->hasdata()) return false;
    const zbllong r = Rows(*v);
    if (r != 1 && r != n) return false;
    const zbllong c = Cols(*v);
    if (c != 1 && !(threeColumns && c == 3)) return false;
    if (c == 3) return true;
    bool good = true;
    const double* e = v->getptr();
    // An interrupt makes it false too, with error 4000 recorded first.
    return BlocksHearingInterrupt(r,
                                  [&](std::int64_t lo, std::int64_t hi) {
                                      for (std::int64_t i = lo; good && i < hi; ++i)
                                          good = !bad(e[i], static_cast<zbllong>(i));
                                  }) &&
           good;
}

bool OutOf(double x, double lo, double hi) {
    return x < lo || x > hi;  // NaN is in range, as plain comparisons say
}

int Channel(double x) {
    return static_cast<int>(std::clamp<zbllong>(DoubleToLong(x), 0, 255));
}

// An n x 1 working array: the default on every row, element 0 of a one-row
// argument on every row, or a copy of a full-length argument.
std::unique_ptr<ZblReal<double>> Column(const ZblReal<double>* arg, zbllong n, double dflt) {
    if (arg != nullptr && Rows(*arg) != 1) return std::make_unique<ZblReal<double>>(*arg);
    auto a = std::make_unique<ZblReal<double>>(n, 1);
    if (!a->hasdata()) return a;  // refused: error 1 recorded
    const double v = arg != nullptr ? (*arg)[0] : dflt;
    double* p = a->getptr();
    if (!BlocksHearingInterrupt(
            n, [&](std::int64_t lo, std::int64_t hi) { std::fill(p + lo, p + hi, v); }))
        a->MakeEmpty();
    return a;
}

// A step before failed or heard the interrupt (which it took, so that the
// loops of the steps after it would no longer hear it): the command stops.
// The interpreter's copies of the arguments are such a step: they hear the
// interrupt too, and the command is called all the same.
bool Failed() {
    return globalError.isSet != 0;
}

// True when no element of the text array is the missing text; false too
// when the interrupt stopped the scan (error 4000 recorded first).
bool TextsPresent(const ZblChar& t) {
    bool present = true;
    return BlocksHearingInterrupt(t.size(),
                                  [&](std::int64_t lo, std::int64_t hi) {
                                      for (std::int64_t i = lo; present && i < hi; ++i)
                                          present = !t[static_cast<zbllong>(i)].zblisnull();
                                  }) &&
           present;
}

// A point number of lines: 0 (a break) or 1..n. NaN would reach the client
// as INT32_MIN: refused with the range.
bool GoodPointNumbers(const ZblReal<double>& lines, zbllong n) {
    if (!lines.hasdata() || Cols(lines) == 1) return false;
    const double* e = lines.getptr();
    bool good = true;
    return BlocksHearingInterrupt(std::int64_t{Rows(lines)} * Cols(lines),
                                  [&](std::int64_t lo, std::int64_t hi) {
                                      for (std::int64_t i = lo; good && i < hi; ++i)
                                          good = !(e[i] < 0 || e[i] > n || e[i] != e[i]);
                                  }) &&
           good;
}

// An L x 1 text array holding text on every row; empty when the block was
// refused (error 1) or the interrupt stopped the fill.
std::unique_ptr<ZblChar> RepeatedText(const zblstring& text, zbllong L) {
    auto t = std::make_unique<ZblChar>(L, 1);
    if (!t->hasdata()) return t;
    if (!BlocksHearingInterrupt(L, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i) (*t)[static_cast<zbllong>(i)] = text;
        }))
        t->MakeEmpty();
    return t;
}

// Appends a nested-object component name holding a at the end of target.
void AppendAttribute(ZblObject* target, ZblReal<double>* a, const char* name) {
    target->InsertComponent(target->ComponentCount(), new Component(new ZblObject(a, name)));
}
void AppendAttribute(ZblObject* target, ZblChar* a, const char* name) {
    target->InsertComponent(target->ComponentCount(), new Component(new ZblObject(a, name)));
}

// The variable of the current object list that x was copied from; records
// the error when there is none.
ZblObject* TargetOf(const ZblObject* x) {
    ZblObject* t = x->motherid != 0 ? GetZblObject(objList, x->motherid) : nullptr;
    Require(t != nullptr, kErrInternal, "first  argument does not exist");
    return t;
}

// Checks an optional argument: absent is fine; present it must be numeric
// (kind message) and pass good (value message). out receives the array.
template <class Good>
bool OptionalNumeric(Liste<ZblObject*>* args, int i, const ZblReal<double>** out,
                     const char* kindMessage, Good good, const char* valueMessage) {
    *out = nullptr;
    if (i >= ArgCount(args)) return true;
    const ZblReal<double>* v = RealOf(Arg(args, i));
    if (!Require(v != nullptr, kErrNotNumeric, kindMessage)) return false;
    if (!Require(good(v), kErrInternal, valueMessage)) return false;
    *out = v;
    return true;
}

// Runs change on the variable's object with its protection lifted, so that
// the nested attribute objects it removes are destroyed and the new ones are
// protected with it afterwards.
template <class Change>
void ChangeVariable(ZblObject* target, const ZblObject* x, const char* const* names,
                    std::size_t count, Change change) {
    // First call on a plain variable: its array becomes the "data" part.
    std::unique_ptr<ZblReal<double>> data;
    if (x->ComponentCount() == 1) data = std::make_unique<ZblReal<double>>(*x->defaultDouble);
    // A block refused on the way (error 1), or an interrupt, leaves the
    // variable as it was; the caller's parts are freed by their owners.
    if (CheckInterrupt() || globalError.isSet) return;
    const bool prot = target->writeprot != 0;
    target->DelWriteProtection();
    for (std::size_t k = 0; k < count; ++k) DeleteComponent(target, names[k]);
    if (data != nullptr) {
        target->DeleteComponents();
        target->InsertComponent(0, new Component(new ZblObject(data.release(), "data")));
    }
    change();
    if (prot) target->SetWriteProtection();
}

}  // namespace

// ---- Colours and validators ----

void torgb(int index, int* red, int* green, int* blue) {
    if (index < 0 || index > 7) return;
    *red = (index & 4) ? 255 : 0;
    *green = (index & 2) ? 255 : 0;
    *blue = (index & 1) ? 255 : 0;
}

bool GoodColor(const ZblReal<double>* v, zbllong n) {
    return Validate(v, n, true, [](double x, zbllong i) {
        if (OutOf(x, 0, 7)) return true;
        const zbllong k = DoubleToLong(x);
        return i == 0 && (k < 0 || k > 7);
    });
}
bool GoodSymbol(const ZblReal<double>* v, zbllong n) {
    return Validate(v, n, false, [](double x, zbllong) { return OutOf(x, 0, 16); });
}
bool GoodPointSize(const ZblReal<double>* v, zbllong n) {
    return Validate(v, n, false, [](double x, zbllong) { return OutOf(x, 0, 15); });
}
bool GoodLineSize(const ZblReal<double>* v, zbllong n) {
    return GoodPointSize(v, n);
}
bool GoodLineArt(const ZblReal<double>* v, zbllong n) {
    return GoodPointSize(v, n);
}
bool GoodDirection(const ZblReal<double>* v, zbllong n) {
    return Validate(v, n, false, [](double x, zbllong) {
        return !(x == -1 || x == 0 || x == 3 || x == 6 || x == 9 || x == 12);
    });
}
bool GoodTextSize(const ZblReal<double>* v, zbllong n) {
    return Validate(v, n, false, [](double x, zbllong) { return OutOf(x, 8, 128); });
}

ZblReal<double> MakeColor(const ZblReal<double>* v, zbllong n) {
    ZblReal<double> out(n, 3);
    if (!out.hasdata()) return out;  // refused: error 1 recorded
    const zbllong r = Rows(*v);
    int red = 0, green = 0, blue = 0;
    const bool oneColumn = Cols(*v) == 1;
    if (oneColumn) torgb(DoubleToLong((*v)[0]), &red, &green, &blue);
    const bool done = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        // n rows of three channels fit the 32-bit extents of the result.
        for (zbllong i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i) {
            if (oneColumn) {
                if (r > 1) torgb(DoubleToLong((*v)[i]), &red, &green, &blue);
                out[i] = red;
                out[i + n] = green;
                out[i + 2 * n] = blue;
            } else {
                const zbllong row = r > 1 ? i : 0;
                for (zbllong c = 0; c < 3; ++c) out[i + c * n] = Channel((*v)[row + c * r]);
            }
        }
    });
    if (!done) out.MakeEmpty();
    return out;
}

void DeleteComponent(ZblObject* obj, const char* name) {
    zbllong pos = -1;
    Component* c = obj != nullptr ? obj->GetComponent(name, pos) : nullptr;
    if (c == nullptr) return;
    if (ZblObject* nested = c->object()) nested->DelWriteProtection();
    obj->DeleteComponent(pos);
}

// ---- Reading attributes ----

const ZblReal<double>* AttributeReal(const ZblObject* obj, const char* name) {
    const Component* c = obj != nullptr ? obj->GetComponent(name) : nullptr;
    if (c == nullptr) return nullptr;
    if (const ZblObject* o = c->object()) return o->defaultDouble;
    return c->real();
}

const ZblChar* AttributeText(const ZblObject* obj, const char* name) {
    const Component* c = obj != nullptr ? obj->GetComponent(name) : nullptr;
    if (c == nullptr) return nullptr;
    if (const ZblObject* o = c->object())
        return o->defaultComponent != nullptr ? o->defaultComponent->text() : nullptr;
    return c->text();
}

zbllong AttributeWord(const WordSource& src, zbllong i, WordLayout layout) {
    std::int64_t rgb[3] = {0, 0, 0};
    if (const ZblReal<double>* c = src.color; c != nullptr && c->hasdata()) {
        const zbllong r = Rows(*c);
        if (i < r) {
            for (zbllong k = 0; k < 3 && k < Cols(*c); ++k) rgb[k] = Channel((*c)[i + k * r]);
        }
    }
    auto element = [&](const ZblReal<double>* a, zbllong dflt, int offset) -> std::int64_t {
        if (a == nullptr || !a->hasdata() || i >= Rows(*a)) return dflt;
        return std::int64_t{DoubleToLong((*a)[i])} + (src.labelOffsets ? offset : 0);
    };
    const std::uint32_t s = static_cast<std::uint32_t>(element(src.style, src.defStyle, 1)) & 0xFu;
    const std::uint32_t z = static_cast<std::uint32_t>(element(src.size, src.defSize, -1)) & 0xFu;
    const auto r = static_cast<std::uint32_t>(rgb[0]);
    const auto g = static_cast<std::uint32_t>(rgb[1]);
    const auto b = static_cast<std::uint32_t>(rgb[2]);
    const std::uint32_t w = layout == WordLayout::Show
                                ? (r << 24) | (g << 16) | (b << 8) | (s << 4) | z
                                : (s << 28) | (z << 24) | (r << 16) | (g << 8) | b;
    return static_cast<zbllong>(w);
}

WordSource PointWords(const ZblObject* obj) {
    WordSource w;
    w.color = AttributeReal(obj, "pcolor");
    w.style = AttributeReal(obj, "pstyle");
    w.size = AttributeReal(obj, "psize");
    return w;
}

WordSource LineWords(const ZblObject* obj, WordLayout layout) {
    WordSource w;
    w.color = AttributeReal(obj, "lcolor");
    w.style = AttributeReal(obj, "lstyle");
    w.size = AttributeReal(obj, "lsize");
    if (layout == WordLayout::Show) w.defStyle = w.defSize = 1;
    return w;
}

WordSource LabelWords(const ZblObject* obj, WordLayout layout) {
    WordSource w;
    w.color = AttributeReal(obj, "tcolor");
    w.style = AttributeReal(obj, "tdirection");
    w.size = AttributeReal(obj, "tsize");
    if (layout == WordLayout::Show) {
        w.defStyle = 0;
        w.defSize = 16;
        w.labelOffsets = true;
    }
    return w;
}

std::vector<zbllong> WordList(const WordSource& src, zbllong n, WordLayout layout) {
    std::vector<zbllong> list;
    zbllong count = 0;
    const bool done = BlocksHearingInterrupt(n, [&](std::int64_t lo, std::int64_t hi) {
        for (auto i = static_cast<zbllong>(lo); i < static_cast<zbllong>(hi); ++i) {
            const zbllong w = AttributeWord(src, i, layout);
            if (i > 0 && w == list.back()) {
                ++count;
                continue;
            }
            if (count > 1) list.push_back(kRepeatMark | count);
            list.push_back(w);
            count = 1;
        }
    });
    if (!done) return {};
    if (count > 1) list.push_back(kRepeatMark | count);
    return list;
}

// ---- Commands ----

ZblObject* SetZblPointsMask(Liste<ZblObject*>* args) {
    if (Failed()) return nullptr;  // the copy of an argument heard the interrupt
    if (!CheckArgCount(args, 2, 1 << 30, "wrong number of args")) return nullptr;
    const ZblObject* x = Arg(args, 0);
    const ZblReal<double>* data = RealOf(x);
    if (!Require(data != nullptr, kErrNotNumeric, "setmaskp: first argument")) return nullptr;
    ZblObject* target = TargetOf(x);
    if (target == nullptr) return nullptr;
    const zbllong n = Rows(*data);
    const ZblReal<double>* color = RealOf(Arg(args, 1));
    if (!Require(color != nullptr, kErrNotNumeric, "second argument")) return nullptr;
    if (!Require(GoodColor(color, n), kErrInternal, "color vector is bad!")) return nullptr;
    const ZblReal<double>* symbol = nullptr;
    const ZblReal<double>* size = nullptr;
    if (!OptionalNumeric(
            args, 2, &symbol, "third argument", [n](auto v) { return GoodSymbol(v, n); },
            "symbol vector is bad!"))
        return nullptr;
    if (!OptionalNumeric(
            args, 3, &size, "fourth argument", [n](auto v) { return GoodPointSize(v, n); },
            "size vector is bad!"))
        return nullptr;
    if (!Require(ArgCount(args) <= 4, kErrInternal, "too many arguments!")) return nullptr;

    auto pcolor = std::make_unique<ZblReal<double>>(MakeColor(color, n));
    if (Failed()) return nullptr;
    auto pstyle = Column(symbol, n, 3);
    if (Failed()) return nullptr;
    auto psize = Column(size, n, 8);
    if (Failed()) return nullptr;
    static constexpr const char* kNames[] = {"pcolor", "pstyle", "psize"};
    ChangeVariable(target, x, kNames, std::size(kNames), [&] {
        AppendAttribute(target, pcolor.release(), "pcolor");
        AppendAttribute(target, pstyle.release(), "pstyle");
        AppendAttribute(target, psize.release(), "psize");
    });
    return nullptr;
}

ZblObject* SetZblLinesMask(Liste<ZblObject*>* args) {
    if (Failed()) return nullptr;  // the copy of an argument heard the interrupt
    if (!CheckArgCount(args, 2, 1 << 30, "Must be mind. 2")) return nullptr;
    const ZblObject* x = Arg(args, 0);
    const ZblReal<double>* data = RealOf(x);
    if (!Require(data != nullptr, kErrNotNumeric, "first argument")) return nullptr;
    ZblObject* target = TargetOf(x);
    if (target == nullptr) return nullptr;
    const zbllong n = Rows(*data);
    const ZblReal<double>* lines = RealOf(Arg(args, 1));
    if (!Require(lines != nullptr, kErrInternal, "SetZblLinesMask: second argument"))
        return nullptr;
    const zbllong L = Rows(*lines);
    if (!Require(GoodPointNumbers(*lines, n), kErrInternal, "index is bad!")) return nullptr;
    const ZblReal<double>* color = nullptr;
    const ZblReal<double>* art = nullptr;
    const ZblReal<double>* size = nullptr;
    if (!OptionalNumeric(
            args, 2, &color, "third argument", [L](auto v) { return GoodColor(v, L); },
            "color vector is bad!"))
        return nullptr;
    if (!OptionalNumeric(
            args, 3, &art, "fourth argument", [L](auto v) { return GoodLineArt(v, L); },
            "line art vector is bad!"))
        return nullptr;
    if (!OptionalNumeric(
            args, 4, &size, "fivth argument", [L](auto v) { return GoodPointSize(v, L); },
            "size vector is bad!"))
        return nullptr;
    const ZblChar* text = nullptr;
    if (ArgCount(args) > 5) {
        text = TextOf(Arg(args, 5));
        if (!Require(text != nullptr, kErrNotText, "sixth argument")) return nullptr;
        const zbllong tr = text->dimension(0);
        if (!Require((tr == 1 || tr == L) && text->dimension(1) == 1, kErrInternal,
                     "text vector is bad"))
            return nullptr;
        if (!Require(TextsPresent(*text), kErrString, "setmaskl: sixth argument")) return nullptr;
    }
    if (!Require(ArgCount(args) <= 6, kErrInternal, "too many arguments!")) return nullptr;

    auto lcopy = std::make_unique<ZblReal<double>>(*lines);
    if (Failed()) return nullptr;
    std::unique_ptr<ZblReal<double>> lcolor;
    if (color != nullptr) {
        lcolor = std::make_unique<ZblReal<double>>(MakeColor(color, L));
    } else {
        lcolor = std::make_unique<ZblReal<double>>(L, 3);  // black
    }
    if (Failed()) return nullptr;
    auto lstyle = Column(art, L, 1);
    if (Failed()) return nullptr;
    auto lsize = Column(size, L, 0);
    if (Failed()) return nullptr;
    std::unique_ptr<ZblChar> ltext;
    if (text != nullptr) {
        ltext = text->dimension(0) == L ? std::make_unique<ZblChar>(*text)
                                        : RepeatedText((*text)[0], L);
        if (Failed()) return nullptr;
    }
    static constexpr const char* kNames[] = {"lines", "lstyle", "lcolor", "lsize", "ltext"};
    ChangeVariable(target, x, kNames, std::size(kNames), [&] {
        AppendAttribute(target, lcopy.release(), "lines");
        AppendAttribute(target, lcolor.release(), "lcolor");
        AppendAttribute(target, lstyle.release(), "lstyle");
        AppendAttribute(target, lsize.release(), "lsize");
        if (ltext) AppendAttribute(target, ltext.release(), "ltext");
    });
    return nullptr;
}

ZblObject* SetText(Liste<ZblObject*>* args) {
    if (Failed()) return nullptr;  // the copy of an argument heard the interrupt
    if (!CheckArgCount(args, 2, 1 << 30, "wrong number of args")) return nullptr;
    const ZblObject* x = Arg(args, 0);
    const ZblReal<double>* data = RealOf(x);
    if (!Require(data != nullptr, kErrNotNumeric, "setmaskt: first argument")) return nullptr;
    ZblObject* target = TargetOf(x);
    if (target == nullptr) return nullptr;
    const zbllong n = Rows(*data);
    const ZblObject* t = Arg(args, 1);
    ZblChar* text = TextOf(t);
    if (!Require(text != nullptr, kErrNotText, "second argument")) return nullptr;
    if (!Require(text->dimension(0) == n && text->dimension(1) == 1, kErrInternal,
                 "second argument has a wrong dimension"))
        return nullptr;
    if (!Require(TextsPresent(*text), kErrString, "setmaskt: second argument")) return nullptr;
    const ZblReal<double>* color = nullptr;
    const ZblReal<double>* direction = nullptr;
    const ZblReal<double>* size = nullptr;
    if (!OptionalNumeric(
            args, 2, &color, "third argument", [n](auto v) { return GoodColor(v, n); },
            "color vector is bad!"))
        return nullptr;
    if (!OptionalNumeric(
            args, 3, &direction, "fourth argument", [n](auto v) { return GoodDirection(v, n); },
            "direction vector is bad!"))
        return nullptr;
    if (!OptionalNumeric(
            args, 4, &size, "fivth argument", [n](auto v) { return GoodTextSize(v, n); },
            "size vector is bad!"))
        return nullptr;
    if (!Require(ArgCount(args) <= 5, kErrInternal, "too many arguments!")) return nullptr;

    // The argument is this call's own copy (or temporary), which the caller
    // deletes: its block moves into the attribute instead of a second copy.
    auto ptext = t->writeprot == 0 ? std::make_unique<ZblChar>(std::move(*text))
                                   : std::make_unique<ZblChar>(*text);
    if (Failed()) return nullptr;
    std::unique_ptr<ZblReal<double>> tcolor;
    if (color != nullptr) {
        tcolor = std::make_unique<ZblReal<double>>(MakeColor(color, n));
    } else {
        tcolor = std::make_unique<ZblReal<double>>(n, 3);  // black
    }
    if (Failed()) return nullptr;
    auto tdirection = Column(direction, n, 0);
    if (Failed()) return nullptr;
    auto tsize = Column(size, n, 16);
    if (Failed()) return nullptr;
    static constexpr const char* kNames[] = {"ptext", "tcolor", "tdirection", "tsize"};
    ChangeVariable(target, x, kNames, std::size(kNames), [&] {
        AppendAttribute(target, ptext.release(), "ptext");
        AppendAttribute(target, tcolor.release(), "tcolor");
        AppendAttribute(target, tdirection.release(), "tdirection");
        AppendAttribute(target, tsize.release(), "tsize");
    });
    return nullptr;
}

}  // namespace zbl
