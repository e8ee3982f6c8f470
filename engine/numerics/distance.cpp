/*
 * Computes the distance of each pair of rows and writes the results one after another into a
 * packed array. PackedDistances gathers the matrix and weights in one Rows, lets Sums add up the
 * totals once, and then sends every pair through the helper for the chosen measure. The helpers
 * only read Rows; ChiSquare and PresenceMeasure depend on Sums having run before them.
 */
#include "distance.h"

#include <cmath>
#include <vector>

namespace zbl {

namespace {

// Presence of a value: 1 when it is at least 1 (NaN is absent).
inline double Presence(double v) {
    return v >= 1.0 ? 1.0 : 0.0;
}

// The data matrix, its column weights and the sums that chi-square uses.
struct Rows {
    const double* x;
    std::int64_t n, p;
    const double* w;
    std::vector<double> colSum, rowSum;
    double weightSum = 0.0, total = 0.0;
    // Column-major, 0-based: with n = 3, at(1, 2) reads x[7].
    double at(std::int64_t i, std::int64_t k) const { return x[k * n + i]; }
};

// Resets the two vectors but adds onto weightSum and total, so it must run just once on a fresh
// Rows.
void Sums(Rows& r) {
    r.colSum.assign(static_cast<std::size_t>(r.p), 0.0);
    r.rowSum.assign(static_cast<std::size_t>(r.n), 0.0);
    for (std::int64_t k = 0; k < r.p; ++k) {
        r.weightSum += r.w[k];
        for (std::int64_t i = 0; i < r.n; ++i) {
            r.colSum[k] += r.at(i, k);
            r.rowSum[i] += r.at(i, k);
            r.total += r.at(i, k);
        }
    }
}

double CityBlock(const Rows& r, std::int64_t i, std::int64_t j) {
    double dist = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) dist += r.w[k] * std::fabs(r.at(i, k) - r.at(j, k));
    return dist;
}

double Maximum(const Rows& r, std::int64_t i, std::int64_t j) {
    double dist = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) {
        const double t = r.w[k] * std::fabs(r.at(i, k) - r.at(j, k));
        // A NaN term fails this comparison and is skipped, whereas in CityBlock and Euclid it
        // carries into the result.
        if (t > dist) dist = t;
    }
    return dist;
}

double Cosine(const Rows& r, std::int64_t i, std::int64_t j) {
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) {
        const double a = r.at(i, k), b = r.at(j, k);
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    const double prod = saa * sbb;
    // A row of zeros or a NaN has no usable angle and counts as cosine -1, which gives the largest
    // distance, 4. Parallel rows give 0 and perpendicular ones 2.
    const double cosine = (prod < 1e-17 || std::isnan(prod)) ? -1.0 : sab / std::sqrt(prod);
    return (2.0 - cosine) - cosine;
}

double ChiSquare(const Rows& r, std::int64_t i, std::int64_t j) {
    const double ri = r.rowSum[i], rj = r.rowSum[j], total = r.total;
    double q = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) {
        const double t = r.at(i, k) / ri - r.at(j, k) / rj;
        q += total * t * t / r.colSum[k];
    }
    // Scales by the row masses, without a square root. If the matrix is just the rows (1,0) and
    // (0,1), total is 2, q is 4 and the result 1.
    return (q * ri * rj / total / total) / (ri / total + rj / total);
}

// The three presence measures (measure is one of them).
double PresenceMeasure(const Rows& r, int measure, std::int64_t i, std::int64_t j) {
    double pa = 0.0, pb = 0.0, s = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) {
        const double a = Presence(r.at(i, k)), b = Presence(r.at(j, k));
        pa += r.w[k] * a;
        pb += r.w[k] * b;
        s += r.w[k] * (a < b ? a : b);
    }
    // Weight of the columns present in exactly one row. With unit weights, rows 1100 and 1000 have
    // pa = 2, pb = 1, s = 1, so m = 1: centroid 2/5, matching 1/4, Tanimoto 1/2.
    const double m = pa + pb - 2.0 * s;
    if (measure == kDistCentroid) return 2.0 * m / (r.weightSum + m);
    if (measure == kDistMatching) return m / r.weightSum;
    const double u = pa + pb - s;
    // Two rows with nothing present would divide 0 by 0; they count as fully different.
    return (u < 1e-17 || std::isnan(u)) ? 1.0 : (u - s) / u;
}

double Euclid(const Rows& r, std::int64_t i, std::int64_t j) {
    double dist = 0.0;
    for (std::int64_t k = 0; k < r.p; ++k) {
        const double t = r.at(i, k) - r.at(j, k);
        dist += r.w[k] * t * t;
    }
    return std::sqrt(dist);
}

}  // namespace

KernelStatus PackedDistances(const double* x, std::int64_t n, std::int64_t p, int measure,
                             const double* w, double* d, StopTest stop) {
    Rows r{x, n, p, w, {}, {}};
    Sums(r);
    std::int64_t out = 0;
    // A pair costs p terms: few long rows ask within their pairs too.
    StopPacer pace(stop);
    for (std::int64_t i = 0; i < n; ++i) {
        if (stop()) return kStopped;
        for (std::int64_t j = i + 1; j < n; ++j) {
            if (pace.Ask(p)) return kStopped;
            double dist;
            switch (measure) {
                case kDistCityBlock:
                    dist = CityBlock(r, i, j);
                    break;
                case kDistMaximum:
                    dist = Maximum(r, i, j);
                    break;
                case kDistCosine:
                    dist = Cosine(r, i, j);
                    break;
                case kDistChiSquare:
                    dist = ChiSquare(r, i, j);
                    break;
                case kDistCentroid:
                case kDistTanimoto:
                case kDistMatching:
                    dist = PresenceMeasure(r, measure, i, j);
                    break;
                default:
                    dist = Euclid(r, i, j);
                    break;
            }
            // Pairs come in row order, so 0-based (i, j) lands at i*n - i(i+1)/2 + j - i - 1; for
            // n = 4, (1, 3) is at 4.
            d[out++] = dist;
        }
    }
    return kFinished;
}

}  // namespace zbl
