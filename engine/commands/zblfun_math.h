// Handlers of the element-wise mathematical commands: abs, acos, acosh,
// asin, asinh, atan, atanh, ceil, cos, cosh, erf, erfc, exp, expm1, floor,
// lgamma, log, log10, log1p, rint, sin (also reached as sinref, which gets
// the caller's own object), sinh, sqrt, tan, tanh; and atan2.
//
// A one-argument command takes one numeric array and returns a copy of it
// with the function applied to every element, named after the command
// ("sinref" reports and names its result "sin"); its messages are 1001
// "<name>: Must be 1" and 1011 "<name>: first argument". Values outside a
// function's domain give NaN or an infinity, never an error: acos, asin,
// acosh, atanh, log, log10, log1p, lgamma and sqrt give NaN outside their
// domains; erf(+-Inf) is +-1, erfc(+Inf) 0 and erfc(-Inf) 2; erfc, expm1,
// log1p, asinh and acosh keep full relative precision; rint rounds halves
// upwards (2.5 gives 3, -2.5 gives -2). The argument is never changed.
//
// atan2(x, y) pairs every element of x with y's element of the same row and
// column (y of one row or one column repeats), layer by layer: 1001
// "xaAtan2: Must be 2", 1011 "xaAtan2: first argument" / "second argument",
// error 3 for a y that does not fit (distarray.h); the result "atan2".
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* matabs(Liste<ZblObject*>* args);
ZblObject* matacos(Liste<ZblObject*>* args);
ZblObject* matacosh(Liste<ZblObject*>* args);
ZblObject* matasin(Liste<ZblObject*>* args);
ZblObject* matasinh(Liste<ZblObject*>* args);
ZblObject* matatan(Liste<ZblObject*>* args);
ZblObject* matatanh(Liste<ZblObject*>* args);
ZblObject* matceil(Liste<ZblObject*>* args);
ZblObject* matcos(Liste<ZblObject*>* args);
ZblObject* matcosh(Liste<ZblObject*>* args);
ZblObject* materf(Liste<ZblObject*>* args);
ZblObject* materfc(Liste<ZblObject*>* args);
ZblObject* matexp(Liste<ZblObject*>* args);
ZblObject* matexpm1(Liste<ZblObject*>* args);
ZblObject* matfloor(Liste<ZblObject*>* args);
ZblObject* matlgamma(Liste<ZblObject*>* args);
ZblObject* matlog(Liste<ZblObject*>* args);
ZblObject* matlog10(Liste<ZblObject*>* args);
ZblObject* matlog1p(Liste<ZblObject*>* args);
ZblObject* matrint(Liste<ZblObject*>* args);
ZblObject* matsin(Liste<ZblObject*>* args);
ZblObject* matsinh(Liste<ZblObject*>* args);
ZblObject* matsqrt(Liste<ZblObject*>* args);
ZblObject* mattan(Liste<ZblObject*>* args);
ZblObject* mattanh(Liste<ZblObject*>* args);
ZblObject* xaAtan2(Liste<ZblObject*>* args);

}  // namespace zbl
