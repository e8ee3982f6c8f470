// Resistant (least-absolute-deviation) straight line y = a + b x.
//
// The median fit of Press, Teukolsky, Vetterling and Flannery, Numerical
// Recipes (medfit, rofunc): for a trial slope b the intercept is the median
// of y - b x and the sign sum f(b) = sum of sign(r_i) x_i over the residuals
// tells on which side of the optimum b lies; the least-squares line gives
// the start and its slope's standard error the scale of a bracketing search
// (steps growing by 1.6) followed by bisection to 0.01 standard errors.
// Residuals of relative size 1e-7 or below (absolute when y_i is 0) do not
// enter the sign sum.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Least-squares line: intercept a, slope b and the slope's standard error
// sb = sqrt(chi2 / D), D = n sum x^2 - (sum x)^2. D = 0 gives NaN.
void lseline(const double* x, const double* y, std::int64_t n, double* a, double* b, double* sb);

// Median of v[0..n-1] (the middle value, or the mean of the two middle values
// for even n), reordering v. NaNs are ordered after every number.
double MedianInPlace(double* v, std::int64_t n);

// The sign sum f(b) into *f; *a receives the median of y - b x. work holds
// n doubles. stop is asked every 64 K elements; stopped when it said stop
// (*f then unset).
KernelStatus sumxr(const double* x, const double* y, std::int64_t n, double b, double* work,
                   double* a, double* f, StopTest stop = {});

// The L1 line through (x_i, y_i), n >= 1: intercept into *a, slope into *b.
// work holds n doubles. All x equal (D = 0) gives NaN. stop is asked
// within the least-squares start, before every sign sum and within it (its
// median too); stopped when it said stop (*a and *b then unset).
KernelStatus l1sline(const double* x, const double* y, std::int64_t n, double* work, double* a,
                     double* b, StopTest stop = {});

}  // namespace zbl
