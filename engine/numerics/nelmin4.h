// Minimisation and integration of functions given as function objects:
// Nelder-Mead simplices side by side with extrapolation restarts, the
// quasi-Newton method with the BFGS update and a halving line search, and
// the composite Simpson rule over a box, coordinate by coordinate.
//
// Nelder and Mead, "A simplex method for function minimization", Computer
// Journal 7 (1965); the BFGS update of the inverse Hessian as in Fletcher,
// Practical Methods of Optimization (1987), eq. 3.2.12; Simpson's rule.
//
// The functions are evaluated through the caller's objects, which answer
// false when an evaluation failed (the routine then stops at once and gives
// kEvalFailed). Every routine keeps its state in its own call, so an
// objective or integrand may itself minimise or integrate. Nothing here
// records an error.
#pragma once

#include <cstdint>
#include <functional>

namespace zbl {

// f(x) for a point of n coordinates: writes the value, or answers false.
using Objective = std::function<bool(const double* x, double* value)>;
// The gradient at x: writes n elements, or answers false.
using GradientFn = std::function<bool(const double* x, double* gradient)>;

enum class MinStatus {
    kOk,
    kBadEps,       // eps NaN or below 0
    kBadMaxiter,   // budget below 1
    kBadStep,      // step (gamma) NaN or not above 0
    kEvalFailed,   // an evaluation answered false
    kNaNGradient,  // a gradient element is NaN: no convergence can be judged
    kNoPoints,     // no coordinates (an empty start point or box)
};

// Nelder-Mead from the p start columns of the n x p block x0 (column-major),
// each with a simplex of its own (vertex 0 the start column, vertex k the
// start column with step added to coordinate k); the simplices share one
// budget of maxiter iterations. Cycles of iterations end when every active
// simplex has converged (a simplex built afresh: its values differ by less
// than 1e-8 |best| + 1e-8; otherwise: the variance of its values below eps);
// then each simplex's best vertex is extrapolated away from its centroid or
// its second-best vertex while that gains, and a simplex that gained is
// built afresh around the new point in the next cycle. The routine ends when
// no simplex gains and every variance is below eps, or when the budget is
// spent. result (n x p) receives the best vertex of each simplex; maxiter
// the iterations used (inner iterations plus the longest extrapolation of
// each cycle). The caller hands in the work areas: work of
// NelderMeadWorkDoubles(n, p) doubles and indices of NelderMeadWorkIndices(p)
// elements, neither read before written.
std::int64_t NelderMeadWorkDoubles(std::int64_t n, std::int64_t p);
std::int64_t NelderMeadWorkIndices(std::int64_t p);
MinStatus NelderMead(const double* x0, std::int64_t n, std::int64_t p, double eps, double step,
                     std::int32_t& maxiter, const Objective& f, double* work, std::int64_t* indices,
                     double* result);

// BFGS from the n-vector x0 into x (n elements). Each iteration searches
// along d = H g from the current point: trial points x - alpha d, alpha from
// gamma halved while no decrease is found (abandoned below 1e-10, after which
// H restarts as the identity) and, after the first decrease, halved further
// while the value keeps falling; the last improving step is taken. H gets the
// BFGS update unless s'w <= 1e-12 |s| |w| (no curvature to learn from). The
// iteration ends after maxiter iterations (at least one) or when every
// gradient element is at most eps in absolute value. maxiter receives the
// iterations made. A NaN gradient element ends the routine with
// kNaNGradient. The caller hands in a work area of BfgsWorkDoubles(n)
// doubles (the inverse Hessian and nine vectors), not read before written.
std::int64_t BfgsWorkDoubles(std::int64_t n);
MinStatus Bfgs(const double* x0, std::int64_t n, std::int32_t& maxiter, double eps, double gamma,
               const Objective& f, const GradientFn& g, double* work, double* x);

// The integral of f over [a_1, b_1] x ... x [a_k, b_k] by the composite
// Simpson rule with m_i >= 1 panels (2 m_i subintervals of width
// h_i = (b_i - a_i) / (2 m_i)) in coordinate i: the last coordinate
// outermost, the first varying fastest, f evaluated prod(2 m_i + 1) times at
// the points a_i + t h_i. Returns kOk and the value in *integral, or
// kEvalFailed.
MinStatus Simpson(const double* a, const double* b, const std::int64_t* m, std::int64_t k,
                  const Objective& f, double* integral);

}  // namespace zbl
