/*
 * Checks the Nelder-Mead, BFGS and Simpson kernels on functions whose minima or integrals are
 * known in closed form. The two minimisers run through wrappers that allocate their work areas,
 * and their iteration argument goes in as the budget and comes back as the number of iterations
 * used, so a run that measures it needs it set anew. Objectives, gradients and integrands are
 * callbacks that return false to report a failed evaluation. Counters captured by reference or
 * pointer in some of them show how many evaluations a kernel asks for and when it stops.
 */
#include "nelmin4.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace zbl {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rosenbrock's function, minimum 0 at (1, 1), and its gradient.
double Rosenbrock(const double* x) {
    const double a = 1 - x[0], b = x[1] - x[0] * x[0];
    return a * a + 100 * b * b;
}
void RosenbrockGradient(const double* x, double* g) {
    g[0] = -2 * (1 - x[0]) - 400 * x[0] * (x[1] - x[0] * x[0]);
    g[1] = 200 * (x[1] - x[0] * x[0]);
}

// (x1 + 6)^2 + (x2 - 1)^2 + (x3 + 9)^2: minimum 0 at (-6, 1, -9).
double Quadratic3(const double* x) {
    return (x[0] + 6) * (x[0] + 6) + (x[1] - 1) * (x[1] - 1) + (x[2] + 9) * (x[2] + 9);
}

// The kernels with work areas of the sizes they ask for, filled with NaN so
// that an element read before written shows in the results.
MinStatus RunNelderMead(const double* x0, std::int64_t n, std::int64_t p, double eps, double step,
                        std::int32_t& maxiter, const Objective& f, double* result) {
    std::vector<double> work(NelderMeadWorkDoubles(n, p), kNaN);
    // An index of -1 points outside the simplex, so an entry read before it is written does not
    // pass for a valid vertex.
    std::vector<std::int64_t> indices(NelderMeadWorkIndices(p), -1);
    return NelderMead(x0, n, p, eps, step, maxiter, f, work.data(), indices.data(), result);
}
MinStatus RunBfgs(const double* x0, std::int64_t n, std::int32_t& maxiter, double eps, double gamma,
                  const Objective& f, const GradientFn& g, double* x) {
    std::vector<double> work(BfgsWorkDoubles(n), kNaN);
    return Bfgs(x0, n, maxiter, eps, gamma, f, g, work.data(), x);
}

// The returned callback keeps the pointer, not the count, so the counter must outlive it. Several
// callbacks may add to one counter, and a test that needs a fresh count has to reset it.
Objective Counted(double (*fn)(const double*), int* calls) {
    return [fn, calls](const double* x, double* v) {
        ++*calls;
        *v = fn(x);
        return true;
    };
}

TEST(NelderMead, KnownMinima) {
    struct Case {
        const char* name;
        double (*fn)(const double*);
        std::vector<double> start;  // n x p, column-major
        std::int64_t n;
        std::vector<double> minimum;  // per coordinate
        // Absolute tolerance, applied to each coordinate separately.
        double tol;
    } cases[] = {
        {"rosenbrock from (-1.2, 1)", Rosenbrock, {-1.2, 1}, 2, {1, 1}, 1e-3},
        {"rosenbrock from (0, 0)", Rosenbrock, {0, 0}, 2, {1, 1}, 1e-3},
        {"rosenbrock from (3, -2)", Rosenbrock, {3, -2}, 2, {1, 1}, 1e-3},
        {"quadratic", Quadratic3, {0, 0, 0}, 3, {-6, 1, -9}, 1e-3},
        // cos has its minimum -1 at pi on [0, 2 pi].
        {"cosine",
         [](const double* x) { return std::cos(x[0]); },
         {2},
         1,
         {std::numbers::pi},
         1e-3},
        {"parabola",
         [](const double* x) { return (x[0] - 2) * (x[0] - 2) + 1; },
         {-10.3},
         1,
         {2},
         1e-3},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // Set inside the loop because the call overwrites it with the iterations used; a value
        // carried over would shrink the next case's budget.
        std::int32_t iter = 2000;
        std::vector<double> r(c.start.size());
        ASSERT_EQ(RunNelderMead(c.start.data(), c.n, 1, 1e-14, 1.0, iter, Counted(c.fn, &calls),
                                r.data()),
                  MinStatus::kOk)
            << c.name;
        EXPECT_LT(iter, 2000) << c.name;  // converged within the budget
        EXPECT_GE(iter, 1) << c.name;
        for (std::int64_t i = 0; i < c.n; ++i) EXPECT_NEAR(r[i], c.minimum[i], c.tol) << c.name;
    }
}

