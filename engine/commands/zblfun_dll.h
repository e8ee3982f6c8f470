// Handlers of the external-library commands (registered with flag 0: they
// receive the caller's objects and write the called function's changes back
// into the caller's variables).
//
//   dlopen(name)
//       opens a library along the dll directories (dlllist.h) and gives its
//       handle as "dlopen". A name already in the table opens that entry
//       again (one more count) and gives its handle. Failures: error 3003
//       with the name ("Can not find" / "Can not open").
//   dlclose() / dlclose(name) / dlclose(handle)
//       closes every library completely, or one library once. No result.
//   dlquery()
//       "dlquery": components "name", "location" and "count", one row per
//       slot of the table (free slots: "", "", -1).
//   dlcall(target, a1, ..., ak)
//       k (0 to 15) numeric arrays passed as buffers of doubles in storage
//       order to int f(double*, ...); every buffer is written back into its
//       argument after the call. Result "dlcall", the function's result.
//   dlcallex(target, data [, opt])
//       data is one array or a list of arrays; opt a list with the
//       components "type" (type codes, default 8) and "byrow" (row flags,
//       default 0), one element per item. The items are passed as typed
//       buffers (dllbuffer.h) to int f(int n, int* types, void** ptrs) and
//       written back after a call that did not fail. Result "dlcallex".
// The target is a function name (searched in the loaded libraries), a
// library name and a function name (the library is opened first when it is
// not in the table yet), or a handle and a function name.
// A call's values are written back into variables, never into the built-in
// constants.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* DLLopen(Liste<ZblObject*>* args);
ZblObject* DLLclose(Liste<ZblObject*>* args);
ZblObject* DLLquery(Liste<ZblObject*>* args);
ZblObject* DLLcall(Liste<ZblObject*>* args);
ZblObject* DLLcallEx(Liste<ZblObject*>* args);

}  // namespace zbl
