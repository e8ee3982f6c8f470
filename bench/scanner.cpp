// Scanner throughput: tokens per second on a script of about 1 MB.
//
// BM_Scan runs the scanner alone; BM_BuildTokenList builds the whole token
// vector as the script runners do (line counting, bracket checks, comments
// dropped, texts interned).
#include <benchmark/benchmark.h>

#include <string>

#include "scanner.h"
#include "tokenlist.h"
#include "zblerror.h"

namespace {

// A script of typical statements, comments and one procedure per block,
// repeated with varying names and numbers until it reaches the size.
std::string MakeScript(std::size_t size) {
    std::string s;
    s.reserve(size + 512);
    for (int i = 0; s.size() < size; ++i) {
        const std::string n = std::to_string(i % 997);
        s += "; block " + n + " of the benchmark script\n";
        s += "x" + n + " = matrix(3, 4) .* 2.5e-3 + y[1, 2:4]'\n";
        s += "z = (a" + n + " + b) / 3.14159 - sum(x" + n + ")  // trailing comment\n";
        s += "s = \"label " + n + "\" | \"text\"\n";
        s += "proc(r) = f" + n + "(a, b)\n";
        s += "  if (a >= b && a != 0)\n    r = a ^ 2 % 7\n  else\n    r = {b, a}\n  endif\n";
        s += "endp\n";
        s += "/* block comment\n   over two lines */ w.comp = q{1} <= 0.5\n";
    }
    return s;
}

const std::string& Script() {
    static const std::string script = MakeScript(1 << 20);
    return script;
}

void BM_Scan(benchmark::State& state) {
    const std::string& script = Script();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        zbl::Scanner scanner(script);
        zbl::TokenValue value;
        int type;
        while ((type = scanner.Next(value)) != zbl::tok::kEnd) {
            benchmark::DoNotOptimize(value);
            ++tokens;
        }
        scanner.TakeRecorders();
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_BuildTokenList(benchmark::State& state) {
    const std::string& script = Script();
    std::int64_t tokens = 0;
    zbl::GlobalList list;
    for (auto _ : state) {
        zbl::ScanFromText(script);
        zbl::BuildTokenList(&list, zbl::tok::kEnd);
        tokens += list.size();
    }
    if (zbl::globalError.isSet) state.SkipWithError("the benchmark script recorded an error");
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_BuildTokenList)->Unit(benchmark::kMillisecond);

}  // namespace
