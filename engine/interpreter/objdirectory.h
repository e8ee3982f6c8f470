// Lookups in the interpreter's object lists by name and by position without
// walking the list.
//
// The object lists (globlist.h) are linked lists that every statement
// searches for its variables; a script can define tens of thousands of them.
// A list of some length gets a directory: the node at each position and the
// first position of each name. The directory is trusted while its list has at
// most grown at the end (Liste::stamp still holds the token the directory
// gave it); any other change makes it rebuild at the next question, and
// appended nodes are taken in as they are found. Short lists are searched
// directly. The order of a list is never changed by its directory.
//
// An object's name does not change while it lies in a list (objects are
// named before they are appended); a hit whose name no longer matches makes
// the directory rebuild all the same.
#pragma once

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// The first object of list named name (an unnamed object answers to "_tmp")
// and its 0-based position in pos; null and pos -1 when there is none or
// list or name is null.
ZblObject* FindObjectByName(Liste<ZblObject*>* list, const char* name, zbllong& pos);

// The object at 0-based position pos, or null outside 0..count-1.
ZblObject* ObjectAtPosition(Liste<ZblObject*>* list, zbllong pos);

// Appends obj at the end of list.
void AppendObject(Liste<ZblObject*>* list, ZblObject* obj);

// Destroys the empty objects of list and removes their entries; the other
// objects keep their order. The list owns its objects, so an empty object is
// unprotected before it is destroyed. When no object that held components
// has been emptied since the last tidy-up of a long list (see
// ZblObject::EmptiedObjects), only the entries appended since are looked at.
void TidyUp(Liste<ZblObject*>* list);

// Drops the directory of a list that is about to be destroyed.
void ForgetObjectList(const Liste<ZblObject*>* list);

}  // namespace zbl
