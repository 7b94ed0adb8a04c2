#include "geometry/profiles/polygon_fast_paths.hpp"

#include <cmath>
#include <vector>

#include "geometry/kernel/plain_numbers.hpp"
#include "geometry/meshes/numeric/triangle.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry::polygon_fast {

namespace {

namespace on = rt::relies_on;

// What the orientation's object path reaches: Point's equality and its
// coordinate properties, math.isclose (the z test, and Point's equality), and
// the consecutive pairs of `_current_next`, which calls tee, next and zip.
const rt::FastPath orientation_fast_path{
    "ring orientation",
    {"circumference_is_clockwise", "Polygon.has_clockwise_circumference", "Polygon._get_ear",
     "Polygon.extrude", "Extrusion.__init__"},
    {on::class_as_defined(names::Point), on::global(names::current_next), on::global(names::tee),
     on::builtin(names::next), on::builtin(names::zip), on::module_function(names::math, names::isclose)}};

// What `_verify`'s object path reaches: the polygon's own checks through the
// instance; Point's equality and text form; the edges as Lines (whose
// constructor looks up translation_matrix, and whose ends numpy transforms);
// `_current_next`; the bounded intersection and the line functions it calls
// by name; Line.collinear, which normalises Vectors with math.sqrt.
const rt::FastPath validation_fast_path{
    "polygon validation",
    {"Polygon.__init__", "Polygon._verify", "Extrusion._create_visualisation_elements"},
    {on::class_as_defined(names::Polygon),
     on::class_as_defined(names::Point),
     on::class_as_defined(names::Vector),
     on::class_as_defined(names::Line),
     on::global(names::current_next),
     on::global(names::tee),
     on::builtin(names::next),
     on::builtin(names::zip),
     on::global(names::calculate_intersection_bounded_lines),
     on::global(names::calculate_intersection_bounded_line_extended_line),
     on::global(names::calculate_intersection_extended_lines),
     on::global(names::calculate_intersection_extended_line_with_x),
     on::global(names::get_line_function_parameters),
     on::global(names::line_is_vertical),
     on::global(names::line_is_horizontal),
     on::global(names::between_bounds),
     on::global(names::translation_matrix),
     on::global(names::np),
     on::module_function(names::np, names::identity),
     on::module_function(names::math, names::isclose),
     on::module_function(names::math, names::sqrt)}};

// What the ear clipping's object path reaches: the polygon's orientation and
// ear search through the instance, circumference_is_clockwise (and what the
// orientation relies on), the Triangles it makes, and the on-edge test of
// point_is_on_bounded_line on new Lines, which compares Vectors normalised
// with math.sqrt.
const rt::FastPath ear_clipping_fast_path{
    "polygon ear clipping",
    {"Polygon._triangulate_by_earclipping", "Polygon._triangles", "Polygon._triangle_vertices_and_faces",
     "Polygon._to_trimesh"},
    {on::class_as_defined(names::Polygon), on::class_as_defined(names::Point),
     on::class_as_defined(names::Vector), on::class_as_defined(names::Line),
     on::class_as_defined(names::Triangle), on::global(names::circumference_is_clockwise),
     on::global(names::current_next), on::global(names::tee), on::builtin(names::next),
     on::builtin(names::zip), on::global(names::point_is_on_bounded_line),
     on::global(names::translation_matrix), on::global(names::np),
     on::module_function(names::np, names::identity), on::module_function(names::math, names::isclose),
     on::module_function(names::math, names::sqrt)}};

// The section properties read each Triangle's area, centroid and second
// moments (made as numpy float64 values) and sum the areas with the builtin
// sum, on top of what the ear clipping reaches.
const rt::FastPath section_fast_path{
    "polygon section properties",
    {"Polygon.cross_sectional_area", "Polygon.centroid", "Polygon.moment_of_inertia"},
    {on::class_as_defined(names::Polygon), on::class_as_defined(names::Point),
     on::class_as_defined(names::Vector), on::class_as_defined(names::Line),
     on::class_as_defined(names::Triangle), on::global(names::circumference_is_clockwise),
     on::global(names::current_next), on::global(names::tee), on::builtin(names::next),
     on::builtin(names::zip), on::builtin(names::sum), on::global(names::point_is_on_bounded_line),
     on::global(names::translation_matrix), on::global(names::np),
     on::module_function(names::np, names::identity), on::module_function(names::np, names::float64),
     on::module_function(names::math, names::isclose), on::module_function(names::math, names::sqrt)}};

// The fields that Point's x, y and z properties read, and the polygon's ring.
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name* const point_fields[] = {&stored_x, &stored_y, &stored_z};
const Name* const polygon_fields[] = {&names::points};

PyTypeObject* original_type(const rt::Guard& guard, const Name& name) {
    return reinterpret_cast<PyTypeObject*>(guard.original(name));
}

// ISCLOSE_RTOL and ISCLOSE_ATOL as this call finds them (the object path
// reads them at every comparison; nothing runs in between on the fast path),
// when math.isclose takes them as doubles without raising.
bool tolerances_of(const Frame& f, numeric::Tolerances& tolerances) {
    Object relative = f.global(names::isclose_rtol), absolute = f.global(names::isclose_atol);
    return exact_double(relative.ptr(), tolerances.relative) &&
           exact_double(absolute.ptr(), tolerances.absolute) && std::isfinite(tolerances.relative) &&
           std::isfinite(tolerances.absolute) && tolerances.relative >= 0.0 && tolerances.absolute >= 0.0;
}

// A coordinate on which double arithmetic is the object arithmetic.
bool plain_coordinate(PyObject* value, double& out) {
    return plain_number(value, ranges::ring_coordinate, out);
}

// The corners of `points` (a tuple, whose items nothing can change) when
// every item is an exact Point of plain stored coordinates. Runs no Python
// code.
bool snapshot(const rt::Guard& guard, Handle points, std::vector<numeric::Corner>& corners) {
    PyTypeObject* point_type = original_type(guard, names::Point);
    std::span<PyObject* const> items = rt::tuple_items(points);
    corners.resize(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (Py_TYPE(items[k]) != point_type) return false;
        PyObject* values[3];  // borrowed; the point's dict holds them
        numeric::Corner& corner = corners[k];
        if (!guard.read_fields(items[k], point_fields, values) || !plain_coordinate(values[0], corner.x) ||
            !plain_coordinate(values[1], corner.y) || !plain_coordinate(values[2], corner.z)) {
            return false;
        }
    }
    return true;
}

// A polygon's ring for a fast path: its points as a new tuple (which Python
// code cannot change, so its items stay alive whatever runs later), their
// doubles and the tolerances.
struct Ring {
    Object points;
    std::vector<numeric::Corner> corners;
    numeric::Tolerances tolerances;
};

// Fills `ring` when `self` is an exact Polygon whose instance dict holds its
// ring as an exact list of exact Points and hides none of its methods; false
// otherwise. Runs no Python code.
bool take_ring(const Frame& f, const rt::Guard& guard, Handle self, Ring& ring) {
    if (Py_TYPE(self.ptr()) != original_type(guard, names::Polygon)) return false;
    PyObject* points;  // borrowed; the polygon's dict holds it
    if (!guard.read_fields(self, polygon_fields, &points) || !PyList_CheckExact(points) ||
        !tolerances_of(f, ring.tolerances)) {
        return false;
    }
    ring.points = rt::steal(PyList_AsTuple(points));
    return snapshot(guard, ring.points, ring.corners);
}

// The numeric loops step their Interrupt once per 64 inner iterations: a poll
// of the signal handlers every 16384 iterations, a fraction of a millisecond.
numeric::Interrupt signal_interrupt() { return interrupt_on_signals(256); }

Handle item(Handle tuple, std::size_t index) {
    return PyTuple_GET_ITEM(tuple.ptr(), static_cast<Py_ssize_t>(index));
}

}  // namespace

