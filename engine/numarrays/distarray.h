// Probability functions and the two-argument arc tangent of numeric arrays:
// the shape tests of the parameters and the layer driver around the layer
// kernels of distributions.h.
//
// A parameter array has the rows of x or one row, the columns of x or one
// column, and from the third dimension on exactly x's extents; within each
// layer element (r, c) of x takes the parameter of the same row and column,
// a single row or column serving all (layer k of x uses layer k of the
// parameters). The tests run in this order, each recording error 3 with the
// operation's name and its own text on the first failure:
//   rows and columns of a ("<name>: rows(a) == rows(x) or 1" for both),
//   rows and columns of b ("<name>: rows(b) == rows(x) or 1"),
//   then for each dimension from the third: a ("<name>: layer(x) != layer(a)")
//   and b ("<name>: layer(x) != layer(b)").
// After a failed test nothing is computed and the result is null. x and the
// parameters are never changed; the result is a new array of x's shape.
#pragma once

#include <memory>

#include "distributions.h"
#include "xreal.h"

namespace zbl {

// A layer kernel as the array's layer driver (layernpnp3) calls it.
using LayerKernel = void (*)(double* x, zbllong rows, zbllong cols, double* a, zbllong ar,
                             zbllong ac, double* b, zbllong br, zbllong bc);

// The law kernel K (distributions.h, 64-bit counts) as a layer kernel.
template <LawKernel K>
void OnLayer(double* x, zbllong rows, zbllong cols, double* a, zbllong ar, zbllong ac, double* b,
             zbllong br, zbllong bc) {
    K(x, rows, cols, a, ar, ac, b, br, bc);
}

// kernel applied to a copy of x, with a and b (either may be null: no
// parameter, the kernel ignores it) tested and passed as above.
std::unique_ptr<ZblReal<double>> DistributionOf(const ZblReal<double>& x, const ZblReal<double>* a,
                                                const ZblReal<double>* b, LayerKernel kernel,
                                                const char* name);

// atan2(x, y) element by element, y paired with x like a parameter; its
// texts: "atan2: rows(x) == rows(y) or 1", "atan2: cols(x) == cols(y) or 1",
// "atan2: layer(y) != layer(x)".
std::unique_ptr<ZblReal<double>> Atan2Of(const ZblReal<double>& x, const ZblReal<double>& y);

}  // namespace zbl
