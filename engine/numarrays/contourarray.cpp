#include "contourarray.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "autoreg.h"
#include "contour.h"
#include "arraycheck.h"
#include "membudget.h"
#include "xblock.h"
#include "xinterrupt.h"
#include "xstop.h"
#include "zblerror.h"

namespace zbl {

namespace {

// The shape tests shared by both contour methods.
bool ContourArgsOk(const ZblReal<double>& grid, const ZblReal<double>& cut, zbllong cols,
                   const char* op) {
    const std::string p(op);
    if (!Check(grid.dimension(1) == cols, kErrTooBig, p + " : cols(x)<>" + std::to_string(cols)) ||
        !Check(cut.dimension(0) == 1 && cut.dimension(1) == 1, kErrTooBig,
               p + " : cut scalar expected")) {
        return false;
    }
    const std::string layerText = p + " : layer(x)<>1", cutText = p + " : cut scalar expected";
    if (!SingleLayers({{&grid.shape(), layerText}, {&cut.shape(), cutText}}, kErrTooBig)) {
        return false;
    }
    // Fewer than four rows hold no cell of any plane.
    return Check(grid.dimension(0) >= 4, kErrNotConformable, p + " : rows(x)<4") &&
           Check(grid.hasdata() && cut.hasdata(), kErrRange, p + " : empty argument");
}

// Length of the leading run of rows r (from 1) for which continues(r) holds,
// never beyond n.
template <class F>
std::int64_t Run(std::int64_t n, F continues) {
    std::int64_t r = 1;
    while (r < n && continues(r)) ++r;
    return r;
}

// Points a cell adds at most: six in each of its four triangles.
constexpr std::int64_t kCellPoints = 24;

// Cells of one row of a plane traced between two questions (a cell takes
// some 50-100 ns).
constexpr std::int64_t kSegmentCells = 4096;

// Values of a chunk of a point column: 8 MB, which the system maps in huge
// pages, so that giving chunks back (after an interrupt too) is quick.
constexpr std::int64_t kChunkValues = std::int64_t{1} << 20;

// Room in the columns for `more` further points, asked of the memory budget
// before a column grows (doubling, as the vector itself would); false after
// error 1.
bool Room(std::initializer_list<std::vector<double>*> columns, std::int64_t more, const char* op) {
    for (std::vector<double>* c : columns) {
        const std::size_t need = c->size() + static_cast<std::size_t>(more);
        if (need <= c->capacity()) continue;
        const std::size_t grown = std::max(need, 2 * c->capacity());
        if (!Check(BlockFitsBudget(grown * sizeof(double)), kErrNoMemory,
                   std::string(op) + ": no memory")) {
            return false;
        }
        c->reserve(grown);
    }
    return true;
}

// One coordinate of the points, in chunks of kChunkValues values: it grows
// without moving what it holds (a grown vector would copy gigabytes in one
// go), each chunk asked of the memory budget.
class PointColumn {
  public:
    std::int64_t size() const { return size_; }

    // Appends v[0..n-1], or the value `fill` n times when v is null; false
    // after error 1.
    bool Append(const double* v, std::int64_t n, double fill, const char* op) {
        while (n > 0) {
            const std::int64_t at = size_ % kChunkValues;
            if (at == 0 && !NewChunk(op)) return false;
            const std::int64_t k = std::min(n, kChunkValues - at);
            double* to = chunks_.back().get() + at;
            if (v != nullptr) {
                std::copy(v, v + k, to);
                v += k;
            } else {
                std::fill(to, to + k, fill);
            }
            size_ += k;
            n -= k;
        }
        return true;
    }

    // Copies the values to out chunk by chunk, giving each chunk back once
    // copied and asking stop before every block of kStopBlock values but
    // the first; stopped when it said stop.
    KernelStatus MoveTo(double* out, StopTest stop) {
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            const std::int64_t at = static_cast<std::int64_t>(c) * kChunkValues;
            const double* from = chunks_[c].get();
            const KernelStatus copied =
                ForEachStopBlock(std::min(kChunkValues, size_ - at), stop,
                                 [from, to = out + at](std::int64_t lo, std::int64_t hi) {
                                     std::copy(from + lo, from + hi, to + lo);
                                 });
            if (copied.stopped() || (c + 1 < chunks_.size() && stop())) return kStopped;
            chunks_[c].reset();
        }
        return kFinished;
    }

  private:
    bool NewChunk(const char* op) {
        std::unique_ptr<double[]> chunk(TryNewBlock<double>(kChunkValues));
        if (!Check(chunk != nullptr, kErrNoMemory, std::string(op) + ": no memory")) return false;
        chunks_.push_back(std::move(chunk));
        return true;
    }

    std::vector<std::unique_ptr<double[]>> chunks_;
    std::int64_t size_ = 0;
};

// The points of a contour: two coordinates (contour2) or three (contour3,
// where every plane holds one of them fixed).
struct LinePoints {
    std::vector<PointColumn> cols;
    // The coordinate the plane fixes (none for contour2) and its value.
    int fixed = -1;
    double value = 0.0;

