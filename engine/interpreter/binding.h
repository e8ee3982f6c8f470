// Name binding: what each name of a token list is.
//
// The scanner delivers every name as a NEWSTRING token. Before a token list
// runs, the binding passes rewrite the type and value of tokens in place:
//
//   FUNCTION   a name followed by "(" that names a built-in command
//   MACRO      a name followed by "(" that names a user procedure
//   CONSTVAR   the name of a built-in constant, wherever it stands
//   VARIABLE   a name of an object of the current object list (a Variable
//              record bound by position), and in procedure bodies every other
//              name and every numeric literal (a Variable bound directly to a
//              ready-made constant object)
//   MFCAND     a name followed by "(" that is none of the above: a call
//              candidate, resolved when the call is made
//   NEWSTRING  a plain name that an assignment will create
//
// A built-in command hides a user procedure of the same name. Which passes
// run, and on which object list, is the callers' choice (a unit of script
// text, a procedure body, a call frame, a text run for numerical code).
//
// Token texts are interned (tokenlist.h), so a pass that replaces a name
// simply overwrites the token's value. The Variable records made here belong
// to the token list; so do the objects of the literals that ScanConstants
// makes (DeleteElements, macro.h, frees both).
//
// This module also holds the lookups by name and by id that the whole
// interpreter uses: procedures (loading a library procedure on first use),
// read-file records and objects in object lists. All name comparisons are
// exact and case-sensitive, in byte order; an unnamed object answers to the
// name "_tmp".
#pragma once

#include <cstdint>
#include <cstring>

#include "liste.h"
#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class Macro;
class Variable;
class ZblObject;

// A vector of named records that the lookups keep sorted by name: it is
// sorted lazily, before a search, whenever its count changed since the last
// sort. Records are only ever appended (their names never change), so the
// count tells whether a sort is due.
template <class T>
class SortedByName : public Vector<T*> {
  public:
    // The count at the last sort; 0 at start.
    zbllong lastlength = 0;

    // Sorts when the count changed: one record appended since the last sort
    // is moved into place; otherwise the whole vector is sorted.
    void SortIfChanged() {
        if (this->count == 0 || this->count == lastlength) return;
        if (this->count == lastlength + 1) {
            bsortlist(*this);
        } else {
            qsortlist(*this, 0, this->count - 1);
        }
        lastlength = this->count;
    }

    // The record of that name by bisection (any one of equal names), after
    // the sort step; null on a miss, for a null name or an empty vector.
    T* Find(const char* name) {
        if (name == nullptr) return nullptr;
        SortIfChanged();
        zbllong low = 0;
        zbllong high = this->count - 1;
        while (low <= high) {
            const zbllong middle =
                static_cast<zbllong>((static_cast<std::int64_t>(low) + high) / 2);
            const int order = std::strcmp(RecordName(this->data[middle]), name);
            if (order < 0) {
                low = middle + 1;
            } else if (order > 0) {
                high = middle - 1;
            } else {
                return this->data[middle];
            }
        }
        return nullptr;
    }
};

// ---- Binding passes ----

// A NEWSTRING or MFCAND token followed by "(" becomes FUNCTION when a built-in
// command of that name exists, else MACRO when a procedure of that name exists
// or can be loaded from a library (GetMacro); otherwise it stays as it was.
void ScanFunsAndMacs(GlobalList* list);

// Binds the names of a unit: the name of a built-in constant becomes
// CONSTVAR, the name of an object of objs VARIABLE (by position). A variable
// or plain name followed by "(" becomes MFCAND (for a variable the line
// "Error:  VAR followd by (: NAME" goes to standard error, and its record is
// deleted). Variables bound by an earlier pass forget their cached objects.
// The tokens of a procedure definition (XPROC through ENDP) are left alone.
// Returns 1, or 0 when a token was turned into MFCAND.
int ScanVariables(Liste<ZblObject*>* objs, GlobalList* list);

// Binds every remaining name of a procedure body: a name followed by "("
// becomes MFCAND; the name of a constant CONSTVAR; any other name VARIABLE at
// its position in locals, where a name seen for the first time gets a new,
// empty object appended. So a body name used twice has one local object.
void ScanMacroVariables(Liste<ZblObject*>* locals, GlobalList* body);

// Every CONSTANT becomes VARIABLE bound directly to a new, write-protected,
// unnamed object holding the literal's value as a 1 x 1 numeric array, so that
// a body's literals are built once, not on every run.
void ScanConstants(GlobalList* list);

// Every VARIABLE bound by position forgets its cached object, so that its
// next lookup finds the object of the frame then current.
void SetVariables2Null(GlobalList* list);

// Resolves the VARIABLE token at pos, and a dotted chain x.a.b after it, and
// returns its Variable, which then designates the innermost object reached;
// pos stands on the first token not consumed. The chain follows nested
// objects only: at a numeric or text component it ends, and pos is left on
// that component's name. Errors (2011: no VARIABLE at pos; 2006: a DOT
// without a name after it, or a component that does not exist) give null.
Variable* EvalVariable(Vector<TokenElement>* v, zbllong& pos);

// ---- Lookups ----

// Loads the script file of a library procedure: path is the directory and the
// procedure's name, without extension; force 1 runs the file even when it ran
// before. Returns 1 when a file was opened. Installed by the script loader;
// while it is not installed, no procedure is loaded.
using LoadMacroFn = int (*)(const char* path, int force);
extern LoadMacroFn loadMacroHook;

// True for a name that may name a file of its own: a letter followed by
// letters and digits (A-Z, a-z, 0-9 only).
bool IsPlainName(const char* name);

// The procedure of that name in list (see SortedByName). On a miss the
// library index z4ml is asked once for the name's directory (the entry is
// removed); when it has one, the file <directory>/<name> is loaded and the
// search repeated. Only plain names (IsPlainName) are looked up in the index,
// so a name can never lead outside its library's directory.
Macro* GetMacro(SortedByName<Macro>* list, const char* name);

// The read-file record of that file name (RecordName gives a record's file
// name), after the sort step; null on a miss. Nothing is loaded.
template <class T>
T* GetFileInfo(SortedByName<T>& list, const char* name) {
    return list.Find(name);
}

// First object of list with that name, or null; the second form stores its
// 0-based position in pos, -1 when there is none.
ZblObject* GetZblObject(Liste<ZblObject*>* list, const char* name);
ZblObject* GetZblObject(Liste<ZblObject*>* list, const char* name, zbllong& pos);
// First object of list with that id, or null; the second form stores its
// position in pos (untouched when there is none).
ZblObject* GetZblObject(Liste<ZblObject*>* list, zbllong id);
ZblObject* GetZblObject(Liste<ZblObject*>* list, zbllong id, zbllong& pos);

// Removes the first entry of that name from list (the object itself is not
// destroyed); 1 when one was found, else 0.
int DeleteZblObject(Liste<ZblObject*>* list, const char* name);

// The object of list with that id; else the first object of list whose tree
// of nested objects contains it; else null.
ZblObject* GetContainerZblObject(Liste<ZblObject*>* list, zbllong id);

// Appends to `to`, for each object of `from` in order, a new empty object of
// the same name ("_tmp" for an unnamed one).
void CopyZblObjectList(Liste<ZblObject*>* to, Liste<ZblObject*>* from);

}  // namespace zbl
