// Natural cubic interpolating and smoothing splines on five-band systems.
#include "spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "growasking.h"
#include "nonfinite.h"

namespace zbl {

namespace {

using Vec = std::vector<double>;

// The question of a loop over points, asked at the head of every
// kStopBlock-th step but the first (steps counted from 0 or from the end):
// true when stop said stop. The loops keep the published order of their
// steps; the test is one mask on the index.
bool Stops(std::int64_t i, StopTest stop) {
    // The mask finds multiples of kStopBlock only if that constant is a power of two. Index 0 asks
    // nothing, so a loop no longer than one block never asks.
    return i > 0 && (i & (kStopBlock - 1)) == 0 && stop();
}

bool Spacings(const double* x, std::int64_t m, Vec& h, StopTest stop) {
    if (!AssignAsking(h, m > 1 ? m - 1 : 0, stop)) return false;
    for (std::int64_t i = 0; i + 1 < m; ++i) {
        if (Stops(i, stop)) return false;
        h[i] = x[i + 1] - x[i];
    }
    return true;
}

// r = Q'y: the second divided differences scaled as the system needs.
bool SecondDifferences(const double* y, const Vec& h, std::int64_t m, Vec& r, StopTest stop) {
    if (!AssignAsking(r, m - 2, stop)) return false;
    for (std::int64_t j = 0; j + 2 < m; ++j) {
        if (Stops(j, stop)) return false;
        // Entry j belongs to the interior knot j + 1: the slope after it minus the slope before
        // it. Unit gaps with y = 0, 1, 4 give 3 - 1 = 2.
        r[j] = (y[j + 2] - y[j + 1]) / h[j + 1] - (y[j + 1] - y[j]) / h[j];
    }
    return true;
}

// The band store of R + alpha Q'W^-1 Q (alpha 0: R alone).
bool SmoothingBand(const Vec& h, const double* w, std::int64_t m, double alpha, Vec& b,
                   StopTest stop) {
    const std::int64_t n = m - 2;
    if (!AssignAsking(b, 3 * n, stop)) return false;
    for (std::int64_t j = 0; j < n; ++j) {
        if (Stops(j, stop)) return false;
        // Column j of Q touches knots j, j + 1 and j + 2, hence the three weights in the diagonal;
        // adjacent columns share two knots, columns two apart share one. With unit gaps, unit
        // weights and alpha = 1, the penalty adds 1, -4, 6 to the 0, 1/6, 2/3 of R.
        const double ij = 1.0 / h[j], ij1 = 1.0 / h[j + 1];
        double diag = (h[j] + h[j + 1]) / 3.0;
        // w is read only for a nonzero alpha, which lets spline_ pass a null pointer.
        if (alpha != 0.0) {
            diag += alpha *
                    (ij * ij / w[j] + (ij + ij1) * (ij + ij1) / w[j + 1] + ij1 * ij1 / w[j + 2]);
        }
        b[3 * j + 2] = diag;
        if (j >= 1) {
            double off = h[j] / 6.0;
            if (alpha != 0.0) {
                off += alpha *
                       (-(1.0 / h[j - 1] + ij) / (h[j] * w[j]) - (ij + ij1) / (h[j] * w[j + 1]));
            }
            b[3 * j + 1] = off;
        }
        // With alpha 0 this slot is not written, yet cholesky_5 reads it from row 2 on, so
        // AssignAsking must have left zeros.
        if (j >= 2 && alpha != 0.0) b[3 * j] = alpha / (h[j - 1] * h[j] * w[j]);
    }
    return true;
}

// yhat[i] = y0[i] - alpha (Q gamma)[i] / w[i].
bool Smoothed(const double* y0, const Vec& gamma, const Vec& h, const double* w, std::int64_t m,
              double alpha, double* yhat, StopTest stop) {
    const std::int64_t n = m - 2;
    for (std::int64_t i = 0; i < m; ++i) {
        if (Stops(i, stop)) return false;
        double qg = 0.0;
        // The tests drop columns of Q that do not exist at the ends: the first knot sees only
        // gamma[0], the last only gamma[n - 1]. For m = 3 and unit gaps, qg is gamma[0] times 1,
        // -2, 1.
        if (i - 2 >= 0 && i - 2 < n) qg += gamma[i - 2] / h[i - 1];
        if (i - 1 >= 0 && i - 1 < n) qg -= (1.0 / h[i - 1] + 1.0 / h[i]) * gamma[i - 1];
        if (i < n) qg += gamma[i] / h[i];
        yhat[i] = y0[i] - alpha * qg / w[i];
    }
    return true;
}

// gamma covers the interior knots only, so its values move up one place and the two ends get the
// zero curvature of a natural spline.
bool SecondDerivatives(const Vec& gamma, std::int64_t m, double* g2, StopTest stop) {
    g2[0] = 0.0;
    g2[m - 1] = 0.0;
    for (std::int64_t i = 1; i + 1 < m; ++i) {
        if (Stops(i, stop)) return false;
        g2[i] = gamma[i - 1];
    }
    return true;
}

// The cubic of interval k (1..m-1) at v.
double Cubic(const double* x, const double* y, const double* g2, std::int64_t k, double v) {
    // a and b weight the left and right knots. At v = x[k] they are 0 and 1, the cubic terms
    // vanish and y[k] comes back; outside the interval one weight turns negative and the same
    // cubic is extended. With h = 1, zero ordinates and both g2 equal to 6, the midpoint gives
    // -0.75.
    const double h = x[k] - x[k - 1];
    const double a = (x[k] - v) / h;
    const double b = 1.0 - a;
    return a * y[k - 1] + b * y[k] +
           ((a * a * a - a) * g2[k - 1] + (b * b * b - b) * g2[k]) * h * h / 6.0;
}

}  // namespace

// Compacts in place: k never passes i, so a group is written only over points already read. x = 1,
// 1, 2 with y = 3, 5, 7 becomes x = 1, 2 and y = 4, 7, with t = 2, 1.
KernelStatus tie(double* x, double* y, double* w, double* t, std::int64_t n, std::int64_t* m,
                 StopTest stop) {
    std::int64_t k = 0, i = 0, asked = 0;
    while (i < n) {
        // Asked per kStopBlock points grouped, whatever the runs' lengths.
        if (i - asked >= kStopBlock) {
            asked = i;
            if (stop()) return kStopped;
        }
        double mean = y[i];
        double weight = w != nullptr ? w[i] : 0.0;
        double count = 1.0;
        std::int64_t j = 1;
        for (; i + j < n; ++j) {
            // The comparison is with the run's first point, so a smaller abscissa also joins. A
            // NaN is never greater than anything and would be merged without its own tests.
            if (x[i + j] > x[i] || std::isnan(x[i + j]) || std::isnan(x[i])) break;
            count += 1.0;
            if (w != nullptr) weight += w[i + j];
            mean = y[i + j] / count + (1.0 - 1.0 / count) * mean;
        }
        x[k] = x[i];
        y[k] = mean;
        if (w != nullptr) w[k] = weight;
        t[k] = count;
        ++k;
        i += j;
    }
    *m = k;
    return kFinished;
}

std::int64_t tie(double* x, double* y, double* w, double* t, std::int64_t n) {
    std::int64_t m = 0;
    static_cast<void>(tie(x, y, w, t, n, &m, StopTest{}));
    return m;
}

std::int64_t tie(double* x, double* y, double* t, std::int64_t n) {
    return tie(x, y, nullptr, t, n);
}

KernelStatus untie(double* v, const double* t, std::int64_t m, std::int64_t* total, StopTest stop) {
    std::int64_t sum = 0;
    for (std::int64_t k = 0; k < m; ++k) {
        if (Stops(k, stop)) return kStopped;
        sum += static_cast<std::int64_t>(t[k]);
    }
    // From the end, so that no value is overwritten before it is copied.
    std::int64_t to = sum, asked = sum;
    // The write position stays at or above k as long as each count is at least 1, as tie produces
    // them. v = 4, 7 with t = 2, 1 becomes 4, 4, 7.
    for (std::int64_t k = m - 1; k >= 0; --k) {
        if (asked - to >= kStopBlock) {
            asked = to;
            if (stop()) return kStopped;
        }
        const std::int64_t c = static_cast<std::int64_t>(t[k]);
        const double value = v[k];
        for (std::int64_t r = 0; r < c; ++r) v[--to] = value;
    }
    *total = sum;
    return kFinished;
}

std::int64_t untie(double* v, const double* t, std::int64_t m) {
    std::int64_t total = 0;
    static_cast<void>(untie(v, t, m, &total, StopTest{}));
    return total;
}

KernelStatus cholesky_5(const double* a, double* d, double* l, std::int64_t n, StopTest stop) {
    if (n < 1) return kFinished;
    d[0] = a[2];
    // The first two rows are done apart because they lack the predecessors the loop reads; L
    // entries that fall outside the matrix are set to zero.
    l[0] = l[1] = 0.0;
    if (n > 1) {
        l[2] = 0.0;
        l[3] = a[4] / d[0];
        d[1] = a[5] - l[3] * l[3] * d[0];
    }
    for (std::int64_t i = 2; i < n; ++i) {
        if (Stops(i, stop)) return kStopped;
        // A row needs only the two rows before it. Rows are not exchanged, so a zero pivot carries
        // on into later divisions. For a 2 x 2 matrix with 2 on the diagonal and 1 beside it, d =
        // 2, 1.5 and L(1, 0) = 0.5.
        l[2 * i] = a[3 * i] / d[i - 2];
        l[2 * i + 1] = (a[3 * i + 1] - l[2 * (i - 1) + 1] * l[2 * i] * d[i - 2]) / d[i - 1];
        d[i] =
            a[3 * i + 2] - l[2 * i + 1] * l[2 * i + 1] * d[i - 1] - l[2 * i] * l[2 * i] * d[i - 2];
    }
    return kFinished;
}

// Factors a, solves L z = b, divides by D, then solves L' x = z from the last row up. x is first
// written after b has been read in full, so the two may share storage.
KernelStatus eqn(const double* a, const double* b, double* x, std::int64_t n, StopTest stop) {
    if (n < 1) return kFinished;
    Vec d, l, z;
    if (!AssignAsking(d, n, stop) || !AssignAsking(l, 2 * n, stop) || !AssignAsking(z, n, stop) ||
        cholesky_5(a, d.data(), l.data(), n, stop).stopped())
        return kStopped;
    z[0] = b[0];
    if (n > 1) z[1] = b[1] - l[3] * z[0];
    for (std::int64_t i = 2; i < n; ++i) {
        if (Stops(i, stop)) return kStopped;
        z[i] = b[i] - l[2 * i + 1] * z[i - 1] - l[2 * i] * z[i - 2];
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (Stops(i, stop)) return kStopped;
        z[i] /= d[i];
    }
    x[n - 1] = z[n - 1];
    if (n > 1) x[n - 2] = z[n - 2] - l[2 * (n - 1) + 1] * x[n - 1];
    for (std::int64_t i = n - 3; i >= 0; --i) {
        if (Stops(i, stop)) return kStopped;
        x[i] = z[i] - l[2 * (i + 1) + 1] * x[i + 1] - l[2 * (i + 2)] * x[i + 2];
    }
    return kFinished;
}

KernelStatus diagonal(const double* a, std::int64_t n, double* s, StopTest stop) {
    if (n < 2) return kFinished;
    Vec d, l;
    if (!AssignAsking(d, n, stop) || !AssignAsking(l, 2 * n, stop) ||
        cholesky_5(a, d.data(), l.data(), n, stop).stopped() ||
        ForEachStopBlock(3 * n, stop, [s](std::int64_t lo, std::int64_t hi) {
            std::fill(s + lo, s + hi, 0.0);
        }).stopped())
        return kStopped;
    const auto l1 = [&](std::int64_t i) { return l[2 * i + 1]; };
    const auto l0 = [&](std::int64_t i) { return l[2 * i]; };
    // sigma(j, j) at s[3j+2], sigma(j-1, j) at s[3j+1], sigma(j-2, j) at s[3j].
    s[3 * (n - 1) + 2] = 1.0 / d[n - 1];
    // With d = 2, 1.5 and L(1, 0) = 0.5, the corner is 2/3, this entry is -1/3 and the next is 1/2
    // + 1/2 * 1/3 = 2/3.
    s[3 * (n - 1) + 1] = -l1(n - 1) * s[3 * (n - 1) + 2];
    s[3 * (n - 2) + 2] = 1.0 / d[n - 2] - l1(n - 1) * s[3 * (n - 1) + 1];
    for (std::int64_t i = n - 3; i >= 0; --i) {
        if (Stops(i, stop)) return kStopped;
        // Both values use only stored entries of rows i + 1 and i + 2, and the diagonal entry
        // below uses both. The descending order is therefore essential, and the full inverse is
        // never formed.
        const double sii2 = -l1(i + 1) * s[3 * (i + 2) + 1] - l0(i + 2) * s[3 * (i + 2) + 2];
        const double sii1 = -l1(i + 1) * s[3 * (i + 1) + 2] - l0(i + 2) * s[3 * (i + 2) + 1];
        s[3 * (i + 2)] = sii2;
        s[3 * (i + 1) + 1] = sii1;
        s[3 * i + 2] = 1.0 / d[i] - l1(i + 1) * sii1 - l0(i + 2) * sii2;
    }
    return kFinished;
}

KernelStatus trace(const double* b, const double* h, const double* w, std::int64_t m, double* value,
                   StopTest stop) {
    const std::int64_t n = m - 2;
    Vec s;
    if (!AssignAsking(s, 3 * n, stop) || diagonal(b, n, s.data(), stop).stopped()) return kStopped;
    // sigma(j, k) for |j - k| <= 2, from the store.
    const auto sigma = [&](std::int64_t j, std::int64_t k) {
        // The inverse is symmetric, so the pair is ordered first and the distance k - j selects
        // the slot in row k. The columns of one row of Q lie at most two apart, so the stored
        // diagonals cover each pair.
        if (j > k) std::swap(j, k);
        return s[3 * k + 2 - (k - j)];
    };
    double total = 0.0;
    for (std::int64_t i = 0; i < m; ++i) {
        if (Stops(i, stop)) return kStopped;
        // Row i of Q: columns i (1/h[i]), i-1 (-(1/h[i-1] + 1/h[i])), i-2 (1/h[i-1]).
        std::int64_t col[3];
        double q[3];
        int c = 0;
        if (i < n) {
            col[c] = i;
            q[c++] = 1.0 / h[i];
        }
        if (i - 1 >= 0 && i - 1 < n) {
            col[c] = i - 1;
            q[c++] = -(1.0 / h[i - 1] + 1.0 / h[i]);
        }
        if (i - 2 >= 0 && i - 2 < n) {
            col[c] = i - 2;
            q[c++] = 1.0 / h[i - 1];
        }
        double form = 0.0;
        for (int u = 0; u < c; ++u) {
            for (int v = 0; v < c; ++v) form += q[u] * sigma(col[u], col[v]) * q[v];
        }
        total += form / w[i];
    }
    *value = total;
    return kFinished;
}

KernelStatus spline_(const double* x, const double* y, double* g2, std::int64_t m, StopTest stop) {
    Vec h, r, band;
    if (!Spacings(x, m, h, stop) || !SecondDifferences(y, h, m, r, stop) ||
        !SmoothingBand(h, nullptr, m, 0.0, band, stop))
        return kStopped;
    Vec gamma;
    if (!AssignAsking(gamma, m - 2, stop) ||
        eqn(band.data(), r.data(), gamma.data(), m - 2, stop).stopped() ||
        !SecondDerivatives(gamma, m, g2, stop))
        return kStopped;
    return kFinished;
}

void spline_(const double* x, const double* y, double* g2, std::int64_t m) {
    static_cast<void>(spline_(x, y, g2, m, StopTest{}));
}

KernelStatus splsm_(const double* x, double* y, double* g2, const double* w, std::int64_t m,
                    double alpha, StopTest stop) {
    Vec h, r, band;
    if (!Spacings(x, m, h, stop) || !SecondDifferences(y, h, m, r, stop) ||
        !SmoothingBand(h, w, m, alpha, band, stop))
        return kStopped;
    Vec gamma, y0;
    if (!AssignAsking(gamma, m - 2, stop) ||
        eqn(band.data(), r.data(), gamma.data(), m - 2, stop).stopped() ||
        !CopyAsking(y0, y, m, stop))
        return kStopped;
    if (!Smoothed(y0.data(), gamma, h, w, m, alpha, y, stop) ||
        !SecondDerivatives(gamma, m, g2, stop))
        return kStopped;
    return kFinished;
}

void splsm_(const double* x, double* y, double* g2, const double* w, std::int64_t m, double alpha) {
    static_cast<void>(splsm_(x, y, g2, w, m, alpha, StopTest{}));
}

KernelStatus splad_(const double* x, double* y, double* g2, const double* w, std::int64_t m,
                    StopTest stop) {
    Vec h, r;
    if (!Spacings(x, m, h, stop)) return kStopped;
    Vec y0;
    if (!CopyAsking(y0, y, m, stop) || !SecondDifferences(y0.data(), h, m, r, stop))
        return kStopped;
    // The mean squared step between neighbours is the bar for the first score: if the score at
    // alpha = 1 is not below it, the search ends with that fit.
    double s = 0.0;
    for (std::int64_t i = 1; i < m; ++i) {
        if (Stops(i, stop)) return kStopped;
        s += (y[i - 1] - y[i]) * (y[i - 1] - y[i]);
    }
    s /= static_cast<double>(m - 1);
    double alpha = 1.0;
    Vec gamma, yhat, band;
    if (!AssignAsking(gamma, m - 2, stop) || !AssignAsking(yhat, m, stop)) return kStopped;
    Vec fallbackGamma, fallbackY;
    bool useFallback = true;
    for (int pass = 0; pass < 32000; ++pass) {
        // r does not depend on alpha and is formed once; band, gamma and yhat are rebuilt in each
        // pass, while y and g2 stay untouched until the search is over.
        if (stop() || !SmoothingBand(h, w, m, alpha, band, stop) ||
            eqn(band.data(), r.data(), gamma.data(), m - 2, stop).stopped() ||
            !Smoothed(y0.data(), gamma, h, w, m, alpha, yhat.data(), stop))
            return kStopped;
        // Keeps the fit of the second trial, alpha = 1 / 1.1, to be returned if the passes run out
        // with the score still falling.
        if (pass == 1 && (!CopyAsking(fallbackGamma, gamma.data(), m - 2, stop) ||
                          !CopyAsking(fallbackY, yhat.data(), m, stop)))
            return kStopped;
        double t = 0.0;
        if (trace(band.data(), h.data(), w, m, &t, stop).stopped()) return kStopped;
        double v = 0.0;
        for (std::int64_t i = 0; i < m; ++i) {
            if (Stops(i, stop)) return kStopped;
            v += w[i] * (y0[i] - yhat[i]) * (y0[i] - yhat[i]);
        }
        // The residual is alpha W^-1 Q gamma, so alpha * t is the trace of the identity minus the
        // smoothing matrix, as cross-validation needs.
        v /= (alpha * t) * (alpha * t);
        // A NaN score never falls: the search would run all its passes.
        if (v >= s || std::isnan(v)) {
            // The fit kept is the one just computed, at the first alpha whose score did not fall.
            useFallback = false;
            break;
        }
        s = v;
        alpha /= 1.1;
    }
    if (useFallback && !fallbackGamma.empty()) {
        gamma.swap(fallbackGamma);
        yhat.swap(fallbackY);
    }
    std::copy(yhat.begin(), yhat.end(), y);
    // An empty stop test is passed so that no stop can fall between writing y and writing g2.
    static_cast<void>(SecondDerivatives(gamma, m, g2, StopTest{}));
    return kFinished;
}

KernelStatus splint_(const double* x, const double* y, const double* g2, std::int64_t m,
                     const double* xs, double* out, std::int64_t nout, StopTest stop) {
    for (std::int64_t j = 0; j < nout; ++j) {
        if (j % kStopBlock == 0 && stop()) return kStopped;
        const double v = xs[j];
        if (std::isnan(v) || m < 2) {
            out[j] = kNaN;
            continue;
        }
        std::int64_t k;
        if (v < x[0]) {
            k = 1;
        } else if (v > x[m - 1]) {
            k = m - 1;
        } else {
            // The first knot k >= 1 with v <= x[k].
            k = std::lower_bound(x + 1, x + m, v) - x;
            // For ordered knots the search already ends inside the range; the clamp matters when a
            // NaN last knot defeats the comparisons. Knots 0, 1, 3 give interval 1 for v = 1 and
            // interval 2 for v = 2.
            if (k > m - 1) k = m - 1;
        }
        out[j] = Cubic(x, y, g2, k, v);
    }
    return kFinished;
}

KernelStatus splinec(double* x, double* y, double* g2, std::int64_t n, StopTest stop) {
    Vec t;
    std::int64_t m = 0, total = 0;
    if (!AssignAsking(t, n, stop) || tie(x, y, nullptr, t.data(), n, &m, stop).stopped())
        return kStopped;
    if (m < 4) return kFinished;
    // The counts in t sum to n, so each untie call fills n slots; g2 therefore needs room for n
    // values although spline_ writes only m.
    if (spline_(x, y, g2, m, stop).stopped() || untie(x, t.data(), m, &total, stop).stopped() ||
        untie(g2, t.data(), m, &total, stop).stopped() ||
        untie(y, t.data(), m, &total, stop).stopped())
        return kStopped;
    return kFinished;
}

}  // namespace zbl
