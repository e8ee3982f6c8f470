// K-means clustering by exchanges of single objects between clusters.
// The transfer algorithm of Spaeth (1985): criterion-change or plain-distance
// costs, centres updated per move or per pass, all improving moves or only the
// best move of a pass; and the classification of unassigned objects.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Improves the partition labels (n values in 1..k, 0 for "no cluster"; values
// outside 1..k become 0) of the n x p column-major data x with object weights
// m (n, >= 0) and column weights w (p, > 0), then writes the cluster weights
// S (k), centres M (k x p) and variances V (k x p, divisor the cluster
// weight). The control code selects the variant:
//   0..9999           criterion changes, centres follow every move, limit = code
//   10000..19999      plain distances, centres follow every move, code - 10000
//   -19999..-1        plain distances, centres after each pass, -code - 1
//   20000.. (!30000)  criterion changes, best move per pass, code - 20000
//   ..-20000          plain distances, best move per pass, -code - 20000
//   30000             only objects without cluster join the nearest centre
// The exchange stops after more than n objects in a row without improvement,
// after a pass of at most `limit` moves (best-move: after limit passes or a
// pass without a move), and in any case after 100 n + 1000 passes. A cluster
// whose weight is 0 is no move target; its centres and variances are NaN.
// The data and weights must be free of NaN (the caller's to check).
// Stopped when stop, asked before every pass, said stop (the
// labels then those reached, S, M and V of no meaning).
KernelStatus KMeans(std::int32_t* labels, const double* x, const double* m, double* V, double* S,
                    const double* w, double* M, std::int64_t n, std::int64_t p, std::int64_t k,
                    std::int64_t control, StopTest stop = {});

}  // namespace zbl
