#include "actions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "binding.h"
#include "changenotes.h"
#include "blocks.h"
#include "compsel.h"
#include "diagnostic.h"
#include "function.h"
#include "globlist.h"
#include "listassign.h"
#include "macro.h"
#include "macrotext.h"
#include "objdirectory.h"
#include "object.h"
#include "parser.h"
#include "removedparts.h"
#include "operate.h"
#include "runswitches.h"
#include "subscript.h"
#include "variable.h"
#include "xchar.h"
#include "xinterrupt.h"
#include "xreal.h"
#include "xselect.h"
#include "zblassert.h"
#include "zjprotocol.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

namespace {

// The collectors waiting for their subscript or call to close.
std::vector<Liste<ZblObject*>*>& SavedSubscripts() {
    static auto* saved = new std::vector<Liste<ZblObject*>*>;
    return *saved;
}
std::vector<Liste<ZblObject*>*>& SavedCalls() {
    static auto* saved = new std::vector<Liste<ZblObject*>*>;
    return *saved;
}

// The saved collectors of the current run start at these depths (its
// ParserWorkMark); those below belong to the enclosing runs.
std::size_t subscriptFloor = 0;
std::size_t callFloor = 0;

// The collector saved when the innermost open subscript or call of the
// current run opened, taken off its stack.
// floor is read only by the check.
Liste<ZblObject*>* TakeSaved(std::vector<Liste<ZblObject*>*>& saved,
                             [[maybe_unused]] std::size_t floor) {
    ZBL_ASSERT(saved.size() > floor);
    Liste<ZblObject*>* collector = saved.back();
    saved.pop_back();
    return collector;
}

// Deletes the unprotected objects of list and empties it; the list stays.
void EmptyValues(Liste<ZblObject*>* list) {
    for (auto* node = list->head; node != nullptr; node = node->next) DropValue(node->value);
    list->dest();
}

// Kind of an object for subscripting: the type code of its default
// component, 0 without one.
zbllong Kind(const ZblObject* o) {
    if (o == nullptr || o->defaultComponent == nullptr) return 0;
    return o->defaultComponent->type;
}

// The array of o that a subscript works on; records the error for an empty
// object or one that is neither numeric nor text and returns false.
bool CheckSubscriptKind(zbllong kind) {
    if (kind == kCompReal || kind == kCompChar) return true;
    globalError.Set(kErrInternal, kind == 0 ? "emtpy object in [] " : "wrong type in [] ");
    return false;
}

// True when an interrupt stopped the statement (its error is recorded).
// True when an interrupt or the memory budget stopped the work: its error
// says so, and a diagnostic of what is missing would only repeat it.
bool StoppedOrRefused() {
    return globalError.isSet &&
           (globalError.code == kErrInterrupt || globalError.code == kErrNoMemory);
}

// The selections of a subscript list on the array of o (kind 1 or 7); empty
// (the selection code has recorded why) when there are none.
std::vector<ZblSelection> MakeSelections(const Liste<ZblObject*>* sel, const ZblObject* o,
                                         zbllong kind) {
    std::unique_ptr<IndexList> indexes = MakeArglist(sel, o);
    const ZblIndex shape =
        kind == kCompReal ? o->defaultDouble->getdim() : o->defaultComponent->text()->getdim();
    return GenerateZblSelection(shape, std::move(indexes));
}

// The selected elements of o's array (kind 1 or 7) as a new unnamed object;
// null when the selection fails. where names the subscripted thing in the
// message for missing selections.
ZblObject* SelectElements(Liste<ZblObject*>* sel, ZblObject* o, zbllong kind, const char* where) {
    const std::vector<ZblSelection> s = MakeSelections(sel, o, kind);
    if (s.empty()) {
        if (!StoppedOrRefused()) WriteDiagnosticF("ERROR: Selector for %s\n", where);
        return nullptr;
    }
    const int n = static_cast<int>(s.size());
    ZblObject* result;
    if (kind == kCompReal) {
        auto* a = new ZblReal<double>();
        a->selection(*o->defaultDouble, n, s.data());
        result = new ZblObject(a, nullptr);
    } else {
        auto* a = new ZblChar();
        a->selection(*o->defaultComponent->text(), n, s.data());
        result = new ZblObject(a, nullptr);
    }
    // A position outside the array stops the copy half-way: such a partial
    // array is not a value.
    if (globalError.isSet) {
        delete result;
        return nullptr;
    }
    return result;
}

// The elements that sel selects from a value (the object of a term or a
// selected component); null with the error recorded when it has no array
// to subscript or the selection fails.
ZblObject* SelectedTermElements(ZblObject* o, Liste<ZblObject*>* sel) {
    const zbllong kind = Kind(o);
    return CheckSubscriptKind(kind) ? SelectElements(sel, o, kind, "term") : nullptr;
}

// The component of a variable's object that csel names; null with the
// error recorded when the variable is empty or has no such component.
ZblObject* VariableComponent(Variable* var, const Liste<ZblObject*>* csel) {
    ZblObject* o = var->GetZblObject();
    ZblObject* t = o != nullptr ? SelectComponentList(o, csel) : nullptr;
    if (t == nullptr) globalError.Set(kErrInternal, "selection{} failed");
    return t;
}

// Positions of a selection from which x[s] = v may be written into a copy
// of x's array that hears the interrupt.
constexpr std::int64_t kCopyFirstPositions = std::int64_t{1} << 20;

// x[s] = v where writing in place would take long: the selection names more
// positions than x has elements (positions repeat: x[a, a] with a long list
// of ones on a small x writes |a|^2 times, which is not bounded by the size
// of x or of the selectors), its positions come out of order (each write a
// miss of the cache: seconds for 6*10^7 of them), or x holds texts (each
// write releases a text). The elements are written into a copy of the
// array, which takes the array's place only when all are written, so that
// the interrupt can stop the writes and leave the array as it was; the copy
// is one pass over x. Fewer positions, in increasing order, are written in
// place (at most one forward pass over x; a copy first would double its
// cost). False when the caller writes in place: such a selection, a small
// one, a DeferInterrupt, or a copy the budget refused (the refusal is then
// dropped).
template <class A>
bool AssignElementsByCopy(A& x, const std::vector<ZblSelection>& s, const A& v,
                          const typename A::SelectionFacts& facts) {
    constexpr bool kTexts = std::is_same_v<A, ZblChar>;
    const bool long_ = facts.positions > x.shape().total64() || !facts.increasing || kTexts;
    if (facts.positions < kCopyFirstPositions || !long_ || interruptDeferred != 0 ||
        globalError.isSet)
        return false;
    A copy(x);
    if (globalError.isSet) {
        if (globalError.code == kErrInterrupt) return true;
        globalError.Clear();
        return false;
    }
    const KernelStatus done =
        copy.assignment(static_cast<int>(s.size()), s.data(), v, InterruptStop());
    if (done.stopped()) {
        RecordInterrupt();
    } else if (!globalError.isSet) {
        // Releasing x's old elements (its texts) is part of the change.
        const DeferInterrupt whole;
        x = std::move(copy);
    }
    return true;
}

// x[s] = v on x's own array: the positions are examined while the
// interrupt is heard (nothing is written yet); a long write goes to a copy
// (AssignElementsByCopy), a short one is written in place and runs to its
// end, an interrupt meanwhile falling on the statement that follows.
template <class A>
void WriteElements(A& x, const std::vector<ZblSelection>& s, const A& v) {
    const int n = static_cast<int>(s.size());
    typename A::SelectionFacts facts;
    const StopTest stop = interruptDeferred != 0 ? StopTest() : InterruptStop();
    if (x.examine(n, s.data(), stop, &facts).stopped()) {
        RecordInterrupt();
        return;
    }
    if (facts.inside && AssignElementsByCopy(x, s, v, facts)) return;
    const DeferInterrupt whole;
    x.assignment(n, s.data(), v);
}

// x[s] = v on the object o (a variable's object or a selected part of one);
// varName names the variable in the message for missing selections.
// Consumes v and the selector list.
void AssignElements(ZblObject* o, Liste<ZblObject*>* sel, ZblObject* v, const char* varName) {
    const zbllong kind = Kind(o);
    CheckSubscriptKind(kind);
    if (v == nullptr) {
        globalError.Set(kErrInternal, "Var [] doesn't exist ");
    } else if (Kind(v) != kind) {
        globalError.Set(kErrTypeMismatch, o != nullptr ? o->Name() : kTmpName);
    }
    if (!globalError.isSet) {
        const std::vector<ZblSelection> s = MakeSelections(sel, o, kind);
        if (s.empty()) {
            if (!StoppedOrRefused()) WriteDiagnosticF("ERROR: Selector for %s\n", varName);
        } else if (kind == kCompReal) {
            WriteElements(*o->defaultDouble, s, *v->defaultDouble);
        } else {
            WriteElements(*o->defaultComponent->text(), s, *v->defaultComponent->text());
        }
    }
    DropValue(v);
    FreeSelectorList(sel);
}

// The argument expressions written in each open call, innermost last: one
// that gives no value adds nothing to the collector, yet was written.
std::vector<int>& WrittenArguments() {
    static auto* written = new std::vector<int>;
    return *written;
}

// The statement of a call: the unprotected arguments (all of them unless
// keepArguments) and the collector are deleted, the saved collector returns.
void CloseCall(bool keepArguments) {
    if (keepArguments) {
        tmparg->dest();
    } else {
        EmptyValues(tmparg);
    }
    delete tmparg;
    tmparg = TakeSaved(SavedCalls(), callFloor);
    if (!WrittenArguments().empty()) WrittenArguments().pop_back();
}

// The end of a statement of the current run (every statement rule's action
// ends with it): the parts of variables it removed, which only it could
// still hold, are destroyed (removedparts.h).
struct StatementEnd {
    StatementEnd() = default;
    StatementEnd(const StatementEnd&) = delete;
    StatementEnd& operator=(const StatementEnd&) = delete;
    ~StatementEnd() { RemovedPartsStatementEnds(); }
};

// True, with the error recorded, when the target of an assignment is a part
// of a variable that the statement itself removed (l.el1 = list(free(l))):
// the value would go to no variable.
bool TargetRemoved(const ZblObject* o, const Variable* var) {
    if (o == nullptr || !IsRemovedPart(o)) return false;
    globalError.Set(kErrAssignment, (std::string("the target is a part of ") + var->name +
                                     " that this statement had deleted")
                                        .c_str());
    return true;
}

// A result handed back by a procedure becomes the caller's temporary.
ZblObject* AsTemporary(ZblObject* result) {
    if (result != nullptr) result->DelWriteProtection();
    return result;
}

// One call of a procedure through the installed runner.
ZblObject* RunMacro(Macro* m, Liste<ZblObject*>* args) {
    if (macroRunner == nullptr) {
        globalError.Set(kErrInternal, "tavel calls are not available");
        globalError.AppendText(kErrInternal, m->name);
        return nullptr;
    }
    return macroRunner(m, args);
}

// A status text of a call of a procedure, prepared with the procedure, to
// the client (10022).
void SendStatus(const std::string& prepared) {
    if (protocol != nullptr) protocol->sendPrepared(prepared);
}

// The command "free" deletes the variables it is given itself: after it, the
// call deletes no argument. It is recognised by its handler.
bool IsFreeCommand(FunctionHandler handler) {
    const Function* free = GetFunction("free");
    return free != nullptr && free->handler == handler;
}

void AppendName(const char* name) {
    ctmp->haengeAn(name);
}

// The names of a parameter list as interned texts, which live as long as the
// procedure (a variable's or procedure's name does not).
Liste<const char*> InternedNames(const Liste<const char*>& names) {
    Liste<const char*> interned;
    for (auto* node = names.head; node != nullptr; node = node->next)
        interned.haengeAn(InternText(node->value));
    return interned;
}

}  // namespace

