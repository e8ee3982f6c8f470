// Index sort engine and row sort by key columns.
//
// Order of a key column: ascending by value, or descending; missing keys
// (NaN, the null text) come after every value in both directions and tie
// with each other. Texts compare byte by byte as signed 8-bit values, a
// proper prefix before its extensions (zblstring::operator<).
//
// The sort itself is the heap sort of Numerical Recipes (first edition,
// hpsort/indexx): not stable, and the order of tied rows is exactly the one
// that procedure yields (a tie counts as "the first goes before the second";
// between tied children the right one is taken, and the sunk row moves
// below an equal child). Every key is first encoded as a 64-bit code whose
// unsigned order is the comparator's order (equal codes: a tie), so that the
// sort compares integers in a contiguous block. Two ways give that same
// order: when no two codes of a range are equal the order is unique, and a
// radix sort (an introsort for short ranges) finds it, a check for equal
// neighbours confirming it; otherwise the heap sort runs.
//
// ZblSort<T> sorts a vector of row numbers by the keys at those rows (T =
// double or zblstring; the key vector is only read). vecsort sorts the rows
// of one rows x cols block by signed 1-based key columns; the array member
// ZblArray<T>::sortvec applies it to every layer. Errors of the keys are
// recorded in globalError (code 3) as the texts below say.
#pragma once

#include <cstdint>
#include <vector>

#include "xarray.h"
#include "xstop.h"
#include "zbltypes.h"

namespace zbl {

// One row with the code of its key.
struct SortItem {
    std::uint64_t code;
    zbllong row;
};

// Orders a[0..n-1] by code ascending, ties in the order of the heap sort
// (see above). n <= 1 changes nothing.
void SortItems(SortItem* a, std::int64_t n);
// The heap sort itself, always (for tests and for ranges with ties).
void HeapSortItems(SortItem* a, std::int64_t n);

// Code of a double key: unsigned order = numeric order (-0 equals +0),
// NaN the largest code; descending reverses the values, NaN stays largest.
std::uint64_t SortCode(double v, bool ascending) noexcept;
// Code of an integer key (integers have no missing value).
std::uint64_t SortCode(zbllong v, bool ascending) noexcept;

// Codes of text keys: code[i] for keys[rows[i]], i < n. Equal texts get
// equal codes; the null text gets the largest code in both directions.
// stop is asked between pieces of the sorts: stopped when it said stop; code
// kSortWorkRefused when the memory budget refused a work area of the sorts
// (code then incomplete either way).
inline constexpr std::int64_t kSortWorkRefused = 1;
KernelStatus TextSortCodes(const zblstring* keys, const zbllong* rows, std::int64_t n,
                           bool ascending, std::uint64_t* code, StopTest stop = {});

// The run of the sort of distinct texts (SortAsking), the longest of them
// longest bytes: a comparison of two texts reads both from the string store,
// mostly missing the cache (about kTextCompareCost comparisons of numbers),
// and compares their bytes up to the first that differs, one number's cost
// per kTextCompareBytes of them at most. Runs of kSortRun / that cost keep
// the questions as far apart in time as those of a sort of numbers.
inline constexpr std::int64_t kTextCompareCost = 32;
inline constexpr std::int64_t kTextCompareBytes = 8;
std::int64_t TextSortRun(std::int64_t longest);

template <class T>
class ZblSort {
  public:
    ZblSort() = default;
    // Sets the key vector (not owned; read only).
    void sortvec(const T* keys) { keys_ = keys; }
    // Orders index[0..n-1] (row numbers into the key vector) by their keys,
    // ascending when ascending is non-zero. n <= 1 changes nothing.
    void quicksort(zbllong* index, zbllong n, int ascending);

  private:
    const T* keys_ = nullptr;
    std::vector<SortItem> items_, scratch_;
    std::vector<std::uint64_t> codes_;
};

// Fills perm[0..rows-1] with the row order of one rows x cols block sorted
// by the nkeys signed 1-based key columns (+c ascending, -c descending,
// later keys ordering the runs that earlier keys leave tied; a double run
// never holds a NaN with anything, texts form runs by equal handles, so
// null texts form one run). A key 0 anywhere: perm is not used and every
// column is to be sorted on its own (the result is false, *each_column
// true). Key errors, code 3, result false: key number cols + 1 "More order
// columns than matrix columns"; |key| > cols (computed in 64 bits)
// "Sorting after not existing column". nkeys = 0 means the keys 1..cols.
template <class T>
bool RowOrder(const T* data, zbllong rows, zbllong cols, zbllong nkeys, const zbllong* keys,
              zbllong* perm, bool* each_column);

// New block (new T[rows*cols], the caller's) with the rows of data sorted
// as RowOrder says, or every column sorted ascending on its own for a key
// 0. After a key error the block holds missing values only.
template <class T>
T* vecsort(const T* data, zbllong rows, zbllong cols, zbllong nkeys, const zbllong* keys);

}  // namespace zbl
