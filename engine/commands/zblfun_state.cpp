#include "zblfun_state.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "binding.h"
#include "changenotes.h"
#include "filesearch.h"
#include "function.h"
#include "globlist.h"
#include "handler.h"
#include "macro.h"
#include "object.h"
#include "removedparts.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

namespace {

// Type code of an object made of one procedure reference.
constexpr zbllong kObjProcRef = 32;

// Kind code of an object given directly (byName false) or found by name.
double KindCode(const ZblObject* o, bool byName) {
    switch (o->type) {
        case kObjEmpty:
            return 0;
        case kObjReal:
            return 1;
        case kObjText:
            return 2;
        case kObjTime:
            return 3;
        case kObjDisplay:
            return 4;
        case kObjProcRef:
            return byName ? 9 : 5;
        default:
            return 9;
    }
}

// 10 when a procedure of that name exists or can be loaded, else 0.
double ProcedureBonus(const char* name) {
    return GetMacro(&macList, name) != nullptr ? 10 : 0;
}

// A new 1 x 1 numeric array holding v.
std::unique_ptr<ZblReal<double>> Single(double v) {
    auto a = NewArray<ZblReal<double>>(1);
    if (a != nullptr) (*a)[0] = v;
    return a;
}

// The checks shared by error and warning: two arguments, a purely numeric
// condition and a purely text message (a composed object is refused even
// when its first component has the right kind). The condition truncated
// toward zero (NaN counts as non-zero); null text after a refusal.
const char* ConditionAndText(CommandArgs& args, bool& raise) {
    if (!args.Count(2, 2, " Must be 2")) return nullptr;
    const ZblObject* cond = args[0];
    if (!Require(cond->type == kObjReal, kErrNotNumeric, args.ArgMessage(0).c_str())) {
        return nullptr;
    }
    const ZblObject* text = args[1];
    if (!Require(text->type == kObjText, kErrNotNumeric, args.ArgMessage(1).c_str())) {
        return nullptr;
    }
    raise = TruncToLong(ScalarOf(*RealOf(cond))) != 0;
    return TextValueOf(*TextOf(text));
}

// The text argument of existglobal, getglobal and putglobal.
const char* NameArg(CommandArgs& args) {
    if (!args.Count(1, 1, " Must be 1")) return nullptr;
    const ZblChar* t = args.Text(0);
    return t != nullptr ? TextValueOf(*t) : nullptr;
}

// Drops the value of a variable of the current frame: its components leave
// it now and are destroyed when the statement ends (what the statement read
// of them before stays readable, removedparts.h); the empty object stays
// where it is, write-protected, until the tidy-up at the end of the
// top-level statement removes it.
void Release(ZblObject* o) {
    const DeferInterrupt whole;  // the variable changes in place
    if (o->type != kObjDisplay) {
        KeepRemovedValue(o, objList);
        return;
    }
    // A display has left the display list already (FreeDisplay): it goes now.
    o->DelWriteProtection();
    o->DeleteComponents();
    o->SetDefaultZblDouble();
    o->SetWriteProtection();
}

// A text column of the names, or null for none.
ObjectPtr NameColumn(const std::vector<std::string>& names, const char* part) {
    if (names.empty()) return nullptr;
    auto t = NewArray<ZblChar>(static_cast<zbllong>(names.size()));
    if (t == nullptr) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
        (*t)[static_cast<zbllong>(i)] = zblstring(names[i].c_str());
    }
    return TextResult(std::move(t), part);
}

// free of a display object: it must be the display list's own entry.
void FreeDisplay(ZblObject* a) {
    zbllong pos = -1;
    if (FindObjectById(displayList, a->id, pos) != a) {
        globalError.Set(kErrInternal, "free: display list inconsistent");
        return;
    }
    dispRemove(pos);
    zbllong at = -1;
    if (ZblObject* o = GetZblObject(objList, a->Name(), at)) Release(o);
}

}  // namespace

ZblObject* setError(Liste<ZblObject*>* list) {
    CommandArgs args(list, "setError", ArgWording::kWideOrdinal);
    bool raise = false;
    const char* text = ConditionAndText(args, raise);
    if (text != nullptr && raise) globalError.Set(kErrScript, text);
    return nullptr;
}

ZblObject* setWarning(Liste<ZblObject*>* list) {
    CommandArgs args(list, "setWarning", ArgWording::kWideOrdinal);
    bool raise = false;
    const char* text = ConditionAndText(args, raise);
    if (text != nullptr && raise) globalWarning.Set(kWarnTavel, text);
    return nullptr;
}

ZblObject* isNotEmpty(Liste<ZblObject*>* list) {
    CommandArgs args(list, "isNotEmpty");
    if (!args.Count(1, INT32_MAX, " Must be >= 1")) return nullptr;
    const int n = args.count();
    auto codes = NewArray<ZblReal<double>>(n);
    if (codes == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) {
        const ZblObject* a = args[i];
        double code;
        if (a->type == kObjText && std::strcmp(a->Name(), kTmpName) == 0) {
            const std::string name = TextValueOf(*TextOf(a));
            code = -1;
            if (const ZblObject* o = GetZblObject(objList, name.c_str())) code = KindCode(o, true);
            if (ProcedureBonus(name.c_str()) != 0) code = code < 0 ? 10 : code + 10;
        } else {
            code = KindCode(a, false);
        }
        (*codes)[i] = code;
    }
    return FinishNumeric(std::move(codes), "exist");
}

