/*
 * Traces one level through a grid cell: LevelInCell pairs the centre with neighbouring corners,
 * and LevelInTriangle appends the crossings. Each call adds an even number of points, so segments
 * stay paired while out accumulates cells.
 */
#include "contour.h"

namespace zbl {

void LevelInTriangle(const double g[3], const double u[3], const double w[3], double level,
                     PlanePoints& out) {
    int interpolated = 0;
    // Edges in order, with the order in which an edge on the level adds its ends.
    static constexpr int kFrom[3] = {0, 1, 2}, kTo[3] = {1, 2, 0};
    // The order matters on the last edge: with g = {1, 2, 1} and level 1, P0, P2, P0 are appended,
    // and dropping the last leaves P0 P2.
    static constexpr int kFirst[3] = {0, 2, 2}, kSecond[3] = {1, 1, 0};
    for (int e = 0; e < 3; ++e) {
        const int a = kFrom[e], b = kTo[e];
        if (g[a] == g[b]) {
            if (g[a] == level) {
                out.u.push_back(u[kFirst[e]]);
                out.w.push_back(w[kFirst[e]]);
                out.u.push_back(u[kSecond[e]]);
                out.w.push_back(w[kSecond[e]]);
            }
            continue;
        }
        const double s = (level - g[a]) / (g[b] - g[a]);
        // Excluding s = 1 counts a corner on the level once, at the edge starting there.
        if (s >= 0.0 && s < 1.0) {
            out.u.push_back(u[a] + s * (u[b] - u[a]));
            out.w.push_back(w[a] + s * (w[b] - w[a]));
            ++interpolated;
        }
    }
    // A triangle touching the level at one corner, as g = {0, 1, 2} at level 0, leaves nothing.
    if (interpolated % 2 == 1) {
        out.u.pop_back();
        out.w.pop_back();
    }
}

void LevelInCell(double u0, double u1, double w0, double w1, double fa, double fb, double fc,
                 double fd, double level, PlanePoints& out) {
    const double um = (u0 + u1) * 0.5, wm = (w0 + w1) * 0.5;
    const double fm = (fa + fb + fd + fc) * 0.25;
    const double cu[4] = {u0, u1, u1, u0}, cw[4] = {w0, w0, w1, w1}, cf[4] = {fa, fb, fc, fd};
    for (int t = 0; t < 4; ++t) {
        const int p = t, q = (t + 1) % 4;
        const double g[3] = {fm, cf[p], cf[q]};
        const double u[3] = {um, cu[p], cu[q]};
        const double w[3] = {wm, cw[p], cw[q]};
        LevelInTriangle(g, u, w, level, out);
    }
}

}  // namespace zbl
