// Snapshots of exact inputs for the numeric line code; see fast_paths.hpp.
#include "fast_paths.hpp"

#include <cmath>
#include <cstring>

#include "geometry/kernel/arithmetic.hpp"

namespace quarnel::geometry::lines {

namespace {

const Name fget_name{"fget"};
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name iter_name{"__iter__"}, eq_name{"__eq__"}, getitem_name{"__getitem__"};
const Name squared_magnitude_name{"squared_magnitude"};
const Name check_overlap_sign_x{"_check_overlap_sign_x"}, check_overlap_sign_y{"_check_overlap_sign_y"};

// What the object paths of the line functions and of Line's own methods
// reach: the classes, the module functions they call by name, numpy and the
// math builtins.
const rt::FastPath line_fast_path{
    "line functions",
    {"calculate_intersection_bounded_lines", "calculate_intersection_bounded_line_extended_line",
     "calculate_intersection_extended_lines", "calculate_intersection_extended_line_with_x",
     "calculate_intersection_extended_line_with_y", "calculate_intersection_bounded_line_with_y",
     "point_is_on_bounded_line", "Line.horizontal", "Line.vertical", "Line.get_line_function_parameters",
     "Line.find_overlap"},
    {rt::relies_on::class_as_defined(names::Line), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::global(names::calculate_intersection_bounded_line_extended_line),
     rt::relies_on::global(names::calculate_intersection_extended_lines),
     rt::relies_on::global(names::calculate_intersection_extended_line_with_x),
     rt::relies_on::global(names::calculate_intersection_extended_line_with_y),
     rt::relies_on::global(names::get_line_function_parameters),
     rt::relies_on::global(names::line_is_horizontal), rt::relies_on::global(names::line_is_vertical),
     rt::relies_on::global(names::between_bounds), rt::relies_on::global(names::translation_matrix),
     rt::relies_on::global(names::find_overlap), rt::relies_on::global(names::np),
     rt::relies_on::module_function(names::np, names::identity),
     rt::relies_on::module_function(names::math, names::isclose),
     rt::relies_on::module_function(names::math, names::sqrt)}};

// Line's start_point and end_point: the stored point moved by a translation,
// made a Point as the object path makes it.
const rt::FastPath line_end_point_fast_path{"Line end points",
                                            {"Line.start_point", "Line.end_point"},
                                            {rt::relies_on::class_as_defined(names::Point)}};

// Point(*value) in Line's construction: Point's own __iter__ and __init__.
const rt::FastPath point_copy_fast_path{
    "point copies", {"Line.__init__"}, {rt::relies_on::class_as_defined(names::Point)}};

const Name* const point_fields[] = {&stored_x, &stored_y, &stored_z};
const Name* const line_fields[] = {&names::transformation, &names::orig_start_point, &names::orig_end_point};

// The stored coordinates of a point whose class the guard verified, as
// doubles, straight from its instance dict.
bool stored_coordinates(const rt::Guard& guard, Handle point, numeric::Point3& out) {
    PyObject* values[3];
    return guard.read_fields(point, point_fields, values) &&
           plain_number(values[0], ranges::exact_or_float64, out.x) &&
           plain_number(values[1], ranges::exact_or_float64, out.y) &&
           plain_number(values[2], ranges::exact_or_float64, out.z);
}

bool finite(const numeric::Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The 16 elements of an exact float64 ndarray of shape (4, 4), row by row.
bool matrix_elements(Handle matrix, double* out) {
    constexpr Py_ssize_t shape[] = {4, 4};
    return numpy::read_doubles(matrix, shape, out);
}

// The first three elements of the float64 vector that numpy's product gives.
bool product_elements(Handle product, numeric::Point3& out) {
    constexpr Py_ssize_t shape[] = {4};
    double elements[4];
    if (!numpy::read_doubles(product, shape, elements)) return false;
    out = {elements[0], elements[1], elements[2]};
    return true;
}

constexpr double identity_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A point at the identity, as a new Line's start_point and end_point give it.
bool at_identity(const numeric::Point3& stored, numeric::Point3& out) {
    if (!finite(stored)) return false;
    out = numeric::translate_point(identity_matrix, stored);
    return true;
}

}  // namespace

FastPath::FastPath(const Frame& f) : frame_(f), guard_(f.guard()) {
    if (!guard_.may_run(line_fast_path)) return;
    line_type_ = reinterpret_cast<PyTypeObject*>(guard_.original(names::Line));
    point_type_ = reinterpret_cast<PyTypeObject*>(guard_.original(names::Point));
    // The tolerances are read at every call, as the object path reads them.
    Object relative = f.find_global(names::isclose_rtol), absolute = f.find_global(names::isclose_atol);
    if (!relative || !absolute) return;
    if (!exact_double(relative.ptr(), tolerances_.relative) ||
        !exact_double(absolute.ptr(), tolerances_.absolute)) {
        return;
    }
    // math.isclose refuses negative tolerances
    usable_ = tolerances_.relative >= 0.0 && tolerances_.absolute >= 0.0;
}

bool FastPath::stored_point(Handle point, numeric::Point3& out) const {
    if (Py_TYPE(point.ptr()) != point_type_) return false;
    return stored_coordinates(guard_, point, out);
}

// Both transformed end points: straight from the matrix where its product
// cannot differ from numpy's, else numpy's own product of (*point, 1).
bool FastPath::place(Handle line, numeric::Segment& out) const {
    PyObject* fields[3];
    if (!guard_.read_fields(line, line_fields, fields)) return false;
    Object matrix = rt::borrow(fields[0]), start = rt::borrow(fields[1]), end = rt::borrow(fields[2]);
    numeric::Point3 stored_start, stored_end;
    if (!stored_point(start, stored_start) || !stored_point(end, stored_end)) return false;
    double m[16];
    if (!matrix_elements(matrix, m)) return false;
    if (numeric::is_translation(m) && finite(stored_start) && finite(stored_end)) {
        out.start = numeric::translate_point(m, stored_start);
        out.end = numeric::translate_point(m, stored_end);
        // an overflow is numpy's to report
        return finite(out.start) && finite(out.end);
    }
    for (auto [point, target] : {std::pair{&start, &out.start}, std::pair{&end, &out.end}}) {
        Object coordinates = rt::steal(PySequence_List(point->ptr()));
        Object one = rt::steal(PyLong_FromLong(1));
        rt::check(PyList_Append(coordinates.ptr(), one.ptr()));
        Object homogeneous = rt::steal(PyList_AsTuple(coordinates.ptr()));
        if (!product_elements(rt::binary(PyNumber_MatrixMultiply, matrix, homogeneous), *target))
            return false;
    }
    return true;
}

bool FastPath::segment(Handle line, numeric::Segment& out) const {
    return usable_ && Py_TYPE(line.ptr()) == line_type_ && place(line, out);
}

bool FastPath::number(Handle value, double& out) const {
    return usable_ && plain_number(value.ptr(), ranges::exact_or_float64, out);
}

bool FastPath::point_like(Handle value, numeric::Point3& out) const {
    if (!usable_) return false;
    if (Py_TYPE(value.ptr()) == point_type_) return stored_point(value, out);
    if (!PyTuple_CheckExact(value.ptr())) return false;
    Py_ssize_t size = PyTuple_GET_SIZE(value.ptr());
    if (size != 2 && size != 3) return false;
    out.z = 0.0;  // Point's default z, the int 0
    return number(PyTuple_GET_ITEM(value.ptr(), 0), out.x) &&
           number(PyTuple_GET_ITEM(value.ptr(), 1), out.y) &&
           (size == 2 || number(PyTuple_GET_ITEM(value.ptr(), 2), out.z));
}

bool FastPath::new_line(Handle value, numeric::Segment& out) const {
    numeric::Segment stored;
    if (Py_TYPE(value.ptr()) == line_type_) {
        if (!segment(value, stored)) return false;
    } else if (PyTuple_CheckExact(value.ptr()) && PyTuple_GET_SIZE(value.ptr()) == 2) {
        if (!point_like(PyTuple_GET_ITEM(value.ptr(), 0), stored.start) ||
            !point_like(PyTuple_GET_ITEM(value.ptr(), 1), stored.end)) {
            return false;
        }
    } else {
        return false;
    }
    if (numeric::points_equal(stored.start, stored.end, tolerances_))
        return false;  // the constructor refuses it
    return at_identity(stored.start, out.start) && at_identity(stored.end, out.end);
}

namespace {

// Point(x, y, z) stores the three coordinates, none of them None.
Object new_point(const rt::Guard& guard, PyObject* type, Handle x, Handle y, Handle z) {
    PyObject* const values[] = {x.ptr(), y.ptr(), z.ptr()};
    if (Object point = guard.new_instance(type, point_fields, values)) return point;
    return rt::call(type, x, y, z);
}

}  // namespace

Object FastPath::planar_point(double x, double y) const {
    Object first = float64(x), second = float64(y);
    return new_point(guard_, reinterpret_cast<PyObject*>(point_type_), first, second, rt::integer(0));
}

std::optional<Object> translated_point(const Frame& f, Handle point, Handle matrix) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(line_end_point_fast_path) ||
        Py_TYPE(point.ptr()) != reinterpret_cast<PyTypeObject*>(guard.original(names::Point)))
        return std::nullopt;
    numeric::Point3 stored;
    if (!stored_coordinates(guard, point, stored)) return std::nullopt;
    double m[16];
    if (!finite(stored) || !matrix_elements(matrix, m) || !numeric::is_translation(m)) return std::nullopt;
    numeric::Point3 moved = numeric::translate_point(m, stored);
    if (!finite(moved)) return std::nullopt;  // an overflow is numpy's to report
    Object a = float64(moved.x), b = float64(moved.y), c = float64(moved.z);
    return new_point(guard, guard.original(names::Point), a, b, c);
}

