#include "macro.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "actions.h"
#include "blocks.h"
#include "checkparser.h"
#include "diagnostic.h"
#include "objdirectory.h"
#include "object.h"
#include "proccall.h"
#include "variable.h"
#include "xreal.h"
#include "runswitches.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zjprotocol.h"

namespace zbl {

namespace {

// A copy of text (null: empty); when no memory is left the process ends with
// message, exit code 1.
char* CopyText(const char* text, const char* message) {
    try {
        return DupName(text != nullptr ? text : "");
    } catch (const std::bad_alloc&) {
        vmkerror(message);
        std::exit(1);
    }
}

// Destroys the objects of list (unprotected first) and empties it; the list
// itself stays.
void FreeObjects(Liste<ZblObject*>* list) {
    for (auto* node = list->head; node != nullptr; node = node->next) {
        ZblObject* obj = node->value;
        if (obj == nullptr) continue;
        obj->DelWriteProtection();
        delete obj;
    }
    list->dest();
}

// Frees a body with the records its binding made.
void FreeBody(GlobalList* body) {
    DeleteElements(body);
    delete body;
}

// The first name of names that occurs in it more than once, or null. The
// first position with an equal name after it has the smallest position of
// all repeated names, so this is the first pair (i, j), i < j, in order.
const char* FirstRepeated(const Liste<const char*>& names) {
    std::unordered_map<std::string_view, int> count;
    count.reserve(static_cast<std::size_t>(names.count));
    for (auto* n = names.head; n != nullptr; n = n->next) ++count[n->value];
    for (auto* n = names.head; n != nullptr; n = n->next) {
        if (count[n->value] > 1) return n->value;
    }
    return nullptr;
}

// Repeated parameter names: two equal inputs (2015, the input's name), two
// equal outputs (2016), an input named like an output (2017). Only the first
// error is recorded, so only the first finding in this order is looked for.
void ReportRepeatedParameters(const Liste<const char*>& inputs, const Liste<const char*>& outputs) {
    if (const char* name = FirstRepeated(inputs)) {
        globalError.Set(kErrInputParameter, name);
        return;
    }
    if (const char* name = FirstRepeated(outputs)) {
        globalError.Set(kErrOutputParameter, name);
        return;
    }
    std::unordered_set<std::string_view> outs;
    outs.reserve(static_cast<std::size_t>(outputs.count));
    for (auto* n = outputs.head; n != nullptr; n = n->next) outs.insert(n->value);
    for (auto* n = inputs.head; n != nullptr; n = n->next) {
        if (outs.count(n->value) != 0) {
            globalError.Set(kErrEqualParameterName, n->value);
            return;
        }
    }
}

// Releases one record of a VARIABLE token: a direct binding holds a
// literal's object, which the token list owns.
void FreeRecord(Variable* var) {
    if (var->index < 0 && var->useObj != nullptr) {
        var->useObj->DelWriteProtection();
        delete var->useObj;
    }
    delete var;
}

// Releases the records that binding put into body, a copy of defined: those
// of the VARIABLE tokens that the defined tokens do not hold.
void FreeNewRecords(GlobalList* body, const GlobalList& defined) {
    const Vector<TokenElement>& v = *body->tokens;
    const Vector<TokenElement>& d = *defined.tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        const TokenElement& t = v.data[i];
        if (t.type != tok::kVariable || t.value.variable == nullptr) continue;
        if (i < d.count && d.data[i].type == tok::kVariable &&
            d.data[i].value.variable == t.value.variable)
            continue;
        FreeRecord(t.value.variable);
    }
    body->tokens->count = 0;
}

// True when binding body was stopped: a refusal or an interrupt is pending,
// or a literal holds no number (its block was refused behind an error
// recorded before). A body so bound would run with parts missing.
bool StoppedWhileBinding(const GlobalList& body) {
    if (globalError.isSet &&
        (globalError.code == kErrNoMemory || globalError.code == kErrInterrupt))
        return true;
    const Vector<TokenElement>& v = *body.tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        const TokenElement& t = v.data[i];
        if (t.type != tok::kVariable || t.value.variable == nullptr) continue;
        const Variable* var = t.value.variable;
        if (var->index >= 0) continue;
        const ZblObject* obj = var->useObj;
        if (obj == nullptr || obj->defaultDouble == nullptr ||
            obj->defaultDouble->getptr() == nullptr)
            return true;
    }
    return false;
}

