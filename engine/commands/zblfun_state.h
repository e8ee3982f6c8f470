// Handlers of the interpreter-state commands: error, warning, exist,
// existglobal, getglobal, putglobal, info and free.
//
// They work on the interpreter's lists directly: objList (the current frame),
// globObjList (the global variables; objList itself at top level), the
// procedure table macList with the library index z4ml, and the command table
// funList.
//
// Kind codes reported by exist and existglobal, stored as doubles:
//   empty 0, numeric 1, text 2, time 3, display 4, procedure reference 5
//   (9 when looked up by name), anything else 9; 10 is added when a procedure
//   of the looked-up name exists (loading it from a library index if one
//   names it, so an error in that file stops the statement).
//
// Objects that scripts may still hold are never destroyed in the middle of a
// statement:
//   - free empties the variables it frees (their components go at once) and
//     leaves the empty objects in the current list, which the tidy-up at the
//     end of the top-level statement removes. An operand that the statement
//     still holds stays a valid, empty object, so `a = x + free(x)` ends in a
//     defined error, and positions of the other variables bound for the
//     statement do not move.
//   - putglobal replaces the value of an existing global object in place (the
//     object keeps its place and protection), so a frame that holds it sees
//     the new value instead of freed memory.
// free deletes the unprotected temporaries it is given itself, because the
// executor deletes no argument of free.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* setError(Liste<ZblObject*>* args);     // error(cond, text), flag 1
ZblObject* setWarning(Liste<ZblObject*>* args);   // warning(cond, text), flag 1
ZblObject* isNotEmpty(Liste<ZblObject*>* args);   // exist(a1, ...), flag 0
ZblObject* existGlobal(Liste<ZblObject*>* args);  // existglobal(name), flag 1
ZblObject* getGlobal(Liste<ZblObject*>* args);    // getglobal(name), flag 1
ZblObject* putGlobal(Liste<ZblObject*>* args);    // putglobal(name), flag 1
ZblObject* xaInfo(Liste<ZblObject*>* args);       // info(), flag 1
ZblObject* deleteObj(Liste<ZblObject*>* args);    // free() and free(a), flag 0

}  // namespace zbl
