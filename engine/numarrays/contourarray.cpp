#include "contourarray.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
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

// Hands the points (dims coordinates of m points) and their segment table
// over; error 26 when there is none, error 2 when too many.
bool HandOver(const std::vector<const std::vector<double>*>& cols, ZblReal<double>& retl,
              ZblReal<double>& retp, const char* op) {
    const std::int64_t m = static_cast<std::int64_t>(cols[0]->size());
    if (!Check(m > 0, kErrNoEntries, "Try to create a contour line with no entries")) return false;
    const std::int64_t k = static_cast<std::int64_t>(cols.size());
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
    for (std::int64_t c = 0; c < k; ++c)
        std::copy(cols[c]->begin(), cols[c]->end(), points.get() + c * m);
    for (std::int64_t s = 0; s < segs; ++s) {
        lines[s] = static_cast<double>(2 * s + 1);
        lines[segs + s] = static_cast<double>(2 * s + 2);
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
    CellAsker ask;
    for (std::int64_t i = 0; i + 1 < nx; ++i) {
        if (ask.Stop(ny)) return RecordInterrupt();
        if (!Room({&pts.u, &pts.w}, kCellPoints * (ny - 1), "contour2")) return false;
        for (std::int64_t j = 0; j + 1 < ny; ++j) {
            LevelInCell(x[i * ny], x[(i + 1) * ny], y[j], y[j + 1], z[i * ny + j],
                        z[(i + 1) * ny + j], z[(i + 1) * ny + j + 1], z[i * ny + j + 1], level,
                        pts);
        }
    }
    return HandOver({&pts.u, &pts.w}, retl, retp, "contour2");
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

    std::vector<double> px, py, pz;
    PlanePoints pts;
    // Moves the plane's points into the three columns with the constant one.
    auto flush = [&](int constant, double value) {
        if (!Room({&px, &py, &pz}, static_cast<std::int64_t>(pts.u.size()), "contour3"))
            return false;
        for (std::size_t q = 0; q < pts.u.size(); ++q) {
            const double u = pts.u[q], w = pts.w[q];
            px.push_back(constant == 0 ? value : u);
            py.push_back(constant == 1 ? value : (constant == 0 ? u : w));
            pz.push_back(constant == 2 ? value : w);
        }
        pts.u.clear();
        pts.w.clear();
        return true;
    };
    // Each row of cells first makes room for what it may add.
    auto room = [&](std::int64_t cells) {
        return Room({&pts.u, &pts.w}, kCellPoints * cells, "contour3");
    };
    CellAsker ask;
    for (std::int64_t k = 0; k < nz; ++k) {
        for (std::int64_t i = 0; i + 1 < nx; ++i) {
            if (ask.Stop(ny)) return RecordInterrupt();
            if (!room(ny - 1)) return false;
            for (std::int64_t j = 0; j + 1 < ny; ++j)
                LevelInCell(X(i), X(i + 1), Y(j), Y(j + 1), F(i, j, k), F(i + 1, j, k),
                            F(i + 1, j + 1, k), F(i, j + 1, k), level, pts);
        }
        if (!flush(2, Z(k))) return false;
    }
    for (std::int64_t j = 0; j < ny; ++j) {
        for (std::int64_t i = 0; i + 1 < nx; ++i) {
            if (ask.Stop(nz)) return RecordInterrupt();
            if (!room(nz - 1)) return false;
            for (std::int64_t k = 0; k + 1 < nz; ++k)
                LevelInCell(X(i), X(i + 1), Z(k), Z(k + 1), F(i, j, k), F(i + 1, j, k),
                            F(i + 1, j, k + 1), F(i, j, k + 1), level, pts);
        }
        if (!flush(1, Y(j))) return false;
    }
    for (std::int64_t i = 0; i < nx; ++i) {
        for (std::int64_t j = 0; j + 1 < ny; ++j) {
            if (ask.Stop(nz)) return RecordInterrupt();
            if (!room(nz - 1)) return false;
            for (std::int64_t k = 0; k + 1 < nz; ++k)
                LevelInCell(Y(j), Y(j + 1), Z(k), Z(k + 1), F(i, j, k), F(i, j + 1, k),
                            F(i, j + 1, k + 1), F(i, j, k + 1), level, pts);
        }
        if (!flush(0, X(i))) return false;
    }
    return HandOver({&px, &py, &pz}, retl, retp, "contour3");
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
