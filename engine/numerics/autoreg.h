// Autoregressive series from innovations: every series starts with p given
// values, and each later value is its innovation plus the linear combination
// of the p values before it.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// y (m series of n values each, series j at y + j*n) starts as a copy of the
// innovations; series j takes the start values of column j mod cs of s (p
// values each) and the coefficients of column j mod ca of alpha (p values,
// lag 1 first), and for t = p .. n-1: y[t] = (sum over k = 1..p of
// alpha[k-1] y[t-k], in that order) + x[t]. Needs 1 <= p <= n (the caller's
// to check). stop is asked every 64 K values; stopped when it said stop.
KernelStatus AutoregressiveSeries(double* y, std::int64_t n, std::int64_t m, const double* s,
                                  std::int64_t cs, const double* alpha, std::int64_t ca,
                                  std::int64_t p, StopTest stop = {});

}  // namespace zbl
