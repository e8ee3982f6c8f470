// The pace of the stop questions: a stoppable kernel runs on an input whose
// work is known with a counting stop test, and must ask at least once per
// the largest work its loops may do between two questions. A loop that
// loses its question makes the count fall on any machine, however fast,
// where a timing would only see a gap grow with the input.
//
// Each row names the loops it paces with their unit of work, the units the
// run does at least and the most units allowed between two questions; it
// must ask sum(units / perQuestion - 1) times (a loop may begin without a
// question: its first piece of work is free). The inputs are chosen so
// that the paced loops do most of the asking: without their questions the
// count falls below that sum.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "descriptive.h"
#include "eispack.h"
#include "l1line.h"
#include "linalg_fixture.h"
#include "runmed.h"
#include "spline.h"
#include "xstop.h"

namespace zbl {
namespace {

using namespace linalg_test;

// The fewest questions a row must demand of each loop: a row whose input is
// too small to need questions proves nothing.
constexpr std::int64_t kLeastDemand = 8;

struct PacedLoop {
    std::string unit;          // what one unit of work is
    std::int64_t units;        // units of work of the run, at least
    std::int64_t perQuestion;  // the most units allowed between two questions
};

struct PacedKernel {
    std::string name;
    std::vector<PacedLoop> loops;
    // Runs the kernel and gives the questions its paced loops asked.
    std::function<std::int64_t()> questions;
};

// Levels of the heaps of a running median of window k, ceil(log2 k): a
// window step sifts through at most this many, so runmed asks every
// kStopBlock / levels steps or more often.
std::int64_t HeapLevels(std::int64_t k) {
    std::int64_t levels = 0;
    while ((std::int64_t{1} << levels) < k) ++levels;
    return levels;
}

std::int64_t RunmedQuestions(std::int64_t n, std::int64_t k) {
    const Matrix y = Random(static_cast<int>(n), 1, 301u);
    Matrix m(y.size());
    StopCounter counter;
    EXPECT_FALSE(runmed(n, k, y.data(), m.data(), StopTest(&counter)).stopped());
    return counter.asked.load();
}

PacedKernel Runmed(std::int64_t n, std::int64_t k) {
    const std::int64_t steps = n - k;
    return {"runmed, n " + std::to_string(n) + ", window " + std::to_string(k),
            {{"element scanned for the bound", n, kStopBlock},
             {"window step", steps, kStopBlock / HeapLevels(k)}},
            [n, k] { return RunmedQuestions(n, k); }};
}

// The questions of svd_ on an n x n matrix, u and v wanted or not.
std::int64_t SvdQuestions(const Matrix& a, int n, bool wanted) {
    const std::int64_t order = n, want = wanted ? 1 : 0;
    Matrix copy = a, w(static_cast<std::size_t>(n)), u(copy.size()), v(copy.size()),
           rv1(static_cast<std::size_t>(n));
    std::int64_t ierr = 99;
    StopCounter counter;
    EXPECT_FALSE(svd_(&order, &order, &order, copy.data(), w.data(), &want, u.data(), &want,
                      v.data(), &ierr, rv1.data(), StopTest(&counter))
                     .stopped());
    EXPECT_EQ(ierr, 0);
    return counter.asked.load();
}

// The questions of the QR sweeps of svd_: those of a random matrix less
// those of the same matrix with its first column scaled by 1e30. Both ask
// alike in the reduction and the accumulations (they ask by shape, every
// column and row having a nonzero part), but beside the one huge singular
// value every superdiagonal of the second is negligible, so its sweeps do
// nothing. A random matrix needs a sweep over the whole unsplit band for
// every singular value: at least n (n - 1) / 2 rotations.
PacedKernel Svd(int n, bool wanted) {
    return {std::string("svd_, order ") + std::to_string(n) + (wanted ? ", u and v" : ", values"),
            {{"rotation of a QR sweep", std::int64_t{n} * (n - 1) / 2, 32}},
            [n, wanted] {
                const Matrix random = Random(n, n, 302u);
                Matrix split = random;
                for (int i = 0; i < n; ++i) At(split, n, i, 0) *= 1e30;
                return SvdQuestions(random, n, wanted) - SvdQuestions(split, n, wanted);
            }};
}

// Knots 0, 1, 2, ... (the spacings all 1) with random values.
struct SplineData {
    Matrix x, y, w;
};
SplineData SplineKnots(std::int64_t m, unsigned seed) {
    SplineData d{Matrix(static_cast<std::size_t>(m)), Random(static_cast<int>(m), 1, seed),
                 Matrix(static_cast<std::size_t>(m), 1.0)};
    for (std::int64_t i = 0; i < m; ++i) d.x[i] = static_cast<double>(i);
    return d;
}

// The smoothing spline's phases, each a loop over the knots (the factor,
// the substitutions and the fit in their published order).
PacedKernel Splsm(std::int64_t m) {
    const std::vector<std::string> loops = {"spacing",
                                            "second difference",
                                            "row of the band",
                                            "row of the factorisation",
                                            "row of the forward substitution",
                                            "row of the scaling by the pivots",
                                            "row of the back substitution",
                                            "fitted value",
                                            "second derivative"};
    PacedKernel k{"splsm_, " + std::to_string(m) + " knots", {}, [m] {
                      SplineData d = SplineKnots(m, 307u);
                      Matrix g2(d.x.size());
                      StopCounter counter;
                      EXPECT_FALSE(splsm_(d.x.data(), d.y.data(), g2.data(), d.w.data(), m, 0.5,
                                          StopTest(&counter))
                                       .stopped());
                      return counter.asked.load();
                  }};
    // Every loop runs over m - 2 knots or more.
    for (const std::string& unit : loops) k.loops.push_back({unit, m - 2, kStopBlock});
    return k;
}

std::vector<PacedKernel> Kernels() {
    // An odd length (no scan for the lower middle) past 32 blocks.
    const std::int64_t n = (std::int64_t{1} << 21) + 1;
    return {
        Runmed(std::int64_t{1} << 20, 5),
        Runmed(std::int64_t{1} << 20, 1023),
        // The median selection: its first partition alone runs over all n
        // values, and on random data it swaps about one value in four, so
        // a question per kStopBlock / 2 swaps is one per 2 kStopBlock
        // values or more often.
        {"select, the median",
         {{"value of the first partition", n, 2 * kStopBlock}},
         [n] {
             Matrix a = Random(static_cast<int>(n), 1, 304u);
             double median = 0.0;
             StopCounter counter;
             EXPECT_FALSE(select(n / 2 + 1, n, a.data(), &median, StopTest(&counter)).stopped());
             return counter.asked.load();
         }},
        // One sign sum of the L1 line: the residuals, their median (the
        // selection above) and the sum of signs.
        {"sumxr",
         {{"residual", n, kStopBlock},
          {"value of the median's first partition", n, 2 * kStopBlock},
          {"term of the sign sum", n, kStopBlock}},
         [n] {
             const Matrix x = Random(static_cast<int>(n), 1, 305u),
                          y = Random(static_cast<int>(n), 1, 306u);
             Matrix work(x.size());
             double a = 0.0, f = 0.0;
             StopCounter counter;
             EXPECT_FALSE(sumxr(x.data(), y.data(), n, 0.3, work.data(), &a, &f, StopTest(&counter))
                              .stopped());
             return counter.asked.load();
         }},
        Splsm((std::int64_t{1} << 21) + 1024),
        // The ties of the spline: n points in pairs of equal abscissae.
        {"tie, pairs of points",
         {{"point grouped", n, kStopBlock}},
         [n] {
             Matrix x(static_cast<std::size_t>(n)), y = Random(static_cast<int>(n), 1, 308u),
                                                    w(x.size(), 1.0), t(x.size());
             for (std::int64_t i = 0; i < n; ++i) x[i] = static_cast<double>(i / 2);
             std::int64_t m = 0;
             StopCounter counter;
             EXPECT_FALSE(
                 tie(x.data(), y.data(), w.data(), t.data(), n, &m, StopTest(&counter)).stopped());
             EXPECT_EQ(m, (n + 1) / 2);
             return counter.asked.load();
         }},
        Svd(200, false),
        Svd(200, true),
    };
}

TEST(StopPace, EveryLoopAsksPerItsAllowedWork) {
    for (const PacedKernel& k : Kernels()) {
        std::int64_t required = 0;
        std::string loops;
        for (const PacedLoop& loop : k.loops) {
            const std::int64_t demand = loop.units / loop.perQuestion;
            EXPECT_GE(demand, kLeastDemand)
                << k.name << ": too little work to prove the pace of each " << loop.unit;
            required += demand - 1;
            loops.append("\n  ")
                .append(std::to_string(loop.units))
                .append(" x ")
                .append(loop.unit)
                .append(", a question per ")
                .append(std::to_string(loop.perQuestion));
        }
        const std::int64_t asked = k.questions();
        EXPECT_GE(asked, required) << k.name << ": a loop asks too rarely; its work:" << loops;
    }
}

}  // namespace
}  // namespace zbl