TEST(NelderMead, SeveralStartColumnsShareOneBudget) {
    // Two start columns of Rosenbrock's function: each finds (1, 1).
    const double x0[] = {-1.2, 1, 2, 2};
    // The columns of x0 are (-1.2, 1) and (2, 2), and this one budget serves both of them.
    std::int32_t iter = 3000;
    double r[4];
    int calls = 0;
    ASSERT_EQ(RunNelderMead(x0, 2, 2, 1e-14, 0.5, iter, Counted(Rosenbrock, &calls), r),
              MinStatus::kOk);
    EXPECT_LT(iter, 3000);
    // Both coordinates of the minimum are 1, so the four results can be checked alike, whichever
    // column they belong to.
    for (double v : r) EXPECT_NEAR(v, 1.0, 1e-3);
}

TEST(NelderMead, BudgetAndArguments) {
    const double x0[] = {0, 0, 0};
    double r[3];
    int calls = 0;
    // One iteration: (n + 1) vertices, 4 trial points, the final evaluation
    // of n + 1 vertices, no extrapolation.
    std::int32_t iter = 1;
    ASSERT_EQ(RunNelderMead(x0, 3, 1, 1e-3, 1.0, iter, Counted(Quadratic3, &calls), r),
              MinStatus::kOk);
    EXPECT_EQ(iter, 1);
    // With n = 3 that is 4 vertices at the start, 4 trial points and 4 vertices at the end, 12
    // calls in all. A change in how the kernel evaluates its points shows here first.
    EXPECT_EQ(calls, 4 + 4 + 4);
    // eps 0: only the budget ends the routine.
    iter = 40;
    ASSERT_EQ(RunNelderMead(x0, 3, 1, 0.0, 1.0, iter, Counted(Quadratic3, &calls), r),
              MinStatus::kOk);
    EXPECT_EQ(iter, 40);

    // Each row spoils one argument and keeps the others valid. An eps of 0 is allowed, as the run
    // above shows, so it can stand in the rows that test the budget and the step. The NaN rows
    // matter because a plain comparison such as eps < 0 is false for NaN and would let it through.
    struct Bad {
        double eps, step;
        std::int32_t iter;
        MinStatus status;
    } bad[] = {
        {-1, 1, 10, MinStatus::kBadEps},   {kNaN, 1, 10, MinStatus::kBadEps},
        {0, 1, 0, MinStatus::kBadMaxiter}, {0, 0, 10, MinStatus::kBadStep},
        {0, -1, 10, MinStatus::kBadStep},  {0, kNaN, 10, MinStatus::kBadStep},
    };
    for (const auto& b : bad) {
        calls = 0;
        std::int32_t it = b.iter;
        EXPECT_EQ(RunNelderMead(x0, 3, 1, b.eps, b.step, it, Counted(Quadratic3, &calls), r),
                  b.status);
        // A refused call must leave the budget as it was and must not evaluate the function even
        // once.
        EXPECT_EQ(it, b.iter);
        EXPECT_EQ(calls, 0);
    }
}

TEST(NelderMead, FailedEvaluationStopsAtOnce) {
    const double x0[] = {0, 0};
    double r[2];
    int calls = 0;
    std::int32_t iter = 500;
    const Objective f = [&](const double* x, double* v) {
        // With n = 2 the first three calls build the starting simplex, so the seventh fails after
        // the iterations have begun. The value is left unwritten, and the count of 7 proves that
        // the kernel asks for nothing after the failure.
        if (++calls == 7) return false;
        *v = Rosenbrock(x);
        return true;
    };
    EXPECT_EQ(RunNelderMead(x0, 2, 1, 1e-10, 1.0, iter, f, r), MinStatus::kEvalFailed);
    EXPECT_EQ(calls, 7);
}

