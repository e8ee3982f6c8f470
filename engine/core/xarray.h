// The n-dimensional array class template.
//
// ZblArray<T> holds a shape (ZblIndex: eight extents, dimension 0 fastest)
// and an owned block of elements in column-major order. It is instantiated
// for double, zbllong (the engine's int and long alike), zblstring and
// zblmask. The numeric, text, mask and time arrays derive from it.
//
// Blocks:
// - A block holds as many elements as the shape it was made for counts (a
//   kept block of numbers may hold a few more). It is allocated as an array
//   of T (new T[n]) and released with delete[]: for texts every element gives
//   up its reference, last element first. Blocks handed over with setptr()
//   must be allocated the same way.
// - That the block holds the shape's count is asserted (zblassert.h) where
//   blocks are copied or handed over, where whole-block loops start and where
//   the shape changes without a new block: a shape larger than its block
//   would read and write beyond it silently. Element access does not check it.
// - Fresh blocks are value-initialised: 0.0 and 0 for numbers, the null text,
//   the zero mask. No operation hands out uninitialised elements.
// - An array may have no block (the default array, a failed construction, an
//   empty shape). Such an array is never dereferenced: element access fails
//   like an access out of range, and the frames treat it as empty.
// - A block that cannot be made (a shape too large, or a block the memory
//   budget refuses) leaves the array EMPTY: extent 0 in dimension 0, no
//   block, the error recorded. A loop over its shape then does nothing, so no
//   caller can write through or read from a block it was refused; callers
//   that count from elsewhere test hasdata().
//
// Failures are recorded in globalError (the first error wins); no member
// throws. Element counts are computed in 64 bits and refused beyond the
// engine's 32-bit limit before anything is allocated.
//
// Element-wise frames (tfunctt, ifunctt, tfunct, tfunc) take the kernel
// either as a plain function pointer or as any callable. Pass a lambda or a
// function object in hot code: the frame is then instantiated for the kernel
// and the loops inline and vectorise, e.g.
//     x.tfunctt(y, [](double a, double b) { return a + b; })
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "arraycookie.h"
#include "membudget.h"
#include "xindex.h"
#include "xinterrupt.h"
#include "xnan.h"
#include "xpiecewise.h"
#include "xselect.h"
#include "xstring.h"
#include "zblassert.h"
#include "zblerror.h"
#include "zblmask.h"
#include "zbltypes.h"

namespace zbl {

// Non-template helpers of the array library (xarray.cpp).
namespace xarray_detail {
// Records error 10 "Access refused".
void RecordAccessRefused();
// Checks a shape before a block is made for it: a count of 0 or less records
// error 1, a negative extent or a count beyond the 32-bit limit records
// error 2 ("<op> : dimension too big"). Returns true when a block may be made.
bool CheckBlockShapeGeneral(const ZblIndex& shape, const char* op);
inline bool CheckBlockShape(const ZblIndex& shape, const char* op) {
    // A single element always passes; it is by far the most frequent shape.
    return shape.isscalar() || CheckBlockShapeGeneral(shape, op);
}
// True when every extent is at least 1 and the count fits the engine's limit.
bool ShapeUsableGeneral(const ZblIndex& shape);
inline bool ShapeUsable(const ZblIndex& shape) {
    return shape.isscalar() || ShapeUsableGeneral(shape);
}
}  // namespace xarray_detail

// The missing value of an element type: NaN for doubles, -1 for integers,
// white (-1) for masks, the null text for texts. Used where an operation
// cannot produce a value for a cell.
template <class T>
inline void SetMissing(T& e) {
    if constexpr (std::is_same_v<T, zblstring>) {
        e = zblstring();
    } else {
        SetNaN(&e);
    }
}

// Copies one element. A null text is copied as the null text without
// touching the string store (the store refuses to add a reference to it).
template <class T>
inline void CopyElem(T& dst, const T& src) {
    if constexpr (std::is_same_v<T, zblstring>) {
        if (src.zblisnull()) {
            dst = zblstring();
            return;
        }
    }
    dst = src;
}

template <class T>
class ZblArray {
    template <class>
    friend class ZblArray;

  public:
    using value_type = T;

    // ---- construction, copying, destruction -------------------------------

