// Handlers of the matrix construction and shape commands: "trans", "rows",
// "cols", "dim", "reshape", "matrix", "zeros" and "diag".
//
// Each follows the conventions of handler.h and returns a new object named
// after its command, or null after recording the first failure.
//   trans(x [, d1, d2])  copy of x with every rows x columns layer transposed;
//                        d1, d2 truncated, 1-based, both in 1..8 ("Dim out
//                        of range", error 3, otherwise)
//   rows(x), cols(x)     extent 0 or 1 of a numeric or text x, 1 x 1
//   dim(x)               column of the extents up to the last one above 1
//   reshape(x, v)        x (numeric or text) in the shape v (truncated
//                        extents, same element count); a single text naming a
//                        variable reshapes that variable and yields nothing
//   matrix(e0, ..., e7)  array of ones of the rounded extents
//   zeros(e0, ..., e7)   the same filled with zeros
//   diag(v)              square matrix with the column v on its diagonal
// "matrix" and "zeros" refuse shapes of more than 2^31 - 1 elements (error
// 10 "<name>: result too large") and a block that cannot be allocated (error
// 1 "<name>: no memory") instead of running out of memory.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* transpose(Liste<ZblObject*>* args);
ZblObject* matrows(Liste<ZblObject*>* args);
ZblObject* matcols(Liste<ZblObject*>* args);
ZblObject* dim(Liste<ZblObject*>* args);
ZblObject* reshape(Liste<ZblObject*>* args);
ZblObject* bmatrixnew(Liste<ZblObject*>* args);
ZblObject* bzeromatrixnew(Liste<ZblObject*>* args);
ZblObject* diag(Liste<ZblObject*>* args);

}  // namespace zbl
