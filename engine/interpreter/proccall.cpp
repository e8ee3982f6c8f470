#include "proccall.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binding.h"
#include "diagnostic.h"
#include "globlist.h"
#include "macro.h"
#include "objdirectory.h"
#include "object.h"
#include "parser.h"
#include "stmtcache.h"
#include "xinterrupt.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zformat.h"

namespace zbl {

namespace {

// Active calls; the depth shown in error texts.
zbllong callDepth = 0;

// A single composed argument for a procedure with several inputs: for each
// input in order, the first nested object of the argument named like the
// input gives its components to the input's frame object. Components that
// are no nested object are passed over with a line on standard error. True
// when at least one input was matched.
bool ExpandByName(const Macro& m, ZblObject* arg, Liste<ZblObject*>* frameList) {
    bool matched = false;
    auto* target = frameList->head;
    for (auto* in = m.inputs.head; in != nullptr && target != nullptr;
         in = in->next, target = target->next) {
        for (auto* c = arg->components.head; c != nullptr; c = c->next) {
            const Component* comp = c->value;
            ZblObject* nested = comp->object();
            if (nested == nullptr) {
                WriteDiagnosticF("expand geht nicht 2%s\n",
                                 comp->name != nullptr ? comp->name : kTmpComponentName);
                continue;
            }
            if (std::strcmp(nested->Name(), in->value) == 0) {
                target->value->TransferComponents(nested);
                matched = true;
                break;
            }
        }
    }
    return matched;
}

// Hands the arguments to the inputs: by name for a single composed argument
// of a procedure with several inputs, otherwise (or when no name matched) by
// position. An empty argument records error 1015 with its name.
void BindArguments(const Macro& m, Liste<ZblObject*>* args, Liste<ZblObject*>* frameList) {
    if (args == nullptr || args->count == 0) return;
    if (m.inputs.count >= 2 && args->count == 1 && args->head->value->type == kObjComposed &&
        ExpandByName(m, args->head->value, frameList))
        return;
    auto* target = frameList->head;
    for (auto* a = args->head; a != nullptr && target != nullptr;
         a = a->next, target = target->next) {
        ZblObject* arg = a->value;
        if (arg->type == kObjEmpty) globalError.Set(kErrEmptyObject, arg->Name());
        target->value->TransferComponents(arg);
    }
}

// Takes the outputs out of the frame, in the order of the output names: the
// single output's object itself, or a new unnamed object holding each found
// output as a nested object. A missing output records error 2010.
ZblObject* CollectOutputs(const Macro& m, Liste<ZblObject*>* frameList) {
    ZblObject* result = nullptr;
    const bool single = m.outputs.count == 1;
    for (auto* out = m.outputs.head; out != nullptr; out = out->next) {
        zbllong pos = -1;
        ZblObject* obj = GetZblObject(frameList, out->value, pos);
        if (obj == nullptr) {
            globalError.Set(kErrMissingReturn,
                            StrPrintf("%s in macro %s\n", out->value, m.name).c_str());
            continue;
        }
        frameList->loesche(static_cast<int>(pos));
        if (single) {
            result = obj;
        } else {
            if (result == nullptr) result = new ZblObject(static_cast<const char*>(nullptr));
            result->InsertComponent(result->ComponentCount(), new Component(obj));
        }
    }
    return result;
}

// Frame objects whose release an interrupt put off (KeepLargeObjects).
std::vector<ZblObject*> keptObjects;

// Components in the tree of o (its own and those of the objects nested in
// it), counted up to limit: the walk ends there.
std::int64_t ComponentsUpTo(const ZblObject* o, std::int64_t limit) {
    std::int64_t n = 0;
    std::vector<const ZblObject*> toVisit{o};
    while (!toVisit.empty() && n < limit) {
        const ZblObject* next = toVisit.back();
        toVisit.pop_back();
        for (auto* node = next->components.head; node != nullptr && n < limit; node = node->next) {
            ++n;
            const Component* c = node->value;
            if (c != nullptr && c->data != nullptr && c->object() != nullptr)
                toVisit.push_back(c->object());
        }
    }
    return n;
}

// After an interrupt: the frame's objects of at least kKeptRelease
// components leave the frame whole, still protected, and are released once
// the answer is written (ReleaseKeptObjects); the frame gives no result.
void KeepLargeObjects(Liste<ZblObject*>* frameList) {
    for (auto* node = frameList->head; node != nullptr; node = node->next) {
        if (node->value == nullptr || ComponentsUpTo(node->value, kKeptRelease) < kKeptRelease)
            continue;
        keptObjects.push_back(node->value);
        node->value = nullptr;
    }
}

// Ends the objects of a frame (unprotected first; single numbers are kept
// for reuse) and forgets the frame list.
void DiscardFrame(Liste<ZblObject*>* frameList) {
    for (auto* node = frameList->head; node != nullptr; node = node->next) {
        if (node->value == nullptr) continue;
        node->value->DelWriteProtection();
        ReleaseTemporary(node->value);
    }
    ForgetObjectList(frameList);
}

}  // namespace

zbllong ActiveCalls() {
    return callDepth;
}

void ReleaseKeptObjects() {
    std::vector<ZblObject*> kept;
    kept.swap(keptObjects);
    for (ZblObject* o : kept) {
        o->DelWriteProtection();
        ReleaseTemporary(o);
    }
}

ZblObject* ParseMacro(Macro* m, Liste<ZblObject*>* args) {
    if (m == nullptr || globalError.isSet) return nullptr;
    // The parameter lists are read in place: the procedure cannot be
    // redefined while it is checked or runs (Macro::SetNewDefinition).
    if (!m->CheckMacro()) {
        globalError.Set(kErrUnknownReference, " in macro");
        globalError.AppendText(kErrUnknownReference, m->name);
        return nullptr;
    }
    SetVariables2Null(m->tokens);
    if (args != nullptr && args->count > m->inputs.count) {
        globalError.Set(kErrProcArgCount, m->name);
        return nullptr;
    }

    ++callDepth;
    Liste<ZblObject*>* callerObjects = objList;
    Liste<ZblObject*> frameObjects;
    Liste<ZblObject*>* frameList = &frameObjects;
    CopyZblObjectList(frameList, m->localObjList);
    objList = frameList;

    {
        const WorkScope work("call of procedure", m->name);
        BindArguments(*m, args, frameList);
    }
    // Errors of the call itself (its arguments, a run too deep) are located
    // at the calling line; only the body's run is located in the body.
    if (!globalError.isSet && RoomForAnotherRun()) {
        const char* caller = CurrentMacro;
        const char* callerFile = CurrentSource;
        CurrentMacro = m->name;
        CurrentSource = m->File();
        // A nested call of the same procedure leaves the flag set for the
        // enclosing one.
        const zbllong wasRunning = m->running;
        m->running = 1;
        // The body's statements hold an interrupt that comes after a change
        // for their own ends; one still held when the body ends falls on the
        // rest of the calling statement, which is what follows.
        const bool callerChanged = changeBeforeStatementEnd;
        changeBeforeStatementEnd = false;
        ParseTokenList(*m->tokens);
        ReleaseHeldInterrupt();
        changeBeforeStatementEnd = callerChanged;
        m->running = wasRunning;
        CurrentMacro = caller;
        CurrentSource = callerFile;
        // The next calls run the body's covered statements compiled.
        KeepStatements(*m->tokens);
    }
    if (globalError.isSet)
        globalError.AppendText(
            StrPrintf("%s frame: %d\n", m->name, static_cast<int>(callDepth)).c_str());
    ZblObject* result = nullptr;
    if (globalError.isSet && globalError.code == kErrInterrupt) {
        // Stopped: no result to collect, and the large objects of the frame
        // are released after the answer, not between the interrupt and it.
        KeepLargeObjects(frameList);
    } else {
        for (auto* node = frameList->head; node != nullptr; node = node->next)
            node->value->DelWriteProtection();
        result = CollectOutputs(*m, frameList);
    }

    DiscardFrame(frameList);
    objList = callerObjects;
    SetVariables2Null(m->tokens);
    --callDepth;
    if (globalError.isSet) {
        delete result;
        return nullptr;
    }
    return result;
}

}  // namespace zbl