    // Shape all ones (count 1), no block.
    ZblArray() noexcept : dim_(), data_(nullptr) {}
    // Takes the extents of the shape and makes a block of fresh elements. An
    // empty shape records error 1, a too large one error 2, a block beyond
    // the memory budget error 1; the array is then left empty (no block).
    explicit ZblArray(const ZblIndex& shape) : dim_(), data_(nullptr) {
        dim_ = shape;
        construct(this);
    }
    // The same from eight extents; omitted extents are 1.
    explicit ZblArray(zbllong e0, zbllong e1 = 1, zbllong e2 = 1, zbllong e3 = 1, zbllong e4 = 1,
                      zbllong e5 = 1, zbllong e6 = 1, zbllong e7 = 1)
        : dim_(), data_(nullptr) {
        dim_ = ZblIndex(e0, e1, e2, e3, e4, e5, e6, e7);
        construct(this);
    }
    // Deep copy; a source without a block gives a copy without a block. A
    // copy the memory budget refuses is left empty (error 1).
    ZblArray(const ZblArray& src) : dim_(), data_(nullptr) {
        ZBL_ASSERT(src.BlockHoldsShape());
        dim_ = src.dim_;
        if (src.data_ != nullptr) {
            data_ = CopyBlock(src.data_, src.dim_.total64());
            if (data_ == nullptr) dim_ = Empty();
        }
    }
    // Takes the source's shape and block; the source becomes the default array.
    // The new array takes the pair of shape and block unchanged (it was
    // checked where it was made), so making one from a temporary costs no
    // check; an assignment, which releases a block, checks its source.
    ZblArray(ZblArray&& src) noexcept : dim_(src.dim_), data_(src.data_) {
        src.data_ = nullptr;
        src.dim_ = ZblIndex();
    }
    ~ZblArray() { Release(); }

    // Gives target (usually this array) a new block of fresh elements for
    // this array's count, releasing the target's old block. Failures as for
    // the shape constructor: the target is then left empty.
    void construct(ZblArray* target) const {
        T* block = nullptr;
        if (xarray_detail::CheckBlockShape(dim_, "ZblArray")) block = NewBlock(dim_.total64());
        target->Release();
        target->data_ = block;
        if (block == nullptr && dim_.total64() > 0) target->dim_ = Empty();
    }

    // ---- assignment --------------------------------------------------------

    // Whole-array deep copy; nothing happens on self-assignment. A copy the
    // memory budget refuses leaves this array empty (error 1).
    ZblArray& assignment(const ZblArray& src) {
        if (this == &src) return *this;
        ZBL_ASSERT(src.BlockHoldsShape());
        T* block = src.data_ != nullptr ? CopyBlock(src.data_, src.dim_.total64()) : nullptr;
        Release();
        dim_ = block == nullptr && src.data_ != nullptr ? Empty() : src.dim_;
        data_ = block;
        return *this;
    }
    ZblArray& operator=(const ZblArray& src) {
        if (this == &src) return *this;
        return assignment(src);
    }
    ZblArray& operator=(ZblArray&& src) noexcept {
        if (this != &src) {
            ZBL_ASSERT(src.BlockHoldsShape());
            Release();
            dim_ = src.dim_;
            data_ = src.data_;
            src.data_ = nullptr;
            src.dim_ = ZblIndex();
        }
        return *this;
    }
    // Stores the value in element 0 only. Without a block this is a failed
    // access (error 10).
    ZblArray& operator=(const T& value) {
        if (data_ != nullptr && dim_.total64() > 0)
            CopyElem(data_[0], value);
        else
            xarray_detail::RecordAccessRefused();
        return *this;
    }

    // Selection assignment x[s0, s1, ...] = src: writes src cyclically into
    // the elements chosen by the n selections (one per dimension from 0 on;
    // further dimensions at position 0). A null src records error 15 "Can not
    // assign to a numeric matrix a textvalue". Every selected position is
    // checked before anything is written: one outside the extents records
    // error 10 "Access refused" and leaves the array unchanged. A source
    // without elements records error 15. Returns this array.
    ZblArray& assignment(int n, const ZblSelection* sel, const ZblArray* src);
    ZblArray& assignment(int n, const ZblSelection* sel, const ZblArray& src) {
        return assignment(n, sel, &src);
    }
    // The same, asking stop once per block of positions: stopped when it said
    // stop, the array then written in part (for an array of one's own, never
    // a variable's). Failures as above, with kFinished.
    KernelStatus assignment(int n, const ZblSelection* sel, const ZblArray& src, StopTest stop);

    // What a selection assignment with these n selections would visit, found
    // before anything is written, asking stop once per block of positions:
    // kStopped when it said stop (the facts then say nothing).
    struct SelectionFacts {
        std::int64_t positions = 0;  // positions visited (saturates at 2^62)
        bool inside = false;         // every one within the extents
        bool increasing = false;     // every selection's positions in increasing order
    };
    KernelStatus examine(int n, const ZblSelection* sel, StopTest stop,
                         SelectionFacts* facts) const;

    // ---- element access ----------------------------------------------------

