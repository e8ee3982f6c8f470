#include "object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "diagnostic.h"
#include "globlist.h"
#include "xinterrupt.h"
#include "otxtstream.h"
#include "xchar.h"
#include "xmask.h"
#include "xprint.h"
#include "xreal.h"
#include "xtime.h"
#include "zblassert.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zjprotocol.h"

namespace zbl {

zbllong ZblObjectId = 1;

namespace {

// Changes of the component lists of held objects (objects nested in another)
// so far; a kept nesting depth stamped with an older count is stale. It
// starts at 1, so that the stamp 0 of a new object is never current.
std::uint64_t heldObjectChanges = 1;

}  // namespace

char* DupName(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

namespace {

// Text for showing a time component.
constexpr const char* kTimeNotShown =
    "You can not show a time vector directly, please use dayofweek etc.";

zbllong NextObjectId() {
    // Ids must stay unique and positive; running out cannot be repaired.
    if (ZblObjectId <= 0 || ZblObjectId == INT32_MAX) {
        WriteDiagnostic("internal ERROR: ZblObject: no object ids left\n");
        std::exit(1);
    }
    return ZblObjectId++;
}

// Type mask of an object whose only component has the given code.
zbllong TypeOfCode(zbllong code) {
    switch (code) {
        case 1:
            return kObjReal;
        case 2:
            return 2;
        case kCompObject:
            return kObjComposed;
        case 4:
            return 8;
        case kCompDisplay:
            return kObjDisplay;
        case 6:
            return 32;
        case kCompChar:
            return kObjText;
        case kCompMask:
            return kObjMask;
        case kCompTime:
            return kObjTime;
        default:
            return kObjEmpty;
    }
}

// Appends items to list in one walk to its end (fuegeEin at the end walks the
// whole list for every element).
void AppendAll(Liste<Component*>& list, const std::vector<Component*>& items) {
    if (items.empty()) return;
    Liste<Component*>::Node** link = &list.head;
    while (*link != nullptr) link = &(*link)->next;
    for (Component* c : items) {
        *link = new Liste<Component*>::Node{c, nullptr};
        link = &(*link)->next;
    }
    list.count += static_cast<int>(items.size());
    list.cursor = list.head;
    list.cursorIndex = 0;
}

// Moves every node of from to the end of to; from is left empty.
void SpliceAll(Liste<Component*>& to, Liste<Component*>& from) {
    if (from.head == nullptr) return;
    Liste<Component*>::Node** link = &to.head;
    while (*link != nullptr) link = &(*link)->next;
    *link = from.head;
    to.count += from.count;
    to.cursor = to.head;
    to.cursorIndex = 0;
    from.head = nullptr;
    from.count = 0;
    from.cursor = nullptr;
    from.cursorIndex = 0;
}

// A whole text output: through the protocol when there is one, else the
// core's text hook (standard error without a client).
void SendText(const char* text) {
    if (protocol != nullptr) {
        protocol->sendString(text);
    } else {
        SendString(text);
    }
}

// Whether a component of o holds a nested object.
bool HoldsNested(const ZblObject* o) {
    for (auto* node = o->components.head; node != nullptr; node = node->next) {
        if (node->value != nullptr && node->value->object() != nullptr) return true;
    }
    return false;
}

// Calls visit(c, holder) for every component c of root's tree (root's own
// included) whose payload is a nested object, holder being the object whose
// component c is; visit returns whether to go on into the component's object
// as it is after the call. The work list is made only
// for nested objects that hold nested objects themselves, so a list of
// plain values costs no allocation.
template <class Visit>
void ForEachNested(const ZblObject* root, Visit visit) {
    std::vector<const ZblObject*> toVisit;
    for (const ZblObject* o = root;;) {
        for (auto* node = o->components.head; node != nullptr; node = node->next) {
            Component* c = node->value;
            if (c == nullptr || c->object() == nullptr) continue;
            if (visit(c, o) && c->object() != nullptr && HoldsNested(c->object()))
                toVisit.push_back(c->object());
        }
        if (toVisit.empty()) return;
        o = toVisit.back();
        toVisit.pop_back();
    }
}

}  // namespace

// ---- Component --------------------------------------------------------------

Component::Component(zbllong code, void* payload, const char* name)
    : type(code), name(DupName(name)), data(payload) {
    if (code == kCompObject && payload != nullptr) ++static_cast<ZblObject*>(payload)->holders_;
    if (vmkdebug) WriteDiagnosticF("Comp:\tconstruct\t%p\n", static_cast<void*>(this));
}

Component::Component(ZblReal<double>* a, const char* name) : Component(kCompReal, a, name) {}
Component::Component(ZblChar* a, const char* name) : Component(kCompChar, a, name) {}
Component::Component(ZblMask* a, const char* name) : Component(kCompMask, a, name) {}
Component::Component(ZblTime* a, const char* name) : Component(kCompTime, a, name) {}
Component::Component(ZblObject* obj)
    : Component(kCompObject, obj, obj != nullptr ? obj->Name() : kTmpName) {}

Component::Component(const Component* src) : Component(src->type, nullptr, src->name) {
    if (src->data == nullptr) return;
    switch (src->type) {
        case kCompReal:
            data = new ZblReal<double>(*src->real());
            break;
        case kCompChar:
            data = new ZblChar(*src->text());
            break;
        case kCompMask:
            data = new ZblMask(*src->mask());
            break;
        case kCompTime:
            data = new ZblTime(*src->time());
            break;
        case kCompObject:
            data = new ZblObject(src->object());
            ++object()->holders_;
            break;
        default:
            // A display payload has no class of its own here and is never
            // released by a component, so a copy refers to the same one.
            data = src->data;
            break;
    }
}

namespace {

// A nested object is deleted at once while the deletions under way are
// few; deeper down it waits on a list until the one being deleted is done,
// so that a deep tree is destroyed level by level from the list, never by
// recursion past kDirectDeletes levels.
constexpr int kDirectDeletes = 64;
int directDeletes = 0;
std::vector<ZblObject*>* pendingDeletes = nullptr;

void DeleteNested(ZblObject* o) {
    if (directDeletes < kDirectDeletes) {
        ++directDeletes;
        delete o;
        --directDeletes;
        return;
    }
    if (pendingDeletes != nullptr) {
        pendingDeletes->push_back(o);
        return;
    }
    std::vector<ZblObject*> pending;
    pendingDeletes = &pending;
    delete o;
    while (!pending.empty()) {
        ZblObject* next = pending.back();
        pending.pop_back();
        delete next;
    }
    pendingDeletes = nullptr;
}

}  // namespace

Component::~Component() {
    if (vmkdebug) WriteDiagnosticF("Comp: destruct\t\t%p\n", static_cast<void*>(this));
    delete[] name;
    if (data == nullptr) return;
    switch (type) {
        case kCompReal:
            delete real();
            break;
        case kCompChar:
            delete text();
            break;
        case kCompMask:
            delete mask();
            break;
        case kCompTime:
            delete time();
            break;
        case kCompObject:
            --object()->holders_;
            // A protected nested object is shared: it stays with its holder.
            if (object()->writeprot == 0) DeleteNested(object());
            break;
        default:
            break;
    }
}

void Component::Print(const char* path) const {
    if (data == nullptr) return;
    switch (type) {
        case kCompReal:
            if (protocol != nullptr) {
                protocol->sendContent(*real(), path, nullptr);
            } else {
                mdump(*real(), nullptr, path, 1);
            }
            break;
        case kCompObject:
            object()->Print(path);
            break;
        case kCompChar:
            if (protocol != nullptr) {
                protocol->sendContent(*text(), path, nullptr);
            } else {
                text()->mdump("%s", nullptr, path, 1);
            }
            break;
        case kCompMask:
            // The mask printer writes into memory; the text then goes out as
            // a framed text output, never as raw bytes on the protocol stream.
            if (protocol != nullptr) {
                Zblostream printed(PrintRefusalNote(path));
                mask()->mdump(nullptr, &printed, nullptr, 1);
                if (printed.refused() || (globalError.isSet && globalError.code == kErrInterrupt))
                    break;
                protocol->sendPrintedText(std::string_view(printed.ptr(), printed.len()));
            } else {
                mask()->mdump(nullptr, nullptr, nullptr, 1);
            }
            break;
        case kCompTime:
            globalError.Set(kErrTime, kTimeNotShown);
            break;
        default:
            break;
    }
}

// ---- ZblObject: construction and destruction ----------------------------------

namespace {
// Live objects that were emptied (ZblObject::EmptiedObjects).
zbllong emptiedObjects = 0;
}  // namespace

void ZblObject::Init(const char* newName, bool traceName) {
    name = DupName(newName);
    type = kObjEmpty;
    id = NextObjectId();
    motherid = 0;
    empty = 1;
    writeprot = 0;
    defaultDouble = nullptr;
    defaultComponent = nullptr;
    if (vmkdebug) {
        if (traceName) {
            WriteDiagnosticF("Obj:\tconstruct\t%p\t%d\t%s\n", static_cast<void*>(this),
                             static_cast<int>(id), Name());
        } else {
            WriteDiagnosticF("Obj:\tconstruct\t%p\t%d\n", static_cast<void*>(this),
                             static_cast<int>(id));
        }
    }
}

ZblObject::ZblObject(const char* newName) {
    Init(newName, false);
}

ZblObject::ZblObject(ZblReal<double>* a, const char* newName) {
    Init(newName, true);
    if (a != nullptr) components.fuegeEin(new Component(a, newName), 0);
    SetDefaultZblDouble();
}

ZblObject::ZblObject(ZblChar* a, const char* newName) {
    Init(newName, true);
    if (a != nullptr) components.fuegeEin(new Component(a, newName), 0);
    SetDefaultZblDouble();
}

ZblObject::ZblObject(ZblMask* a, const char* newName) {
    Init(newName, true);
    if (a != nullptr) components.fuegeEin(new Component(a, newName), 0);
    SetDefaultZblDouble();
}

ZblObject::ZblObject(ZblTime* a, const char* newName) {
    Init(newName, true);
    if (a != nullptr) components.fuegeEin(new Component(a, newName), 0);
    SetDefaultZblDouble();
}

ZblObject::ZblObject(Component* c, const char* newName) {
    Init(newName, true);
    if (c != nullptr) components.fuegeEin(c, 0);
    SetDefaultZblDouble();
    if (c != nullptr && c->type == kCompDisplay) dispAppend(this);
}

ZblObject::ZblObject(const ZblObject* src) {
    Init(src != nullptr ? src->name : nullptr, true);
    if (src == nullptr) return;
    CopyComponentsOf(src);
    motherid = src->id;
    SetDefaultsOfLevel();
    if (type == kObjDisplay) dispAppend(this);
}

ZblObject::ZblObject(const ZblObject* src, const char* newName) {
    Init(newName, true);
    if (src == nullptr) return;
    CopyComponentsOf(src);
    SetDefaultsOfLevel();
    if (src->defaultComponent != nullptr && src->defaultComponent->type == kCompDisplay) {
        dispAppend(this);
    }
}

ZblObject::ZblObject(ShellOf, const ZblObject* src) {
    Init(src->name, true);
    motherid = src->id;
}

void ZblObject::CopyComponentsOf(const ZblObject* src) {
    // Nested objects are made as shells and filled from the work list; the
    // copies of every level exist before their defaults are set, deepest
    // first (the reverse of the order they were made in). A copy is appended
    // as soon as it is made (the object is new, so src cannot lie in it),
    // and the work lists take heap blocks only where there are nested
    // objects: copying a flat list of three costs the three components and
    // their nodes, nothing more. Once an interrupt has stopped the copy of an
    // array, or the budget has refused one, the rest is not copied: the copy
    // is no value any more, and its statement stores nothing (going on would
    // build the whole tree's objects, names and nodes without their arrays).
    std::vector<std::pair<ZblObject*, const ZblObject*>> toFill;
    std::vector<ZblObject*> nested;
    ZblObject* to = this;
    const ZblObject* from = src;
    for (;;) {
        for (auto* node = from->components.head; node != nullptr; node = node->next) {
            if (globalError.isSet &&
                (globalError.code == kErrInterrupt || globalError.code == kErrNoMemory)) {
                toFill.clear();
                break;
            }
            const Component* c = node->value;
            if (c == nullptr) continue;
            Component* copy = nullptr;
            if (c->type == kCompObject && c->data != nullptr) {
                auto* shell = new ZblObject(ShellOf{}, c->object());
                copy = new Component(kCompObject, shell, c->name);
                toFill.emplace_back(shell, c->object());
                nested.push_back(shell);
            } else {
                copy = new Component(c);
            }
            to->components.haengeAn(copy);
        }
        if (toFill.empty()) break;
        std::tie(to, from) = toFill.back();
        toFill.pop_back();
    }
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) {
        (*it)->SetDefaultsOfLevel();
        if ((*it)->type == kObjDisplay) dispAppend(*it);
    }
}

void ZblObject::DestroyComponents() {
    if (components.count > 0) NestingChanged();
    while (components.count > 0) {
        Component* c = components.head->value;
        components.loesche(0);
        delete c;
    }
}

ZblObject::~ZblObject() {
    if (emptied_) --emptiedObjects;
    if (vmkdebug) {
        WriteDiagnosticF("Obj: destruct\t\t%p\t%d\t%s\n", static_cast<void*>(this),
                         static_cast<int>(id), Name());
    }
    if (writeprot) {
        // Shared: its holder still uses the name and the components.
        WriteDiagnostic("internal ERROR: ~Obj:  ZblObject was write protected!\n");
        return;
    }
    if (type == kObjDisplay) {
        zbllong pos = -1;
        if (FindObjectById(displayList, id, pos) == this) {
            dispRemove(pos);
        } else {
            WriteDiagnostic("display not found in displayList\n");
        }
        pos = -1;
        if (FindObjectById(globObjList, id, pos) == this) globObjList->loesche(pos);
        DestroyComponents();
    }
    delete[] name;
    name = nullptr;
    DestroyComponents();
}

// ---- ZblObject: state ---------------------------------------------------------

Component* ZblObject::ComponentAt(zbllong pos) const {
    if (pos < 0 || pos >= components.count) return nullptr;
    auto* node = components.head;
    for (zbllong i = 0; i < pos; ++i) node = node->next;
    return node->value;
}

namespace {

// Sets the protection flag of o and of every object nested in it.
void SetProtectionOfTree(ZblObject* o, int value) {
    o->writeprot = value;
    // Most objects hold no nested object: no walk to set up.
    if (!HoldsNested(o)) return;
    ForEachNested(o, [value](Component* c, const ZblObject*) {
        c->object()->writeprot = value;
        return true;
    });
}

}  // namespace

void ZblObject::SetWriteProtection() {
    SetProtectionOfTree(this, 1);
}

void ZblObject::DelWriteProtection() {
    SetProtectionOfTree(this, 0);
}

zbllong ZblObject::EmptiedObjects() {
    return emptiedObjects;
}

void ZblObject::SetEmpty(int value) {
    if (value == 1 && empty == 0 && !emptied_) {
        emptied_ = true;
        ++emptiedObjects;
    } else if (value == 0 && emptied_) {
        emptied_ = false;
        --emptiedObjects;
    }
    empty = value;
}

void ZblObject::SetName(const char* newName) {
    // Copy first: newName may be this object's own name.
    char* copy = DupName(newName);
    delete[] name;
    name = copy;
}

void ZblObject::SetType() {
    if (components.count == 0) {
        type = kObjEmpty;
        SetEmpty(1);
        return;
    }
    SetEmpty(0);
    if (components.count == 1 && components.head->value != nullptr) {
        type = TypeOfCode(components.head->value->type);
    } else {
        type = kObjComposed;
    }
}

namespace {

// The nested object that is o's first component, or null.
ZblObject* FirstNested(const ZblObject* o) {
    if (o->empty) return nullptr;
    const Component* first = o->components.head->value;
    return first != nullptr ? first->object() : nullptr;
}

// The default component and array of an object whose first component is no
// nested object (they are those of the leaf of a chain of first objects).
void LeafDefaults(const ZblObject* o, Component*& component, ZblReal<double>*& real) {
    component = nullptr;
    real = nullptr;
    if (o->empty) return;
    component = o->components.head->value;
    if (component != nullptr && component->type == kCompReal) real = component->real();
}

}  // namespace

void ZblObject::SetDefaultZblDouble() {
    // Down the chain of first nested objects to its leaf, recomputing each
    // level's type; then every level of the chain takes the leaf's defaults.
    ZblObject* leaf = this;
    leaf->SetType();
    while (ZblObject* next = FirstNested(leaf)) {
        leaf = next;
        leaf->SetType();
    }
    Component* component = nullptr;
    ZblReal<double>* real = nullptr;
    LeafDefaults(leaf, component, real);
    for (ZblObject* o = this;; o = FirstNested(o)) {
        o->defaultComponent = component;
        o->defaultDouble = real;
        if (o == leaf) break;
    }
}

void ZblObject::SetDefaultsOfLevel() {
    SetType();
    if (ZblObject* nested = FirstNested(this)) {
        defaultComponent = nested->defaultComponent;
        defaultDouble = nested->defaultDouble;
    } else {
        LeafDefaults(this, defaultComponent, defaultDouble);
    }
}

namespace {

// The double array of o when o is an unshared, unnamed temporary with one
// unnamed double component and no relation to another object; else null.
// Nothing qualifies while objects are traced, so that every result is made
// (and traced) as a new object.
ZblReal<double>* PlainTemporaryArray(const ZblObject& o) {
    if (vmkdebug || o.writeprot != 0 || o.name != nullptr || o.motherid != 0 ||
        o.type != kObjReal || o.components.count != 1) {
        return nullptr;
    }
    const Component* c = o.components.head->value;
    if (c == nullptr || c->type != kCompReal || c->name != nullptr || c != o.defaultComponent ||
        c->real() != o.defaultDouble) {
        return nullptr;
    }
    return o.defaultDouble;
}

}  // namespace

bool ZblObject::ReuseForReal(ZblReal<double>&& r) {
    ZblReal<double>* own = PlainTemporaryArray(*this);
    if (own == nullptr) return false;
    *own = std::move(r);
    id = NextObjectId();
    return true;
}

bool ZblObject::ReuseForNumber(double v) {
    ZblReal<double>* own = PlainTemporaryArray(*this);
    if (own == nullptr || !own->hasdata() || !own->shape().isscalar()) return false;
    own->getptr()[0] = v;
    id = NextObjectId();
    return true;
}

ZblReal<double>* ZblObject::ReuseArrayOfShape(const ZblIndex& shape) {
    ZblReal<double>* own = PlainTemporaryArray(*this);
    if (own == nullptr || !own->hasdata() || !(own->shape() == shape)) return nullptr;
    id = NextObjectId();
    return own;
}

bool ZblObject::CopySingleNumber(const ZblObject& src) {
    if (motherid == src.id || type != kObjReal || components.count != 1) return false;
    Component* own = components.head->value;
    const ZblReal<double>* from = PlainTemporaryArray(src);
    if (from == nullptr || own == nullptr || own->type != kCompReal || own->name != nullptr ||
        own->real() == nullptr)
        return false;
    ZblReal<double>& to = *own->real();
    if (!to.hasdata() || !from->hasdata() || !to.shape().isscalar() || !from->shape().isscalar())
        return false;
    to.getptr()[0] = from->getptr()[0];
    SetDefaultZblDouble();
    return true;
}

double* ZblObject::AssignableSingleNumber() {
    if (type != kObjReal || empty != 0 || emptied_ || writeprot != 1 || components.count != 1)
        return nullptr;
    const Component* own = components.head->value;
    if (own == nullptr || own->type != kCompReal || own->name != nullptr || own != defaultComponent)
        return nullptr;
    ZblReal<double>* a = own->real();
    if (a == nullptr || a != defaultDouble || !a->hasdata() || !a->shape().isscalar())
        return nullptr;
    return a->getptr();
}

namespace {

// Released single-number temporaries waiting for reuse.
constexpr int kSingleNumberPool = 32;
ZblObject* singleNumberPool[kSingleNumberPool] = {};
int singleNumberCount = 0;

// The bytes of elements in o's tree (a text counts kCopyFirstTextBytes), or
// -1 when the tree holds a display (a display copy enters the display list).
std::int64_t ElementBytes(const ZblObject* o) {
    std::uint64_t bytes = 0;
    std::vector<const ZblObject*> toVisit{o};
    while (!toVisit.empty()) {
        const ZblObject* v = toVisit.back();
        toVisit.pop_back();
        if (v->type == kObjDisplay) return -1;
        for (auto* node = v->components.head; node != nullptr; node = node->next) {
            const Component* c = node->value;
            if (c == nullptr || c->data == nullptr) continue;
            switch (c->type) {
                case kCompReal:
                    bytes +=
                        static_cast<std::uint64_t>(c->real()->shape().total64()) * sizeof(double);
                    break;
                case kCompChar:
                    bytes += static_cast<std::uint64_t>(c->text()->shape().total64()) *
                             kCopyFirstTextBytes;
                    break;
                case kCompMask:
                    bytes +=
                        static_cast<std::uint64_t>(c->mask()->shape().total64()) * sizeof(zblmask);
                    break;
                case kCompTime:
                    bytes +=
                        static_cast<std::uint64_t>(c->time()->shape().total64()) * sizeof(zbllong);
                    break;
                case kCompObject:
                    toVisit.push_back(c->object());
                    break;
                default:
                    return -1;  // a display
            }
        }
    }
    return static_cast<std::int64_t>(bytes);
}

}  // namespace

namespace {

// The element array of an array component of a kind that holds no texts or
// nested objects, as its common base; null for other components.
template <class F>
bool WithPlainArrays(const Component& a, const Component& b, F f) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case kCompReal:
            return f(*a.real(), *b.real());
        case kCompMask:
            return f(*a.mask(), *b.mask());
        case kCompTime:
            return f(*a.time(), *b.time());
        default:
            return false;
    }
}

