// The pace of the commands whose own loops ask the interrupt: each row runs
// the command on arguments whose work is known and counts its questions
// through the question hook (tests/unit/numerics/stop_pace_test.cpp tells
// the method); the command must ask at least once per the largest work its
// loops may do between two questions. A loop that loses its question makes
// the count fall on any machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "../numerics/stop_pace.h"
#include "command_args.h"
#include "clusterarray.h"
#include "liste.h"
#include "object.h"
#include "smootharray.h"
#include "xreal.h"
#include "xstop.h"
#include "zblerror.h"
#include "zblfun_math.h"
#include "zblfun_sort.h"
#include "zblfun_stats.h"

namespace zbl {
namespace {

using Args = CommandArgs;

using Command = ZblObject* (*)(Liste<ZblObject*>*);

struct CommandRow {
    std::string name;
    Command command;
    std::function<void(Args&)> args;
    std::vector<PacedLoop> loops;
    // The questions of the command's other work (the making of its result),
    // counted apart and taken off; null: none.
    std::function<void()> aside;
    // Checks the result against an independent expression: the index of
    // the first element that fails, or -1.
    std::function<std::int64_t(const ZblReal<double>&)> wrongAt;
};

// The first element i of r (of n) for which ok(i, r[i]) fails, or -1; -2
// when r does not have n elements.
template <class F>
std::int64_t FirstWrong(const ZblReal<double>& r, std::int64_t n, F ok) {
    if (r.shape().total64() != n) return -2;
    for (std::int64_t i = 0; i < n; ++i)
        if (!ok(i, r.getptr()[i])) return i;
    return -1;
}

double Index(std::int64_t i) {
    return static_cast<double>(i);
}
double Mod7(std::int64_t i) {
    return static_cast<double>(i % 7);
}

constexpr std::int64_t kN = 16 * kStopBlock;

std::vector<CommandRow> Rows() {
    return {
        // An element-wise function: one loop over the n elements, a
        // question per kStopBlock of them.
        {"sqrt",
         matsqrt,
         [](Args& a) { a.Add(kN, Index); },
         {{"element", kN, kStopBlock}},
         nullptr,
         [](const ZblReal<double>& r) {
             return FirstWrong(r, kN, [](std::int64_t i, double v) {
                 return v == std::sqrt(static_cast<double>(i));
             });
         }},
        // The generator's draws into the fresh block, a question per
        // kStopBlock of them.
        {"uniform",
         runif,
         [](Args& a) { a.Add(1, [](std::int64_t) { return static_cast<double>(kN); }); },
         {{"value drawn", kN, kStopBlock}},
         nullptr,
         [](const ZblReal<double>& r) {
             return FirstWrong(r, kN, [](std::int64_t, double v) { return v >= 0.0 && v < 1.0; });
         }},
        // The running means of x[i] = i mod 7 in windows of 2 k + 1 = 3: a
        // step per window, a question per kStopBlock of them. Window i
        // (1 <= i <= n - 3) holds x[i - 1], x[i] and x[i + 1]: small whole
        // numbers, so the running sum is exact.
        {"knn, window 3",
         knn,
         [](Args& a) {
             a.Add(kN, Mod7);
             a.Add(1, [](std::int64_t) { return 1.0; });
         },
         {{"window step", kN - 3, kStopBlock}},
         // The result is made with its elements set, asking per block.
         [] { const ZblReal<double> made(static_cast<zbllong>(kN)); },
         [](const ZblReal<double>& r) {
             return FirstWrong(r, kN, [](std::int64_t i, double v) {
                 if (i < 1 || i > kN - 3) return true;
                 return v == (Mod7(i - 1) + Mod7(i) + Mod7(i + 1)) / 3.0;
             });
         }},
    };
}

class CommandPace : public zbl_test::ErrorRecordTest {};

TEST_F(CommandPace, EveryCommandLoopAsksPerItsAllowedWork) {
    for (const CommandRow& row : Rows()) {
        Args args;
        row.args(args);
        ZblObject* r = nullptr;
        ExpectPaced({{row.name, row.loops, [&] {
                          const std::int64_t asked =
                              QuestionsOf([&] { r = row.command(&args.list); });
                          return row.aside ? asked - QuestionsOf(row.aside) : asked;
                      }}});
        ASSERT_NE(r, nullptr) << row.name << ": " << ErrorText();
        EXPECT_EQ(row.wrongAt(*r->defaultComponent->real()), -1) << row.name;
        delete r;
    }
}

// The copies of the array adapters that ask the interrupt of their own
// before the kernel runs, counted through the question hook.

// The recorded error text, for the rows' messages.
std::string RecordedError() {
    return globalError.text != nullptr ? globalError.text : "";
}

// agglom of n points of the line at i^2 (the distance of i < j is
// j^2 - i^2), given as the square matrix, whose upper triangle is copied
// packed row by row across the columns (n - i - 1 values in row i, asked
// once more than kStopBlock were counted), less the same distances given
// packed, which are taken as they are: the kernel's questions are the
// same in both runs.
PacedKernel AgglomSquareCopy() {
    static constexpr std::int64_t n = 1200;
    const auto agglom = [](bool square) {
        ZblReal<double> x(static_cast<zbllong>(square ? n : n * (n - 1) / 2),
                          static_cast<zbllong>(square ? n : 1));
        double* v = x.getptr();
        std::int64_t k = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            for (std::int64_t j = (square ? 0 : i + 1); j < n; ++j) {
                const double d = std::fabs(static_cast<double>(j * j - i * i));
                if (square) {
                    v[j * n + i] = d;
                } else {
                    v[k++] = d;
                }
            }
        }
        ZblArray<zbllong> np(1);
        np[0] = 2;
        ZblReal<double> p, t, g, pd, d;
        const std::int64_t asked = QuestionsOf(
            [&] { EXPECT_TRUE(AgglomOf(x, 1, np, nullptr, p, t, g, pd, d)) << RecordedError(); });
        // The gaps 2 i + 1 grow along the line: single linkage joins point
        // i + 1 to the cluster of points 0 .. i at step i, so the two
        // clusters are the first n - 1 points and the last.
        EXPECT_EQ(p.shape().total64(), n);
        if (p.shape().total64() == n) {
            std::int64_t apart = 0;
            for (std::int64_t i = 1; i + 1 < n; ++i) apart += p.getptr()[i] != p.getptr()[0];
            EXPECT_EQ(apart, 0);
            EXPECT_NE(p.getptr()[n - 1], p.getptr()[0]);
        }
        return asked;
    };
    return {"agglom of a square matrix of order " + std::to_string(n),
            {{"distance copied packed from the square", n * (n - 1) / 2, kStopBlock + n}},
            [agglom] { return agglom(true) - agglom(false); }};
}

// locpol of y = 3 + 2 x at x = 0, 1, ..., n - 1 (n = 16 kStopBlock) on the
// one grid point 0 with bandwidth 1.5: the rows of x and y are copied
// row-major in the order of x (each copy's block set a question per
// kStopBlock elements, its rows gathered asking once more than kStopBlock
// elements were counted), after the sort of x (its order set and numbered
// and its buffer cleared per kStopBlock, its 16 runs sorted and merged in
// 4 passes, a question per kStopBlock); the kernel's window holds the rows
// 0 and 1 only, so it asks for the grid point and a few rows. The fit of a
// line through two points of it is the line: level 3, slope 2.
PacedKernel LocpolRowMajor() {
    constexpr std::int64_t n = 16 * kStopBlock;
    return {"locpol of " + std::to_string(n) + " observations on one grid point",
            {{"element of x's sort order set", n, kStopBlock},
             {"element of x's sort order numbered", n, kStopBlock},
             {"element of the sort's buffer cleared", n, kStopBlock},
             {"observation in a run sorted", n, kStopBlock},
             {"observation merged by the sort (4 passes)", 4 * n, kStopBlock},
             {"element of x's row-major block set", n, kStopBlock},
             {"row of x gathered (1 element)", n, kStopBlock + 1},
             {"element of y's row-major block set", n, kStopBlock},
             {"row of y gathered (1 element)", n, kStopBlock + 1}},
            [] {
                ZblReal<double> x(static_cast<zbllong>(n)), y(static_cast<zbllong>(n)),
                    xg(static_cast<zbllong>(1)), h(static_cast<zbllong>(1)),
                    p(static_cast<zbllong>(1));
                for (std::int64_t i = 0; i < n; ++i) {
                    x.getptr()[i] = static_cast<double>(i);
                    y.getptr()[i] = 3.0 + 2.0 * static_cast<double>(i);
                }
                xg.getptr()[0] = 0.0;
                h.getptr()[0] = 1.5;
                p.getptr()[0] = 0.0;  // local linear
                RealResult r;
                const std::int64_t asked = QuestionsOf([&] { r = locpolfit(x, xg, y, h, p); });
                EXPECT_NE(r, nullptr) << RecordedError();
                if (r != nullptr) {
                    EXPECT_EQ(r->shape().total64(), 2);
                    EXPECT_NEAR(r->getptr()[0], 3.0, 1e-12);
                    EXPECT_NEAR(r->getptr()[1], 2.0, 1e-12);
                }
                return asked;
            }};
}

TEST_F(CommandPace, AdapterCopiesAskPerTheirAllowedWork) {
    ExpectPaced({AgglomSquareCopy(), LocpolRowMajor()});
}

}  // namespace
}  // namespace zbl
