// Minimisation and integration of procedures written in the script language,
// through the real engine: nelmin, bfgs and simpsonint.
//
// Reference values are closed forms: Rosenbrock's function has its minimum
// at (1, 1), (x1 + 6)^2 + (x2 - 1)^2 + (x3 + 9)^2 at (-6, 1, -9),
// (x - 2)^2 + 1 at 2; Simpson's rule integrates cubics exactly; the integral
// of exp(x + y) over [0, 1] x [0, 2] is (e - 1)(e^2 - 1). Results are checked
// in the script against the reference and only a count is printed.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace zble2e;

const std::string kProcs =
    "proc(f) = rosen(x)\n"
    "  a = 1 - x[1]\n"
    "  b = x[2] - x[1] .* x[1]\n"
    "  f = a .* a + 100 * b .* b\n"
    "endp\n"
    "proc(g) = rosengrad(x)\n"
    "  g = (-2 * (1 - x[1]) - 400 * x[1] .* (x[2] - x[1] .* x[1])) | (200 * (x[2] - x[1] .* "
    "x[1]))\n"
    "endp\n"
    "proc(f) = quad3(x)\n"
    "  d = x - (-6 | 1 | -9)\n"
    "  f = sum(d .* d)\n"
    "endp\n"
    "proc(g) = quad3grad(x)\n"
    "  g = 2 * (x - (-6 | 1 | -9))\n"
    "endp\n"
    "proc(f) = para(x)\n"
    "  f = (x - 2) .* (x - 2) + 1\n"
    "endp\n"
    "proc(g) = paragrad(x)\n"
    "  g = 2 * (x - 2)\n"
    "endp\n"
    "proc(g) = nangrad(x)\n"
    "  g = NaN * x\n"
    "endp\n"
    "proc(t) = texty(x)\n"
    "  t = \"a\"\n"
    "endp\n"
    "proc(f) = broken(x)\n"
    "  f = matrix(0)\n"
    "endp\n";

// "1" when every element of the result r lies within tol of the reference.
std::string Near(const std::string& r, const std::string& ref, const std::string& tol) {
    return "d = " + r + " - (" + ref + ")\nsum(sum(d .* d > " + tol + " .* " + tol + "), 2) == 0\n";
}