MacroRunner macroRunner = nullptr;

// ---- Work lists ----

Liste<ZblObject*>* tmparg = new Liste<ZblObject*>();
Liste<ZblObject*>* seltmp = new Liste<ZblObject*>();
Liste<const char*>* ctmp = new Liste<const char*>();

ParserWorkMark MarkParserWork() {
    const ParserWorkMark mark{SavedSubscripts().size(), SavedCalls().size(), ctmp->count,
                              subscriptFloor, callFloor};
    subscriptFloor = mark.subscripts;
    callFloor = mark.calls;
    RemovedPartsRunStarts();
    return mark;
}

void ReleaseParserWork(const ParserWorkMark& mark) {
    // Runs end in the reverse order of their start.
    ZBL_ASSERT(subscriptFloor == mark.subscripts && callFloor == mark.calls);
    subscriptFloor = mark.outerSubscripts;
    callFloor = mark.outerCalls;
    std::vector<Liste<ZblObject*>*>& subscripts = SavedSubscripts();
    while (subscripts.size() > mark.subscripts) {
        FreeSelectorList(seltmp);
        seltmp = subscripts.back();
        subscripts.pop_back();
    }
    std::vector<Liste<ZblObject*>*>& calls = SavedCalls();
    while (calls.size() > mark.calls) {
        FreeSelectorList(tmparg);
        tmparg = calls.back();
        calls.pop_back();
    }
    std::vector<int>& written = WrittenArguments();
    if (written.size() > mark.calls) written.resize(mark.calls);
    while (ctmp->count > mark.names) ctmp->loesche(ctmp->count - 1);
    // Nothing of the run holds a value any more.
    RemovedPartsRunEnds();
}

