#include "zblcatalog.h"

#include <cstdio>

#include "diagnostic.h"
#include "zblerror.h"
#include "zbltypes.h"

namespace zbl {

namespace {

int alreadyInvoked = 0;  // 1 once InitializeErrorList has registered
int initnec = 1;         // 1 while InitializeZblArray still has to register

enum Record { kWarning, kError };

struct Entry {
    zbllong code;
    Record record;
    const char* text;
};

#define ZBL_CATALOGUE_ENTRY(name, code, record, text) {name, k##record, text},

// Interpreter codes, in registration order.
constexpr Entry kInterpreterEntries[] = {ZBL_INTERPRETER_CATALOGUE(ZBL_CATALOGUE_ENTRY)};

// Array library codes, in registration order.
constexpr Entry kArrayEntries[] = {ZBL_ARRAY_CATALOGUE(ZBL_CATALOGUE_ENTRY)};

#undef ZBL_CATALOGUE_ENTRY

// Each entry is a record of its own that stays in the catalogue for the
// whole process.
template <std::size_t N>
void Register(const Entry (&entries)[N]) {
    for (const Entry& e : entries) {
        ZblGlobalError& record = e.record == kWarning ? globalWarning : globalError;
        record.append(new ZblError(e.code, e.text));
    }
}

}  // namespace

void InitializeErrorList() {
    if (alreadyInvoked != 0) {
        WriteDiagnostic("ERROR:  InitializeErrorList already called. Ignored!\n");
        return;
    }
    Register(kInterpreterEntries);
    alreadyInvoked = 1;
}

void InitializeZblArray() {
    if (initnec == 0) return;
    Register(kArrayEntries);
    initnec = 0;
}

}  // namespace zbl
