#include "distarray.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "arraycheck.h"
#include "xblock.h"
#include "xindex.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblcatalog.h"
#include "zblerror.h"

namespace zbl {

namespace {

bool RowsColsFit(const ZblReal<double>& x, const ZblReal<double>& p) {
    const zbllong r = p.dimension(0), c = p.dimension(1);
    return (r == x.dimension(0) || r == 1) && (c == x.dimension(1) || c == 1);
}

bool LayerFits(const ZblReal<double>& x, const ZblReal<double>& p, unsigned d) {
    return p.dimension(d) == x.dimension(d);
}

// Elements between two questions of the stop test: a quantile costs up to
// about a microsecond an element (qff, qft, qfc: an iterated inverse of the
// incomplete beta or gamma ratio), some 64 times a copy.
constexpr std::int64_t kLawPiece = kStopBlock / 64;

// One rows x cols layer src with its parameter layers a (ar x ac) and b,
// copied to x and given to kernel in pieces of about kLawPiece elements: runs
// of whole columns, or runs of rows of one column where a column is longer.
// A parameter of one row (column) serves every piece whole; one of x's rows
// (columns) is cut with it. Stopped when stop said stop between two pieces.
KernelStatus LayerInPieces(LayerKernel kernel, const double* src, double* x, zbllong rows,
                           zbllong cols, double* a, zbllong ar, zbllong ac, double* b, zbllong br,
                           zbllong bc, StopTest stop) {
    if (rows <= 0 || cols <= 0) return kFinished;
    if (rows < kLawPiece) {
        const zbllong step = static_cast<zbllong>(kLawPiece / rows);
        for (zbllong c = 0; c < cols; c += step) {
            if (stop()) return kStopped;
            const zbllong n = std::min<zbllong>(step, cols - c);
            const std::int64_t at = std::int64_t{c} * rows;
            std::copy(src + at, src + at + std::int64_t{n} * rows, x + at);
            kernel(x + at, rows, n, ac == 1 ? a : a + std::int64_t{c} * ar, ar, ac == 1 ? 1 : n,
                   bc == 1 ? b : b + std::int64_t{c} * br, br, bc == 1 ? 1 : n);
        }
        return kFinished;
    }
    for (zbllong c = 0; c < cols; ++c) {
        double* ac0 = ac == 1 ? a : a + std::int64_t{c} * ar;
        double* bc0 = bc == 1 ? b : b + std::int64_t{c} * br;
        for (zbllong r = 0; r < rows; r += static_cast<zbllong>(kLawPiece)) {
            if (stop()) return kStopped;
            const zbllong n = std::min<zbllong>(static_cast<zbllong>(kLawPiece), rows - r);
            const std::int64_t at = std::int64_t{c} * rows + r;
            std::copy(src + at, src + at + n, x + at);
            kernel(x + at, n, 1, ar == 1 ? ac0 : ac0 + r, ar == 1 ? 1 : n, 1,
                   br == 1 ? bc0 : bc0 + r, br == 1 ? 1 : n, 1);
        }
    }
    return kFinished;
}

// kernel over every layer of a copy of x, layer k taking layer k of a and b
// (or their only layer); null after an interrupt (error 4000 recorded) or
// a refused block. The copy is made piece by piece with the kernel's work,
// so that the first touch of the result falls between the questions.
std::unique_ptr<ZblReal<double>> LayersInPieces(const ZblReal<double>& x, const ZblReal<double>& a,
                                                const ZblReal<double>& b, LayerKernel kernel,
                                                const char* name) {
    if (!x.hasdata()) return std::make_unique<ZblReal<double>>(x);
    std::unique_ptr<double[]> block(TryNewBlock<double>(x.size()));
    if (!Check(block != nullptr, kErrNoMemory, std::string(name) + ": no memory for the result"))
        return nullptr;
    const zbllong rows = x.dimension(0), cols = x.dimension(1);
    const zbllong ar = a.dimension(0), ac = a.dimension(1);
    const zbllong br = b.dimension(0), bc = b.dimension(1);
    const std::int64_t layer = std::int64_t{rows} * cols;
    const std::int64_t asz = std::int64_t{ar} * ac, bsz = std::int64_t{br} * bc;
    const std::int64_t layers = layer > 0 ? x.size() / layer : 0;
    // A parameter of one layer serves every layer.
    const std::int64_t astep = a.size() == asz ? 0 : asz;
    const std::int64_t bstep = b.size() == bsz ? 0 : bsz;
    const StopTest stop = InterruptStop();
    for (std::int64_t k = 0; k < layers; ++k) {
        if (LayerInPieces(kernel, x.getptr() + k * layer, block.get() + k * layer, rows, cols,
                          a.getptr() + k * astep, ar, ac, b.getptr() + k * bstep, br, bc, stop)
                .stopped()) {
            RecordInterrupt();
            return nullptr;
        }
    }
    auto r = std::make_unique<ZblReal<double>>();
    r->setdim(x.shape());
    r->setptr(block.release());
    return r;
}

}  // namespace

std::unique_ptr<ZblReal<double>> DistributionOf(const ZblReal<double>& x, const ZblReal<double>* a,
                                                const ZblReal<double>* b, LayerKernel kernel,
                                                const char* name) {
    if (a != nullptr && !Check(RowsColsFit(x, *a), kErrNotConformable,
                               std::string(name) + ": rows(a) == rows(x) or 1"))
        return nullptr;
    if (b != nullptr && !Check(RowsColsFit(x, *b), kErrNotConformable,
                               std::string(name) + ": rows(b) == rows(x) or 1"))
        return nullptr;
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (a != nullptr && !Check(LayerFits(x, *a, d), kErrNotConformable,
                                   std::string(name) + ": layer(x) != layer(a)"))
            return nullptr;
        if (b != nullptr && !Check(LayerFits(x, *b, d), kErrNotConformable,
                                   std::string(name) + ": layer(x) != layer(b)"))
            return nullptr;
    }
    // The kernels ignore the parameters they do not use; a missing one is a
    // single number.
    const ZblReal<double> none(1);
    if (!none.hasdata()) return nullptr;  // refused: error 1 recorded
    const ZblReal<double>& pa = a != nullptr ? *a : none;
    const ZblReal<double>& pb = b != nullptr ? *b : (a != nullptr ? *a : none);
    return LayersInPieces(x, pa, pb, kernel, name);
}

std::unique_ptr<ZblReal<double>> Atan2Of(const ZblReal<double>& x, const ZblReal<double>& y) {
    const zbllong r = y.dimension(0), c = y.dimension(1);
    if (!Check(r == x.dimension(0) || r == 1, kErrNotConformable,
               "atan2: rows(x) == rows(y) or 1") ||
        !Check(c == x.dimension(1) || c == 1, kErrNotConformable,
               "atan2: cols(x) == cols(y) or 1")) {
        return nullptr;
    }
    for (unsigned d = 2; d < ZblIndex::kDims; ++d) {
        if (!Check(LayerFits(x, y, d), kErrNotConformable, "atan2: layer(y) != layer(x)"))
            return nullptr;
    }
    return LayersInPieces(x, y, y, OnLayer<MatAtan2>, "atan2");
}

}  // namespace zbl
