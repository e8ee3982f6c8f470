#include "variable.h"

#include <cstdio>
#include <string>

#include "diagnostic.h"
#include "globlist.h"
#include "objdirectory.h"
#include "object.h"
#include "tokenlist.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl {

namespace {

void TraceVariable(const char* what, const Variable* v) {
    if (vmkdebug) WriteDiagnosticF("%s%p\n", what, static_cast<const void*>(v));
}

// No object can be had: the diagnostic line, and an error that stops the
// statement instead of letting it run on a missing value.
ZblObject* Unresolved(const Variable& v, const std::string& why) {
    WriteDiagnostic("Variable::ZblObject:   Fatal error: Can't get UseZblObject!\n");
    globalError.Set(kErrInternal, ("Variable " + std::string(v.name) + ": " + why).c_str());
    return nullptr;
}

const char* NameOfVariable(const Variable* v) {
    return v != nullptr ? v->name : nullptr;
}

zbllong PositionOfVariable(const Variable* v) {
    return v != nullptr ? v->index : 0;
}

}  // namespace

Variable::Variable(ZblObject* obj)
    : useObj(obj), name(DupName(obj != nullptr ? obj->Name() : kTmpName)), index(-1) {
    TraceVariable("Var:\tconstruct\t", this);
}

Variable::Variable(const char* varName, zbllong pos)
    : useObj(nullptr), name(DupName(varName != nullptr ? varName : kTmpName)), index(pos) {
    TraceVariable("Var:\tconstruct\t", this);
}

Variable::~Variable() {
    TraceVariable("Var: destruct\t\t", this);
    delete[] name;
}

ZblObject* Variable::GetZblObject() {
    if (useObj != nullptr) return useObj;
    if (index < 0) return Unresolved(*this, "no object bound");
    // The position was given by the binding of another list: a frame switch
    // can leave it beyond the current one.
    if (objList == nullptr || index >= objList->count) {
        return Unresolved(*this, "no object at position " + std::to_string(index));
    }
    ZblObject* obj = ObjectAtPosition(objList, index);
    if (obj == nullptr) return Unresolved(*this, "no object at position " + std::to_string(index));
    useObj = obj;
    if (useObj->writeprot == 0) useObj->SetWriteProtection();
    return useObj;
}

ZblObject* Variable::ObjectNow() const {
    if (index < 0) return useObj;
    return ObjectAtPosition(objList, index);
}

void InstallVariableAccess() {
    boundRecords.variableName = &NameOfVariable;
    boundRecords.variablePosition = &PositionOfVariable;
}

}  // namespace zbl
