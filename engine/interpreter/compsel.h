// Component selection: x{i}, x{i}{j}, and x{i} = y.
//
// Only nested objects (component code 3) can be picked. Each brace pair
// gives one selector, a 1-based component position: the first element of
// the selector's default numeric array, truncated toward zero. The result
// of a selection is the nested object itself, still held by its container;
// nothing is copied.
#pragma once

#include <memory>

#include "liste.h"
#include "object.h"

namespace zbl {

// The nested object that the selectors reach from x, one level per
// selector, or null with error 2011 ("Internal Error"): "SCL selector list
// empty" for a null x, "SCL selection list empty" without selectors,
// "selection index not valid" for a selector without a numeric element (a
// null, empty or text selector) or a position below 1 or beyond the
// component count, "no such component" when the component there is not a
// nested object.
ZblObject* SelectComponentList(ZblObject* x, const Liste<ZblObject*>* selectors);

// A whole copy of src, which lies inside the object that is to take its
// value (x = x.a, l{1} = l.a.b): the holder's old components, among them
// src's own, go only after it is made, so a copy that the memory budget
// refuses or an interrupt stops leaves the holder as it was. True with
// *copy set; false with the error recorded.
bool CopyPartBeforeHolderChanges(ZblObject* src, std::unique_ptr<ZblObject>* copy);

// The target (a selected nested object) takes the source's value by
// TransferComponents: copies from a write-protected source, the source's own
// components from a temporary (which is left empty); the target's former
// components are dropped and its protection is kept. A null target or source
// records error 2005 (" first argument empty", " second argument empty") and
// changes nothing. A write-protected source is copied before the target
// changes (CopyBeforeAssigning): an interrupt or a refused block during that
// copy leaves the target as it was; so does one of a source inside the
// target (CopyPartBeforeHolderChanges).
void AssignSelection(ZblObject* target, ZblObject* source);

}  // namespace zbl
