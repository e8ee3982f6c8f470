#include "removedparts.h"

#include <cstddef>
#include <vector>

#include "globlist.h"
#include "object.h"

namespace zbl {

namespace {

// One removal: an unprotected holder of no name whose components are the
// removed parts (their nested objects still protected, so that a statement
// that holds one never takes it for a temporary of its own), the list of
// the variables they were removed from, and the run that removed them.
struct Removal {
    ZblObject* holder;
    Liste<ZblObject*>* list;
    std::size_t run;
};

std::vector<Removal>& Removals() {
    static auto* removals = new std::vector<Removal>;
    return *removals;
}

// The object lists of the active runs, outermost first.
std::vector<Liste<ZblObject*>*>& Runs() {
    static auto* runs = new std::vector<Liste<ZblObject*>*>;
    return *runs;
}

void Keep(ZblObject* holder, Liste<ZblObject*>* list) {
    Removals().push_back({holder, list, Runs().size()});
}

// The holder of the last removal when it came from list in the current run:
// further removals join it (free() of every variable makes one entry).
ZblObject* JoinableHolder(const Liste<ZblObject*>* list) {
    const std::vector<Removal>& removals = Removals();
    if (removals.empty()) return nullptr;
    const Removal& last = removals.back();
    return last.list == list && last.run == Runs().size() ? last.holder : nullptr;
}

void Destroy(ZblObject* holder) {
    holder->DelWriteProtection();  // the parts and every object within them
    delete holder;
}

// True when a run below the innermost `depth` runs works on list: its
// statement is under way and may hold what was removed from it.
bool HeldBelow(const Liste<ZblObject*>* list, std::size_t depth) {
    const std::vector<Liste<ZblObject*>*>& runs = Runs();
    for (std::size_t i = 0; i + 1 < depth && i < runs.size(); ++i) {
        if (runs[i] == list) return true;
    }
    return false;
}

// Destroys the removals that no run below the current one may hold (all of
// them when no run is active).
void ReleaseFree() {
    std::vector<Removal>& removals = Removals();
    if (removals.empty()) return;
    const std::size_t depth = Runs().size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < removals.size(); ++i) {
        if (depth > 0 && HeldBelow(removals[i].list, depth)) {
            removals[kept++] = removals[i];
        } else {
            Destroy(removals[i].holder);
        }
    }
    removals.resize(kept);
}

}  // namespace

void KeepRemovedPart(Component* c) {
    if (c == nullptr) return;
    if (ZblObject* holder = JoinableHolder(objList)) {
        holder->InsertComponent(0, c);  // at the front: constant time
        return;
    }
    Keep(new ZblObject(c, nullptr), objList);
}

void KeepRemovedValue(ZblObject* o, Liste<ZblObject*>* list) {
    if (o == nullptr || o->ComponentCount() == 0) return;
    ZblObject* holder = JoinableHolder(list);
    if (holder == nullptr) {
        holder = new ZblObject(static_cast<const char*>(nullptr));
        Keep(holder, list);
    }
    o->MoveComponentsTo(*holder);
}

void KeepOldValueIfHeld(ZblObject* target, ZblObject* incoming) {
    if (target == nullptr || target->ComponentCount() == 0 || Runs().size() < 2) return;
    if (!HeldBelow(objList, Runs().size())) return;
    if (incoming != nullptr && incoming->ContainsZblObject(target->id) != nullptr) return;
    KeepRemovedValue(target, objList);
}

bool IsRemovedPart(const ZblObject* o) {
    if (o == nullptr) return false;
    for (const Removal& r : Removals()) {
        if (r.holder != o && r.holder->ContainsZblObject(o->id) != nullptr) return true;
    }
    return false;
}

long long RemovedPartsKept() {
    return static_cast<long long>(Removals().size());
}

void RemovedPartsRunStarts() {
    Runs().push_back(objList);
}

void RemovedPartsRunEnds() {
    ReleaseFree();
    if (!Runs().empty()) Runs().pop_back();
    if (Runs().empty()) ReleaseFree();
}

void RemovedPartsStatementEnds() {
    ReleaseFree();
}

}  // namespace zbl
