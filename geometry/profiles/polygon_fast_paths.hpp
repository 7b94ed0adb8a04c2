// The polygon's work on plain doubles: validation, ear clipping and the
// orientation of a ring run in the numeric ring code when the module's guard
// allows it (the classes and functions their object paths reach are the
// module's own, unmodified, under their global names) and every input is
// exact (the module's own Polygon and Point, plain coordinates read from the
// instance dicts). Each entry returns false, having done nothing, when the
// object path must run instead.
#pragma once

#include "geometry/geometry.hpp"
#include "geometry/lines/lines.hpp"
#include "geometry/profiles/numeric/ear_clipping.hpp"

namespace quarnel::geometry::polygon_fast {

// The module globals that the polygon's and the ring functions' object
// paths look up by name, and that the fast paths rely on: one constant each,
// used by both, so that what a fast path relies on is what its object path
// reads. Line and the line functions' own lookups are lines.hpp's names.
namespace names {
using namespace geometry::names;
inline const Name Polygon{"Polygon"}, Triangle{"Triangle"};
inline const Name circumference_is_clockwise{"circumference_is_clockwise"};
inline const Name sum{"sum"};
inline const Name calculate_intersection_bounded_lines{"calculate_intersection_bounded_lines"};
inline const Name point_is_on_bounded_line{"point_is_on_bounded_line"};
// The polygon's field holding its ring.
inline const Name points{"points"};
}  // namespace names

// The Python error of a failed ring check, on the object path and the fast
// path alike; `duplicate` is the point that a duplicate verdict names.
[[noreturn, gnu::cold]] void raise_ring_error(numeric::Verdict verdict, Handle duplicate = {});
[[noreturn, gnu::cold]] void raise_ring_error(numeric::Outcome outcome);

// What the section properties read of one Triangle of `self._triangles()`:
// its area(), centroid[0] and [1], and moment_of_inertia[0] and [1] (numpy
// float64 values there), as doubles.
struct SectionTriangle {
    double area, centroid_x, centroid_y, moment_x, moment_y;
};

// The Triangles of `self._triangles()` for the section properties, on
// doubles: true, with `triangles` filled, when the ear clipping's fast path
// may run, every corner's x and y are exact floats and its z an exact zero
// (the Triangles' own arithmetic is then float arithmetic on those doubles),
// the clipping completes and no square leaves float's range; false, having
// done nothing, otherwise (also where the clipping fails: the object path
// then raises).
bool section_triangles(const Frame& f, Handle self, std::vector<SectionTriangle>& triangles);

// `self._verify()`: returns true when the polygon is valid; raises the
// check's error when it is not (or the exception of a signal handler).
bool verify(const Frame& f, Handle self);

// `self._triangulate_by_earclipping()`: appends the ears to `triangles` (a
// new empty list) and returns true, or raises the ear search's error (or the
// exception of a signal handler, with `triangles` left empty).
bool triangulate(const Frame& f, Handle self, Handle triangles);

// `circumference_is_clockwise(circumference)`: sets `clockwise` and returns
// true, or raises the function's error.
bool orientation(const Frame& f, Handle circumference, bool& clockwise);

}  // namespace quarnel::geometry::polygon_fast
