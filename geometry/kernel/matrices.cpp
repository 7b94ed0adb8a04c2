// The 4x4 homogeneous transformation matrices (for column vectors) and the
// vector normalisation they use. Every step is a numpy call through the
// module global `np`, so dtypes, broadcasting and warnings are numpy's own.
//
// No function changes an argument it was given, except the explicit `out`
// of unit_vector: each makes its own float64 arrays before working in place.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

constexpr const char* vector_or_triple = "Union[Vector, Tuple[float, float, float]]";
constexpr const char* point_or_triple = "Union[Point, Tuple[float, float, float]]";

const Name identity_name{"identity"}, zeros_name{"zeros"};
const Name diag_name{"diag"}, outer_name{"outer"}, dot_name{"dot"}, sum_name{"sum"};
const Name atleast_1d_name{"atleast_1d"}, expand_dims_name{"expand_dims"};
const Name copy_name{"copy"}, ndim_name{"ndim"};
const Name coordinates_name{"coordinates"}, unit_vector_name{"unit_vector"};

Object numpy_function(const Frame& f, const Name& name) { return rt::getattr(f.global(names::np), name); }

Object real(double value) { return rt::steal(PyFloat_FromDouble(value)); }

// slice(None, stop, None), the `[:stop]` of an index expression.
Object leading(long stop) {
    Object end = rt::integer(stop);
    return rt::steal(PySlice_New(nullptr, end.ptr(), nullptr));
}

// The key `[:3, 3]`: the translation column of a homogeneous matrix. Keys
// are immutable constants, made once like the constants of compiled code.
const rt::Constant translation_column_key{[] { return Object(rt::tuple_of(leading(3), rt::integer(3))); }};
Handle translation_column() { return translation_column_key.handle(); }

// The key `[:3, :3]`: the linear part of a homogeneous matrix.
const rt::Constant upper_block_key{[] { return Object(rt::tuple_of(leading(3), leading(3))); }};
Handle upper_block() { return upper_block_key.handle(); }

bool is_none(Handle value) { return value.ptr() == Py_None; }

// A Vector stands for its coordinates tuple; anything else is used as given.
Object vector_like(const Frame& f, Handle value) {
    Object vector_class = f.global(names::Vector);
    if (rt::check(PyObject_IsInstance(value.ptr(), vector_class.ptr()))) {
        return rt::getattr(value, coordinates_name);
    }
    return rt::borrow(value);
}

// value[:stop]; a type without item access is "unsliceable".
Object leading_items(Handle value, long stop) {
    PyMappingMethods* mapping = Py_TYPE(value.ptr())->tp_as_mapping;
    if (mapping == nullptr || mapping->mp_subscript == nullptr) {
        rt::raise(PyExc_TypeError, "'%.200s' object is unsliceable", Py_TYPE(value.ptr())->tp_name);
    }
    return rt::get_item(value, leading(stop));
}

// np.identity(4)
Object identity(const Frame& f) { return rt::call(numpy_function(f, identity_name), rt::integer(4)); }

constexpr rt::Signature translation_matrix_signature{positional("direction", vector_or_triple)};
Object translation_matrix(const Arguments<translation_matrix_signature>& f) {
    Object direction = vector_like(f, f["direction"]);
    Object matrix = identity(f);
    rt::set_item(matrix, translation_column(), direction);
    return matrix;
}

constexpr rt::Signature scaling_matrix_signature{positional("scaling_vector", vector_or_triple)};
Object scaling_matrix(const Arguments<scaling_matrix_signature>& f) {
    Object scaling_vector = vector_like(f, f["scaling_vector"]);
    Object shape = rt::tuple_of(rt::integer(4), rt::integer(4));
    Object matrix = rt::call(numpy_function(f, zeros_name), shape);
    for (long i = 0; i < 3; ++i) {
        rt::set_item(matrix, rt::tuple_of(rt::integer(i), rt::integer(i)),
                     rt::get_item(scaling_vector, rt::integer(i)));
    }
    rt::set_item(matrix, rt::tuple_of(rt::integer(3), rt::integer(3)), rt::integer(1));
    return matrix;
}

