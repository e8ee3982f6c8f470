// Layout of a binary tree coded in pre-order (an inner node's height, then
// its left and its right subtree; a leaf is NaN or a value that passes the
// leaf test) for drawing: leaves side by side, inner nodes at their heights,
// square or triangular connector polylines.
#pragma once

#include <cstdint>
#include <vector>

namespace zbl {

struct TreeLayoutSettings {
    double cut = 0.0;       // leaf threshold and the height of every leaf
    bool greater = false;   // leaf test: v > cut (else v < cut)
    int form = 0;           // node position: xL + form * (xR - xL) / 2
    bool triangle = false;  // connectors: triangle (else square bracket)
};

// Polyline points (x, y, index) in post-order: for every inner node, after
// those of its subtrees, the connector points and a break (NaN, NaN, 0); the
// index names the 0-based code position of the child at each line end.
struct TreeLayoutPoints {
    std::vector<double> x, y, index;
};

// Lays out the tree at code[0]; false when the code ends before the tree is
// complete (the points written so far stay). Entries after the tree's end are
// not read. Works without recursion.
bool LayoutTree(const double* code, std::int64_t ncode, const TreeLayoutSettings& s,
                TreeLayoutPoints& out);

}  // namespace zbl
