// Kernel weight functions of kernel smoothing, and the contour piece of one
// triangle of a sampled surface.
//
// The five kernels take a scaled distance u = (x - t) / h and are densities
// on the closed support [-1, 1] (|u| = 1 is inside; outside they give 0).
// A NaN distance gives NaN, so a missing value never receives a weight.
#pragma once

#include <cstdint>

namespace zbl {

double suniform(double u);       // 0.5
double striangle(double u);      // 1 - |u|
double sepanechnikov(double u);  // 0.75 (1 - u^2)
double squartic(double u);       // 15/16 (1 - u^2)^2
double striweight(double u);     // 35/32 (1 - u^2)^3

// The built-in kernel called name ("uni", "trian", "epa", "qua", "tri",
// compared exactly), or null for any other name.
using KernelFunction = double (*)(double);
KernelFunction KernelByName(const char* name);

// Cuts the triangle with vertices (x1, y1), (x2, y2), (x3, y3) carrying the
// values z1, z2, z3 with the level c and appends the contour segments inside
// it to xs[n], ys[n] onward, two points per segment, advancing n. The edges
// are visited 1-2, 2-3, 3-1; a crossing at parameter t counts when
// 0 <= t < 1, so a vertex on the level counts once, on the edge that starts
// there; an edge lying on the level is appended whole. An odd number of
// crossing points drops the last one. xs and ys need room for six more
// points. A NaN value adds nothing on its edges.
void triangle(double z1, double z2, double z3, double x1, double x2, double x3, double y1,
              double y2, double y3, double c, double* xs, double* ys, std::int64_t* n);

}  // namespace zbl
