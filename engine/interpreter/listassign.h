// List assignment: {a, b, c} = value.
//
// The value is an object with components, typically the several results of
// a procedure or a command, each held as a nested object. With two or more
// names, name i receives the contents of the nested object in component i;
// with a single name the whole object goes to that name. Targets are the
// objects of the current object list objList, found by name; a name without
// an object gets a new empty object appended at the end of the list.
#pragma once

#include "liste.h"
#include "object.h"

namespace zbl {

// Distributes obj over the names (in the order written). Each target takes
// the components by TransferComponents: moved when their holder is not
// write-protected, copied otherwise; a write-protected target stays
// protected. The caller keeps obj and deletes it afterwards when it is not
// write-protected.
//
// Everything is checked before anything changes: more names than obj has
// components, or (with two or more names) one of the first components that
// is not a nested object, records error 2004 and leaves objList and every
// target as they were. An empty name list changes nothing. A
// write-protected source is copied before any target changes
// (CopyBeforeAssigning): an interrupt or a refused block during a copy
// leaves every target as it was and makes no name (error 4000 or 1); once
// the targets change, the interrupt waits for the next check point.
void assign(Liste<const char*>* names, ZblObject* obj);

}  // namespace zbl
