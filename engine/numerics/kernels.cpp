// Kernel weights of kernel smoothing and the contour segments of a triangle
// (linear interpolation of the level along each edge).
#include "kernels.h"
#include "nonfinite.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zbl {

namespace {

// 1 - u^2 inside the support, 0 outside, NaN for NaN.
inline bool Outside(double u) {
    return u < -1.0 || u > 1.0;
}

}  // namespace

double suniform(double u) {
    if (std::isnan(u)) return kNaN;
    return Outside(u) ? 0.0 : 0.5;
}

double striangle(double u) {
    if (std::isnan(u)) return kNaN;
    return Outside(u) ? 0.0 : 1.0 - std::fabs(u);
}

double sepanechnikov(double u) {
    if (std::isnan(u)) return kNaN;
    return Outside(u) ? 0.0 : 0.75 * (1.0 - u * u);
}

double squartic(double u) {
    if (std::isnan(u)) return kNaN;
    if (Outside(u)) return 0.0;
    const double s = 1.0 - u * u;
    return 0.9375 * s * s;
}

double striweight(double u) {
    if (std::isnan(u)) return kNaN;
    if (Outside(u)) return 0.0;
    const double s = 1.0 - u * u;
    return 1.09375 * s * s * s;
}

KernelFunction KernelByName(const char* name) {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "uni") == 0) return &suniform;
    if (std::strcmp(name, "trian") == 0) return &striangle;
    if (std::strcmp(name, "epa") == 0) return &sepanechnikov;
    if (std::strcmp(name, "qua") == 0) return &squartic;
    if (std::strcmp(name, "tri") == 0) return &striweight;
    return nullptr;
}

void triangle(double z1, double z2, double z3, double x1, double x2, double x3, double y1,
              double y2, double y3, double c, double* xs, double* ys, std::int64_t* n) {
    bool odd = false;
    const auto put = [&](double x, double y) {
        xs[*n] = x;
        ys[*n] = y;
        ++*n;
    };
    // One edge from vertex a to vertex b; returns true when a crossing point
    // was appended.
    const auto edge = [&](double za, double zb, double xa, double xb, double ya, double yb,
                          bool onLevelFirstB) {
        if (za == zb) {
            if (za == c) {
                if (onLevelFirstB) {
                    put(xb, yb);
                    put(xa, ya);
                } else {
                    put(xa, ya);
                    put(xb, yb);
                }
            }
            return false;
        }
        const double t = (c - za) / (zb - za);
        if (t >= 0.0 && t < 1.0) {
            put(xa + t * (xb - xa), ya + t * (yb - ya));
            return true;
        }
        return false;
    };
    if (edge(z1, z2, x1, x2, y1, y2, false)) odd = true;
    if (edge(z2, z3, x2, x3, y2, y3, true)) odd = !odd;   // appended as vertex 3, then 2
    if (edge(z3, z1, x3, x1, y3, y1, false)) odd = !odd;  // vertex 3, then 1
    if (odd) --*n;
}

}  // namespace zbl
