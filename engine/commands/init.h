// The built-in command table and the built-in constants.
//
// Every built-in command of the language is one row of the command table: its
// name in scripts, its handler and its flag (function.h says what the flag
// does to the arguments). InstallFunctions registers a Function record in
// funList for every row that has a handler and sorts funList by name, so
// that GetFunction finds a name by bisection. A row without a handler is not
// registered: its name stays free for user procedures. "setfractions" has two rows; lookups find
// either record.
//
// InstallObjects creates the four built-in constants "pi", "eh", "NaN" and
// "Inf" in constList: write-protected 1 x 1 numeric objects. Name binding
// looks names up in constList before the variables, so these names always
// denote the constants.
//
// Both installers run once, at start-up, before the first script text is read;
// the interpreter reaches them through the hooks of function.h, which
// InstallCommandLibrary sets.
#pragma once

#include <cstddef>
#include <span>

#include "function.h"
#include "liste.h"

namespace zbl {

class ZblObject;

// One row of the command table.
struct CommandRow {
    const char* name;         // the command's name in scripts
    FunctionHandler handler;  // null: the command has no handler and is not registered
    ArgPassing flag;          // by value, or the caller's objects
};

// All rows of the command table in registration order: 190 rows of the
// engine's commands, then 14 of the array library's commands and 4 of the
// numerical library's, 208 rows with 207 distinct names.
std::span<const CommandRow> CommandRows();

// Appends to table a new record for every row that has a handler, in row
// order; rows without a handler are skipped.
void RegisterCommands(Vector<Function*>& table, std::span<const CommandRow> rows);

// Sorts the whole table by name in byte order (strcmp), as GetFunction needs.
// Records of equal names end up next to each other, in either order.
void SortCommandTable(Vector<Function*>& table);

// Fills funList from CommandRows and sorts it. A second call writes
// "ERROR:  InstallFunctions already called. Ignored!" to standard error and
// changes nothing.
void InstallFunctions();

// Appends the four constants to constList (creating the object lists when
// start-up has not), in the order "pi", "eh", "NaN", "Inf". A second call
// writes "ERROR:  InstallObjects already called. Ignored!" to standard error
// and changes nothing.
void InstallObjects();

// Makes the interpreter's start-up run InstallFunctions and InstallObjects,
// and makes the procedure lookup load library procedures (LoadMacro).
// The engine program calls it before start-up.
void InstallCommandLibrary();

// Commands that the engine accepts but that have nothing to do here (window,
// printer and colour commands of the former desktop front end). Their handler
// ignores the arguments and returns no object; the first call of each such
// name in the process records the warning 10000 "<name>: command has no
// effect", so that a script learns that the call did nothing.
bool IsNoEffectCommand(FunctionHandler handler);

}  // namespace zbl
