// Script text run by the engine's interpreter, in process: scanned, bound and
// executed by the executing parser exactly as a text from the client, with
// the loops inside a procedure body (control flow exists only there).
//
//   ScriptWhileLoop       a while loop of 10^6 iterations with one assignment
//   ScriptElementwise     y = x + z on 10^6-element vectors, 100 times in a
//                         while loop; CxxElementwise is the same as a plain
//                         loop that allocates its result block each time, as
//                         every operator does
//   ScriptMatrixProduct   a 300 x 300 matrix product; CxxMatrixProduct is a
//                         straightforward cache-blocked kernel
//
// Until the procedure-call code is part of the engine, calls of procedures
// run through the stand-in below: it binds the body once, as a procedure's
// first call does, and runs it in a fresh frame of local objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actions.h"
#include "binding.h"
#include "blocks.h"
#include "globlist.h"
#include "macro.h"
#include "object.h"
#include "parser.h"
#include "property.h"
#include "tokenlist.h"
#include "variable.h"
#include "xreal.h"
#include "z4start.h"
#include "zblcatalog.h"
#include "zblerror.h"
#include "zblhooks.h"

using namespace zbl;

namespace {

// Runs one procedure call: the body is bound on the first call, every call
// gets a fresh frame. Procedures here take no arguments and give no result.
ZblObject* RunProcedureBody(Macro* m, Liste<ZblObject*>*) {
    if (!m->checkOk) {
        ScanFunsAndMacs(m->tokens);
        ScanMacroVariables(m->localObjList, m->tokens);
        ScanConstants(m->tokens);
        InputBranch(m->tokens, 0);
        m->checkOk = 1;
    }
    SetVariables2Null(m->tokens);
    Liste<ZblObject*>* caller = objList;
    Liste<ZblObject*> frame;
    CopyZblObjectList(&frame, m->localObjList);
    objList = &frame;
    m->running = 1;
    ParseTokenList(*m->tokens);
    m->running = 0;
    objList = caller;
    for (auto* node = frame.head; node != nullptr; node = node->next) {
        node->value->DelWriteProtection();
        delete node->value;
    }
    SetVariables2Null(m->tokens);
    return nullptr;
}

// Error texts shown since the last check (they would go to the client).
int shownErrors = 0;
void CountShownError(const char* text) {
    ++shownErrors;
    std::fprintf(stderr, "%s\n", text);
}

void StartInterpreter() {
    static const bool started = [] {
        SetBuiltinDefaults(property);
        InstallTokenListHooks();
        CreateObjectLists();
        InstallVariableAccess();
        InitializeErrorList();
        InitializeZblArray();
        if (macroRunner == nullptr) macroRunner = RunProcedureBody;
        sendStringHook = CountShownError;
        return true;
    }();
    (void)started;
}

// Runs a text; an error ends the benchmark.
void Run(benchmark::State& state, const char* text) {
    shownErrors = 0;
    parse(text);
    if (shownErrors != 0) state.SkipWithError("script failed");
}

// The value of a top-level variable's first element.
double Value(const char* name) {
    ZblObject* o = GetZblObject(objList, name);
    return o != nullptr && o->defaultDouble != nullptr ? o->defaultDouble->getptr()[0] : -1;
}

void ScriptWhileLoop(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc() = countloop()\n"
        "  i = 0\n"
        "  while (i < 1000000)\n"
        "    i = i + 1\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "countloop()");
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(ScriptWhileLoop)->Unit(benchmark::kMillisecond);

void ScriptElementwise(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc() = vectorloop()\n"
        "  xv = 1:1000000\n"
        "  zv = 1000000:1\n"
        "  k = 0\n"
        "  while (k < 100)\n"
        "    yv = xv + zv\n"
        "    k = k + 1\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "vectorloop()");
    state.SetItemsProcessed(state.iterations() * 100 * 1000000);
}
BENCHMARK(ScriptElementwise)->Unit(benchmark::kMillisecond);

void CxxElementwise(benchmark::State& state) {
    constexpr std::size_t n = 1000000;
    std::vector<double> x(n), z(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i + 1);
        z[i] = static_cast<double>(n - i);
    }
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            std::unique_ptr<double[]> y(new double[n]);
            for (std::size_t i = 0; i < n; ++i) y[i] = x[i] + z[i];
            benchmark::DoNotOptimize(y.get());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100 * static_cast<std::int64_t>(n));
}
BENCHMARK(CxxElementwise)->Unit(benchmark::kMillisecond);

void ScriptMatrixProduct(benchmark::State& state) {
    StartInterpreter();
    // A full 300 x 300 matrix without structure that could help the product.
    Run(state,
        "ra = 1:300\n"
        "ma = (ra * ra') % 97 / 7\n");
    for (auto _ : state) Run(state, "mc = ma * ma");
    if (Value("mc") < 0) state.SkipWithError("no product");
}
BENCHMARK(ScriptMatrixProduct)->Unit(benchmark::kMillisecond);

// c = a b for n x n matrices in column-major order, in blocks that stay in
// the cache.
void BlockedProduct(const double* a, const double* b, double* c, int n) {
    constexpr int kBlock = 64;
    std::fill(c, c + static_cast<std::size_t>(n) * n, 0.0);
    for (int jj = 0; jj < n; jj += kBlock)
        for (int ll = 0; ll < n; ll += kBlock)
            for (int j = jj; j < std::min(jj + kBlock, n); ++j)
                for (int l = ll; l < std::min(ll + kBlock, n); ++l) {
                    const double blj = b[static_cast<std::size_t>(j) * n + l];
                    const double* al = a + static_cast<std::size_t>(l) * n;
                    double* cj = c + static_cast<std::size_t>(j) * n;
                    for (int i = 0; i < n; ++i) cj[i] += al[i] * blj;
                }
}

void CxxMatrixProduct(benchmark::State& state) {
    constexpr int n = 300;
    std::vector<double> a(static_cast<std::size_t>(n) * n), c(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<double>(k % 97) / 7.0;
    for (auto _ : state) {
        BlockedProduct(a.data(), a.data(), c.data(), n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CxxMatrixProduct)->Unit(benchmark::kMillisecond);

}  // namespace
