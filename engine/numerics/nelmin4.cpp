// Nelder-Mead, BFGS and Simpson integration over function objects: see
// nelmin4.h.
#include "nelmin4.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zbl {

namespace {

using Vec = std::vector<double>;

// ---- Nelder-Mead ------------------------------------------------------------

// The simplices of one call: simplex j has the vertices j(n+1) .. j(n+1)+n,
// each a column of n coordinates. Every area lies in the caller's work area.
struct Simplices {
    std::int64_t n, p;
    double* S;   // n x (n+1)p vertices
    double* F;   // (n+1)p values
    double* T;   // n x 4p trial points: reflection, expansion, outside, inside
    double* FT;  // 4p trial values
    double* V;   // variance of each simplex's values at its last iteration
    std::int64_t *active, *evaluate, *restart, *worst;

    double* vertex(std::int64_t j, std::int64_t k) { return &S[(j * (n + 1) + k) * n]; }
    double* values(std::int64_t j) { return &F[j * (n + 1)]; }
    double* trial(std::int64_t j, int q) { return &T[(4 * j + q) * n]; }
};

// Hands out consecutive areas of a work block.
template <class T>
struct Carver {
    T* next;
    T* take(std::int64_t count) {
        T* area = next;
        next += count;
        return area;
    }
};

// Index of the first largest of m values (replaced only by a greater one).
std::int64_t MaxIndex(const double* v, std::int64_t m) {
    std::int64_t best = 0;
    for (std::int64_t k = 1; k < m; ++k)
        if (v[k] > v[best]) best = k;
    return best;
}

// Index of the first smallest of m values (replaced only by a smaller one).
std::int64_t MinIndex(const double* v, std::int64_t m) {
    std::int64_t best = 0;
    for (std::int64_t k = 1; k < m; ++k)
        if (v[k] < v[best]) best = k;
    return best;
}

// Variance of m values: the sum of squared deviations over m.
double Variance(const double* v, std::int64_t m) {
    double s = 0.0;
    for (std::int64_t k = 0; k < m; ++k) s += v[k];
    const double mean = s / static_cast<double>(m);
    double q = 0.0;
    for (std::int64_t k = 0; k < m; ++k) q += (v[k] - mean) * (v[k] - mean);
    return q / static_cast<double>(m);
}

// The largest absolute difference of two values (NaN differences passed
// over).
double Spread(const double* v, std::int64_t m) {
    double d = 0.0;
    for (std::int64_t a = 0; a < m; ++a)
        for (std::int64_t b = a + 1; b < m; ++b) {
            const double e = std::fabs(v[a] - v[b]);
            if (e > d) d = e;
        }
    return d;
}

// Mean of the vertices of simplex j other than vertex skip: their sum over n.
void Centroid(Simplices& s, std::int64_t j, std::int64_t skip, double* out) {
    const std::int64_t n = s.n;
    for (std::int64_t i = 0; i < n; ++i) out[i] = 0.0;
    for (std::int64_t k = 0; k <= n; ++k) {
        if (k == skip) continue;
        const double* v = s.vertex(j, k);
        for (std::int64_t i = 0; i < n; ++i) out[i] += v[i];
    }
    for (std::int64_t i = 0; i < n; ++i) out[i] /= static_cast<double>(n);
}

// Builds afresh the simplices whose restart flag is set, around x0's columns.
void BuildSimplices(Simplices& s, const double* x0, double step) {
    const std::int64_t n = s.n;
    for (std::int64_t j = 0; j < s.p; ++j) {
        if (!s.restart[j]) continue;
        for (std::int64_t k = 0; k <= n; ++k) {
            double* v = s.vertex(j, k);
            for (std::int64_t i = 0; i < n; ++i) v[i] = x0[j * n + i];
            if (k > 0) v[k - 1] += step;
        }
    }
}

// The worst vertex of every simplex and its four trial points from the
// centroid c of the others, d = c - w.
void TrialPoints(Simplices& s, double* c) {
    const std::int64_t n = s.n;
    for (std::int64_t j = 0; j < s.p; ++j) {
        const std::int64_t w = MaxIndex(s.values(j), n + 1);
        s.worst[j] = w;
        Centroid(s, j, w, c);
        const double* wv = s.vertex(j, w);
        double *r = s.trial(j, 0), *e = s.trial(j, 1), *oc = s.trial(j, 2), *ic = s.trial(j, 3);
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = c[i] - wv[i];
            r[i] = c[i] + d;
            e[i] = c[i] + (d + d);
            oc[i] = c[i] + 0.5 * d;
            ic[i] = c[i] - 0.5 * d;
        }
    }
}

