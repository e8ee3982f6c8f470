#include "checkparser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binding.h"
#include "diagnostic.h"
#include "macro.h"
#include "parser.h"
#include "tokens.h"
#include "variable.h"
#include "zblerror.h"
#include "zblhooks.h"
#include "zformat.h"

// The generated checking parser (zorbel1.y).
int chkparse();

namespace zbl {

namespace {

// The flags of one procedure check.
struct CheckState {
    std::vector<char> assigned;        // per local position: 1 has a value
    bool candidates = false;           // calls of unbound names are checked
    std::vector<Variable*> collected;  // names of an open parameter list
};

// The check in progress; null outside CheckProcedureBody. Checks nest (a
// library loaded by a check may run script text that checks a procedure), so
// each one puts back the state it found.
CheckState* current = nullptr;

// Active runs of CheckTokenList.
int checkFrame = 0;

// Appends the cursor's position and line, on a line of their own.
void AppendPosition() {
    const zbllong pos = parselist.pos;
    // The line as the error's location names it (zblhooks.h), so that both agree.
    const zbllong line = CurrentLine();
    globalError.AppendText(
        StrPrintf(" on position %d in line %d\n", static_cast<int>(pos), static_cast<int>(line))
            .c_str());
}

// Records a finding: the message (error 2003, or appended to the pending
// error), the name and the position, each on a line of its own.
void Report(const char* message, const char* name, const Variable* var = nullptr) {
    // The check's actions may run when the cursor has left the statement:
    // the finding is located at the variable's first token, in the error's
    // location and in its position line alike.
    const zbllong pos = parselist.pos;
    const Vector<TokenElement>& v = *parselist.tokens;
    for (zbllong i = 0; var != nullptr && i < v.count; ++i) {
        if (v.data[i].type == tok::kVariable && v.data[i].value.variable == var) {
            parselist.pos = i + 1;
            break;
        }
    }
    if (!globalError.isSet) {
        globalError.Set(kErrSyntax, message);
    } else {
        globalError.AppendText(message);
    }
    globalError.AppendText(name != nullptr ? name : "");
    AppendPosition();
    parselist.pos = pos;
}

// The flag of a variable bound by position; null for a direct binding, a
// position outside the list, or outside a procedure check.
char* Flag(const Variable* var) {
    if (current == nullptr || var == nullptr || var->index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(var->index);
    return at < current->assigned.size() ? &current->assigned[at] : nullptr;
}

// Reports message for a variable that has no value yet.
void RequireValue(const Variable* var, const char* message) {
    const char* flag = Flag(var);
    if (flag != nullptr && *flag == 0) Report(message, var->name, var);
}

}  // namespace

// ---- Running a check ----

void CheckProcedureBody(const GlobalList& body, zbllong locals, zbllong inputs,
                        bool checkCandidates) {
    CheckState state;
    state.assigned.assign(static_cast<std::size_t>(locals > 0 ? locals : 0), 0);
    for (zbllong i = 0; i < inputs && i < locals; ++i)
        state.assigned[static_cast<std::size_t>(i)] = 1;
    state.candidates = checkCandidates;
    CheckState* outer = current;
    current = &state;
    CheckTokenList(body);
    current = outer;
}

void CheckTokenList(const GlobalList& list) {
    if (checkFrame >= kMaxChecks) {
        globalError.Set(kErrInternal, "Max frame number reached\nCheck for recursive tavel call !");
        return;
    }
    ++checkFrame;
    {
        ParseListSwitch input(list);
        if (vmkdebug) {
            WriteDiagnostic("Checkparse ...\n");
            ShowTokenList(&parselist);
        }
        // Names collected by a check that stopped inside a parameter list
        // never reach this one.
        if (current != nullptr) current->collected.clear();
        checkparse();
    }
    --checkFrame;
    if (vmkdebug) WriteDiagnostic("... Checkparse\n");
}

int checkparse() {
    return chkparse();
}

int checklex(TokenValue* out) {
    if (globalError.isSet) return 0;
    GlobalList& list = parselist;
    const Vector<TokenElement>& v = *list.tokens;
    while (list.pos >= 0 && list.pos < v.count - 1) {
        const TokenElement& t = v.data[list.pos++];
        if (t.type == tok::kNop) continue;
        *out = t.value;
        return t.type;
    }
    list.pos = 0;
    return 0;
}

void checkerror(const char* message) {
    // Bison's message when its stacks are full.
    const bool full = message != nullptr && std::strcmp(message, "memory exhausted") == 0;
    if (!globalError.isSet) {
        globalError.Set(kErrSyntax, full ? kNestingLimitReached : "Parse Error ");
    } else {
        globalError.AppendText("Parse error ");
    }
    AppendPosition();
}

// ---- Actions ----

void CheckMarkAssigned(Variable* var) {
    if (char* flag = Flag(var)) *flag = 1;
}

void CheckCollect(Variable* var) {
    if (current != nullptr && var != nullptr) current->collected.push_back(var);
}

void CheckMarkCollected() {
    if (current == nullptr) return;
    for (Variable* var : current->collected) CheckMarkAssigned(var);
    current->collected.clear();
}

void CheckSelectedAssignment(Variable* var) {
    RequireValue(var, "\tCannot assign selected variable ");
}

void CheckAccess(Variable* var) {
    RequireValue(var, "\tCannot access variable ");
}

void CheckSelectionAccess(Variable* var) {
    RequireValue(var, "\tCannot access selection of variable ");
}

void CheckCandidate(const char* name) {
    if (current == nullptr || !current->candidates) return;
    if (macList.Find(name) != nullptr) return;
    // A check that has failed already does not load a library procedure: its
    // script text would not run while the error is pending, and the index
    // entry, used up by the attempt, would be lost for good.
    if (globalError.isSet) return;
    if (GetMacro(&macList, name) == nullptr) Report("\tCannot find tavel ", name);
}

}  // namespace zbl
