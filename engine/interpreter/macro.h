// User procedures (tavels) and the procedure table.
//
// A procedure is defined by a unit of script text
//   proc(o1, ..., om) = name(i1, ..., in)
//   ... body ...
//   endp
// and kept in a Macro record in macList, in the order of definition; the
// lookup by name (GetMacro, binding.h) sorts macList when its count changed.
// Procedures are never removed: a record lives until the process ends.
//
// Life of a procedure: defined (unchecked), prepared at its first call (the
// local object list built, the body bound), checked at every call until a
// check succeeds, then run by ParseMacro (proccall.h) at every call. A
// redefinition makes it unprepared and unchecked again.
//
// Local variables are bound to positions in the local object list: first the
// inputs, then the outputs, then every further name of the body in the order
// of first use. Every call builds a fresh frame in the same order, so a
// position names the same local in every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "liste.h"
#include "tokenlist.h"
#include "zbltypes.h"

namespace zbl {

class ZblObject;

class Macro {
  public:
    char* name;                       // owned copy of the procedure's name
    char* text;                       // owned copy of the source, proc to endp
    Liste<const char*> inputs;        // input parameter names, in order
    Liste<const char*> outputs;       // output parameter names, in order
    GlobalList* tokens;               // the body, closed by an end token; owned
    Liste<ZblObject*>* localObjList;  // one object per local name; owned with
                                      // its objects
    zbllong running;                  // 1 while a call executes the body
    zbllong checkOk;                  // 1 after a successful check
    // The body that the local object list was built for and that was bound,
    // or null. The list is built and the body bound once per definition:
    // preparing again would append a second set of parameter objects and
    // report repeated parameter names again. A new body (a new definition)
    // makes the procedure unprepared.
    const GlobalList* preparedBody;
    // The status texts sent when a call enters and leaves the procedure, as
    // the protocol's bytes, made once with the record.
    std::string enteringStatus;
    std::string leavingStatus;
    // The script file that defined the procedure (CurrentSource at the
    // definition); empty for the client's text.
    std::string file;

    // Copies name and text (null: empty) and the name lists, and notes
    // CurrentSource as the defining file; the parameter
    // names are interned token texts (tokenlist.h) and are shared, not
    // copied. The body is taken over (null: an empty body). The local
    // object list starts empty.
    Macro(const char* name, const char* text, const Liste<const char*>& inputs,
          const Liste<const char*>& outputs, GlobalList* tokens);
    // The same with the text taken over (null: empty), for a text copied
    // before (MacroText::CopyOfText).
    Macro(const char* name, std::unique_ptr<char[]> text, const Liste<const char*>& inputs,
          const Liste<const char*>& outputs, GlobalList* tokens);
    // Frees name, text, the body with its bound records, and the local
    // objects with their list.
    ~Macro();

    Macro(const Macro&) = delete;
    Macro& operator=(const Macro&) = delete;

    // Replaces the definition: a copy of text, the name lists, the body
    // (taken over in every case) and the defining file (CurrentSource). The old body, text and
    // local objects go; the procedure must be prepared and checked again. While the procedure runs
    // (or is being checked) nothing changes: error 2011 "tried to change while running " with the
    // name on a line of its own, and the new body is freed.
    void SetNewDefinition(const char* text, const Liste<const char*>& inputs,
                          const Liste<const char*>& outputs, GlobalList* tokens);
    // The same with the text taken over (null: empty).
    void SetNewDefinition(std::unique_ptr<char[]> text, const Liste<const char*>& inputs,
                          const Liste<const char*>& outputs, GlobalList* tokens);

    // 1 when the procedure may run. Checks it unless it passed its check
    // already: prepares it (Prepare2Run), binds the calls of the body again
    // (procedures defined since may now be known) and runs the second check,
    // which also reports calls of names that are no procedure. A failed
    // check leaves its error pending and the procedure unchecked, so the
    // next call checks it again.
    int CheckMacro();

    // Once per definition: builds the local object list (inputs, outputs),
    // binds the body (calls, local variables, literals, control keywords)
    // and reports repeated parameter names (2015, 2016, 2017). Then, at
    // every call until the check succeeds, the first check of the body;
    // findings of the binding and repeated parameters are shown to the client
    // at once and cleared, so that they do not stop the call by themselves;
    // the check's own findings are cleared unshown, since the second check of
    // CheckMacro finds and reports them again. False when the memory budget
    // or an interrupt stopped the binding: the procedure stays as defined
    // (unprepared, to be bound at the next call) and the error stays pending.
    bool Prepare2Run();

    // The defining file for CurrentSource: null for the client's text.
    const char* File() const { return file.empty() ? nullptr : file.c_str(); }

    bool Prepared() const { return preparedBody != nullptr && preparedBody == tokens; }

  private:
    // Binds a copy of the body with a fresh local object list, and puts both
    // in place of the defined ones only when the binding was whole: a
    // refusal or an interrupt while binding (a literal without its number, a
    // library procedure half loaded) must not leave a body that runs with
    // parts missing at every later call. False, with the error pending and
    // nothing changed, otherwise.
    bool PrepareBody();

    // One check of the body with the procedure's name as CurrentMacro and
    // its file as CurrentSource.
    void CheckBody(bool checkCandidates);

    // True while CheckMacro runs: a call of the procedure made from its own
    // check (script text of a library that the check loads) is refused.
    bool checking_ = false;
    // The parameters and locals the body calls as procedures (v(2)), said
    // again at every check of a body bound by an earlier call.
    std::vector<std::string> calledVariables_;
};

// Appends to list a new empty object named after each input, in order, then
// one named after each output.
void BuildLocalZblObjectList(Liste<ZblObject*>* list, const Liste<const char*>& inputs,
                             const Liste<const char*>& outputs);

// The procedure table: pointers to every procedure, in the order of
// definition until a lookup sorts it. Lives until the process ends.
using MacroVector = SortedByName<Macro>;
extern MacroVector& macList;

// Releases what the binding passes put into the tokens of list: every
// Variable record, and for a variable bound directly to an object (the
// literals of ScanConstants) that object too. The vector is emptied. Used
// when a procedure body is dropped.
void DeleteElements(GlobalList* list);

// Lets the token code name MACRO tokens in error contexts and listings
// (BoundRecordAccess, tokenlist.h). Done when the table is created; calling
// it again is harmless.
void InstallMacroAccess();

}  // namespace zbl
