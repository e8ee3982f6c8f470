// Eigenvalues and eigenvectors of a real symmetric matrix by cyclic Jacobi
// rotations with a threshold (Press, Teukolsky, Vetterling and Flannery,
// Numerical Recipes, routine jacobi), 0-based.
//
// The matrix is given by its diagonal and upper triangle; entries below the
// diagonal are never read. Each sweep visits the pairs p < q row by row. A
// sweep first sums |a(p, q)| over the upper triangle and stops the method
// when that sum counts as zero under the caller's tolerance (IsZeroWithin,
// zerotest.h; with 0 exactly 0); in the first three sweeps
// (numbered 0 to 2) a pair is rotated only when |a(p, q)| exceeds
// 0.2·sum/n²; from sweep 4 on, an entry that adds nothing to either
// diagonal estimate when taken a hundredfold is set to 0 without rotation.
// The eigenvalue estimates change with every rotation; they are not sorted:
// value k stays at diagonal position k and column k of the vectors belongs
// to it. The comparisons are made in double precision.
#pragma once

#include "xstop.h"
#include <cstdint>

namespace zbl {

// Sweeps at most made by JacobiEigen.
inline constexpr int kJacobiMaxSweeps = 50;

// layer: n x n, column-major, read only (diagonal and upper triangle).
// values: n doubles; vectors: n x n doubles, column-major, unit columns.
// zero: the tolerance of the convergence test (0 for an exact one).
// Code 0 on convergence; 1 when 50 sweeps pass without the sum of the
// upper off-diagonal entries reaching 0, the values being then the starting
// diagonal plus all corrections and the vectors those reached. stop is
// asked before each rotation, and per block of the loops over the whole
// matrix (its copy, the sums of a sweep): stopped when it said stop, the
// values and vectors then being those reached (left as they were when it
// said stop while the matrix was copied, before the first sweep). threads: at most that many
// threads of the worker pool (xthreads.h); 0 chooses by the size. The results are the same bit for
// bit for every number of threads. work: JacobiWorkDoubles(n) doubles (none for small orders),
// taken by the caller through its memory budget; its contents on entry do not matter.
std::int64_t JacobiWorkDoubles(std::int64_t n);
KernelStatus JacobiEigen(const double* layer, std::int64_t n, double* values, double* vectors,
                         double zero, double* work, StopTest stop = {}, int threads = 0);

}  // namespace zbl