    // Bounds-tested access by up to four indices (omitted ones are 0) or by a
    // position. A failed test, or an array without a block, records error 10
    // "Access refused" and yields the scratch element, a fresh element that
    // belongs to no array.
    T& operator()(zbllong i) {
        if (data_ != nullptr && In(i, 0)) return data_[i];
        return Refused();
    }
    T& operator()(zbllong i, zbllong j) {
        if (data_ != nullptr && In(i, 0) && In(j, 1)) return data_[Off(i, j, 0, 0)];
        return Refused();
    }
    T& operator()(zbllong i, zbllong j, zbllong k) {
        if (data_ != nullptr && In(i, 0) && In(j, 1) && In(k, 2)) return data_[Off(i, j, k, 0)];
        return Refused();
    }
    T& operator()(zbllong i, zbllong j, zbllong k, zbllong l) {
        if (data_ != nullptr && In(i, 0) && In(j, 1) && In(k, 2) && In(l, 3))
            return data_[Off(i, j, k, l)];
        return Refused();
    }
    T& operator()(const ZblIndex& p) {
        if (data_ != nullptr && InAll(p)) return data_[dim_.value(p)];
        return Refused();
    }
    const T& operator()(zbllong i) const { return const_cast<ZblArray*>(this)->operator()(i); }
    const T& operator()(zbllong i, zbllong j) const {
        return const_cast<ZblArray*>(this)->operator()(i, j);
    }
    const T& operator()(zbllong i, zbllong j, zbllong k) const {
        return const_cast<ZblArray*>(this)->operator()(i, j, k);
    }
    const T& operator()(zbllong i, zbllong j, zbllong k, zbllong l) const {
        return const_cast<ZblArray*>(this)->operator()(i, j, k, l);
    }
    const T& operator()(const ZblIndex& p) const {
        return const_cast<ZblArray*>(this)->operator()(p);
    }

    // Unchecked linear access in storage order, for loops over whole blocks:
    // 0 <= i < size() and an existing block are the caller's to keep.
    T& operator[](zbllong i) noexcept { return data_[i]; }
    const T& operator[](zbllong i) const noexcept { return data_[i]; }
    // The block (null when there is none); the array keeps ownership.
    T* operator()() const noexcept { return data_; }
    T* getptr() const noexcept { return data_; }

    // ---- queries -----------------------------------------------------------

    // 0 for a scalar, else 1 + the highest dimension whose extent exceeds 1.
    int dimension() const noexcept {
        for (int d = ZblIndex::kDims - 1; d >= 0; --d)
            if (dim_(static_cast<unsigned>(d)) > 1) return d + 1;
        return 0;
    }
    // Extent i; any i above 7 gives extent 7.
    zbllong dimension(unsigned int i) const noexcept { return dim_(i); }
    ZblIndex getdim() const noexcept { return dim_; }
    // The shape without a copy.
    const ZblIndex& shape() const noexcept { return dim_; }
    // Element count of the shape (saturated to the 32-bit range).
    zbllong size() const noexcept { return dim_.size(); }
    // True when the array has a block and at least one element.
    bool hasdata() const noexcept { return data_ != nullptr && dim_.total64() > 0; }
    // True when there is no block or the block holds at least the shape's
    // count of elements: the invariant behind every whole-block loop. Costs
    // the count and, for more than one element, one size query of the
    // allocator; for assertions at the entries of such loops, not for
    // element access.
    bool BlockHoldsShape() const noexcept {
        if (data_ == nullptr) return true;
        const std::int64_t n = dim_.total64();
        // Every block holds one element: no shape of fewer is given one.
        if (n <= 1) return true;
        return BlockCapacity(data_) >= static_cast<std::uint64_t>(n);
    }
    // 1 when in every dimension the extents are equal or one of them is 1.
    int isconformable(const ZblArray& o) const noexcept { return dim_.isconf(o.dim_) ? 1 : 0; }
    // Element type code (512 double, 257 long, 768 mask, 1 text).
    int zbltypeof() const noexcept { return zbltypeid(static_cast<const T*>(nullptr)); }

    // ---- shape and block ---------------------------------------------------