std::size_t OpenSubscriptCount() {
    return SavedSubscripts().size();
}

std::size_t OpenCallCount() {
    return SavedCalls().size();
}

void DropValue(ZblObject* v) {
    ReleaseTemporary(v);
}

void FreeSelectorList(Liste<ZblObject*>* list) {
    if (list == nullptr) return;
    EmptyValues(list);
    delete list;
}

void FreeNameList(Liste<const char*>* list) {
    delete list;
}

// ---- Statements ----

namespace {

// True when an interrupt stopped the statement: its value is then partial or
// came after the user asked to stop, so it is neither stored nor shown. An
// interrupt that arrived after the lexer's last check is taken here.
bool StatementInterrupted() {
    CheckInterrupt();
    return globalError.isSet && globalError.code == kErrInterrupt;
}

// True when the statement must store nothing: an interrupt stopped it, or the
// memory budget refused one of its blocks (its value may then be partial).
// A top-level statement that changed a variable in place before its value
// came (r = dlcall(...), dlcall's write-back) is finished: an interrupt that
// came since is held for what follows, and the value is stored or shown
// whole. (Within a procedure the lexer holds it; the frame's variables end
// with the frame.)
bool StatementStopped() {
    const bool changed = ActiveRuns() == 1 && StatementEndAwaited() && HoldUntilStatementEnd(false);
    if (!changed) CheckInterrupt();
    return globalError.isSet &&
           (globalError.code == kErrInterrupt || globalError.code == kErrNoMemory);
}

}  // namespace

