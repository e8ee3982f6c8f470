// Handlers of the linear-algebra commands: inv, det, ludecomp, eigsm, svd,
// eiggn, chold, qr and qrmat.
//
// Every argument must be numeric (through the default component). The work
// is in linalgarray.h, which records its own shape and convergence errors; the
// handler then gives no result.
//   inv(x)         "invers": every layer inverted (NaN for a layer that is
//                  not square or is singular; no error)
//   det(x)         "det": one determinant per layer, as a column (NaN for a
//                  non-square layer, 0 for a singular one)
//   ludecomp(x)    "LU" with the parts "l", "u" and "index" (1-based rows:
//                  row i of a layer is row index(i) of l·u; NaN with l and u
//                  for a layer that is not square or is singular)
//   eigsm(x)       "eigsm" with "values" (n x 1 per layer) and "vectors"
//                  (n x n per layer) of every symmetric layer (upper triangle
//                  read); x must be square (1003)
//   svd(x)         "svd" with "u" (m x n), "l" (n x 1) and "v" (n x n), m >= n
//   eiggn(x)       "eigwv" with "values" and "vectors", each with "re" and
//   eiggn(re, im)  "im"; x real, or an object with the components "re" and
//                  "im" (a missing "im" is a zero imaginary part)
//   chold(x, b)    "chol": the root-free band Cholesky factors of x with b
//                  diagonals (b >= 1, error 1014; b > rows is taken as rows)
//   qr(x[, jpvt])  "qrres" with "qrx", "qraux" and "jpvt"; pivot codes from
//                  the first column of jpvt (at least cols(x) rows, error 10)
//   qrmat(qrres)   "qrmatres" with "q" and "r"; the two-argument form takes
//   qrmat(qrx, qraux)  the compact matrix and qraux (at least
//                  min(rows, cols) elements, error 1011) separately
// Matrices without rows or columns are refused by chold, qr and qrmat with
// error 1011.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* inverse(Liste<ZblObject*>* args);
ZblObject* xaDet(Liste<ZblObject*>* args);
ZblObject* xaLU(Liste<ZblObject*>* args);
ZblObject* xaEigsm(Liste<ZblObject*>* args);
ZblObject* xaSvd(Liste<ZblObject*>* args);
ZblObject* xaEiggn(Liste<ZblObject*>* args);
ZblObject* cholchol(Liste<ZblObject*>* args);
ZblObject* zblqr(Liste<ZblObject*>* args);
ZblObject* zblqrqr(Liste<ZblObject*>* args);

}  // namespace zbl
