// Handlers of the smoothing and regression commands.
//
// sker(x, h, kernel, w [, xest]): kernel-weighted sums of the columns of w
//   at the estimation points (the rows of x without xest); kernel "uni",
//   "trian", "epa", "qua", "tri" or the name of a procedure or command that
//   maps an n x p block of scaled differences to n kernel values.
// sknn(x, y, k): running lines of y on x over k (truncated, odd) rows.
// isoreg(y): the non-decreasing least-squares fit of every column.
// rmed(x, k): running medians of window k (truncated, odd) down every
//   column.
// l1line(x, y): intercept and slope of the least-absolute-deviation line.
// lowess(x, y [, f]): LOWESS of y on x with span f (default 0.5).
// locpol(x, xg, y, h, p), locpoldis(x, xg, y, h, p [, xd]): local linear
//   (p = 0) or quadratic (p = 1) fits at the grid points xg, results
//   "locpol" and "loch".
// spline(x, y [, xs [, alpha [, w]]]): the natural spline (alpha 0
//   interpolating, > 0 smoothing, < 0 or absent automatic) at xs.
// Data that must be ascending in x are sorted internally; results come back
// in the callers' order. The array functions of smootharray.h record the
// shape and value errors with their own texts.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaSker(Liste<ZblObject*>* list);
ZblObject* xaSknn(Liste<ZblObject*>* list);
ZblObject* xaIsoReg(Liste<ZblObject*>* list);
ZblObject* xaRmed(Liste<ZblObject*>* list);
ZblObject* xaL1line(Liste<ZblObject*>* list);
ZblObject* xaLowess(Liste<ZblObject*>* list);
ZblObject* xaLocPol(Liste<ZblObject*>* list);
ZblObject* xaLocH(Liste<ZblObject*>* list);
ZblObject* spline(Liste<ZblObject*>* list);

}  // namespace zbl