    // Replaces the shape (extents copied, strides and count recomputed); the
    // block is left as it is: the caller hands over a block of the new count
    // with setptr() before elements are read.
    void setdim(const ZblIndex& shape) noexcept { dim_ = shape; }
    // Gives this array the shape and a block that the caller writes in full
    // before any element is read (for numbers a kept block or fresh memory,
    // not zeroed: a large result is then first touched in the caller's
    // loop). False when the shape or the budget refuses: error recorded,
    // the array left empty.
    bool makeForOverwrite(const ZblIndex& shape, const char* op) {
        return MakeForOverwrite(shape, op);
    }
    // No block and no elements, as after a refused block: what an operation
    // that the interrupt stopped leaves of its result.
    void MakeEmpty() noexcept {
        Release();
        dim_ = Empty();
    }
    // Releases the current block and takes ownership of the given one, which
    // must have been allocated with new T[count] and must not be the current
    // block. The shape is not changed.
    void setptr(T* block) noexcept {
        ZBL_ASSERT((block == nullptr || block != data_) && "setptr: block already owned");
        if (block != nullptr && block == data_) return;
        Release();
        data_ = block;
    }
    // Takes the shape when its count equals the array's (block kept, storage
    // order unchanged); otherwise error 3 "reshape : dim(x)<>prod(v)" and the
    // array stays as it was.
    void reshape(ZblIndex shape) {
        ZBL_ASSERT(BlockHoldsShape());
        if (shape.total64() == dim_.total64()) {
            dim_ = shape;
        } else {
            globalError.Set(kErrNotConformable, "reshape : dim(x)<>prod(v)");
        }
    }
    // One element holding value (all eight extents 1).
    void scalar(const T& value) {
        T* block = new T[1]();
        CopyElem(block[0], value);
        Release();
        dim_ = ZblIndex();
        data_ = block;
    }
    // An n x 1 column holding copies of the n elements at src.
    void vector(zbllong n, const T* src) { matrix(n, 1, src); }
    // A rows x cols matrix holding copies of the rows*cols elements at src
    // (column-major). Counts must not be negative; an empty count leaves the
    // array with that shape and no block, a too large one records error 2
    // and changes nothing.
    void matrix(zbllong rows, zbllong cols, const T* src);

    // Transpose of every layer (extents 0 and 1 exchanged) of a copy of x,
    // which may be this array. Dimension numbers outside 0..7 record error 3
    // "Dim out of range" and leave the array as it was; equal numbers give a
    // plain copy. Any two different numbers exchange dimensions 0 and 1.
    // The interrupt, heard between bands of columns, leaves this array
    // empty (error 4000).
    ZblArray& trn(const ZblArray& x, int d1, int d2);

    // ---- element-wise application (broadcasting) ---------------------------

    // Element i becomes g(), for i = 0, 1, ... in this order.
    void tfunc(T (*g)()) { tfunc<T (*)()>(g); }
    template <class G>
    void tfunc(G g) {
        if (!hasdata()) return;
        ZBL_ASSERT(BlockHoldsShape());
        const zbllong n = size();
        for (zbllong i = 0; i < n; ++i) data_[i] = g();
    }
    // Element i becomes f(element i), in place; returns a copy of the result.
    ZblArray tfunct(int, T (*f)(T)) { return tfunct<T (*)(T)>(0, f); }
    template <class F>
    ZblArray tfunct(int, F f) {
        transform(f);
        return *this;
    }
    // Element i becomes f(element i, &acc) with a local accumulator that
    // starts as *acc and is written back at the end; returns a copy.
    ZblArray tfunct(const ZblArray&, T (*f)(T, T*), T* acc);
    // In place, without the copy that tfunct returns. The interrupt stops it
    // between blocks and leaves the array empty (error 4000): for results
    // and temporaries, not for a variable's own array.
    template <class F>
    void transform(F f) {
        if (!hasdata()) return;
        ZBL_ASSERT(BlockHoldsShape());
        T* __restrict__ p = data_;
        if (!BlocksHearingInterrupt(size(), [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t i = lo; i < hi; ++i) p[i] = f(p[i]);
            }))
            MakeEmpty();
    }

    // New array of the broadcast shape (the larger extent in every
    // dimension) holding f(x element, y element), x being this array. Each
    // operand is read at the result position taken modulo its own extents,
    // so an extent of 1 repeats and a shorter extent cycles. A scalar operand
    // and equal shapes take direct passes over the blocks. Records nothing of
    // its own; an operand without elements gives a result of the broadcast
    // shape without a block.
    ZblArray tfunctt(const ZblArray& y, T (*f)(T, T)) const { return zip<T>(y, f); }
    template <class F>
    ZblArray tfunctt(const ZblArray& y, F f) const {
        return zip<T>(y, f);
    }
    // The same with a kernel answering an integer (comparisons): the result
    // is an integer array.
    ZblArray<zbllong> ifunctt(const ZblArray& y, zbllong (*f)(T, T)) const {
        return zip<zbllong>(y, f);
    }
    template <class F>
    ZblArray<zbllong> ifunctt(const ZblArray& y, F f) const {
        return zip<zbllong>(y, f);
    }
    // The frame behind both: result element type R.
    template <class R, class F>
    ZblArray<R> zip(const ZblArray& y, F f) const;

