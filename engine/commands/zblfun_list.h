// Handlers of the list and component commands: list, size, append, insert,
// delete, comp and names.
//
// A list is an object without components or with a composed type (several
// components, or one nested object); every other object is simple. Elements
// are nested objects, numbered from 1 in scripts. Whatever enters a list is
// a deep copy; new elements are named "el" and their 1-based position where
// the Parts say so ("el3").
//
// append, insert and delete change the list variable they are given, in
// place. They refuse a temporary (an unprotected object) with 1007 "... does
// not work with temporary objects", and, before changing anything, an object
// that is not held by the current frame's object list (a built-in constant,
// an object of another frame) with 1007 "<handler>: cannot change a
// constant", so that no command can turn pi into a list.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* list(Liste<ZblObject*>* args);                // list(a1, ...), flag 0
ZblObject* NumberOfComponents(Liste<ZblObject*>* args);  // size(x), flag 0
ZblObject* appendObject(Liste<ZblObject*>* args);        // append(L, e), flag 0
ZblObject* insertObject(Liste<ZblObject*>* args);        // insert(L, p, e), flag 0
ZblObject* deleteObject(Liste<ZblObject*>* args);        // delete(L, p), flag 0
ZblObject* containsComponent(Liste<ZblObject*>* args);   // comp(x, s), flag 0
ZblObject* namesOfComponents(Liste<ZblObject*>* args);   // names(x), flag 0

}  // namespace zbl
