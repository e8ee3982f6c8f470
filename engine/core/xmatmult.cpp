#include "xmatmult.h"

#include <algorithm>
#include <memory>

#include "matmulkernel.h"
#include "membudget.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblerror.h"

namespace zbl {

namespace {

// ---- the integer kernel --------------------------------------------------------

// Multiply-adds of the integer kernel between two questions to the stop test.
constexpr std::int64_t kIntStopWork = std::int64_t{1} << 22;

// False when stop, asked before the first column and then after every
// kIntStopWork multiply-adds or so (whole columns), said stop. acc: m
// elements of work space.
bool MatMulKernelInt(const zbllong* a, const zbllong* b, zbllong* c, std::int64_t m, std::int64_t k,
                     std::int64_t n, StopTest stop, zblulong* acc) {
    // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; the
    // order of the additions does not matter for it.
    const std::int64_t columnsPerQuestion = std::max<std::int64_t>(1, kIntStopWork / (m * k));
    for (std::int64_t j = 0; j < n; ++j) {
        if (j % columnsPerQuestion == 0 && stop()) return false;
        std::fill(acc, acc + m, 0u);
        for (std::int64_t l = 0; l < k; ++l) {
            const zblulong s = static_cast<zblulong>(b[l + j * k]);
            const zbllong* col = a + l * m;
            for (std::int64_t i = 0; i < m; ++i) acc[i] += static_cast<zblulong>(col[i]) * s;
        }
        for (std::int64_t i = 0; i < m; ++i) c[i + j * m] = static_cast<zbllong>(acc[i]);
    }
    return true;
}

// The work space of a layer's product, asked of the memory budget: for the
// double kernel its packing space, on as many threads as the budget has
// room for (the kept work space when that is large enough, membudget.h,
// and kept again afterwards); for the integer kernel a column of sums.
template <class T>
class ProductSpace;

template <>
class ProductSpace<double> {
  public:
    ProductSpace() = default;
    ProductSpace(const ProductSpace&) = delete;
    ProductSpace& operator=(const ProductSpace&) = delete;
    ~ProductSpace() {
        if (block_ != nullptr) KeepWorkSpace(block_);
    }
    // False, with error 1 recorded, when not even one thread's space fits.
    bool Take(std::int64_t m, std::int64_t k, std::int64_t n, const char* message) {
        for (threads_ = MatMulThreads(m, k, n); threads_ >= 1; --threads_) {
            const std::int64_t doubles = MatMulSpaceDoubles(threads_, m, k, n);
            if (doubles <= 0) return true;
            block_ = static_cast<double*>(
                TakeKeptWorkSpace(static_cast<std::uint64_t>(doubles) * sizeof(double)));
            if (block_ == nullptr) block_ = TryNewBlock<double>(doubles);
            if (block_ != nullptr) return true;
        }
        globalError.Set(kErrNoMemory, message);
        return false;
    }
    bool Run(const double* a, const double* b, double* c, std::int64_t m, std::int64_t k,
             std::int64_t n, StopTest stop) {
        return !MatMulKernelWith(MatMulBestIsa(), threads_, a, b, c, m, k, n, stop, block_)
                    .stopped();
    }

  private:
    double* block_ = nullptr;
    int threads_ = 1;
};

template <>
class ProductSpace<zbllong> {
  public:
    bool Take(std::int64_t m, std::int64_t, std::int64_t, const char* message) {
        acc_ = NewWorkBlock<zblulong>(m, message);
        return acc_ != nullptr;
    }
    bool Run(const zbllong* a, const zbllong* b, zbllong* c, std::int64_t m, std::int64_t k,
             std::int64_t n, StopTest stop) {
        return MatMulKernelInt(a, b, c, m, k, n, stop, acc_.get());
    }