// The cross-product matrix [u]x of the (already scaled) axis u, as float64.
Object cross_product_matrix(const Frame& f, Handle u) {
    Object ux = rt::get_item(u, rt::integer(0)), uy = rt::get_item(u, rt::integer(1)),
           uz = rt::get_item(u, rt::integer(2));
    auto negated = [](Handle value) { return rt::steal(PyNumber_Negative(value.ptr())); };
    Object zero = real(0.0);
    Object rows = rt::list_of(rt::list_of(zero, negated(uz), uy), rt::list_of(uz, zero, negated(ux)),
                              rt::list_of(negated(uy), ux, zero));
    return rt::call_with_keywords(numpy_function(f, names::array), {rows}, {{&names::dtype, float_type()}});
}

// Rodrigues' formula: R = c I + (1 - c) u u^T + s [u]x for the unit axis u.
Object rotation_block(const Frame& f, Handle angle, Handle direction) {
    Object s = rt::call(rt::getattr(f.global(names::math), names::sin), angle);
    Object c = rt::call(rt::getattr(f.global(names::math), names::cos), angle);
    Object u = rt::call(f.global(unit_vector_name), leading_items(direction, 3));
    Object rotation = rt::call(numpy_function(f, diag_name), rt::list_of(c, c, c));
    Object outer = rt::call(numpy_function(f, outer_name), u, u);
    Object weight = rt::binary(PyNumber_Subtract, real(1.0), c);
    rotation = rt::binary(PyNumber_InPlaceAdd, rotation, rt::binary(PyNumber_Multiply, outer, weight));
    // s u as a new array: whatever unit_vector returned is left as it was,
    // whoever else may hold it.
    u = rt::binary(PyNumber_Multiply, u, s);
    return rt::binary(PyNumber_InPlaceAdd, rotation, cross_product_matrix(f, u));
}

constexpr rt::Signature rotation_matrix_signature{positional("angle", "float"),
                                                  positional("direction", vector_or_triple),
                                                  positional("point", point_or_triple, defaults::none())};
Object rotation_matrix(const Arguments<rotation_matrix_signature>& f) {
    Handle angle = f["angle"], point = f["point"];
    Object direction = vector_like(f, f["direction"]);
    Object rotation = rotation_block(f, angle, direction);
    Object matrix = identity(f);
    rt::set_item(matrix, upper_block(), rotation);
    if (!is_none(point)) {
        // p - R p moves the axis from the origin to run through p.
        Object coordinates = rt::steal(PySequence_Tuple(point.ptr()));
        Object p = rt::call_with_keywords(numpy_function(f, names::asarray), {coordinates},
                                          {{&names::dtype, float_type()}});
        Object rotated = rt::call(numpy_function(f, dot_name), rotation, p);
        rt::set_item(matrix, translation_column(), rt::binary(PyNumber_Subtract, p, rotated));
    }
    return matrix;
}

constexpr rt::Signature reflection_matrix_signature{positional("point", point_or_triple),
                                                    positional("normal", vector_or_triple)};
Object reflection_matrix(const Arguments<reflection_matrix_signature>& f) {
    Handle point = f["point"];
    Object normal = vector_like(f, f["normal"]);
    Object n = rt::call(f.global(unit_vector_name), normal);
    Object matrix = identity(f);
    // M[:3, :3] -= 2.0 * outer(n, n), as the statement does it: read the
    // block, subtract in place, assign the result back.
    Object outer = rt::call(numpy_function(f, outer_name), n, n);
    Handle key = upper_block();
    Object block = rt::get_item(matrix, key);
    block = rt::binary(PyNumber_InPlaceSubtract, block, rt::binary(PyNumber_Multiply, real(2.0), outer));
    rt::set_item(matrix, key, block);
    // M[:3, 3] = (2.0 * dot(p, n)) * n
    Object p = rt::steal(PySequence_Tuple(point.ptr()));
    Object distance = rt::call(numpy_function(f, dot_name), p, n);
    Object offset = rt::binary(PyNumber_Multiply, rt::binary(PyNumber_Multiply, real(2.0), distance), n);
    rt::set_item(matrix, translation_column(), offset);
    return matrix;
}

// out[:] = value; a type without item assignment refuses slice assignment.
void assign_all(Handle out, Handle value) {
    PyMappingMethods* mapping = Py_TYPE(out.ptr())->tp_as_mapping;
    if (mapping == nullptr || mapping->mp_ass_subscript == nullptr) {
        rt::raise(PyExc_TypeError, "'%.200s' object does not support slice assignment",
                  Py_TYPE(out.ptr())->tp_name);
    }
    Object everything = rt::steal(PySlice_New(nullptr, nullptr, nullptr));
    rt::set_item(out, everything, value);
}