void PrintStatement(ZblObject* v) {
    const StatementEnd ends;
    // A value printed whole is a finished statement: an interrupt from then
    // on falls on what follows, as after a change.
    const HoldAfterChange finished;
    if (v == nullptr) return;
    // After a change in place the value is printed whole (see StatementStopped).
    const bool changed = StatementEndAwaited() && HoldUntilStatementEnd(false);
    // A refused block may have left the value partial (a literal whose text
    // the scan could not store is empty): a refused statement prints nothing.
    if (StatementStopped()) {
        DropValue(v);
        return;
    }
    if (changed) {
        const DeferInterrupt whole;
        v->Print(nullptr);
    } else {
        v->Print(nullptr);
    }
    DropValue(v);
}

void AssignList(Liste<const char*>* names, ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment", nullptr);
    if (StatementStopped()) {
        DropValue(v);
    } else if (v == nullptr) {
        if (!(globalError.isSet && globalError.code == kErrInterrupt)) {
            WriteDiagnostic("Error in list assignment: no Variables generated\n");
            globalError.Set(kErrInternal, "Error in list assignment: no obj generated ");
        }
    } else {
        assign(names, v);  // hears the interrupt only before a target changes
        DropValue(v);
    }
    FreeNameList(names);
}

void AssignNew(const char* name, ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment to", name);
    if (StatementStopped()) {
        DropValue(v);
        return;
    }
    if (v == nullptr) {
        WriteDiagnosticF("Error in assignment: Variable %s not generated\n", name);
        globalError.Set(kErrInternal, "Error in assignment: obj not generated ");
        globalError.AppendText(kErrInternal, name);
        return;
    }
    // An earlier statement of the same unit may have made the object.
    if (ZblObject* o = GetZblObject(objList, name)) {
        if (o == v) return;
        // The value is copied before o changes, hearing the interrupt and the budget.
        std::unique_ptr<ZblObject> copy;
        const CopyFirst first = CopyBeforeAssigning(o, v, &copy);
        if (first == CopyFirst::kInterrupted || first == CopyFirst::kRefused) return;
        const DeferInterrupt whole;  // o changes in place (see AssignVariable)
        if (first != CopyFirst::kCopiedInto && (copy || !v->writeprot))
            KeepOldValueIfHeld(o, copy ? copy.get() : v);
        o->DelWriteProtection();
        if (first != CopyFirst::kCopiedInto) o->TransferComponents(copy ? copy.get() : v);
        o->SetWriteProtection();
        o->SetDefaultZblDouble();
        DropValue(v);
        return;
    }
    ZblObject* o = v;
    if (v->writeprot) {
        o = new ZblObject(v, name);
        // A copy stopped by the interrupt or refused by the budget makes no name.
        if (StatementStopped()) {
            delete o;
            return;
        }
    } else {
        v->SetName(name);
    }
    o->SetWriteProtection();
    AppendObject(objList, o);
}