// One step of an active simplex j from its trial values.
void Step(Simplices& s, std::int64_t j) {
    const std::int64_t n = s.n;
    double* F = s.values(j);
    const std::int64_t w = s.worst[j];
    const double Fw = F[w], fr = s.FT[4 * j];
    std::int64_t c = 0;
    for (std::int64_t k = 0; k <= n; ++k)
        if (k != w && F[k] <= fr) ++c;
    const double* cand = nullptr;
    double fc = 0.0;
    if (c == n) {
        bool rejected;
        if (Fw < fr) {
            cand = s.trial(j, 3);
            fc = s.FT[4 * j + 3];
            rejected = fc > Fw;
        } else {
            cand = s.trial(j, 2);
            fc = s.FT[4 * j + 2];
            rejected = fc > fr;
        }
        if (rejected) {
            // Shrink towards the best vertex; the values are taken afresh at
            // the next evaluation.
            const std::int64_t b = MinIndex(F, n + 1);
            const double* vb = s.vertex(j, b);
            for (std::int64_t k = 0; k <= n; ++k) {
                if (k == b) continue;
                double* vk = s.vertex(j, k);
                for (std::int64_t i = 0; i < n; ++i) vk[i] = (vb[i] + vk[i]) * 0.5;
            }
            s.evaluate[j] = 1;
            cand = nullptr;
        }
    } else {
        cand = s.trial(j, 0);
        fc = fr;
        if (c == 0 && s.FT[4 * j + 1] < fr) {
            cand = s.trial(j, 1);
            fc = s.FT[4 * j + 1];
        }
    }
    if (cand != nullptr) {
        double* vw = s.vertex(j, w);
        for (std::int64_t i = 0; i < n; ++i) vw[i] = cand[i];
        F[w] = fc;
    }
}

// Evaluates the vertices of simplex j into F.
bool EvaluateSimplex(Simplices& s, std::int64_t j, const Objective& f) {
    for (std::int64_t k = 0; k <= s.n; ++k)
        if (!f(s.vertex(j, k), &s.values(j)[k])) return false;
    return true;
}

// ---- BFGS ---------------------------------------------------------------------

bool HasNaN(const double* v, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

// Every |g_i| <= eps (a NaN element is never within the bound).
bool Converged(const double* g, std::int64_t n, double eps) {
    for (std::int64_t i = 0; i < n; ++i)
        if (!(std::fabs(g[i]) <= eps)) return false;
    return true;
}

// ---- Simpson ------------------------------------------------------------------

struct SimpsonCall {
    const double* a;
    const double* b;
    const std::int64_t* m;
    const Objective& f;
    Vec v;  // the point; each level sets its own coordinate
};

// The Simpson sum over coordinates 0..i with the coordinates above i as they
// stand in c.v.
bool SimpsonLevel(SimpsonCall& c, std::int64_t i, double* out) {
    const std::int64_t M = c.m[i];
    const double h = (c.b[i] - c.a[i]) / static_cast<double>(M + M);
    double first = 0.0, last = 0.0, even = 0.0, odd = 0.0;
    for (std::int64_t t = 0; t <= 2 * M; ++t) {
        c.v[i] = static_cast<double>(t) * h + c.a[i];  // from t, not by adding h
        double y;
        if (i == 0) {
            if (!c.f(c.v.data(), &y)) return false;
        } else if (!SimpsonLevel(c, i - 1, &y)) {
            return false;
        }
        if (t == 0) {
            first = y;
        } else if (t == 2 * M) {
            last = y;
        } else if (t % 2 == 0) {
            even += y;
        } else {
            odd += y;
        }
    }
    *out = (h / 3.0) * (first + last + 2.0 * even + 4.0 * odd);
    return true;
}

}  // namespace

