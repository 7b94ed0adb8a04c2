// Polygon: a closed, simple ring of corner points in the x-y plane, checked
// once when it is built, triangulated by ear clipping, measured and meshed.
//
// Nothing is cached: every measure and every mesh triangulates the current
// `points` list again, so later changes of that public list (which are not
// validated) are reflected in the next result.
#include <span>

#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/kernel/numpy_values.hpp"
#include "geometry/meshes/numeric/triangle.hpp"
#include "geometry/profiles/polygon_fast_paths.hpp"

namespace quarnel::geometry {

namespace {

// The polygon's names (geometry.hpp's and lines.hpp's among them), which its
// fast paths rely on.
namespace names = polygon_fast::names;

// `__init__` stores this attribute, and `_triangle_vertices_and_faces` reads it to decide whether
// the faces are turned over.
const Name surface_orientation_name{"_surface_orientation"};
// Two spellings of one setting: the underscored name is the attribute on the polygon, the plain
// one the keyword under which its value is handed to TriangleAssembly.
const Name skip_check_name{"_skip_duplicate_vertices_check"},
    skip_check_keyword{"skip_duplicate_vertices_check"};
// Methods named here and below are looked up on the object at call time, so on the object paths an
// override in a Python subclass takes part. Names of the polygon's own methods must match the
// `.name` entries in `polygon_class`; a misspelling would show only when the call runs.
const Name verify_name{"_verify"}, check_duplicates_name{"_check_duplicate_points"},
    is_simple_name{"_is_simple"};
const Name has_clockwise_name{"has_clockwise_circumference"}, centroid_name{"centroid"};
const Name moment_of_inertia_name{"moment_of_inertia"}, area_name{"area"};
const Name triangles_name{"_triangles"}, triangulate_name{"_triangulate_by_earclipping"};
const Name get_ear_name{"_get_ear"}, convex_name{"_convex_angle_when_ccw"};
const Name in_triangle_name{"_in_triangle"}, on_triangle_name{"_on_triangle"};
const Name vertices_and_faces_name{"_triangle_vertices_and_faces"},
    get_vertices_and_faces_name{"_get_vertices_and_faces"};
const Name collinear_name{"collinear"};
// These two, like `sum`, are read through `f.global` at each call, not bound once when the module
// loads.
const Name triangle_assembly_name{"TriangleAssembly"}, extrusion_name{"Extrusion"};
const Name sum_name{"sum"}, reverse_name{"reverse"};

// The full rich comparison is used and its result then tested for truth. PyObject_RichCompareBool
// would take an object as equal to itself without asking its `__eq__`.
bool equal(Handle a, Handle b) {
    return rt::is_true(rt::steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ)));
}
// Asks `!=` itself instead of negating `equal`, so a class that defines its own `__ne__` is heard.
bool unequal(Handle a, Handle b) {
    return rt::is_true(rt::steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_NE)));
}

// `sequence + [item]`, by the sequence's own addition.
Object joined_with(Handle sequence, Handle item) {
    // PyList_SET_ITEM steals a reference while `item` is only borrowed, hence the Py_NewRef. The
    // addition builds a new list from a list, so callers can close a ring without changing the one
    // they hold; a tuple as `sequence` raises TypeError, as in Python.
    Object tail = rt::steal(PyList_New(1));
    PyList_SET_ITEM(tail.ptr(), 0, Py_NewRef(item.ptr()));
    return rt::binary(PyNumber_Add, sequence, tail);
}

Object new_list() { return rt::steal(PyList_New(0)); }
void append(Handle list, Handle item) { rt::check(PyList_Append(list.ptr(), item.ptr())); }

Object long_object(long value) { return rt::steal(PyLong_FromLong(value)); }

// ---- construction and validation ----

