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
const Name translation_matrix_name{"translation_matrix"};
const Name check_overlap_sign_x{"_check_overlap_sign_x"}, check_overlap_sign_y{"_check_overlap_sign_y"};

// object.<name>, or null where the object lacks it: a half-made object is
// left to the object path, which reports it where Python would.
Object optional_attribute(Handle object, const Name& name) {
    PyObject* value = nullptr;  // strong
    if (PyObject_GetOptionalAttr(object.ptr(), name.get(), &value) < 0) rt::throw_current();
    return rt::adopt(value);
}

// The module global `name`, or null where the module does not bind it.
Object module_global(const Frame& f, const Name& name) {
    PyObject* value = nullptr;  // strong
    if (PyDict_GetItemRef(f.globals().ptr(), name.get(), &value) < 0) rt::throw_current();
    return rt::adopt(value);
}

// A native function of this module with the given qualified name.
bool is_module_function(PyObject* object, const Frame& f, const char* qualname) {
    if (object == nullptr || !rt::is_native_function(object)) return false;
    auto* function = reinterpret_cast<rt::NativeFunction*>(object);
    return function->func_globals == f.globals().ptr() &&
           PyUnicode_EqualToUTF8(function->func_qualname, qualname);
}

// type.<name> is the module's function `qualname`.
bool member_is(PyTypeObject* type, const Name& name, const Frame& f, const char* qualname) {
    return is_module_function(_PyType_Lookup(type, name.get()), f, qualname);
}

// type.<name> is a plain property whose getter is the module's `qualname`.
bool property_is(PyTypeObject* type, const Name& name, const Frame& f, const char* qualname) {
    PyObject* descriptor = _PyType_Lookup(type, name.get());  // borrowed
    if (descriptor == nullptr || !Py_IS_TYPE(descriptor, &PyProperty_Type)) return false;
    Object getter = rt::getattr(descriptor, fget_name);
    return is_module_function(getter.ptr(), f, qualname);
}

// No class attribute of these names stands between an instance and its own.
bool plain_fields(PyTypeObject* type, std::initializer_list<const Name*> fields) {
    for (const Name* field : fields) {
        if (_PyType_Lookup(type, field->get()) != nullptr) return false;
    }
    return true;
}

// A class made by the module's definitions, called the ordinary way: the
// default __new__, and a metaclass that does not redefine calling.
bool plain_class(PyTypeObject* type) {
    return type->tp_new == PyBaseObject_Type.tp_new && Py_TYPE(type)->tp_call == PyType_Type.tp_call;
}

// Classes as last verified; the interpreter retags a class whenever it or a
// base changes, so a held memo means the members checked below are in place.
rt::TypeMemo line_memo, point_memo, vector_memo;

bool line_class_unchanged(PyTypeObject* type, const Frame& f) {
    if (!plain_class(type)) return false;
    if (line_memo.holds(type)) return true;
    bool own =
        member_is(type, names::init, f, "Line.__init__") && member_is(type, iter_name, f, "Line.__iter__") &&
        property_is(type, names::start_point, f, "Line.start_point") &&
        property_is(type, names::end_point, f, "Line.end_point") &&
        property_is(type, names::horizontal, f, "Line.horizontal") &&
        property_is(type, names::vertical, f, "Line.vertical") &&
        member_is(type, names::direction, f, "Line.direction") &&
        member_is(type, names::get_line_function_parameters, f, "Line.get_line_function_parameters") &&
        member_is(type, check_overlap_sign_x, f, "Line._check_overlap_sign_x") &&
        member_is(type, check_overlap_sign_y, f, "Line._check_overlap_sign_y") && type->tp_base != nullptr &&
        member_is(type->tp_base, names::init, f, "TransformableObject.__init__") &&
        plain_fields(type, {&names::transformation, &names::orig_start_point, &names::orig_end_point});
    if (own) line_memo.remember(type);
    return own;
}

bool point_class_unchanged(PyTypeObject* type, const Frame& f) {
    if (!plain_class(type)) return false;
    if (point_memo.holds(type)) return true;
    bool own =
        member_is(type, names::init, f, "Point.__init__") &&
        member_is(type, iter_name, f, "Point.__iter__") && member_is(type, eq_name, f, "Point.__eq__") &&
        member_is(type, getitem_name, f, "Point.__getitem__") &&
        member_is(type, names::vector_to, f, "Point.vector_to") &&
        property_is(type, names::x, f, "Point.x") && property_is(type, names::y, f, "Point.y") &&
        property_is(type, names::z, f, "Point.z") && plain_fields(type, {&stored_x, &stored_y, &stored_z});
    if (own) point_memo.remember(type);
    return own;
}

bool vector_class_unchanged(PyTypeObject* type, const Frame& f) {
    if (!plain_class(type)) return false;
    if (vector_memo.holds(type)) return true;
    bool own = member_is(type, names::init, f, "Vector.__init__") &&
               member_is(type, eq_name, f, "Vector.__eq__") &&
               member_is(type, names::normalize, f, "Vector.normalize") &&
               property_is(type, names::magnitude, f, "Vector.magnitude") &&
               property_is(type, squared_magnitude_name, f, "Vector.squared_magnitude") &&
               plain_fields(type, {&names::x, &names::y, &names::z});
    if (own) vector_memo.remember(type);
    return own;
}

