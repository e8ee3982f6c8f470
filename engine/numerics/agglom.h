// Agglomerative hierarchical clustering on packed distances by the eight
// Lance-Williams update rules (single, complete, mean, median, average,
// centroid, Ward, flexible), the dendrogram order and partition of a merge
// sequence, and the pre-order coding of a merge tree.
// Lance and Williams (1967); the flexible rule with parameter alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "xstop.h"

namespace zbl {

// Update rule codes; any other code works as kLinkSingle.
enum LinkageMethod : int {
    kLinkSingle = 1,
    kLinkComplete = 2,
    kLinkMean = 3,
    kLinkMedian = 4,
    kLinkAverage = 5,
    kLinkCentroid = 6,
    kLinkWard = 7,
    kLinkFlexible = 8,
};

// Position of the pair (i, j), 1 <= i < j <= n, in the packed order
// (1,2), (1,3), ..., (1,n), (2,3), ..., (n-1,n).
inline std::int64_t PackedIndex(std::int64_t i, std::int64_t j, std::int64_t n) {
    return (i - 1) * n - i * (i - 1) / 2 + (j - i) - 1;
}

// The merge sequence of n objects: for step s (0-based) the absorbing cluster
// a[s] < the absorbed cluster b[s] (clusters named by their smallest object,
// 1-based) and the height h[s]. h has n entries (the last is work space).
struct MergeSequence {
    std::vector<std::int32_t> a, b;
    std::vector<double> h;
};

// Runs the n - 1 merges on the packed distances d (overwritten) with the
// object weights w (n values, grown in place for the merged clusters). At
// each step the smallest distance merges; among equal ones the later pair in
// row order; a NaN distance is taken as the smallest seen so far. Ward first
// scales d(i, j) by w_i w_j / (w_i + w_j). snapshot receives the nc(nc-1)/2
// distances among the clusters of the step that starts with nc of them
// (packed over their numbers). Code 0; 1 when at some step every remaining
// distance is +Inf (the sequence then ends early); stopped when stop said
// stop. It is asked every 64 K distances of the NaN scan, before every
// merge, and in the quadratic scans (Ward's scaling, the first row minima,
// the snapshot, a merge step's full scan or rows scanned anew) per row once
// more than 64 K pairs were counted.
KernelStatus Agglomerate(double* d, double* w, std::int64_t n, int method, double alpha,
                         std::int64_t nc, double* snapshot, MergeSequence& seq, StopTest stop = {});

// Dendrogram order and partition of a merge sequence into L groups
// (2 <= L <= n): first raises every height below its predecessor and all
// later ones by the factor 1 + 2^-20 (one pass, in place), then orders the
// objects depth first from object 1 (merges into a cluster in step order),
// cuts at the midpoint between the heights that leave L and L - 1 clusters,
// and numbers the groups 1..L along the order. group receives the group of
// every object (n values, 1-based objects at index 0..n-1).
void Partition(MergeSequence& seq, std::int64_t n, std::int64_t groups, std::int32_t* group);

// Pre-order coding of a merge tree over `leaves` leaves (clusters named
// 1..leaves) from the merges (a[s], b[s], h[s]), s = 0..count-1: 2 * leaves
// rows of (height or NaN, leaf number or 0), column-major in out (2 columns),
// the last row (NaN, 0).
void TreeCoding(const std::int32_t* a, const std::int32_t* b, const double* h, std::int64_t count,
                std::int64_t leaves, double* out);

}  // namespace zbl
