// Periodic discrete wavelet transforms with a caller-supplied low-pass
// filter: the one-dimensional pyramid and its inverse, the two-dimensional
// transform of a square block, and the translation-invariant (stationary)
// transform with its inverse and the extraction of one circular shift.
//
// Mallat's pyramid algorithm with periodic boundaries; the high-pass filter
// is the quadrature mirror of the low-pass one, formed inside each step. The
// filter is passed to every call (h[0 .. len-1]); nothing is kept between
// calls. The inverses reproduce the signal when the filter is orthonormal.
//
// The kernels check nothing and report nothing: lengths, levels and depths
// are the caller's to test (WaveletLevelsValid and friends below say what
// each kernel needs). The pyramids and the translation-invariant transforms
// ask stop once per 64 K elements of work and return kStopped when it said
// stop (their output then holds no transform).
#pragma once

#include <cstdint>

#include "xstop.h"

namespace zbl {

// A low-pass filter: len coefficients at h.
struct WaveletFilter {
    const double* h;
    int len;
};

// i reduced into 0 .. n-1 (periodic boundary): -1 gives n-1, -n gives 0.
std::int64_t Circle(std::int64_t i, std::int64_t n) noexcept;

// One analysis step on x[0 .. n-1] in place: x[0 .. n/2-1] become the
// smooth coefficients, x[n/2 .. 2(n/2)-1] the details; an odd n leaves the
// last value as it was.
void WaveletAnalysisStep(double* x, std::int64_t n, WaveletFilter f);

// Synthesis steps: upsample x[0 .. n/2-1] and apply the father (low-pass)
// or mother (high-pass) synthesis filter, giving n values in place. They are
// the transposes of the two halves of the analysis step.
void WaveletFatherSynthesis(double* x, std::int64_t n, WaveletFilter f);
void WaveletMotherSynthesis(double* x, std::int64_t n, WaveletFilter f);

// The transforms below work in a caller's work area of (its constant) x n
// doubles, which the caller takes through its memory budget; its contents on
// entry do not matter.
inline constexpr std::int64_t kWaveletForwardWork = 2;
inline constexpr std::int64_t kWaveletInverseWork = 4;
inline constexpr std::int64_t kWavelet2DForwardWork = 3;
inline constexpr std::int64_t kWavelet2DInverseWork = 4;
inline constexpr std::int64_t kWaveletTIForwardWork = 7;
inline constexpr std::int64_t kWaveletTIInverseWork = 5;

// Forward pyramid on x[0 .. n-1]: analysis steps while the length exceeds
// l. Afterwards x[0 .. l-1] holds the smooth coefficients, then the details
// from the coarsest to the finest level.
KernelStatus WaveletForward(double* x, std::int64_t n, std::int64_t l, WaveletFilter f,
                            double* work, StopTest stop = {});

// Inverse pyramid in place, from l smooth coefficients up to length n.
// Needs l >= 1 (nothing happens otherwise). With l > n/2 the values
// x[0 .. l-1] are kept and the rest set to 0.
KernelStatus WaveletInverse(double* x, std::int64_t n, std::int64_t l, WaveletFilter f,
                            double* work, StopTest stop = {});

// Two-dimensional transform of the n x n matrix at a (column-major, leading
// dimension n), in stages on the leading block, which shrinks by the factor
// 2^(k+1) per stage down to the size stopped by level; each stage applies
// k + 1 pyramid levels along the rows, then along the columns of its block.
// Needs n a power of two, level >= 1 and 0 <= k <= 29.
KernelStatus Wavelet2DForward(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f,
                              double* work, StopTest stop = {});
// Its inverse with the same arguments.
KernelStatus Wavelet2DInverse(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f,
                              double* work, StopTest stop = {});

// Translation-invariant transform of x[0 .. n-1] into the table of depth
// rows of n values (row r at table + r*n): row 0 the coarsest smooth values,
// row r >= 1 the details of level depth - r, each row cut into blocks, one
// per combination of unshifted and shifted-by-one branches. Needs depth >= 2
// and n divisible by 2^(depth-1).
KernelStatus WaveletTIForward(const double* x, double* table, std::int64_t n, int depth,
                              WaveletFilter f, double* work, StopTest stop = {});
// The signal rebuilt from such a table as the mean over all shifts; out has n
// values.
KernelStatus WaveletTIInverse(const double* table, std::int64_t n, int depth, double* out,
                              WaveletFilter f, double* work, StopTest stop = {});
// The ordinary coefficient vector (n / 2^(depth-1) smooth values, then the
// details from coarse to fine) of the signal delayed circularly by shift >= 0
// places, read out of the table.
KernelStatus WaveletTIRetrieve(const double* table, std::int64_t shift, std::int64_t n, int depth,
                               double* out, StopTest stop = {});

}  // namespace zbl
