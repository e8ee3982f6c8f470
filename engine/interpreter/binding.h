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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "liste.h"
#include "zblassert.h"
#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class Macro;
class Variable;
class ZblObject;

// A vector of named records with a lookup by name. Records are only ever
// appended (their names never change). A lookup goes through a hash index
// that takes in the records appended since the last lookup, so that n
// definitions, each looked up once, cost O(n) in all: a sorted insertion per
// definition moved half the vector each time, O(n^2) for a file of many
// procedures. The vector itself is sorted only for listings (SortIfChanged).
template <class T>
class SortedByName : public Vector<T*> {
  public:
    // The records taken into the index; the records past it were appended
    // since. Code that removes records sets it to 0, which rebuilds the index
    // at the next lookup.
    zbllong lastlength = 0;

    // Records taken into the index and records sorted, since the start: the
    // lookups' work, which stays linear in the records appended.
    std::uint64_t indexWork = 0;
    // The most entries one insert into the index moved (a rehash moves them
    // all): bounded by a constant, so that no lookup pauses long.
    std::size_t longestStep = 0;

    // Appends a record; the block grows by doubling, so that n appends copy
    // O(n) pointers in all.
    void Append(T* record) {
        if (this->count == this->capacity && this->increment < this->capacity)
            this->increment = this->capacity;
        this->haengeAn(record);
    }

    // Sorts the vector by name when it changed since the last sort (records
    // of equal names keep their order), for a listing in name order.
    void SortIfChanged() {
        Index();
        if (this->count == sorted_) return;
        std::stable_sort(this->data, this->data + this->count, [](const T* a, const T* b) {
            return std::strcmp(RecordName(a), RecordName(b)) < 0;
        });
        indexWork += static_cast<std::uint64_t>(this->count);
        sorted_ = this->count;
    }

    // The record of that name (the first appended of equal names); null on
    // a miss or for a null name.
    T* Find(const char* name) {
        if (name == nullptr) return nullptr;
        Index();
        return Look(std::string_view(name));
    }

  private:
    using Map = std::unordered_map<std::string_view, T*>;

    T* Look(std::string_view name) const {
        if (const auto it = index_.find(name); it != index_.end()) return it->second;
        if (const auto it = older_.find(name); it != older_.end()) return it->second;
        return nullptr;
    }

    // Takes the records appended since into the index; rebuilds it when
    // records were removed (lastlength set back, or fewer records).
    void Index() {
        if (lastlength == 0 || lastlength > this->count) {
            Map().swap(index_);
            Map().swap(older_);
            room_ = 0;
            lastlength = 0;
            sorted_ = 0;
        }
        for (zbllong i = lastlength; i < this->count; ++i) Insert(this->data[i]);
        lastlength = this->count;
    }

    // Enters a record unless its name is there (the first of equal names
    // stays). The index never rehashes all at once (0.1-0.3 s for 10^6
    // procedures, with no question): when full, it becomes the older part
    // and a new index of twice the room takes its entries two per insert,
    // so that the older part is empty before the new one is full.
    void Insert(T* record) {
        const std::string_view name(RecordName(record));
        ++indexWork;
        if (Look(name) != nullptr) return;
        if (index_.size() + 1 > room_) {
            ZBL_ASSERT(older_.empty());
            room_ = std::max<std::size_t>(2 * room_, 64);
            older_.swap(index_);
            Map().swap(index_);
            index_.reserve(room_);
        }
        const std::size_t buckets = index_.bucket_count();
        index_.emplace(name, record);
        std::size_t step = 1;
        for (int moved = 0; moved < 2 && !older_.empty(); ++moved, ++step)
            index_.insert(older_.extract(older_.begin()));
        if (index_.bucket_count() != buckets) step = index_.size();
        longestStep = std::max(longestStep, step);
    }

    Map index_;             // reserved for room_ entries: never rehashed
    Map older_;             // the index before it was full, moving into index_
    std::size_t room_ = 0;  // entries index_ holds without a rehash
    zbllong sorted_ = 0;    // the count at the last sort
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
// becomes MFCAND (for a parameter or a local named before it, the line
// "Error:  VAR followd by (: NAME" goes to standard error, and NAME is
// added to called when given); the name of a constant CONSTVAR; any
// other name VARIABLE at its position in locals, where a name seen for the first time gets a new,
// empty object appended. So a body name used twice has one local object.
void ScanMacroVariables(Liste<ZblObject*>* locals, GlobalList* body,
                        std::vector<std::string>* called = nullptr);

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

// How a walk of a component chain ended: past its last part; at a numeric
// or text part (pos on that part's name, the chain's end); at a DOT without
// a name after it; at a part that does not exist.
enum class ChainStop { End, DataPart, NoName, NoPart };
struct ChainWalk {
    ZblObject* reached;  // the last object reached (top when none further)
    ChainStop stop;
};
// Walks the chain of DOTs and names from pos (on the first DOT) through the
// parts of top that are objects, changing nothing; pos ends on the first
// token not consumed.
ChainWalk WalkChain(const Vector<TokenElement>& v, zbllong& pos, ZblObject* top);
// Records the run's error (2006) for a walk that stopped at a DOT without a
// name or at a part that does not exist.
void RecordChainError(const ChainWalk& walk);

// The name a token after a DOT stands for in a component chain (earlier
// passes may have bound a component's name as something else); null when
// the token can name no component.
const char* ChainName(const TokenElement& t);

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
