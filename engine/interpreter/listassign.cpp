#include "listassign.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "binding.h"
#include "diagnostic.h"
#include "globlist.h"
#include "objdirectory.h"
#include "removedparts.h"
#include "xinterrupt.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The object of objList with that name (an unnamed object answers to
// "_tmp"), or a new empty one appended at the end of the list.
ZblObject* FindOrMake(const char* name) {
    if (ZblObject* o = GetZblObject(objList, name)) return o;
    auto* o = new ZblObject(name);
    AppendObject(objList, o);
    return o;
}

void WarnDisplay(const ZblObject* o) {
    if (o->type == kObjDisplay) WriteDiagnostic(" *** VMK: display in assign!! CHECK!\n");
}

// The sources: obj itself for one name, else the nested objects of the
// first n components, all checked before anything changes. False (error
// recorded) when a component holds no object.
bool CollectSources(ZblObject* obj, int n, std::vector<ZblObject*>* sources) {
    sources->reserve(static_cast<std::size_t>(n));
    if (n == 1) {
        sources->push_back(obj);
        return true;
    }
    auto* node = obj->components.head;
    for (int i = 0; i < n; ++i, node = node->next) {
        ZblObject* sub = node->value != nullptr ? node->value->object() : nullptr;
        if (sub == nullptr) {
            globalError.Set(kErrAssignment, "component is not an object");
            return false;
        }
        sources->push_back(sub);
    }
    return true;
}

// A source that lies inside a target's tree ({a, b} = a, {a} = a.x) would
// be destroyed with that target's old components before it is read: such
// a source is copied first, and the copy gives its components away. A
// write-protected source is copied first as well, so that the copy can hear
// the interrupt and the memory budget: a stopped or refused copy changes no
// target and makes no name. False when a copy was stopped or refused.
bool CopySources(const std::vector<ZblObject*>& existing, const std::vector<ZblObject*>& sources,
                 std::vector<std::unique_ptr<ZblObject>>* copies) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        bool inside = false;
        for (ZblObject* t : existing) {
            if (t != nullptr && t != sources[i] &&
                t->ContainsZblObject(sources[i]->id) != nullptr) {
                inside = true;
                break;
            }
        }
        if (inside) {
            (*copies)[i] = std::make_unique<ZblObject>(sources[i], sources[i]->name);
        } else if (const CopyFirst first =
                       // The targets change together, after every copy is
                       // made: none takes elements into its own arrays here.
                   CopyBeforeAssigning(existing[i], sources[i], &(*copies)[i], false);
                   first == CopyFirst::kInterrupted || first == CopyFirst::kRefused) {
            return false;
        }
        if (globalError.isSet &&
            (globalError.code == kErrInterrupt || globalError.code == kErrNoMemory))
            return false;
    }
    return true;
}

}  // namespace

void assign(Liste<const char*>* names, ZblObject* obj) {
    if (names == nullptr || names->count == 0) return;
    if (obj == nullptr) {
        globalError.Set(kErrAssignment, "no value to assign");
        return;
    }
    if (objList == nullptr) CreateObjectLists();

    const int n = names->count;
    if (n > obj->components.count) {
        globalError.Set(kErrAssignment, "object has less components than requested");
        return;
    }

    std::vector<const char*> targets;
    targets.reserve(static_cast<std::size_t>(n));
    for (auto* node = names->head; node != nullptr; node = node->next) {
        if (node->value == nullptr) {
            globalError.Set(kErrAssignment, "name missing in list");
            return;
        }
        targets.push_back(node->value);
    }

    std::vector<ZblObject*> sources;
    if (!CollectSources(obj, n, &sources)) return;

    // The targets that exist already; names without one are made only once
    // every copy below is complete.
    std::vector<ZblObject*> existing;
    existing.reserve(static_cast<std::size_t>(n));
    for (const char* name : targets) existing.push_back(GetZblObject(objList, name));

    std::vector<std::unique_ptr<ZblObject>> copies(static_cast<std::size_t>(n));
    if (!CopySources(existing, sources, &copies)) return;

    std::vector<ZblObject*> dest;
    dest.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < targets.size(); ++i)
        dest.push_back(existing[i] != nullptr ? existing[i] : FindOrMake(targets[i]));

    // The targets change in place from here: an interrupt meanwhile is taken
    // at the next check point.
    const DeferInterrupt whole;
    // Only the copies are read once a transfer has begun: the originals they
    // stand for may be gone with a target's old components.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ZblObject* from = copies[i] ? copies[i].get() : sources[i];
        WarnDisplay(from);
        if (from->writeprot == 0) KeepOldValueIfHeld(dest[i], from);
        dest[i]->TransferComponents(from);
    }
    dest.back()->SetDefaultZblDouble();
}

}  // namespace zbl
