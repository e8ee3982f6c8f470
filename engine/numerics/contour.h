// Level lines of functions sampled on regular grids: every grid cell is cut
// into four triangles around its centre (the mean of the corner values), and
// the level is interpolated linearly along the triangles' edges.
#pragma once

#include <cstdint>
#include <vector>

namespace zbl {

// Points of level lines in one plane; every two consecutive points form one
// segment.
struct PlanePoints {
    std::vector<double> u, w;
};

// Appends the level line inside the triangle P0 P1 P2 (values g, first
// coordinates u, second coordinates w): edges P0->P1, P1->P2, P2->P0; an edge
// of equal values on the level adds both ends (P0 P1, P2 P1, P2 P0); else a
// point at s = (level - ga) / (gb - ga) when 0 <= s < 1. An odd number of
// interpolated points drops the last one appended.
void LevelInTriangle(const double g[3], const double u[3], const double w[3], double level,
                     PlanePoints& out);

// The four triangles of the cell with corners a = (u0, w0), b = (u1, w0),
// c = (u1, w1), d = (u0, w1) and values fa, fb, fc, fd.
void LevelInCell(double u0, double u1, double w0, double w1, double fa, double fb, double fc,
                 double fd, double level, PlanePoints& out);

}  // namespace zbl
