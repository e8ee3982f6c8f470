// Householder QR with column pivoting (LINPACK DQRDC) and the explicit
// factors Q and R.
#include "qr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace zbl {

namespace {

using i64 = std::int64_t;

double ColumnNorm(const double* c, i64 from, i64 to) {
    double s = 0.0;
    for (i64 i = from; i < to; ++i) s += c[i] * c[i];
    return std::sqrt(s);
}

void SwapColumns(double* x, i64 ldx, i64 n, i64 a, i64 b) {
    if (a == b) return;
    std::swap_ranges(x + a * ldx, x + a * ldx + n, x + b * ldx);
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): LINPACK's DQRDC as published
KernelStatus sqrdc(double* x, std::int64_t ldx, std::int64_t n, std::int64_t p, double* qraux,
                   std::int64_t* jpvt, std::int64_t job, StopTest stop) {
    const i64 nn = n;
    const i64 pp = p;
    const i64 ld = ldx;
    if (pp <= 0) return kFinished;
    std::fill(qraux, qraux + pp, 0.0);
    std::vector<double> work(static_cast<std::size_t>(pp), 0.0);
    auto col = [&](i64 j) { return x + j * ld; };

    i64 pl = 0;
    i64 pu = 0;
    if (job != 0) {
        // Initial columns move to the front; final columns are marked with
        // -10 - j (negative for column 0 too) ...
        for (i64 j = 0; j < pp; ++j) {
            const bool initial = jpvt[j] > 0;
            const bool final = jpvt[j] < 0;
            jpvt[j] = static_cast<std::int64_t>(final ? -10 - j : j);
            if (initial) {
                SwapColumns(x, ld, nn, pl, j);
                jpvt[j] = jpvt[pl];
                jpvt[pl] = static_cast<std::int64_t>(j);
                ++pl;
            }
        }
        // ... and move to the back.
        pu = pp - 1;
        for (i64 j = pp - 1; j >= 0; --j) {
            if (jpvt[j] >= 0) continue;
            jpvt[j] = -10 - jpvt[j];
            if (j != pu) {
                SwapColumns(x, ld, nn, pu, j);
                std::swap(jpvt[pu], jpvt[j]);
            }
            --pu;
        }
    } else {
        for (i64 j = 0; j < pp; ++j) jpvt[j] = static_cast<std::int64_t>(j);
    }
    // Norms of the free columns. A column costs n terms, so the norms and
    // the updates of a reflection ask per column once more than a block was
    // counted: a question per reflection alone is too rare for long columns.
    StopPacer pace(stop);
    for (i64 j = pl; j <= pu; ++j) {
        if (pace.Ask(nn)) return kStopped;
        qraux[j] = work[j] = ColumnNorm(col(j), 0, nn);
    }

    const i64 lup = std::min(nn, pp);
    for (i64 l = 0; l < lup; ++l) {
        if (stop()) return kStopped;
        if (l >= pl && l < pu) {
            // The free column of largest remaining norm comes to position l.
            double maxnrm = 0.0;
            i64 maxj = l;
            for (i64 j = l; j <= pu; ++j) {
                if (qraux[j] > maxnrm) {
                    maxnrm = qraux[j];
                    maxj = j;
                }
            }
            if (maxj != l) {
                SwapColumns(x, ld, nn, l, maxj);
                qraux[maxj] = qraux[l];
                work[maxj] = work[l];
                std::swap(jpvt[maxj], jpvt[l]);
            }
        }
        qraux[l] = 0.0;
        if (l == nn - 1) continue;
        double* xl = col(l);
        double nrmxl = ColumnNorm(xl, l, nn);
        if (nrmxl == 0.0) continue;
        if (xl[l] != 0.0) nrmxl = std::copysign(std::fabs(nrmxl), xl[l]);
        for (i64 i = l; i < nn; ++i) xl[i] /= nrmxl;
        xl[l] = 1.0 + xl[l];
        // The reflection applied to the remaining columns, with their norms
        // brought up to date.
        for (i64 j = l + 1; j < pp; ++j) {
            if (pace.Ask(nn - l)) return kStopped;
            double* xj = col(j);
            double dot = 0.0;
            for (i64 i = l; i < nn; ++i) dot += xl[i] * xj[i];
            const double t = -dot / xl[l];
            for (i64 i = l; i < nn; ++i) xj[i] += t * xl[i];
            if (j < pl || j > pu || qraux[j] == 0.0) continue;
            const double ratio = std::fabs(xj[l]) / qraux[j];
            double tt = std::max(0.0, 1.0 - ratio * ratio);
            const double keep = tt;
            const double rel = qraux[j] / work[j];
            tt = 1.0 + 0.05 * tt * rel * rel;
            if (tt == 1.0) {
                qraux[j] = work[j] = ColumnNorm(xj, l + 1, nn);
            } else {
                qraux[j] *= std::sqrt(keep);
            }
        }
        qraux[l] = xl[l];
        xl[l] = -nrmxl;
    }
    return kFinished;
}

KernelStatus qrQ(const double* qr, const double* qraux, std::int64_t n, std::int64_t p, double* q,
                 double tol, StopTest stop) {
    const i64 nn = n;
    const i64 m = std::min<i64>(n, p);
    if (ForEachStopBlock(nn * nn, stop, [q](i64 lo, i64 hi) {
            std::fill(q + lo, q + hi, 0.0);
        }).stopped())
        return kStopped;
    for (i64 i = 0; i < nn; ++i) q[i + i * nn] = 1.0;
    if (m <= 0) return kFinished;
    if (stop()) return kStopped;
    const i64 k = m - 1;
    // A column of a reflection costs up to n terms: the columns ask too,
    // once more than a block was counted.
    StopPacer pace(stop);
    // Last reflection on the identity.
    if (std::fabs(qraux[k]) > tol) {
        auto vk = [&](i64 i) { return i == k ? qraux[k] : qr[i + k * nn]; };
        for (i64 j = k; j < nn; ++j) {
            if (pace.Ask(nn - k)) return kStopped;
            const double vj = vk(j);
            for (i64 i = k; i < nn; ++i) q[i + j * nn] -= vk(i) * vj / qraux[k];
        }
    }
    // H_l from the left onto the product of the later reflections.
    for (i64 l = k - 1; l >= 0; --l) {
        if (stop()) return kStopped;
        const double* v = qr + l * nn;
        q[l + l * nn] = 1.0 - qraux[l];
        for (i64 i = l + 1; i < nn; ++i) q[i + l * nn] = -v[i];
        if (!(std::fabs(qraux[l]) > tol)) continue;
        for (i64 j = l + 1; j < nn; ++j) {
            if (pace.Ask(nn - l - 1)) return kStopped;
            double* qj = q + j * nn;
            double s = 0.0;
            for (i64 i = l + 1; i < nn; ++i) s += qj[i] * v[i];
            qj[l] -= s;
            for (i64 i = l + 1; i < nn; ++i) qj[i] -= s * v[i] / qraux[l];
        }
    }
    return kFinished;
}

void qrR(const double* qr, std::int64_t n, std::int64_t p, double* r) {
    const i64 nn = n;
    for (i64 j = 0; j < p; ++j) {
        for (i64 i = 0; i < nn; ++i) r[i + j * nn] = i <= j ? qr[i + j * nn] : 0.0;
    }
}

}  // namespace zbl
