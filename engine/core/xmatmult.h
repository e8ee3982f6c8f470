// Matrix products of numeric arrays, layer by layer.
//
// matmult(x, y) forms x·y and tmatmult(x, y) forms x'·y (the transpose of
// every layer of x times the matching layer of y). A layer is the rows x cols
// slice of the elements that share their coordinates in dimensions 2..7;
// layer l of the result is computed from layer l of each operand, nothing is
// broadcast.
//
// Result element (i, j) of a layer is the sum over k = 0, 1, ..., in this
// order and starting from 0, of x(i, k)·y(k, j) (of x(k, i)·y(k, j) for the
// transposed product). The kernels keep exactly this order of additions for
// every element, so results do not depend on the blocking or on the vector
// width: they are the values of the plain triple loop.
//
// Shape faults record error 3 ("Dimensions are not conformable"), the first
// error of a statement wins:
//   matmult:  "matmult : layer(x) <> layer(y)" for each of the extents 2..7
//             that differs, then "matmult: cols(x) <> rows(y)";
//   tmatmult: "tmatmult : layer(x) <> layer(y)", then
//             "tmatmult : rows(x) <> rows(y)".
// After a fault the result has the product's shape (rows: rows of x, or cols
// of x for tmatmult; cols: cols of y; dimensions 2..7 of x) and every element
// 0. A result beyond the engine's element limit records error 2 and an
// operand that has elements in its shape but no block records error 15; both
// give the default array. A result without elements (an extent 0) is an array
// of that shape without a block.
//
// The kernels ask the interrupt's stop test (xstop.h) between blocks of
// work; when it says stop, the product records error 4000 "Interrupted"
// (xinterrupt.h) and gives the default array.
//
// The double forms run the plain-double kernel of matmulkernel.h. The
// integer forms compute in the element type's own arithmetic, wrapping
// modulo 2^32 like every integer operator of the engine.
#pragma once

#include "xnumber.h"
#include "zbltypes.h"

namespace zbl {

ZblNumber<double> matmult(const ZblNumber<double>& x, const ZblNumber<double>& y);
ZblNumber<double> tmatmult(const ZblNumber<double>& x, const ZblNumber<double>& y);
ZblNumber<zbllong> matmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y);
ZblNumber<zbllong> tmatmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y);

}  // namespace zbl