// Marks a procedure as running for the lifetime of the scope, and puts back
// the flag it found. Preparing and checking a procedure may load library
// procedures, whose script text could redefine this one; the running flag
// makes that redefinition refused instead of freeing the body being bound
// or checked.
class BusyScope {
  public:
    explicit BusyScope(zbllong& running) : running_(running), saved_(running) { running = 1; }
    ~BusyScope() { running_ = saved_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    zbllong& running_;
    zbllong saved_;
};

}  // namespace

Macro::Macro(const char* procName, const char* source, const Liste<const char*>& in,
             const Liste<const char*>& out, GlobalList* body)
    : Macro(procName,
            std::unique_ptr<char[]>(CopyText(source, "Fatal Error in Macro:  Out of memory\n")), in,
            out, body) {}

Macro::Macro(const char* procName, std::unique_ptr<char[]> source, const Liste<const char*>& in,
             const Liste<const char*>& out, GlobalList* body)
    : name(CopyText(procName, "Fatal Error in Macro:  Out of memory\n")),
      text(source != nullptr ? source.release()
                             : CopyText(nullptr, "Fatal Error in Macro:  Out of memory\n")),
      inputs(in),
      outputs(out),
      tokens(body != nullptr ? body : new GlobalList()),
      localObjList(new Liste<ZblObject*>()),
      running(0),
      checkOk(0),
      preparedBody(nullptr),
      enteringStatus(
          ZJprotocol::CommandWithText(zjcmd::kStatus, std::string("Entering tavel: ") + name)),
      leavingStatus(
          ZJprotocol::CommandWithText(zjcmd::kStatus, std::string("Leaving tavel: ") + name)),
      file(CurrentSource != nullptr ? CurrentSource : "") {}

Macro::~Macro() {
    FreeBody(tokens);
    FreeObjects(localObjList);
    ForgetObjectList(localObjList);
    delete localObjList;
    delete[] text;
    delete[] name;
}

void Macro::SetNewDefinition(const char* source, const Liste<const char*>& in,
                             const Liste<const char*>& out, GlobalList* body) {
    if (running) {
        SetNewDefinition(std::unique_ptr<char[]>(), in, out, body);
        return;
    }
    SetNewDefinition(std::unique_ptr<char[]>(CopyText(
                         source, "Fatal Error in MacroSetNewDefinition:  Out of memory\n")),
                     in, out, body);
}

void Macro::SetNewDefinition(std::unique_ptr<char[]> source, const Liste<const char*>& in,
                             const Liste<const char*>& out, GlobalList* body) {
    if (running) {
        globalError.Set(kErrInternal, "tried to change while running ");
        globalError.AppendText(kErrInternal, name);
        FreeBody(body);
        return;
    }
    char* copy = source != nullptr
                     ? source.release()
                     : CopyText(nullptr, "Fatal Error in MacroSetNewDefinition:  Out of memory\n");
    FreeBody(tokens);
    tokens = body != nullptr ? body : new GlobalList();
    delete[] text;
    text = copy;
    file = CurrentSource != nullptr ? CurrentSource : "";
    FreeObjects(localObjList);
    inputs = in;
    outputs = out;
    checkOk = 0;
    preparedBody = nullptr;
}

void BuildLocalZblObjectList(Liste<ZblObject*>* list, const Liste<const char*>& inputs,
                             const Liste<const char*>& outputs) {
    if (list == nullptr) return;
    // The end of the list is found once; the objects are linked on there.
    Liste<ZblObject*>::Node** link = &list->head;
    while (*link != nullptr) link = &(*link)->next;
    auto append = [&](const char* name) {
        auto* node = new Liste<ZblObject*>::Node{new ZblObject(name), nullptr};
        *link = node;
        link = &node->next;
        ++list->count;
    };
    for (auto* n = inputs.head; n != nullptr; n = n->next) append(n->value);
    for (auto* n = outputs.head; n != nullptr; n = n->next) append(n->value);
    list->cursor = list->head;
    list->cursorIndex = 0;
}

