// The interpreter's global object lists.
//
//   objList      the objects of the current frame: the global variables at
//                top level, a procedure's local objects while it runs
//   globObjList  the global variables; the same list as objList at top level
//   constList    the built-in constants (write-protected)
//   displayList  the display objects, at most once each (compared by id); it
//                does not own its objects
//
// The lists are created once at start-up and live until the process ends.
// A list holds the objects it owns; removing an entry never destroys the
// object.
#pragma once

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

extern Liste<ZblObject*>* objList;
extern Liste<ZblObject*>* globObjList;
extern Liste<ZblObject*>* constList;
extern Liste<ZblObject*>* displayList;

// Creates the lists that do not exist yet: objList and globObjList as one
// new empty list, then constList and displayList.
void CreateObjectLists();

// Appends obj to the display list unless an entry with the same id is there
// already. Does nothing without a display list.
void dispAppend(ZblObject* obj);
// Removes the entry at 0-based position pos (the object is not destroyed);
// 1, or 0 when pos is out of range.
int dispRemove(zbllong pos);

// First entry of list with the given id, or null; pos receives its position
// (untouched when there is none). A null list holds nothing.
ZblObject* FindObjectById(Liste<ZblObject*>* list, zbllong id, zbllong& pos);

}  // namespace zbl
