#include "compsel.h"

#include <cstdint>
#include <memory>

#include "cast.h"
#include "xinterrupt.h"
#include "removedparts.h"
#include "xreal.h"
#include "zblerror.h"

namespace zbl {

ZblObject* SelectComponentList(ZblObject* x, const Liste<ZblObject*>* selectors) {
    if (x == nullptr) {
        globalError.Set(kErrInternal, "SCL selector list empty");
        return nullptr;
    }
    if (selectors == nullptr || selectors->count == 0) {
        globalError.Set(kErrInternal, "SCL selection list empty");
        return nullptr;
    }
    ZblObject* current = x;
    for (auto* node = selectors->head; node != nullptr; node = node->next) {
        const ZblObject* s = node->value;
        // A selector needs a number: a missing, text or empty selector has
        // no position.
        if (s == nullptr || s->defaultDouble == nullptr || !s->defaultDouble->hasdata()) {
            globalError.Set(kErrInternal, "selection index not valid");
            return nullptr;
        }
        const zbllong v = DoubleToLong((*s->defaultDouble)[0]);
        const std::int64_t p = std::int64_t{v} - 1;  // NaN and huge values stay invalid
        if (v == kCastInvalid || p < 0 || p >= current->ComponentCount()) {
            globalError.Set(kErrInternal, "selection index not valid");
            return nullptr;
        }
        const Component* c = current->ComponentAt(static_cast<zbllong>(p));
        ZblObject* nested = c != nullptr ? c->object() : nullptr;
        if (nested == nullptr) {
            globalError.Set(kErrInternal, "no such component");
            return nullptr;
        }
        current = nested;
    }
    return current;
}

bool CopyPartBeforeHolderChanges(ZblObject* src, std::unique_ptr<ZblObject>* copy) {
    auto made = std::make_unique<ZblObject>(src, nullptr);
    if (globalError.isSet) return false;
    *copy = std::move(made);
    return true;
}

void AssignSelection(ZblObject* target, ZblObject* source) {
    if (target == nullptr) {
        globalError.Set(kErrSelection, " first argument empty");
        return;
    }
    if (source == nullptr) {
        globalError.Set(kErrSelection, " second argument empty");
        return;
    }
    std::unique_ptr<ZblObject> copy;
    const CopyFirst first = CopyBeforeAssigning(target, source, &copy);
    if (first == CopyFirst::kInterrupted || first == CopyFirst::kRefused) return;
    // The target changes in place from here: an interrupt meanwhile is taken
    // at the next check point.
    const DeferInterrupt whole;
    if (first == CopyFirst::kCopiedInto) {
        // source's elements were written over target's own.
    } else if (first == CopyFirst::kMade) {
        KeepOldValueIfHeld(target, copy.get());
        target->TransferComponents(copy.get());
    } else if (source != target && source->writeprot != 0 &&
               target->ContainsZblObject(source->id) != nullptr) {
        // The source lies inside the target (l{1} = l.a.b): it must outlive
        // the target's old components, among them the one that holds it.
        // Its copy is made first, so a refused copy leaves the target whole.
        // Protected, the source survives their destruction; then it is a
        // detached temporary that the caller deletes.
        std::unique_ptr<ZblObject> part;
        if (!CopyPartBeforeHolderChanges(source, &part)) return;
        const bool wasProtected = target->writeprot != 0;
        target->DelWriteProtection();
        source->SetWriteProtection();
        target->TransferComponents(part.get());
        source->DelWriteProtection();
        if (wasProtected) target->SetWriteProtection();
    } else {
        if (source->writeprot == 0) KeepOldValueIfHeld(target, source);
        target->TransferComponents(source);
    }
    target->SetDefaultZblDouble();
}

}  // namespace zbl
