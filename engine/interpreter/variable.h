// Variables: the bindings of variable tokens to objects.
//
// A Variable is what the name binding attaches to a variable token: either a
// position in the current object list objList (a binding by name), or an
// object itself (the ready-made objects of numeric literals in procedure
// bodies). The executing parser asks it for its object when the statement
// runs. A Variable never owns its object.
//
// A binding by position is resolved at its first lookup and then cached: it
// keeps designating that object, also when objList has been switched to
// another frame's list, until the name binding makes it forget the object
// (ForgetObject) so that the next lookup resolves the position in the frame
// then current. An object reached through a variable is write-protected from
// its first lookup on, which keeps operators and calls from destroying it as
// a temporary.
#pragma once

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

class Variable {
  public:
    ZblObject* useObj;  // the bound object, not owned; null until resolved
    char* name;         // owned copy of the name ("_tmp" when none)
    zbllong index;      // position in objList; -1 for a direct binding

    // Binds directly to obj; name is a copy of the object's name.
    explicit Variable(ZblObject* obj);
    // Binds by position in the current object list.
    Variable(const char* name, zbllong index);
    // Frees the name only.
    ~Variable();

    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    // The bound object. A binding by position is resolved in objList at the
    // first lookup (and after ForgetObject) and the object is write-protected
    // with its whole tree. A position outside the current list (a stale
    // binding after the frame switched) or a variable with neither object
    // nor position writes the fatal-error line on standard error, records
    // error 2011 so that the statement stops, and returns null.
    ZblObject* GetZblObject();

    // The object the binding stands for now, found without the lookup's
    // effects (no cache, no write protection, no error); null when none.
    ZblObject* ObjectNow() const;

    // A binding by position forgets its cached object; a direct binding
    // keeps it.
    void ForgetObject() {
        if (index >= 0) useObj = nullptr;
    }
};

// Lets the token code name variables and their positions in error contexts
// and listings (BoundRecordAccess, tokenlist.h).
void InstallVariableAccess();

}  // namespace zbl
