// Descriptive statistics of blocks of doubles: the k-th smallest value,
// column medians and covariance matrices of the columns of a layer.
//
// select is the selection by median-of-three partitioning of Press et al.,
// Numerical Recipes in C (first edition, 1988), section 8.5, on 0-based
// positions with a 1-based rank k. Two details differ from the printed
// routine and are kept because results depend on them: when both scans stop
// on the same element the pivot goes just before it, and the lower bound
// moves past the pivot whenever the pivot lands at or before position k - 1.
//
// Sums start at 0 and add in increasing row order; a NaN that is not skipped
// propagates into the results that use it. Nothing here records an error.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// The k-th smallest of a[0..n-1] (1 <= k <= n, no NaN). Rearranges the block:
// afterwards a[k-1] holds the value, nothing before it is greater and nothing
// after it is smaller; *value receives it. stop is asked every 64 K elements
// of the partitions; stopped when it said stop (*value then unset, the block
// partly rearranged).
KernelStatus select(std::int64_t k, std::int64_t n, double* a, double* value, StopTest stop = {});

// Median of a column of n values into *median, reordering it: NaN when it
// holds a NaN (or n is 0); otherwise the k-th smallest with k = (n + 1) / 2,
// and for an even n the mean of the k-th and (k + 1)-th smallest, except
// that lowerMiddle takes the k-th smallest alone in columns of 100 values or
// more. stop is asked every 64 K values of the scan for NaN and as by
// select; stopped when it said stop (*median is then NaN).
KernelStatus ColumnMedian(double* a, std::int64_t n, bool lowerMiddle, double* median,
                          StopTest stop = {});

// The same over the numbers of the column: the NaNs are first moved to its
// end (in place), then the rule above applies to the c numbers (the flag
// counts from 100 numbers). A column without numbers gives NaN. The moving
// of the NaNs asks every 64 K values.
KernelStatus ColumnMedianNaN(double* a, std::int64_t n, bool lowerMiddle, double* median,
                             StopTest stop = {});

// Covariance matrix of the p columns of an n x p column-major layer into the
// p x p block out (symmetric), divisor (count - 1). With flags (an n x p block
// of the same layout), the pair of columns (a, b) uses only the rows whose
// flags in column a and in column b are both 0, with means over those rows.
// Fewer than two rows give NaN. stop is asked before the pairs of every
// column, and before a pair once more than 64 K terms (n per pair) were
// counted: stopped when it said stop (out then unfinished).
KernelStatus CovarianceLayer(const double* x, std::int64_t n, std::int64_t p,
                             const std::int32_t* flags, double* out, StopTest stop = {});

// The same over the rows where neither value of the pair is NaN.
KernelStatus CovarianceLayerNaN(const double* x, std::int64_t n, std::int64_t p, double* out,
                                StopTest stop = {});

}  // namespace zbl
