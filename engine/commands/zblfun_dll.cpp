#include "zblfun_dll.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "changenotes.h"
#include "dllbuffer.h"
#include "dlllist.h"
#include "globlist.h"
#include "handler.h"
#include "membudget.h"
#include "object.h"
#include "xchar.h"
#include "xreal.h"
#include "xinterrupt.h"
#include "zblerror.h"
#include "zformat.h"

namespace zbl {

namespace {

// ---- arguments ---------------------------------------------------------------

bool IsText(const ZblObject* o) {
    return TextOf(o) != nullptr;
}

// The first element of a numeric argument, or null for any other argument
// and for an array without elements.
const double* NumberOf(const ZblObject* o) {
    const ZblReal<double>* a = RealOf(o);
    return a != nullptr && a->hasdata() ? a->getptr() : nullptr;
}

// The text of a text argument (see TextValueOf).
std::string TextOfArg(const ZblObject* o) {
    return TextValueOf(*TextOf(o));
}

// True for the objects of the built-in constants, which no call may change.
bool IsConstant(const ZblObject* o) {
    if (constList == nullptr) return false;
    for (int i = 0; i < constList->count; ++i) {
        if ((*constList)[i] == o) return true;
    }
    return false;
}

// ---- the target ----------------------------------------------------------------

struct Target {
    zbllong handle = -1;  // -1: by function name alone
    int size = 0;         // arguments used by the target (1 or 2)
    std::string function;
};

// Reads the target from the first two arguments; false when they form none.
bool ParseTarget(Liste<ZblObject*>* args, Target& t) {
    const ZblObject* a = Arg(args, 0);
    const ZblObject* b = ArgCount(args) > 1 ? Arg(args, 1) : nullptr;
    if (b == nullptr) {
        if (!IsText(a)) return false;
        t = {-1, 1, TextOfArg(a)};
        return true;
    }
    if (IsText(a) && IsText(b)) {
        const std::string library = TextOfArg(a);
        zbllong h = z4dlllist.gethandle(library.c_str());
        if (h < 0) h = z4dlllist.open(library.c_str());
        if (h < 0) return false;
        t = {h, 2, TextOfArg(b)};
        return true;
    }
    if (IsText(a)) {
        t = {-1, 1, TextOfArg(a)};
        return true;
    }
    const double* n = NumberOf(a);
    if (n == nullptr) return false;
    const zbllong h = TruncToLong(*n);
    if (h < 0 || h >= z4dlllist.size() || !IsText(b)) return false;
    t = {h, 2, TextOfArg(b)};
    return true;
}

// Records error 3005 for a failed dispatch (-1, -2, -3) of command; true when
// result is the function's own.
bool DispatchSucceeded(int result, const char* command, const std::string& function) {
    switch (result) {
        case -1:
            globalError.Set(
                kErrLoadSymbol,
                StrPrintf("%s: %s function not found", command, function.c_str()).c_str());
            return false;
        case -2:
            globalError.Set(kErrLoadSymbol, StrPrintf("%s: too many parameters for %s (<=%d)",
                                                      command, function.c_str(), kMaxDoubleBuffers)
                                                .c_str());
            return false;
        case -3:
            globalError.Set(kErrLoadSymbol, StrPrintf("%s: invalid handle", command).c_str());
            return false;
        default:
            return true;
    }
}

// True when result is the function's own, not one of the failures of the
// dispatch that DispatchSucceeded reports.
bool IsDispatched(int result) {
    return result != -1 && result != -2 && result != -3;
}

ZblObject* ResultNumber(int value, const char* name) {
    return FinishNumeric(NewFilledReal(ZblIndex(1), static_cast<double>(value), name), name);
}

// ---- dlcallex items ----------------------------------------------------------

// One item of the data argument: its array component, type code and row flag.
struct Item {
    Component* component = nullptr;
    int type = 8;
    int byrow = 0;
    ExternalBuffer buffer;
};

// The array component of item j of a composed data argument: the default
// component of the nested object of its component j (or component j itself
// when it holds an array).
Component* ItemComponent(const ZblObject* data, zbllong j) {
    Component* c = data->ComponentAt(j);
    if (c == nullptr) return nullptr;
    if (ZblObject* nested = c->object()) return nested->defaultComponent;
    return c;
}

// The numeric array of the option component name, or null.
const ZblReal<double>* OptionArray(const ZblObject* opt, const char* name, bool& present) {
    Component* c = opt->GetComponent(name);
    present = c != nullptr;
    if (c == nullptr) return nullptr;
    if (const ZblObject* nested = c->object()) return nested->defaultDouble;
    return c->real();
}

// Reads one option (type codes or row flags) into the items. Returns the
// failure text, or null.
const char* ReadOption(const ZblObject* opt, const char* name, const char* notNumeric,
                       std::vector<Item>& items, int Item::*field) {
    bool present = false;
    const ZblReal<double>* a = OptionArray(opt, name, present);
    if (!present) return nullptr;
    if (a == nullptr || !a->hasdata()) return notNumeric;
    if (a->shape().total64() != static_cast<std::int64_t>(items.size())) {
        return "dlcallex: opt.xxx length <> size(list)";
    }
    for (std::size_t j = 0; j < items.size(); ++j) items[j].*field = TruncToLong(a->getptr()[j]);
    return nullptr;
}

}  // namespace

// ---- dlopen, dlclose, dlquery ------------------------------------------------------

ZblObject* DLLopen(Liste<ZblObject*>* list) {
    CommandArgs args(list, "dlopen", ArgWording::kWideOrdinal);
    if (!args.Count(1, 1, " Must be 1")) return nullptr;
    const ZblChar* nameArg = args.Text(0);
    if (nameArg == nullptr) return nullptr;
    const std::string name = TextValueOf(*nameArg);
    if (globalError.isSet) return nullptr;

    zbllong h = z4dlllist.gethandle(name.c_str());
    int outcome;
    if (h >= 0) {
        outcome = z4dlllist.open(h);
    } else {
        h = z4dlllist.open(name.c_str());
        outcome = h >= 0 ? 0 : h == -1 ? 1 : h == -2 ? 2 : 3;
    }
    switch (outcome) {
        case 0:
            return ResultNumber(h, "dlopen");
        case 1:
            globalError.Set(
                kErrLoadLibrary,
                StrPrintf("dlopen: Can not find \"%s\".\r\nCheck ZBL4DLL!", name.c_str()).c_str());
            return nullptr;
        case 2:
            globalError.Set(kErrLoadLibrary,
                            StrPrintf("dlopen: Can not open\r\n%s.\r\nCheck if it is dynamic "
                                      "link library!",
                                      name.c_str())
                                .c_str());
            return nullptr;
        default:
            globalError.Set(kErrLoadLibrary, "dlopen: too many libraries opened.");
            return nullptr;
    }
}

ZblObject* DLLclose(Liste<ZblObject*>* list) {
    CommandArgs args(list, "dlclose", ArgWording::kWideOrdinal);
    if (!args.Count(0, 1, " expect no or one argument")) return nullptr;
    if (args.count() == 0) {
        z4dlllist.close();
        return nullptr;
    }
    const ZblObject* a = args[0];
    zbllong h = -1;
    if (IsText(a)) {
        h = z4dlllist.gethandle(TextOfArg(a).c_str());
    } else if (const double* n = NumberOf(a)) {
        const zbllong v = TruncToLong(*n);
        if (v >= 0 && v < z4dlllist.size()) h = v;
    }
    if (h < 0) {
        globalError.Set(kErrArgType, args.ArgMessage(0).c_str());
        return nullptr;
    }
    z4dlllist.close(h);
    return nullptr;
}

ZblObject* DLLquery(Liste<ZblObject*>* list) {
    CommandArgs args(list, "dlquery");
    if (!args.Count(0, 0, " No argument expected")) return nullptr;
    const std::vector<std::string> names = z4dlllist.getname();
    const std::vector<std::string> locations = z4dlllist.getlocation();
    const std::vector<zbllong> counts = z4dlllist.getcount();
    const auto n = static_cast<zbllong>(names.size());

    auto name = std::make_unique<ZblChar>(n);
    auto location = std::make_unique<ZblChar>(n);
    auto count = std::make_unique<ZblReal<double>>(n);
    if (!name->hasdata() || !location->hasdata() || !count->hasdata()) return nullptr;
    for (zbllong i = 0; i < n; ++i) {
        name->getptr()[i] = zblstring(names[i].c_str());
        location->getptr()[i] = zblstring(locations[i].c_str());
        count->getptr()[i] = static_cast<double>(counts[i]);
    }
    ObjectPtr result = NewComposite("dlquery");
    AddPart(*result, TextResult(std::move(name), "name"));
    AddPart(*result, TextResult(std::move(location), "location"));
    AddPart(*result, NumericResult(std::move(count), "count"));
    return FinishObject(std::move(result));
}

// ---- dlcall ------------------------------------------------------------------------

ZblObject* DLLcall(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, INT32_MAX, "dlcall:  Must be > 0")) return nullptr;
    Target target;
    if (!ParseTarget(args, target)) {
        if (!globalError.isSet) globalError.Set(kErrLoadSymbol, "dlcall: no handle");
        return nullptr;
    }
    const int k = ArgCount(args) - target.size;
    std::vector<ZblReal<double>*> data(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        ZblReal<double>* a = RealOf(Arg(args, target.size + j));
        if (a == nullptr || !a->hasdata()) {
            globalError.Set(kErrNotNumeric, StrPrintf("dlcall: %d argument", j).c_str());
            return nullptr;
        }
        data[static_cast<std::size_t>(j)] = a;
    }
    if (k > kMaxDoubleBuffers) {
        DispatchSucceeded(-2, "dlcall", target.function);
        return nullptr;
    }

    std::vector<std::vector<double>> buffers;
    std::vector<double*> pointers;
    try {
        buffers.reserve(data.size());
        for (const ZblReal<double>* a : data) {
            // Each buffer is asked of the budget before it is made.
            const auto n = static_cast<std::uint64_t>(a->shape().total64());
            if (!BlockFitsBudget(n * sizeof(double))) {
                globalError.Set(kErrNoMemory, "dlcall: buffer");
                return nullptr;
            }
            buffers.emplace_back(a->getptr(), a->getptr() + a->shape().total64());
        }
    } catch (const std::bad_alloc&) {
        globalError.Set(kErrNoMemory, "dlcall: buffer");
        return nullptr;
    }
    pointers.reserve(pointers.size() + buffers.size());
    for (auto& b : buffers) pointers.push_back(b.data());

    const int result = z4dlllist.call(target.handle, target.function.c_str(), k, pointers.data());
    // An interrupt that came while the library ran stops the statement,
    // which then stores nothing.
    if (CheckInterrupt()) return nullptr;
    // The result is made before the variables change: nothing that can
    // fail comes after the write-back.
    const bool dispatched = IsDispatched(result);
    ObjectPtr out(dispatched ? ResultNumber(result, "dlcall") : nullptr);
    if (dispatched && out == nullptr) return nullptr;

    // Whatever the function wrote reaches the variables, also when it
    // reports a failure; a buffer it left as it was changes nothing. Each
    // buffer is compared with the array as it was before the call, all of
    // them before any is written back: a variable passed twice (a, a) keeps
    // what the function wrote into either buffer, the later one where both
    // changed, and its untouched twin never writes the old values back.
    {
        const DeferInterrupt whole;
        std::vector<char> wrote(static_cast<std::size_t>(k), 0);
        for (int j = 0; j < k; ++j) {
            const auto& b = buffers[static_cast<std::size_t>(j)];
            const double* was = data[static_cast<std::size_t>(j)]->getptr();
            wrote[static_cast<std::size_t>(j)] =
                static_cast<char>(std::memcmp(was, b.data(), b.size() * sizeof(double)) != 0);
        }
        for (int j = 0; j < k; ++j) {
            ZblObject* arg = Arg(args, target.size + j);
            if (!wrote[static_cast<std::size_t>(j)] || IsConstant(arg)) continue;
            const auto& b = buffers[static_cast<std::size_t>(j)];
            std::memcpy(data[static_cast<std::size_t>(j)]->getptr(), b.data(),
                        b.size() * sizeof(double));
            NoteInPlaceChangeWithin("dlcall", arg);
        }
    }
    if (!DispatchSucceeded(result, "dlcall", target.function)) return nullptr;
    return out.release();
}

