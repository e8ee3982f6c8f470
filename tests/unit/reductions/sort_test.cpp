// Index sort engine and row sort by key columns.
//
// The reference is the heap sort written out literally (1-based, with the
// ascending and descending comparators that answer +1 / 0 / -1 on the keys
// themselves, missing keys last in both directions), and the row sort
// written as runs refined key by key over that heap sort. Key order is also
// checked against std::stable_sort, which knows nothing of the heap sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../common/error_record_test.h"
#include "xsort.h"
#include "xstop.h"
#include "zblerror.h"

using namespace zbl;

namespace {

// A quiet NaN is the missing key for double columns. It compares unequal even to itself, so the
// helpers below test it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class Sort : public zbl_test::ErrorRecordTest {};

// ---- reference ------------------------------------------------------------

int RefCmp(double ka, double kb, bool asc) {
    // Returns +1 when ka belongs before kb, -1 when it belongs after and 0 on a tie. Missing keys
    // are settled before asc is looked at, which keeps them last in both directions. For ka = 1,
    // kb = 3 the answer is 1 ascending and -1 descending; -0 and +0 tie.
    const bool ma = std::isnan(ka), mb = std::isnan(kb);
    if (ma && mb) return 0;
    if (ma) return -1;
    if (mb) return 1;
    if (ka == kb) return 0;
    if (asc) return ka < kb ? 1 : -1;
    return ka > kb ? 1 : -1;
}

// Reorders idx in place so that keys[idx[0]], keys[idx[1]], ... follow the direction; keys itself
// is not moved. The heap keeps at its root the index that belongs last. The result for tied keys
// depends on the order idx comes in with and on the exact comparisons below, so a rewrite that
// sorts just as well may still give another reference.
void RefHeapSort(std::vector<zbllong>& idx, const std::vector<double>& keys, bool asc) {
    const long n = static_cast<long>(idx.size());
    // One element must leave here: the extraction step would lower ir from 1 to 0, miss the ir ==
    // 1 exit and go on to read a[0].
    if (n < 2) return;
    auto cmp = [&](zbllong u, zbllong v) { return RefCmp(keys[u], keys[v], asc); };
    zbllong* a = idx.data() - 1;
    long l = n / 2 + 1, ir = n;
    for (;;) {
        zbllong t;
        // While l > 1 the heap is still being built, from the last parent down to the root. After
        // that each round moves the root to the end of the shrinking heap and sinks the element
        // displaced from there.
        if (l > 1) {
            l = l - 1;
            t = a[l];
        } else {
            t = a[ir];
            a[ir] = a[1];
            ir = ir - 1;
            if (ir == 1) {
                a[1] = t;
                return;
            }
        }
        long i = l, j = 2 * l;
        while (j <= ir) {
            // Takes the child that belongs later; on a tie the right one, since 0 also passes the
            // test. The check j < ir must come first, or a[j + 1] could lie beyond the heap.
            if (j < ir && cmp(a[j], a[j + 1]) != -1) j = j + 1;
            // A tie also sinks t, so equal keys are reordered. With three equal keys the indices
            // go 0 1 2, then 2 1 0 once the heap is built, then 1 0 2 and finally 0 1 2.
            if (cmp(t, a[j]) != -1) {
                a[i] = a[j];
                i = j;
                j = 2 * j;
            } else {
                break;
            }
        }
        a[i] = t;
    }
}

// Rows x cols column-major; keys signed 1-based, none 0.
std::vector<zbllong> RefRowOrder(const std::vector<double>& m, zbllong rows,
                                 const std::vector<zbllong>& keys) {
    // p[i] is the source row that ends up in row i. Each key reorders p only inside runs of rows
    // that all earlier keys left tied.
    std::vector<zbllong> p(rows);
    for (zbllong r = 0; r < rows; ++r) p[r] = r;
    // Runs are half-open ranges [lo, hi) of positions in p; before the first key all rows form one
    // run.
    std::vector<std::pair<zbllong, zbllong>> runs{{0, rows}};
    for (zbllong k : keys) {
        // The sign of a key gives the direction and its size the 1-based column: -2 sorts column
        // index 1 descending. A key of 0 would give column -1, hence the precondition above.
        const zbllong c = std::abs(k) - 1;
        std::vector<double> col(m.begin() + c * rows, m.begin() + (c + 1) * rows);
        std::vector<std::pair<zbllong, zbllong>> next;
        for (auto [lo, hi] : runs) {
            // The part keeps the row order left by the previous key, and that order influences how
            // the heap sort places new ties.
            std::vector<zbllong> part(p.begin() + lo, p.begin() + hi);
            RefHeapSort(part, col, k > 0);
            std::copy(part.begin(), part.end(), p.begin() + lo);
            zbllong s = lo;
            for (zbllong i = lo + 1; i <= hi; ++i) {
                // i == hi closes the last run without reading p[hi]. Because NaN == NaN is false,
                // every missing key ends a run of its own, so later keys do not reorder rows whose
                // current key is missing.
                if (i == hi || !(col[p[i - 1]] == col[p[i]])) {
                    // A run of one row is already in place. When no runs are left, the remaining
                    // keys change nothing.
                    if (i - s >= 2) next.emplace_back(s, i);
                    s = i;
                }
            }
        }
        runs = next;
    }
    return p;
}

std::vector<zbllong> Iota(zbllong n) {
    std::vector<zbllong> v(n);
    for (zbllong i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Gives the engine's order for the keys, starting from 0..n-1 just as the reference does; with
// another starting order the two could differ on ties.
std::vector<zbllong> EngineOrder(const std::vector<double>& keys, bool asc) {
    std::vector<zbllong> idx = Iota(static_cast<zbllong>(keys.size()));
    ZblSort<double> s;
    s.sortvec(keys.data());
    s.quicksort(idx.data(), static_cast<zbllong>(idx.size()), asc ? 1 : 0);
    return idx;
}

// v is column-major within a layer, with the layers one after another.
ZblArray<double> Matrix(zbllong rows, zbllong cols, const std::vector<double>& v,
                        zbllong layers = 1) {
    ZblArray<double> a(rows, cols, layers);
    for (std::size_t i = 0; i < v.size(); ++i) a[static_cast<zbllong>(i)] = v[i];
    return a;
}

// Makes one column of keys per layer: {1, -1} with layers = 2 becomes a 1 x 1 x 2 array, one key
// for each layer.
ZblArray<zbllong> Keys(const std::vector<zbllong>& k, zbllong layers = 1) {
    ZblArray<zbllong> a(static_cast<zbllong>(k.size()) / layers, 1, layers);
    for (std::size_t i = 0; i < k.size(); ++i) a[static_cast<zbllong>(i)] = k[i];
    return a;
}

std::vector<double> Values(const ZblArray<double>& a) {
    return std::vector<double>(a.getptr(), a.getptr() + a.size());
}

// Treats NaNs as equal whatever their bits, and -0 as equal to +0. Where the bits matter, the
// tests use memcmp instead.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

// ---- index sort -------------------------------------------------------------

TEST_F(Sort, IndexOrderCasesWorkedByHand) {
    // order lists positions in keys, not ranks: for {3, NaN, 1, 2} ascending it starts with 2
    // because the smallest key is at position 2.
    struct Case {
        std::vector<double> keys;
        bool asc;
        std::vector<zbllong> order;
    };
    // The all-equal cases pin the tie order: four equal keys give 1, 3, 0, 2, whereas a stable
    // sort would give 0, 1, 2, 3.
    const Case cases[] = {
        {{3, kNaN, 1, 2}, true, {2, 3, 0, 1}},
        {{kNaN, kNaN, 1}, true, {2, 0, 1}},
        {{5, 5, 5, 5}, true, {1, 3, 0, 2}},
        {{5, 5, 5}, true, {0, 1, 2}},
        {{2, 1, 2, 1}, true, {1, 3, 0, 2}},
        {{1, 3, 2}, false, {1, 2, 0}},
        // Missing keys after all values in the descending direction too.
        {{kNaN, 1, 3}, false, {2, 1, 0}},
        {{-0.0, 0.0, -kInf, kInf}, true, {2, 0, 1, 3}},
        {{7}, true, {0}},
        {{}, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineOrder(c.keys, c.asc), c.order);
}

// Random keys with many ties and NaNs, and distinct keys (the introsort
// route), in both directions: the engine's order equals the literal heap
// sort's, tie order included, and its keys follow std::stable_sort's.
TEST_F(Sort, IndexOrderEqualsLiteralHeapSort) {
    std::mt19937 gen(12345);
    for (int trial = 0; trial < 300; ++trial) {
        const zbllong n = static_cast<zbllong>(gen() % 200);
        // Every third trial draws from a million values, so ties are rare; the others use 1 to 8
        // values, where 0 becomes NaN. Lengths run from 0 to 199 and include the empty sort.
        const int distinct = trial % 3 == 0 ? 1000000 : 1 + static_cast<int>(gen() % 8);
        std::vector<double> keys(n);
        for (double& k : keys) {
            const int v = static_cast<int>(gen() % distinct);
            // Halves of small integers are exact in a double, so equal draws give exactly equal
            // keys.
            k = (distinct < 100 && v == 0) ? kNaN : v * 0.5 - 3;
        }
        for (bool asc : {true, false}) {
            std::vector<zbllong> ref = Iota(n);
            RefHeapSort(ref, keys, asc);
            const std::vector<zbllong> got = EngineOrder(keys, asc);
            ASSERT_EQ(got, ref) << "trial " << trial;

            std::vector<zbllong> stable = Iota(n);
            std::stable_sort(stable.begin(), stable.end(), [&](zbllong a, zbllong b) {
                // Only +1 counts as less, which leaves ties and pairs of NaNs equivalent, as
                // std::stable_sort requires of its comparator.
                return RefCmp(keys[a], keys[b], asc) == 1;
            });
            for (zbllong i = 0; i < n; ++i) {
                // Keys are compared rather than indices, because the two sorts may order tied
                // indices differently.
                const double a = keys[got[i]], b = keys[stable[i]];
                ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
            }
        }
    }
}

TEST_F(Sort, TextKeysInSignedByteOrderMissingLast) {
    const zblstring keys[] = {zblstring("b"),  zblstring("B"),        zblstring("a"),
                              zblstring("ab"), zblstring("\xc3\xa9"), zblstring(),
                              zblstring("b")};
    std::vector<zbllong> idx = Iota(7);
    ZblSort<zblstring> s;
    s.sortvec(keys);
    s.quicksort(idx.data(), 7, 1);
    // Byte 0xC3 is negative as a signed byte: before every 7-bit text.
    const std::vector<zbllong> asc{4, 1, 2, 3, 0, 6, 5};
    // The two "b" tie; the heap sort puts them as the reference does.
    std::vector<double> rank{4, 2, 3, 3.5, 1, kNaN, 4};
    // The heap sort reference takes doubles, so rank replaces each text by a number of the same
    // order: "B" 2, "a" 3, "ab" 3.5, both "b" 4, and NaN for the missing text.
    std::vector<zbllong> ref = Iota(7);
    RefHeapSort(ref, rank, true);
    EXPECT_EQ(idx, ref);
    // Checks the order against lists written by hand as well, so a mistake in rank cannot pass
    // unnoticed. Either order of the two "b", positions 0 and 6, is accepted here; the comparison
    // with ref fixes which one it is.
    EXPECT_TRUE((idx == asc || idx == std::vector<zbllong>{4, 1, 2, 3, 6, 0, 5}));
    // The sort works in place, so the indices are reset before the descending run.
    idx = Iota(7);
    s.quicksort(idx.data(), 7, 0);
    ref = Iota(7);
    RefHeapSort(ref, rank, false);
    EXPECT_EQ(idx, ref);
    EXPECT_EQ(idx.back(), 5);
    EXPECT_FALSE(globalError.isSet);
}

// ---- row sort ----------------------------------------------------------------

TEST_F(Sort, RowSortCasesWorkedByHand) {
    struct Case {
        zbllong rows, cols;
        std::vector<double> x;
        std::vector<zbllong> keys;
        std::vector<double> want;
    };
    // In the third case the rows are (1,5), (2,7), (1,9). Key 1 ties the first and last, and key
    // -2 puts 9 before 5, giving columns 1 1 2 and 9 5 7. A key of 0 sorts each column on its own,
    // breaking up the rows. In the sixth case the two rows with a missing first key keep 5 before
    // 1, although key 2 is ascending.
    const Case cases[] = {
        {3, 2, {3, 1, 2, 10, 20, 30}, {1}, {1, 2, 3, 20, 30, 10}},
        {3, 2, {3, 1, 2, 10, 20, 30}, {-1}, {3, 2, 1, 10, 30, 20}},
        {3, 2, {1, 2, 1, 5, 7, 9}, {1, -2}, {1, 1, 2, 9, 5, 7}},
        {3, 2, {3, 1, 2, 1, 2, 0}, {0}, {1, 2, 3, 0, 1, 2}},
        {3, 2, {3, 1, 2, 1, 2, 0}, {2, 0}, {1, 2, 3, 0, 1, 2}},
        {4, 2, {kNaN, 1, kNaN, 0, 5, 6, 1, 7}, {1, 2}, {0, 1, kNaN, kNaN, 7, 6, 5, 1}},
        // Descending: missing keys still last.
        {3, 1, {kNaN, 1, 2}, {-1}, {2, 1, kNaN}},
        {2, 2, {2, 1, 0, 9}, {1}, {1, 2, 9, 0}},
    };
    for (const Case& c : cases) {
        const ZblArray<double> r = Matrix(c.rows, c.cols, c.x).sortvec(Keys(c.keys));
        EXPECT_TRUE(SameValues(Values(r), c.want));
    }
    EXPECT_FALSE(globalError.isSet);
}

// Several signed key columns over tied and missing values: the rows equal
// the run-by-run reference exactly; without NaN the key columns also equal
// those of std::stable_sort with a lexicographic comparator.
TEST_F(Sort, RowSortEqualsReferenceAndStableKeyOrder) {
    std::mt19937 gen(777);
    for (int trial = 0; trial < 200; ++trial) {
        const zbllong rows = 1 + static_cast<zbllong>(gen() % 120), cols = 3;
        const bool withNaN = trial % 2 == 0;
        std::vector<double> x(rows * cols);
        for (double& v : x) {
            const int u = static_cast<int>(gen() % 5);
            v = (withNaN && u == 0) ? kNaN : u;
        }
        std::vector<zbllong> keys;
        // One to three keys, never more than the three columns, since a longer list is an error. A
        // column may occur twice, and 0 is left out because the reference cannot take it.
        const int nk = 1 + static_cast<int>(gen() % 3);
        for (int i = 0; i < nk; ++i) {
            const zbllong c = 1 + static_cast<zbllong>(gen() % cols);
            keys.push_back(gen() % 2 ? c : -c);
        }
        const ZblArray<double> r = Matrix(rows, cols, x).sortvec(Keys(keys));
        ASSERT_FALSE(globalError.isSet);
        const std::vector<zbllong> p = RefRowOrder(x, rows, keys);
        std::vector<double> want(x.size());
        for (zbllong c = 0; c < cols; ++c)
            for (zbllong i = 0; i < rows; ++i) want[c * rows + i] = x[c * rows + p[i]];
        ASSERT_TRUE(SameValues(Values(r), want)) << "trial " << trial;

        // With NaN the comparator below would treat a missing value as equivalent to every number,
        // which is not a valid ordering for std::stable_sort.
        if (withNaN) continue;
        std::vector<zbllong> s = Iota(rows);
        std::stable_sort(s.begin(), s.end(), [&](zbllong a, zbllong b) {
            for (zbllong k : keys) {
                const zbllong c = std::abs(k) - 1;
                const double va = x[c * rows + a], vb = x[c * rows + b];
                if (va != vb) return k > 0 ? va < vb : va > vb;
            }
            return false;
        });
        // Only key columns are compared: rows tied on every key may come in a different order,
        // which shows in the other columns.
        for (zbllong k : keys) {
            const zbllong c = std::abs(k) - 1;
            for (zbllong i = 0; i < rows; ++i) ASSERT_EQ(r[c * rows + i], x[c * rows + s[i]]);
        }
    }
}

// Long columns (past the length from which a column of numbers is sorted by
// itself): the values, bit for bit, of the reference heap sort, with many
// ties, -0 beside +0, NaNs of one or of two bit patterns, both directions
// and each column on its own (key 0).
TEST_F(Sort, LongColumnsGiveTheHeapSortsValuesBitForBit) {
    std::uint64_t otherNaNBits = 0x7ff8000000000123u;
    double otherNaN;
    // Copying the bytes keeps the exact bit pattern, so the two NaNs can be told apart by memcmp.
    std::memcpy(&otherNaN, &otherNaNBits, sizeof otherNaN);
    struct Case {
        const char* what;
        int distinct;  // values drawn from this many
        bool zeros, mixedZeros, nan, mixedNaN;
    };
    const Case cases[] = {
        {"distinct", 1 << 30, false, false, false, false},
        {"ties", 50, false, false, false, false},
        {"one zero sign, one NaN", 50, true, false, true, false},
        {"-0 and +0", 50, true, true, false, false},
        {"two NaN patterns", 1 << 30, false, false, true, true},
    };
    std::mt19937 gen(36);
    const zbllong rows = 5001;
    for (const Case& c : cases) {
        std::vector<double> x(rows * 2);
        for (double& v : x) {
            // One draw decides everything: its remainder gives the value, multiples of 97 become
            // zeros and multiples of 89 NaNs. In the mixed cases an odd draw takes -0 or the
            // second NaN pattern. The NaN line comes last and wins when both apply.
            const std::uint32_t u = gen();
            v = static_cast<double>(static_cast<int>(u % c.distinct) - c.distinct / 2) / 7.0;
            if (u % 97 == 0 && c.zeros) v = c.mixedZeros && u % 2 ? -0.0 : 0.0;
            if (u % 89 == 0 && c.nan) v = c.mixedNaN && u % 2 ? otherNaN : kNaN;
        }
        for (const std::vector<zbllong>& keys :
             {std::vector<zbllong>{1}, std::vector<zbllong>{-1}, std::vector<zbllong>{0}}) {
            // Key 0 is given both columns, to show that each is sorted independently; the
            // reference below therefore sorts column by column, ascending for key 0.
            const zbllong cols = keys[0] == 0 ? 2 : 1;
            const std::vector<double> in(x.begin(), x.begin() + rows * cols);
            const ZblArray<double> r = Matrix(rows, cols, in).sortvec(Keys(keys));
            ASSERT_FALSE(globalError.isSet);
            std::vector<double> want(rows * cols);
            for (zbllong col = 0; col < cols; ++col) {
                const std::vector<double> v(x.begin() + col * rows, x.begin() + (col + 1) * rows);
                std::vector<zbllong> p = Iota(rows);
                RefHeapSort(p, v, keys[0] >= 0);
                for (zbllong i = 0; i < rows; ++i) want[col * rows + i] = v[p[i]];
            }
            // SameValues would accept -0 in place of +0 and one NaN for another, so only a byte
            // comparison shows that tied zeros and NaNs land where the heap sort puts them.
            EXPECT_EQ(std::memcmp(r.getptr(), want.data(), want.size() * sizeof(double)), 0)
                << c.what << ", key " << keys[0];
        }
    }
}

TEST_F(Sort, LayersTakeTheirKeyLayerInTurn) {
    // Three layers of 2 x 2; key layers (1) and (-1): layers 0 and 2 ascending.
    const ZblArray<double> x = Matrix(2, 2, {2, 1, 20, 10, 1, 2, 10, 20, 2, 1, 20, 10}, 3);
    // The key layer is the layer number modulo 2. Layer 1 holds rows (1,10) and (2,20) and takes
    // key -1, so its rows swap.
    const ZblArray<double> r = x.sortvec(Keys({1, -1}, 2));
    EXPECT_TRUE(SameValues(Values(r), {1, 2, 10, 20, 2, 1, 20, 10, 1, 2, 10, 20}));
    EXPECT_EQ(r.dimension(2), 3);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Sort, TextRowsSortByBytes) {
    ZblArray<zblstring> x(3, 2);
    const char* v[] = {"b", "B", "a", "1", "2", "3"};
    for (zbllong i = 0; i < 6; ++i) x[i] = zblstring(v[i]);
    const ZblArray<zblstring> r = x.sortvec(Keys({1}));
    // Upper case sorts before lower case by byte value, and the second column moves along with its
    // row: "B" brings "2", "a" brings "3".
    const char* want[] = {"B", "a", "b", "2", "3", "1"};
    for (zbllong i = 0; i < 6; ++i) EXPECT_STREQ(r[i].tocstr(), want[i]);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Sort, KeyErrors) {
    struct Case {
        std::vector<zbllong> keys;
        zbllong keycols;
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 1}, 1, "More order columns than matrix columns"},
        {{3}, 1, "Sorting after not existing column"},
        {{-3}, 1, "Sorting after not existing column"},
        // What a NaN key becomes: refused, never used as a column.
        {{std::numeric_limits<zbllong>::min()}, 1, "Sorting after not existing column"},
        {{1, 2}, 2, "Direction matrix should have only one column"},
    };
    const ZblArray<double> x = Matrix(2, 2, {2, 1, 3, 4});
    for (const Case& c : cases) {
        // The error record outlasts a call, so without this a case could pass on the error of the
        // one before it.
        globalError.Clear();
        ZblArray<zbllong> k(static_cast<zbllong>(c.keys.size()) / c.keycols, c.keycols);
        for (std::size_t i = 0; i < c.keys.size(); ++i) k[static_cast<zbllong>(i)] = c.keys[i];
        (void)x.sortvec(k);
        EXPECT_EQ(globalError.code, 3);
        EXPECT_TRUE(TextHas(c.text)) << c.text;
    }
}

TEST_F(Sort, VecsortBlockAndMissingValuesAfterAnError) {
    const double data[] = {3, 1, 2, 10, 20, 30};
    const zbllong key = -2;
    // vecsort returns a block that the caller must free with delete[]. Key -2 orders the rows by
    // 30, 20, 10, which brings the first column to 2, 1, 3.
    double* r = vecsort(data, 3, 2, 1, &key);
    EXPECT_TRUE(SameValues(std::vector<double>(r, r + 6), {2, 1, 3, 30, 20, 10}));
    delete[] r;
    const zbllong bad = 5;
    r = vecsort(data, 3, 2, 1, &bad);
    // After a key error there is still a block of full size, filled with NaN, and it has to be
    // freed too.
    EXPECT_TRUE(std::all_of(r, r + 6, [](double v) { return std::isnan(v); }));
    delete[] r;
    EXPECT_TRUE(TextHas("Sorting after not existing column"));
}

// A raised interrupt flag stops a long sort: error 4000, no block (no copy
// of the input is made), the flag taken; both routes (distinct keys and
// ties) ask it.
TEST_F(Sort, InterruptStopsALongSort) {
    const zbllong n = 100000;
    for (bool ties : {false, true}) {
        ZblArray<double> x(n, 1);
        // Without ties the values fall from 100000 to 1. With ties the integer division makes
        // pairs such as 49999, 49999.
        for (zbllong i = 0; i < n; ++i) x[i] = ties ? (n - i) / 2 : n - i;
        interruptFlag = 1;
        const ZblArray<double> r = x.sortvec(Keys({1}));
        EXPECT_EQ(globalError.code, 4000) << ties;
        EXPECT_EQ(interruptFlag.load(), 0);
        EXPECT_FALSE(r.hasdata());
        globalError.Clear();
        // Sorting the same array again succeeds only because the first call reset the flag; it
        // also shows that the stopped sort left x usable.
        const ZblArray<double> sorted = x.sortvec(Keys({1}));
        EXPECT_FALSE(globalError.isSet);
        EXPECT_TRUE(std::is_sorted(sorted.getptr(), sorted.getptr() + n)) << ties;
    }
}

}  // namespace