bool SameName(const char* a, const char* b) {
    return (a == nullptr && b == nullptr) ||
           (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// Writes src's elements over target's when their components match one to
// one (names, kinds and shapes, arrays of numbers, masks or times with
// their blocks): no block is taken, so the budget cannot refuse it. The
// write runs to its end (the change is made). False, nothing written,
// when they do not match.
bool CopyElementsInto(ZblObject* target, const ZblObject* src) {
    if (target->components.count == 0 || target->components.count != src->components.count)
        return false;
    const auto sameShape = [](const auto& x, const auto& y) {
        return x.hasdata() && y.hasdata() && x.shape() == y.shape();
    };
    for (auto *t = target->components.head, *s = src->components.head; t != nullptr;
         t = t->next, s = s->next) {
        if (t->value == nullptr || s->value == nullptr || !SameName(t->value->name, s->value->name))
            return false;
        if (!WithPlainArrays(*t->value, *s->value, sameShape)) return false;
    }
    const DeferInterrupt whole;
    for (auto *t = target->components.head, *s = src->components.head; t != nullptr;
         t = t->next, s = s->next) {
        WithPlainArrays(*t->value, *s->value, [](auto& x, const auto& y) {
            std::copy(y.getptr(), y.getptr() + y.shape().total64(), x.getptr());
            return true;
        });
    }
    return true;
}

}  // namespace

CopyFirst CopyBeforeAssigning(ZblObject* target, ZblObject* src, std::unique_ptr<ZblObject>* copy,
                              bool intoTarget) {
    if (src == nullptr || src->writeprot == 0 || globalError.isSet || src == target) {
        return CopyFirst::kInPlace;
    }
    // A target inside src (l{1} = l) drops its components before the copy in
    // place reads src, which holds them: src's old value must be copied whole
    // first, and there is no copy in place to fall back on.
    const bool targetInSource = target != nullptr && src->ContainsZblObject(target->id) != nullptr;
    if (target != nullptr && !targetInSource &&
        (target->motherid == src->id || target->ContainsZblObject(src->id) != nullptr))
        return CopyFirst::kInPlace;
    const std::int64_t bytes = ElementBytes(src);
    if (bytes < 0) return CopyFirst::kInPlace;
    auto made = std::make_unique<ZblObject>(src, nullptr);
    if (!globalError.isSet) {
        *copy = std::move(made);
        return CopyFirst::kMade;
    }
    made.reset();
    if (globalError.code == kErrInterrupt) return CopyFirst::kInterrupted;
    // Refused: a copy in place that gave the target's blocks back before it
    // took its own could be refused in turn and leave the target empty. Only
    // a target whose own arrays take src's elements as they are changes.
    if (intoTarget && target != nullptr && !targetInSource && CopyElementsInto(target, src)) {
        globalError.Clear();
        return CopyFirst::kCopiedInto;
    }
    return CopyFirst::kRefused;
}

ZblObject* NewSingleNumber(double v) {
    while (singleNumberCount > 0) {
        ZblObject* o = singleNumberPool[--singleNumberCount];
        // Only plain temporaries enter the pool; one that was protected or
        // named since would hand a variable's object out as a new number.
        ZBL_ASSERT(o->writeprot == 0 && o->name == nullptr);
        if (o->ReuseForNumber(v)) return o;
        delete o;
    }
    auto* a = new ZblReal<double>(1);
    if (!a->hasdata()) {  // refused by the memory budget (error 1)
        delete a;
        return nullptr;
    }
    a->getptr()[0] = v;
    return new ZblObject(a, nullptr);
}

void ReleaseTemporary(ZblObject* o) {
    if (o == nullptr || o->writeprot != 0) return;
    if (singleNumberCount < kSingleNumberPool) {
        // A named number (a procedure's local or result) ends here too: it
        // is a plain temporary once its name and its relation are dropped,
        // so its number is kept instead of being made anew.
        if (!vmkdebug && o->name != nullptr && o->type == kObjReal && o->components.count == 1) {
            delete[] o->name;
            o->name = nullptr;
            o->motherid = 0;
        }
        const ZblReal<double>* a = PlainTemporaryArray(*o);
        if (a != nullptr && a->hasdata() && a->shape().isscalar()) {
            singleNumberPool[singleNumberCount++] = o;
            return;
        }
    }
    delete o;
}

Component* ZblObject::GetComponent(const char* wanted) const {
    zbllong pos = 0;
    return GetComponent(wanted, pos);
}

Component* ZblObject::GetComponent(const char* wanted, zbllong& pos) const {
    if (wanted == nullptr) return nullptr;
    zbllong i = 0;
    for (auto* node = components.head; node != nullptr; node = node->next, ++i) {
        const Component* c = node->value;
        if (c == nullptr) continue;
        const char* cname = c->name != nullptr ? c->name : kTmpComponentName;
        if (std::strcmp(cname, wanted) == 0) {
            pos = i;
            return node->value;
        }
    }
    return nullptr;
}

void ZblObject::InsertComponent(zbllong pos, Component* c) {
    if (pos == components.count) {
        AppendComponent(c);
        return;
    }
    if (pos >= 0 && pos < components.count) DetachSelfFrom(c);
    if (components.fuegeEin(c, static_cast<int>(pos))) NestingChanged();
    SetDefaultZblDouble();
}

void ZblObject::AppendComponent(Component* c) {
    // The depth kept before, when it stays exact with c's depth added.
    const bool kept = depthStamp_ == heldObjectChanges && !depthDisplay_;
    const zbllong before = depth_;
    DetachSelfFrom(c);
    components.haengeAn(c);
    NestingChanged();
    SetDefaultZblDouble();
    if (!kept || type == kObjDisplay) return;
    bool display = false;
    const ZblObject* nested = c != nullptr ? c->object() : nullptr;
    const zbllong below = nested != nullptr ? nested->NestingDepth(&display) : 0;
    depth_ = std::max(before, below + 1);
    depthDisplay_ = display;
    depthStamp_ = heldObjectChanges;
}

void ZblObject::DeleteComponent(zbllong pos) {
    Component* c = ComponentAt(pos);
    if (components.loesche(static_cast<int>(pos))) {
        NestingChanged();
        delete c;
    }
    SetDefaultZblDouble();
}

void ZblObject::NestingChanged() {
    depthStamp_ = 0;
    if (holders_ > 0) ++heldObjectChanges;
}

void ZblObject::SetNestedObject(Component* c, ZblObject* o) {
    if (ZblObject* was = c->object()) --was->holders_;
    c->data = o;
    if (o != nullptr) ++o->holders_;
}

void ZblObject::DetachSelfFrom(Component* c) {
    ZblObject* nested = c != nullptr ? c->object() : nullptr;
    if (nested == nullptr) return;
    if (nested == this) {
        SetNestedObject(c, new ZblObject(this, name));
        return;
    }
    DetachSelfFrom(nested, false);
}

void ZblObject::DetachSelfFrom(ZblObject* src, bool dropOwn) {
    // No component holds this object: src's tree cannot hold it.
    if (holders_ == 0) return;
    // The depth kept for this object, which its old value keeps.
    const bool kept = depthStamp_ == heldObjectChanges;
    const zbllong depth = depth_;
    const bool display = depthDisplay_;
    ZblObject* old = nullptr;  // the value taken over by the first occurrence
    bool replaced = false;
    bool deep = false;  // an occurrence below src's own components
    ForEachNested(src, [&](Component* c, const ZblObject* holder) {
        if (c->object() != this) return true;
        replaced = true;
        deep = deep || holder != src;
        if (!dropOwn || old != nullptr) {
            SetNestedObject(c, new ZblObject(old != nullptr ? old : this, name));
            return false;
        }
        // A new object of the same name takes over the components, as a
        // copy made now would hold them (they are released below anyway).
        old = new ZblObject(ShellOf{}, this);
        old->motherid = 0;
        SpliceAll(old->components, components);
        old->type = type;
        old->empty = empty;
        old->writeprot = writeprot;
        old->defaultComponent = defaultComponent;
        old->defaultDouble = defaultDouble;
        SetEmpty(1);
        type = kObjEmpty;
        defaultComponent = nullptr;
        defaultDouble = nullptr;
        SetNestedObject(c, old);
        NestingChanged();
        if (kept) {
            old->depth_ = depth;
            old->depthDisplay_ = display;
            old->depthStamp_ = heldObjectChanges;
        }
        return false;
    });
    if (replaced) src->NestingChanged();
    // Held objects of src's tree now hold other objects.
    if (deep) ++heldObjectChanges;
}

void ZblObject::DeleteComponents() {
    DestroyComponents();
    type = kObjEmpty;
    defaultComponent = nullptr;
    defaultDouble = nullptr;
}

Component* ZblObject::DetachComponent(zbllong pos) {
    Component* c = ComponentAt(pos);
    if (c == nullptr || !components.loesche(static_cast<int>(pos))) return nullptr;
    NestingChanged();
    SetDefaultZblDouble();
    return c;
}

void ZblObject::MoveComponentsTo(ZblObject& to) {
    if (&to == this || components.count == 0) return;
    Liste<Component*>::Node* last = components.head;
    while (last->next != nullptr) last = last->next;
    last->next = to.components.head;
    to.components.head = components.head;
    to.components.count += components.count;
    to.components.cursor = to.components.head;
    to.components.cursorIndex = 0;
    to.components.stamp = 0;
    components.head = nullptr;
    components.count = 0;
    components.cursor = nullptr;
    components.cursorIndex = 0;
    components.stamp = 0;
    NestingChanged();
    to.NestingChanged();
    SetDefaultZblDouble();
    to.SetDefaultZblDouble();
}

// ---- ZblObject: moving, detaching, searching --------------------------------------

void ZblObject::TransferComponents(ZblObject* src) {
    if (src == nullptr || src == this || src->components.count == 0) return;

    // A plain temporary number into an object that holds just one unnamed
    // double component: the values move into that component's array, which
    // ends as the full transfer would, without remaking the component.
    if (motherid != src->id && type == kObjReal && components.count == 1) {
        Component* own = components.head->value;
        ZblReal<double>* from = PlainTemporaryArray(*src);
        if (from != nullptr && own != nullptr && own->type == kCompReal && own->name == nullptr &&
            own->real() != nullptr) {
            ZblReal<double>& to = *own->real();
            if (to.hasdata() && from->hasdata() && to.shape().isscalar() &&
                from->shape().isscalar()) {
                // Single numbers: the value is copied, the shapes are equal.
                to.getptr()[0] = from->getptr()[0];
            } else {
                to = std::move(*from);
            }
            src->DestroyComponents();
            src->SetDefaultZblDouble();
            SetDefaultZblDouble();
            return;
        }
    }

    // The target is never spliced into itself: where src holds it, its old
    // value takes its place.
    if (src->writeprot == 0) DetachSelfFrom(src, motherid != src->id);

    const bool wasProtected = writeprot != 0;
    if (wasProtected) DelWriteProtection();

    // A copy of src (motherid = src's id) keeps what it has and receives
    // src's components behind it.
    if (motherid != src->id) DestroyComponents();

    if (src->type == kObjDisplay) {
        zbllong pos = -1;
        if (FindObjectById(displayList, src->id, pos) == src) dispRemove(pos);
        dispAppend(this);
    }

    if (src->writeprot) {
        // All copies are made before any is appended, so a source that lies
        // in this object's tree is copied as it was.
        std::vector<Component*> copies;
        copies.reserve(static_cast<std::size_t>(src->components.count));
        for (auto* node = src->components.head; node != nullptr; node = node->next) {
            if (node->value != nullptr) copies.push_back(new Component(node->value));
        }
        AppendAll(components, copies);
    } else {
        SpliceAll(components, src->components);
        src->NestingChanged();
        src->SetEmpty(1);
        src->type = kObjEmpty;
    }
    NestingChanged();

    SetEmpty(0);
    SetDefaultZblDouble();
    src->SetDefaultZblDouble();
    if (wasProtected) SetWriteProtection();
}

ZblObject* ZblObject::TransferZblObject(ZblObject* obj) {
    // The path from this object to obj's holder: the objects passed and the
    // position of the component followed in each (depth first, components
    // in order, as a search would meet them).
    struct Step {
        ZblObject* object;
        zbllong pos;
        Liste<Component*>::Node* node;
    };
    std::vector<Step> path{{this, 0, components.head}};
    while (!path.empty()) {
        Step& step = path.back();
        if (step.node == nullptr) {
            path.pop_back();
            if (!path.empty()) {
                path.back().node = path.back().node->next;
                ++path.back().pos;
            }
            continue;
        }
        Component* c = step.node->value;
        ZblObject* nested = c != nullptr ? c->object() : nullptr;
        if (nested == obj && nested != nullptr) {
            SetNestedObject(c, nullptr);  // obj survives the component
            // Every level passed deletes the component that led on, the
            // deepest first.
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                it->object->DeleteComponent(it->pos);
            return obj;
        }
        if (nested != nullptr) {
            path.push_back({nested, 0, nested->components.head});
        } else {
            step.node = step.node->next;
            ++step.pos;
        }
    }
    return nullptr;
}

ZblObject* ZblObject::ContainsZblObject(zbllong wanted) {
    std::vector<ZblObject*> toVisit;
    ZblObject* o = this;
    for (;;) {
        if (o->id == wanted) return o;
        // Numeric, text, mask and time objects hold no nested objects.
        if ((static_cast<zblulong>(o->type) & 0xFFu & ~static_cast<zblulong>(kObjDisplay)) == 0) {
            // Pushed last first, so that components are searched in order.
            const std::size_t mark = toVisit.size();
            for (auto* node = o->components.head; node != nullptr; node = node->next) {
                ZblObject* nested = node->value != nullptr ? node->value->object() : nullptr;
                if (nested != nullptr) toVisit.push_back(nested);
            }
            std::reverse(toVisit.begin() + static_cast<std::ptrdiff_t>(mark), toVisit.end());
        }
        if (toVisit.empty()) return nullptr;
        o = toVisit.back();
        toVisit.pop_back();
    }
}

zbllong ZblObject::NestingDepth(bool* holdsDisplay) const {
    if (depthStamp_ != heldObjectChanges) {
        // A walk of the tree; a nested object whose depth is kept and
        // current answers for its whole tree.
        zbllong deepest = 1;
        bool display = type == kObjDisplay;
        std::vector<std::pair<const ZblObject*, zbllong>> toVisit;
        const ZblObject* o = this;
        zbllong level = 1;
        for (;;) {
            for (auto* node = o->components.head; node != nullptr; node = node->next) {
                const ZblObject* nested = node->value != nullptr ? node->value->object() : nullptr;
                if (nested == nullptr) continue;
                if (nested->depthStamp_ == heldObjectChanges) {
                    deepest = std::max(deepest, level + nested->depth_);
                    display = display || nested->depthDisplay_;
                } else if (HoldsNested(nested)) {
                    toVisit.emplace_back(nested, level + 1);
                } else {
                    deepest = std::max(deepest, level + 1);
                    display = display || nested->type == kObjDisplay;
                }
            }
            if (toVisit.empty()) break;
            std::tie(o, level) = toVisit.back();
            toVisit.pop_back();
            deepest = std::max(deepest, level);
            display = display || o->type == kObjDisplay;
        }
        depth_ = deepest;
        depthDisplay_ = display;
        depthStamp_ = heldObjectChanges;
    }
    if (holdsDisplay != nullptr) *holdsDisplay = depthDisplay_;
    return depth_;
}

// ---- ZblObject: output ----------------------------------------------------------------

void ZblObject::Print(const char* prefix) const {
    if (empty) {
        SendText("\t is empty\n");
        return;
    }
    // One path text, grown and cut back as the walk goes down and up.
    std::string path;
    if (prefix != nullptr) {
        path = prefix;
        path += '.';
    }
    path += Name();
    struct Level {
        Liste<Component*>::Node* next;
        std::size_t pathLength;
    };
    std::vector<Level> levels{{components.head, path.size()}};
    // Each component printed counts as an element written (its own print
    // asks within it); an interrupt ends the walk, as one in a component's
    // print does. None while a change in place finishes.
    StopPacer pacer(interruptDeferred == 0 ? InterruptStop() : StopTest());
    while (!levels.empty()) {
        if (pacer.Ask(kPrintedElementCost)) {
            RecordInterrupt();
            return;
        }
        if (globalError.isSet && globalError.code == kErrInterrupt) return;
        Level& level = levels.back();
        if (level.next == nullptr) {
            levels.pop_back();
            continue;
        }
        const Component* c = level.next->value;
        level.next = level.next->next;
        path.resize(level.pathLength);
        if (c == nullptr) continue;
        const ZblObject* nested = c->data != nullptr ? c->object() : nullptr;
        if (nested == nullptr) {
            c->Print(path.c_str());
        } else if (nested->empty) {
            SendText("\t is empty\n");
        } else {
            path += '.';
            path += nested->Name();
            levels.push_back({nested->components.head, path.size()});
        }
    }
}

}  // namespace zbl