constexpr rt::Signature polygon_init_signature{
    self_parameter(),
    positional("points", "list[Point]"),
    keyword_only("surface_orientation", "bool", defaults::boolean(false)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("skip_duplicate_vertices_check", "bool", defaults::boolean(false)),
    keyword_only("identifier", "str", defaults::none())};
// Copies the points into a list of the polygon's own, so later changes to the caller's sequence do
// not reach it. Validation comes last because `_verify` reads `self.points` back from the object.
Object polygon_init(const Arguments<polygon_init_signature>& f) {
    Handle self = f.self(), material = f["material"];
    rt::call_with_keywords(rt::getattr(f.super(self), names::init), {},
                           {{&names::identifier_keyword, f["identifier"]}});
    rt::setattr(self, names::points, rt::steal(PySequence_List(f["points"].ptr())));
    // Tests truth, not None: a material that is falsy is replaced by the default one as well.
    if (rt::is_true(material)) {
        rt::setattr(self, names::material, material);
    } else {
        rt::setattr(self, names::material,
                    rt::call(f.global(names::Material), rt::string("default-material")));
    }
    rt::setattr(self, surface_orientation_name, f["surface_orientation"]);
    rt::setattr(self, skip_check_name, f["skip_duplicate_vertices_check"]);
    rt::call_method(self, verify_name);
    return rt::none();
}

// Shared by the methods and properties that take nothing but `self`.
constexpr rt::Signature self_signature{self_parameter()};

// Accepts at once when the fast check does; otherwise the object path decides, in the order
// duplicates, crossing edges, collinearity. Duplicates go first because Line does not accept two
// equal points, and both later steps build Lines from neighbouring corners.
Object polygon_verify(const Arguments<self_signature>& f) {
    Handle self = f.self();
    if (polygon_fast::verify(f, self)) return rt::none();
    rt::call_method(self, check_duplicates_name);
    Object points = rt::getattr(self, names::points);
    if (!rt::is_true(rt::call_method(self, is_simple_name, points))) {
        polygon_fast::raise_ring_error(numeric::Verdict::self_intersecting);
    }
    points = rt::getattr(self, names::points);
    // One line through the first two corners is enough: the ring is flat exactly when each further
    // corner is collinear with it.
    Object line = rt::call(f.global(names::Line), rt::get_item(points, 0), rt::get_item(points, 1));
    // all(line.collinear(point) for point in self.points[2:])
    Object rest = rt::steal(PySequence_GetSlice(rt::getattr(self, names::points).ptr(), 2, PY_SSIZE_T_MAX));
    // Starts true, like Python's `all` of nothing. With two points `rest` is empty, the loop does
    // not run, and the ring is rejected as collinear.
    bool all_collinear = true;
    rt::for_each(rest, [&](Handle point) {
        // Returning the flag ends the walk at the first corner off the line, since that one corner
        // already settles the answer.
        all_collinear = rt::is_true(rt::call_method(line, collinear_name, point));
        return all_collinear;
    });
    if (all_collinear) polygon_fast::raise_ring_error(numeric::Verdict::collinear);
    return rt::none();
}

constexpr rt::Signature polygon_is_simple_signature{positional("points", "list[Point]")};
// Builds the edges of the closed ring and tests each ordered pair for a meeting that is not a
// shared corner. The work grows with the square of the number of points. It is a static method, so
// it judges the list it is given, not `self.points`.
Object polygon_is_simple(const Arguments<polygon_is_simple_signature>& f) {
    Handle points = f["points"];
    Object closed = rt::steal(PySequence_List(points.ptr()));
    // Repeating the first point at the end of the copy makes the pairs include the closing edge,
    // from the last corner back to the first.
    append(closed, rt::get_item(points, 0));
    Object built = new_list();
    Object line = f.global(names::Line);
    rt::for_each(rt::call(f.global(names::current_next), closed), [&](Handle pair) {
        auto [start, end] = rt::unpack<2>(pair);
        append(built, rt::call(line, start, end));
        return true;
    });
    // The pairs call Python code (the module's current intersection function,
    // the points' equality), which may reach any list holding an edge: the
    // tuple keeps every edge alive and in its place.
    Object edges = rt::steal(PyList_AsTuple(built.ptr()));
    std::span<PyObject* const> all_edges = rt::tuple_items(edges);
    rt::SignalCheck signals;
    for (Handle e1 : all_edges) {
        for (Handle e2 : all_edges) {
            signals.step();
            // Compares identity, so an edge is skipped only against itself; two separate edges
            // that happen to be equal are still tested.
            if (e1.ptr() == e2.ptr()) continue;
            Object meeting = rt::call(f.global(names::calculate_intersection_bounded_lines), e1, e2);
            if (meeting.is_none()) continue;
            // Neighbouring edges meet at their common corner, which is allowed. In a square with
            // corners A, B, C, D, edge AB ends where BC starts, so `follows` holds; if AB met CD,
            // neither flag would hold and the ring would not be simple.
            bool follows = equal(rt::getattr(e1, names::end_point), rt::getattr(e2, names::start_point));
            bool precedes = equal(rt::getattr(e2, names::end_point), rt::getattr(e1, names::start_point));
            if (!follows && !precedes) return rt::boolean(false);
        }
    }
    return rt::boolean(true);
}

Object polygon_has_clockwise_circumference(const Arguments<self_signature>& f) {
    Object points = rt::getattr(f.self(), names::points);
    // The closed ring is a new list, so `self.points` keeps its length.
    Object closed = joined_with(points, rt::get_item(rt::getattr(f.self(), names::points), 0));
    return rt::call(f.global(names::circumference_is_clockwise), closed);
}

// ---- section properties ----

// Where the section properties can be had on doubles (see
// polygon_fast::section_triangles), each measure below does on them the
// float arithmetic that its object path does on the Triangles' floats.
Object polygon_cross_sectional_area(const Arguments<self_signature>& f) {
    Object areas = new_list();
    std::vector<polygon_fast::SectionTriangle> sections;
    if (polygon_fast::section_triangles(f, f.self(), sections)) {
        for (const auto& t : sections) append(areas, rt::floating(t.area));
    } else {
        rt::for_each(rt::call_method(f.self(), triangles_name), [&](Handle triangle) {
            append(areas, rt::call_method(triangle, area_name));
            return true;
        });
    }
    return rt::call(f.global(sum_name), areas, long_object(0));
}

// (sum of centroid x times area, the same of y, sum of areas), each summed
// from 0.0 left to right; false where the total area is 0 (the division then
// raises, on the object path).
bool section_centroid(const std::vector<polygon_fast::SectionTriangle>& sections, double& cx, double& cy) {
    // For example, areas 1 and 3 with centroid x of 0 and 4 give x = 0 * 1 + 4 * 3 = 12 and total
    // = 4, so cx = 3. The outputs are written only on success; after false they must not be read.
    double x = 0.0, y = 0.0, total = 0.0;
    for (const auto& t : sections) {
        x = x + t.centroid_x * t.area;
        y = y + t.centroid_y * t.area;
        total = total + t.area;
    }
    if (total == 0.0) return false;
    cx = x / total;
    cy = y / total;
    return true;
}

// triangle.centroid[index], the property read afresh.
Object centroid_at(Handle triangle, Py_ssize_t index) {
    return rt::get_item(rt::getattr(triangle, centroid_name), index);
}

Object polygon_centroid(const Arguments<self_signature>& f) {
    std::vector<polygon_fast::SectionTriangle> sections;
    double cx, cy;
    // The order of the two conditions matters: `section_centroid` needs the filled list, and cx
    // and cy hold values only once it has returned true.
    if (polygon_fast::section_triangles(f, f.self(), sections) && section_centroid(sections, cx, cy))
        return rt::tuple_of(cx, cy);
    Sum x, y, total;
    // Seeding with 0.0 makes the sums start as floats, as the double loop does, whatever number
    // type the triangles return.
    x.add(0.0);
    y.add(0.0);
    total.add(0.0);
    rt::for_each(rt::call_method(f.self(), triangles_name), [&](Handle triangle) {
        // The area is asked for once per triangle and reused in all three sums, so the weights and
        // the total come from the same value.
        Object a = rt::call_method(triangle, area_name);
        x.add(arithmetic::multiply(centroid_at(triangle, 0), a));
        y.add(arithmetic::multiply(centroid_at(triangle, 1), a));
        total.add(a);
        return true;
    });
    Object area = total.result();
    return rt::tuple_of(arithmetic::true_divide(x.result(), area), arithmetic::true_divide(y.result(), area));
}

// Ix = 0.0 + sum of ((ty - cy) ** 2 * a + ix) over the triangles, and Iy
// alike; each term is numpy's float64 (a float plus the Triangle's float64
// moment), so are the sums. One triangulation serves the centroid too.
std::optional<Object> section_moments(const std::vector<polygon_fast::SectionTriangle>& sections) {
    double cx, cy;
    // Returning nullopt, here or when a square cannot be had on doubles, sends the caller to the
    // object path, which starts over; no partial sum is carried across.
    if (!section_centroid(sections, cx, cy)) return std::nullopt;
    double ix = 0.0, iy = 0.0;
    for (const auto& t : sections) {
        std::optional<double> dy = numeric::float_power_square(t.centroid_y - cy);
        std::optional<double> dx = numeric::float_power_square(t.centroid_x - cx);
        if (!dy || !dx) return std::nullopt;
        // Parallel axis theorem: a triangle's own moment plus its area times the squared distance
        // between the two centroids. With triangle centroid y 3, polygon centroid y 1, area 2 and
        // own moment 0.5, the term is 2 * 2 * 2 + 0.5 = 8.5. Ix takes the y distance and Iy the x
        // distance. The term is completed before it joins the sum, which fixes the rounding.
        ix = ix + (*dy * t.area + t.moment_x);
        iy = iy + (*dx * t.area + t.moment_y);
    }
    return rt::tuple_of(numpy::float64_scalar(ix), numpy::float64_scalar(iy));
}

Object polygon_moment_of_inertia(const Arguments<self_signature>& f) {
    std::vector<polygon_fast::SectionTriangle> sections;
    if (polygon_fast::section_triangles(f, f.self(), sections)) {
        if (std::optional<Object> moments = section_moments(sections)) return *moments;
    }
    // Reading the `centroid` property runs a triangulation of its own, so this path triangulates
    // separately for the centroid and for the loop below.
    auto [cx, cy] = rt::unpack<2>(rt::getattr(f.self(), centroid_name));
    Sum ix, iy;
    ix.add(0.0);
    iy.add(0.0);
    rt::for_each(rt::call_method(f.self(), triangles_name), [&](Handle triangle) {
        Object a = rt::call_method(triangle, area_name);
        // Ix += (ty - cy) ** 2 * a + ix;  Iy += (tx - cx) ** 2 * a + iy
        Object dy = arithmetic::square(arithmetic::subtract(centroid_at(triangle, 1), cy));
        Object term_x = arithmetic::add(arithmetic::multiply(dy, a),
                                        rt::get_item(rt::getattr(triangle, moment_of_inertia_name), 0));
        ix.add(term_x);
        Object dx = arithmetic::square(arithmetic::subtract(centroid_at(triangle, 0), cx));
        Object term_y = arithmetic::add(arithmetic::multiply(dx, a),
                                        rt::get_item(rt::getattr(triangle, moment_of_inertia_name), 1));
        iy.add(term_y);
        return true;
    });
    return rt::tuple_of(ix.result(), iy.result());
}

// ---- extrusion ----

constexpr rt::Signature polygon_extrude_signature{
    self_parameter(), positional("line", "Line"),
    keyword_only("profile_rotation", "float", defaults::integer(0)),
    keyword_only("material", "Material", defaults::none()),
    keyword_only("identifier", "str", defaults::none())};
// Hands Extrusion a closed profile of new Points made from x and y alone, so any z of the corners
// is dropped and the polygon's own points are not shared.
Object polygon_extrude(const Arguments<polygon_extrude_signature>& f) {
    Handle self = f.self();
    Object profile = new_list();
    Object point_class = f.global(names::Point);
    rt::for_each(rt::getattr(self, names::points), [&](Handle corner) {
        append(profile, rt::call(point_class, rt::getattr(corner, names::x), rt::getattr(corner, names::y)));
        return true;
    });
    // the same Point object closes the profile
    Object closed = joined_with(profile, rt::get_item(profile, 0));
    // Extrusion receives a clockwise profile. The counter-clockwise corners A, B, C are closed to
    // A, B, C, A and reversed to A, C, B, A; because the ring is closed first, it still starts and
    // ends with the same Point.
    if (!rt::is_true(rt::call_method(self, has_clockwise_name))) rt::call_method(closed, reverse_name);
    return rt::call_with_keywords(
        f.global(extrusion_name), {closed, f["line"], f["profile_rotation"]},
        {{&names::material, f["material"]}, {&names::identifier_keyword, f["identifier"]}});
}

// ---- the predicates of the ear search ----

constexpr rt::Signature three_points_signature{positional("p1", "Point"), positional("p2", "Point"),
                                               positional("p3", "Point")};
// The sign of the cross product of p1-p2 and p1-p3 tells the turn at p2, which means convex only
// in a counter-clockwise ring. For (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 1 = 1, a convex corner.
// Zero also passes, so a straight corner can be clipped as an ear.
Object polygon_convex_angle_when_ccw(const Arguments<three_points_signature>& f) {
    Handle p1 = f["p1"], p2 = f["p2"], p3 = f["p3"];
    using names::x, names::y;
    // (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x)
    Object left = arithmetic::subtract(rt::getattr(p2, x), rt::getattr(p1, x));
    left = arithmetic::multiply(left, arithmetic::subtract(rt::getattr(p3, y), rt::getattr(p1, y)));
    Object right = arithmetic::subtract(rt::getattr(p2, y), rt::getattr(p1, y));
    right = arithmetic::multiply(right, arithmetic::subtract(rt::getattr(p3, x), rt::getattr(p1, x)));
    Object crossp = arithmetic::subtract(left, right);
    return rt::steal(PyObject_RichCompare(crossp.ptr(), long_object(0).ptr(), Py_GE));
}

constexpr rt::Signature four_points_signature{positional("p1", "Point"), positional("p2", "Point"),
                                              positional("p3", "Point"), positional("p", "Point")};
// Tests the three edges in turn and stops at the first that holds p. It returns the last answer as
// the object it was given, the way a Python `or` chain does. The three corners must differ
// pairwise, or Line rejects an edge.
Object polygon_on_triangle(const Arguments<four_points_signature>& f) {
    Handle p1 = f["p1"], p2 = f["p2"], p3 = f["p3"], p = f["p"];
    std::array<std::pair<Handle, Handle>, 3> edges{{{p1, p2}, {p2, p3}, {p3, p1}}};
    Object result;
    for (const auto& [start, end] : edges) {
        Object on_line = f.global(names::point_is_on_bounded_line);
        result = rt::call(on_line, p, rt::call(f.global(names::Line), start, end));
        if (rt::is_true(result)) break;
    }
    return result;
}

// a * b + c * d, the operands as given
Object sum_of_products(Handle a, Handle b, Handle c, Handle d) {
    return arithmetic::add(arithmetic::multiply(a, b), arithmetic::multiply(c, d));
}

// Writes p as a weighted mean of the corners (barycentric coordinates) and accepts it when each
// weight lies strictly between 0 and 1. For corners (0,0), (1,0), (0,1) and p = (0.25, 0.25), d is
// 1 and the weights are about 0.5, 0.25 and 0.25, so p is inside.
Object polygon_in_triangle(const Arguments<four_points_signature>& f) {
    Handle p1 = f["p1"], p2 = f["p2"], p3 = f["p3"], p = f["p"];
    using names::x, names::y;
    auto X = [](Handle point) { return rt::getattr(point, x); };
    auto Y = [](Handle point) { return rt::getattr(point, y); };
    // Keeps the divisions defined for a flat triangle. The straight corner (0,0), (1,0), (2,0)
    // passes the convex test yet gives d = 0, and dividing by that would raise ZeroDivisionError.
    Object eps = rt::steal(PyFloat_FromDouble(1e-7));
    using arithmetic::subtract;
    Object d = sum_of_products(subtract(Y(p2), Y(p3)), subtract(X(p1), X(p3)), subtract(X(p3), X(p2)),
                               subtract(Y(p1), Y(p3)));
    Object alpha = arithmetic::true_divide(sum_of_products(subtract(Y(p2), Y(p3)), subtract(X(p), X(p3)),
                                                           subtract(X(p3), X(p2)), subtract(Y(p), Y(p3))),
                                           arithmetic::add(d, eps));
    Object beta = arithmetic::true_divide(sum_of_products(subtract(Y(p3), Y(p1)), subtract(X(p), X(p3)),
                                                          subtract(X(p1), X(p3)), subtract(Y(p), Y(p3))),
                                          arithmetic::add(d, eps));
    Object one = long_object(1), zero = long_object(0);
    // The weights add up to 1, so the third follows from the other two.
    Object gamma = subtract(subtract(one, alpha), beta);
    for (Handle coefficient : {Handle(alpha), Handle(beta), Handle(gamma)}) {
        // The bounds are excluded on purpose of the split between the predicates: a point on the
        // boundary is left to `_on_triangle`, which the ear search asks next.
        if (rt::is_true(rt::steal(PyObject_RichCompare(coefficient.ptr(), one.ptr(), Py_GE))) ||
            rt::is_true(rt::steal(PyObject_RichCompare(coefficient.ptr(), zero.ptr(), Py_LE)))) {
            return rt::boolean(false);
        }
    }
    return rt::boolean(true);
}

// ---- ear clipping ----

constexpr rt::Signature polygon_get_ear_signature{self_parameter(),
                                                  positional("circumference", "list[Point]")};
// Cuts one ear off a counter-clockwise ring and returns it with the corners that are left. The
// first corner that qualifies wins, so the order of the points decides which triangulation comes
// out.
Object polygon_get_ear(const Arguments<polygon_get_ear_signature>& f) {
    Handle self = f.self(), circumference = f["circumference"];
    Object closed = joined_with(circumference, rt::get_item(circumference, 0));
    // The convex test reads its sign for a counter-clockwise ring; in a clockwise one it would
    // take the reflex corners for convex, so such a ring is refused.
    if (rt::is_true(rt::call(f.global(names::circumference_is_clockwise), closed))) {
        polygon_fast::raise_ring_error(numeric::Outcome::not_counter_clockwise);
    }
    Py_ssize_t n = rt::check(static_cast<int>(PyObject_Length(circumference.ptr())));
    if (n < 3) rt::raise(PyExc_ValueError, "Insufficient number of points on circumference, minimum of 3");
    Object triangle = f.global(names::Triangle);
    // The last three corners are the final ear. The empty remainder is what ends the loop in
    // `_triangulate_by_earclipping`.
    if (n == 3) {
        Object ear = rt::call(triangle, rt::get_item(circumference, 0), rt::get_item(circumference, 1),
                              rt::get_item(circumference, 2));
        return rt::tuple_of(ear, new_list());
    }
    // The corner is deleted from a copy, so the caller's ring stays whole. Nothing is removed
    // before the ear is found, so index i means the same corner in both lists.
    Object remaining = rt::steal(PySequence_List(circumference.ptr()));
    // In the square A(0,0), B(1,0), C(1,1), D(0,1), i = 0 tries D, A, B: the cross product is 1
    // and C lies outside, so this is the ear and B, C, D remain.
    for (Py_ssize_t i = 0; i < n; ++i) {
        Object previous = rt::get_item(circumference, i - 1);  // i - 1 = -1 reads the last corner
        Object tip = rt::get_item(circumference, i);
        Object next = rt::get_item(circumference, (i + 1) % n);
        if (!rt::is_true(rt::call_method(self, convex_name, previous, tip, next))) continue;
        bool blocked = false;
        rt::for_each(circumference, [&](Handle p) {
            // Corners of the candidate are left out by value, since they lie on its boundary and
            // would block each ear. One other point inside or on the triangle is enough to rule it
            // out, and the walk stops there.
            if (unequal(p, previous) && unequal(p, tip) && unequal(p, next)) {
                blocked = rt::is_true(rt::call_method(self, in_triangle_name, previous, tip, next, p)) ||
                          rt::is_true(rt::call_method(self, on_triangle_name, previous, tip, next, p));
            }
            return !blocked;
        });
        if (blocked) continue;
        rt::delete_item(remaining, long_object(i));
        return rt::tuple_of(rt::call(triangle, previous, tip, next), remaining);
    }
    // Reached only when each corner is either reflex or blocked by another point.
    polygon_fast::raise_ring_error(numeric::Outcome::no_ear_found);
}

// Clips ears until fewer than three corners remain. A ring of n corners gives n - 2 triangles:
// five corners go to four, then three, then an empty list, which makes three ears.
Object polygon_triangulate_by_earclipping(const Arguments<self_signature>& f) {
    Handle self = f.self();
    Object triangles = new_list();
    // On false the loop below appends to this same list, so the fast path must leave it empty in
    // that case.
    if (polygon_fast::triangulate(f, self, triangles)) return triangles;
    Object points = rt::getattr(self, names::points);
    // Reversing works on this copy, so the order of `self.points`, which
    // `has_clockwise_circumference` and the mesh orientation depend on, is not disturbed.
    Object ring = rt::steal(PySequence_List(points.ptr()));
    if (rt::is_true(rt::call_method(self, has_clockwise_name))) rt::check(PyList_Reverse(ring.ptr()));
    while (rt::check(static_cast<int>(PyObject_Length(ring.ptr()))) > 2) {
        Object closed = joined_with(ring, rt::get_item(ring, 0));
        if (rt::is_true(rt::call(f.global(names::circumference_is_clockwise), closed))) {
            polygon_fast::raise_ring_error(numeric::Outcome::not_counter_clockwise);
        }
        auto [ear, remaining] = rt::unpack<2>(rt::call_method(self, get_ear_name, ring));
        append(triangles, ear);
        ring = remaining;
    }
    return triangles;
}

// Lets TriangleAssembly turn the triangles into vertices and faces, then flips the faces if asked.
// The triangulation runs counter-clockwise whatever the order of the points, so the original
// direction has to be asked for again here.
Object polygon_triangle_vertices_and_faces(const Arguments<self_signature>& f) {
    Handle self = f.self();
    Object triangles = rt::call_method(self, triangulate_name);
    Object assembly = rt::call_with_keywords(f.global(triangle_assembly_name), {triangles},
                                             {{&skip_check_keyword, rt::getattr(self, skip_check_name)}});
    auto [vertices, faces] = rt::unpack<2>(rt::call_method(assembly, get_vertices_and_faces_name));
    // Only a polygon with the setting on and points not clockwise is flipped: face [0, 1, 2]
    // becomes [2, 1, 0]. Clockwise points, or the setting off, keep the winding of the
    // triangulation.
    if (rt::is_true(rt::getattr(self, surface_orientation_name)) &&
        !rt::is_true(rt::call_method(self, has_clockwise_name))) {
        Object reversed_faces = new_list();
        // The slice [::-1], built once for all faces. It holds its own reference to the step, so
        // the temporary -1 may go.
        Object backwards = rt::steal(PySlice_New(nullptr, nullptr, long_object(-1).ptr()));
        rt::for_each(faces, [&](Handle face) {
            append(reversed_faces, rt::get_item(face, backwards));
            return true;
        });
        faces = reversed_faces;
    }
    return rt::tuple_of(vertices, faces);
}

// The section measures go through this method on their object paths, while the mesh calls
// `_triangulate_by_earclipping` directly; overriding this one changes the measures but not the
// mesh.
Object polygon_triangles(const Arguments<self_signature>& f) {
    return rt::call_method(f.self(), triangulate_name);
}

Object polygon_check_duplicate_points(const Arguments<self_signature>& f) {
    // The points' equality is Python code that may reach any list holding a
    // point: the comparisons walk a tuple of them, which keeps each alive and
    // in its place.
    Object points = rt::steal(PySequence_Tuple(rt::getattr(f.self(), names::points).ptr()));
    std::span<PyObject* const> items = rt::tuple_items(points);
    rt::SignalCheck signals;
    // Walks ordered pairs, so each point is compared from both sides. The error names the earliest
    // point that has an equal: for A, B, A it is raised at i = 0, j = 2, with the first A.
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = 0; j < items.size(); ++j) {
            signals.step();
            if (i == j) continue;
            if (equal(items[i], items[j]))
                polygon_fast::raise_ring_error(numeric::Verdict::duplicate, items[i]);
        }
    }
    return rt::none();
}