bool verify(const Frame& f, Handle self) {
    rt::Guard& guard = f.guard();
    Ring ring;
    if (!guard.may_run(validation_fast_path) || !take_ring(f, guard, self, ring)) return false;
    numeric::Interrupt interrupt = signal_interrupt();
    numeric::Validation validation = numeric::verify(ring.corners, ring.tolerances, interrupt);
    switch (validation.verdict) {
        case numeric::Verdict::valid:
            return true;
        case numeric::Verdict::object_path:
            return false;
        case numeric::Verdict::interrupted:
            rt::throw_current();
        case numeric::Verdict::duplicate:
            raise_ring_error(validation.verdict, item(ring.points, validation.duplicate_index));
        default:
            raise_ring_error(validation.verdict);
    }
}

bool triangulate(const Frame& f, Handle self, Handle triangles) {
    rt::Guard& guard = f.guard();
    Ring ring;
    if (!guard.may_run(ear_clipping_fast_path) || !take_ring(f, guard, self, ring) || ring.corners.empty())
        return false;
    for (const numeric::Corner& corner : ring.corners) {
        if (corner.z != 0.0) return false;  // the orientation test raises: leave it to the object path
    }
    std::vector<std::array<std::size_t, 3>> ears;
    numeric::Interrupt interrupt = signal_interrupt();
    numeric::Outcome outcome = numeric::clip_ears(ring.corners, ring.tolerances, ears, interrupt);
    if (outcome == numeric::Outcome::object_path) return false;
    if (outcome == numeric::Outcome::interrupted) rt::throw_current();
    // The ears cut before a failure are made as the object path makes them,
    // so a failing Triangle raises first, as it would there. The tuple holds
    // the corners while each Triangle is made.
    PyObject* triangle = guard.original(names::Triangle);
    for (const auto& ear : ears) {
        Object made = rt::call(triangle, item(ring.points, ear[0]), item(ring.points, ear[1]),
                               item(ring.points, ear[2]));
        rt::check(PyList_Append(triangles.ptr(), made.ptr()));
    }
    if (outcome != numeric::Outcome::done) raise_ring_error(outcome);
    return true;
}

