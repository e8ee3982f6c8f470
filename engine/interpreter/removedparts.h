// Parts of variables that a statement removed, kept until it ends.
//
// A statement holds the objects it reads from variables by reference (the
// value of l.el1 is l's element itself, not a copy), in its parser's values
// and its calls' argument lists. A command later in the same statement may
// remove what it holds: free(l), delete(l, 1), putglobal from a procedure it
// calls, an assignment run by exec. So the removed parts are not destroyed
// then: they leave the variable at once (the variable changes as the command
// says), but live on, unchanged and still protected, until no statement that
// may hold them is running, and what was read of them before the removal is
// read as it was.
//
// Release. Each run of the parser (a top-level unit, a procedure's body, an
// exec text) notes its object list as it starts. A part removed from the
// variables of a list is destroyed when a statement ends, or a run ends, and
// no run below it works on that list (those runs are in the middle of a
// statement, which may hold the part); when the outermost run ends, all go.
// So a loop of deletions in a procedure holds at most one statement's parts.
//
// Storage: one entry per removal; the parts keep their own blocks (moved,
// never copied), so keeping asks the memory budget for nothing that grows
// with the data.
#pragma once

#include "liste.h"

namespace zbl {

class Component;
class ZblObject;

// Takes over c, a component just taken out of a variable of the current
// object list (ZblObject::DetachComponent).
void KeepRemovedPart(Component* c);
// Takes the whole value of o, a variable of list (its components, in
// order); o is left empty, with its protection.
void KeepRemovedValue(ZblObject* o, Liste<ZblObject*>* list);

// Before target, a variable (or a part of one) of the current object list,
// takes a new value from incoming: when a run below the current one works on
// the same list (exec's statements run inside a statement that may hold
// parts of target), target's old components are kept as removed parts
// instead of being destroyed by the transfer. Nothing when no run below
// shares the list, when target has no components, or when incoming's tree
// holds target itself (the transfer then makes target's old value part of
// the new one).
void KeepOldValueIfHeld(ZblObject* target, ZblObject* incoming);

// True when o is a removed part or lies within one: it belongs to no
// variable any more (an assignment to it would be lost).
bool IsRemovedPart(const ZblObject* o);
// Parts kept now (for tests).
long long RemovedPartsKept();

// The run bracket (actions.cpp): a run of the parser on the current object
// list starts or ends.
void RemovedPartsRunStarts();
void RemovedPartsRunEnds();
// A statement of the current run has ended: the parts that no running
// statement below can hold are destroyed.
void RemovedPartsStatementEnds();

}  // namespace zbl
