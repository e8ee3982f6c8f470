#include "zblexec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binding.h"
#include "blocks.h"
#include "diagnostic.h"
#include "function.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "parser.h"
#include "scanner.h"
#include "tokenlist.h"
#include "xreal.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

namespace {

// The open contexts, innermost last. A handle is only ever used while it is
// listed here, so a stale or foreign handle is refused instead of read.
std::vector<Liste<ZblObject*>*>& OpenContexts() {
    static auto* open = new std::vector<Liste<ZblObject*>*>();
    return *open;
}

// Execute calls since the last StartExecution (shown in a trace line).
zbllong executeCount = 0;

// The last sequence number handed out; the first call gets 2.
std::uint32_t lastSequence = 1;

zbllong NextSequence() {
    ++lastSequence;
    if (lastSequence == 0) ++lastSequence;
    return static_cast<zbllong>(lastSequence);
}

// The object list of an open context, or null.
Liste<ZblObject*>* Context(void* handle) {
    if (handle == nullptr) return nullptr;
    const std::vector<Liste<ZblObject*>*>& open = OpenContexts();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it == handle) return *it;
    }
    return nullptr;
}

// Destroys the objects of a context (unprotected first) and the context.
void FreeContext(Liste<ZblObject*>* context) {
    for (auto* node = context->head; node != nullptr; node = node->next) {
        if (node->value == nullptr) continue;
        node->value->DelWriteProtection();
        delete node->value;
    }
    delete context;
}

zbllong PendingCode() {
    return globalError.isSet ? globalError.code : 0;
}

}  // namespace

void* StartExecution() {
    executeCount = 0;
    std::vector<Liste<ZblObject*>*>& open = OpenContexts();
    open.push_back(new Liste<ZblObject*>());
    const auto depth = static_cast<zbllong>(open.size());
    if (depth > kExecutionDepthWarning) {
        WriteDiagnosticF("StartExecution: depth = %d\n", static_cast<int>(depth));
        WriteDiagnostic("Are you sure that nothing is going crazy ?\n");
    }
    return open.back();
}

zbllong Execute(const char* text, void* handle, zbllong& sequence) {
    ++executeCount;
    sequence = NextSequence();
    if (text == nullptr || text[0] == '\0') return 0;
    Liste<ZblObject*>* context = Context(handle);
    if (context == nullptr) {
        globalError.Set(kErrInternal, "Execute: context is not open");
        return PendingCode();
    }

    // The text is scanned from memory with a line end after it; as in a
    // text-mode file, its data ends at the first byte 0x1A.
    std::string input(text);
    input += '\n';
    input.resize(std::min(input.size(), input.find('\x1a')));
    ScanFromText(input);
    GlobalList list;
    BuildTokenList(&list, tok::kEnd);
    ScanFromText({});

    // Bound and run with the context as the current object list. The list
    // belongs to this call: a text run by a procedure that this text calls
    // has its own, and this one's bindings stay intact.
    Liste<ZblObject*>* caller = objList;
    objList = context;
    ScanFunsAndMacs(&list);
    ScanVariables(context, &list);
    InputBranch(&list, 0);
    if (vmkdebug) ShowTokenList(&list);
    ParseTokenList(list);
    SetVariables2Null(&list);
    objList = caller;
    DeleteVariables(&list);
    return PendingCode();
}

void RefuseArrayType() {
    globalError.Set(kErrInternal, "GenerateZblDouble:  Type not supported");
}

int GenerateZblDouble(const char* name, const ZblArray<double>& array, void* handle,
                      int overwrite) {
    Liste<ZblObject*>* context = Context(handle);
    if (context == nullptr || name == nullptr) {
        globalError.Set(kErrInternal, context == nullptr ? "GenerateZblObject: context is not open"
                                                         : "GenerateZblObject: no name");
        return 0;
    }
    ZblObject* obj = GetZblObject(context, name);
    if (obj == nullptr) {
        context->fuegeEin(new ZblObject(new ZblReal<double>(array), name), context->count);
        return 1;
    }
    if (!overwrite) return 0;
    if (obj->defaultDouble != nullptr) {
        *obj->defaultDouble = array;
        obj->SetDefaultZblDouble();
        return 1;
    }
    // Neither numeric: the object's components make way for the array. The
    // object's protection is lifted for that (nested objects would
    // otherwise survive their components) and put back.
    const bool wasProtected = obj->writeprot != 0;
    obj->DelWriteProtection();
    obj->DeleteComponents();
    obj->InsertComponent(0, new Component(new ZblReal<double>(array), "_tmpc"));
    if (wasProtected) obj->SetWriteProtection();
    return 1;
}

ZblReal<double>* GetZblObject(const char* name, void* handle) {
    Liste<ZblObject*>* context = Context(handle);
    if (context == nullptr) return nullptr;
    ZblObject* obj = GetZblObject(context, name);
    return obj != nullptr ? obj->defaultDouble : nullptr;
}

void EndExecution(void* handle) {
    if (handle == nullptr) {
        globalError.Set(kErrInternal, "EndExecution: id = 0");
        return;
    }
    std::vector<Liste<ZblObject*>*>& open = OpenContexts();
    if (open.empty()) {
        WriteDiagnosticF("Fatal Error: EndExecution: depth less than zero %d\n", 0);
        std::exit(1);
    }
    auto it = std::find(open.begin(), open.end(), static_cast<Liste<ZblObject*>*>(handle));
    if (it == open.end()) {
        globalError.Set(kErrInternal, "EndExecution: context is not open");
        return;
    }
    if (vmkdebug) WriteDiagnosticF("EndExecution: count %d\n", static_cast<int>(executeCount));
    Liste<ZblObject*>* context = *it;
    open.erase(it);
    FreeContext(context);
}

zbllong ExecutionDepth() {
    return static_cast<zbllong>(OpenContexts().size());
}

bool IsCallableName(const char* name) {
    if (!IsPlainName(name)) return false;
    return GetFunction(name) != nullptr || GetMacro(&macList, name) != nullptr;
}

std::optional<std::string> ProcedureCallText(const char* result, const char* procedure,
                                             const char* argument) {
    if (!IsPlainName(result) || !IsPlainName(argument) || !IsCallableName(procedure))
        return std::nullopt;
    std::string text(result);
    text += " = ";
    text += procedure;
    text += " (";
    text += argument;
    text += ')';
    return text;
}

}  // namespace zbl