    // ---- layer-wise application --------------------------------------------
    // A layer is the rows x cols block (rows = extent 0, cols = extent 1) of
    // the elements sharing their coordinates in dimensions 2..7; layer k
    // starts at offset k*rows*cols. Arrays without elements have no layers:
    // no kernel is called.

    // f(column, rows) on every column, in place; returns a copy.
    ZblArray layernn(void (*f)(T*, zbllong));
    // f(layer, rows, cols) on every layer, in place; returns a copy.
    ZblArray layernpnp(void (*f)(T*, zbllong, zbllong));
    // Array of (number of layers) x 1 whose element k is the value that
    // f(layer k, rows, cols, &v) gives.
    ZblArray layernpnp1(void (*f)(T*, zbllong, zbllong, T*)) const;
    // f(layer, rows, cols, a at the same offset, b at the same offset, p at
    // k*rows) on every layer, in place; f may write a, b and p too. The
    // caller makes sure a and b have at least this array's count and p at
    // least rows elements per layer. Returns a copy.
    ZblArray layernpnp2(void (*f)(T*, zbllong, zbllong, T*, T*, zbllong*), const ZblArray& a,
                        const ZblArray& b, const ZblArray<zbllong>& p);
    // Copy of this array with f(copy layer k, rows, cols, a layer k, its rows,
    // its cols, b layer k, its rows, its cols) run on every layer. a and b
    // each hold one layer, which every layer then takes, or at least as many
    // layers as this array.
    ZblArray layernpnp3(void (*f)(T*, zbllong, zbllong, T*, zbllong, zbllong, T*, zbllong, zbllong),
                        const ZblArray& a, const ZblArray& b) const;
    // Array of this shape with extent 1 set to rows; f(layer k, rows, cols,
    // result block of layer k (rows x rows), name) fills it.
    ZblArray layernpnpdist(void (*f)(T*, zbllong, zbllong, T*, const char*),
                           const char* name) const;
    // Every layer is overwritten by the block that f(layer, rows, cols, m,
    // keys) returns (allocated with new T[rows*cols]; freed here), m being
    // the rows of the key array; layer k gets the m keys from (k*m) modulo
    // the key count. An empty key array changes nothing. Returns a copy.
    ZblArray layernpnpsort(T* (*f)(T*, zbllong, zbllong, zbllong, zbllong*),
                           const ZblArray<zbllong>& keys);

    // Copy of this array with the rows of every rows x cols layer sorted by
    // signed 1-based key columns (library zblreductions, xsort.h). keys must
    // have one column (else error 3 "Direction matrix should have only one
    // column" and the copy is unsorted); its rows are the keys, and data
    // layer k uses the keys from offset (k * rows(keys)) modulo their count.
    // An interrupt stops the sort: error 4000 and an array without a block.
    // Defined for double, zbllong and zblstring.
    ZblArray sortvec(const ZblArray<zbllong>& keys) const;

    // ---- selection, joining, filling, indexing ------------------------------

    // This array becomes the part of src picked by the n selections (one per
    // dimension from 0; further dimensions whole). Positions are checked
    // first: one outside src records error 10 "Access refused" and leaves
    // this array unchanged. src may be this array. An empty selection gives
    // an array of extent 0 there, without a block. Returns this array.
    ZblArray& selection(const ZblArray& src, int n, const ZblSelection* sel);

    // This array joined with y along dimension d: extent d of the result is
    // the sum of both, and y follows x there. Differing extents elsewhere
    // record error 3 "~, | or bind : layer(x_i) <> layer(y_i)" (extent 1
    // there, cells that no slab pair reaches hold the missing value); d above
    // 7 records error 2 "~, |, or bind : prod(dim) > 2^31" and gives the
    // default array, as does a joined extent beyond the 32-bit range. An
    // operand without elements records error 15 and gives the default array.
    ZblArray bind(const ZblArray& y, unsigned int d) const;
    // bind(y, d) in place, for the left operand of a chain of "~" (d 1) or
    // "|" (d 0), where y's block simply follows this one's: both matrices (no
    // extent above 1 beyond the second) with equal row counts for d 1, both
    // single columns for d 0. The block grows to at least
    // twice its elements when it must grow, so a chain of n appends costs
    // O(n) copies in all. False, with this array and no error changed, when
    // the shapes do not allow it, the joined count passes the element limit
    // or the budget refuses the larger block: bind then does the work.
    bool AppendAlong(const ZblArray& y, unsigned int d);

    // Every element becomes value.
    void fill(T value);
    // Fills this array from s tiled in every dimension where it is shorter
    // and cut where it is longer. A source without elements records error 15
    // and changes nothing. The interrupt stops it between blocks and leaves
    // the array empty (error 4000), unless a DeferInterrupt lives.
    void fill(const ZblArray& s);