  private:
    std::unique_ptr<zblulong[]> acc_;
};

// Transposes the rows x cols block src (column-major) into dst (cols x rows)
// in bands of whole columns of dst, asking stop before every band; false
// when it said stop. A band writes only its own columns, so a fresh dst is
// first touched band by band.
template <class T>
bool TransposeInto(const T* src, std::int64_t rows, std::int64_t cols, T* dst, StopTest stop) {
    constexpr std::int64_t kB = 32;  // tile edge: both sides stay in cache
    for (std::int64_t i0 = 0; i0 < rows; i0 += kB) {
        if (stop()) return false;
        const std::int64_t i1 = std::min(rows, i0 + kB);
        for (std::int64_t j0 = 0; j0 < cols; j0 += kB) {
            const std::int64_t j1 = std::min(cols, j0 + kB);
            for (std::int64_t j = j0; j < j1; ++j)
                for (std::int64_t i = i0; i < i1; ++i) dst[j + i * cols] = src[i + j * rows];
        }
    }
    return true;
}

// Records the shape faults of a product (layers that differ, inner extents
// that differ); true when there was one.
bool ProductShapeFault(const ZblIndex& xs, const ZblIndex& ys, bool transposed) {
    bool fault = false;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (xs(d) != ys(d)) {
            globalError.Set(kErrNotConformable, transposed ? "tmatmult : layer(x) <> layer(y)"
                                                           : "matmult : layer(x) <> layer(y)");
            fault = true;
        }
    }
    if ((transposed ? xs(0) : xs(1)) != ys(0)) {
        globalError.Set(kErrNotConformable, transposed ? "tmatmult : rows(x) <> rows(y)"
                                                       : "matmult: cols(x) <> rows(y)");
        fault = true;
    }
    return fault;
}

// One layer of the product into rl; with scratch (the transposed product)
// x's layer is first transposed into it. False when stop said stop.
template <class T>
bool MultiplyLayer(const T* xl, const T* yl, T* rl, std::int64_t xrows, std::int64_t xcols,
                   std::int64_t ycols, T* scratch, ProductSpace<T>& space, StopTest stop) {
    if (scratch == nullptr) return space.Run(xl, yl, rl, xrows, xcols, ycols, stop);
    return TransposeInto(xl, xrows, xcols, scratch, stop) &&
           space.Run(scratch, yl, rl, xcols, xrows, ycols, stop);
}

// Shared frame of both products. transposed: x'·y instead of x·y.
template <class T>
ZblNumber<T> Product(const ZblNumber<T>& x, const ZblNumber<T>& y, bool transposed) {
    const ZblIndex& xs = x.shape();
    const ZblIndex& ys = y.shape();
    const bool fault = ProductShapeFault(xs, ys, transposed);
    // Inner extent: columns of x (rows of x for the transposed product).
    const zbllong inner = transposed ? xs(0) : xs(1);

    ZblIndex shape = xs;
    shape.setdim(0, transposed ? xs(1) : xs(0));
    shape.setdim(1, ys(1));

    ZblNumber<T> r;
    if (shape.total64() == 0) {
        r.setdim(shape);  // no elements: the shape without a block
        return r;
    }
    const char* name = transposed ? "tmatmult" : "matmult";
    if (!shape.checksize(name)) return r;
    // Zero elements: the result after a shape fault, and the empty sums.
    if (fault || inner == 0) return ZblNumber<T>(shape);
    // The kernels write every element: the block is not zeroed first, so
    // that a large result is first touched between their stop questions.
    if (!r.makeForOverwrite(shape, name)) return r;

    const std::int64_t xrows = xs(0), xcols = xs(1), ycols = ys(1);
    const std::int64_t xlayer = xrows * xcols;
    const std::int64_t ylayer = std::int64_t{ys(0)} * ycols;
    const std::int64_t rlayer = std::int64_t{shape(0)} * shape(1);
    if (rlayer == 0) return r;
    const std::int64_t layers = shape.total64() / rlayer;
    if ((xlayer > 0 && !x.hasdata()) || (ylayer > 0 && !y.hasdata())) {
        globalError.Set(kErrArray, transposed ? "tmatmult : operand without elements"
                                              : "matmult : operand without elements");
        return ZblNumber<T>();
    }

    const T* xp = x.getptr();
    const T* yp = y.getptr();
    T* rp = r.getptr();

    // The transposed layer of x, written in full before it is read, and the
    // kernel's work space: both asked of the budget.
    const char* noMemory = transposed ? "tmatmult: no memory" : "matmult: no memory";
    std::unique_ptr<T[]> scratch;
    if (transposed) {
        scratch.reset(TryNewBlock<T>(xlayer));
        if (scratch == nullptr) {
            globalError.Set(kErrNoMemory, noMemory);
            return ZblNumber<T>();
        }
    }
    ProductSpace<T> space;
    if (!space.Take(shape(0), inner, ycols, noMemory)) return ZblNumber<T>();
    const StopTest stop = InterruptStop();
    for (std::int64_t l = 0; l < layers; ++l) {
        if (!MultiplyLayer(xp + l * xlayer, yp + l * ylayer, rp + l * rlayer, xrows, xcols, ycols,
                           scratch.get(), space, stop)) {
            // The unfinished product is dropped with the error.
            RecordInterrupt();
            return ZblNumber<T>();
        }
    }
    return r;
}

}  // namespace

ZblNumber<double> matmult(const ZblNumber<double>& x, const ZblNumber<double>& y) {
    return Product(x, y, false);
}
ZblNumber<double> tmatmult(const ZblNumber<double>& x, const ZblNumber<double>& y) {
    return Product(x, y, true);
}
ZblNumber<zbllong> matmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y) {
    return Product(x, y, false);
}
ZblNumber<zbllong> tmatmult(const ZblNumber<zbllong>& x, const ZblNumber<zbllong>& y) {
    return Product(x, y, true);
}

}  // namespace zbl
