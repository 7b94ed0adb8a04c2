// The polygon's work on plain doubles: validation and ear clipping run in the
// numeric ring code when every input is exact (the module's own Polygon and Point
// classes as defined, plain coordinates, the module's own line functions in
// place). Each entry returns false, having done nothing, when the object
// path must run instead.
#pragma once

#include "geometry/geometry.hpp"
#include "geometry/profiles/numeric/ear_clipping.hpp"

namespace quarnel::geometry::polygon_fast {

// The Python error of a failed ring check, on the object path and the fast
// path alike; `duplicate` is the point that a duplicate verdict names.
[[noreturn, gnu::cold]] void raise_ring_error(numeric::Verdict verdict, Handle duplicate = {});
[[noreturn, gnu::cold]] void raise_ring_error(numeric::Outcome outcome);

// `self._verify()`: returns true when the polygon is valid; raises the
// check's error when it is not.
bool verify(const Frame& f, Handle self);

// `self._triangulate_by_earclipping()`: appends the ears to `triangles` (a
// new empty list) and returns true, or raises the ear search's error.
bool triangulate(const Frame& f, Handle self, Handle triangles);

// `circumference_is_clockwise(circumference)`: sets `clockwise` and returns
// true, or raises the function's error.
bool orientation(const Frame& f, Handle circumference, bool& clockwise);

}  // namespace quarnel::geometry::polygon_fast