void AssignVariable(Variable* var, ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment to", var->name);
    if (StatementStopped()) {
        DropValue(v);
        return;
    }
    if (v == nullptr) {
        // A command that gives no value may have changed the variable in
        // place before (l = append(l, 9)): then the line says so.
        InPlaceChange how = InPlaceChange::kChanged;
        if (const char* changer = InPlaceChangeOf(var->name, &how)) {
            WriteDiagnosticF(
                "Error in assignment: Variable %s not assigned (%s had already %s it)\n", var->name,
                changer, how == InPlaceChange::kDeleted ? "deleted" : "changed");
        } else {
            WriteDiagnosticF("Error in assignment: Variable %s not changed\n", var->name);
        }
        globalError.Set(kErrInternal, "Error in assignment: ");
        globalError.AppendText(kErrInternal, var->name);
        return;
    }
    ZblObject* o = var->GetZblObject();
    if (o == nullptr || TargetRemoved(o, var)) {
        DropValue(v);
        return;
    }
    std::unique_ptr<ZblObject> copy;
    const CopyFirst first = v->writeprot ? CopyBeforeAssigning(o, v, &copy) : CopyFirst::kInPlace;
    if (first == CopyFirst::kInterrupted || first == CopyFirst::kRefused) return;
    std::unique_ptr<ZblObject> part;  // v lies inside o (x = x.a): copied before o changes
    if (first == CopyFirst::kInPlace && v->writeprot && v != o &&
        o->ContainsZblObject(v->id) != nullptr && !CopyPartBeforeHolderChanges(v, &part))
        return;
    if (first == CopyFirst::kCopiedInto) {
        // v's elements were written over o's own.
        o->SetDefaultZblDouble();
    } else if (first == CopyFirst::kMade) {
        // The complete copy's components move in; o keeps its protection.
        // The release of o's old components is part of the change.
        const DeferInterrupt whole;
        KeepOldValueIfHeld(o, copy.get());
        o->TransferComponents(copy.get());
    } else if (!v->writeprot) {
        // o's old components go before v's move in (l = l.t releases l's
        // texts): the change runs to its end, as the copy below does.
        const DeferInterrupt whole;
        if (!o->CopySingleNumber(*v)) {
            KeepOldValueIfHeld(o, v);
            o->TransferComponents(v);
        }
    } else {
        // A copy written over o's own components runs to its end (o would
        // keep neither value otherwise); an interrupt meanwhile is taken at
        // the next check point.
        const DeferInterrupt whole;
        o->DelWriteProtection();
        if (!v->writeprot) {
            // v is o itself (x = x) or lies inside o (x = x.a): kept alive
            // while o's old components go.
            v->SetWriteProtection();
            o->TransferComponents(part ? part.get() : v);
            v->DelWriteProtection();
        } else {
            o->TransferComponents(v);
        }
    }
    o->SetWriteProtection();
    // The object that bears the name (for a chain x.a: x) recomputes its
    // defaults; the transfer has done so for o itself. When o is the object
    // at the variable's own position it bears the name itself (an earlier
    // object of the same name would only recompute defaults it already has),
    // so the search by name is left out.
    if (var->index < 0 || ObjectAtPosition(objList, var->index) != o) {
        ZblObject* top = GetZblObject(objList, var->name);
        if (top != nullptr && top != o) top->SetDefaultZblDouble();
    }
    DropValue(v);
}