    // Gathers along dimension k: a result of v's shape whose element at p is
    // x at p with coordinate k replaced by v(p) - 1 (v holds 1-based
    // positions). k outside 0..7 records error 10 "index : vdir out of
    // range"; a value of v outside 1..x(k), or a v shorter than x in another
    // dimension, records error 10 "Access refused". Cells without a value
    // hold the missing value.
    ZblArray index(const ZblArray<zbllong>& v, zbllong k) const;

  protected:
    // True when a block of n elements fits the memory budget; otherwise
    // error 1 "No memory" is recorded.
    static bool WithinBudget(std::int64_t n) {
        if (BlockFitsBudget(static_cast<std::uint64_t>(n) * sizeof(T))) return true;
        globalError.Set(kErrNoMemory);
        return false;
    }
    // Blocks of plain numbers are kept for reuse when large (membudget.h).
    static constexpr bool kKeepable = std::is_arithmetic_v<T>;
    // Texts from which a release goes through the store's bulk release.
    static constexpr std::size_t kBulkTextRelease = 4096;
    // A kept block for n elements, or null.
    static T* TakeKept(std::int64_t n) {
        const auto bytes = static_cast<std::uint64_t>(n) * sizeof(T);
        if (bytes < kKeptBlockMin) return nullptr;
        return static_cast<T*>(TakeKeptBlock(bytes));
    }
    // New block of n fresh (value-initialised) elements; null (error 1) when
    // it would exceed the memory budget or the heap, null (error 4000) when
    // the interrupt stopped the zeroing, which first touches a large block
    // and is done block by block for that.
    static T* NewBlock(std::int64_t n) {
        if constexpr (kKeepable) {
            T* block = TakeKept(n);
            if (block == nullptr) {
                if (!WithinBudget(n)) return nullptr;
                block = new T[static_cast<std::size_t>(n)];
            }
            if (!BlocksHearingInterrupt(n, [block](std::int64_t lo, std::int64_t hi) {
                    std::fill(block + lo, block + hi, T());
                })) {
                delete[] block;
                return nullptr;
            }
            return block;
        }
        if (!WithinBudget(n)) return nullptr;
        // Elements with a destructor are made block by block between
        // questions; a stop destroys those made and gives no block.
        PiecewiseBlock<T> piece(n);
        if (piece.data() == nullptr) {
            globalError.Set(kErrNoMemory);
            return nullptr;
        }
        if (!BlocksHearingInterrupt(
                n, [&piece](std::int64_t, std::int64_t hi) { piece.makeUpTo(hi); })) {
            return nullptr;
        }
        return piece.take();
    }
    // New block of n elements that the caller overwrites completely at once:
    // numbers are left for the caller to write, texts and masks start fresh.
    // Null (error 1) beyond the memory budget.
    static T* NewBlockForOverwrite(std::int64_t n) {
        if constexpr (kKeepable) {
            if (T* block = TakeKept(n)) return block;
        }
        if (!WithinBudget(n)) return nullptr;
        return new T[static_cast<std::size_t>(n)];
    }
    // New block holding copies of n elements of src; null (error 1) beyond
    // the memory budget, null (error 4000) when the interrupt stopped the
    // copy.
    static T* CopyBlock(const T* src, std::int64_t n) {
        if (n <= 0) return nullptr;
        if constexpr (!kKeepable) {
            // Elements with a destructor are made block by block beside their
            // copies: making all of them first (new T[n]) ran between two
            // questions, 0.6 s for 5*10^7 texts.
            if (!WithinBudget(n)) return nullptr;
            PiecewiseBlock<T> piece(n);
            T* const made = piece.data();
            if (made == nullptr) {
                globalError.Set(kErrNoMemory);
                return nullptr;
            }
            if (!BlocksHearingInterrupt(n, [&piece, made, src](std::int64_t lo, std::int64_t hi) {
                    piece.makeUpTo(hi);
                    for (std::int64_t i = lo; i < hi; ++i) CopyElem(made[i], src[i]);
                }))
                return nullptr;
            return piece.take();
        }
        T* block = NewBlockForOverwrite(n);
        if (block == nullptr) return nullptr;
        const bool copied =
            BlocksHearingInterrupt(n, [src, block](std::int64_t lo, std::int64_t hi) {
                if constexpr (std::is_trivially_copyable_v<T>) {
                    std::copy(src + lo, src + hi, block + lo);
                } else {
                    for (std::int64_t i = lo; i < hi; ++i) CopyElem(block[i], src[i]);
                }
            });
        if (!copied) {
            delete[] block;
            return nullptr;
        }
        return block;
    }
    // Gives this array the shape and a block to be overwritten completely;
    // false (error recorded) when the shape is empty or too large or the
    // block beyond the budget: the array is then left empty.
    bool MakeForOverwrite(const ZblIndex& shape, const char* op) {
        Release();
        dim_ = shape;
        if (xarray_detail::CheckBlockShape(dim_, op)) data_ = NewBlockForOverwrite(dim_.total64());
        if (data_ != nullptr) return true;
        if (dim_.total64() > 0) dim_ = Empty();
        return false;
    }
    // The shape of an array whose block could not be made: no elements.
    static ZblIndex Empty() noexcept { return ZblIndex(0); }
    // Elements of T the block can hold, from the allocator's size of it.
    // new T[] of a type with a destructor (texts) puts a cookie before the
    // elements (arraycookie.h): the allocation starts that far before them.
    static std::uint64_t BlockCapacity(const T* block) noexcept {
        constexpr std::size_t kCookie = array_cookie::kBytes<T>;
        return (BlockUsableBytes(array_cookie::AllocationOf(block)) - kCookie) / sizeof(T);
    }
    void Release() noexcept {
        if constexpr (kKeepable) {
            // The allocator's size of the block (one load) tells whether it
            // may be kept; the shape's count may not be computed yet, and
            // computing it for every released block costs more.
            if (data_ != nullptr && BlockUsableBytes(data_) >= kKeptBlockMin && KeepBlock(data_)) {
                data_ = nullptr;
                return;
            }
        }
        if constexpr (std::is_same_v<T, zblstring> && array_cookie::kCountReadable) {
            // A long text array lets go of its texts in one pass of the store,
            // which frees those that die in a row instead of taking each out
            // of the hash table alone, and frees the block (or keeps it to do
            // so after the statement's answer, when an interrupt ends it).
            if (data_ != nullptr) {
                const std::size_t n = array_cookie::CountOf(data_);
                if (n >= kBulkTextRelease) {
                    zorbelbase.releaseBlock(const_cast<void*>(array_cookie::AllocationOf(data_)),
                                            data_, n);
                    data_ = nullptr;
                    return;
                }
            }
        }
        delete[] data_;
        data_ = nullptr;
    }
    // Applies f to every layer block in place (no copy).
    template <class F>
    void ForEachLayer(F f);
    // The selection assignment under a stop test of type Stop.
    template <class Stop>
    KernelStatus AssignGrid(int n, const ZblSelection* sel, const ZblArray& src, Stop stop);

