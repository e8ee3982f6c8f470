// The pace of the stop questions, shared by the pace rows: a stoppable
// kernel runs on an input whose work is known with a counting stop test,
// and must ask at least once per the largest work its loops may do between
// two questions (stop_pace_test.cpp tells the method).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "xstop.h"

namespace zbl {

// The questions f() asks, counted through the question hook (the flag stays
// down: nothing stops); for rows that reach a kernel only through a command
// or an array method, which take no stop test of the caller's.
inline std::atomic<std::int64_t> hookedQuestions{0};
inline void CountHookedQuestion() noexcept {
    hookedQuestions.fetch_add(1, std::memory_order_relaxed);
}
template <class F>
std::int64_t QuestionsOf(F&& f) {
    hookedQuestions = 0;
    const StopQuestionHook saved = stopQuestionHook.exchange(&CountHookedQuestion);
    f();
    stopQuestionHook.store(saved);
    return hookedQuestions.load();
}

// The largest k for which unstopped(k) holds, where unstopped(k) tells
// whether a stop at the k-th question still leaves a part of the output
// unwritten (true at 0, false from some k on): the questions asked before
// that part was done, for rows that count one phase of a kernel whose
// later phases ask too.
inline std::int64_t LastQuestionBefore(const std::function<bool(std::int64_t)>& unstopped) {
    // unstopped(lo) holds, unstopped(hi) does not.
    std::int64_t lo = 0, hi = 1;
    while (unstopped(hi)) {
        lo = hi;
        hi *= 2;
    }
    while (hi - lo > 1) {
        const std::int64_t mid = (lo + hi) / 2;
        (unstopped(mid) ? lo : hi) = mid;
    }
    return lo;
}

// The fewest questions a row must demand of each loop: a row whose input is
// too small to need questions proves nothing.
constexpr std::int64_t kLeastDemand = 8;

struct PacedLoop {
    std::string unit;          // what one unit of work is
    std::int64_t units;        // units of work of the run, at least
    std::int64_t perQuestion;  // the most units allowed between two questions
    // The loop of the code whose run this work is, where several rows of
    // work are runs of one loop (the growths of one table): they lose their
    // questions together. Empty: a loop of its own.
    std::string loop = {};
};

struct PacedKernel {
    std::string name;
    std::vector<PacedLoop> loops;
    // Runs the kernel and gives the questions its paced loops asked.
    std::function<std::int64_t()> questions;
    // True when questions() counts one loop alone (a difference of two runs
    // or a phase that nothing else asks in) whose runs the row cannot name
    // in full (passes until no object moves, sweeps until the values
    // split): a loop that never asks then leaves nothing to count, whatever
    // it asks beyond its demand.
    bool alone = false;
};

// The LU factorisation of order n (panels of 48 columns): the scan for the
// row scales asks per column once more than kStopBlock elements were
// counted (every kStopBlock + n elements or sooner), every panel asks
// before it is factored, and the update of the trailing block by a panel
// asks before each of its blocks of 1024 columns (one up to order 1024).
inline std::vector<PacedLoop> LuLoops(std::int64_t n) {
    return {{"element scanned for the row scales", n * n, kStopBlock + n},
            {"column factored in a panel", n, 48},
            {"trailing block updated by a panel", n / 48 - 1, 1}};
}

// Every loop of every kernel must be asked sum(units / perQuestion - 1)
// times (a loop may begin without a question: its first piece of work is
// free), and demand kLeastDemand questions at least.
//
// A count over the whole run sees a loop that never asks only when the
// questions beyond that sum are fewer than the loop's own demand: else
// other loops asking more than theirs, or work the row does not name, make
// up for it. So the surplus must stay under the demand of each loop of the
// code (its rows of work summed); a row that cannot keep it there counts
// its phase alone or takes an input where its loops dominate.
inline void ExpectPaced(const std::vector<PacedKernel>& kernels) {
    for (const PacedKernel& k : kernels) {
        std::int64_t required = 0;
        std::map<std::string, std::int64_t> ofLoop;  // the demand of each loop of the code
        std::string loops;
        for (const PacedLoop& loop : k.loops) {
            const std::int64_t demand = loop.units / loop.perQuestion;
            EXPECT_GE(demand, kLeastDemand)
                << k.name << ": too little work to prove the pace of each " << loop.unit;
            required += demand - 1;
            ofLoop[loop.loop.empty() ? loop.unit : loop.loop] += demand - 1;
            loops.append("\n  ")
                .append(std::to_string(loop.units))
                .append(" x ")
                .append(loop.unit)
                .append(", a question per ")
                .append(std::to_string(loop.perQuestion));
        }
        const std::int64_t asked = k.questions();
        EXPECT_GE(asked, required) << k.name << ": a loop asks too rarely; its work:" << loops;
        if (k.alone) {
            EXPECT_EQ(k.loops.size(), 1u) << k.name << ": a count of one loop alone names one";
            continue;
        }
        const auto least =
            std::min_element(ofLoop.begin(), ofLoop.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (least == ofLoop.end()) continue;
        EXPECT_LT(asked - required, least->second)
            << k.name << ": " << asked << " questions, " << asked - required
            << " beyond the loops' demand of " << required << ": the loop of each " << least->first
            << ", had it never asked (" << least->second
            << " questions), would pass unseen; its work:" << loops;
    }
}

}  // namespace zbl
