// Arc discretisation on plain doubles: the azimuth sweep of an arc about its
// centre, computed exactly as the Python-number path computes it (the same
// libm calls in the same order, no contraction), so both give the same bits.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/kernel/numeric/interrupt.hpp"

namespace quarnel::geometry::numeric {

struct Coordinates {
    double x, y, z;
};

struct Spherical {
    double r, theta, phi;
};

// (r, theta, phi) of a Cartesian triple: r = sqrt((x**2 + y**2) + z**2),
// theta = acos(z / r) from the z-axis, phi = atan2(y, x) about it.
Spherical to_spherical(Coordinates c);

// (r sin(theta) cos(phi), r sin(theta) sin(phi), r cos(theta)).
Coordinates to_cartesian(Spherical s);

// a % b with the sign of the divisor, as Python's float modulo.
double floored_modulo(double a, double b);

// The `num` azimuths of an arc from the start point's azimuth to the end
// point's, each in (-pi, pi]: a short arc sweeps at most half a turn, a long
// arc at least half a turn; azimuth 0 counts as a full turn.
std::vector<double> arc_azimuths(double start_phi, double end_phi, bool short_arc, std::size_t num);

// `num` (>= 2) points along the arc about `centre` from `start` to `end`:
// every point keeps the start point's r and theta about the centre; only
// the azimuth varies.
std::vector<Coordinates> discretize_arc(Coordinates centre, Coordinates start, Coordinates end,
                                        bool short_arc, std::size_t num);
// The same, a step of `interrupt` for each point: nothing when it stopped.
std::vector<Coordinates> discretize_arc(Coordinates centre, Coordinates start, Coordinates end,
                                        bool short_arc, std::size_t num, Interrupt& interrupt);

// Twice the clockwise area of the ring of `points` closed back to its first
// point: sum of (x2 - x1) * (y2 + y1) over consecutive pairs, in order.
double ring_orientation_sum(const std::vector<Coordinates>& points);

}  // namespace quarnel::geometry::numeric
