// The numeric arc code: azimuth sweeps, the floored modulo and the ring sum.
#include <cmath>
#include <numbers>

#include "geometry/solids/numeric/arc.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {
constexpr double pi = std::numbers::pi;

// The tolerance is absolute, which suits the coordinates here, none larger than about 6. A NaN on
// either side makes it false.
bool near(double a, double b) { return std::fabs(a - b) < 1e-12; }
bool near(Coordinates a, Coordinates b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }

// The arguments are centre, start, end, the short-arc flag and the number of points, ends
// included. With 3 points, index 1 is the middle of the sweep: at 45 degrees for the short
// quarter, and diametrically opposite for the remaining three quarters.
void quarter_arcs() {
    auto short_arc = discretize_arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, 3);
    CHECK(short_arc.size() == 3);
    CHECK(near(short_arc[0], {1, 0, 0}));
    CHECK(near(short_arc[1], {std::cos(pi / 4), std::sin(pi / 4), 0}));
    CHECK(near(short_arc[2], {0, 1, 0}));
    auto long_arc = discretize_arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false, 3);
    CHECK(near(long_arc[1], {-std::cos(pi / 4), -std::sin(pi / 4), 0}));
}

// Azimuth 0 counts as a full turn, so both halves between (1, 0) and (-1, 0)
// run through (0, -1), and a sweep of exactly pi is never corrected.
void half_circles() {
    for (bool short_arc : {true, false}) {
        auto forward = discretize_arc({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, short_arc, 3);
        CHECK(near(forward[1], {0, -1, 0}));
        auto backward = discretize_arc({0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, short_arc, 3);
        CHECK(near(backward[1], {0, -1, 0}));
    }
}

// A long arc whose ends coincide keeps a sweep of 0.
void coinciding_ends() {
    auto points = discretize_arc({2, 3, 0}, {3, 3, 0}, {3, 3, 0}, false, 4);
    // Every point is checked because a full circle would also start and end at (3, 3, 0); only the
    // two inner points would give it away.
    for (const auto& p : points) CHECK(near(p, {3, 3, 0}));
}

void translated_centre() {
    auto points = discretize_arc({5, 1, 0}, {6, 1, 0}, {5, 2, 0}, true, 5);
    CHECK(near(points.front(), {6, 1, 0}));
    CHECK(near(points.back(), {5, 2, 0}));
    // The distance to the centre (5, 1) shows that the inner points lie on the circle of radius 1
    // and that the centre was added back.
    for (const auto& p : points) CHECK(near(std::hypot(p.x - 5, p.y - 1), 1.0));
}

void azimuths_stay_in_range() {
    // The short way from 3.0 to -3.0 crosses pi with a sweep of 2 pi - 6, about 0.283. Without
    // wrapping, the later angles would run on to about 3.283; wrapped, they continue from just
    // above -pi up to -3.0.
    auto angles = arc_azimuths(3.0, -3.0, true, 7);
    for (double a : angles) CHECK(-pi < a && a <= pi);
    // The ends are compared with ==, so they must equal the given azimuths without any rounding
    // from the sweep.
    CHECK(angles.front() == 3.0);
    CHECK(angles.back() == -3.0);
}

void modulo_takes_the_divisor_sign() {
    // fmod gives -1.0, whose sign differs from the divisor's, so the divisor is added once: about
    // 5.283.
    CHECK(floored_modulo(-1.0, 2 * pi) == -1.0 + 2 * pi);
    CHECK(floored_modulo(7.0, 2 * pi) == std::fmod(7.0, 2 * pi));
    // A zero remainder also takes the divisor's sign, so -0.0 becomes 0.0.
    CHECK(std::signbit(floored_modulo(-0.0, 2 * pi)) == false);
    // fmod gives 1.0; adding the divisor -2.0 gives -1.0.
    CHECK(floored_modulo(1.0, -2.0) == -1.0);
}

void ring_sum_sign() {
    // clockwise unit square: positive
    CHECK(ring_orientation_sum({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}) > 0);
    // The same square walked the other way. Rings are passed open, without repeating the first
    // corner, and only the sign of the sum is checked.
    CHECK(ring_orientation_sum({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) < 0);
    // Two corners go out and back along one line, so the contributions must cancel exactly.
    CHECK(ring_orientation_sum({{0, 0, 0}, {1, 1, 0}}) == 0);
}

}  // namespace

int main() {
    quarter_arcs();
    half_circles();
    coinciding_ends();
    translated_centre();
    azimuths_stay_in_range();
    modulo_takes_the_divisor_sign();
    ring_sum_sign();
    return quarnel::native_test::report();
}
