#include "object.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "globlist.h"
#include "otxtstream.h"
#include "xchar.h"
#include "xmask.h"
#include "xprint.h"
#include "xreal.h"
#include "xtime.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zjprotocol.h"

namespace zbl {

zbllong ZblObjectId = 1;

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
        std::fputs("internal ERROR: ZblObject: no object ids left\n", stderr);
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

}  // namespace

// ---- Component --------------------------------------------------------------

Component::Component(zbllong code, void* payload, const char* name)
    : type(code), name(DupName(name)), data(payload) {
    if (vmkdebug) std::fprintf(stderr, "Comp:\tconstruct\t%p\n", static_cast<void*>(this));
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
            break;
        default:
            // A display payload has no class of its own here and is never
            // released by a component, so a copy refers to the same one.
            data = src->data;
            break;
    }
}

Component::~Component() {
    if (vmkdebug) std::fprintf(stderr, "Comp: destruct\t\t%p\n", static_cast<void*>(this));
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
            // A protected nested object is shared: it stays with its holder.
            if (object()->writeprot == 0) delete object();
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
                Zblostream printed;
                mask()->mdump(nullptr, &printed, nullptr, 1);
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
            std::fprintf(stderr, "Obj:\tconstruct\t%p\t%d\t%s\n", static_cast<void*>(this),
                         static_cast<int>(id), Name());
        } else {
            std::fprintf(stderr, "Obj:\tconstruct\t%p\t%d\n", static_cast<void*>(this),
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
    SetDefaultZblDouble();
    if (type == kObjDisplay) dispAppend(this);
}

ZblObject::ZblObject(const ZblObject* src, const char* newName) {
    Init(newName, true);
    if (src == nullptr) return;
    CopyComponentsOf(src);
    SetDefaultZblDouble();
    if (src->defaultComponent != nullptr && src->defaultComponent->type == kCompDisplay) {
        dispAppend(this);
    }
}

void ZblObject::CopyComponentsOf(const ZblObject* src) {
    std::vector<Component*> copies;
    copies.reserve(static_cast<std::size_t>(src->components.count));
    for (auto* node = src->components.head; node != nullptr; node = node->next) {
        if (node->value != nullptr) copies.push_back(new Component(node->value));
    }
    AppendAll(components, copies);
}

void ZblObject::DestroyComponents() {
    while (components.count > 0) {
        Component* c = components.head->value;
        components.loesche(0);
        delete c;
    }
}

ZblObject::~ZblObject() {
    if (emptied_) --emptiedObjects;
    if (vmkdebug) {
        std::fprintf(stderr, "Obj: destruct\t\t%p\t%d\t%s\n", static_cast<void*>(this),
                     static_cast<int>(id), Name());
    }
    if (writeprot) {
        // Shared: its holder still uses the name and the components.
        std::fputs("internal ERROR: ~Obj:  ZblObject was write protected!\n", stderr);
        return;
    }
    if (type == kObjDisplay) {
        zbllong pos = -1;
        if (FindObjectById(displayList, id, pos) == this) {
            dispRemove(pos);
        } else {
            std::fputs("display not found in displayList\n", stderr);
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

void ZblObject::SetWriteProtection() {
    writeprot = 1;
    for (auto* node = components.head; node != nullptr; node = node->next) {
        ZblObject* nested = node->value != nullptr ? node->value->object() : nullptr;
        if (nested != nullptr) nested->SetWriteProtection();
    }
}

void ZblObject::DelWriteProtection() {
    writeprot = 0;
    for (auto* node = components.head; node != nullptr; node = node->next) {
        ZblObject* nested = node->value != nullptr ? node->value->object() : nullptr;
        if (nested != nullptr) nested->DelWriteProtection();
    }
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

void ZblObject::SetDefaultZblDouble() {
    defaultDouble = nullptr;
    defaultComponent = nullptr;
    SetType();
    if (empty) return;
    Component* first = components.head->value;
    defaultComponent = first;
    if (first == nullptr) return;
    if (first->type == kCompReal) {
        defaultDouble = first->real();
    } else if (first->type == kCompObject && first->object() != nullptr) {
        ZblObject* nested = first->object();
        nested->SetDefaultZblDouble();
        defaultComponent = nested->defaultComponent;
        defaultDouble = nested->defaultDouble;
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

}  // namespace

ZblObject* NewSingleNumber(double v) {
    while (singleNumberCount > 0) {
        ZblObject* o = singleNumberPool[--singleNumberCount];
        if (o->ReuseForNumber(v)) return o;
        delete o;
    }
    auto* a = new ZblReal<double>(1);
    a->getptr()[0] = v;
    return new ZblObject(a, nullptr);
}

void ReleaseTemporary(ZblObject* o) {
    if (o == nullptr || o->writeprot != 0) return;
    if (singleNumberCount < kSingleNumberPool) {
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
    components.fuegeEin(c, pos);
    SetDefaultZblDouble();
}

void ZblObject::DeleteComponent(zbllong pos) {
    Component* c = ComponentAt(pos);
    if (components.loesche(pos)) delete c;
    SetDefaultZblDouble();
}

void ZblObject::DeleteComponents() {
    DestroyComponents();
    type = kObjEmpty;
    defaultComponent = nullptr;
    defaultDouble = nullptr;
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
        src->SetEmpty(1);
        src->type = kObjEmpty;
    }

    SetEmpty(0);
    SetDefaultZblDouble();
    src->SetDefaultZblDouble();
    if (wasProtected) SetWriteProtection();
}

ZblObject* ZblObject::TransferZblObject(ZblObject* obj) {
    const zbllong n = components.count;
    auto* node = components.head;
    for (zbllong i = 0; i < n && node != nullptr; ++i, node = node->next) {
        Component* c = node->value;
        ZblObject* nested = c != nullptr ? c->object() : nullptr;
        if (nested == nullptr) continue;
        ZblObject* found = nullptr;
        if (nested == obj) {
            c->data = nullptr;  // obj survives the component
            found = obj;
        } else {
            found = nested->TransferZblObject(obj);
        }
        if (found != nullptr) {
            DeleteComponent(i);
            return found;
        }
    }
    return nullptr;
}

ZblObject* ZblObject::ContainsZblObject(zbllong wanted) {
    if (id == wanted) return this;
    // Numeric, text, mask and time objects hold no nested objects.
    if ((static_cast<zblulong>(type) & 0xFFu & ~static_cast<zblulong>(kObjDisplay)) != 0) {
        return nullptr;
    }
    for (auto* node = components.head; node != nullptr; node = node->next) {
        ZblObject* nested = node->value != nullptr ? node->value->object() : nullptr;
        if (nested == nullptr) continue;
        if (ZblObject* found = nested->ContainsZblObject(wanted)) return found;
    }
    return nullptr;
}

// ---- ZblObject: output ----------------------------------------------------------------

void ZblObject::Print(const char* prefix) const {
    if (empty) {
        SendText("\t is empty\n");
        return;
    }
    std::string path;
    if (prefix != nullptr) {
        path = prefix;
        path += '.';
    }
    path += Name();
    for (auto* node = components.head; node != nullptr; node = node->next) {
        if (node->value != nullptr) node->value->Print(path.c_str());
    }
}

}  // namespace zbl
