// Cluster analysis and trees on numeric arrays: the argument tests and the
// marshalling around the kernels of distance.h, kmeans.h, agglom.h, cart.h
// and treelayout.h.
//
// Each function tests its arguments in a fixed order and records the first
// failure in globalError (code 3 for shapes, 13 for values, 10 for sizes,
// with the operation's own text); it then returns false and leaves its
// outputs as they were. On success every output gets a new shape and block.
#pragma once

#include <string>
#include <vector>

#include "xnumber.h"
#include "xreal.h"
#include "zbltypes.h"

namespace zbl {

// The n x n matrix of distances between the rows of x under the measure
// (1..8, distance.h), with the column weights w (p x 1) or unit weights.
bool DistanceOf(const ZblReal<double>& x, int measure, const ZblReal<double>* w,
                ZblReal<double>& out);

// K-means from the partition b (its first n values) with the control code
// r[0] (100 without r), column weights w and object weights m (unit without):
// g the final partition (n x 1), c the centres and v the variances (k x p), s
// the cluster weights (k x 1).
bool KmeansOf(const ZblReal<double>& x, const ZblArray<zbllong>& b, const ZblArray<zbllong>* r,
              const ZblReal<double>* w, const ZblReal<double>* m, ZblReal<double>& g,
              ZblReal<double>& c, ZblReal<double>& v, ZblReal<double>& s);

// Hierarchical clustering of the distances x (a packed column or a square
// matrix) by the method (1..8, agglom.h) into np[0] clusters (clamped to
// 2..n), with the object weights or the flexible parameter in opt:
// p and pd the partitions of the second and first cut (n x 1), t the tree
// coding of the top np - 1 merges (2np x 2), g that of all merges (2n x 2),
// d the distances among the np clusters (np(np-1)/2 x 1).
bool AgglomOf(const ZblReal<double>& x, int method, const ZblArray<zbllong>& np,
              const ZblReal<double>* opt, ZblReal<double>& p, ZblReal<double>& t,
              ZblReal<double>& g, ZblReal<double>& pd, ZblReal<double>& d);

// A regression tree of y on x with the variable types t: the node arrays
// (N x 1 each) and the split values of every node in pre-order.
struct CartResult {
    ZblReal<double> vec, mean, ssr, nelem, endpoint;
    std::vector<std::vector<double>> left, right;
};
bool CartsplitOf(const ZblReal<double>& x, const ZblReal<double>& y, const ZblReal<double>& t,
                 zbllong mincut, zbllong minsize, double mindev, CartResult& out);

// Flags of TreeOf.
inline constexpr zbllong kTreeFormMask = 3;  // 0 left, 1 center, 2 right
inline constexpr zbllong kTreeXAxis = 4;
inline constexpr zbllong kTreeGreater = 8;
inline constexpr zbllong kTreeTriangle = 16;

// The layout of the tree coded in the first column of x: points (m x 2,
// position and height, swapped with kTreeXAxis) and index (m x 1).
bool TreeOf(const ZblReal<double>& x, double threshold, zbllong flags, ZblReal<double>& points,
            ZblReal<double>& index);

}  // namespace zbl