ZblObject* existGlobal(Liste<ZblObject*>* list) {
    CommandArgs args(list, "existGlobal", ArgWording::kWideOrdinal);
    const char* s = NameArg(args);
    if (s == nullptr) return nullptr;
    const std::string name = s;
    double code = 0;
    if (const ZblObject* o = GetZblObject(globObjList, name.c_str())) code = KindCode(o, true);
    code += ProcedureBonus(name.c_str());
    return FinishNumeric(Single(code), "exglb");
}

ZblObject* getGlobal(Liste<ZblObject*>* list) {
    CommandArgs args(list, "getGlobal", ArgWording::kWideOrdinal);
    const char* s = NameArg(args);
    if (s == nullptr) return nullptr;
    const ZblObject* g = GetZblObject(globObjList, s);
    if (g == nullptr) {
        args.Fail(kErrInternal, std::string(" can not find global object ") + s);
        return nullptr;
    }
    return new ZblObject(g);
}

ZblObject* putGlobal(Liste<ZblObject*>* list) {
    CommandArgs args(list, "putGlobal", ArgWording::kWideOrdinal);
    const char* s = NameArg(args);
    if (s == nullptr) return nullptr;
    ZblObject* local = GetZblObject(objList, s);
    if (!args.Require(local != nullptr, kErrInternal, "object not found")) return nullptr;
    if (objList == globObjList) return nullptr;
    ZblObject* global = GetZblObject(globObjList, s);
    if (global == local) return nullptr;
    // The copy hears the interrupt; a stopped copy is partial and changes no
    // global.
    auto copy = std::make_unique<ZblObject>(local);
    if (globalError.isSet && globalError.code == kErrInterrupt) return nullptr;
    if (global == nullptr) {
        globObjList->fuegeEin(copy.release(), globObjList->count);
        return nullptr;
    }
    // The global object takes the copy's components where it stands; its
    // old ones may be held by the caller's statement and go with it.
    KeepRemovedValue(global, globObjList);
    global->DelWriteProtection();
    global->TransferComponents(copy.get());
    global->SetDefaultZblDouble();
    global->SetWriteProtection();
    return nullptr;
}

ZblObject* xaInfo(Liste<ZblObject*>* list) {
    CommandArgs args(list, "info");
    if (!args.Count(0, 0, "no arguments required")) return nullptr;
    std::vector<std::string> objects;
    if (objList != nullptr) {
        for (auto* node = objList->head; node != nullptr; node = node->next) {
            objects.emplace_back(node->value != nullptr ? node->value->Name() : kTmpName);
        }
    }
    std::vector<std::string> functions;
    for (zbllong i = 0; i < funList.count; ++i) {
        const char* name = funList[i]->name;
        if (name[0] != '#') functions.emplace_back(name);
    }
    std::vector<std::string> tavels;
    if (macList.count > 0) {
        macList.SortIfChanged();  // the procedures in name order
        for (zbllong i = 0; i < macList.count; ++i) tavels.emplace_back(macList[i]->name);
        for (std::string& name : z4ml.names()) tavels.push_back(std::move(name));
    }
    ObjectPtr result = NewComposite("info");
    AddPart(*result, NameColumn(objects, "objects"));
    AddPart(*result, NameColumn(functions, "functions"));
    AddPart(*result, NameColumn(tavels, "tavels"));
    return FinishObject(std::move(result));
}

ZblObject* deleteObj(Liste<ZblObject*>* args) {
    ZblObject* a = Arg(args, 0);
    if (objList != globObjList) {
        globalWarning.Set(kWarnFreeInProc, nullptr);
    } else if (a == nullptr && WrittenArgumentCount(args) > 0) {
        // free(append(l, 1)): an argument that gives no value names no
        // variable, so none is deleted.
    } else if (a == nullptr) {
        for (auto* node = objList->head; node != nullptr; node = node->next) {
            if (node->value == nullptr) continue;
            NoteInPlaceChange("free", node->value, InPlaceChange::kDeleted);
            Release(node->value);
        }
    } else if (a->defaultComponent != nullptr && a->defaultComponent->type == kCompDisplay) {
        FreeDisplay(a);
    } else if (TextOf(a) != nullptr && !a->writeprot) {
        const std::string name = TextValueOf(*TextOf(a));
        if (ZblObject* o = GetZblObject(objList, name.c_str())) {
            NoteInPlaceChange("free", o, InPlaceChange::kDeleted);
            Release(o);
        } else {
            globalError.Set(kErrNoObject, name.c_str());
        }
    } else if (a->writeprot) {
        zbllong pos = -1;
        if (ZblObject* o = FindObjectById(objList, a->id, pos)) {
            NoteInPlaceChange("free", o, InPlaceChange::kDeleted);
            Release(o);
        } else {
            globalError.Set(kErrNoObject, "should not happen");
        }
    }
    // The executor deletes no argument of free: the temporaries are ours.
    for (int i = 0; i < ArgCount(args); ++i) {
        ZblObject* o = Arg(args, i);
        if (o != nullptr && !o->writeprot) delete o;
    }
    return nullptr;
}

}  // namespace zbl