// The global `name` when it is a class that `unchanged` accepts.
PyTypeObject* verified_class(const Frame& f, const Name& name,
                             bool (*unchanged)(PyTypeObject*, const Frame&)) {
    Object value = module_global(f, name);
    if (!value || !PyType_Check(value.ptr())) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(value.ptr());
    return unchanged(type, f) ? type : nullptr;  // the module namespace keeps it alive
}

// The module functions that the Python-level line functions reach.
struct ModuleFunction {
    const Name* name;
    const char* qualname;
};
const ModuleFunction reached_functions[] = {
    {&names::calculate_intersection_bounded_line_extended_line,
     "calculate_intersection_bounded_line_extended_line"},
    {&names::calculate_intersection_extended_lines, "calculate_intersection_extended_lines"},
    {&names::calculate_intersection_extended_line_with_x, "calculate_intersection_extended_line_with_x"},
    {&names::get_line_function_parameters, "get_line_function_parameters"},
    {&names::line_is_horizontal, "line_is_horizontal"},
    {&names::line_is_vertical, "line_is_vertical"},
    {&names::between_bounds, "_between_bounds"},
    {&translation_matrix_name, "translation_matrix"},
};

// The stored coordinates of a point of a verified class, as doubles.
bool stored_coordinates(Handle point, numeric::Point3& out) {
    Object x = optional_attribute(point, stored_x), y = optional_attribute(point, stored_y),
           z = optional_attribute(point, stored_z);
    return x && y && z && plain_number(x.ptr(), ranges::exact_or_float64, out.x) &&
           plain_number(y.ptr(), ranges::exact_or_float64, out.y) &&
           plain_number(z.ptr(), ranges::exact_or_float64, out.z);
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

FastPath::FastPath(const Frame& f) : frame_(f) {
    line_type_ = verified_class(f, names::Line, line_class_unchanged);
    point_type_ = verified_class(f, names::Point, point_class_unchanged);
    if (line_type_ == nullptr || point_type_ == nullptr) return;
    if (verified_class(f, names::Vector, vector_class_unchanged) == nullptr) return;
    for (const ModuleFunction& function : reached_functions) {
        Object value = module_global(f, *function.name);
        if (!is_module_function(value.ptr(), f, function.qualname)) return;
    }
    Object np = module_global(f, names::np);
    if (!np.is(numpy::module())) return;
    Object math = module_global(f, names::math);
    if (!math || !PyModule_CheckExact(math.ptr())) return;
    if (!math_isclose.matches(rt::getattr(math, names::isclose)) ||
        !math_sqrt.matches(rt::getattr(math, names::sqrt))) {
        return;
    }
    Object relative = module_global(f, names::isclose_rtol), absolute = module_global(f, names::isclose_atol);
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
    return stored_coordinates(point, out);
}

// Both transformed end points: straight from the matrix where its product
// cannot differ from numpy's, else numpy's own product of (*point, 1).
bool FastPath::place(Handle line, numeric::Segment& out) const {
    Object matrix = optional_attribute(line, names::transformation);
    Object start = optional_attribute(line, names::orig_start_point),
           end = optional_attribute(line, names::orig_end_point);
    if (!matrix || !start || !end) return false;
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

bool FastPath::segment_with_own_parameters(Handle line, numeric::Segment& out) const {
    return segment(line, out) && own_method(line, names::get_line_function_parameters);
}

bool FastPath::own_method(Handle line, const Name& name) const {
    Object method = rt::getattr(line, name);
    return PyMethod_Check(method.ptr()) &&
           PyMethod_GET_FUNCTION(method.ptr()) == _PyType_Lookup(line_type_, name.get());
}

bool FastPath::own_function(const Name& name, const char* qualname) const {
    Object value = module_global(frame_, name);
    return is_module_function(value.ptr(), frame_, qualname);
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

Object FastPath::planar_point(double x, double y) const {
    Object first = float64(x), second = float64(y);
    return rt::call(reinterpret_cast<PyObject*>(point_type_), first, second);
}

std::optional<Object> translated_point(const Frame& f, Handle point, Handle matrix) {
    if (!point_class_unchanged(Py_TYPE(point.ptr()), f)) return std::nullopt;
    numeric::Point3 stored;
    if (!stored_coordinates(point, stored)) return std::nullopt;
    double m[16];
    if (!finite(stored) || !matrix_elements(matrix, m) || !numeric::is_translation(m)) return std::nullopt;
    numeric::Point3 moved = numeric::translate_point(m, stored);
    if (!finite(moved)) return std::nullopt;  // an overflow is numpy's to report
    Object a = float64(moved.x), b = float64(moved.y), c = float64(moved.z);
    return rt::call(f.global(names::Point), a, b, c);
}

Object FastPath::planar_line(double x0, double y0, double x1, double y1) const {
    Object start = planar_point(x0, y0), end = planar_point(x1, y1);
    return rt::call(reinterpret_cast<PyObject*>(line_type_), start, end);
}

Object float64(double value) { return numpy::float64_scalar(value); }

}  // namespace quarnel::geometry::lines