TEST(Bfgs, KnownMinima) {
    const GradientFn rg = [](const double* x, double* g) {
        RosenbrockGradient(x, g);
        return true;
    };
    const Objective rf = [](const double* x, double* v) {
        *v = Rosenbrock(x);
        return true;
    };
    // The starts lie on different sides of the curved valley x2 = x1^2: (-3, -4) is well below it,
    // while (0, 0) is on its floor, where only the 1 - x1 term is left to drive the search.
    for (const auto& start :
         std::vector<std::vector<double>>{{-1.2, 1}, {0, 0}, {2, 2}, {-3, -4}}) {
        std::int32_t iter = 1000;
        double x[2];
        ASSERT_EQ(RunBfgs(start.data(), 2, iter, 1e-6, 1.0, rf, rg, x), MinStatus::kOk);
        EXPECT_LT(iter, 1000);
        EXPECT_NEAR(x[0], 1.0, 1e-4) << start[0] << "," << start[1];
        EXPECT_NEAR(x[1], 1.0, 1e-4) << start[0] << "," << start[1];
    }
    // The quadratic of three variables.
    const Objective qf = [](const double* x, double* v) {
        *v = Quadratic3(x);
        return true;
    };
    const GradientFn qg = [](const double* x, double* g) {
        g[0] = 2 * (x[0] + 6);
        g[1] = 2 * (x[1] - 1);
        g[2] = 2 * (x[2] + 9);
        return true;
    };
    // From the origin the gradient is (12, -2, 18), so the three coordinates have unequal
    // distances to cover and a mix-up between them would show in the result.
    const double q0[] = {0, 0, 0};
    double q[3];
    std::int32_t iter = 100;
    ASSERT_EQ(RunBfgs(q0, 3, iter, 1e-8, 1.0, qf, qg, q), MinStatus::kOk);
    EXPECT_NEAR(q[0], -6, 1e-6);
    EXPECT_NEAR(q[1], 1, 1e-6);
    EXPECT_NEAR(q[2], -9, 1e-6);
}

