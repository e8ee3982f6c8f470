// Handlers of the commands that minimise or integrate a procedure of the
// script: nelmin, bfgs and simpsonint.
//
// nelmin(x0, "f", maxiter, eps, step): Nelder-Mead from every column of x0
// (defaults 50, 0.001, 1.0; maxiter truncated toward zero).
// bfgs(x0, "f", "df", maxiter, eps, gamma): quasi-Newton from the column x0
// with the gradient procedure df (defaults 50, 0.001, 1.0).
// Both give a composite named after the command with the parts "minimum",
// "iter" (iterations used) and "converged" (1 when fewer iterations than the
// limit were used, else 0).
// simpsonint("f", a, b, m): the composite Simpson integral of f over the box
// [a, b] with m (truncated, each at least 1) panels per coordinate, as the
// object "simpson".
//
// The procedures are called as "x = f (yy)" (nelmin), "y = f (x)" and
// "dy = df (x)" (bfgs) and "y = f (x)" (simpsonint) in an execution context
// of their own (zblexec.h), one point at a time: the argument an n x 1
// column, element 0 of the result the value (the first n elements the
// gradient). A name that is not a plain identifier of a procedure or
// built-in command is refused (1006) before anything runs. An error raised
// by a procedure stops the routine at once; it is the error the user sees.
// The kernels are those of engine/numerics/nelmin4.h.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* testNelmin(Liste<ZblObject*>* args);
ZblObject* testBFGS(Liste<ZblObject*>* args);
ZblObject* testSimpson(Liste<ZblObject*>* args);

}  // namespace zbl
