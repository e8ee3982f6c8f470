// Distances between all pairs of rows of a data matrix under eight measures:
// Euclidean, city block, maximum, cosine, chi-square, and three measures on
// presence data (double mismatch, shared presence, mismatch share).
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Measure codes.
enum DistanceMeasure : int {
    kDistEuclid = 1,
    kDistCityBlock = 2,
    kDistMaximum = 3,
    kDistCosine = 4,
    kDistChiSquare = 5,
    kDistCentroid = 6,  // presence: 2m / (W + m)
    kDistTanimoto = 7,  // presence: (U - s) / U
    kDistMatching = 8,  // presence: m / W
};

// Fills d with the n(n-1)/2 distances of the row pairs (1,2), (1,3), ...,
// (1,n), (2,3), ..., (n-1,n) of the n x p column-major matrix x, with the p
// column weights w (used by the Euclidean, city-block, maximum and presence
// measures). Presence: a value of 1 or more is present, anything else (NaN
// included) absent. Chi-square has Inf or NaN distances where a row or column
// sum is 0. An unknown code gives the Euclidean distance. stop is asked
// before the pairs of every row, and before a pair once more than 64 K
// terms (p per pair) were counted: stopped when it said stop (d unfinished).
KernelStatus PackedDistances(const double* x, std::int64_t n, std::int64_t p, int measure,
                             const double* w, double* d, StopTest stop = {});

}  // namespace zbl
