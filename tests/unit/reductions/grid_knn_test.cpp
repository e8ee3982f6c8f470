// Regular grids and nearest-neighbour indices.
//
// Grids are listed in full by hand. Neighbours are checked against the
// exchange sort written out over all rows (not only the first k passes),
// on data with many ties and some NaN coordinates.
#include <random>

#include "reduce_helpers.h"

using namespace zbl;
using namespace zbl::testing_reduce;

namespace {

// Checks two array methods: grid, which lists the points of a regular grid one per row, and mknn,
// which gives the row numbers of the nearest points. Grid results are compared with tables of
// extents and values, mknn results with hand-worked orders and, on random data, with RefOrder.
// Refused calls are judged through the shared globalError record and the one-element array that
// comes back. The fixtures clear that record around each test, so a loop over several refused
// calls has to clear it itself before each one.
class Grid : public ErrorFixture {};
class Knn : public ErrorFixture {};

TEST_F(Grid, PointsListedExactly) {
    struct Case {
        std::vector<double> x, h;
        std::vector<zbllong> n;
        Ext shape;
        std::vector<double> want;
    };
    // The first coordinate varies fastest, and the points are stored column by column. Origins 0
    // and 10, steps 1 and 5 and counts 2 and 3 give 2 * 3 = 6 rows: column one runs 0, 1 three
    // times and column two holds 10, 10, 15, 15, 20, 20. A negative step counts down: 1, 0, -1.
    const Case cases[] = {
        {{0, 10},
         {1, 5},
         {2, 3},
         {6, 2, 1, 1, 1, 1, 1, 1},
         {0, 1, 0, 1, 0, 1, 10, 10, 15, 15, 20, 20}},
        {{2}, {0.5}, {3}, {3, 1, 1, 1, 1, 1, 1, 1}, {2, 2.5, 3}},
        {{4, 7}, {1, 1}, {1, 1}, {1, 2, 1, 1, 1, 1, 1, 1}, {4, 7}},
        {{1}, {-1}, {3}, {3, 1, 1, 1, 1, 1, 1, 1}, {1, 0, -1}},
    };
    for (const Case& c : cases) {
        const ZblNumber<double> g = Col<double>(c.x).grid(Col<double>(c.h), Col<zbllong>(c.n));
        EXPECT_EQ(ExtOf(g), c.shape);
        EXPECT_TRUE(SameValues(Values(g), c.want));
    }
    // Origins on two layers, steps on one: one grid per layer.
    const ZblNumber<double> x = Make<double>(Ext{1, 1, 2, 1, 1, 1, 1, 1}, {0, 100});
    const ZblNumber<double> g = x.grid(Col<double>({2}), Col<zbllong>({3}));
    EXPECT_EQ(ExtOf(g), (Ext{3, 1, 2, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(SameValues(Values(g), {0, 2, 4, 100, 102, 104}));
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Grid, Errors) {
    const ZblNumber<double> c2 = Col<double>({0, 0});
    const ZblNumber<zbllong> n2 = Col<zbllong>({2, 2});
    const ZblNumber<double> row2 = Make<double>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 0});
    const ZblNumber<zbllong> nrow2 = Make<zbllong>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {2, 2});
    struct Case {
        ZblNumber<double> x, h;
        ZblNumber<zbllong> n;
        zbllong code;
        const char* text;
    };
    // Some entries break two rules and so pin the order of the checks: a 1 x 2 origin against two
    // rows of steps reports the rows, not the columns, and a two-layer n holding a 0 reports the
    // 0, not the layers. The last two exceed 2^31 - 1 points: 65536 * 65536 is 2^32, which would
    // wrap to 0 in 32 bits, and 46341 * 46341 is 2147488281, just past the limit.
    const Case cases[] = {
        {Col<double>({0, 0, 0}), c2, n2, 3, "grid : rows(x)<>rows(h)"},
        {c2, c2, Col<zbllong>({2}), 3, "grid : rows(x)<>rows(n)"},
        {row2, c2, n2, 3, "grid : rows(x)<>rows(h)"},
        {row2, row2, nrow2, 10, "grid : expected cols(x) = 1"},
        {c2, c2, Col<zbllong>({2, 0}), 10, "grid : n has to be positive"},
        {c2, c2, Make<zbllong>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {2, 2, 0, 2}), 10,
         "grid : n has to be positive"},
        {c2, c2, Make<zbllong>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 2}), 10,
         "grid : expected layer(n) = 1"},
        {Make<double>(Ext{2, 1, 2, 1, 1, 1, 1, 1}, {0, 0, 0, 0}),
         Make<double>(Ext{2, 1, 3, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}), n2, 3,
         "grid : layer(x)<>layer(h)"},
        {c2, c2, Col<zbllong>({65536, 65536}), 10, "grid : grid to large"},
        {c2, c2, Col<zbllong>({46341, 46341}), 10, "grid : grid to large"},
    };
    for (const Case& c : cases) {
        globalError.Clear();
        const ZblNumber<double> g = c.x.grid(c.h, c.n);
        EXPECT_EQ(globalError.code, c.code) << c.text;
        EXPECT_TRUE(TextHas(c.text)) << c.text;
        EXPECT_EQ(g.size(), 1);
    }
}

// ---- nearest neighbours ---------------------------------------------------------