std::int64_t NelderMeadWorkDoubles(std::int64_t n, std::int64_t p) {
    return n * (n + 1) * p + (n + 1) * p + 8 * n * p + 5 * p + 3 * n;
}

std::int64_t NelderMeadWorkIndices(std::int64_t p) {
    return 5 * p;
}

// NOLINTNEXTLINE(readability-function-size): Nelder-Mead as published
MinStatus NelderMead(const double* x0, std::int64_t n, std::int64_t p, double eps, double step,
                     std::int32_t& maxiter, const Objective& f, double* work, std::int64_t* indices,
                     double* result) {
    if (!(eps >= 0.0)) return MinStatus::kBadEps;
    if (maxiter < 1) return MinStatus::kBadMaxiter;
    if (!(step > 0.0)) return MinStatus::kBadStep;
    if (n < 1 || p < 1) return MinStatus::kNoPoints;
    const std::int32_t initial = maxiter;
    std::int32_t budget = maxiter;
    Carver<double> dw{work};
    Carver<std::int64_t> iw{indices};
    Simplices s{n,
                p,
                dw.take(n * (n + 1) * p),
                dw.take((n + 1) * p),
                dw.take(4 * n * p),
                dw.take(4 * p),
                dw.take(p),
                iw.take(p),
                iw.take(p),
                iw.take(p),
                iw.take(p)};
    std::fill(s.restart, s.restart + p, std::int64_t{1});
    std::fill(s.V, s.V + p, 0.0);
    double* start = dw.take(n * p);
    std::copy(x0, x0 + n * p, start);
    double *R = dw.take(n * p), *M = dw.take(n * p), *P = dw.take(n * p);
    double *c = dw.take(n), *z1 = dw.take(n), *z2 = dw.take(n);
    std::int64_t* second = iw.take(p);
    std::fill(R, R + n * p, 0.0);  // the result of a call whose first evaluation fails
    const auto fail = [&] {
        maxiter = budget;
        for (std::int64_t k = 0; k < n * p; ++k) result[k] = R[k];
        return MinStatus::kEvalFailed;
    };

    for (;;) {
        // One cycle: iterate every simplex until all have converged.
        for (std::int64_t j = 0; j < p; ++j) s.active[j] = s.evaluate[j] = 1;
        BuildSimplices(s, start, step);
        std::int64_t activeCount;
        do {
            for (std::int64_t j = 0; j < p; ++j) {
                if (s.active[j] && s.evaluate[j]) {
                    if (!EvaluateSimplex(s, j, f)) return fail();
                    s.evaluate[j] = 0;
                }
            }
            TrialPoints(s, c);
            for (std::int64_t q = 0; q < 4 * p; ++q)
                if (!f(&s.T[q * n], &s.FT[q])) return fail();
            for (std::int64_t j = 0; j < p; ++j) {
                if (!s.active[j]) continue;
                Step(s, j);
                const double* F = s.values(j);
                s.V[j] = Variance(F, n + 1);
                bool converged;
                if (s.restart[j]) {
                    const double best = F[MinIndex(F, n + 1)];
                    converged = Spread(F, n + 1) < 1e-8 * std::fabs(best) + 1e-8;
                } else {
                    converged = s.V[j] < eps;
                }
                if (converged) s.active[j] = 0;
            }
            --budget;
            activeCount = 0;
            for (std::int64_t j = 0; j < p; ++j) activeCount += s.active[j] != 0;
        } while (budget > 0 && activeCount > 0);

        // Every vertex once more (no budget), then the best vertices.
        for (std::int64_t j = 0; j < p; ++j)
            if (!EvaluateSimplex(s, j, f)) return fail();
        for (std::int64_t j = 0; j < p; ++j) {
            const double* F = s.values(j);
            const std::int64_t b = MinIndex(F, n + 1);
            const double* vb = s.vertex(j, b);
            for (std::int64_t i = 0; i < n; ++i) R[j * n + i] = vb[i];
            // Second best: the first smallest of the other vertices in order.
            std::int64_t sec = -1;
            for (std::int64_t k = 0; k <= n; ++k) {
                if (k == b) continue;
                if (sec < 0 || F[k] < F[sec]) sec = k;
            }
            second[j] = sec;
            Centroid(s, j, b, &M[j * n]);
        }
        std::copy(R, R + n * p, P);

        // Extrapolation from the best vertex of every simplex built afresh.
        std::int32_t longest = 0;
        for (std::int64_t j = 0; j < p; ++j) {
            if (!s.restart[j]) continue;
            s.restart[j] = 0;
            double fbest = s.values(j)[MinIndex(s.values(j), n + 1)];
            std::int32_t steps = 0;
            double* pj = &P[j * n];
            const double* mj = &M[j * n];
            const double* sj = s.vertex(j, second[j]);
            bool alongCentroid = true;
            if (budget > 0) {
                bool gained;
                do {
                    double fz;
                    if (steps == 0) {
                        double f1, f2;
                        for (std::int64_t i = 0; i < n; ++i) {
                            z1[i] = 2.0 * pj[i] - mj[i];
                            z2[i] = 2.0 * pj[i] - sj[i];
                        }
                        if (!f(z1, &f1) || !f(z2, &f2)) return fail();
                        alongCentroid = f2 > f1;
                        fz = alongCentroid ? f1 : f2;
                        if (!alongCentroid) std::copy(z2, z2 + n, z1);
                    } else {
                        const double* from = alongCentroid ? mj : sj;
                        for (std::int64_t i = 0; i < n; ++i) z1[i] = 2.0 * pj[i] - from[i];
                        if (!f(z1, &fz)) return fail();
                    }
                    gained = fz < fbest;
                    if (gained) {
                        for (std::int64_t i = 0; i < n; ++i) pj[i] = z1[i];
                        fbest = fz;
                        s.restart[j] = 1;
                    }
                    ++steps;
                } while (gained && steps < budget);
            }
            for (std::int64_t i = 0; i < n; ++i) start[j * n + i] = pj[i];
            if (steps > longest) longest = steps;
        }
        budget -= longest;

        std::int64_t r = 0;
        double vmax = 0.0;
        for (std::int64_t j = 0; j < p; ++j) {
            r += s.restart[j] != 0;
            if (s.V[j] > vmax) vmax = s.V[j];
        }
        if (r == 0 && vmax >= eps) r = 1;
        if (!(r > 0 && budget > 0)) break;
    }
    maxiter = initial - budget;
    for (std::int64_t k = 0; k < n * p; ++k) result[k] = R[k];
    return MinStatus::kOk;
}

