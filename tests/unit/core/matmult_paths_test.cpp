// The matrix product kernel on every instruction set this processor has and
// on one and several threads gives exactly the values of the plain triple
// loop (each element summed from 0 in increasing k, products rounded before
// they are added), on shapes that leave partial tiles and blocks everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "matmulkernel.h"

namespace zbl {
namespace {

// Values of mixed sign and magnitude, so that the order of additions shows.
std::vector<double> Values(std::int64_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> e(-20, 20);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = std::ldexp(u(gen), e(gen));
    return v;
}

std::vector<double> TripleLoop(const std::vector<double>& a, const std::vector<double>& b,
                               std::int64_t m, std::int64_t k, std::int64_t n) {
    std::vector<double> c(static_cast<std::size_t>(m * n));
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < m; ++i) {
            double s = 0.0;
            for (std::int64_t l = 0; l < k; ++l) {
                const double p = a[i + l * m] * b[l + j * k];
                s += p;
            }
            c[i + j * m] = s;
        }
    return c;
}

TEST(MatMulPaths, EveryInstructionSetAndThreadCountMatchesTheTripleLoop) {
    struct Shape {
        std::int64_t m, k, n;
    };
    const Shape shapes[] = {{1, 1, 1},      {7, 300, 5},     {33, 513, 17},
                            {130, 257, 70}, {400, 400, 400}, {5, 40, 200}};
    std::vector<MatMulIsa> isas;
    for (MatMulIsa isa : {MatMulIsa::kPortable, MatMulIsa::kAvx2, MatMulIsa::kAvx512})
        if (MatMulIsaAvailable(isa)) isas.push_back(isa);
    ASSERT_FALSE(isas.empty());
    ASSERT_TRUE(MatMulIsaAvailable(MatMulIsa::kPortable));

    for (const Shape s : shapes) {
        const std::vector<double> a = Values(s.m * s.k, 1), b = Values(s.k * s.n, 2);
        const std::vector<double> want = TripleLoop(a, b, s.m, s.k, s.n);
        for (MatMulIsa isa : isas) {
            for (int threads : {1, 2, 3, 8}) {
                std::vector<double> c(want.size(), 12345.0);  // overwritten, never read
                MatMulKernelWith(isa, threads, a.data(), b.data(), c.data(), s.m, s.k, s.n);
                EXPECT_EQ(std::memcmp(c.data(), want.data(), sizeof(double) * want.size()), 0)
                    << s.m << "x" << s.k << "x" << s.n << " isa " << static_cast<int>(isa)
                    << " threads " << threads;
            }
        }
        std::vector<double> c(want.size());
        MatMulKernel(a.data(), b.data(), c.data(), s.m, s.k, s.n);
        EXPECT_EQ(std::memcmp(c.data(), want.data(), sizeof(double) * want.size()), 0);
    }
}

// A zero inner extent gives zeros; infinities and NaN in the operands reach
// exactly the elements whose sums contain them, on every path.
TEST(MatMulPaths, EmptyInnerExtentAndNonFiniteValues) {
    for (MatMulIsa isa : {MatMulIsa::kPortable, MatMulIsa::kAvx2, MatMulIsa::kAvx512}) {
        if (!MatMulIsaAvailable(isa)) continue;
        std::vector<double> c(6, 7.0);
        MatMulKernelWith(isa, 4, nullptr, nullptr, c.data(), 2, 0, 3);
        EXPECT_EQ(c, std::vector<double>(6, 0.0));

        // a (30 x 2) is 1 except a(3, 1) = Inf; b (2 x 30) is 1 except b(0, 5) = NaN.
        const std::int64_t m = 30, k = 2, n = 30;
        std::vector<double> a(m * k, 1.0), b(k * n, 1.0);
        a[3 + 1 * m] = INFINITY;
        b[0 + 5 * k] = NAN;
        std::vector<double> r(m * n);
        MatMulKernelWith(isa, 3, a.data(), b.data(), r.data(), m, k, n);
        for (std::int64_t j = 0; j < n; ++j)
            for (std::int64_t i = 0; i < m; ++i) {
                const double v = r[i + j * m];
                if (j == 5)
                    EXPECT_TRUE(std::isnan(v)) << i << "," << j;
                else if (i == 3)
                    EXPECT_EQ(v, INFINITY) << i << "," << j;
                else
                    EXPECT_EQ(v, 2.0) << i << "," << j;
            }
    }
}

}  // namespace
}  // namespace zbl
