// Shapes, dimension numbers and group arrays read from command arguments,
// for the commands that share these argument forms.
#pragma once

#include <memory>

#include "handler.h"
#include "xindex.h"
#include "xnumber.h"

namespace zbl {

// The shape of the arguments, one to eight scalars giving the extents in
// order, each rounded and at least 1. The texts name the first argument
// whichever one fails: 1011 "<cmd>: first argument", 1003 "<cmd>: first
// argument is not scalar", 10 "<cmd>: size too large" (2^31 or more),
// 1014 "<cmd>: arguments must be positiv".
bool ShapeOfScalars(CommandArgs& args, ZblIndex& shape);

// The optional forms (x, d) and (x, d, g) of the reductions and moments:
// d a single number, the 1-based dimension (dim receives it 0-based; a value
// that is not one of 1..8 gives a number the methods refuse); g a numeric
// array whose elements, truncated toward zero, are group numbers (groups
// stays null without it). Kind failures name the argument; a d that is not a
// single number records 1011 "<cmd>: second argument must be scalar".
bool DimensionAndGroups(CommandArgs& args, zbllong& dim,
                        std::unique_ptr<ZblNumber<zbllong>>& groups);

}  // namespace zbl
