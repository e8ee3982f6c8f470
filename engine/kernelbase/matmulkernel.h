// The plain-double matrix product kernel: blocks of doubles in, a block of
// doubles out, no object of the engine.
//
// Result element (i, j) is the sum over k = 0, 1, ..., in this order and
// starting from 0, of a(i, k)·b(k, j), each product rounded before it is
// added. Every path (vector width, blocking, threads) keeps exactly this
// order, so results are the values of the plain triple loop bit for bit.
//
// The kernels that take a StopTest (xstop.h) ask it before every packed
// block of work (a millisecond or two of arithmetic, also on every worker
// thread), never per element, and are stopped when it said stop: c then
// holds some elements only in part and is no result. Those without one
// never stop.
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// Packing space: the kernels pack blocks of a and b into a caller's space of
// MatMulSpaceDoubles(threads, m, k, n) doubles (at most about 160,000
// doubles per thread, whatever the extents), its contents on entry unused;
// the forms without a space argument allocate it for the call.
inline constexpr int kMatMulMaxThreads = 64;
std::int64_t MatMulSpaceDoubles(int threads, std::int64_t m, std::int64_t k, std::int64_t n);
// The threads MatMulKernel takes for a product of these extents.
int MatMulThreads(std::int64_t m, std::int64_t k, std::int64_t n);

// The kernel: c (m x n, column-major) = a (m x k) · b (k x n). c must not
// overlap a or b; its previous contents are overwritten. Every element is
// summed from 0 in increasing k, each product rounded before it is added.
// It runs on the widest vectors the processor has (chosen at run time) and,
// for large products, on several threads that each take a run of columns of
// c (at most MaxWorkerThreads(), see xthreads.h); the results are the same
// bit for bit on every path.
void MatMulKernel(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
                  std::int64_t n);
KernelStatus MatMulKernel(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n, StopTest stop);
// The same in space of MatMulSpaceDoubles(MatMulThreads(m, k, n), m, k, n).
KernelStatus MatMulKernel(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n, StopTest stop, double* space);
// The kernel on two-double vectors, which every x86-64 processor has, on the
// calling thread.
void MatMulKernelPortable(const double* a, const double* b, double* c, std::int64_t m,
                          std::int64_t k, std::int64_t n);
KernelStatus MatMulKernelPortable(const double* a, const double* b, double* c, std::int64_t m,
                                  std::int64_t k, std::int64_t n, StopTest stop);

// c (m x n, leading dimension ldc) += a (m x k, leading dimension lda) ·
// b (k x n, leading dimension ldb), on the calling thread with the widest
// instruction set: every element of c receives its products one by one in
// increasing k, each rounded before it is added, on every path.
void MatMulAddStrided(const double* a, std::int64_t lda, const double* b, std::int64_t ldb,
                      double* c, std::int64_t ldc, std::int64_t m, std::int64_t k, std::int64_t n);
// The same in space of MatMulSpaceDoubles(1, m, k, n).
void MatMulAddStrided(const double* a, std::int64_t lda, const double* b, std::int64_t ldb,
                      double* c, std::int64_t ldc, std::int64_t m, std::int64_t k, std::int64_t n,
                      double* space);

// Instruction sets of the kernel.
enum class MatMulIsa { kPortable, kAvx2, kAvx512 };
// Whether this processor (and build) can run the kernel for isa.
bool MatMulIsaAvailable(MatMulIsa isa);
// The widest available one: the one MatMulKernel takes.
MatMulIsa MatMulBestIsa();
// The kernel with a given instruction set (the portable one when isa is not
// available) on up to the given number of threads (1: the calling thread).
void MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b, double* c,
                      std::int64_t m, std::int64_t k, std::int64_t n);
KernelStatus MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b,
                              double* c, std::int64_t m, std::int64_t k, std::int64_t n,
                              StopTest stop);
// The same in space of MatMulSpaceDoubles(threads, m, k, n).
KernelStatus MatMulKernelWith(MatMulIsa isa, int threads, const double* a, const double* b,
                              double* c, std::int64_t m, std::int64_t k, std::int64_t n,
                              StopTest stop, double* space);

}  // namespace zbl
