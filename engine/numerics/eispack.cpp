// EISPACK routines CBAL, COMHES, COMLR2, COMBAK, CBABK2 and SVD with the
// auxiliaries PYTHAG, CDIV and CSROOT (Smith et al., Matrix Eigensystem
// Routines - EISPACK Guide; Garbow et al., EISPACK Guide Extension), in the
// versions with sum-based negligibility tests.
#include "eispack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "zblassert.h"

namespace zbl {

namespace {

// 1-based view of a column-major matrix with leading dimension nm.
template <class T>
struct Mat {
    T* p;
    std::int64_t nm;
    // Rows run fastest, so with nm = 4 element (2, 3) sits at offset 1 + 2 * 4 = 9. Nothing checks
    // the indices against the matrix size. The operator is const but yields a writable reference,
    // which is why the routines below can store through views they declare const.
    T& operator()(std::int64_t i, std::int64_t j) const {
        return p[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * nm];
    }
};
template <class T>
Mat<T> View(T* p, std::int64_t nm) {
    return Mat<T>{p, nm};
}

// 1-based view of a vector.
template <class T>
struct Vec {
    T* p;
    T& operator()(std::int64_t i) const { return p[i - 1]; }
};
template <class T>
Vec<T> View1(T* p) {
    return Vec<T>{p};
}

double Pythag(double a, double b) {
    return pythag_(&a, &b);
}

// The operands arrive as copies, so cr and ci may point at variables that were also passed as
// operands, as comhes_ and the shift computation in comlr2_ do.
void Cdiv(double ar, double ai, double br, double bi, double* cr, double* ci) {
    cdiv_(&ar, &ai, &br, &bi, cr, ci);
}

double Sign(double a, double b) {
    return d_sign(&a, &b);
}

}  // namespace

// Returns sqrt(a * a + b * b) without squaring a or b, so large or tiny inputs do not overflow or
// underflow on the way. p starts at the larger magnitude and grows towards the result while r, the
// squared ratio of what remains, shrinks very quickly. For 3 and 4, p starts at 4 with r = 0.5625,
// becomes 4.98630 with r near 0.0055, and after the second pass is 4.999999.
double pythag_(const double* a, const double* b) {
    const double fa = std::fabs(*a), fb = std::fabs(*b);
    // The iteration below needs a finite ratio: it waits for 4 + r == 4,
    // which a NaN never reaches.
    if (std::isinf(fa) || std::isinf(fb)) return std::numeric_limits<double>::infinity();
    // Reached only when neither value is infinite, so an infinity paired with a NaN gives
    // infinity.
    if (std::isnan(fa) || std::isnan(fb)) return std::numeric_limits<double>::quiet_NaN();
    double p = std::max(fa, fb);
    // Two zeros would make the ratio below 0 / 0, a NaN.
    if (p == 0.0) return p;
    double r = std::min(fa, fb) / p;
    r *= r;
    for (;;) {
        const double t = 4.0 + r;
        // The loop ends once r is too small to change 4.0 in double precision; a further factor u
        // would then leave p practically unchanged.
        if (!(t > 4.0)) break;
        const double s = r / t;
        const double u = 1.0 + 2.0 * s;
        p = u * p;
        const double su = s / u;
        r = su * su * r;
    }
    return p;
}

// Complex quotient (ar, ai) / (br, bi). Dividing all parts by |br| + |bi| first keeps den between
// about 0.5 and 1, so its squares neither overflow nor vanish. For (1 + 2i) / (3 + 4i), s is 7,
// den is 25/49 and the result is 0.44 + 0.08i. A zero divisor violates the precondition.
void cdiv_(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
           double* ci) {
    ZBL_ASSERT(*br != 0.0 || *bi != 0.0);
    const double s = std::fabs(*br) + std::fabs(*bi);
    const double ars = *ar / s;
    const double ais = *ai / s;
    const double brs = *br / s;
    const double bis = *bi / s;
    const double den = brs * brs + bis * bis;
    *cr = (ars * brs + ais * bis) / den;
    *ci = (ais * brs - ars * bis) / den;
}

// Complex square root with a non-negative real part and an imaginary part that takes the sign of
// xi. s is the larger component, computed from a sum without cancellation, and the other follows
// from ti / (2 s). For -3 + 4i, the modulus is 5, s is 2, ri becomes 2 and rr becomes 0.5 * 4 / 2
// = 1, giving 1 + 2i. The inputs are copied first, so the outputs may overwrite them.
void csroot_(const double* xr, const double* xi, double* yr, double* yi) {
    const double tr = *xr;
    const double ti = *xi;
    double s = std::sqrt(0.5 * (pythag_(&tr, &ti) + std::fabs(tr)));
    double rr = 0.0, ri = 0.0;
    if (tr >= 0.0) rr = s;
    if (ti < 0.0) s = -s;
    // For tr equal to zero this test and the one for rr both hold, so both components come from s
    // and neither division below runs. That also covers the root of 0.
    if (tr <= 0.0) ri = s;
    if (tr < 0.0) rr = 0.5 * (ti / ri);
    if (tr > 0.0) ri = 0.5 * (ti / rr);
    *yr = rr;
    *yi = ri;
}

// Magnitude of a with the sign of b. A b of -0.0 counts as non-negative because the test is a
// comparison, not a look at the sign bit.
double d_sign(const double* a, const double* b) {
    const double x = std::fabs(*a);
    return *b >= 0.0 ? x : -x;
}

// NOLINTNEXTLINE(readability-function-size): EISPACK's CBAL as published
KernelStatus cbal_(const std::int64_t* nmp, const std::int64_t* np, double* arp, double* aip,
                   std::int64_t* low, std::int64_t* igh, double* scalep, StopTest stop) {
    // Permutes and scales the matrix in place. On return rows and columns low..igh hold the part
    // that still needs iteration, and the diagonal outside it already holds eigenvalues. scale has
    // two meanings: inside low..igh it is a scaling factor, outside it is the index a row and
    // column were exchanged with. cbabk2_ relies on both. A kStopped return leaves the matrix
    // partly transformed and low and igh unset.
    const std::int64_t n = *np;
    StopPacer pacer(stop);
    const auto ar = View(arp, *nmp);
    const auto ai = View(aip, *nmp);
    const auto scale = View1(scalep);
    // The factors are powers of 16, so scaling changes only exponents and adds no rounding error
    // unless a value leaves the normal range.
    const double radix = 16.0;
    const double b2 = radix * radix;
    std::int64_t k = 1;
    std::int64_t l = n;

    // Exchange of row and column j with m (scale(m) records j).
    auto exchange = [&](std::int64_t j, std::int64_t m) {
        // Recorded even when j equals m, so that cbabk2_ finds the row's own index there and skips
        // the exchange.
        scale(m) = static_cast<double>(j);
        if (j == m) return;
        // k and l are captured by reference, so the ranges follow the current bounds. Rows below l
        // are already zero in the columns up to l, and columns left of k are zero in rows k..l, so
        // the shorter loops exchange everything that can be nonzero.
        for (std::int64_t i = 1; i <= l; ++i) {
            std::swap(ar(i, j), ar(i, m));
            std::swap(ai(i, j), ai(i, m));
        }
        for (std::int64_t i = k; i <= n; ++i) {
            std::swap(ar(j, i), ar(m, i));
            std::swap(ai(j, i), ai(m, i));
        }
    };

    // Rows isolating an eigenvalue are pushed down.
    bool done = false;
    for (;;) {
        bool found = false;
        // The search starts over from the new l after each exchange, because dropping a row and
        // column can leave another row with nothing but its diagonal element.
        for (std::int64_t j = l; j >= 1; --j) {
            if (pacer.Ask(l)) return kStopped;
            bool zero = true;
            for (std::int64_t i = 1; i <= l && zero; ++i) {
                if (i == j) continue;
                if (ar(j, i) != 0.0 || ai(j, i) != 0.0) zero = false;
            }
            if (!zero) continue;
            exchange(j, l);
            found = true;
            break;
        }
        if (!found) break;
        // The permuted matrix is fully triangular. The column search and the balancing are
        // skipped, and low and igh both end as 1.
        if (l == 1) {
            done = true;
            break;
        }
        --l;
    }

    if (!done) {
        // Columns isolating an eigenvalue are pushed left.
        for (;;) {
            bool found = false;
            for (std::int64_t j = k; j <= l; ++j) {
                if (pacer.Ask(l - k + 1)) return kStopped;
                bool zero = true;
                for (std::int64_t i = k; i <= l && zero; ++i) {
                    if (i == j) continue;
                    if (ar(i, j) != 0.0 || ai(i, j) != 0.0) zero = false;
                }
                if (!zero) continue;
                exchange(j, k);
                found = true;
                break;
            }
            if (!found) break;
            ++k;
        }

        // Balancing of the submatrix in rows k..l.
        for (std::int64_t i = k; i <= l; ++i) scale(i) = 1.0;
        bool noconv = true;
        // Scaling one row and column changes the norms of the others, so sweeps repeat until a
        // whole sweep scales nothing.
        while (noconv) {
            noconv = false;
            for (std::int64_t i = k; i <= l; ++i) {
                // A row and a column read, perhaps both scaled.
                if (pacer.Ask(4 * (n - k + 1))) return kStopped;
                double c = 0.0;
                double r = 0.0;
                for (std::int64_t j = k; j <= l; ++j) {
                    if (j == i) continue;
                    c += std::fabs(ar(j, i)) + std::fabs(ai(j, i));
                    r += std::fabs(ar(i, j)) + std::fabs(ai(i, j));
                }
                // Non-finite norms are not balanced: the scaling loops
                // below would never end on them.
                if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
                // Scaling by f turns the column norm c into c * f and the row norm r into r / f.
                // The loops keep c * f * f in c, which is why c moves by 256 when f moves by 16.
                // With c = 1 and r = 1000, g is 62.5, so f becomes 16 and c becomes 256, and the
                // next loop does not run.
                double g = r / radix;
                double f = 1.0;
                const double s = c + r;
                while (c < g) {
                    f *= radix;
                    c *= b2;
                }
                g = r * radix;
                // c overflows only when g is near the largest double.
                while (c >= g && std::isfinite(c)) {
                    f /= radix;
                    c /= b2;
                }
                // Since c now holds c * f * f, this quotient is the sum of the two norms after
                // scaling. In the example above it is 1256 / 16 = 78.5 against 1001 before, so the
                // scaling is done. Requiring a drop of more than 5 percent keeps small gains from
                // prolonging the sweeps.
                if ((c + r) / f >= 0.95 * s) continue;
                g = 1.0 / f;
                // Multiplied, not assigned, since the same row can be scaled again in a later
                // sweep.
                scale(i) *= f;
                noconv = true;
                // The row is divided by f and the column multiplied by f, a similarity
                // transformation that keeps the eigenvalues. It reaches beyond the block k..l, to
                // column n and up to row 1, because the eigenvectors depend on those elements as
                // well.
                for (std::int64_t j = k; j <= n; ++j) {
                    ar(i, j) *= g;
                    ai(i, j) *= g;
                }
                for (std::int64_t j = 1; j <= l; ++j) {
                    ar(j, i) *= f;
                    ai(j, i) *= f;
                }
            }
        }
    }
    *low = k;
    *igh = l;
    return kFinished;
}

KernelStatus comhes_(const std::int64_t* nmp, const std::int64_t* np, const std::int64_t* lowp,
                     const std::int64_t* ighp, double* arp, double* aip, std::int64_t* intp,
                     StopTest stop) {
    // Reduces rows and columns low..igh to upper Hessenberg form by elimination with row and
    // column exchanges. Below the subdiagonal the matrix does not end up zero: it keeps the
    // multipliers, which combak_ needs together with intv. Only intv(low + 1) to intv(igh - 1) are
    // written, and a block of fewer than three rows is left as it is.
    const std::int64_t n = *np;
    const std::int64_t low = *lowp;
    const std::int64_t igh = *ighp;
    const auto ar = View(arp, *nmp);
    const auto ai = View(aip, *nmp);
    const auto intv = View1(intp);
    const std::int64_t la = igh - 1;
    const std::int64_t kp1 = low + 1;
    StopPacer pacer(stop);
    for (std::int64_t m = kp1; m <= la; ++m) {
        if (stop()) return kStopped;
        const std::int64_t mm1 = m - 1;
        double xr = 0.0;
        double xi = 0.0;
        std::int64_t i = m;
        for (std::int64_t j = m; j <= igh; ++j) {
            // Picks the largest |re| + |im| in the column as pivot, the first one on a tie, since
            // an equal element does not replace it. This bounds the modulus of each multiplier by
            // about 1.42 and so limits the growth of rounding errors.
            if (std::fabs(ar(j, mm1)) + std::fabs(ai(j, mm1)) <= std::fabs(xr) + std::fabs(xi))
                continue;
            xr = ar(j, mm1);
            xi = ai(j, mm1);
            i = j;
        }
        intv(m) = i;
        if (i != m) {
            // Starts at column m - 1, so multipliers stored in earlier columns stay in the rows
            // where they were written. combak_ depends on this: it applies the multipliers of a
            // step before it undoes that step's exchange.
            for (std::int64_t j = mm1; j <= n; ++j) {
                std::swap(ar(i, j), ar(m, j));
                std::swap(ai(i, j), ai(m, j));
            }
            for (std::int64_t j = 1; j <= igh; ++j) {
                std::swap(ar(j, i), ar(j, m));
                std::swap(ai(j, i), ai(j, m));
            }
        }
        // The column is already zero from row m down, so there is nothing to eliminate, and
        // dividing by this pivot would be a division by zero.
        if (xr == 0.0 && xi == 0.0) continue;
        for (std::int64_t ii = m + 1; ii <= igh; ++ii) {
            double yr = ar(ii, mm1);
            double yi = ai(ii, mm1);
            if (yr == 0.0 && yi == 0.0) continue;
            // A strided row and a column of both parts.
            if (pacer.Ask(4 * (n - m + 1) + 2 * igh)) return kStopped;
            Cdiv(yr, yi, xr, xi, &yr, &yi);
            // The multiplier takes the place of the element it eliminates.
            ar(ii, mm1) = yr;
            ai(ii, mm1) = yi;
            for (std::int64_t j = m; j <= n; ++j) {
                ar(ii, j) = ar(ii, j) - yr * ar(m, j) + yi * ai(m, j);
                ai(ii, j) = ai(ii, j) - yr * ai(m, j) - yi * ar(m, j);
            }
            // Subtracting y times row m from row ii needs the inverse operation on the columns,
            // adding y times column ii to column m, or the eigenvalues would change.
            for (std::int64_t j = 1; j <= igh; ++j) {
                ar(j, m) = ar(j, m) + yr * ar(j, ii) - yi * ai(j, ii);
                ai(j, m) = ai(j, m) + yr * ai(j, ii) + yi * ar(j, ii);
            }
        }
    }
    return kFinished;
}

// NOLINTNEXTLINE(readability-function-size): EISPACK's COMLR2 as published
KernelStatus comlr2_(const std::int64_t* nmp, const std::int64_t* np, const std::int64_t* lowp,
                     const std::int64_t* ighp, const std::int64_t* intp, double* hrp, double* hip,
                     double* wrp, double* wip, double* zrp, double* zip, std::int64_t* ierr,
                     StopTest stop) {
    // Finds the eigenvalues of the Hessenberg matrix by shifted LR iteration with exchanges, then
    // the eigenvectors, which end up in the columns of zr and zi. hr and hi are destroyed. *ierr
    // stays 0 on success; if the iteration limit is reached it holds the position that failed
    // while the status is still kFinished, so a caller must look at both.
    const std::int64_t n = *np;
    const std::int64_t low = *lowp;
    const std::int64_t igh = *ighp;
    const auto hr = View(hrp, *nmp);
    const auto hi = View(hip, *nmp);
    const auto zr = View(zrp, *nmp);
    const auto zi = View(zip, *nmp);
    const auto wr = View1(wrp);
    const auto wi = View1(wip);
    const auto intv = View1(intp);
    *ierr = 0;
    StopPacer pacer(stop);

    // The eigenvector matrix starts as the identity ...
    for (std::int64_t j = 1; j <= n; ++j) {
        if (pacer.Ask(2 * n)) return kStopped;
        for (std::int64_t i = 1; i <= n; ++i) {
            zr(i, j) = i == j ? 1.0 : 0.0;
            zi(i, j) = 0.0;
        }
    }
    // ... and takes the transformations left by comhes_.
    const std::int64_t iend = igh - low - 1;
    // i runs from igh - 1 down to low + 1, the steps of comhes_ in reverse. For a block of one or
    // two rows iend is not positive and the loop does not run.
    for (std::int64_t ii = 1; ii <= iend; ++ii) {
        const std::int64_t i = igh - ii;
        // A column copied and two strided rows moved.
        if (pacer.Ask(2 * (igh - i) + 4 * (igh - i + 1))) return kStopped;
        for (std::int64_t k = i + 1; k <= igh; ++k) {
            zr(k, i) = hr(k, i - 1);
            zi(k, i) = hi(k, i - 1);
        }
        const std::int64_t j = intv(i);
        if (i == j) continue;
        // From column i on, row i is still a row of the identity, so exchanging rows i and j
        // amounts to moving row j up, clearing it and setting its element in column i to 1.
        for (std::int64_t k = i; k <= igh; ++k) {
            zr(i, k) = zr(j, k);
            zi(i, k) = zi(j, k);
            zr(j, k) = 0.0;
            zi(j, k) = 0.0;
        }
        zr(j, i) = 1.0;
    }
    // Roots isolated by cbal_.
    for (std::int64_t i = 1; i <= n; ++i) {
        if (i >= low && i <= igh) continue;
        wr(i) = hr(i, i);
        wi(i) = hi(i, i);
    }

    std::int64_t en = igh;
    double tr = 0.0;
    double ti = 0.0;
    // A budget of 30 steps per order, shared by all roots; its counts the steps spent on the
    // current root alone.
    std::int64_t itn = 30 * n;
    while (en >= low) {
        std::int64_t its = 0;
        const std::int64_t enm1 = en - 1;
        for (;;) {
            if (stop()) return kStopped;
            // A single small subdiagonal element.
            std::int64_t l = en;
            for (; l > low; --l) {
                const double tst1 = std::fabs(hr(l - 1, l - 1)) + std::fabs(hi(l - 1, l - 1)) +
                                    std::fabs(hr(l, l)) + std::fabs(hi(l, l));
                const double tst2 = tst1 + std::fabs(hr(l, l - 1)) + std::fabs(hi(l, l - 1));
                // The subdiagonal element is negligible when adding it to the neighbouring
                // diagonal magnitudes leaves their sum unchanged. With a sum of 2, an element of
                // 1e-17 passes and one of 1e-15 does not. If no element passes, l stops at low,
                // where the block begins.
                if (tst2 == tst1) break;
            }
            if (l == en) break;  // a root found
            if (itn == 0) {
                *ierr = en;
                // Roots at positions after en are final here, as are those isolated by cbal_. No
                // eigenvectors have been formed, and zr and zi hold only accumulated
                // transformations.
                return kFinished;
            }
            double sr, si;
            if (its == 10 || its == 20) {
                // Exceptional shift; the elements (en-1, en-2) lie outside
                // the matrix when en is 2 and count as 0.
                const double r2 = en >= 3 ? std::fabs(hr(enm1, en - 2)) : 0.0;
                const double i2 = en >= 3 ? std::fabs(hi(enm1, en - 2)) : 0.0;
                sr = std::fabs(hr(en, enm1)) + r2;
                si = std::fabs(hi(en, enm1)) + i2;
            } else {
                // The shift is the eigenvalue of the trailing 2 x 2 block nearer to its last
                // element d: d - x / (y + z), where x is the product of the off-diagonal elements,
                // y half the difference of the diagonal ones and z the root of y * y + x. For rows
                // (4, 2) and (2, 1), x is 4, y is 1.5, z is 2.5 and the shift is 1 - 4 / 4 = 0;
                // the eigenvalues are 0 and 5.
                sr = hr(en, en);
                si = hi(en, en);
                double xr = hr(enm1, en) * hr(en, enm1) - hi(enm1, en) * hi(en, enm1);
                double xi = hr(enm1, en) * hi(en, enm1) + hi(enm1, en) * hr(en, enm1);
                if (xr != 0.0 || xi != 0.0) {
                    const double yr = (hr(enm1, enm1) - sr) / 2.0;
                    const double yi = (hi(enm1, enm1) - si) / 2.0;
                    const double ar = yr * yr - yi * yi + xr;
                    const double ai = 2.0 * yr * yi + xi;
                    double zzr, zzi;
                    csroot_(&ar, &ai, &zzr, &zzi);
                    // Of the two square roots the one pointing the same way as y is used, so y + z
                    // does not cancel. That also selects the nearer eigenvalue.
                    if (yr * zzr + yi * zzi < 0.0) {
                        zzr = -zzr;
                        zzi = -zzi;
                    }
                    Cdiv(xr, xi, yr + zzr, yi + zzi, &xr, &xi);
                    sr -= xr;
                    si -= xi;
                }
            }
            // Only the active diagonal is shifted. tr and ti sum up the shifts and are added back
            // when a root is accepted, so positions after en, already corrected, must not be
            // touched.
            for (std::int64_t i = low; i <= en; ++i) {
                hr(i, i) -= sr;
                hi(i, i) -= si;
            }
            tr += sr;
            ti += si;
            ++its;
            --itn;

            // Two consecutive small subdiagonal elements.
            double xr = std::fabs(hr(enm1, enm1)) + std::fabs(hi(enm1, enm1));
            double yr = std::fabs(hr(en, enm1)) + std::fabs(hi(en, enm1));
            double zzr = std::fabs(hr(en, en)) + std::fabs(hi(en, en));
            std::int64_t m = enm1;
            for (; m > l; --m) {
                const double yi = yr;
                yr = std::fabs(hr(m, m - 1)) + std::fabs(hi(m, m - 1));
                const double xi = zzr;
                zzr = xr;
                xr = std::fabs(hr(m - 1, m - 1)) + std::fabs(hi(m - 1, m - 1));
                // yr and yi are the sizes of the subdiagonal elements entering rows m and m + 1,
                // and zzr, xr and xi those of the diagonal elements at m, m - 1 and m + 1. If the
                // product of the two subdiagonal elements is negligible against these, the step
                // can start at row m instead of l.
                const double tst1 = zzr / yi * (zzr + xr + xi);
                const double tst2 = tst1 + yr;
                if (tst2 == tst1) break;
            }

            // Triangular decomposition H = L R: a step of the iteration is
            // O(n^2) work, so its rows and columns ask too.
            for (std::int64_t i = m + 1; i <= en; ++i) {
                const std::int64_t im1 = i - 1;
                // Two strided rows, perhaps swapped first.
                if (pacer.Ask(8 * (n - im1 + 1))) return kStopped;
                const double pxr = hr(im1, im1);
                const double pxi = hi(im1, im1);
                const double pyr = hr(i, im1);
                const double pyi = hi(i, im1);
                double mr, mi;
                if (std::fabs(pxr) + std::fabs(pxi) >= std::fabs(pyr) + std::fabs(pyi)) {
                    Cdiv(pyr, pyi, pxr, pxi, &mr, &mi);
                    // While a root is not yet found, its place in wr serves as a flag: 1 when rows
                    // i - 1 and i were exchanged, -1 when not. The second half of the step reads
                    // it. The real eigenvalue overwrites the flag later.
                    wr(i) = -1.0;
                } else {
                    // The larger of the two elements becomes the pivot, which keeps the multiplier
                    // moderate. The rows are treated up to column n, not en, since the back
                    // substitution needs the whole triangular matrix.
                    for (std::int64_t j = im1; j <= n; ++j) {
                        std::swap(hr(im1, j), hr(i, j));
                        std::swap(hi(im1, j), hi(i, j));
                    }
                    Cdiv(pxr, pxi, pyr, pyi, &mr, &mi);
                    wr(i) = 1.0;
                }
                hr(i, im1) = mr;
                hi(i, im1) = mi;
                for (std::int64_t j = i; j <= n; ++j) {
                    hr(i, j) = hr(i, j) - mr * hr(im1, j) + mi * hi(im1, j);
                    hi(i, j) = hi(i, j) - mr * hi(im1, j) - mi * hr(im1, j);
                }
            }
            // Composition R L = H.
            for (std::int64_t j = m + 1; j <= en; ++j) {
                // Two columns of H and of Z, perhaps swapped first.
                if (pacer.Ask(8 * (j + igh - low + 1))) return kStopped;
                const double cr = hr(j, j - 1);
                const double ci = hi(j, j - 1);
                // The multiplier must be cleared first: the loops below build the new subdiagonal
                // element in this place from the diagonal element in column j.
                hr(j, j - 1) = 0.0;
                hi(j, j - 1) = 0.0;
                if (wr(j) > 0.0) {
                    for (std::int64_t i = 1; i <= j; ++i) {
                        std::swap(hr(i, j - 1), hr(i, j));
                        std::swap(hi(i, j - 1), hi(i, j));
                    }
                    // The same column operations are applied to zr and zi. Rows outside low..igh
                    // are skipped because they are zero in these columns.
                    for (std::int64_t i = low; i <= igh; ++i) {
                        std::swap(zr(i, j - 1), zr(i, j));
                        std::swap(zi(i, j - 1), zi(i, j));
                    }
                }
                for (std::int64_t i = 1; i <= j; ++i) {
                    hr(i, j - 1) = hr(i, j - 1) + cr * hr(i, j) - ci * hi(i, j);
                    hi(i, j - 1) = hi(i, j - 1) + cr * hi(i, j) + ci * hr(i, j);
                }
                for (std::int64_t i = low; i <= igh; ++i) {
                    zr(i, j - 1) = zr(i, j - 1) + cr * zr(i, j) - ci * zi(i, j);
                    zi(i, j - 1) = zi(i, j - 1) + cr * zi(i, j) + ci * zr(i, j);
                }
            }
        }
        // The root at position en.
        hr(en, en) += tr;
        wr(en) = hr(en, en);
        hi(en, en) += ti;
        wi(en) = hi(en, en);
        en = enm1;
    }

    // All roots found: back substitution for the vectors of the triangular
    // form.
    double norm = 0.0;
    // norm is the largest |re| + |im| in the upper triangle. It sets the scale for separating
    // equal roots below.
    for (std::int64_t i = 1; i <= n; ++i) {
        if (pacer.Ask(n - i + 1)) return kStopped;
        for (std::int64_t j = i; j <= n; ++j) {
            const double t = std::fabs(hr(i, j)) + std::fabs(hi(i, j));
            if (t > norm) norm = t;
        }
    }
    hr(1, 1) = norm;
    // A matrix of order 1 or an all-zero triangle needs no back substitution, and zr and zi are
    // left as they are.
    if (n == 1 || norm == 0.0) return kFinished;
    for (en = n; en >= 2; --en) {
        if (stop()) return kStopped;
        const double xr = wr(en);
        const double xi = wi(en);
        // Solves for the vector of root en with its component en set to 1, from row en - 1
        // upwards, storing it over column en. Taking the columns from n down is essential, as a
        // smaller en still reads the untouched columns to its left. For rows (1, 2) and (0, 3)
        // with en = 2, the sum is 2, the divisor 3 - 1 = 2 and the vector (1, 1).
        hr(en, en) = 1.0;
        hi(en, en) = 0.0;
        for (std::int64_t i = en - 1; i >= 1; --i) {
            if (pacer.Ask(en - i)) return kStopped;
            double zzr = 0.0;
            double zzi = 0.0;
            for (std::int64_t j = i + 1; j <= en; ++j) {
                zzr = zzr + hr(i, j) * hr(j, en) - hi(i, j) * hi(j, en);
                zzi = zzi + hr(i, j) * hi(j, en) + hi(i, j) * hr(j, en);
            }
            // The eigenvalues come from wr and wi, not from the diagonal of hr and hi, which has
            // been overwritten with 1 and with the norm.
            double yr = xr - wr(i);
            const double yi = xi - wi(i);
            // Equal roots would give a zero divisor. It is replaced by a value just too small to
            // change norm when added to it: for a norm of 1 the loop stops at 1e-16.
            if (yr == 0.0 && yi == 0.0) {
                const double tst1 = norm;
                yr = tst1;
                for (;;) {
                    yr = 0.01 * yr;
                    const double tst2 = norm + yr;
                    if (!(tst2 > tst1)) break;
                }
            }
            Cdiv(zzr, zzi, yr, yi, &hr(i, en), &hi(i, en));
            // Overflow control.
            const double t = std::fabs(hr(i, en)) + std::fabs(hi(i, en));
            if (t == 0.0) continue;
            const double tst1 = t;
            const double tst2 = tst1 + 1.0 / tst1;
            // Adding 1 / t no longer changes t once t reaches the order of 1e8. The part of the
            // column computed so far is then divided by t, which leaves its direction unchanged
            // and keeps later sums from overflowing.
            if (tst2 > tst1) continue;
            for (std::int64_t j = i; j <= en; ++j) {
                hr(j, en) /= t;
                hi(j, en) /= t;
            }
        }
    }
    // Vectors of the roots isolated by cbal_. Their diagonal element is
    // taken too (from row 2 on; hr(1, 1) holds the norm): the overflow
    // control may have scaled it down with the rest of its column.
    for (std::int64_t i = 1; i <= n; ++i) {
        if (i >= low && i <= igh) continue;
        if (pacer.Ask(n - i + 1)) return kStopped;
        if (i >= 2) {
            zr(i, i) = hr(i, i);
            zi(i, i) = hi(i, i);
        }
        // The accumulated transformation is the identity on these rows, so the components are
        // copied straight from the triangular form.
        for (std::int64_t j = i + 1; j <= n; ++j) {
            zr(i, j) = hr(i, j);
            zi(i, j) = hi(i, j);
        }
    }
    // Multiplication by the transformation matrix gives the vectors of the
    // matrix before the reduction.
    for (std::int64_t j = n; j >= low + 1; --j) {
        // Column j of the triangular vectors ends at row j, so no later column of zr enters the
        // sum. Working down from n therefore lets each product replace its own column: smaller j
        // read only columns not yet overwritten.
        const std::int64_t m = std::min(j, igh);
        for (std::int64_t i = low; i <= igh; ++i) {
            // A strided row of zr and zi against a column of hr and hi.
            if (pacer.Ask(4 * (m - low + 1))) return kStopped;
            double zzr = 0.0;
            double zzi = 0.0;
            for (std::int64_t k = low; k <= m; ++k) {
                zzr = zzr + zr(i, k) * hr(k, j) - zi(i, k) * hi(k, j);
                zzi = zzi + zr(i, k) * hi(k, j) + zi(i, k) * hr(k, j);
            }
            zr(i, j) = zzr;
            zi(i, j) = zzi;
        }
    }
    return kFinished;
}

KernelStatus combak_(const std::int64_t* nmp, const std::int64_t* lowp, const std::int64_t* ighp,
                     const double* arp, const double* aip, const std::int64_t* intp,
                     const std::int64_t* mp, double* zrp, double* zip, StopTest stop) {
    // Turns eigenvectors of the Hessenberg matrix into those of the matrix given to comhes_, by
    // undoing its steps on the rows of zr and zi. ar, ai and intp must be as comhes_ left them.
    // Nothing happens for m = 0.
    const std::int64_t m = *mp;
    const std::int64_t low = *lowp;
    const std::int64_t igh = *ighp;
    if (m == 0) return kFinished;
    StopPacer pacer(stop);
    const auto ar = View(arp, *nmp);
    const auto ai = View(aip, *nmp);
    const auto zr = View(zrp, *nmp);
    const auto zi = View(zip, *nmp);
    const auto intv = View1(intp);
    // The last step of the reduction is undone first. Within a step the multipliers come before
    // the exchange, the reverse of comhes_.
    for (std::int64_t mpos = igh - 1; mpos >= low + 1; --mpos) {
        for (std::int64_t i = mpos + 1; i <= igh; ++i) {
            const double xr = ar(i, mpos - 1);
            const double xi = ai(i, mpos - 1);
            if (xr == 0.0 && xi == 0.0) continue;
            // Two strided rows of zr and zi.
            if (pacer.Ask(4 * m)) return kStopped;
            for (std::int64_t j = 1; j <= m; ++j) {
                zr(i, j) = zr(i, j) + xr * zr(mpos, j) - xi * zi(mpos, j);
                zi(i, j) = zi(i, j) + xr * zi(mpos, j) + xi * zr(mpos, j);
            }
        }
        const std::int64_t i = intv(mpos);
        if (i == mpos) continue;
        if (pacer.Ask(4 * m)) return kStopped;
        for (std::int64_t j = 1; j <= m; ++j) {
            std::swap(zr(i, j), zr(mpos, j));
            std::swap(zi(i, j), zi(mpos, j));
        }
    }
    return kFinished;
}

KernelStatus cbabk2_(const std::int64_t* nmp, const std::int64_t* np, const std::int64_t* lowp,
                     const std::int64_t* ighp, const double* scalep, const std::int64_t* mp,
                     double* zrp, double* zip, StopTest stop) {
    // Undoes cbal_ on m eigenvectors stored as columns. The scaling is undone before the
    // exchanges, because cbal_ scaled last and its factors belong to the permuted rows.
    const std::int64_t m = *mp;
    const std::int64_t n = *np;
    const std::int64_t low = *lowp;
    const std::int64_t igh = *ighp;
    if (m == 0) return kFinished;
    StopPacer pacer(stop);
    const auto zr = View(zrp, *nmp);
    const auto zi = View(zip, *nmp);
    const auto scale = View1(scalep);
    if (igh != low) {
        for (std::int64_t i = low; i <= igh; ++i) {
            if (pacer.Ask(4 * m)) return kStopped;
            const double s = scale(i);
            for (std::int64_t j = 1; j <= m; ++j) {
                zr(i, j) *= s;
                zi(i, j) *= s;
            }
        }
    }
    for (std::int64_t ii = 1; ii <= n; ++ii) {
        std::int64_t i = ii;
        if (i >= low && i <= igh) continue;
        // Gives the exchanges in reverse order: from low - 1 down to 1, then from igh + 1 up to n.
        // With low = 3, ii = 1 handles row 2 and ii = 2 handles row 1. Another order would mix up
        // rows that were exchanged more than once.
        if (i < low) i = low - ii;
        const auto k = static_cast<std::int64_t>(scale(i));
        if (k == i) continue;
        if (pacer.Ask(4 * m)) return kStopped;
        for (std::int64_t j = 1; j <= m; ++j) {
            std::swap(zr(i, j), zr(k, j));
            std::swap(zi(i, j), zi(k, j));
        }
    }
    return kFinished;
}

// NOLINTNEXTLINE(readability-function-size): EISPACK's SVD as published
KernelStatus svd_(const std::int64_t* nmp, const std::int64_t* mp, const std::int64_t* np,
                  const double* ap, double* wp, const std::int64_t* matu, double* up,
                  const std::int64_t* matv, double* vp, std::int64_t* ierr, double* rv1p,
                  StopTest stop) {
    // Computes the singular values of the m x n matrix a into w, unsorted, with the left vectors
    // in u and the right vectors in v if wanted. u is working storage even when matu is 0. All
    // three matrices share the leading dimension nm, so it must be at least m, and at least n when
    // v is wanted. As in comlr2_, a failure to converge appears only in *ierr.
    const std::int64_t m = *mp;
    const std::int64_t n = *np;
    const auto a = View(ap, *nmp);
    const auto u = View(up, *nmp);
    const auto v = View(vp, *nmp);
    const auto w = View1(wp);
    const auto rv1 = View1(rv1p);
    const bool wantu = *matu != 0;
    const bool wantv = *matv != 0;
    *ierr = 0;
    // Asked within the steps below: a step of an order in the thousands
    // moves millions of elements, many of them along strided rows (counted
    // four times).
    StopPacer pacer(stop);
    for (std::int64_t j = 1; j <= n; ++j) {
        if (pacer.Ask(m)) return kStopped;
        for (std::int64_t i = 1; i <= m; ++i) u(i, j) = a(i, j);
    }

    // Householder reduction to bidiagonal form.
    double g = 0.0;
    double scale = 0.0;
    double x = 0.0;
    std::int64_t l = 1;
    for (std::int64_t i = 1; i <= n; ++i) {
        if (stop()) return kStopped;
        l = i + 1;
        // Stores the superdiagonal element produced by the previous pass. scale and g start as
        // zero, so rv1(1) is 0, which the splitting test later relies on.
        rv1(i) = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i <= m) {
            for (std::int64_t k = i; k <= m; ++k) scale += std::fabs(u(k, i));
            if (scale != 0.0) {
                for (std::int64_t k = i; k <= m; ++k) {
                    u(k, i) /= scale;
                    s += u(k, i) * u(k, i);
                }
                double f = u(i, i);
                // g gets the sign opposite to f, so f - g adds magnitudes and h cannot cancel to
                // zero. For a column (3, 4), scale is 7, s is 25/49 and g is -5/7, so w(i) becomes
                // -5.
                g = -Sign(std::sqrt(s), f);
                const double h = f * g - s;
                u(i, i) = f - g;
                if (i != n) {
                    for (std::int64_t j = l; j <= n; ++j) {
                        if (pacer.Ask(2 * (m - i + 1))) return kStopped;
                        s = 0.0;
                        for (std::int64_t k = i; k <= m; ++k) s += u(k, i) * u(k, j);
                        f = s / h;
                        for (std::int64_t k = i; k <= m; ++k) u(k, j) += f * u(k, i);
                    }
                }
                // The scaled reflection vector is restored and stays in u, where the accumulation
                // of the transformations picks it up.
                for (std::int64_t k = i; k <= m; ++k) u(k, i) = scale * u(k, i);
            }
        }
        w(i) = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            for (std::int64_t k = l; k <= n; ++k) scale += std::fabs(u(i, k));
            if (scale != 0.0) {
                for (std::int64_t k = l; k <= n; ++k) {
                    u(i, k) /= scale;
                    s += u(i, k) * u(i, k);
                }
                const double f = u(i, l);
                g = -Sign(std::sqrt(s), f);
                const double h = f * g - s;
                u(i, l) = f - g;
                // rv1 serves here as scratch space for the row vector divided by h. Later passes
                // overwrite these entries with the real superdiagonal.
                for (std::int64_t k = l; k <= n; ++k) rv1(k) = u(i, k) / h;
                if (i != m) {
                    for (std::int64_t j = l; j <= m; ++j) {
                        if (pacer.Ask(8 * (n - l + 1))) return kStopped;
                        s = 0.0;
                        for (std::int64_t k = l; k <= n; ++k) s += u(j, k) * u(i, k);
                        for (std::int64_t k = l; k <= n; ++k) u(j, k) += s * rv1(k);
                    }
                }
                for (std::int64_t k = l; k <= n; ++k) u(i, k) = scale * u(i, k);
            }
        }
        // x ends as the largest |w(i)| + |rv1(i)|, the size against which elements are judged
        // negligible in the iteration.
        x = std::max(x, std::fabs(w(i)) + std::fabs(rv1(i)));
    }

    // Accumulation of the right-hand transformations.
    if (wantv) {
        for (std::int64_t i = n; i >= 1; --i) {
            if (stop()) return kStopped;
            if (i != n) {
                // Here l is i + 1 and g is rv1(l), both left by the previous pass. A zero g means
                // that no reflection was made for row i. Otherwise u(i, l) * g equals the h of the
                // reduction up to the scaling, so dividing by both factors replaces storing h.
                if (g != 0.0) {
                    // Double division avoids possible underflow.
                    for (std::int64_t j = l; j <= n; ++j) v(j, i) = (u(i, j) / u(i, l)) / g;
                    for (std::int64_t j = l; j <= n; ++j) {
                        if (pacer.Ask(2 * (n - l + 1))) return kStopped;
                        double s = 0.0;
                        for (std::int64_t k = l; k <= n; ++k) s += u(i, k) * v(k, j);
                        for (std::int64_t k = l; k <= n; ++k) v(k, j) += s * v(k, i);
                    }
                }
                for (std::int64_t j = l; j <= n; ++j) {
                    v(i, j) = 0.0;
                    v(j, i) = 0.0;
                }
            }
            v(i, i) = 1.0;
            g = rv1(i);
            l = i;
        }
    }

    // Accumulation of the left-hand transformations.
    if (wantu) {
        const std::int64_t mn = std::min(m, n);
        for (std::int64_t i = mn; i >= 1; --i) {
            if (stop()) return kStopped;
            l = i + 1;
            g = w(i);
            if (i != n) {
                for (std::int64_t j = l; j <= n; ++j) u(i, j) = 0.0;
            }
            if (g != 0.0) {
                if (i != mn) {
                    for (std::int64_t j = l; j <= n; ++j) {
                        if (pacer.Ask(2 * (m - l + 1))) return kStopped;
                        double s = 0.0;
                        // Starts below row i because u(i, j) was just set to zero and would add
                        // nothing.
                        for (std::int64_t k = l; k <= m; ++k) s += u(k, i) * u(k, j);
                        // Double division avoids possible underflow.
                        const double f = (s / u(i, i)) / g;
                        for (std::int64_t k = i; k <= m; ++k) u(k, j) += f * u(k, i);
                    }
                }
                for (std::int64_t j = i; j <= m; ++j) u(j, i) /= g;
            } else {
                for (std::int64_t j = i; j <= m; ++j) u(j, i) = 0.0;
            }
            // Together with the division by g this completes column i of the product of
            // reflections. With g zero the column was cleared, so it becomes a column of the
            // identity.
            u(i, i) += 1.0;
        }
    }

    // Diagonalisation of the bidiagonal form.
    const double tst1 = x;
    for (std::int64_t k = n; k >= 1; --k) {
        const std::int64_t k1 = k - 1;
        int its = 0;
        for (;;) {
            if (stop()) return kStopped;
            // Test for splitting; rv1(1) is always zero.
            std::int64_t l1 = 0;
            bool cancel = false;
            // Looks upwards from k for the start of the block to iterate on. A negligible rv1(l)
            // splits the matrix there. A negligible w(l - 1) also allows a split, but only after
            // rv1(l) has been rotated away.
            for (l = k; l >= 1; --l) {
                l1 = l - 1;
                if (tst1 + std::fabs(rv1(l)) == tst1) break;
                if (l == 1) break;  // rv1(1) is 0; only NaN or Inf get here
                if (tst1 + std::fabs(w(l1)) == tst1) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // Cancellation of rv1(l), l > 1.
                double c = 0.0;
                double s = 1.0;
                // Each rotation of rows l - 1 and i removes the element f and creates a new one a
                // column further right. The loop ends when f is negligible or has moved past
                // column k.
                for (std::int64_t i = l; i <= k; ++i) {
                    const double f = s * rv1(i);
                    rv1(i) = c * rv1(i);
                    if (tst1 + std::fabs(f) == tst1) break;
                    g = w(i);
                    const double h = Pythag(f, g);
                    w(i) = h;
                    c = g / h;
                    s = -f / h;
                    if (wantu) {
                        if (pacer.Ask(2 * m)) return kStopped;
                        for (std::int64_t j = 1; j <= m; ++j) {
                            const double y = u(j, l1);
                            const double z = u(j, i);
                            u(j, l1) = y * c + z * s;
                            u(j, i) = -y * s + z * c;
                        }
                    }
                }
            }
            // Test for convergence.
            double z = w(k);
            if (l == k) {
                if (z < 0.0) {
                    // w(k) is made non-negative.
                    w(k) = -z;
                    // Negating the right vector along with the value leaves the product of u, w
                    // and the transpose of v unchanged.
                    if (wantv) {
                        for (std::int64_t j = 1; j <= n; ++j) v(j, k) = -v(j, k);
                    }
                }
                break;
            }
            // Shift from the bottom 2 x 2 minor.
            if (its == 30) {
                *ierr = k;
                // Values after position k are final; those up to k are not.
                return kFinished;
            }
            ++its;
            x = w(l);
            double y = w(k1);
            g = rv1(k1);
            double h = rv1(k);
            // Equals (y * y - z * z + g * g - h * h) / (2 * h * y), written with ratios so that no
            // square can overflow. With y = 2, z = 1, g = 0 and h = 1 it gives 0.5.
            double f = 0.5 * (((g + z) / h) * ((g - z) / y) + y / h - h / y);
            g = Pythag(f, 1.0);
            // f becomes (x * x - shift) / x, where the shift is the eigenvalue of the bottom 2 x 2
            // block of the transposed bidiagonal matrix times itself. Sign keeps the divisor from
            // cancelling. Continuing the example with x = 2, the shift is 0.764 and f is 1.618.
            f = x - (z / x) * z + (h / x) * (y / (f + Sign(g, f)) - h);
            // Next QR transformation.
            double c = 1.0;
            double s = 1.0;
            for (std::int64_t i1 = l; i1 <= k1; ++i1) {
                // Every 32 rotations (2 (m + n) elements each): a
                // counter here would cost a tenth of the time of small orders.
                if (i1 % 32 == 31 && stop()) return kStopped;
                // Each pass makes two rotations: one of columns i1 and i, also applied to v, and
                // one of rows i1 and i, also applied to u. Together they push the unwanted element
                // h one position down until it leaves the block.
                const std::int64_t i = i1 + 1;
                g = rv1(i);
                y = w(i);
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                rv1(i1) = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                if (wantv) {
                    for (std::int64_t j = 1; j <= n; ++j) {
                        const double vx = v(j, i1);
                        const double vz = v(j, i);
                        v(j, i1) = vx * c + vz * s;
                        v(j, i) = -vx * s + vz * c;
                    }
                }
                z = Pythag(f, h);
                w(i1) = z;
                // The rotation can be arbitrary when z is zero.
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = -s * g + c * y;
                if (wantu) {
                    for (std::int64_t j = 1; j <= m; ++j) {
                        const double uy = u(j, i1);
                        const double uz = u(j, i);
                        u(j, i1) = uy * c + uz * s;
                        u(j, i) = -uy * s + uz * c;
                    }
                }
            }
            // The first pass stored a length derived from the shift in rv1(l), which is no
            // superdiagonal element. The entry must be 0 for the block to stay split off here.
            rv1(l) = 0.0;
            rv1(k) = f;
            w(k) = x;
        }
    }
    return kFinished;
}

