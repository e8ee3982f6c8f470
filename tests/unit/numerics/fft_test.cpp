/*
 * Checks the transforms of complex arrays stored as real, imaginary pairs, so n points take 2n
 * doubles and are transformed in place. Calls without a work argument resolve to the local
 * wrappers, which supply the work area and fail the test if the kernel reports a stop. Results are
 * compared with a direct sum, with closed forms and with the original after a round trip. Sign +1
 * stands for exp(+2 pi i jk / n) without scaling.
 */
#include "fft.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace zbl {
namespace {

using Cx = std::complex<long double>;

// The transforms with a work area of their own, filled with NaN so that an
// element read before written shows in the results.
void FourierTransform(double* v, std::int64_t n, int sign) {
    // The work area holds n doubles, half the length of v.
    std::vector<double> work(static_cast<std::size_t>(n), std::nan(""));
    EXPECT_FALSE(zbl::FourierTransform(v, n, sign, work.data()).stopped());
}
void InverseFourierTransform(double* v, std::int64_t n) {
    std::vector<double> work(static_cast<std::size_t>(n), std::nan(""));
    EXPECT_FALSE(zbl::InverseFourierTransform(v, n, work.data()).stopped());
}

// Direct O(n^2) DFT in long double: the independent reference.
std::vector<Cx> DirectDft(const std::vector<double>& v, int sign) {
    const std::size_t n = v.size() / 2;
    std::vector<Cx> out(n);
    const long double pi = std::numbers::pi_v<long double>;
    for (std::size_t k = 0; k < n; ++k) {
        Cx s = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing j * k modulo n first keeps the angle below one turn, where cos and sin lose
            // least: for n = 8, j = 3, k = 5 the product 15 becomes 7, so 7/8 of a turn.
            const long double a = sign * 2 * pi * static_cast<long double>(j * k % n) / n;
            s += Cx(v[2 * j], v[2 * j + 1]) * Cx(std::cos(a), std::sin(a));
        }
        out[k] = s;
    }
    return out;
}

std::vector<double> RandomSignal(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(2 * n);
    for (double& x : v) x = u(gen);
    return v;
}

TEST(Fft, PowerOfTwoTest) {
    // 2^30 is the largest size accepted; 2^31 is a power of two and still has to be refused.
    const struct {
        std::int64_t n;
        bool expected;
    } cases[] = {{1, true},
                 {2, true},
                 {4, true},
                 {1 << 30, true},
                 {0, false},
                 {-4, false},
                 {6, false},
                 {3, false},
                 {(std::int64_t{1} << 31), false},
                 {(std::int64_t{1} << 30) + 1, false}};
    for (const auto& c : cases) EXPECT_EQ(IsPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(Fft, MatchesDirectDftBothSigns) {
    for (std::size_t n : {1u, 2u, 4u, 8u, 16u, 64u, 256u}) {
        for (int sign : {+1, -1}) {
            // The sum is unsigned and wraps for sign -1: n = 1 gives seeds 11 and 9, so the two
            // signs see different signals.
            std::vector<double> v = RandomSignal(n, static_cast<unsigned>(n) * 7 + sign + 3);
            const std::vector<Cx> ref = DirectDft(v, sign);
            FourierTransform(v.data(), static_cast<std::int64_t>(n), sign);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_NEAR(v[2 * k], static_cast<double>(ref[k].real()), 1e-12 * n)
                    << n << " " << k;
                EXPECT_NEAR(v[2 * k + 1], static_cast<double>(ref[k].imag()), 1e-12 * n)
                    << n << " " << k;
            }
        }
    }
}

TEST(Fft, UnitImpulsesAndCosine) {
    // A unit impulse at 0 gives all ones; at 1 the powers of exp(+2 pi i / n).
    std::vector<double> v = {0, 0, 1, 0, 0, 0, 0, 0};
    FourierTransform(v.data(), 4, +1);
    // As pairs these are 1, i, -1, -i. Sign -1 would exchange i and -i, so this case pins the
    // direction.
    const double expected[] = {1, 0, 0, 1, -1, 0, 0, -1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], expected[i], 1e-15) << i;

    // cos(2 pi 3 j / n) has the two spikes n/2 at k = 3 and k = n - 3.
    const std::int64_t n = 32;
    std::vector<double> c(2 * n);
    // Only real parts are set. For n = 32 the spikes are 16 at k = 3 and k = 29.
    for (std::int64_t j = 0; j < n; ++j) c[2 * j] = std::cos(2 * std::numbers::pi * 3 * j / n);
    FourierTransform(c.data(), n, +1);
    for (std::int64_t k = 0; k < n; ++k) {
        const double want = (k == 3 || k == n - 3) ? n / 2.0 : 0.0;
        EXPECT_NEAR(c[2 * k], want, 1e-12) << k;
        EXPECT_NEAR(c[2 * k + 1], 0.0, 1e-12) << k;
    }
}

TEST(Fft, InverseUndoesTransform) {
    for (std::int64_t n : {1, 2, 8, 1024, 1 << 16}) {
        const std::vector<double> orig = RandomSignal(static_cast<std::size_t>(n), 11);
        std::vector<double> v = orig;
        FourierTransform(v.data(), n, +1);
        InverseFourierTransform(v.data(), n);
        // ASSERT leaves at the first mismatch, so a failure at n = 65536 does not print up to
        // 131072 lines.
        for (std::size_t i = 0; i < v.size(); ++i)
            ASSERT_NEAR(v[i], orig[i], 1e-12) << n << " " << i;
    }
}

TEST(Fft, NonFiniteValuesPropagate) {
    // With n = 2 the outputs are the sum and the difference of the two points, so the NaN must
    // reach both real parts.
    std::vector<double> v = {std::nan(""), 0, 1, 0};
    FourierTransform(v.data(), 2, +1);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_TRUE(std::isnan(v[2]));
}

}  // namespace
}  // namespace zbl