void AssignSubscript(Variable* var, Liste<ZblObject*>* sel, ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment to", var->name);
    ZblObject* o = StatementStopped() ? nullptr : var->GetZblObject();
    if (o == nullptr || TargetRemoved(o, var)) {
        DropValue(v);
        FreeSelectorList(sel);
        return;
    }
    AssignElements(o, sel, v, var->name);
}

void AssignComponent(Variable* var, Liste<ZblObject*>* csel, ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment to", var->name);
    if (StatementStopped() || TargetRemoved(var->GetZblObject(), var)) {
        FreeSelectorList(csel);
        DropValue(v);
        return;
    }
    ZblObject* o = var->GetZblObject();
    if (o == nullptr) {
        globalError.Set(kErrInternal, "empty obejct in slc");
    } else {
        AssignSelection(SelectComponentList(o, csel), v);
    }
    FreeSelectorList(csel);
    DropValue(v);
    if (o != nullptr) o->SetDefaultZblDouble();
}

void AssignComponentSubscript(Variable* var, Liste<ZblObject*>* csel, Liste<ZblObject*>* sel,
                              ZblObject* v) {
    const StatementEnd ends;
    const HoldAfterChange finished;
    const WorkScope work("assignment to", var->name);
    if (StatementStopped() || TargetRemoved(var->GetZblObject(), var)) {
        FreeSelectorList(csel);
        FreeSelectorList(sel);
        DropValue(v);
        return;
    }
    ZblObject* o = var->GetZblObject();
    ZblObject* t = nullptr;
    if (o == nullptr) {
        globalError.Set(kErrInternal, "empty obejct in slc");
    } else {
        t = SelectComponentList(o, csel);
    }
    FreeSelectorList(csel);
    if (t == nullptr) {
        DropValue(v);
        FreeSelectorList(sel);
        return;
    }
    AssignElements(t, sel, v, var->name);
    t->SetDefaultZblDouble();
}

void ControlHeader(int keyword, ZblObject* cond, zbllong partner) {
    const StatementEnd ends;
    const int at = static_cast<int>(partner);
    switch (keyword) {
        case tok::kIf:
            IfHandler(cond, at);
            break;
        case tok::kWhile:
            WhileHandler(cond, at);
            break;
        case tok::kUntil:
            UntilHandler(cond, at);
            break;
        default:
            CaseHandler(cond, at);
            break;
    }
}

namespace {

// The parts of a definition: its body and a copy of its source text (the
// source stays with the token list that scanned it). Both are copied a block
// at a time with questions of the interrupt before anything changes, so that
// a definition of millions of lines can be stopped; false, with the
// interrupt recorded, when it stopped either copy.
bool CopyDefinition(MacroText* source, std::unique_ptr<GlobalList>& body,
                    std::unique_ptr<char[]>& text) {
    if (StatementInterrupted()) return false;
    body = CopyTokenList();
    if (body == nullptr) return false;
    if (source != nullptr) {
        text = source->CopyOfText();
    } else {
        text = std::make_unique<char[]>(1);
    }
    if (text == nullptr) {
        TakeInterrupt();
        return false;
    }
    return !StatementInterrupted();
}

}  // namespace

void DefineProcedure(MacroText* source, Liste<const char*>* outputs, const char* name,
                     Liste<const char*>* inputs) {
    // A definition stopped while its parts are copied defines nothing; once
    // they are whole it is finished (an interrupt meanwhile falls on what
    // follows), so that "Interrupted" never stands over a defined procedure.
    std::unique_ptr<GlobalList> body;
    std::unique_ptr<char[]> text;
    if (CopyDefinition(source, body, text)) {
        const DeferInterrupt whole;
        macList.Append(new Macro(name, std::move(text), InternedNames(*inputs),
                                 InternedNames(*outputs), body.release()));
    }
    FreeNameList(outputs);
    FreeNameList(inputs);
}