bool section_triangles(const Frame& f, Handle self, std::vector<SectionTriangle>& triangles) {
    rt::Guard& guard = f.guard();
    Ring ring;
    if (!guard.may_run(section_fast_path) || !take_ring(f, guard, self, ring) || ring.corners.empty())
        return false;
    // x and y exact floats, z an exact zero: a Triangle's area, centroid and
    // moments are then the float arithmetic below (an int zero z enters only
    // products and differences with floats and zeros, as 0.0 does).
    std::span<PyObject* const> points = rt::tuple_items(ring.points);
    for (std::size_t k = 0; k < points.size(); ++k) {
        PyObject* values[3];  // borrowed; the point's dict holds them (snapshot read them just now)
        if (!guard.read_fields(points[k], point_fields, values)) return false;
        bool zero_z = (PyFloat_CheckExact(values[2]) && PyFloat_AS_DOUBLE(values[2]) == 0.0) ||
                      (PyLong_CheckExact(values[2]) && ring.corners[k].z == 0.0);
        if (!PyFloat_CheckExact(values[0]) || !PyFloat_CheckExact(values[1]) || !zero_z) return false;
        ring.corners[k].z = 0.0;
    }
    std::vector<std::array<std::size_t, 3>> ears;
    numeric::Interrupt interrupt = signal_interrupt();
    numeric::Outcome outcome = numeric::clip_ears(ring.corners, ring.tolerances, ears, interrupt);
    if (outcome == numeric::Outcome::interrupted) rt::throw_current();
    if (outcome != numeric::Outcome::done || ears.empty()) return false;
    triangles.clear();
    triangles.reserve(ears.size());
    for (const auto& ear : ears) {
        const numeric::Corner &a = ring.corners[ear[0]], &b = ring.corners[ear[1]], &c = ring.corners[ear[2]];
        double pa[3] = {a.x, a.y, 0.0}, pb[3] = {b.x, b.y, 0.0}, pc[3] = {c.x, c.y, 0.0};
        std::optional<double> area = numeric::float_triangle_area(pa, pb, pc);
        if (!area) return false;
        numeric::SecondMoments moments = numeric::second_moments(a.x, a.y, b.x, b.y, c.x, c.y);
        // the centroid's float sums, left to right, over the vertex rows
        triangles.push_back(
            {*area, (a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, moments.about_x, moments.about_y});
    }
    return true;
}

bool orientation(const Frame& f, Handle circumference, bool& clockwise) {
    rt::Guard& guard = f.guard();
    numeric::Tolerances tolerances;
    if (!PyList_CheckExact(circumference.ptr()) || PyList_GET_SIZE(circumference.ptr()) == 0 ||
        !guard.may_run(orientation_fast_path) || !tolerances_of(f, tolerances)) {
        return false;
    }
    // The caller's list may be changed by any code that runs; the snapshot
    // reads a tuple of its items and runs none.
    Object points = rt::steal(PyList_AsTuple(circumference.ptr()));
    std::vector<numeric::Corner> corners;
    if (!snapshot(guard, points, corners)) return false;
    if (!numeric::corners_equal(corners.front(), corners.back(), tolerances)) {
        raise_ring_error(numeric::Outcome::not_closed);
    }
    for (const numeric::Corner& corner : corners) {
        // math.isclose(z, 0) with its default tolerances lets only an exact zero pass
        if (corner.z != 0.0) raise_ring_error(numeric::Outcome::not_planar);
    }
    clockwise = numeric::chain_orientation_sum(corners) >= 0;
    return true;
}

void raise_ring_error(numeric::Verdict verdict, Handle duplicate) {
    switch (verdict) {
        case numeric::Verdict::duplicate: {
            Object text = rt::steal(PyObject_Format(duplicate.ptr(), rt::string("").ptr()));
            rt::raise(PyExc_ValueError, "Duplicate points are not supported (%U)", text.ptr());
        }
        case numeric::Verdict::self_intersecting:
            rt::raise(PyExc_ValueError,
                      "Constructed polygon has self-intersecting lines, which is not supported.");
        case numeric::Verdict::collinear:
            rt::raise(PyExc_ValueError, "All points of the polygon are collinear.");
        default:
            rt::raise(PyExc_SystemError, "no error for this polygon verdict");
    }
}

void raise_ring_error(numeric::Outcome outcome) {
    switch (outcome) {
        case numeric::Outcome::not_counter_clockwise:
            rt::raise(PyExc_ValueError, "Circumference should be counter clockwise");
        case numeric::Outcome::no_ear_found:
            rt::raise(PyExc_ValueError, "No ear found, unexpected error");
        case numeric::Outcome::not_closed:
            rt::raise(PyExc_ValueError, "Startpoint is not equal to endpoint");
        case numeric::Outcome::not_planar:
            rt::raise(PyExc_ValueError, "Points should line in x,y-plane");
        default:
            rt::raise(PyExc_SystemError, "no error for this ring outcome");
    }
}

}  // namespace quarnel::geometry::polygon_fast
