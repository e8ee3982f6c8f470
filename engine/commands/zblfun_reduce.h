// Handlers of the reduction commands: sum, prod, min, max, cumsum, cumprod,
// minind and maxind.
//
// Call forms name(x), name(x, d) and name(x, d, g): x numeric, d a single
// number (the 1-based dimension, rounded; the first without d), g a numeric
// array of exactly x's eight extents whose elements, truncated toward zero,
// are group numbers >= 0. The reducing commands give x's shape with the
// extent along d replaced by max(g) + 1 (1 without g), cell k holding group
// k; cumsum and cumprod keep x's shape and run one total per group along
// each line. The work is the array reductions' (xnumber.h), which record
// their own argument errors (10 "dim out of range", 3 "layer(x)<>layer(cond)",
// 10 "min(cond) < 0", 10 "result too large").
//
// cumsum and cumprod keep a running value for every group number up to
// max(g) while they walk a line; they refuse P x (max(g) + 1) above
// 2^31 - 1 (P the lines of x) with error 10 "<reduction> : result too large"
// before any of that store is allocated, as the other reductions do.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaSum(Liste<ZblObject*>* args);
ZblObject* xaMul(Liste<ZblObject*>* args);
ZblObject* xaMin(Liste<ZblObject*>* args);
ZblObject* xaMax(Liste<ZblObject*>* args);
ZblObject* xaCumsum(Liste<ZblObject*>* args);
ZblObject* xaCummul(Liste<ZblObject*>* args);
ZblObject* xaMinInd(Liste<ZblObject*>* args);
ZblObject* xaMaxInd(Liste<ZblObject*>* args);

}  // namespace zbl
