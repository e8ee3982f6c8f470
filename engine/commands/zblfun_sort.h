// Handlers of the selection and sorting commands (index, sort, paf) and of
// the nearest-neighbour, binning and convolution commands (mknn, knn,
// bindata, conv, grid).
//
// index(x, i): rows of x named by the columns of i (1-based, truncated), the
//   blocks of the columns side by side; entries below 1 or above rows(x)
//   are refused (1007), NaN by the selection (10 "Access refused").
// sort(x [, d]): rows of every layer of a numeric or text x ordered by the
//   signed key column d (truncated; default 1), missing keys last both ways.
// paf(x, m): the rows of a numeric or text x (every layer) whose entry of
//   the column m is not 0 (NaN keeps its row); flag 0, nothing is changed.
// mknn(x, k [, xest]): the k (truncated, 1..rows(x)) rows of x nearest to
//   each row of xest (x without it), 1-based, nearest first.
// knn(x, k): the running mean of the 2k + 1 values centred on each row of
//   the first column of x (k truncated, 0 <= 2k < rows); the first and last
//   k rows repeat the first and last full-window means. A non-finite value
//   counts only in the windows that hold it.
// bindata(x, delta, origin [, y]): "xb" the bins, "yb" counts and sums.
// conv(x, y, wx, wy [, sym]): "xc" the grid, "yc" the sums, "or" the flags
//   (sym rounded, default 0; x and wx truncated).
// grid(x, h, n): every point of the grid with origins x, steps h and n
//   (truncated) points per dimension.
// The array operations (xnumber.h, xsort.h) record the errors of shapes
// and values with their own texts.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaIndex(Liste<ZblObject*>* args);
ZblObject* xaSort(Liste<ZblObject*>* args);
ZblObject* paf(Liste<ZblObject*>* args);
ZblObject* xaMKnn(Liste<ZblObject*>* args);
ZblObject* knn(Liste<ZblObject*>* args);
ZblObject* xaBinData(Liste<ZblObject*>* args);
ZblObject* xaConv(Liste<ZblObject*>* args);
ZblObject* xaGrid(Liste<ZblObject*>* args);

}  // namespace zbl