namespace {

// What dlcallex keeps of its items before the call: each buffer as laid
// out, and the array of an item whose code rounds its values (floats,
// integers), which the write-back may change even where the function
// wrote nothing.
struct KeptItems {
    std::vector<std::unique_ptr<unsigned char[]>> laid;
    std::vector<std::unique_ptr<ZblReal<double>>> arrays;
};

// Fills kept for items, each block asked of the budget; false (error 1
// recorded) when one is refused.
bool KeepItems(const std::vector<Item>& items, KeptItems& kept) {
    kept.laid.resize(items.size());
    kept.arrays.resize(items.size());
    for (std::size_t j = 0; j < items.size(); ++j) {
        const Item& item = items[j];
        if (!BlockFitsBudget(item.buffer.size)) {
            globalError.Set(kErrNoMemory, "dlcallex: buffer");
            return false;
        }
        kept.laid[j].reset(new (std::nothrow) unsigned char[item.buffer.size + 1]);
        if (kept.laid[j] == nullptr) {
            globalError.Set(kErrNoMemory, "dlcallex: buffer");
            return false;
        }
        std::memcpy(kept.laid[j].get(), item.buffer.data.get(), item.buffer.size);
        const ZblReal<double>* real = item.component->real();
        if (item.type != 8 && real != nullptr && real->hasdata()) {
            kept.arrays[j] = std::make_unique<ZblReal<double>>(*real);
            if (globalError.isSet) return false;
        }
    }
    return true;
}

// Writes the buffers back after the call. A buffer the function left as
// laid out changes nothing where its code holds doubles or texts (they come
// back exactly, and are not written); one of another code goes back all the
// same (the round trip rounds the values) and changed the array where its
// values differ from before. The note follows what changed.
void WriteItemsBack(std::vector<Item>& items, const KeptItems& kept, const ZblObject* data) {
    const DeferInterrupt whole;  // the variable changes in place
    bool changed = false;
    for (std::size_t j = 0; j < items.size(); ++j) {
        Item& item = items[j];
        const bool same =
            std::memcmp(kept.laid[j].get(), item.buffer.data.get(), item.buffer.size) == 0;
        const ZblReal<double>* before = kept.arrays[j].get();
        if (same && before == nullptr) continue;
        ptr2comp(item.component, item.type, item.byrow, item.buffer);
        const ZblReal<double>* real = item.component->real();
        changed =
            changed || !same || real == nullptr ||
            std::memcmp(before->getptr(), real->getptr(),
                        static_cast<std::size_t>(real->shape().total64()) * sizeof(double)) != 0;
    }
    if (changed) NoteInPlaceChangeWithin("dlcallex", data);
}

}  // namespace