TEST(Bfgs, EdgeCases) {
    const Objective square = [](const double* x, double* v) {
        *v = x[0] * x[0];
        return true;
    };
    // Already at the bound: one iteration all the same.
    const GradientFn exact = [](const double* x, double* g) {
        g[0] = 2 * x[0];
        return true;
    };
    // The minimum of the square, where the exact gradient is 0 and no step is needed.
    const double zero[] = {0};
    double x[1];
    std::int32_t iter = 50;
    ASSERT_EQ(RunBfgs(zero, 1, iter, 1e-3, 1.0, square, exact, x), MinStatus::kOk);
    EXPECT_EQ(iter, 1);

    // No lower point along the direction: alpha halves from 1 until below
    // 1e-10, which takes 34 trial evaluations (2^0 .. 2^-33), and x stays.
    int calls = 0;
    const Objective counted = [&](const double* p, double* v) {
        ++calls;
        *v = p[0] * p[0];
        return true;
    };
    // A constant gradient of 1 points the search towards negative x. For the square at 0 every
    // such step goes uphill, while for the linear function further down the same gradient is the
    // exact one.
    const GradientFn wrong = [](const double*, double* g) {
        g[0] = 1;
        return true;
    };
    // A budget of one iteration confines the count to a single line search.
    iter = 1;
    ASSERT_EQ(RunBfgs(zero, 1, iter, 1e-3, 1.0, counted, wrong, x), MinStatus::kOk);
    // 2^-33 is about 1.16e-10 and is still tried, while 2^-34 is about 5.8e-11 and falls below the
    // limit. Powers 0 to 33 make 34 trials, and two more calls fall outside the halving.
    EXPECT_EQ(calls, 1 + 34 + 1);
    EXPECT_EQ(x[0], 0.0);

    // A linear function: s'w = 0 at every step; H keeps finite values and the
    // point moves by gamma per iteration until the budget is spent.
    const Objective linear = [](const double* p, double* v) {
        *v = p[0];
        return true;
    };
    iter = 5;
    ASSERT_EQ(RunBfgs(zero, 1, iter, 1e-3, 1.0, linear, wrong, x), MinStatus::kOk);
    EXPECT_EQ(iter, 5);
    // Five iterations with gamma 1 and gradient 1 move the point from 0 to -5. These small whole
    // numbers are exact in a double, so the comparison can be exact too.
    EXPECT_EQ(x[0], -5.0);

    // A NaN gradient is never convergence.
    const GradientFn nan = [](const double*, double* g) {
        g[0] = std::numeric_limits<double>::quiet_NaN();
        return true;
    };
    iter = 50;
    EXPECT_EQ(RunBfgs(zero, 1, iter, 1e-3, 1.0, square, nan, x), MinStatus::kNaNGradient);
    int gradCalls = 0;
    const GradientFn nanLater = [&](const double* p, double* g) {
        // At the start point 1 the finite formula gives -8, far above the bound of 1e-12, so the
        // run does not count as converged before the third call brings the NaN. This covers a NaN
        // met in mid-run rather than at the start.
        g[0] = ++gradCalls == 3 ? std::numeric_limits<double>::quiet_NaN() : 2 * p[0] - 10;
        return true;
    };
    const double one[] = {1};
    iter = 50;
    EXPECT_EQ(RunBfgs(one, 1, iter, 1e-12, 1.0, square, nanLater, x), MinStatus::kNaNGradient);

    // Arguments.
    iter = 0;
    EXPECT_EQ(RunBfgs(zero, 1, iter, 1e-3, 1.0, square, exact, x), MinStatus::kBadMaxiter);
    iter = 5;
    // The start is already the minimum, so with valid arguments the call would return kOk, as in
    // the first case of this test. The status therefore comes from the one argument that is
    // spoiled.
    EXPECT_EQ(RunBfgs(zero, 1, iter, kNaN, 1.0, square, exact, x), MinStatus::kBadEps);
    EXPECT_EQ(RunBfgs(zero, 1, iter, 1e-3, kNaN, square, exact, x), MinStatus::kBadStep);
    EXPECT_EQ(RunBfgs(zero, 1, iter, 1e-3, 0.0, square, exact, x), MinStatus::kBadStep);
}

Objective Plain(double (*fn)(const double*)) {
    return [fn](const double* x, double* v) {
        *v = fn(x);
        return true;
    };
}

TEST(Simpson, ClosedForms) {
    struct Case {
        const char* name;
        double (*fn)(const double*);
        std::vector<double> a, b;
        // Per dimension, m gives 2m + 1 grid points: 3 for m = 1 and 5 for m = 2.
        std::vector<std::int64_t> m;
        double expected;
        // A tolerance of 0 demands the exact value, which the empty interval must give because its
        // width is 0. For the exp box the larger step is 2 / 40 = 0.05, and h^4 / 180 times the
        // integral of 10.98 is about 3.8e-7, within 1e-6.
        double tol;
    } cases[] = {
        // Cubics are integrated exactly for any m: x^3 - 2x + 1 over [0, 2] is 2.
        {"cubic m=1",
         [](const double* x) { return x[0] * x[0] * x[0] - 2 * x[0] + 1; },
         {0},
         {2},
         {1},
         2.0,
         1e-14},
        {"cubic m=7",
         [](const double* x) { return x[0] * x[0] * x[0] - 2 * x[0] + 1; },
         {0},
         {2},
         {7},
         2.0,
         1e-13},
        {"reversed", [](const double* x) { return x[0]; }, {1}, {0}, {1}, -0.5, 1e-15},
        {"empty interval", [](const double* x) { return x[0]; }, {3}, {3}, {4}, 0.0, 0.0},
        // x y^2 over [0, 1] x [0, 3]: 1/2 * 9 = 4.5, exact.
        {"product",
         [](const double* x) { return x[0] * x[1] * x[1]; },
         {0, 0},
         {1, 3},
         {1, 2},
         4.5,
         1e-13},
        // exp(x + y) over [0, 1] x [0, 2]: (e - 1)(e^2 - 1); composite Simpson
        // error of order h^4.
        {"exp box",
         [](const double* x) { return std::exp(x[0] + x[1]); },
         {0, 0},
         {1, 2},
         {20, 20},
         (std::exp(1.0) - 1) * (std::exp(2.0) - 1),
         1e-6},
    };
    for (const auto& c : cases) {
        // Starting from NaN makes the comparison fail if the kernel returns kOk without writing a
        // result.
        double v = kNaN;
        ASSERT_EQ(Simpson(c.a.data(), c.b.data(), c.m.data(), static_cast<std::int64_t>(c.a.size()),
                          Plain(c.fn), &v),
                  MinStatus::kOk)
            << c.name;
        EXPECT_NEAR(v, c.expected, c.tol) << c.name;
    }
}

