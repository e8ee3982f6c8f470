// Scripts with many variables: the cost of defining them and of a statement
// among them must not grow with their number.
//
//   DefineVariables        one text of n lines "vK = K", run as the client
//                          sends a script (time for the whole text)
//   StatementAmongVariables  1000 statements "y = v1 + vN" with n variables
//                          defined (time per statement in the counter per_statement)

#include <string>

#include "engine_session.h"
#include "init.h"

using namespace zbl;
using namespace zbl::bench;

namespace {

// The interpreter with the command table, for free().
void Start() {
    StartInterpreter();
    static const bool installed = [] {
        InstallFunctions();
        return true;
    }();
    (void)installed;
}

std::string Definitions(long n) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 16);
    for (long k = 1; k <= n; ++k) {
        text.append("v").append(std::to_string(k));
        text.append(" = ").append(std::to_string(k)).append("\n");
    }
    return text;
}

void DefineVariables(benchmark::State& state) {
    Start();
    const std::string text = Definitions(state.range(0));
    for (auto _ : state) {
        Run(state, text.c_str());
        state.PauseTiming();
        Run(state, "free()");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DefineVariables)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void StatementAmongVariables(benchmark::State& state) {
    Start();
    const long n = state.range(0);
    Run(state, Definitions(n).c_str());
    std::string statements;
    for (int k = 0; k < 1000; ++k) statements += "y = v1 + v" + std::to_string(n) + "\n";
    for (auto _ : state) Run(state, statements.c_str());
    state.counters["per_statement"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
    Run(state, "free()");
}
BENCHMARK(StatementAmongVariables)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
