// Handlers of the neural network, contour and autoregressive series
// commands:
//   nnrsetnet(param, nconn, conn), nnrsettrain(ntr, xy, weights)  no result
//   nnrdovm(param, wts)        "nnrdovm" with "nwts" and "nval"
//   nnrtest(param, xy, wts)    "nnrtest" with "result" and "hess"
//   nninit(w, u)               "nninit": evaluation order of w's rows
//   nnfunc(w, u, x)            "nnfunc": outputs for every row of x
//   nnvisu(d, p)               "nnvisu" with "xvd" and "ver"
//   contour2(grid, level), contour3(grid, level)  composites with "retl", "retp"
//   genar(x, s, a)             "genar": autoregressive series
// All arguments must be numeric; the methods (nnetarray.h,
// contourarray.h) test shapes and values and record their own errors.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaNNrsetnet(Liste<ZblObject*>* args);
ZblObject* xaNNrsettrain(Liste<ZblObject*>* args);
ZblObject* xaNNrdovm(Liste<ZblObject*>* args);
ZblObject* xaNNrtest(Liste<ZblObject*>* args);
ZblObject* xaNNinit(Liste<ZblObject*>* args);
ZblObject* xaNNfunc(Liste<ZblObject*>* args);
ZblObject* xaNNvisu(Liste<ZblObject*>* args);
ZblObject* xaContour2(Liste<ZblObject*>* args);
ZblObject* xaContour3(Liste<ZblObject*>* args);
ZblObject* testArloop(Liste<ZblObject*>* args);

}  // namespace zbl
