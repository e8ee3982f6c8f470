// Matrix products layer by layer: hand-worked products, closed forms on sizes
// that cross the kernel's block edges, exact identities, the shape faults
// with their zero results, and the integer forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "matmulkernel.h"
#include "xmatmult.h"
#include "xnumber.h"
#include "zblerror.h"

namespace zbl {
namespace {

using Num = ZblNumber<double>;

Num Make(const ZblIndex& shape, std::initializer_list<double> values) {
    Num a(shape);
    double* p = a.getptr();
    for (double v : values) *p++ = v;
    return a;
}

std::vector<double> Elements(const Num& a) {
    if (!a.hasdata()) return {};
    return std::vector<double>(a.getptr(), a.getptr() + a.size());
}

// Column-major transpose of one layer.
Num Transposed(const Num& a) {
    const zbllong r = a.dimension(0u), c = a.dimension(1u);
    Num t{ZblIndex(c, r)};
    for (zbllong i = 0; i < r; ++i)
        for (zbllong j = 0; j < c; ++j) t.getptr()[j + i * c] = a.getptr()[i + j * r];
    return t;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class MatMult : public zbl_test::ErrorRecordTest {};

TEST_F(MatMult, HandWorkedProducts) {
    // [1 2 3; 4 5 6] * [7 8; 9 10; 11 12] = [58 64; 139 154]
    Num x = Make(ZblIndex(2, 3), {1, 4, 2, 5, 3, 6});
    Num y = Make(ZblIndex(3, 2), {7, 9, 11, 8, 10, 12});
    Num r = matmult(x, y);
    EXPECT_EQ(r.getdim(), ZblIndex(2, 2));
    EXPECT_EQ(Elements(r), (std::vector<double>{58, 139, 64, 154}));

    // x'y with x 3 x 2: [1 2; 3 4; 5 6]' * [1; 1; 1] = [9; 12]
    Num xt = Make(ZblIndex(3, 2), {1, 3, 5, 2, 4, 6});
    Num ones = Make(ZblIndex(3, 1), {1, 1, 1});
    Num t = tmatmult(xt, ones);
    EXPECT_EQ(t.getdim(), ZblIndex(2, 1));
    EXPECT_EQ(Elements(t), (std::vector<double>{9, 12}));

    // A 1 x 1 operand is an ordinary matrix: 1x1 times 1x3 is 1x3.
    Num s = Make(ZblIndex(1, 1), {2});
    Num row = Make(ZblIndex(1, 3), {1, 2, 3});
    Num sr = matmult(s, row);
    EXPECT_EQ(sr.getdim(), ZblIndex(1, 3));
    EXPECT_EQ(Elements(sr), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(MatMult, EachLayerWithItsPartner) {
    // x: 2 x 2 x 3 where layer l is (l+1) * I; y: 2 x 1 x 3 with layer l = (1, 2)'.
    Num x = Make(ZblIndex(2, 2, 3), {1, 0, 0, 1, 2, 0, 0, 2, 3, 0, 0, 3});
    Num y = Make(ZblIndex(2, 1, 3), {1, 2, 1, 2, 1, 2});
    Num r = matmult(x, y);
    EXPECT_EQ(r.getdim(), ZblIndex(2, 1, 3));
    EXPECT_EQ(Elements(r), (std::vector<double>{1, 2, 2, 4, 3, 6}));
    Num t = tmatmult(x, y);  // the layers of x are symmetric
    EXPECT_EQ(Elements(t), Elements(r));
}

// A(i, k) = i + k and B(k, j) = k - j give
// (AB)(i, j) = i*S1 - i*j*K + S2 - j*S1 with S1 = sum k, S2 = sum k^2 over
// k < K: every value is an exact integer, so the product must match exactly.
TEST_F(MatMult, ClosedFormAcrossBlockEdges) {
    struct Case {
        zbllong m, k, n;
    };
    for (const Case c : {Case{1, 1, 1}, Case{3, 2, 5}, Case{5, 7, 3}, Case{131, 300, 7},
                         Case{129, 257, 9}, Case{64, 1, 64}}) {
        Num a{ZblIndex(c.m, c.k)}, b{ZblIndex(c.k, c.n)};
        for (zbllong i = 0; i < c.m; ++i)
            for (zbllong l = 0; l < c.k; ++l) a.getptr()[i + l * c.m] = i + l;
        for (zbllong l = 0; l < c.k; ++l)
            for (zbllong j = 0; j < c.n; ++j) b.getptr()[l + j * c.k] = l - j;
        const double K = c.k;
        const double s1 = K * (K - 1) / 2, s2 = (K - 1) * K * (2 * K - 1) / 6;
        Num r = matmult(a, b);
        ASSERT_EQ(r.getdim(), ZblIndex(c.m, c.n));
        for (zbllong i = 0; i < c.m; ++i)
            for (zbllong j = 0; j < c.n; ++j)
                ASSERT_EQ(r.getptr()[i + j * c.m], i * s1 - double(i) * j * K + s2 - j * s1)
                    << c.m << "x" << c.k << "x" << c.n << " at " << i << "," << j;
        // The transposed product of A' gives the same.
        Num rt = tmatmult(Transposed(a), b);
        EXPECT_EQ(Elements(rt), Elements(r));
    }
}

// On arbitrary values: I*A = A, (AB)' = B'A' and A'B = tmatmult(A, B) hold
// exactly, because every element is the same products summed in the same
// order.
TEST_F(MatMult, ExactIdentities) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / 16777216.0) - 0.5;
    };
    for (const zbllong n : {5, 130, 300}) {
        const zbllong m = n + 3, k = n + 1;
        Num a{ZblIndex(m, k)}, b{ZblIndex(k, n)};
        for (zbllong i = 0; i < m * k; ++i) a.getptr()[i] = next();
        for (zbllong i = 0; i < k * n; ++i) b.getptr()[i] = next();

        Num eye{ZblIndex(m, m)};
        for (zbllong i = 0; i < m; ++i) eye.getptr()[i + i * m] = 1.0;
        EXPECT_EQ(Elements(matmult(eye, a)), Elements(a));

        Num ab = matmult(a, b);
        EXPECT_EQ(Elements(Transposed(ab)), Elements(matmult(Transposed(b), Transposed(a))));
        EXPECT_EQ(Elements(tmatmult(Transposed(a), b)), Elements(ab));
    }
    EXPECT_EQ(globalError.isSet, 0);
}

// Both kernels (the one chosen for this processor and the two-double one)
// give the plain triple loop's values bit for bit, on sizes that end inside
// tiles and blocks of either kernel and with a product of 0 * Inf.
TEST_F(MatMult, KernelsEqualThePlainLoop) {
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / 16777216.0) - 0.5;
    };
    struct Case {
        std::int64_t m, k, n;
    };
    for (const Case c : {Case{1, 1, 1}, Case{16, 3, 8}, Case{17, 5, 9}, Case{33, 257, 15},
                         Case{130, 300, 17}, Case{15, 513, 7}}) {
        std::vector<double> a(static_cast<std::size_t>(c.m * c.k)),
            b(static_cast<std::size_t>(c.k * c.n));
        for (double& x : a) x = next();
        for (double& x : b) x = next();
        a[0] = 0.0;
        b[0] = std::numeric_limits<double>::infinity();
        std::vector<double> plain(static_cast<std::size_t>(c.m * c.n));
        for (std::int64_t j = 0; j < c.n; ++j)
            for (std::int64_t i = 0; i < c.m; ++i) {
                double s = 0.0;
                for (std::int64_t l = 0; l < c.k; ++l) s += a[i + l * c.m] * b[l + j * c.k];
                plain[i + j * c.m] = s;
            }
        std::vector<double> chosen(plain.size(), -1.0), portable(plain.size(), -1.0);
        MatMulKernel(a.data(), b.data(), chosen.data(), c.m, c.k, c.n);
        MatMulKernelPortable(a.data(), b.data(), portable.data(), c.m, c.k, c.n);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(std::isnan(chosen[i]), std::isnan(plain[i]))
                << c.m << "x" << c.k << "x" << c.n;
            if (std::isnan(plain[i])) continue;
            ASSERT_EQ(chosen[i], plain[i]) << c.m << "x" << c.k << "x" << c.n << " at " << i;
            ASSERT_EQ(portable[i], plain[i]) << c.m << "x" << c.k << "x" << c.n << " at " << i;
        }
    }
}

