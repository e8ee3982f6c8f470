/*
 * Creates the shared object lists on demand and finds objects by a linear scan over ids, which
 * dispAppend uses to refuse a second entry with the same id; while displayList is null, dispAppend
 * and dispRemove change nothing.
 */
#include "globlist.h"

#include "object.h"

namespace zbl {

Liste<ZblObject*>* objList = nullptr;
Liste<ZblObject*>* globObjList = nullptr;
Liste<ZblObject*>* constList = nullptr;
Liste<ZblObject*>* displayList = nullptr;

void CreateObjectLists() {
    if (objList == nullptr) {
        objList = new Liste<ZblObject*>();
        // Both pointers name one list here, so an append through either shows in both.
        globObjList = objList;
    }
    if (globObjList == nullptr) globObjList = objList;
    if (constList == nullptr) constList = new Liste<ZblObject*>();
    if (displayList == nullptr) displayList = new Liste<ZblObject*>();
}

ZblObject* FindObjectById(Liste<ZblObject*>* list, zbllong id, zbllong& pos) {
    if (list == nullptr) return nullptr;
    zbllong i = 0;
    for (auto* node = list->head; node != nullptr; node = node->next, ++i) {
        // Null entries are skipped but still counted: in A, null, B the object B has position 2.
        if (node->value != nullptr && node->value->id == id) {
            pos = i;
            return node->value;
        }
    }
    return nullptr;
}

void dispAppend(ZblObject* obj) {
    if (displayList == nullptr || obj == nullptr) return;
    zbllong pos = -1;
    if (FindObjectById(displayList, obj->id, pos) != nullptr) return;
    displayList->fuegeEin(obj, displayList->count);
}

int dispRemove(zbllong pos) {
    if (displayList == nullptr) return 0;
    return displayList->loesche(pos);
}

}  // namespace zbl