void Macro::CheckBody(bool checkCandidates) {
    const SourceScope scope(File(), name);
    CheckProcedureBody(*tokens, localObjList->count, inputs.count, checkCandidates);
}

bool Macro::PrepareBody() {
    // A new body: its locals start from the parameters. Both are made beside
    // the defined ones and put in their place only when whole.
    auto body = std::make_unique<GlobalList>(*tokens);
    auto* locals = new Liste<ZblObject*>();
    BuildLocalZblObjectList(locals, inputs, outputs);
    ScanFunsAndMacs(body.get());
    std::vector<std::string> called;
    ScanMacroVariables(locals, body.get(), &called);
    ScanConstants(body.get());
    InputBranch(body.get(), 0);
    if (StoppedWhileBinding(*body)) {
        FreeNewRecords(body.get(), *tokens);
        FreeObjects(locals);
        ForgetObjectList(locals);
        delete locals;
        if (!globalError.isSet) globalError.Set(kErrNoMemory);
        return false;
    }
    // The records of the defined body, if any, went over to the copy.
    delete tokens;
    tokens = body.release();
    FreeObjects(localObjList);
    ForgetObjectList(localObjList);
    delete localObjList;
    localObjList = locals;
    if (vmkdebug) ShowTokenList(tokens);
    tokens->pos = 0;
    tokens->jump = 0;
    ReportRepeatedParameters(inputs, outputs);
    calledVariables_ = std::move(called);
    preparedBody = tokens;
    return true;
}

bool Macro::Prepare2Run() {
    BusyScope busy(running);
    if (!Prepared() && !PrepareBody()) return false;
    // Findings of the binding and repeated parameters are shown now and do
    // not stop the call. A finding of the body's check is left to the second
    // pass of CheckMacro, which checks the same body again and reports it:
    // shown here as well, every such error would reach the user twice.
    const bool foundBefore = globalError.isSet != 0;
    if (docheck) CheckBody(false);
    if (!globalError.isSet) return true;
    if (foundBefore) {
        globalError.ShowError();
    } else {
        globalError.Clear();
    }
    return true;
}

int Macro::CheckMacro() {
    if (checkOk) return 1;
    if (checking_) return 0;
    checking_ = true;
    BusyScope busy(running);
    const bool bound = Prepared();
    if (!Prepare2Run()) {
        checking_ = false;
        return 0;
    }
    // A body bound by an earlier call names the variables it calls again,
    // as a statement outside a procedure does at every run.
    if (bound)
        for (const std::string& v : calledVariables_)
            WriteDiagnosticF("Error:  VAR followd by (: %s\n", v.c_str());
    // Procedures defined since the body was bound become calls of their own.
    ScanVariables(localObjList, tokens);
    ScanFunsAndMacs(tokens);
    int ok = ScanVariables(localObjList, tokens);
    if (ok) {
        if (docheck) CheckBody(true);
        if (globalError.isSet) {
            ok = 0;
        } else {
            checkOk = 1;
        }
    }
    checking_ = false;
    return ok;
}

void DeleteElements(GlobalList* list) {
    if (list == nullptr) return;
    Vector<TokenElement>& v = *list->tokens;
    for (zbllong i = 0; i < v.count; ++i) {
        TokenElement& t = v.data[i];
        if (t.type != tok::kVariable || t.value.variable == nullptr) continue;
        FreeRecord(t.value.variable);
        t.value.variable = nullptr;
    }
    v.count = 0;
}

namespace {

const char* NameOfMacro(const Macro* m) {
    return m != nullptr ? m->name : nullptr;
}

// Created together with the token code's access to procedure names and the
// procedure-call code of the executing parser; never destroyed. Whoever can
// look a procedure up can also call it.
MacroVector& MakeMacList() {
    static MacroVector* table = new MacroVector();
    InstallMacroAccess();
    if (macroRunner == nullptr) macroRunner = &ParseMacro;
    return *table;
}

}  // namespace

MacroVector& macList = MakeMacList();

void InstallMacroAccess() {
    boundRecords.macroName = &NameOfMacro;
}

}  // namespace zbl
