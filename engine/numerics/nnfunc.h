// Feed-forward networks given as tables (connection rows: source unit,
// target unit, weight; unit rows: kind, activation code): the evaluation
// order of the connections, the network's outputs for every row of an input
// matrix, and the placement of points by target distances (random search on
// a shrinking scale, the square of Kruskal's stress formula 1 as criterion).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "random.h"
#include "xstop.h"

namespace zbl {

// The 1-based rows of the K x 3 table w in an order where every connection
// into a unit stands before every connection out of it; false when the rows
// form a cycle (no feed-forward network).
bool NetworkOrder(const double* w, std::int64_t K, std::vector<double>& order);

// The number of output units of the network (w: K x 3 rows in evaluation
// order, u: U x 2) for data of P columns; 0 with the fault of the arguments
// in *error (empty when none): unit numbers outside 1..U, an input unit
// after the first output unit or beyond the columns of x, no output unit.
std::int64_t NetworkOutputCount(const double* w, std::int64_t K, const double* u, std::int64_t U,
                                std::int64_t P, std::string* error);
// Outputs of such a network for every row of x (N x P) into out (N x
// NetworkOutputCount values, column by column); tables that count no output
// leave out as it was. stop is asked per block of work (a row counts its
// connections and outputs, and the scan of the earlier connections that a
// connection from a unit that is no input makes); when it says stop the run
// ends there, stopped.
KernelStatus NetworkOutputs(const double* w, std::int64_t K, const double* u, std::int64_t U,
                            const double* x, std::int64_t N, std::int64_t P, double* out,
                            StopTest stop = {});

// Places the n x m points p (column-major) so that the distances of the pairs
// in d (k x 3: point i, point j, target distance) approach their targets:
// 688 trials on the scales 1, 0.99, 0.99^2, ..., each adding scale times a
// normal draw of the generator state random to the best positions so far, kept
// when the criterion is strictly lower; then every coordinate is centred on
// its midrange. terms (k + 1 values) receives: per pair the squared difference
// over the squared distance, then the plain sum of squared differences.
// The code is 1 when a point number lies outside 1..n (nothing placed),
// else 0. stop is asked before every trial and per stop block of pairs in
// each; when it says stop the work ends there, stopped (p then as given).
KernelStatus PlaceByDistances(const double* d, std::int64_t k, std::vector<double>& p,
                              std::int64_t n, std::int64_t m, RandomState& random, double* terms,
                              StopTest stop = {});
// The most doubles PlaceByDistances holds of its own for n x m points and k
// pairs (two copies of the positions, the pairs' rows and a trial's terms;
// the terms handed in are the caller's), for the caller to ask its memory
// budget for first.
inline std::int64_t PlaceByDistancesWorkDoubles(std::int64_t points, std::int64_t k) {
    return 2 * points + 3 * k + 1;
}

}  // namespace zbl
