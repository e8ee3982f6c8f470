// Contour lines on grids and autoregressive series of numeric arrays: the
// argument tests and the marshalling around contour.h and autoreg.h. Each
// records its first failure in globalError and then returns false (or null)
// with its outputs unchanged.
#pragma once

#include <memory>

#include "xreal.h"

namespace zbl {

// Level line z = cut[0] of the n x 3 grid (x, y, z), y fastest: retp the
// points (m x 2), retl the 1-based row pairs of its segments (m/2 x 2).
bool Contour2Of(const ZblReal<double>& grid, const ZblReal<double>& cut, ZblReal<double>& retl,
                ZblReal<double>& retp);
// Traces of the level surface f = cut[0] of the n x 4 grid (x, y, z, f), z
// fastest, in every grid plane of constant z, then y, then x: retp m x 3.
bool Contour3Of(const ZblReal<double>& grid, const ZblReal<double>& cut, ZblReal<double>& retl,
                ZblReal<double>& retp);

// Autoregressive series of the innovations x (every column one series) with
// start values s and coefficients alpha (p rows each, columns reused in
// turn): a new array of x's shape, or null after error 3002.
std::unique_ptr<ZblReal<double>> GenarOf(const ZblReal<double>& x, const ZblReal<double>& s,
                                         const ZblReal<double>& alpha);

}  // namespace zbl