    // Moves the plane's points over (its two free coordinates in order, the
    // fixed one put in its place) and empties pts; false after error 1.
    bool Take(PlanePoints& pts, const char* op) {
        const std::int64_t n = static_cast<std::int64_t>(pts.u.size());
        std::size_t free = 0;
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const bool isFixed = static_cast<int>(c) == fixed;
            const double* v = isFixed ? nullptr : (free++ == 0 ? pts.u.data() : pts.w.data());
            if (!cols[c].Append(v, n, value, op)) return false;
        }
        pts.u.clear();
        pts.w.clear();
        return true;
    }
};

// Hands the points (dims coordinates of m points) and their segment table
// over; error 26 when there is none, error 2 when too many. The copy and the
// table ask the interrupt per block: false after it (error 4000 recorded).
bool HandOver(LinePoints& pts, ZblReal<double>& retl, ZblReal<double>& retp, const char* op) {
    const std::int64_t m = pts.cols[0].size();
    if (!Check(m > 0, kErrNoEntries, "Try to create a contour line with no entries")) return false;
    const std::int64_t k = static_cast<std::int64_t>(pts.cols.size());
    const ZblIndex shapeP(static_cast<zbllong>(m), static_cast<zbllong>(k));
    if (!Check(m * k <= INT32_MAX, kErrTooBig, std::string(op) + " : too many points")) {
        return false;
    }
    const std::int64_t segs = m / 2;
    std::unique_ptr<double[]> points(TryNewBlock<double>(m * k));
    std::unique_ptr<double[]> lines(segs > 0 ? TryNewBlock<double>(2 * segs) : new double[0]);
    if (!Check(points != nullptr && lines != nullptr, kErrNoMemory,
               std::string(op) + ": no memory")) {
        return false;
    }
    const StopTest stop = InterruptStop();
    for (std::int64_t c = 0; c < k; ++c) {
        if ((c > 0 && stop()) || pts.cols[c].MoveTo(points.get() + c * m, stop).stopped())
            return RecordInterrupt();
    }
    double* const l = lines.get();
    if (!BlocksHearingInterrupt(segs, [l, segs](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t s = lo; s < hi; ++s) {
                l[s] = static_cast<double>(2 * s + 1);
                l[segs + s] = static_cast<double>(2 * s + 2);
            }
        })) {
        return false;
    }
    retp.setdim(shapeP);
    retp.setptr(points.release());
    retl.setdim(ZblIndex(static_cast<zbllong>(segs), 2));
    retl.setptr(lines.release());
    return true;
}

// Asks stop once per 64 K cells of work; its answer "stop" stays.
class CellAsker {
  public:
    // Counts n cells about to be worked; true once stop said stop.
    bool Stop(std::int64_t n) {
        if (stopped_) return true;
        done_ += n;
        if (done_ >= kStopBlock) {
            done_ = 0;
            stopped_ = stop_();
        }
        return stopped_;
    }

  private:
    StopTest stop_ = InterruptStop();
    std::int64_t done_ = 0;
    bool stopped_ = false;
};

// Traces the cells of one plane, (i, j) for i < ni, j < nj (j fastest), in
// segments of at most kSegmentCells cells of a row: cell(i, j, pts) appends
// a cell's points; after each segment they move to out. False after an
// interrupt (recorded) or error 1.
template <class Cell>
bool TracePlane(std::int64_t ni, std::int64_t nj, Cell cell, PlanePoints& pts, LinePoints& out,
                CellAsker& ask, const char* op) {
    for (std::int64_t i = 0; i < ni; ++i) {
        for (std::int64_t j0 = 0; j0 < nj; j0 += kSegmentCells) {
            const std::int64_t j1 = std::min(nj, j0 + kSegmentCells);
            if (ask.Stop(j1 - j0)) return RecordInterrupt();
            if (!Room({&pts.u, &pts.w}, kCellPoints * (j1 - j0), op)) return false;
            for (std::int64_t j = j0; j < j1; ++j) cell(i, j, pts);
            if (!out.Take(pts, op)) return false;
        }
    }
    return true;
}

}  // namespace

bool Contour2Of(const ZblReal<double>& grid, const ZblReal<double>& cut, ZblReal<double>& retl,
                ZblReal<double>& retp) {
    if (!ContourArgsOk(grid, cut, 3, "contour2")) return false;
    const double level = cut[0];
    const std::int64_t n = grid.dimension(0);
    const double* x = grid.getptr();
    const double* y = x + n;
    const double* z = y + n;
    const std::int64_t ny = Run(n, [&](std::int64_t r) { return x[r] == x[r - 1]; });
    if (!Check(n % ny == 0, kErrNotConformable, "contour2 : rows(x)<> #xgrid * #ygrid"))
        return false;
    const std::int64_t nx = n / ny;
    PlanePoints pts;
    LinePoints out;
    out.cols.resize(2);
    CellAsker ask;
    auto cell = [&](std::int64_t i, std::int64_t j, PlanePoints& p) {
        LevelInCell(x[i * ny], x[(i + 1) * ny], y[j], y[j + 1], z[i * ny + j], z[(i + 1) * ny + j],
                    z[(i + 1) * ny + j + 1], z[i * ny + j + 1], level, p);
    };
    if (!TracePlane(nx - 1, ny - 1, cell, pts, out, ask, "contour2")) return false;
    return HandOver(out, retl, retp, "contour2");
}

