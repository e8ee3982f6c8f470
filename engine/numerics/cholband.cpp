// Root-free band Cholesky decomposition A = U' D U.
#include "cholband.h"

#include <cstdint>

namespace zbl {

void CholeskyBand(double* a, zbllong n, zbllong b) {
    using i64 = std::int64_t;
    const i64 m = b;
    const i64 nn = n;
    if (m < 1 || nn < 1) return;
    // Places above row 0 (j - k < 0).
    for (i64 r = 0; r <= m - 2 && r < nn; ++r) {
        for (i64 k = r + 1; k <= m - 1; ++k) a[r * m + k] = 0.0;
    }
    if (nn <= 1) return;
    for (i64 j = 1; j < nn; ++j) {
        double* cj = a + j * m;
        // Larger k first: each step uses the entries of larger k of column j.
        for (i64 k = m - 1; k >= 1; --k) {
            if (j < k) continue;
            double s = 0.0;
            for (i64 l = k + 1; l <= m - 1 && j - l >= 0; ++l)
                s += cj[l] * a[(j - l) * m] * a[(j - k) * m + l - k];
            cj[k] = (cj[k] - s) / a[(j - k) * m];
        }
        double s = 0.0;
        for (i64 l = 1; l <= m - 1 && j - l >= 0; ++l) s += cj[l] * cj[l] * a[(j - l) * m];
        cj[0] -= s;
    }
}

}  // namespace zbl