std::optional<Object> copied_point(const Frame& f, Handle value) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(point_copy_fast_path)) return std::nullopt;
    PyObject* type = guard.original(names::Point);
    Object zero = rt::integer(0);  // z's default
    PyObject* values[3];
    if (Py_TYPE(value.ptr()) == reinterpret_cast<PyTypeObject*>(type)) {
        if (!guard.read_fields(value, point_fields, values)) return std::nullopt;
    } else if (PyTuple_CheckExact(value.ptr()) &&
               (PyTuple_GET_SIZE(value.ptr()) == 2 || PyTuple_GET_SIZE(value.ptr()) == 3)) {
        values[2] = zero.ptr();
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(value.ptr()); ++k)
            values[k] = PyTuple_GET_ITEM(value.ptr(), k);
    } else {
        return std::nullopt;
    }
    for (PyObject* coordinate : values) {
        if (!PyFloat_CheckExact(coordinate) && !PyLong_CheckExact(coordinate)) return std::nullopt;
    }
    Object point = guard.new_instance(type, point_fields, values);
    if (!point) return std::nullopt;
    return point;
}

Object FastPath::planar_line(double x0, double y0, double x1, double y1) const {
    Object start = planar_point(x0, y0), end = planar_point(x1, y1);
    return rt::call(reinterpret_cast<PyObject*>(line_type_), start, end);
}

Object float64(double value) { return numpy::float64_scalar(value); }

}  // namespace quarnel::geometry::lines