void RedefineProcedure(MacroText* source, Liste<const char*>* outputs, Macro* macro,
                       Liste<const char*>* inputs) {
    // As DefineProcedure: stopped while copying, or finished.
    std::unique_ptr<GlobalList> body;
    std::unique_ptr<char[]> text;
    if (CopyDefinition(source, body, text)) {
        const DeferInterrupt whole;
        macro->SetNewDefinition(std::move(text), InternedNames(*inputs), InternedNames(*outputs),
                                body.release());
    }
    FreeNameList(outputs);
    FreeNameList(inputs);
}

// ---- Expressions ----

ZblObject* VariableValue(Variable* var) {
    return var->GetZblObject();
}

ZblObject* NumberValue(double value) {
    const WorkScope work("number", nullptr);
    return NewSingleNumber(value);
}

ZblObject* TextValue(const char* text) {
    const WorkScope work("text", nullptr);
    auto* a = new ZblChar(1);
    if (!a->hasdata()) {  // refused by the memory budget (error 1)
        delete a;
        return nullptr;
    }
    a->getptr()[0] = zblstring(text);
    return new ZblObject(new Component(a, "_tmpchar"), nullptr);
}

ZblObject* PrefixSign(ZblObject* v, zbllong code) {
    if (code == opc::kPlus) return v;
    return operate(v, static_cast<int>(code));
}

ZblObject* Unary(ZblObject* v, zbllong code) {
    return operate(v, static_cast<int>(code));
}

ZblObject* Binary(ZblObject* a, ZblObject* b, zbllong code) {
    return operate(a, b, static_cast<int>(code));
}

ZblObject* SubscriptVariable(Variable* var, Liste<ZblObject*>* sel) {
    const WorkScope work("selection of", var->name);
    ZblObject* o = var->GetZblObject();
    ZblObject* result = nullptr;
    const zbllong kind = Kind(o);
    if (CheckSubscriptKind(kind) && !globalError.isSet)
        result = SelectElements(sel, o, kind, var->name);
    FreeSelectorList(sel);
    return result;
}

ZblObject* SubscriptValue(ZblObject* v, Liste<ZblObject*>* sel) {
    const WorkScope work("selection", nullptr);
    ZblObject* result = nullptr;
    if (v == nullptr) {
        globalError.Set(kErrInternal, "selection of empty arg");
    } else {
        result = SelectedTermElements(v, sel);
    }
    DropValue(v);
    FreeSelectorList(sel);
    return result;
}

ZblObject* SelectValue(ZblObject* v, Liste<ZblObject*>* csel) {
    const WorkScope work("selection", nullptr);
    ZblObject* t = SelectComponentList(v, csel);
    ZblObject* result = nullptr;
    if (t != nullptr && !v->writeprot) {
        // The selected part of a temporary is detached, not copied.
        result = v->TransferZblObject(t);
    } else if (t != nullptr) {
        result = new ZblObject(t);
    }
    DropValue(v);
    if (result == nullptr) globalError.Set(kErrInternal, "selection{} failed");
    FreeSelectorList(csel);
    return result;
}

ZblObject* SelectVariable(Variable* var, Liste<ZblObject*>* csel) {
    const WorkScope work("selection of", var->name);
    ZblObject* t = VariableComponent(var, csel);
    ZblObject* result = t != nullptr ? new ZblObject(t) : nullptr;
    FreeSelectorList(csel);
    return result;
}

ZblObject* SelectSubscriptVariable(Variable* var, Liste<ZblObject*>* csel, Liste<ZblObject*>* sel) {
    const WorkScope work("selection of", var->name);
    ZblObject* t = VariableComponent(var, csel);
    ZblObject* result = t != nullptr ? SelectedTermElements(t, sel) : nullptr;
    FreeSelectorList(csel);
    FreeSelectorList(sel);
    return result;
}

// ---- Subscript and component selector lists ----

void OpenSubscript() {
    SavedSubscripts().push_back(seltmp);
    seltmp = new Liste<ZblObject*>();
}

void AddSelector(ZblObject* v) {
    seltmp->haengeAn(v);
}

Liste<ZblObject*>* CloseSubscript() {
    Liste<ZblObject*>* filled = seltmp;
    seltmp = TakeSaved(SavedSubscripts(), subscriptFloor);
    return filled;
}

