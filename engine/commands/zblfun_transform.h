// Handlers of the Fourier and wavelet transform commands: fft, invfft, fwt,
// invfwt, fwtin, invfwtin, fwtinshift, fwt2, invfwt2, dwt and invdwt.
//
// All arguments must be numeric. Levels, lengths, depths and the (depth,
// shift) parameter are truncated toward zero to whole numbers; the
// transforms (transformarray.h) test the shapes and ranges and record their own
// errors, after which the handler gives no result.
//   fft(x), invfft(x)          x n x 2 per layer, n a power of two; "fft" / "invfft"
//   fwt(x, l, h)               "fwt" with the parts "fwtb" (l x 2 scaling table)
//                              and "fwta" ((n - l) x 3 wavelet table)
//   invfwt(a, b, n, l, h)      "invfwt", n x 1 per layer of a
//   fwtin(x, depth, h)         "fwtin", n x depth
//   invfwtin(x, depth, h)      "invfwtin", n x 1
//   fwtinshift(x, (depth, s))  "fwtinshift", n x 1
//   fwt2(x, l, h, t)           "fwt2", x's shape (also invfwt2; t >= 0)
//   dwt(x, l, h)               "d", x's shape; invdwt(d, l, h): "invdwt"
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaFFT(Liste<ZblObject*>* args);
ZblObject* xaInvFFT(Liste<ZblObject*>* args);
ZblObject* xaFWT(Liste<ZblObject*>* args);
ZblObject* xaInvFWT(Liste<ZblObject*>* args);
ZblObject* xaFWTin(Liste<ZblObject*>* args);
ZblObject* xaInvFWTin(Liste<ZblObject*>* args);
ZblObject* xaFWTinShift(Liste<ZblObject*>* args);
ZblObject* xaFwt2(Liste<ZblObject*>* args);
ZblObject* xaInvfwt2(Liste<ZblObject*>* args);
ZblObject* xaDwt(Liste<ZblObject*>* args);
ZblObject* xaInvDwt(Liste<ZblObject*>* args);

}  // namespace zbl
