// Figures of the engine's speed work, each as a benchmark counter:
//
//   ScalarLoopAllocations  allocations per iteration of an interpreted
//                          scalar while loop (the plain loop, and the loop
//                          with two more scalar statements and an if),
//                          counted by the engine's operator new
//   ProcedureCallWrites    write calls on the protocol channel per call of a
//                          one-line procedure (each call sends two status
//                          texts); argument 0: every write call writes out,
//                          1: batched output as the engine runs it
//   MatMul                 the matrix product n x n x n (GFLOPS) on the
//                          widest instruction set, on one thread and on all
//                          the pool may use; MatMulPortable the two-double
//                          kernel on one thread

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_session.h"
#include "matmulkernel.h"
#include "xthreads.h"
#include "z4memory.h"
#include "zjprotocol.h"

using namespace zbl;
using namespace zbl::bench;

namespace {

const char* const kLoops =
    "proc(i) = speedloop1(n)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    i = i + 1\n"
    "  endo\n"
    "endp\n"
    "proc(s) = speedloop2(n)\n"
    "  i = 0\n"
    "  s = 0\n"
    "  while (i < n)\n"
    "    i = i + 1\n"
    "    t = i * 2\n"
    "    s = s + t\n"
    "    if (s > 1e12)\n"
    "      s = 0\n"
    "    endif\n"
    "  endo\n"
    "endp\n"
    "proc(y) = speedinc(x)\n"
    "  y = x + 1\n"
    "endp\n"
    "proc(i) = speedcalls(n)\n"
    "  i = 0\n"
    "  while (i < n)\n"
    "    i = speedinc(i)\n"
    "  endo\n"
    "endp\n";

std::uint64_t AllocationsOf(benchmark::State& state, const std::string& text) {
    const std::uint64_t before = z4allocations();
    Run(state, text.c_str());
    return z4allocations() - before;
}

// Argument 0: the plain loop; 1: with two more statements and an if.
void ScalarLoopAllocations(benchmark::State& state) {
    StartInterpreter();
    Run(state, kLoops);
    const std::string loop = state.range(0) == 0 ? "speedloop1" : "speedloop2";
    constexpr int kIterations = 100000;
    double perIteration = 0;
    for (auto _ : state) {
        // The difference of two runs leaves out what the call itself costs.
        const std::uint64_t none = AllocationsOf(state, "r = " + loop + "(0)");
        const std::uint64_t many =
            AllocationsOf(state, "r = " + loop + "(" + std::to_string(kIterations) + ")");
        perIteration = (static_cast<double>(many) - static_cast<double>(none)) / kIterations;
    }
    state.counters["allocs_per_iter"] = perIteration;
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(ScalarLoopAllocations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ProcedureCallWrites(benchmark::State& state) {
    StartInterpreter();
    Run(state, kLoops);
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    // A reader drains the channel as a client would.
    std::thread reader([fd = fds[0]] {
        char buf[65536];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
    const int devnull = open("/dev/null", O_RDONLY);
    protocol = new ZJprotocol(devnull, fds[1]);
    protocol->transport().setBatching(state.range(0) != 0);
    constexpr int kCalls = 20000;
    double perCall = 0;
    for (auto _ : state) {
        const std::uint64_t before = protocol->transport().writeCalls();
        Run(state, ("r = speedcalls(" + std::to_string(kCalls) + ")").c_str());
        protocol->transport().flush();
        perCall = static_cast<double>(protocol->transport().writeCalls() - before) / kCalls;
    }
    delete protocol;
    protocol = nullptr;
    close(fds[1]);
    reader.join();
    close(fds[0]);
    close(devnull);
    state.counters["writes_per_call"] = perCall;
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(ProcedureCallWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<double> Random(std::int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = u(gen);
    return v;
}

// range(0): n; range(1): threads (0: all the pool may use).
void MatMul(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const int threads = state.range(1) == 0 ? MaxWorkerThreads() : static_cast<int>(state.range(1));
    const std::vector<double> a = Random(n * n, 1), b = Random(n * n, 2);
    std::vector<double> c(static_cast<std::size_t>(n * n));
    for (auto _ : state) {
        MatMulKernelWith(MatMulBestIsa(), threads, a.data(), b.data(), c.data(), n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["threads"] = threads;
    state.counters["GFLOPS"] =
        benchmark::Counter(2.0 * n * n * n * state.iterations(), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(MatMul)
    ->Args({400, 1})
    ->Args({400, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void MatMulPortable(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> a = Random(n * n, 1), b = Random(n * n, 2);
    std::vector<double> c(static_cast<std::size_t>(n * n));
    for (auto _ : state) {
        MatMulKernelWith(MatMulIsa::kPortable, 1, a.data(), b.data(), c.data(), n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["GFLOPS"] =
        benchmark::Counter(2.0 * n * n * n * state.iterations(), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(MatMulPortable)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
