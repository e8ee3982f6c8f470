#include "function.h"

#include <cstdint>
#include <cstring>

#include "object.h"
#include "tokenlist.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

Function::Function(const char* commandName, FunctionHandler h, ArgPassing f)
    : name(DupName(commandName != nullptr ? commandName : "")), handler(h), flag(f) {}

Function::~Function() {
    delete[] name;
}

namespace {

// Type of an object whose single component has the code 4; like a display,
// it is passed to a flag-1 handler without a copy.
constexpr zbllong kObjPassedAsIs = 8;

const char* NameOfFunction(const Function* f) {
    return f != nullptr ? f->name : nullptr;
}

// The table is created together with the token code's access to its names,
// so that every program that can bind a FUNCTION token can also list it. It
// is never destroyed: handlers may be looked up from static destructors.
Vector<Function*>& MakeFunList() {
    static Vector<Function*>* table = new Vector<Function*>();
    InstallFunctionAccess();
    return *table;
}

}  // namespace

Vector<Function*>& funList = MakeFunList();

StartupStep installFunctionsHook = nullptr;
StartupStep installObjectsHook = nullptr;

int PrepareArguments(const Function* f, Liste<ZblObject*>* args) {
    if (f == nullptr || args == nullptr || f->flag == ArgPassing::kByReference) return 1;
    for (auto* node = args->head; node != nullptr; node = node->next) {
        ZblObject* a = node->value;
        if (a == nullptr) continue;
        if (a->type == kObjEmpty) {
            globalError.Set(kErrEmptyObject, a->Name());
            return 0;
        }
        if (f->flag == ArgPassing::kByValue && a->writeprot && a->type != kObjPassedAsIs &&
            a->type != kObjDisplay) {
            node->value = new ZblObject(a);
            // A copy stopped by the interrupt is partial: the command is not
            // called on it (it would run its whole work for nothing).
            if (globalError.isSet && globalError.code == kErrInterrupt) return 0;
        }
    }
    return 1;
}

ZblObject* CallBuiltin(const Function* f, Liste<ZblObject*>* args) {
    if (f == nullptr || f->handler == nullptr) return nullptr;
    const WorkScope work("command", f->name);
    if (!PrepareArguments(f, args)) return nullptr;
    return f->handler(args);
}

void InstallFunctionAccess() {
    boundRecords.functionName = &NameOfFunction;
}

Function* GetFunction(const char* name) {
    if (name == nullptr) return nullptr;
    const Vector<Function*>& table = funList;
    zbllong low = 0;
    zbllong high = table.count - 1;
    while (low <= high) {
        // Both bounds lie in 0..count-1, so their sum cannot overflow 64 bits.
        const zbllong middle = static_cast<zbllong>((static_cast<std::int64_t>(low) + high) / 2);
        const int order = std::strcmp(table.data[middle]->name, name);
        if (order < 0) {
            low = middle + 1;
        } else if (order > 0) {
            high = middle - 1;
        } else {
            return table.data[middle];
        }
    }
    return nullptr;
}

}  // namespace zbl
