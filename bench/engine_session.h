// The engine's interpreter running in process for the script benchmarks: the
// lists and hooks set up once, texts run exactly as a text from the client,
// and top-level results read back.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include "binding.h"
#include "globlist.h"
#include "object.h"
#include "parser.h"
#include "property.h"
#include "variable.h"
#include "xreal.h"
#include "z4start.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

namespace zbl::bench {

// Error texts shown since the last check (they would go to the client).
inline int shownErrors = 0;
inline void CountShownError(const char* text) {
    ++shownErrors;
    std::fprintf(stderr, "%s\n", text);
}

inline void StartInterpreter() {
    static const bool started = [] {
        SetBuiltinDefaults(property);
        InstallTokenListHooks();
        CreateObjectLists();
        InstallVariableAccess();
        InitializeErrorList();
        InitializeZblArray();
        sendStringHook = CountShownError;
        return true;
    }();
    (void)started;
}

// Runs a text; an error ends the benchmark.
inline void Run(benchmark::State& state, const char* text) {
    shownErrors = 0;
    parse(text);
    if (shownErrors != 0) state.SkipWithError("script failed");
}

// The value of a top-level variable's first element.
inline double Value(const char* name) {
    ZblObject* o = GetZblObject(objList, name);
    return o != nullptr && o->defaultDouble != nullptr ? o->defaultDouble->getptr()[0] : -1;
}

}  // namespace zbl::bench
