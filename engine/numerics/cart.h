// Least-squares regression trees (CART, Breiman et al. 1984): every node is
// split by the variable and cut, or for categorical variables the set of
// categories ordered by mean response, that give the smallest residual sum of
// squares of the two children.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "xstop.h"

namespace zbl {

// The split values of every node, in pre-order: a leaf holds {NaN} and no
// right values; an ordered split holds {cut} (x <= cut goes left); a
// categorical split holds the distinct values of the left and of the right
// child's observations, each in order of first occurrence.
struct CartSplit {
    std::vector<std::vector<double>> left, right;
    std::int64_t length() const { return static_cast<std::int64_t>(left.size()); }
};

// The per-node outputs, in pre-order (node k = entry k, 0-based).
struct CartNodes {
    std::vector<double> vec;       // 1-based splitting column, NaN for a leaf
    std::vector<double> mean;      // mean response
    std::vector<double> ssr;       // sum of squared deviations from the mean
    std::vector<double> nelem;     // number of observations
    std::vector<double> endpoint;  // 1-based number of the subtree's last node
};

// Asked before the tree's outputs (nodes and split values) grow by bytes:
// true when the caller grants them. An empty one grants everything.
using CartRoom = std::function<bool(std::int64_t bytes)>;
// The code GrowRegressionTree returns when room refused its outputs' growth
// (the outputs then hold no tree).
inline constexpr std::int64_t kCartNoRoom = 1;

// Grows the tree of y (n values) on the n x p column-major predictors x. The
// type of column j is t[j] (t[0] for all when oneType): 0 categorical, any
// other value (NaN included) ordered. A node is a leaf when its sum of squares
// is at most mindev or it has fewer than mincut observations, when no cut
// exists, or when the best cut leaves fewer than minsize observations on a
// side. Ties between cuts go to the lowest column, then the lowest cut; NaN
// predictor values sort after all others. Works without recursion, so deep
// trees need no stack. stop is asked before every node's search and between
// pieces of its sorts; stopped when it said stop (the outputs then hold no
// tree). The outputs grow with the tree (the split values of categorical
// columns up to n per level of the tree): room is asked a mebibyte ahead of
// their growth, so that they never pass what it grants by more.
KernelStatus GrowRegressionTree(const double* x, std::int64_t n, std::int64_t p, const double* y,
                                const double* t, bool oneType, std::int64_t mincut,
                                std::int64_t minsize, double mindev, CartNodes& nodes,
                                CartSplit& store, StopTest stop = {}, const CartRoom& room = {});
// The most doubles per observation that GrowRegressionTree holds at once of
// its own work areas (orders and their sort scratch, the running moments,
// the flags, the categories of a search; the outputs, which ask room as
// they grow, aside), for the caller to ask its memory budget for first.
inline constexpr std::int64_t kCartWorkPerObservation = 32;

}  // namespace zbl