    ZblIndex dim_;  // the shape
    T* data_;       // the element block, or null

  private:
    bool In(zbllong i, unsigned d) const noexcept { return i >= 0 && i < dim_(d); }
    bool InAll(const ZblIndex& p) const noexcept {
        for (unsigned d = 0; d < ZblIndex::kDims; ++d)
            if (!In(p(d), d)) return false;
        return true;
    }
    std::size_t Off(zbllong i, zbllong j, zbllong k, zbllong l) const noexcept {
        const std::int64_t e0 = dim_(0), e1 = dim_(1), e2 = dim_(2);
        return static_cast<std::size_t>(i + e0 * (j + e1 * (k + e2 * std::int64_t{l})));
    }
    // Records error 10 and hands out the scratch element, freshly reset.
    static T& Refused() {
        xarray_detail::RecordAccessRefused();
        static T scratch{};
        scratch = T{};
        return scratch;
    }
};

// ---- element kernels -------------------------------------------------------
// Integer arithmetic wraps around modulo 2^32; nothing traps.

inline double plus(double a, double b) {
    return a + b;
}
inline zbllong plus(zbllong a, zbllong b) {
    return static_cast<zbllong>(static_cast<zblulong>(a) + static_cast<zblulong>(b));
}
inline double minus(double a, double b) {
    return a - b;
}
inline zbllong minus(zbllong a, zbllong b) {
    return static_cast<zbllong>(static_cast<zblulong>(a) - static_cast<zblulong>(b));
}
inline double mult(double a, double b) {
    return a * b;
}
inline zbllong mult(zbllong a, zbllong b) {
    return static_cast<zbllong>(static_cast<zblulong>(a) * static_cast<zblulong>(b));
}
// Remainder with the quotient truncated toward zero (the sign of a). A
// divisor of 0, and the smallest value divided by -1, give 0.
inline zbllong modu(zbllong a, zbllong b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}
inline zbllong le(zbllong a, zbllong b) {
    return a < b ? 1 : 0;
}
inline zbllong leq(zbllong a, zbllong b) {
    return a <= b ? 1 : 0;
}
inline zbllong neq(zbllong a, zbllong b) {
    return a != b ? 1 : 0;
}
// Unary minus: the sign is flipped (0 gives -0, NaN stays NaN).
inline double minus(double a) {
    return -a;
}
// Logical not: 1 for 0 and -0, else 0 (NaN gives 0).
inline double lognot(double a) {
    return a == 0.0 ? 1.0 : 0.0;
}

