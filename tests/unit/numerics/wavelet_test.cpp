#include "wavelet.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace zbl {
namespace {

const double kS2 = std::sqrt(2.0);
// Haar: (1, 1) / sqrt(2).
const std::vector<double> kHaar = {1 / kS2, 1 / kS2};
// Daubechies' four coefficients (1 + sqrt3, 3 + sqrt3, 3 - sqrt3, 1 - sqrt3) / (4 sqrt2).
const double kS3 = std::sqrt(3.0);
const std::vector<double> kD4 = {(1 + kS3) / (4 * kS2), (3 + kS3) / (4 * kS2),
                                 (3 - kS3) / (4 * kS2), (1 - kS3) / (4 * kS2)};
// Daubechies' six coefficients (published values, orthonormal to 1e-15).
const std::vector<double> kD6 = {0.33267055295008261,  0.80689150931109257,  0.45987750211849154,
                                 -0.13501102001025458, -0.08544127388202666, 0.03522629188570953};

// The transforms with a work area of their own, filled with NaN so that an
// element read before written shows in the results.
std::vector<double> Work(std::int64_t n, std::int64_t perElement) {
    return std::vector<double>(static_cast<std::size_t>(n * perElement), std::nan(""));
}
void WaveletForward(double* x, std::int64_t n, std::int64_t l, WaveletFilter f) {
    EXPECT_FALSE(zbl::WaveletForward(x, n, l, f, Work(n, kWaveletForwardWork).data()).stopped());
}
void WaveletInverse(double* x, std::int64_t n, std::int64_t l, WaveletFilter f) {
    EXPECT_FALSE(zbl::WaveletInverse(x, n, l, f, Work(n, kWaveletInverseWork).data()).stopped());
}
void Wavelet2DForward(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f) {
    EXPECT_FALSE(
        zbl::Wavelet2DForward(a, n, level, k, f, Work(n, kWavelet2DForwardWork).data()).stopped());
}
void Wavelet2DInverse(double* a, std::int64_t n, std::int64_t level, int k, WaveletFilter f) {
    EXPECT_FALSE(
        zbl::Wavelet2DInverse(a, n, level, k, f, Work(n, kWavelet2DInverseWork).data()).stopped());
}
void WaveletTIForward(const double* x, double* table, std::int64_t n, int depth, WaveletFilter f) {
    EXPECT_FALSE(zbl::WaveletTIForward(x, table, n, depth, f, Work(n, kWaveletTIForwardWork).data())
                     .stopped());
}
void WaveletTIInverse(const double* table, std::int64_t n, int depth, double* out,
                      WaveletFilter f) {
    EXPECT_FALSE(
        zbl::WaveletTIInverse(table, n, depth, out, f, Work(n, kWaveletTIInverseWork).data())
            .stopped());
}

WaveletFilter F(const std::vector<double>& h) {
    return {h.data(), static_cast<int>(h.size())};
}

std::vector<double> Random(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> g;
    std::vector<double> v(n);
    for (double& x : v) x = g(gen);
    return v;
}

double SumSquares(const std::vector<double>& v) {
    return std::inner_product(v.begin(), v.end(), v.begin(), 0.0);
}

TEST(Wavelet, CircleIndex) {
    const struct {
        std::int64_t i, n, expected;
    } cases[] = {{-1, 8, 7}, {-8, 8, 0}, {9, 8, 1}, {0, 8, 0}, {-9, 8, 7}, {17, 8, 1}, {-3, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(Circle(c.i, c.n), c.expected) << c.i << " " << c.n;
}

TEST(Wavelet, HaarClosedForms) {
    // Two values: ((a + b) / sqrt2, (a - b) / sqrt2).
    std::vector<double> x = {3, 5};
    WaveletAnalysisStep(x.data(), 2, F(kHaar));
    EXPECT_NEAR(x[0], 8 / kS2, 1e-15);
    EXPECT_NEAR(x[1], -2 / kS2, 1e-15);
    // A constant of eight ones down to one smooth value: sqrt8, zeros elsewhere.
    std::vector<double> c(8, 1.0);
    WaveletForward(c.data(), 8, 1, F(kHaar));
    EXPECT_NEAR(c[0], std::sqrt(8.0), 1e-14);
    for (int i = 1; i < 8; ++i) EXPECT_NEAR(c[i], 0.0, 1e-15) << i;
    // An odd length leaves its last value.
    std::vector<double> odd = {1, 2, 3};
    WaveletAnalysisStep(odd.data(), 3, F(kHaar));
    EXPECT_EQ(odd[2], 3.0);
}

TEST(Wavelet, ForwardInverseRoundTripAndParseval) {
    for (const auto* h : {&kHaar, &kD4, &kD6}) {
        for (std::int64_t n : {2, 8, 64, 1024}) {
            for (std::int64_t l = 1; l < n; l *= 2) {
                const std::vector<double> x = Random(static_cast<std::size_t>(n), 5);
                std::vector<double> y = x;
                WaveletForward(y.data(), n, l, F(*h));
                EXPECT_NEAR(SumSquares(y), SumSquares(x), 1e-12 * SumSquares(x));
                WaveletInverse(y.data(), n, l, F(*h));
                for (std::int64_t i = 0; i < n; ++i)
                    ASSERT_NEAR(y[i], x[i], 1e-12) << h->size() << " " << n << " " << l << " " << i;
            }
        }
    }
}

TEST(Wavelet, InverseEdgeLevels) {
    // l = n changes nothing; l > n/2 keeps x[0 .. l-1] and clears the rest;
    // l < 1 does nothing at all (no endless doubling).
    std::vector<double> x = {1, 2, 3, 4};
    WaveletInverse(x.data(), 4, 4, F(kHaar));
    EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4}));
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8};
    WaveletInverse(y.data(), 8, 5, F(kHaar));
    EXPECT_EQ(y, (std::vector<double>{1, 2, 3, 4, 5, 0, 0, 0}));
    WaveletInverse(x.data(), 4, 0, F(kHaar));
    EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4}));
}