TEST(OptimE2E, Nelmin) {
    RunCases({
        // Rosenbrock from several start points.
        {.script = kProcs + "r = nelmin(-1.2 | 1, \"rosen\", 2000, 1e-14)\n" +
                   Near("r.minimum", "1 | 1", "1e-3") + "r.converged",
         .output = Scalar("_tmp", 1) + Scalar("converged", 1)},
        {.script = kProcs + "r = nelmin(0 | 0, \"rosen\", 2000, 1e-14)\n" +
                   Near("r.minimum", "1 | 1", "1e-3"),
         .output = Scalar("_tmp", 1)},
        {.script = kProcs + "r = nelmin(3 | -2, \"rosen\", 2000, 1e-14, 0.5)\n" +
                   Near("r.minimum", "1 | 1", "1e-3"),
         .output = Scalar("_tmp", 1)},
        // Two start columns at once: one column of result each.
        {.script = kProcs + "r = nelmin((-1.2 ~ 2) | (1 ~ 2), \"rosen\", 4000, 1e-14)\n" +
                   Near("r.minimum", "(1 ~ 1) | (1 ~ 1)", "1e-3"),
         .output = Scalar("_tmp", 1)},
        // A quadratic of three variables and a function of one.
        {.script = kProcs + "r = nelmin(0 | 0 | 0, \"quad3\", 2000, 1e-14)\n" +
                   Near("r.minimum", "-6 | 1 | -9", "1e-3"),
         .output = Scalar("_tmp", 1)},
        {.script =
             kProcs + "r = nelmin(-10.3, \"para\", 2000, 1e-14)\n" + Near("r.minimum", "2", "1e-3"),
         .output = Scalar("_tmp", 1)},
        // Defaults: 50 iterations, eps 0.001, step 1; converged when fewer
        // iterations than the limit were used.
        {.script = kProcs + "r = nelmin(0, \"para\")\n(r.iter < 50) + r.converged",
         .output = Scalar("_tmp", 2)},
        // The limit: one iteration; 7.9 truncated to 7 with eps 0, where only
        // the budget ends the routine.
        {.script = kProcs + "r = nelmin(0 | 0, \"rosen\", 1)\nr.iter\nr.converged",
         .output = Scalar("iter", 1) + Scalar("converged", 0)},
        {.script = kProcs + "r = nelmin(0 | 0, \"rosen\", 7.9, 0)\nr.iter\nr.converged",
         .output = Scalar("iter", 7) + Scalar("converged", 0)},
        // The start points stay as they were.
        {.script = kProcs + "x0 = -1.2 | 1\nr = nelmin(x0, \"rosen\")\nx0",
         .output = Column("x0", {-1.2, 1})},
        // The routine's checks.
        {.script = kProcs + "nelmin(0, \"para\", -0.5)",
         .error = "maxiter (3. argument) must be >= 1"},
        {.script = kProcs + "nelmin(0, \"para\", NaN)",
         .error = "maxiter (3. argument) must be >= 1"},
        {.script = kProcs + "nelmin(0, \"para\", 50, -1)",
         .error = "eps (4. argument) must be >= 0"},
        {.script = kProcs + "nelmin(0, \"para\", 50, NaN)",
         .error = "eps (4. argument) must be >= 0"},
        {.script = kProcs + "nelmin(0, \"para\", 50, 0.1, 0)",
         .error = "step (5. argument) must be > 0"},
        {.script = kProcs + "nelmin(0, \"para\", 50, 0.1, NaN)",
         .error = "step (5. argument) must be > 0"},
        // Counts and kinds.
        {.script = "nelmin(1)", .error = "Nelmin: Must be 3, 4 or 5"},
        {.script = "nelmin(1, \"f\", 1, 1, 1, 1)", .error = "Nelmin: Must be 3, 4 or 5"},
        {.script = "nelmin(\"a\", \"f\")",
         .error = "Must be numeric \nin CommandLine line: 1\nNelmin:"},
        {.script = "nelmin(1, 2)", .error = "Must be text \nin CommandLine line: 1\nNelmin:"},
        {.script = "nelmin(1, \"f\", \"a\")",
         .error = "Must be numeric \nin CommandLine line: 1\nNelmin:"},
        {.script = "nelmin(1, \"f\", 5, 0.1, \"a\")", .error = "testNelmin:"},
        // Names: only a plain identifier of a procedure; no text built from
        // anything else.
        {.script = kProcs + "nelmin(0, \"nosuch\")",
         .error = "Nelmin: function (2. argument) is no procedure"},
        {.script = kProcs + "nelmin(0, \"para (yy) + 1\")",
         .error = "Nelmin: function (2. argument) is no procedure"},
        {.script = kProcs + "nelmin(0, \"para;quit\")",
         .error = "Nelmin: function (2. argument) is no procedure"},
        // A procedure that gives no number, or fails.
        {.script = kProcs + "nelmin(0, \"texty\")", .error = "Null pointer error"},
        {.script = kProcs + "r = nelmin(0, \"broken\")\nz = 1",
         .error = "matrix: arguments must be positiv"},
    });
}

