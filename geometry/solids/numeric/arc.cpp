/*
 * Turns an arc given by centre, start and end into evenly spaced points, and measures which way a
 * closed ring of points winds. The ends are moved to the centre's frame and made spherical, their
 * azimuths are spread over the sweep, and each azimuth is turned back into a Cartesian point. No
 * state is kept between calls.
 */
#include "geometry/solids/numeric/arc.hpp"

#include <cmath>
#include <numbers>

namespace quarnel::geometry::numeric {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double full_turn = 2 * std::numbers::pi;  // 2 * math.pi, exact doubling

// x ** 2 as the power operator computes it (libm pow, not x * x).
double square(double x) { return std::pow(x, 2.0); }

// Positive azimuths stay; zero and negative ones gain a full turn.
double positive_azimuth(double phi) { return phi > 0 ? phi : full_turn + phi; }
}  // namespace

Spherical to_spherical(Coordinates c) {
    double r = std::sqrt((square(c.x) + square(c.y)) + square(c.z));
    return {r, std::acos(c.z / r), std::atan2(c.y, c.x)};
}

Coordinates to_cartesian(Spherical s) {
    return {(s.r * std::sin(s.theta)) * std::cos(s.phi), (s.r * std::sin(s.theta)) * std::sin(s.phi),
            s.r * std::cos(s.theta)};
}

// std::fmod keeps the sign of a, so -1 against a full turn leaves -1, and adding b gives about
// 5.283.
double floored_modulo(double a, double b) {
    double mod = std::fmod(a, b);
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) mod += b;  // take the divisor's sign
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

// For azimuths 0.1 and -0.1 the end becomes about 6.183 and the difference 6.083. A short arc
// turns that into -0.2 and passes through zero; a long arc keeps it.
std::vector<double> arc_azimuths(double start_phi, double end_phi, bool short_arc, std::size_t num) {
    start_phi = positive_azimuth(start_phi);
    end_phi = positive_azimuth(end_phi);
    double diff_total = end_phi - start_phi;
    // Strict comparisons: a sweep of exactly -pi, 0 or pi is left as it is.
    if (short_arc) {
        if (diff_total < -pi) {
            diff_total += full_turn;
        } else if (diff_total > pi) {
            diff_total -= full_turn;
        }
    } else {
        if (-pi < diff_total && diff_total < 0) {
            diff_total += full_turn;
        } else if (0 < diff_total && diff_total < pi) {
            diff_total -= full_turn;
        }
    }
    double d_angle = diff_total / static_cast<double>(num - 1);
    std::vector<double> angles;
    angles.reserve(num);
    for (std::size_t i = 0; i < num; ++i) {
        double azimuth;
        // Both ends are copied rather than computed, so rounding in the steps cannot move them.
        if (i == 0) {
            azimuth = start_phi;
        } else if (i == num - 1) {
            azimuth = end_phi;
        } else {
            azimuth = floored_modulo(start_phi + static_cast<double>(i) * d_angle, full_turn);
        }
        // Brings the upper half of the turn back to negative azimuths: 6.183 becomes -0.1, and a
        // full turn becomes 0.
        if (pi < azimuth && azimuth <= full_turn) azimuth -= full_turn;
        angles.push_back(azimuth);
    }
    return angles;
}

std::vector<Coordinates> discretize_arc(Coordinates centre, Coordinates start, Coordinates end,
                                        bool short_arc, std::size_t num) {
    Interrupt never;
    return discretize_arc(centre, start, end, short_arc, num, never);
}

std::vector<Coordinates> discretize_arc(Coordinates centre, Coordinates start, Coordinates end,
                                        bool short_arc, std::size_t num, Interrupt& interrupt) {
    Spherical from = to_spherical({start.x - centre.x, start.y - centre.y, start.z - centre.z});
    Spherical to = to_spherical({end.x - centre.x, end.y - centre.y, end.z - centre.z});
    std::vector<double> angles = arc_azimuths(from.phi, to.phi, short_arc, num);
    std::vector<Coordinates> points;
    points.reserve(num);
    for (double azimuth : angles) {
        if (interrupt.step()) return {};
        // The end point contributes its azimuth alone, so the last point meets it only if both
        // ends share r and theta.
        Coordinates local = to_cartesian({from.r, from.theta, azimuth});
        points.push_back({local.x + centre.x, local.y + centre.y, local.z + centre.z});
    }
    return points;
}

// The modulo pairs the last point with the first. The clockwise unit square (0,0), (0,1), (1,1),
// (1,0) gives 0 + 2 + 0 + 0 = 2; an empty ring gives 0.
double ring_orientation_sum(const std::vector<Coordinates>& points) {
    double total = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Coordinates& p1 = points[i];
        const Coordinates& p2 = points[(i + 1) % points.size()];
        total += (p2.x - p1.x) * (p2.y + p1.y);
    }
    return total;
}

}  // namespace quarnel::geometry::numeric