// Builds the Trimesh from the polygon's vertices and faces. The material needs the vertex count
// for its visual, so the vertices must be ready before it is asked.
Object polygon_to_trimesh(const Arguments<self_signature>& f) {
    Handle self = f.self();
    auto [vertices, faces] = rt::unpack<2>(rt::call_method(self, vertices_and_faces_name));
    Object count =
        rt::steal(PyLong_FromSsize_t(rt::check(static_cast<int>(PyObject_Length(vertices.ptr())))));
    Object visual = rt::call_method(rt::getattr(self, names::material), names::to_trimesh, count);
    Object mesh_class = rt::getattr(f.global(names::trimesh), names::Trimesh);
    // With `process` false, trimesh does not merge vertices on construction. That keeps duplicates
    // the caller asked for and leaves the count in step with the one the visual was made for.
    return rt::call_with_keywords(mesh_class, {},
                                  {{&names::vertices, vertices},
                                   {&names::faces, faces},
                                   {&names::visual, visual},
                                   {&names::process, rt::boolean(false)}});
}

constexpr const char* polygon_init_doc = R"(
        Closed 2D polygon without holes in the x-y plane. The polygon is closed automatically: the start
        point must not be repeated at the end. Only the x and y coordinates of the points are used.

        :param points: Corner points of the polygon, in order.
        :param surface_orientation: True to let the direction of the points decide which way the mesh faces
            (left-hand rule); False to let it face +z (default: False).
        :param material: Visualization material (default: a new default material).
        :param skip_duplicate_vertices_check: True to keep duplicate vertices in the mesh instead of merging
            them (default: False).
        :param identifier: Object identifier.
        :raises ValueError: if points are duplicated, edges intersect or all points are collinear.
        )";

}  // namespace