TEST(Simpson, GridOrderAndNesting) {
    // m = (1, 2): 15 calls, the first coordinate fastest.
    std::vector<std::pair<double, double>> points;
    const Objective rec = [&](const double* x, double* v) {
        points.push_back({x[0], x[1]});
        *v = 1;
        return true;
    };
    const double a[] = {0, 0}, b[] = {1, 2};
    // The grid has 3 x 5 points, with steps 1 / 2 and 2 / 4. Both are 0.5, so the coordinates are
    // exact and can be compared without a tolerance.
    const std::int64_t m[] = {1, 2};
    double v;
    ASSERT_EQ(Simpson(a, b, m, 2, rec, &v), MinStatus::kOk);
    ASSERT_EQ(points.size(), 15u);
    for (int t2 = 0; t2 < 5; ++t2)
        for (int t1 = 0; t1 < 3; ++t1) {
            EXPECT_EQ(points[t2 * 3 + t1].first, t1 * 0.5);
            EXPECT_EQ(points[t2 * 3 + t1].second, t2 * 0.5);
        }
    EXPECT_NEAR(v, 2.0, 1e-15);

    // An integrand that integrates: int_0^1 int_0^1 (x + y) dy dx = 1.
    const Objective outer = [](const double* x, double* out) {
        const double lo[] = {0}, hi[] = {1};
        const std::int64_t mm[] = {1};
        const double xv = x[0];
        const Objective inner = [xv](const double* y, double* w) {
            *w = xv + y[0];
            return true;
        };
        // The inner call runs while the outer sweep is still going on, so the kernel must not keep
        // its grid in storage shared between calls. Turning the status into a bool lets an inner
        // failure end the outer sweep as well.
        return Simpson(lo, hi, mm, 1, inner, out) == MinStatus::kOk;
    };
    const double lo[] = {0}, hi[] = {1};
    const std::int64_t mm[] = {2};
    ASSERT_EQ(Simpson(lo, hi, mm, 1, outer, &v), MinStatus::kOk);
    EXPECT_NEAR(v, 1.0, 1e-15);

    // A failed evaluation stops the whole sweep.
    int calls = 0;
    const Objective failing = [&](const double*, double* w) {
        *w = 0;
        // Calls 1 to 3 succeed and the fourth fails, out of the 15 points of the grid.
        return ++calls < 4;
    };
    EXPECT_EQ(Simpson(a, b, m, 2, failing, &v), MinStatus::kEvalFailed);
    EXPECT_EQ(calls, 4);
    // With no dimensions the arguments are refused before the integrand is asked. The counter is
    // already past 4, so an evaluation here would have given kEvalFailed instead.
    EXPECT_EQ(Simpson(a, b, m, 0, failing, &v), MinStatus::kNoPoints);
}

}  // namespace
}  // namespace zbl
