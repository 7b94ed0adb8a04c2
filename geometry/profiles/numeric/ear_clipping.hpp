// Polygon rings on plain doubles: the validation of a ring (duplicate corners,
// crossing edges, all corners on one line), its orientation and its ear
// clipping, each step for step as the object path computes it.
//
// Every comparison here is the one the object path makes, with the same
// operands in the same order: math.isclose's own steps, the transformed end
// points of a line (an identity matrix turns -0.0 into 0.0 and nothing else
// for finite values), powers as the C library's pow(x, 2.0) (what float's and
// numpy's ** compute), sums from the left. Where the object path would raise
// an error that needs more than a verdict (a line with coinciding ends, a
// null vector, the bare error of two unequal intersections), the numeric code
// answers `object_path` and the caller replays the object path, which
// raises it exactly.
//
// Callers pass only values on which the double arithmetic is the object
// arithmetic: finite floats, and integers small enough that every sum and
// product of two of them stays exact.
//
// The quadratic loops (the ear search, the duplicate and crossing checks)
// count their steps on the caller's Interrupt and leave with `interrupted`
// when it says stop, having produced nothing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "geometry/kernel/numeric/interrupt.hpp"
#include "geometry/kernel/numeric/isclose.hpp"

namespace quarnel::geometry::numeric {

struct Corner {
    double x, y, z;
};

// ISCLOSE_RTOL and ISCLOSE_ATOL as read for this call, and math.isclose on
// doubles, shared by the numeric code.

// Point == Point: x, then y, then z, stopping at the first pair not close.
bool corners_equal(const Corner& a, const Corner& b, Tolerances tolerances);

// The sum of circumference_is_clockwise over the ring closed by its first
// corner again: (b.x - a.x) * (b.y + a.y) over consecutive pairs, from 0.0.
// The ring is `corners` taken in the order of `ring` (indices into it).
double orientation_sum(const std::vector<Corner>& corners, const std::vector<std::size_t>& ring);

// The same sum over the consecutive pairs of `corners` as given (a ring
// already closed by its caller), not closed again.
double chain_orientation_sum(const std::vector<Corner>& corners);

// The three predicates of the ear search.
bool convex_angle_when_ccw(const Corner& p1, const Corner& p2, const Corner& p3);
bool in_triangle(const Corner& p1, const Corner& p2, const Corner& p3, const Corner& p);

// What an ear search or a ring check found; the Python error of each
// failure is raised by raise_ring_error (polygon_fast_paths.hpp), on both
// paths alike.
enum class Outcome {
    done,                   // the result is complete
    not_counter_clockwise,  // the ring is not counter-clockwise
    no_ear_found,           // no corner is an ear
    not_closed,             // the first and last corners differ
    not_planar,             // a corner lies off the xy plane
    object_path,            // the object path raises here: replay it
    interrupted,            // the caller's Interrupt stopped the loop
};

// point_is_on_bounded_line(p, Line(a, b)) with inclusive=True: `on` receives
// the result when the outcome is `done`.
Outcome point_on_segment(const Corner& p, const Corner& a, const Corner& b, Tolerances tolerances, bool& on);

// The ear clipping of the polygon whose corners are `corners` (all with z
// exactly 0, at least one): each triangle as three indices into `corners`,
// (previous corner, tip, next corner), in the order the ears are cut. When
// interrupted, `triangles` is left empty.
Outcome clip_ears(const std::vector<Corner>& corners, Tolerances tolerances,
                  std::vector<std::array<std::size_t, 3>>& triangles, Interrupt& interrupt);

// The validation of a new polygon's corners, in the order of its checks.
// Each failure's error is raised by raise_ring_error (polygon_fast_paths.hpp).
enum class Verdict {
    valid,
    duplicate,          // two corners are equal: see `duplicate_index`
    self_intersecting,  // two edges cross
    collinear,          // every corner lies on the line of the first two
    object_path,        // replay the object path
    interrupted,        // the caller's Interrupt stopped the check
};

struct Validation {
    Verdict verdict;
    std::size_t duplicate_index;  // the first corner in list order that equals another one
};

// The duplicate check: the first index i whose corner equals another corner,
// or corners.size() when there is none or the interrupt stopped the search.
std::size_t first_duplicate(const std::vector<Corner>& corners, Tolerances tolerances, Interrupt& interrupt);

// The simplicity test of a ring (at least two corners, consecutive corners
// distinct): `simple` receives the result when the outcome is `done`.
Outcome ring_is_simple(const std::vector<Corner>& corners, Tolerances tolerances, bool& simple,
                       Interrupt& interrupt);

Validation verify(const std::vector<Corner>& corners, Tolerances tolerances, Interrupt& interrupt);

}  // namespace quarnel::geometry::numeric