// data / sqrt(sum(data * data, axis)), in place in `data`, the root sum of
// squares broadcast along `axis` (over all elements when axis is None).
Object divide_by_length(const Frame& f, Handle data, Handle axis) {
    Object squares = rt::binary(PyNumber_Multiply, data, data);
    Object sum = rt::call(numpy_function(f, sum_name), squares, axis);
    Object length = rt::call(numpy_function(f, atleast_1d_name), sum);
    rt::call(numpy_function(f, names::sqrt), length, length);
    if (!is_none(axis)) length = rt::call(numpy_function(f, expand_dims_name), length, axis);
    return rt::binary(PyNumber_InPlaceTrueDivide, data, length);
}

constexpr rt::Signature unit_vector_signature{positional("data", "Any"),
                                              positional("axis", "int", defaults::none()),
                                              positional("out", "Any", defaults::none())};
Object unit_vector(const Arguments<unit_vector_signature>& f) {
    Handle data = f["data"], axis = f["axis"], out = f["out"];
    if (is_none(out)) {
        // Always a copy: the caller's array, even a float64 one, stays as it was.
        // dtype=float is numpy's float64.
        Object vector = rt::call_with_keywords(numpy_function(f, names::array), {data},
                                               {{&names::dtype, float_type()}, {&copy_name, Py_True}});
        Object one = rt::integer(1);
        Object ndim = rt::getattr(vector, ndim_name);
        Object single_axis = rt::steal(PyObject_RichCompare(ndim.ptr(), one.ptr(), Py_EQ));
        if (rt::check(PyObject_IsTrue(single_axis.ptr()))) {
            Object product = rt::call(numpy_function(f, dot_name), vector, vector);
            Object length = rt::call(rt::getattr(f.global(names::math), names::sqrt), product);
            return rt::binary(PyNumber_InPlaceTrueDivide, vector, length);
        }
        return divide_by_length(f, vector, axis);
    }
    if (out.ptr() != data.ptr()) {
        assign_all(out, rt::call(numpy_function(f, names::asarray), data));
    }
    divide_by_length(f, out, axis);
    return rt::none();
}

}  // namespace

extern const rt::FunctionDefinition translation_matrix_function = rt::function_definition<translation_matrix>(
    {.name = "translation_matrix", .return_annotation = "np.ndarray", .doc = R"(
    Returns the matrix to translate by a three-dimensional direction vector.

    :param direction: Direction vector of the translation.
    )"});

extern const rt::FunctionDefinition scaling_matrix_function = rt::function_definition<scaling_matrix>(
    {.name = "scaling_matrix", .return_annotation = "np.ndarray", .doc = R"(
    Returns the matrix to scale by a three-dimensional scaling vector (about the origin).

    :param scaling_vector: Scaling factors in x, y and z.
    )"});

extern const rt::FunctionDefinition rotation_matrix_function = rt::function_definition<rotation_matrix>(
    {.name = "rotation_matrix", .return_annotation = "np.ndarray", .doc = R"(
    Returns the matrix to rotate about an axis defined by a point and a direction.

    :param angle: Rotation angle [rad].
    :param direction: Direction of the rotation axis; the rotation follows the right-hand rule.
    :param point: A point on the rotation axis (default: the origin).

    >>> angle = math.pi / 2
    >>> direction = [0, 0, 1]
    >>> point = [1, 0, 0]
    >>> R = rotation_matrix(angle, direction, point)
    >>> np.allclose(np.dot(R, [0, 0, 0, 1]), [1, -1, 0, 1])
    True
    )"});

extern const rt::FunctionDefinition reflection_matrix_function = rt::function_definition<reflection_matrix>(
    {.name = "reflection_matrix", .return_annotation = "np.ndarray", .doc = R"(
    Returns the matrix to mirror at a plane defined by a point and a normal vector.

    :param point: A point on the mirror plane.
    :param normal: Normal vector of the mirror plane.
    )"});

extern const rt::FunctionDefinition unit_vector_function =
    rt::function_definition<unit_vector>({.name = "unit_vector",
                                          .return_annotation = "Optional[np.ndarray]",
                                          .doc = "Returns the unit vector of a given vector."});

}  // namespace quarnel::geometry
