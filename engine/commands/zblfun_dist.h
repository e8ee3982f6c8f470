// Handlers of the distribution commands: densities (pdfn, pdft, pdfc, pdff,
// pdfb), distribution functions (cdfn, cdft, cdfc, cdff, cdfb) and quantiles
// (qfn, qft, qfc, qff) of the standard normal, t, chi-square, F and beta laws.
//
// Call forms name(x), name(x, a) and name(x, a, b): x the points (the
// probabilities for the quantiles), a and b the parameters, paired with x by
// row and column within each layer (distarray.h). The messages begin with
// the handler's name: 1001 "xaPdfc: Must be 2", 1011 "xaPdfc: first
// argument"; a parameter that does not fit x gives error 3 with the
// operation's text ("pdfc: rows(a) == rows(x) or 1"). The result has x's
// shape and is named after the command. Values outside a law's domain are no
// error: they give 0, NaN or an infinity in the result.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaPdfn(Liste<ZblObject*>* args);
ZblObject* xaPdft(Liste<ZblObject*>* args);
ZblObject* xaPdfc(Liste<ZblObject*>* args);
ZblObject* xaPdff(Liste<ZblObject*>* args);
ZblObject* xaPdfb(Liste<ZblObject*>* args);
ZblObject* xaCdfn(Liste<ZblObject*>* args);
ZblObject* xaCdft(Liste<ZblObject*>* args);
ZblObject* xaCdfc(Liste<ZblObject*>* args);
ZblObject* xaCdff(Liste<ZblObject*>* args);
ZblObject* xaCdfb(Liste<ZblObject*>* args);
ZblObject* xaQfn(Liste<ZblObject*>* args);
ZblObject* xaQft(Liste<ZblObject*>* args);
ZblObject* xaQfc(Liste<ZblObject*>* args);
ZblObject* xaQff(Liste<ZblObject*>* args);

}  // namespace zbl