// The exchange sort over all positions, on the distances as the Part sums
// them (column by column).
std::vector<zbllong> RefOrder(const std::vector<double>& d) {
    const zbllong n = static_cast<zbllong>(d.size());
    std::vector<zbllong> ord(n);
    for (zbllong j = 0; j < n; ++j) ord[j] = j;
    // Pass a touches position a and later ones only, so the first k entries are final after k
    // passes. The strict comparison is false for equal values and for NaN, so neither causes an
    // exchange. The sort is not stable, so a stable library sort could not replace it: distances
    // 1, 1, 0 give rows 3, 2, 1.
    for (zbllong a = 0; a + 1 < n; ++a)
        for (zbllong b = a + 1; b < n; ++b)
            if (d[ord[a]] > d[ord[b]]) std::swap(ord[a], ord[b]);
    return ord;
}

TEST_F(Knn, CasesWorkedByHand) {
    ZblNumber<double> x = Col<double>({0, 1, 3});
    // The result has one row per query point and one column per rank, with rows counted from 1.
    // Read column by column, the nearest rows are 1, 2, 3 and the second nearest 2, 1, 2.
    EXPECT_TRUE(SameValues(Values(x.mknn(2, x)), {1, 2, 3, 2, 1, 2}));
    EXPECT_TRUE(SameValues(Values(Col<double>({1, -1, 0}).mknn(3, Col<double>({0}))), {3, 2, 1}));
    // Distances 2, 1, 2, 1 give 2, 4, 3, 1.
    x = Make<double>(Ext{4, 2, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0, 1, 1});
    const ZblNumber<double> origin = Make<double>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 0});
    EXPECT_TRUE(SameValues(Values(x.mknn(4, origin)), {2, 4, 3, 1}));
    // Distances 3, NaN, 1 give 3, 2, 1; 5, NaN, 3, NaN, 1 give 5, 2, 3, 4, 1.
    x = Col<double>({std::sqrt(3.0), kNaN, 1});
    EXPECT_TRUE(SameValues(Values(x.mknn(3, Col<double>({0}))), {3, 2, 1}));
    x = Col<double>({std::sqrt(5.0), kNaN, std::sqrt(3.0), kNaN, 1});
    EXPECT_TRUE(SameValues(Values(x.mknn(5, Col<double>({0}))), {5, 2, 3, 4, 1}));
    // Two identical rows at distance 0: the first comes first.
    EXPECT_TRUE(SameValues(Values(Col<double>({2, 2, 9}).mknn(1, Col<double>({2}))), {1}));
    EXPECT_FALSE(globalError.isSet);
}

// Random small-integer coordinates (many equal distances), some NaN, two
// layers, every k: the first k positions of the full exchange sort.
TEST_F(Knn, EqualsFullExchangeSort) {
    std::mt19937 gen(31);
    for (int trial = 0; trial < 60; ++trial) {
        const zbllong n = 1 + static_cast<zbllong>(gen() % 40),
                      m = 1 + static_cast<zbllong>(gen() % 6);
        const zbllong p = 1 + static_cast<zbllong>(gen() % 3), L = 2;
        std::vector<double> xv(n * p * L), ev(m * p * L);
        // Coordinates 0 to 3 in at most three columns give squared distances that are small whole
        // numbers, exact in a double, so ties are true ties. One NaN coordinate makes the whole
        // distance of its row NaN.
        for (double& v : xv) v = gen() % 13 == 0 ? kNaN : static_cast<double>(gen() % 4);
        for (double& v : ev) v = static_cast<double>(gen() % 4);
        const ZblNumber<double> x = Make<double>(Ext{n, p, L, 1, 1, 1, 1, 1}, xv);
        const ZblNumber<double> e = Make<double>(Ext{m, p, L, 1, 1, 1, 1, 1}, ev);
        for (zbllong k = 1; k <= n; ++k) {
            const ZblNumber<zbllong> r = x.mknn(k, e);
            ASSERT_FALSE(globalError.isSet);
            ASSERT_EQ(ExtOf(r), (Ext{m, k, L, 1, 1, 1, 1, 1}));
            for (zbllong l = 0; l < L; ++l)
                for (zbllong i = 0; i < m; ++i) {
                    std::vector<double> d(n, 0.0);
                    for (zbllong c = 0; c < p; ++c)
                        for (zbllong j = 0; j < n; ++j) {
                            const double t = xv[l * n * p + c * n + j] - ev[l * m * p + c * m + i];
                            d[j] += t * t;
                        }
                    const std::vector<zbllong> ord = RefOrder(d);
                    // The result has m rows and k columns per layer, hence the stride m * k. It
                    // counts rows from 1, while ord counts from 0.
                    for (zbllong c = 0; c < k; ++c)
                        ASSERT_EQ(r[l * m * k + c * m + i], ord[c] + 1)
                            << "trial " << trial << " k " << k;
                }
        }
    }
}

TEST_F(Knn, RefusesKOutOfRangeAndOtherShapes) {
    const ZblNumber<double> x = Col<double>({0, 1, 3});
    // Three rows allow k from 1 to 3, so 4 is the first value too large.
    for (zbllong k : {0, -1, 4, std::numeric_limits<zbllong>::min()}) {
        globalError.Clear();
        EXPECT_EQ(x.mknn(k, x).size(), 1);
        EXPECT_EQ(globalError.code, 10);
        EXPECT_TRUE(TextHas("mknn : k out of range"));
    }
    globalError.Clear();
    (void)x.mknn(1, Make<double>(Ext{1, 2, 1, 1, 1, 1, 1, 1}, {0, 0}));
    EXPECT_EQ(globalError.code, 3);
    EXPECT_TRUE(TextHas("mknn : dim(x) <> dim (xest)"));
    // Another number of rows is fine.
    globalError.Clear();
    // 2.9 lies nearest to 3 in row 3, and 0.2 nearest to 0 in row 1.
    EXPECT_TRUE(SameValues(Values(x.mknn(1, Col<double>({2.9, 0.2}))), {3, 1}));
    EXPECT_FALSE(globalError.isSet);
}

}  // namespace
