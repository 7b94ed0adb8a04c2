// Shared by the sources of Polyline: the names it uses, the small Python
// steps its members are made of, and the table entries of the path
// algorithms, which live in their own files.
#pragma once

#include <optional>

#include "geometry/geometry.hpp"
#include "geometry/profiles/numeric/polyline.hpp"

namespace quarnel::geometry::polyline {

namespace names {
using namespace geometry::names;
inline const Name Polyline{"Polyline"}, Line{"Line"};
inline const Name points{"points"}, lines{"lines"}, orig_points{"_orig_points"}, color{"color"};
inline const Name start_point{"start_point"}, end_point{"end_point"};
inline const Name vector_to{"vector_to"}, squared_magnitude{"squared_magnitude"};
inline const Name split{"split"}, find_overlaps{"find_overlaps"}, find_overlap{"find_overlap"};
inline const Name point_is_on_polyline{"point_is_on_polyline"}, get_polyline_between{"get_polyline_between"};
inline const Name get_reversed_polyline{"get_reversed_polyline"}, is_equal_to{"is_equal_to"};
inline const Name concatenate{"_concatenate"}, combine_with{"combine_with"};
inline const Name intersections_with_x_location{"intersections_with_x_location"};
inline const Name intersections_with_polyline{"intersections_with_polyline"};
inline const Name is_monotonic_ascending_x{"is_monotonic_ascending_x"};
inline const Name x_min{"x_min"}, x_max{"x_max"};
inline const Name find_lowest_or_highest_profile{"_find_lowest_or_highest_profile"};
inline const Name strict{"strict"}, inclusive{"inclusive"};
inline const Name calculate_intersection_bounded_lines{"calculate_intersection_bounded_lines"};
inline const Name calculate_intersection_bounded_line_extended_line{
    "calculate_intersection_bounded_line_extended_line"};
inline const Name point_is_on_bounded_line{"point_is_on_bounded_line"};
inline const Name current_next{"_current_next"};
}  // namespace names

// `polyline.points` read as an attribute, so a subclass's own property counts.
Object points_of(Handle polyline);

// A list of the sequence's items (the list itself when it is one).
Object as_list(Handle sequence);

inline Py_ssize_t length(Handle list) { return PyList_GET_SIZE(list.ptr()); }
inline Handle item(Handle list, Py_ssize_t i) { return PyList_GET_ITEM(list.ptr(), i); }

// a == b, as `if a == b:` takes it.
bool equal(Handle a, Handle b);

// Polyline(points): the module's plain class, looked up now.
Object new_polyline(const Frame& f, Handle points);

// Line(a, b) through the module's Line; empty when the constructor refuses
// the pair with ValueError (a subclass of it included), as the callers'
// `except ValueError` does.
std::optional<Object> line_or_nothing(const Frame& f, Handle a, Handle b);

// The world coordinates of a list of points, when every item is a point of
// the module's own Point class holding floats (numpy's included) or small
// ints, and the tolerances are exact numbers; what the fast paths run on.
struct Snapshot {
    std::vector<numeric::Coordinates> coordinates;
};
std::optional<numeric::Coordinates> coordinates_of(const Frame& f, Handle point);
std::optional<Snapshot> snapshot(const Frame& f, Handle points);
std::optional<numeric::Tolerances> tolerances(const Frame& f);
// The value of an exact float, a numpy float64 or a small exact int.
std::optional<double> plain_value(Handle value);

// True when `object`'s class takes `name` from the module's own Polyline
// table (not overridden by a subclass or replaced on the class).
bool inherits_own_member(const Frame& f, Handle object, const Name& name);
// True when the module global `name` is still the module's own function.
bool own_function(const Frame& f, const Name& name);
// True when the module globals Point, Vector and Line are the module's own
// classes with their own members, math.isclose is the builtin and the
// tolerances are exact numbers: what the pruning tests assume.
bool own_line_algebra(const Frame& f);

// The consecutive pairs of the list `points`, as _current_next gives them:
// body(i, a, b) for the i-th pair. While the module global is the module's
// own function the pairs are read by index, which is what it yields.
bool own_pairs(const Frame& f);
template <class Body>
void for_each_pair(const Frame& f, Handle points, Body&& body) {
    if (own_pairs(f)) {
        for (Py_ssize_t i = 0; i + 1 < length(points); ++i) body(i, item(points, i), item(points, i + 1));
        return;
    }
    Py_ssize_t i = 0;
    rt::for_each(rt::call(f.global(names::current_next), points), [&](Handle pair) {
        auto [a, b] = rt::unpack<2>(pair);
        body(i++, Handle(a), Handle(b));
    });
}

// Table entries of the path algorithms, in their source order.
rt::Member intersections_with_polyline_member();
rt::Member intersections_with_x_location_member();
rt::Member point_is_on_polyline_member();
rt::Member get_polyline_between_member();
rt::Member find_overlaps_member();
rt::Member combine_with_member();
rt::Member concatenate_member();
rt::Member split_member();
rt::Member get_lowest_or_highest_profile_x_member();
rt::Member find_lowest_or_highest_profile_member();

}  // namespace quarnel::geometry::polyline