// Room for two n x n matrices and one vector of n scale factors, for instance 21 doubles for n =
// 3.
std::int64_t ComplexEigenWorkDoubles(std::int64_t n) {
    return n <= 0 ? 0 : 2 * n * n + n;
}

// Eigenvalues and right eigenvectors of a general complex matrix: balance, reduce to Hessenberg
// form, iterate, then undo the reduction and the balancing in that order. ar and ai are
// overwritten, work must hold ComplexEigenWorkDoubles(n) doubles, and the vectors in zr and zi are
// not normalised. The matrices are stored without gaps, with leading dimension n. The status tells
// a stopped run, a failed iteration and a finished one apart.
KernelStatus ComplexGeneralEigen(std::int64_t n, double* ar, double* ai, double* wr, double* wi,
                                 double* zr, double* zi, double* work, StopTest stop) {
    if (n <= 0) return kFinished;
    const std::size_t nn = static_cast<std::size_t>(n);
    double* const hr = work;
    double* const hi = work + nn * nn;
    double* const scale = work + 2 * nn * nn;
    std::fill(scale, scale + nn, 1.0);
    std::int64_t low = 0;
    std::int64_t igh = 0;
    if (cbal_(&n, &n, ar, ai, &low, &igh, scale, stop).stopped()) return kStopped;
    std::vector<std::int64_t> intv(nn, 0);
    if (comhes_(&n, &n, &low, &igh, ar, ai, intv.data(), stop).stopped()) return kStopped;
    // The Hessenberg part alone: comlr2_ then applies none of the reduction's
    // transformations, which combak_ applies afterwards. Column by column,
    // asking per block.
    StopPacer pacer(stop);
    for (std::size_t j = 0; j < nn; ++j) {
        if (pacer.Ask(2 * n)) return kStopped;
        // Column j, counted from 0, keeps rows 0 to j + 1. For n = 4, column 1 copies three
        // elements and clears one. The clearing matters because ar and ai hold multipliers there,
        // which comlr2_ would take as transformations.
        const std::size_t top = std::min(nn, j + 2);
        std::copy(ar + j * nn, ar + j * nn + top, hr + j * nn);
        std::copy(ai + j * nn, ai + j * nn + top, hi + j * nn);
        std::fill(hr + j * nn + top, hr + (j + 1) * nn, 0.0);
        std::fill(hi + j * nn + top, hi + (j + 1) * nn, 0.0);
    }
    std::vector<std::int64_t> identity(nn, 0);
    // An entry equal to its own index means no exchange. Entries outside low..igh are not read by
    // comlr2_.
    for (std::int64_t i = low; i <= igh; ++i) identity[static_cast<std::size_t>(i - 1)] = i;
    std::int64_t ierr = 0;
    if (comlr2_(&n, &n, &low, &igh, identity.data(), hr, hi, wr, wi, zr, zi, &ierr, stop).stopped())
        return kStopped;
    // The iteration did not converge. wr and wi are then only partly valid, and zr and zi hold no
    // eigenvectors.
    if (ierr != 0) return KernelStatus(ierr);
    // ar, ai and intv still hold the multipliers and exchanges of comhes_, since the iteration
    // worked on the copies in hr and hi.
    if (combak_(&n, &low, &igh, ar, ai, intv.data(), &n, zr, zi, stop).stopped()) return kStopped;
    return cbabk2_(&n, &n, &low, &igh, scale, &n, zr, zi, stop);
}

}  // namespace zbl
