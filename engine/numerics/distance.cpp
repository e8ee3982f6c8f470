#include "distance.h"

#include <cmath>
#include <vector>

namespace zbl {

namespace {

// Presence of a value: 1 when it is at least 1 (NaN is absent).
inline double Presence(double v) {
    return v >= 1.0 ? 1.0 : 0.0;
}

}  // namespace

void PackedDistances(const double* x, std::int64_t n, std::int64_t p, int measure, const double* w,
                     double* d) {
    auto at = [&](std::int64_t i, std::int64_t k) { return x[k * n + i]; };
    double weightSum = 0.0, total = 0.0;
    std::vector<double> colSum(static_cast<std::size_t>(p)), rowSum(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < p; ++k) {
        weightSum += w[k];
        for (std::int64_t i = 0; i < n; ++i) {
            colSum[k] += at(i, k);
            rowSum[i] += at(i, k);
            total += at(i, k);
        }
    }
    std::int64_t out = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = i + 1; j < n; ++j) {
            double dist = 0.0;
            switch (measure) {
                case kDistCityBlock:
                    for (std::int64_t k = 0; k < p; ++k)
                        dist += w[k] * std::fabs(at(i, k) - at(j, k));
                    break;
                case kDistMaximum:
                    for (std::int64_t k = 0; k < p; ++k) {
                        const double t = w[k] * std::fabs(at(i, k) - at(j, k));
                        if (t > dist) dist = t;
                    }
                    break;
                case kDistCosine: {
                    double sab = 0.0, saa = 0.0, sbb = 0.0;
                    for (std::int64_t k = 0; k < p; ++k) {
                        const double a = at(i, k), b = at(j, k);
                        sab += a * b;
                        saa += a * a;
                        sbb += b * b;
                    }
                    const double prod = saa * sbb;
                    const double cosine =
                        (prod < 1e-17 || std::isnan(prod)) ? -1.0 : sab / std::sqrt(prod);
                    dist = (2.0 - cosine) - cosine;
                    break;
                }
                case kDistChiSquare: {
                    const double ri = rowSum[i], rj = rowSum[j];
                    double q = 0.0;
                    for (std::int64_t k = 0; k < p; ++k) {
                        const double t = at(i, k) / ri - at(j, k) / rj;
                        q += total * t * t / colSum[k];
                    }
                    dist = (q * ri * rj / total / total) / (ri / total + rj / total);
                    break;
                }
                case kDistCentroid:
                case kDistTanimoto:
                case kDistMatching: {
                    double pa = 0.0, pb = 0.0, s = 0.0;
                    for (std::int64_t k = 0; k < p; ++k) {
                        const double a = Presence(at(i, k)), b = Presence(at(j, k));
                        pa += w[k] * a;
                        pb += w[k] * b;
                        s += w[k] * (a < b ? a : b);
                    }
                    const double m = pa + pb - 2.0 * s;
                    if (measure == kDistCentroid) {
                        dist = 2.0 * m / (weightSum + m);
                    } else if (measure == kDistMatching) {
                        dist = m / weightSum;
                    } else {
                        const double u = pa + pb - s;
                        dist = (u < 1e-17 || std::isnan(u)) ? 1.0 : (u - s) / u;
                    }
                    break;
                }
                default:
                    for (std::int64_t k = 0; k < p; ++k) {
                        const double t = at(i, k) - at(j, k);
                        dist += w[k] * t * t;
                    }
                    dist = std::sqrt(dist);
                    break;
            }
            d[out++] = dist;
        }
    }
}

}  // namespace zbl