bool Contour3Of(const ZblReal<double>& grid, const ZblReal<double>& cut, ZblReal<double>& retl,
                ZblReal<double>& retp) {
    if (!ContourArgsOk(grid, cut, 4, "contour3")) return false;
    const double level = cut[0];
    const std::int64_t n = grid.dimension(0);
    const double* x = grid.getptr();
    const double* y = x + n;
    const double* z = y + n;
    const double* f = z + n;
    const std::int64_t nz = Run(n, [&](std::int64_t r) { return !(z[r] < z[r - 1]); });
    if (!Check(n % nz == 0, kErrNotConformable, "contour3 : rows(x) mod #zgrid <> 0")) return false;
    const std::int64_t yrun = Run(n, [&](std::int64_t r) { return !(y[r] < y[r - 1]); });
    if (!Check(yrun % nz == 0, kErrNotConformable, "contour3 : rows(x) mod #ygrid <> 0"))
        return false;
    const std::int64_t ny = yrun / nz;
    if (!Check(n % (ny * nz) == 0, kErrNotConformable, "contour3 : rows(x) mod #xgrid <> 0")) {
        return false;
    }
    const std::int64_t nx = n / (ny * nz);
    auto X = [&](std::int64_t i) { return x[i * ny * nz]; };
    auto Y = [&](std::int64_t j) { return y[j * nz]; };
    auto Z = [&](std::int64_t k) { return z[k]; };
    auto F = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
        return f[(i * ny + j) * nz + k];
    };

    PlanePoints pts;
    LinePoints out;
    out.cols.resize(3);
    CellAsker ask;
    // Planes of constant z, then y, then x.
    out.fixed = 2;
    for (std::int64_t k = 0; k < nz; ++k) {
        out.value = Z(k);
        auto cell = [&](std::int64_t i, std::int64_t j, PlanePoints& p) {
            LevelInCell(X(i), X(i + 1), Y(j), Y(j + 1), F(i, j, k), F(i + 1, j, k),
                        F(i + 1, j + 1, k), F(i, j + 1, k), level, p);
        };
        if (!TracePlane(nx - 1, ny - 1, cell, pts, out, ask, "contour3")) return false;
    }
    out.fixed = 1;
    for (std::int64_t j = 0; j < ny; ++j) {
        out.value = Y(j);
        auto cell = [&](std::int64_t i, std::int64_t k, PlanePoints& p) {
            LevelInCell(X(i), X(i + 1), Z(k), Z(k + 1), F(i, j, k), F(i + 1, j, k),
                        F(i + 1, j, k + 1), F(i, j, k + 1), level, p);
        };
        if (!TracePlane(nx - 1, nz - 1, cell, pts, out, ask, "contour3")) return false;
    }
    out.fixed = 0;
    for (std::int64_t i = 0; i < nx; ++i) {
        out.value = X(i);
        auto cell = [&](std::int64_t j, std::int64_t k, PlanePoints& p) {
            LevelInCell(Y(j), Y(j + 1), Z(k), Z(k + 1), F(i, j, k), F(i, j + 1, k),
                        F(i, j + 1, k + 1), F(i, j, k + 1), level, p);
        };
        if (!TracePlane(ny - 1, nz - 1, cell, pts, out, ask, "contour3")) return false;
    }
    return HandOver(out, retl, retp, "contour3");
}

std::unique_ptr<ZblReal<double>> GenarOf(const ZblReal<double>& x, const ZblReal<double>& s,
                                         const ZblReal<double>& alpha) {
    const std::int64_t p = alpha.dimension(0), n = x.dimension(0);
    if (!Check(s.dimension(0) == p, kErrGenar,
               "the number of rows of alpha and startval must be equal") ||
        !Check(p <= n, kErrGenar, "order exceeds series length") ||
        !Check(x.hasdata() && s.hasdata() && alpha.hasdata(), kErrGenar, "genar: empty argument")) {
        return nullptr;
    }
    auto y = std::make_unique<ZblReal<double>>(x);
    if (!y->hasdata()) return nullptr;  // the copy was refused: error 1 recorded
    const std::int64_t m = x.shape().total64() / n;
    if (AutoregressiveSeries(y->getptr(), n, m, s.getptr(), s.shape().total64() / p, alpha.getptr(),
                             alpha.shape().total64() / p, p, InterruptStop())
            .stopped()) {
        RecordInterrupt();
        return nullptr;
    }
    return y;
}

}  // namespace zbl
