// The built-in command table.
//
// Every built-in command of the language is one Function record: its name in
// scripts, the handler that carries it out and a flag that says how the
// handler receives its arguments. The table funList holds the records sorted
// by name in byte order (strcmp); it is filled once at start-up and only read
// afterwards, so a name is found by bisection.
#pragma once

#include "liste.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

// A command handler: takes the call's argument objects, in the order written
// (an empty list for a call without arguments), and returns a new object that
// the caller owns, or null (failure, with an error recorded, or no result).
// It neither frees the list nor deletes, keeps or returns an argument object.
using FunctionHandler = ZblObject* (*)(Liste<ZblObject*>*);

// How a handler receives its arguments (the flag of the command table).
enum class ArgPassing : int {
    kByReference = 0,  // the caller's own objects, as they are
    kByValue = 1,      // write-protected ones as unprotected copies; empty ones refused
    // The caller's own objects, as they are, for a handler that only reads
    // them (no copy to make and release, which for many millions of texts
    // takes longer than the command); empty ones refused as by value.
    kReadOnly = 2,
};

class Function {
  public:
    char* name;               // owned copy of the command's name
    FunctionHandler handler;  // the command
    ArgPassing flag;          // how the handler receives its arguments

    // A record with a copy of name.
    Function(const char* name, FunctionHandler handler, ArgPassing flag);
    ~Function();

    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;
};

// The command table: pointers to the records, sorted by name once it is
// filled. The vector and its records live until the process ends.
extern Vector<Function*>& funList;

// The record of the command name (exact, case-sensitive), found by bisection
// over the sorted funList; null for an unknown name, a null name or an empty
// table. With equal names any one of them is found.
Function* GetFunction(const char* name);

// Makes a call's argument list ready for f's handler. Every path that calls
// a handler (a call by name, a call through a procedure reference, a call
// from numerical code) goes through here, so that a flag-1 handler can never
// change a variable's or a constant's object, whatever path reached it.
//
// Flag 1: the arguments are examined in order. An empty one (no components)
// records error 1015 with its name ("_tmp" when unnamed) and 0 is returned at
// once: the handler must not be called. A write-protected one is replaced in
// the list by an unprotected deep copy under the same name, except a display
// object (type 16) and an object of type 8, which are passed as they are
// because the display operations find them by identity; the original stays
// with its owner. Arguments replaced before a refusal stay replaced, so the
// caller's usual clean-up deletes the copies. Flag 0 leaves the list as it is.
// Returns 1 when the handler may be called.
int PrepareArguments(const Function* f, Liste<ZblObject*>* args);

// PrepareArguments, then the handler: its result (owned by the caller), or
// null when the preparation refused the call or the handler has no result.
// The caller still deletes the unprotected arguments and the list afterwards.
ZblObject* CallBuiltin(const Function* f, Liste<ZblObject*>* args);

// Start-up steps that fill the command table (InstallFunctions) and the
// constant list (InstallObjects). The command library depends on the
// interpreter, so the interpreter cannot name them: the engine program sets
// these hooks before start-up, and while a hook is unset its step does
// nothing (the table, or the constant list, stays empty).
using StartupStep = void (*)();
extern StartupStep installFunctionsHook;
extern StartupStep installObjectsHook;

// Lets the token code name FUNCTION tokens in error contexts and listings
// (BoundRecordAccess, tokenlist.h). Done when the table is created; calling
// it again is harmless.
void InstallFunctionAccess();

}  // namespace zbl
