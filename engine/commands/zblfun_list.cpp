#include "zblfun_list.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "binding.h"
#include "diagnostic.h"
#include "function.h"
#include "globlist.h"
#include "changenotes.h"
#include "handler.h"
#include "object.h"
#include "removedparts.h"
#include "tokenlist.h"
#include "tokens.h"
#include "variable.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xmask.h"
#include "xreal.h"
#include "xtime.h"
#include "zblerror.h"

namespace zbl {

namespace {

bool IsList(const ZblObject* o) {
    return o->type == kObjEmpty || o->type == kObjComposed;
}

// The generated name of the element at 1-based position k.
std::string ElementName(std::int64_t k) {
    return "el" + std::to_string(k);
}

// A new element: a deep copy of e under the name.
Component* Element(const ZblObject* e, const std::string& name) {
    return new Component(new ZblObject(e, name.c_str()));
}

// False, with the error recorded, when e as an element of a list would nest
// the list deeper than kMaxNesting levels. holdsDisplay as NestingDepth's.
bool MayNest(CommandArgs& args, const ZblObject* e, bool* holdsDisplay = nullptr) {
    if (e->NestingDepth(holdsDisplay) < kMaxNesting) return true;
    return args.Fail(kErrGeneral,
                     "lists nest at most " + std::to_string(kMaxNesting) + " levels deep");
}

bool EndsStatement(const GlobalList& tokens, zbllong pos) {
    return pos >= tokens.size() || tokens[pos].type == tok::kNewline ||
           tokens[pos].type == tok::kNop;
}

// True when the running call of list is the whole statement "v = list(v)"
// and e is v's object. The parser reads the statement's end right after the
// call, and the assignment that follows overwrites v, so nothing sees e
// between the call and the assignment. The ")" of the call is the last
// token read, or the one before when the parser has read the statement's end.
bool CallOverwritesItsArgument(const ZblObject* e) {
    const GlobalList& t = parselist;
    for (zbllong close = t.pos - 1; close >= t.pos - 2 && close >= 5; --close) {
        if (t[close].type != tok::kRParen || !EndsStatement(t, close + 1)) continue;
        const TokenElement& target = t[close - 5];
        const TokenElement& argument = t[close - 1];
        const bool whole = (close - 5 == 0 || EndsStatement(t, close - 6)) &&
                           target.type == tok::kVariable && t[close - 4].type == tok::kAssign &&
                           t[close - 3].type == tok::kFunction &&
                           t[close - 3].value.function->handler == &list &&
                           t[close - 2].type == tok::kLParen && argument.type == tok::kVariable;
        // Each token has a binding of its own; both are bound by now (the
        // lexer binds a variable as it delivers it).
        return whole && argument.value.variable->useObj == e && target.value.variable->useObj == e;
    }
    return false;
}

ZblObject* Number(double v, const char* name, const char* componentName) {
    auto a = NewArray<ZblReal<double>>(1);
    if (a == nullptr) return nullptr;
    (*a)[0] = v;
    auto* c = new Component(a.get(), componentName);
    a.release();
    return new ZblObject(c, name);
}

// The object of the current frame that holds l (l itself for a variable of
// the frame), or null for a constant or an object of no frame here.
ZblObject* HolderOf(const ZblObject* l) {
    for (auto* node = constList != nullptr ? constList->head : nullptr; node != nullptr;
         node = node->next) {
        if (node->value == l) return nullptr;
    }
    return GetContainerZblObject(objList, l->id);
}

// The checks that every changing command makes first: a variable, held by
// the current frame. Its holder, or null after recording the refusal.
ZblObject* ChangeableList(CommandArgs& args) {
    ZblObject* l = args[0];
    if (!args.Require(l->writeprot != 0, kErrGeneral, "does not work with temporary objects")) {
        return nullptr;
    }
    ZblObject* holder = HolderOf(l);
    if (!args.Require(holder != nullptr, kErrGeneral, "cannot change a constant")) return nullptr;
    // A variable of the top level left without a value (free, or delete of
    // its last element, earlier in this statement) is deleted: it ends with
    // the statement, and nothing changes it back into a value.
    if (objList == globObjList && holder->ComponentCount() == 0) {
        args.Fail(kErrGeneral, std::string("this statement had deleted ") + holder->Name());
        return nullptr;
    }
    return holder;
}

// The 0-based position of a script's 1-based position argument (truncated),
// or -1 for NaN and values out of range.
std::int64_t PositionOf(const ZblReal<double>& p) {
    const zbllong k = TruncToLong(ScalarOf(p));
    return k == kCastInvalid ? -1 : std::int64_t{k} - 1;
}

// A list that a command changes at the position of an existing element.
struct ListPosition {
    ZblObject* list;
    ZblObject* holder;  // as ChangeableList's
    zbllong index;      // 0-based
};

// The checks of the commands that change list argument 0 at the position
// of argument 1 (1-based): a changeable list and a position of one of its
// elements (outOfRange: the refusal's text otherwise). False after
// recording the refusal.
bool ElementPosition(CommandArgs& args, const char* outOfRange, ListPosition& out) {
    ZblObject* l = args[0];
    ZblObject* holder = ChangeableList(args);
    if (holder == nullptr) return false;
    if (!args.Require(IsList(l), kErrGeneral, "first argument expected list")) return false;
    const ZblReal<double>* p = args.Numeric(1);
    if (p == nullptr) return false;
    const std::int64_t i = PositionOf(*p);
    if (!args.Require(i >= 0 && i < l->ComponentCount(), kErrGeneral, outOfRange)) return false;
    out = {l, holder, static_cast<zbllong>(i)};
    return true;
}

// Element count of an array, 0 without a block.
template <class A>
double Count(const A* a) {
    return a != nullptr && a->getptr() != nullptr ? static_cast<double>(a->shape().total64()) : 0;
}

}  // namespace

ZblObject* list(Liste<ZblObject*>* list) {
    CommandArgs args(list, "list");
    if (!args.Count(1, INT32_MAX, "Must >= 1")) return nullptr;
    bool holdsDisplay = false;
    for (int k = 0; k < args.count(); ++k) {
        if (!MayNest(args, args[k], &holdsDisplay)) return nullptr;
    }
    // v = list(v): the element is v's object itself, which the assignment
    // turns into v's old value without copying it (building a list by
    // nesting it level by level costs no copy of the levels below).
    ZblObject* own = args[0];
    const bool plain =
        own->type != kObjDisplay && !holdsDisplay &&
        (own->defaultComponent == nullptr || own->defaultComponent->type != kCompDisplay) &&
        std::strcmp(own->Name(), kTmpName) != 0;
    if (args.count() == 1 && own->writeprot != 0 && plain && !globalError.isSet &&
        CallOverwritesItsArgument(own)) {
        return new ZblObject(new Component(own), nullptr);
    }
    ObjectPtr result;
    for (int k = 0; k < args.count(); ++k) {
        const ZblObject* a = args[k];
        const std::string name =
            std::strcmp(a->Name(), kTmpName) == 0 ? ElementName(k + 1) : std::string(a->Name());
        Component* c = Element(a, name);
        if (result == nullptr) {
            result.reset(new ZblObject(c, nullptr));
        } else {
            result->InsertComponent(result->ComponentCount(), c);
        }
    }
    return FinishObject(std::move(result));
}

ZblObject* NumberOfComponents(Liste<ZblObject*>* list) {
    CommandArgs args(list, "size");
    if (!args.Count(1, 1, "accepts just one parameter")) return nullptr;
    const ZblObject* x = args[0];
    double n = 0;
    if (IsList(x)) {
        n = static_cast<double>(x->ComponentCount());
    } else if (const ZblReal<double>* a = RealOf(x)) {
        n = Count(a);
    } else if (const ZblChar* t = TextOf(x)) {
        n = Count(t);
    } else if (const ZblTime* t = TimeOf(x)) {
        n = Count(t);
    }
    return Number(n, "size", "size");
}

ZblObject* appendObject(Liste<ZblObject*>* list) {
    CommandArgs args(list, "appendObject");
    if (!args.Count(2)) return nullptr;
    ZblObject* l = args[0];
    const ZblObject* e = args[1];
    ZblObject* holder = ChangeableList(args);
    if (holder == nullptr || !MayNest(args, e) || !MayNest(args, l)) return nullptr;
    const std::string name =
        e->writeprot != 0 ? std::string(e->Name()) : ElementName(l->ComponentCount() + 1);
    if (IsList(l)) {
        // The list's tree is protected already: the new element's is enough.
        std::unique_ptr<Component> c(Element(e, name));
        if (globalError.isSet) return nullptr;  // a refused copy: l stays as it was
        Component* added = c.get();
        const DeferInterrupt whole;  // l changes in place: the change runs to its end
        l->AppendComponent(c.release());
        if (l->writeprot) added->object()->SetWriteProtection();
        if (l->ComponentCount() == 2) holder->SetDefaultZblDouble();
        NoteInPlaceChange("append", holder);
    } else {
        // The old value and the new element, moved into l where it stands.
        ObjectPtr both(new ZblObject(l->Name()));
        both->InsertComponent(0, Element(l, l->Name()));
        both->InsertComponent(1, Element(e, name));
        if (globalError.isSet) return nullptr;
        const DeferInterrupt whole;
        l->TransferComponents(both.get());
        if (l->writeprot) l->SetWriteProtection();
        if (l->ComponentCount() == 2) holder->SetDefaultZblDouble();
        NoteInPlaceChange("append", holder);
    }
    return nullptr;
}

ZblObject* insertObject(Liste<ZblObject*>* list) {
    CommandArgs args(list, "insertObject");
    if (!args.Count(3)) return nullptr;
    ListPosition at{};
    if (!ElementPosition(args, "position not valid", at) || !MayNest(args, args[2])) return nullptr;
    std::unique_ptr<Component> c(Element(args[2], ElementName(std::int64_t{at.index} + 1)));
    if (globalError.isSet) return nullptr;  // a refused copy: the list stays as it was
    const DeferInterrupt whole;             // the list changes in place
    at.list->InsertComponent(at.index, c.release());
    at.list->SetWriteProtection();
    if (at.index == 0) at.holder->SetDefaultZblDouble();
    NoteInPlaceChange("insert", at.holder);
    return nullptr;
}

ZblObject* deleteObject(Liste<ZblObject*>* list) {
    if (!CheckArgCount(list, 2, 2, "deleteObjects: must be 2")) return nullptr;
    CommandArgs args(list, "deleteObject");
    ListPosition at{};
    if (!ElementPosition(args, "no argument at position", at)) return nullptr;
    const DeferInterrupt whole;  // the list changes in place
    // The element leaves the list now and is destroyed when the statement
    // ends: what the statement read of it before stays readable.
    KeepRemovedPart(at.list->DetachComponent(at.index));
    if (at.index == 0) at.holder->SetDefaultZblDouble();
    // Without its last element a variable of the top level is deleted (it
    // ends with the statement).
    NoteInPlaceChange(
        "delete", at.holder,
        at.holder->ComponentCount() == 0 ? InPlaceChange::kDeleted : InPlaceChange::kChanged);
    return nullptr;
}

ZblObject* containsComponent(Liste<ZblObject*>* list) {
    CommandArgs args(list, "containsComponent", ArgWording::kWideOrdinal);
    if (!args.Count(2)) return nullptr;
    const ZblChar* s = args.Text(1);
    if (s == nullptr) return nullptr;
    const std::string name = TextValueOf(*s);
    if (globalError.isSet) return nullptr;
    const ZblObject* x = args[0];
    if (!IsList(x)) {
        const ZblChar* t = TextOf(x);
        if (t == nullptr) return Number(0, "comp", "comp");
        const std::string target = TextValueOf(*t);
        if (globalError.isSet) return nullptr;
        x = GetZblObject(objList, target.c_str());
        if (x == nullptr) return Number(-1, "comp", "_tmpc");
        if (!IsList(x)) return Number(0, "comp", "comp");
    }
    zbllong pos = -1;
    const double found = x->GetComponent(name.c_str(), pos) != nullptr ? pos + 1 : 0;
    return Number(found, "comp", "comp");
}

ZblObject* namesOfComponents(Liste<ZblObject*>* list) {
    if (!CheckArgCount(list, 1, 1, "namesOfObjects: must be 1")) return nullptr;
    const ZblObject* x = Arg(list, 0);
    if (!Require(IsList(x), kErrGeneral, "namesOfObject: object is simple")) return nullptr;
    const zbllong n = x->ComponentCount();
    auto names = std::make_unique<ZblChar>();
    if (n == 0) {
        names->setdim(ZblIndex(0, 1));
        return FinishText(std::move(names), "names");
    }
    names = NewArray<ZblChar>(n);
    if (names == nullptr) return nullptr;
    zbllong k = 0;
    for (auto* node = x->components.head; node != nullptr; node = node->next, ++k) {
        const Component* c = node->value;
        if (c->type != kCompObject) WriteDiagnostic("ERROR: Component should be an object!\n");
        (*names)[k] = zblstring(c->name != nullptr ? c->name : kTmpComponentName);
    }
    return FinishText(std::move(names), "names");
}

}  // namespace zbl