// Binds the functions above to their Python names. The kind of binding is part of how callers
// reach them: properties such as `centroid` are read with getattr, methods such as `_triangles`
// are called, and those marked staticmethod have signatures without `self`.
extern const rt::ClassDefinition polygon_class = {
    .name = "Polygon",
    .bases = {"TransformableObject"},
    .members =
        {
            rt::method<polygon_init>({.name = "__init__", .doc = polygon_init_doc}),
            rt::method<polygon_verify>({.name = "_verify", .return_annotation = "None"}),
            rt::method<polygon_is_simple>({.name = "_is_simple", .return_annotation = "bool"},
                                          {decorators::staticmethod()}),
            rt::method<polygon_has_clockwise_circumference>(
                {.name = "has_clockwise_circumference",
                 .return_annotation = "bool",
                 .doc = "Returns True if the points of the polygon run clockwise (x to the right, y up)."}),
            rt::property<polygon_cross_sectional_area>({.name = "cross_sectional_area",
                                                        .return_annotation = "float",
                                                        .doc = "Area of the polygon."}),
            rt::property<polygon_centroid>({.name = "centroid",
                                            .return_annotation = "tuple[float, float]",
                                            .doc = "Centroid (x, y) of the area of the polygon."}),
            rt::property<polygon_moment_of_inertia>(
                {.name = "moment_of_inertia",
                 .return_annotation = "tuple[float, float]",
                 .doc = "Second moments of area (Ix, Iy) about the centroidal axes parallel to x and y."}),
            rt::method<polygon_extrude>({.name = "extrude", .return_annotation = "Extrusion", .doc = R"(
        Extrudes the polygon along a line.

        :param line: Line along which the polygon is extruded.
        :param profile_rotation: Rotation of the profile about the line, in degrees (default: 0).
        :param material: Material of the extrusion (default: a new default material).
        :param identifier: Object identifier.
        )"}),
            rt::method<polygon_convex_angle_when_ccw>(
                {.name = "_convex_angle_when_ccw", .return_annotation = "bool"},
                {decorators::staticmethod()}),
            rt::method<polygon_on_triangle>({.name = "_on_triangle", .return_annotation = "bool"},
                                            {decorators::staticmethod()}),
            rt::method<polygon_in_triangle>({.name = "_in_triangle", .return_annotation = "bool"},
                                            {decorators::staticmethod()}),
            rt::method<polygon_get_ear>({.name = "_get_ear", .return_annotation = "tuple[Triangle, list]"}),
            rt::method<polygon_triangulate_by_earclipping>(
                {.name = "_triangulate_by_earclipping", .return_annotation = "list[Triangle]"}),
            rt::method<polygon_triangle_vertices_and_faces>(
                {.name = "_triangle_vertices_and_faces",
                 .return_annotation = "tuple[list[list[float]], list[list[int]]]"}),
            rt::method<polygon_triangles>({.name = "_triangles", .return_annotation = "list[Triangle]"}),
            rt::method<polygon_check_duplicate_points>(
                {.name = "_check_duplicate_points", .return_annotation = "None"}),
            rt::method<polygon_to_trimesh>(
                {.name = "_to_trimesh", .return_annotation = "trimesh.parent.Geometry3D"}),
        },
};

}  // namespace quarnel::geometry