// c += a · b on blocks inside larger ones (leading dimensions beyond the
// extents): each element is c plus its products one by one in increasing k,
// and nothing outside the block changes.
TEST_F(MatMult, StridedAccumulationEqualsThePlainLoop) {
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / 16777216.0) - 0.5;
    };
    struct Case {
        std::int64_t m, k, n;
    };
    for (const Case c : {Case{1, 1, 1}, Case{7, 3, 5}, Case{50, 64, 30}, Case{130, 300, 17}}) {
        const std::int64_t lda = c.m + 3, ldb = c.k + 2, ldc = c.m + 5;
        std::vector<double> a(static_cast<std::size_t>(lda * c.k)),
            b(static_cast<std::size_t>(ldb * c.n)), c0(static_cast<std::size_t>(ldc * c.n));
        for (double& x : a) x = next();
        for (double& x : b) x = next();
        for (double& x : c0) x = next();
        std::vector<double> plain = c0, got = c0;
        for (std::int64_t j = 0; j < c.n; ++j)
            for (std::int64_t i = 0; i < c.m; ++i) {
                double s = plain[i + j * ldc];
                for (std::int64_t l = 0; l < c.k; ++l) s += a[i + l * lda] * b[l + j * ldb];
                plain[i + j * ldc] = s;
            }
        MatMulAddStrided(a.data(), lda, b.data(), ldb, got.data(), ldc, c.m, c.k, c.n);
        EXPECT_EQ(got, plain) << c.m << "x" << c.k << "x" << c.n;
    }
}

