// Calls of user procedures through the engine's interpreter, in process: the
// script text is scanned, bound and executed exactly as a text from the
// client, and every call goes through the procedure-call code (a fresh frame
// of locals, arguments bound, the body run, the result taken out).
//
//   ScriptRecursion   10^5 calls of a recursive procedure: 1000 sums
//                     1 + ... + 99, each made by 100 nested calls
//   ScriptCallLoop    10^5 calls of a one-line procedure from a loop
#include <benchmark/benchmark.h>

#include "engine_session.h"
#include "proccall.h"

using namespace zbl;
using namespace zbl::bench;

namespace {

void ScriptRecursion(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc(s) = rsum(n)\n"
        "  if (n <= 0)\n"
        "    s = 0\n"
        "  else\n"
        "    s = n + rsum(n - 1)\n"
        "  endif\n"
        "endp\n"
        "proc(t) = sums(k)\n"
        "  i = 0\n"
        "  while (i < k)\n"
        "    t = rsum(99)\n"
        "    i = i + 1\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "rs = sums(1000)");
    // 1 + ... + 99 = 99 * 100 / 2
    if (Value("rs") != 4950) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ScriptRecursion)->Unit(benchmark::kMillisecond);

void ScriptCallLoop(benchmark::State& state) {
    StartInterpreter();
    Run(state,
        "proc(y) = inc(x)\n"
        "  y = x + 1\n"
        "endp\n"
        "proc(c) = calls(k)\n"
        "  c = 0\n"
        "  while (c < k)\n"
        "    c = inc(c)\n"
        "  endo\n"
        "endp\n");
    for (auto _ : state) Run(state, "cl = calls(100000)");
    if (Value("cl") != 100000) state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ScriptCallLoop)->Unit(benchmark::kMillisecond);

}  // namespace