Liste<ZblObject*>* StartComponentChain(ZblObject* v) {
    auto* chain = new Liste<ZblObject*>();
    chain->haengeAn(v);
    return chain;
}

Liste<ZblObject*>* ExtendComponentChain(Liste<ZblObject*>* chain, ZblObject* v) {
    chain->haengeAn(v);
    return chain;
}

// ---- Calls ----

void OpenCall() {
    SavedCalls().push_back(tmparg);
    tmparg = new Liste<ZblObject*>();
    WrittenArguments().push_back(0);
}

void AddArgument(ZblObject* v) {
    if (!WrittenArguments().empty()) ++WrittenArguments().back();
    if (v != nullptr) tmparg->haengeAn(v);
}

int WrittenArgumentCount(const Liste<ZblObject*>* args) {
    if (args == nullptr || args != tmparg || WrittenArguments().empty()) return -1;
    return WrittenArguments().back();
}

// True, with the error recorded, when an argument written in the open call
// gives no value (print(x), free(x), exec(t), a command that changes its
// argument in place): the arguments after it would move up into its place
// and be read as others (dlcall would hand the library fewer buffers than
// it uses, free would delete the next one). The command it is an argument
// of, or the procedure, is then not called; what the argument did stays,
// and its note says so.
static bool CallArgumentsRefused(const char* name) {
    if (globalError.isSet || tmparg == nullptr) return false;
    if (WrittenArgumentCount(tmparg) <= tmparg->count) return false;
    globalError.Set(kErrEmptyObject, (std::string(name) + ": an argument gives no value").c_str());
    return true;
}

ZblObject* CallFunction(Function* f) {
    if (CallArgumentsRefused(f->name)) {
        CloseCall(false);
        return nullptr;
    }
    // Flag-1 commands get copies of protected arguments on every call path.
    ZblObject* result = CallBuiltin(f, tmparg);
    CloseCall(IsFreeCommand(f->handler));
    return result;
}

ZblObject* CallMacro(Macro* m) {
    if (CallArgumentsRefused(m->name)) {
        CloseCall(false);
        return nullptr;
    }
    SendStatus(m->enteringStatus);
    ZblObject* result = RunMacro(m, tmparg);
    CloseCall(false);
    SendStatus(m->leavingStatus);
    return AsTemporary(result);
}

ZblObject* CallCandidate(const char* name) {
    Macro* m = GetMacro(&macList, name);
    if (m == nullptr) {
        globalError.Set(kErrNoTavel, name);
        CloseCall(false);
        return nullptr;
    }
    ZblObject* result = RunMacro(m, tmparg);
    CloseCall(false);
    return AsTemporary(result);
}

ZblObject* CallReference(const char* name) {
    ZblObject* o = GetZblObject(objList, name);
    const ZblChar* text =
        o != nullptr && o->defaultComponent != nullptr ? o->defaultComponent->text() : nullptr;
    if (text == nullptr) {
        WriteDiagnosticF("REFMAC Error: REF = %s\n", name);
        globalError.Set(kErrNoTavel, o == nullptr ? name : "String variable expected");
        CloseCall(false);
        return nullptr;
    }
    const std::string target = text->getptr() != nullptr ? text->getptr()[0].tostr() : "";
    Macro* m = GetMacro(&macList, target.c_str());
    Function* f = GetFunction(target.c_str());
    ZblObject* result = nullptr;
    bool keep = false;
    if (m != nullptr) {
        result = RunMacro(m, tmparg);
    } else if (f != nullptr) {
        result = CallBuiltin(f, tmparg);
        keep = IsFreeCommand(f->handler);
    } else {
        globalError.Set(kErrNoTavel, name);
    }
    CloseCall(keep);
    return AsTemporary(result);
}

// ---- Name lists ----

void AddName(const char* name) {
    AppendName(name);
}

void AddVariableName(Variable* var) {
    AppendName(var->name);
}

void AddMacroName(Macro* macro, bool first) {
    if (first)
        WriteDiagnosticF(
            "%s MACRO %llu\n", macro->name,
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(macro->name)));
    AppendName(macro->name);
}

Liste<const char*>* CloseNameList() {
    Liste<const char*>* filled = ctmp;
    ctmp = new Liste<const char*>();
    return filled;
}

}  // namespace zbl