std::int64_t BfgsWorkDoubles(std::int64_t n) {
    return n * n + 9 * n;
}

// NOLINTNEXTLINE(readability-function-size): the BFGS method as published
MinStatus Bfgs(const double* x0, std::int64_t n, std::int32_t& maxiter, double eps, double gamma,
               const Objective& f, const GradientFn& grad, double* work, double* xout) {
    if (!(eps >= 0.0)) return MinStatus::kBadEps;
    if (maxiter < 1) return MinStatus::kBadMaxiter;
    if (!(gamma > 0.0)) return MinStatus::kBadStep;
    if (n < 1) return MinStatus::kNoPoints;
    Carver<double> area{work};
    double *x = area.take(n), *g = area.take(n), *H = area.take(n * n), *d = area.take(n);
    double *xt = area.take(n), *xn = area.take(n), *gn = area.take(n), *sv = area.take(n);
    double *w = area.take(n), *u = area.take(n);
    std::copy(x0, x0 + n, x);
    const auto identity = [&] {
        std::fill(H, H + n * n, 0.0);
        for (std::int64_t i = 0; i < n; ++i) H[i * n + i] = 1.0;
    };
    const auto copyOut = [&] {
        for (std::int64_t i = 0; i < n; ++i) xout[i] = x[i];
    };
    identity();
    double fx;
    if (!grad(x, g) || !f(x, &fx)) {
        copyOut();
        return MinStatus::kEvalFailed;
    }
    if (HasNaN(g, n)) {
        copyOut();
        return MinStatus::kNaNGradient;
    }
    std::int32_t count = 0;
    bool converged;
    do {
        for (std::int64_t i = 0; i < n; ++i) {
            double di = 0.0;
            for (std::int64_t k = 0; k < n; ++k) di += H[i * n + k] * g[k];
            d[i] = di;
        }
        // Line search: halve until the value falls, then while it keeps
        // falling; the last improving step is taken.
        double alpha = gamma, fbest = 0.0, accepted = 0.0;
        bool refining = false, abandoned = false;
        for (;;) {
            for (std::int64_t i = 0; i < n; ++i) xt[i] = x[i] - alpha * d[i];
            double ft;
            if (!f(xt, &ft)) {
                copyOut();
                return MinStatus::kEvalFailed;
            }
            if (!refining) {
                if (ft < fx) {
                    fbest = ft;
                    alpha *= 0.5;
                    refining = true;
                    continue;
                }
                alpha *= 0.5;
                if (alpha < 1e-10) {
                    accepted = 0.0;
                    abandoned = true;
                    break;
                }
            } else {
                if (ft < fbest) {
                    fbest = ft;
                    alpha *= 0.5;
                    continue;
                }
                accepted = 2.0 * alpha;
                break;
            }
        }
        for (std::int64_t i = 0; i < n; ++i) xn[i] = x[i] - accepted * d[i];
        if (!grad(xn, gn)) {
            copyOut();
            return MinStatus::kEvalFailed;
        }
        if (abandoned) {
            identity();
        } else {
            double rho = 0.0, ss = 0.0, ww = 0.0;
            for (std::int64_t i = 0; i < n; ++i) {
                sv[i] = xn[i] - x[i];
                w[i] = gn[i] - g[i];
                rho += sv[i] * w[i];
                ss += sv[i] * sv[i];
                ww += w[i] * w[i];
            }
            // Without positive curvature along s the update would break the
            // positive definiteness of H (or divide by zero): keep H.
            if (rho > 1e-12 * std::sqrt(ss) * std::sqrt(ww)) {
                double q = 0.0;
                for (std::int64_t i = 0; i < n; ++i) {
                    double ui = 0.0;
                    for (std::int64_t k = 0; k < n; ++k) ui += H[i * n + k] * w[k];
                    u[i] = ui;
                    q += w[i] * ui;
                }
                const double a = 1.0 + q / rho;
                for (std::int64_t i = 0; i < n; ++i)
                    for (std::int64_t k = 0; k < n; ++k)
                        H[i * n + k] += (a * sv[i] * sv[k] - u[i] * sv[k] - u[k] * sv[i]) / rho;
            }
        }
        std::copy(xn, xn + n, x);
        std::copy(gn, gn + n, g);
        if (!f(x, &fx)) {
            copyOut();
            return MinStatus::kEvalFailed;
        }
        ++count;
        if (HasNaN(g, n)) {
            maxiter = count;
            copyOut();
            return MinStatus::kNaNGradient;
        }
        converged = Converged(g, n, eps);
    } while (!converged && count < maxiter);
    maxiter = count;
    copyOut();
    return MinStatus::kOk;
}

MinStatus Simpson(const double* a, const double* b, const std::int64_t* m, std::int64_t k,
                  const Objective& f, double* integral) {
    if (k < 1) return MinStatus::kNoPoints;
    SimpsonCall c{a, b, m, f, Vec(k, 0.0)};
    return SimpsonLevel(c, k - 1, integral) ? MinStatus::kOk : MinStatus::kEvalFailed;
}

}  // namespace zbl
