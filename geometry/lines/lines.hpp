// Shared by the sources of Line and the line functions: the names they use
// and the Python operations they share.
#pragma once

#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace names {
inline const Name Line{"Line"}, LineRevolve{"LineRevolve"};
inline const Name start_point{"start_point"}, end_point{"end_point"};
inline const Name orig_start_point{"_orig_start_point"}, orig_end_point{"_orig_end_point"};
inline const Name color{"color"}, nan{"nan"}, horizontal{"horizontal"}, vertical{"vertical"};
inline const Name direction{"direction"}, normalize{"normalize"}, magnitude{"magnitude"};
inline const Name vector_to{"vector_to"}, dot{"dot"}, coordinates{"coordinates"};
inline const Name get_line_function_parameters{"get_line_function_parameters"};
inline const Name line_is_vertical{"line_is_vertical"}, line_is_horizontal{"line_is_horizontal"};
inline const Name between_bounds{"_between_bounds"}, find_overlap{"find_overlap"};
inline const Name calculate_intersection_extended_line_with_x{"calculate_intersection_extended_line_with_x"};
inline const Name calculate_intersection_extended_line_with_y{"calculate_intersection_extended_line_with_y"};
inline const Name calculate_intersection_extended_lines{"calculate_intersection_extended_lines"};
inline const Name calculate_intersection_bounded_line_extended_line{
    "calculate_intersection_bounded_line_extended_line"};
inline const Name points_are_coplanar{"points_are_coplanar"};
}  // namespace names

namespace lines {

// callable(*iterable), with the interpreter's error for a value that is not
// iterable ("Point() argument after * must be an iterable, not int").
Object star_call(Handle callable, Handle iterable);

// Point(*value) and Line(*value), the classes looked up at this call.
inline Object to_point(const Frame& f, Handle value) { return star_call(f.global(names::Point), value); }
inline Object to_line(const Frame& f, Handle value) { return star_call(f.global(names::Line), value); }

using geometry::isclose_absolute;
using geometry::isclose_default;

// `a OP b` as an object, and its truth (identity proves nothing: `x == x` asks x).
inline Object comparison(Handle a, Handle b, int operation) {
    return rt::steal(PyObject_RichCompare(a.ptr(), b.ptr(), operation));
}
inline bool compare(Handle a, Handle b, int operation) { return rt::is_true(comparison(a, b, operation)); }

inline Object attribute(Handle object, const Name& name) { return rt::getattr(object, name); }

// The pair (first, second) that a two-value return gives.
inline Object pair(Handle first, Handle second) { return rt::tuple_of(first, second); }

}  // namespace lines

}  // namespace quarnel::geometry