// A small owning pointer to a block of numbers.
template <class T>
class ZblPtr {
  public:
    ZblPtr() noexcept = default;
    ZblPtr(const ZblPtr&) = delete;
    ZblPtr& operator=(const ZblPtr&) = delete;
    ~ZblPtr() { xfree(); }

    // Releases the held block and holds a new one of n zero elements (none
    // for n <= 0). The three tags are not used.
    void xmalloc(zbllong n, const char* = nullptr, const char* = nullptr, const char* = nullptr) {
        xfree();
        if (n > 0) p_ = new T[static_cast<std::size_t>(n)]();
    }
    // Releases the held block; the pointer becomes null.
    void xfree() noexcept {
        delete[] p_;
        p_ = nullptr;
    }
    T* get() const noexcept { return p_; }
    operator T*() const noexcept { return p_; }

  private:
    T* p_ = nullptr;
};

// ---- the broadcast frame -----------------------------------------------------

template <class T>
template <class R, class F>
ZblArray<R> ZblArray<T>::zip(const ZblArray& y, F f) const {
    ZblArray<R> r;
    if (data_ != nullptr && y.data_ != nullptr && dim_.isscalar() && y.dim_.isscalar()) {
        // Two single elements: the result keeps the default all-ones shape
        // and needs neither the broadcast shape nor its checks.
        r.data_ = ZblArray<R>::NewBlockForOverwrite(1);
        r.data_[0] = f(data_[0], y.data_[0]);
        return r;
    }
    const ZblIndex shape = dim_.maxindex(y.dim_);
    if (data_ == nullptr || y.data_ == nullptr || !xarray_detail::ShapeUsable(dim_) ||
        !xarray_detail::ShapeUsable(y.dim_)) {
        // An operand without elements: nothing to combine.
        r.dim_ = shape;
        return r;
    }
    ZBL_ASSERT(BlockHoldsShape());
    ZBL_ASSERT(y.BlockHoldsShape());
    if (!r.MakeForOverwrite(shape, "ZblArray")) return r;

    R* __restrict__ out = r.data_;
    const T* xs = data_;
    const T* ys = y.data_;
    const zbllong nx = size(), ny = y.size();
    bool done;
    // Each block's loop takes its own restrict-qualified pointers and a
    // copy of the single operand, so that it vectorises as a plain loop.
    if (nx == 1) {
        done = BlocksHearingInterrupt(ny, [=, &f](std::int64_t lo, std::int64_t hi) {
            R* __restrict__ o = out;
            const T* __restrict__ s = ys;
            const T a = xs[0];
            for (std::int64_t k = lo; k < hi; ++k) o[k] = f(a, s[k]);
        });
    } else if (ny == 1) {
        done = BlocksHearingInterrupt(nx, [=, &f](std::int64_t lo, std::int64_t hi) {
            R* __restrict__ o = out;
            const T* __restrict__ s = xs;
            const T b = ys[0];
            for (std::int64_t k = lo; k < hi; ++k) o[k] = f(s[k], b);
        });
    } else if (dim_ == y.dim_) {
        done = BlocksHearingInterrupt(nx, [=, &f](std::int64_t lo, std::int64_t hi) {
            R* __restrict__ o = out;
            const T* __restrict__ s = xs;
            const T* __restrict__ t = ys;
            for (std::int64_t k = lo; k < hi; ++k) o[k] = f(s[k], t[k]);
        });
    } else {
        done = !ForEachBroadcast(
                    dim_, y.dim_, InterruptStop(),
                    [&](zbllong kr, zbllong ka, zbllong kb) { out[kr] = f(xs[ka], ys[kb]); })
                    .stopped() ||
               RecordInterrupt();
    }
    if (!done) r.MakeEmpty();
    return r;
}

// A fresh array made by A's constructor from extents (or a shape), or null
// when its block could not be made (error recorded by the constructor):
// callers that write elements by index test the result, so that a block the
// budget refused is never written.
template <class A, class... Extents>
[[nodiscard]] std::unique_ptr<A> NewArray(const Extents&... extents) {
    auto a = std::make_unique<A>(extents...);
    if (!a->hasdata()) return nullptr;
    return a;
}

}  // namespace zbl

#include "xarray_apply.h"
#include "xarray_select.h"
