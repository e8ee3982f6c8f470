// Kernel-weighted sums at estimation points with a product kernel (the
// numerator of the Nadaraya-Watson estimate; with unit weights the kernel
// density estimate).
//
// result(i, c) = sum over data rows j of prod_k K(u_ijk) w(j, c) /
// (n prod_k h(i', k)), u_ijk = (x(j, k) - e(i, k)) / h(i', k), i' = i or 0
// when h has one row. Only pairs within the window |x(j, 0) - e(i, 0)| <=
// hmax (the largest first-column bandwidth) are evaluated: the rows of x
// and the estimation points must be ascending in their first column (the
// callers sort), a scan start moves forward only and each scan ends at the
// first row above the window. Pairs are collected in batches of n rows of
// scaled differences and the kernel is evaluated per batch, so a kernel
// given by the script runs once per n pairs.
#pragma once

#include <cstdint>
#include <functional>

namespace zbl {

// Evaluates the product kernel on a batch: u is an n x p column-major block
// (row r the scaled differences of pair r; rows at and past `used` hold
// stale pairs), kv receives n values. False stops the computation (the
// evaluation recorded why).
using KernelBatch = std::function<bool(const double* u, std::int64_t n, std::int64_t p,
                                       std::int64_t used, double* kv)>;

// One layer: x n x p, h rh x p, w n x q, e ne x p, result ne x q (all
// column-major; result accumulated into, then normalised). False when the
// kernel stopped (the result then holds the sums accumulated so far,
// unnormalised).
bool KernelSums(const double* x, std::int64_t n, std::int64_t p, const double* h, std::int64_t rh,
                const double* w, std::int64_t q, const double* e, std::int64_t ne,
                const KernelBatch& kernel, double* result);
// The doubles KernelSums holds of its own (a batch of scaled differences,
// its kernel values and two index columns), for the caller to ask its memory
// budget for first.
inline std::int64_t KernelSumsWorkDoubles(std::int64_t n, std::int64_t p) {
    return n * (p + 3);
}

// The batch evaluator of a kernel of one double: kv[r] = prod_k f(u(r, k)).
KernelBatch ProductKernel(double (*f)(double));

}  // namespace zbl