TEST(Wavelet, TwoDimensionalRoundTripAndEnergy) {
    const struct {
        std::int64_t n, level;
        int k;
    } cases[] = {{8, 1, 0},  {8, 2, 0},  {8, 4, 0}, {16, 1, 1},
                 {16, 4, 1}, {16, 4, 2}, {1, 1, 0}, {32, 1, 3}};
    for (const auto* h : {&kHaar, &kD4}) {
        for (const auto& c : cases) {
            const std::vector<double> x = Random(static_cast<std::size_t>(c.n * c.n), 9);
            std::vector<double> y = x;
            Wavelet2DForward(y.data(), c.n, c.level, c.k, F(*h));
            EXPECT_NEAR(SumSquares(y), SumSquares(x), 1e-12 * SumSquares(x));
            Wavelet2DInverse(y.data(), c.n, c.level, c.k, F(*h));
            for (std::size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR(y[i], x[i], 1e-12) << c.n << " " << c.level << " " << c.k;
        }
    }
}

TEST(Wavelet, TwoDimensionalLevelsOneAndTwoAgreeForBlockOfTwo) {
    // n = 8, k = 0: level 1 runs the blocks 8, 4, 2, 1 and level 2 the blocks
    // 8, 4, 2; the block 1 changes nothing, so both give the same matrix.
    // Level 4 stops at a 2 x 2 smooth corner: two Haar levels per axis turn
    // each 4 x 4 block of ones into one value 4 (sum 16, halved twice).
    const std::vector<double> x = Random(64, 3);
    std::vector<double> a = x, b = x;
    Wavelet2DForward(a.data(), 8, 1, 0, F(kD4));
    Wavelet2DForward(b.data(), 8, 2, 0, F(kD4));
    EXPECT_EQ(a, b);
    std::vector<double> ones(64, 1.0);
    Wavelet2DForward(ones.data(), 8, 4, 0, F(kHaar));
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
            EXPECT_NEAR(ones[c * 8 + r], (r < 2 && c < 2) ? 4.0 : 0.0, 1e-14) << r << " " << c;
}

TEST(Wavelet, TranslationInvariantRetrieveEqualsShiftedTransform) {
    const std::int64_t n = 32;
    const std::vector<double> x = Random(n, 17);
    for (const auto* h : {&kHaar, &kD4, &kD6}) {
        for (int depth = 2; depth <= 6; ++depth) {
            std::vector<double> table(static_cast<std::size_t>(n * depth));
            WaveletTIForward(x.data(), table.data(), n, depth, F(*h));
            const std::int64_t coarse = n >> (depth - 1);
            for (std::int64_t s : {0, 1, 2, 3, 5, 31, 32, 77}) {
                std::vector<double> shifted(n);
                for (std::int64_t i = 0; i < n; ++i) shifted[i] = x[Circle(i - s, n)];
                WaveletForward(shifted.data(), n, coarse, F(*h));
                std::vector<double> got(n);
                EXPECT_FALSE(WaveletTIRetrieve(table.data(), s, n, depth, got.data()).stopped());
                for (std::int64_t i = 0; i < n; ++i)
                    ASSERT_NEAR(got[i], shifted[i], 1e-12) << depth << " " << s << " " << i;
            }
            std::vector<double> back(n);
            WaveletTIInverse(table.data(), n, depth, back.data(), F(*h));
            for (std::int64_t i = 0; i < n; ++i) ASSERT_NEAR(back[i], x[i], 1e-12) << depth;
        }
    }
}

TEST(Wavelet, TranslationInvariantDepthTwoLayout) {
    // Depth 2, Haar: row 1 holds the details of x and of x delayed by one,
    // row 0 the smooths, each as [unshifted half | shifted half].
    const std::vector<double> x = {1, 2, 3, 4};
    std::vector<double> t(8);
    WaveletTIForward(x.data(), t.data(), 4, 2, F(kHaar));
    const double r = 1 / kS2;
    const std::vector<double> want = {3 * r, 7 * r, 5 * r, 5 * r,  // smooths: (1+2, 3+4 | 4+1, 2+3)
                                      -r,    -r,    3 * r, -r};    // details: (1-2, 3-4 | 4-1, 2-3)
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(t[i], want[i], 1e-15) << i;
}

}  // namespace
}  // namespace zbl