TEST(OptimE2E, Bfgs) {
    RunCases({
        {.script = kProcs + "r = bfgs(-1.2 | 1, \"rosen\", \"rosengrad\", 1000, 1e-6)\n" +
                   Near("r.minimum", "1 | 1", "1e-4") + "r.converged",
         .output = Scalar("_tmp", 1) + Scalar("converged", 1)},
        {.script = kProcs + "r = bfgs(2 | 2, \"rosen\", \"rosengrad\", 1000, 1e-6)\n" +
                   Near("r.minimum", "1 | 1", "1e-4"),
         .output = Scalar("_tmp", 1)},
        {.script = kProcs + "r = bfgs(-3 | -4, \"rosen\", \"rosengrad\", 1000, 1e-6)\n" +
                   Near("r.minimum", "1 | 1", "1e-4"),
         .output = Scalar("_tmp", 1)},
        {.script = kProcs + "r = bfgs(0 | 0 | 0, \"quad3\", \"quad3grad\", 100, 1e-8)\n" +
                   Near("r.minimum", "-6 | 1 | -9", "1e-6"),
         .output = Scalar("_tmp", 1)},
        {.script = kProcs + "r = bfgs(-10, \"para\", \"paragrad\")\n" +
                   Near("r.minimum", "2", "1e-6") + "r.converged",
         .output = Scalar("_tmp", 1) + Scalar("converged", 1)},
        // Already at the minimum: one iteration all the same.
        {.script = kProcs + "r = bfgs(2, \"para\", \"paragrad\")\nr.iter",
         .output = Scalar("iter", 1)},
        // A NaN gradient is no convergence: the routine's error, no result.
        {.script = kProcs + "r = bfgs(1 | 1, \"rosen\", \"nangrad\")\nz = 1",
         .error = "gradient (3. argument) is NaN"},
        // The routine's checks, in order.
        {.script = kProcs + "bfgs(0, \"para\", \"paragrad\", 50, -1)",
         .error = "eps (5. argument) must be >= 0"},
        {.script = kProcs + "bfgs(0, \"para\", \"paragrad\", 0.5)",
         .error = "maxiter (4. argument) must be >= 1"},
        {.script = kProcs + "bfgs(1 ~ 2, \"rosen\", \"rosengrad\")",
         .error = "x0 (1.argument) must be a n x 1 vector"},
        {.script = kProcs + "bfgs(0, \"para\", \"paragrad\", 50, 0.1, 0)",
         .error = "gamma (6. argument)  must be > 0"},
        {.script = kProcs + "bfgs(0, \"para\", \"paragrad\", 50, 0.1, NaN)",
         .error = "gamma (6. argument)  must be > 0"},
        {.script = "bfgs(1, \"f\")", .error = "BFGS: Must be 4, 5 or 6"},
        {.script = "bfgs(\"a\", \"f\", \"g\")",
         .error = "Must be numeric \nin CommandLine line: 1\nBFGS:"},
        {.script = "bfgs(1, \"f\", 3)", .error = "Must be text \nin CommandLine line: 1\nBFGS:"},
        {.script = "bfgs(1, \"f\", \"g\", 5, 0.1, \"a\")",
         .error = "Must be numeric \nin CommandLine line: 1\nBFGS:"},
        {.script = kProcs + "bfgs(0, \"para\", \"nosuch\")",
         .error = "BFGS: gradient (3. argument) is no procedure"},
        {.script = kProcs + "bfgs(0, \"para x\", \"paragrad\")",
         .error = "BFGS: function (2. argument) is no procedure"},
    });
}

