#include "fft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zbl {

namespace {

// The constant of the recurrence, as the published routine writes it (its
// last digits differ from the double nearest to 2 pi).
constexpr double kTwoPi = 6.28318530717959;

// Values between two questions of the stop test.

// Bit reversal of the interleaved sequence of nn = 2n values (0-based).
bool BitReverse(double* v, std::int64_t nn, StopTest stop) {
    std::int64_t j = 0;
    for (std::int64_t i = 0; i < nn; i += 2) {
        if (i % kStopBlock == 0 && stop()) return false;
        if (j > i) {
            std::swap(v[j], v[i]);
            std::swap(v[j + 1], v[i + 1]);
        }
        std::int64_t m = nn / 2;
        while (m >= 2 && j >= m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    return true;
}

// The butterflies of one block: the pairs (a[k], a[mmax + k]) of interleaved
// values with the stage's twiddle factors.
void Butterflies(double* a, std::int64_t mmax, std::int64_t k0, std::int64_t k1, const double* twr,
                 const double* twi) {
    double* b = a + mmax;
    for (std::int64_t k = k0; k < k1; ++k) {
        const double cr = twr[k];
        const double ci = twi[k];
        const double tr = cr * b[2 * k] - ci * b[2 * k + 1];
        const double ti = cr * b[2 * k + 1] + ci * b[2 * k];
        b[2 * k] = a[2 * k] - tr;
        b[2 * k + 1] = a[2 * k + 1] - ti;
        a[2 * k] = a[2 * k] + tr;
        a[2 * k + 1] = a[2 * k + 1] + ti;
    }
}

}  // namespace

bool IsPowerOfTwo(std::int64_t n) noexcept {
    return n > 0 && n <= (std::int64_t{1} << 30) && (n & (n - 1)) == 0;
}

KernelStatus FourierTransform(double* v, std::int64_t n, int sign, double* work, StopTest stop) {
    const std::int64_t nn = 2 * n;
    if (n < 2) return kFinished;
    if (!BitReverse(v, nn, stop)) return kStopped;
    // The twiddle factors of one stage, produced by the recurrence in the
    // published order; the butterflies then run block by block over
    // contiguous memory with exactly the same arithmetic per pair.
    double* const twr = work;
    double* const twi = work + n / 2;
    for (std::int64_t mmax = 2; nn > mmax; mmax *= 2) {
        const std::int64_t istep = 2 * mmax;
        const double theta = sign * (kTwoPi / static_cast<double>(mmax));
        const double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        const std::int64_t half = mmax / 2;
        // The recurrence asks per kStopBlock factors (the last stage makes
        // n / 2 of them).
        for (std::int64_t k0 = 0; k0 < half; k0 += kStopBlock) {
            if (k0 > 0 && stop()) return kStopped;
            for (std::int64_t k = k0; k < std::min(half, k0 + kStopBlock); ++k) {
                twr[k] = wr;
                twi[k] = wi;
                const double old = wr;
                wr = old * wpr - wi * wpi + old;
                wi = wi * wpr + old * wpi + wi;
            }
        }
        // A question per kStopBlock values: whole blocks of butterflies
        // while a block is no longer, else pieces of a block (kStopBlock / 4
        // pairs of two complex values each; the pairs are independent).
        if (istep <= kStopBlock) {
            for (std::int64_t from = 0; from < nn; from += kStopBlock) {
                if (stop()) return kStopped;
                for (std::int64_t base = from; base < std::min(nn, from + kStopBlock);
                     base += istep) {
                    Butterflies(v + base, mmax, 0, half, twr, twi);
                }
            }
        } else {
            constexpr std::int64_t kPairs = kStopBlock / 4;
            for (std::int64_t base = 0; base < nn; base += istep) {
                for (std::int64_t k0 = 0; k0 < half; k0 += kPairs) {
                    if (stop()) return kStopped;
                    Butterflies(v + base, mmax, k0, std::min(half, k0 + kPairs), twr, twi);
                }
            }
        }
    }
    return kFinished;
}

KernelStatus InverseFourierTransform(double* v, std::int64_t n, double* work, StopTest stop) {
    if (FourierTransform(v, n, -1, work, stop).stopped()) return kStopped;
    const double dn = static_cast<double>(n);
    return ForEachStopBlock(2 * n, stop, [v, dn](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i) v[i] /= dn;
    });
}

}  // namespace zbl