// ---- dlcallex ----------------------------------------------------------------------

ZblObject* DLLcallEx(Liste<ZblObject*>* args) {
    if (!CheckArgCount(args, 1, INT32_MAX, "dlcallex:  Must be > 0")) return nullptr;
    Target target;
    if (!ParseTarget(args, target)) {
        if (!globalError.isSet) globalError.Set(kErrLoadSymbol, "dlcallex: no handle");
        return nullptr;
    }
    auto fail = [](const char* text) -> ZblObject* {
        globalError.Set(kErrLoadSymbol, text);
        return nullptr;
    };

    ZblObject* data = ArgCount(args) > target.size ? Arg(args, target.size) : nullptr;
    if (data == nullptr) return fail("dlcallex: empty or unsupported parameter");
    const bool composed = data->type == kObjComposed;
    std::vector<Item> items(composed ? static_cast<std::size_t>(data->ComponentCount()) : 1);

    if (ArgCount(args) > target.size + 1) {
        const ZblObject* opt = Arg(args, target.size + 1);
        if (opt == nullptr || opt->type != kObjComposed) {
            return fail("dlcallex: uncomposed optionlist");
        }
        const char* typeFailure =
            ReadOption(opt, "type", "dlcallex: opt.type has to be numeric", items, &Item::type);
        const char* rowFailure =
            ReadOption(opt, "byrow", "dlcallex: opt.byrow has to be numeric", items, &Item::byrow);
        if (rowFailure != nullptr) return fail(rowFailure);
        if (typeFailure != nullptr) return fail(typeFailure);
    }

    if (composed) {
        for (std::size_t j = 0; j < items.size(); ++j) {
            items[j].component = ItemComponent(data, static_cast<zbllong>(j));
        }
    } else if (data->defaultComponent != nullptr && (data->defaultComponent->real() != nullptr ||
                                                     data->defaultComponent->text() != nullptr)) {
        items[0].component = data->defaultComponent;
    } else {
        return fail("dlcallex: empty or unsupported parameter");
    }

    bool converted = true;
    for (Item& item : items) {
        const BufferStatus s = comp2ptr(item.component, item.type, item.byrow, item.buffer);
        if (s == BufferStatus::kNoMemory) return nullptr;
        converted &= s == BufferStatus::kOk;
    }
    if (!converted) return fail("dlcallex: conversion failed before call");

    // What the comparison after the call needs is taken before it, so that
    // a refusal ends the statement before the function changes anything.
    const bool writesBack = !IsConstant(data);
    KeptItems kept;
    if (writesBack && !KeepItems(items, kept)) return nullptr;

    std::vector<int> types;
    std::vector<void*> pointers;
    for (Item& item : items) {
        types.push_back(item.type);
        pointers.push_back(item.buffer.data.get());
    }
    const int result =
        z4dlllist.callex(target.handle, target.function.c_str(), static_cast<int>(items.size()),
                         types.data(), pointers.data());
    if (CheckInterrupt()) return nullptr;  // as dlcall: the statement stores nothing
    if (!DispatchSucceeded(result, "dlcallex", target.function)) return nullptr;
    // As in dlcall, the result comes before the change.
    ObjectPtr out(ResultNumber(result, "dlcallex"));
    if (out == nullptr) return nullptr;
    if (writesBack) WriteItemsBack(items, kept, data);
    return out.release();
}

}  // namespace zbl