TEST(OptimE2E, Simpsonint) {
    const std::string procs =
        "proc(y) = lin(x)\n  y = x\nendp\n"
        "proc(y) = cube(x)\n  y = x .* x .* x - 2 * x + 1\nendp\n"
        "proc(y) = quart(x)\n  y = x .* x .* x .* x\nendp\n"
        "proc(y) = sq(x)\n  y = x .* x\nendp\n"
        // exp by its series (40 terms: double precision for |t| <= 3).
        "proc(y) = myexp(t)\n  y = 1\n  term = 1\n  k = 1\n  while (k < 40)\n"
        "    term = term .* t / k\n    y = y + term\n    k = k + 1\n  endo\nendp\n"
        "proc(y) = expsum(x)\n  y = myexp(x[1] + x[2])\nendp\n"
        "proc(y) = prod2(x)\n  y = x[1] .* x[2] .* x[2]\nendp\n"
        "proc(y) = innersq(x)\n  y = simpsonint(\"sq\", 0, x, 1)\nendp\n"
        "proc(t) = texty(x)\n  t = \"a\"\nendp\n";
    RunCases({
        {.script = procs + "simpsonint(\"lin\", 0, 1, 1)", .output = Scalar("simpson", 0.5)},
        // Cubics are exact for any m: x^3 - 2x + 1 over [0, 2] is 2.
        {.script = procs + "s = simpsonint(\"cube\", 0, 2, 1)\ns == 2",
         .output = Scalar("_tmp", 1)},
        {.script = procs + Near("simpsonint(\"cube\", 0, 2, 5)", "2", "1e-13"),
         .output = Scalar("_tmp", 1)},
        // x y^2 over [0, 1] x [0, 3] is 9/2, exact with m = (1, 2).
        {.script = procs + Near("simpsonint(\"prod2\", 0 | 0, 1 | 3, 1 | 2)", "4.5", "1e-13"),
         .output = Scalar("_tmp", 1)},
        // exp(x + y) over [0, 1] x [0, 2]: R: (exp(1) - 1) * (exp(2) - 1) =
        // 10.978198995797971, and the error of the rule is of order h^4; the
        // rule itself with 21 x 21 points, worked in R with Simpson weights:
        // 10.978205468618576.
        {.script = procs + "s = simpsonint(\"expsum\", 0 | 0, 1 | 2, 10 | 10)\n" +
                   Near("s", "10.978198995797971", "1e-5") +
                   Near("s", "10.978205468618576", "1e-9"),
         .output = Scalar("_tmp", 1) + Scalar("_tmp", 1)},
        // An integrand that integrates: int_0^2 (int_0^x y^2 dy) dx = 16/12.
        {.script = procs + Near("simpsonint(\"innersq\", 0, 2, 1)", "16 / 12", "1e-13"),
         .output = Scalar("_tmp", 1)},
        // Reversed bounds change the sign; equal bounds give 0.
        {.script = procs + "simpsonint(\"lin\", 1, 0, 1)", .output = Scalar("simpson", -0.5)},
        {.script = procs + "simpsonint(\"lin\", 3, 3, 2)", .output = Scalar("simpson", 0)},
        // m is truncated: 2.7 counts as 2.
        {.script = procs + "simpsonint(\"quart\", 0, 1, 2.7) == simpsonint(\"quart\", 0, 1, 2)",
         .output = Scalar("_tmp", 1)},
        // Nothing of the context reaches the caller.
        {.script = procs + "s = simpsonint(\"lin\", 0, 1, 1)\ny", .error = "unknown object y"},
        // Refusals.
        {.script = procs + "simpsonint(\"lin\", 0, 1, 0)", .error = "testSimpson: m must be >= 1"},
        {.script = procs + "simpsonint(\"lin\", 0, 1, 0.9)",
         .error = "testSimpson: m must be >= 1"},
        {.script = procs + "simpsonint(\"lin\", 0, 1, NaN)",
         .error = "testSimpson: m must be >= 1"},
        {.script = procs + "simpsonint(\"lin\", 0 | 0, 1 | 1 | 1, 1 | 1)",
         .error = "a, b, m (2., 3. and 4. argument) must have the same dimension"},
        {.script = procs + "simpsonint(\"lin\", 0 ~ 0, 1 ~ 1, 1 ~ 1)",
         .error = "a, b, m (2., 3. and 4. argument) must have 1 columm"},
        {.script = "simpsonint(\"lin\", 0, 1)", .error = "testSimpson: Must be 4"},
        {.script = "simpsonint(1, 0, 1, 1)",
         .error = "Must be text \nin CommandLine line: 1\ntestSimpson:"},
        {.script = "simpsonint(\"lin\", \"a\", 1, 1)", .error = "testSimpson: second argument"},
        {.script = procs + "simpsonint(\"nosuch\", 0, 1, 1)",
         .error = "testSimpson: tavel (1. argument) is no procedure"},
        {.script = procs + "simpsonint(\"lin (x) + 1\", 0, 1, 1)",
         .error = "testSimpson: tavel (1. argument) is no procedure"},
        {.script = procs + "simpsonint(\"texty\", 0, 1, 1)", .error = "Null pointer error"},
    });
}

}  // namespace