TEST_F(MatMult, ShapeFaultsGiveZeros) {
    struct Case {
        ZblIndex x, y;
        bool transposed;
        const char* text;
        ZblIndex result;
    };
    const Case cases[] = {
        {ZblIndex(2, 3, 5), ZblIndex(3, 4), false, "matmult : layer(x) <> layer(y)",
         ZblIndex(2, 4, 5)},
        {ZblIndex(2, 3), ZblIndex(4, 2), false, "matmult: cols(x) <> rows(y)", ZblIndex(2, 2)},
        {ZblIndex(5, 2), ZblIndex(4, 3), true, "tmatmult : rows(x) <> rows(y)", ZblIndex(2, 3)},
        {ZblIndex(5, 2, 1, 2), ZblIndex(5, 3), true, "tmatmult : layer(x) <> layer(y)",
         ZblIndex(2, 3, 1, 2)},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        Num x{c.x}, y{c.y};
        x.fill(1.0);
        y.fill(1.0);
        Num r = c.transposed ? tmatmult(x, y) : matmult(x, y);
        EXPECT_EQ(globalError.code, 3) << c.text;
        EXPECT_TRUE(EndsWith(ErrorText(), std::string("\n") + c.text)) << ErrorText();
        EXPECT_EQ(r.getdim(), c.result) << c.text;
        EXPECT_EQ(Elements(r), std::vector<double>(r.size(), 0.0)) << c.text;
    }
}

TEST_F(MatMult, EmptyExtents) {
    // 2 x 0 times 0 x 3: every element is an empty sum.
    Num x, y;
    x.setdim(ZblIndex(2, 0));
    y.setdim(ZblIndex(0, 3));
    Num r = matmult(x, y);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(r.getdim(), ZblIndex(2, 3));
    EXPECT_EQ(Elements(r), std::vector<double>(6, 0.0));
    // A result without elements keeps its shape and has no block.
    Num z;
    z.setdim(ZblIndex(0, 2));
    Num w = Make(ZblIndex(2, 2), {1, 2, 3, 4});
    Num e = matmult(z, w);
    EXPECT_EQ(globalError.isSet, 0);
    EXPECT_EQ(e.getdim(), ZblIndex(0, 2));
    EXPECT_FALSE(e.hasdata());
}

TEST_F(MatMult, SpecialValuesStayElementWise) {
    const double inf = std::numeric_limits<double>::infinity();
    // Row (Inf, 1) times columns (0, 1)' and (1, 1)': Inf*0 is NaN, the
    // other column is Inf; no error is recorded.
    Num x = Make(ZblIndex(1, 2), {inf, 1});
    Num y = Make(ZblIndex(2, 2), {0, 1, 1, 1});
    Num r = matmult(x, y);
    EXPECT_TRUE(std::isnan(r.getptr()[0]));
    EXPECT_EQ(r.getptr()[1], inf);
    EXPECT_EQ(globalError.isSet, 0);
}

TEST_F(MatMult, IntegerFormsWrap) {
    ZblNumber<zbllong> x(1, 2), y(2, 1);
    x.getptr()[0] = 3;
    x.getptr()[1] = INT32_MAX;
    y.getptr()[0] = 4;
    y.getptr()[1] = 2;
    // 3*4 + 2*(2^31 - 1) = 2^32 + 10, which wraps to 10.
    EXPECT_EQ(matmult(x, y).getptr()[0], 10);
    // The transposed product of the 2 x 1 column y with itself: 16 + 4.
    EXPECT_EQ(tmatmult(y, y).getptr()[0], 20);
    ZblNumber<zbllong> bad(3, 1);
    matmult(x, bad);
    EXPECT_EQ(globalError.code, 3);
}

}  // namespace
}  // namespace zbl
