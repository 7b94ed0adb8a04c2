// Triangle: three corner points in space with their area, centroid and
// second moments of area. A plain value class, not a scene object: it keeps
// the corners (`profile`) and, read once at construction, their coordinates
// (`vertices`); nothing keeps the two in step afterwards.
#include "geometry/meshes/numeric/triangle.hpp"

#include <cmath>
#include <optional>

#include "geometry/geometry.hpp"
#include "geometry/kernel/arithmetic.hpp"
#include "geometry/meshes/meshes.hpp"

namespace quarnel::geometry {

namespace {

using mesh_names::profile;
const Name vector_to_name{"vector_to"}, cross_name{"cross"}, magnitude_name{"magnitude"};

// What the area's object path reaches: the triangle's profile (Triangle),
// the first corner's vector_to and the other corners' indexing (Point),
// the sides' construction, cross and magnitude (Vector, looked up as a
// global by vector_to) and math.sqrt (magnitude's).
const rt::FastPath area_fast_path{
    "Triangle.area",
    {"Triangle.area"},
    {rt::relies_on::class_as_defined(mesh_names::Triangle), rt::relies_on::class_as_defined(names::Point),
     rt::relies_on::class_as_defined(names::Vector),
     rt::relies_on::module_function(names::math, names::sqrt)}};

const Name* const profile_field[] = {&profile};
const Name* const point_fields[] = {&mesh_names::stored_x, &mesh_names::stored_y, &mesh_names::stored_z};

// [point.x, point.y, point.z], read in that order.
Object coordinate_list(Handle point) {
    Object x = rt::getattr(point, names::x), y = rt::getattr(point, names::y),
           z = rt::getattr(point, names::z);
    return rt::list_of(x, y, z);
}

constexpr rt::Signature triangle_init_signature{self_parameter(), positional("point1", "Point"),
                                                positional("point2", "Point"), positional("point3", "Point")};
Object triangle_init(const Arguments<triangle_init_signature>& f) {
    Handle p1 = f["point1"], p2 = f["point2"], p3 = f["point3"];
    List corners;
    corners.append(p1);
    corners.append(p2);
    corners.append(p3);
    rt::setattr(f.self(), profile, corners);
    List rows;
    for (Handle corner : {p1, p2, p3}) rows.append(coordinate_list(corner));
    rt::setattr(f.self(), mesh_names::vertices, rows);
    return rt::none();
}

// The stored coordinates of an exact Point of three exact floats, read from
// its instance dict without running code.
bool float_corner(const rt::Guard& guard, PyTypeObject* point_type, Handle corner, double (&out)[3]) {
    if (Py_TYPE(corner.ptr()) != point_type) return false;
    PyObject* values[3];  // borrowed; the point's dict holds them
    if (!guard.read_fields(corner, point_fields, values)) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        if (!PyFloat_CheckExact(values[k])) return false;
        out[k] = PyFloat_AS_DOUBLE(values[k]);
    }
    return true;
}

// The area on doubles, where the guard allows it and the triangle is an
// exact Triangle whose profile (an exact list or tuple of at least three
// items) starts with three exact Points of exact floats; nothing otherwise.
// Reads the fields from the instance dicts, so no code runs while the
// corners are taken from the profile.
std::optional<double> area_on_doubles(const Frame& f, Handle self) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(area_fast_path)) return std::nullopt;
    if (Py_TYPE(self.ptr()) != reinterpret_cast<PyTypeObject*>(guard.original(mesh_names::Triangle)))
        return std::nullopt;
    PyObject* field;  // borrowed; the triangle's dict holds it
    if (!guard.read_fields(self, profile_field, &field)) return std::nullopt;
    if (!(PyList_CheckExact(field) || PyTuple_CheckExact(field)) || PySequence_Fast_GET_SIZE(field) < 3)
        return std::nullopt;
    Object corners[3];
    for (Py_ssize_t k = 0; k < 3; ++k) corners[k] = rt::borrow(PySequence_Fast_GET_ITEM(field, k));
    auto* point_type = reinterpret_cast<PyTypeObject*>(guard.original(names::Point));
    double coordinates[3][3];
    for (std::size_t k = 0; k < 3; ++k) {
        if (!float_corner(guard, point_type, corners[k], coordinates[k])) return std::nullopt;
    }
    return numeric::float_triangle_area(coordinates[0], coordinates[1], coordinates[2]);
}

// |(corner 2 - corner 1) x (corner 3 - corner 1)| / 2, through the corners'
// own vector_to, the vectors' cross and magnitude.
constexpr rt::Signature triangle_area_signature{self_parameter()};
Object triangle_area(const Arguments<triangle_area_signature>& f) {
    if (std::optional<double> area = area_on_doubles(f, f.self()))
        return rt::steal(PyFloat_FromDouble(*area));
    Object corners = rt::getattr(f.self(), profile);
    Object first = rt::get_item(corners, 0);
    Object side_1 = rt::call_method(first, vector_to_name, rt::get_item(corners, 1));
    Object side_2 = rt::call_method(rt::get_item(corners, 0), vector_to_name, rt::get_item(corners, 2));
    Object normal = rt::call_method(side_1, cross_name, side_2);
    Object two = rt::steal(PyLong_FromLong(2));
    return arithmetic::true_divide(rt::getattr(normal, magnitude_name), two);
}

// The rows of `vertices`, three values each.
std::array<std::array<Object, 3>, 3> vertex_rows(Handle self) {
    Object vertices = rt::getattr(self, mesh_names::vertices);
    auto is_triple = [](PyObject* list) { return PyList_CheckExact(list) && PyList_GET_SIZE(list) == 3; };
    if (is_triple(vertices.ptr())) {
        // The lists as the constructor made them: their items taken directly.
        std::array<std::array<Object, 3>, 3> rows;
        bool plain = true;
        for (Py_ssize_t r = 0; r < 3 && plain; ++r) {
            PyObject* row = PyList_GET_ITEM(vertices.ptr(), r);  // borrowed
            plain = is_triple(row);
            for (Py_ssize_t k = 0; k < 3 && plain; ++k) {
                rows[r][k] = rt::borrow(PyList_GET_ITEM(row, k));
            }
        }
        if (plain) return rows;
    }
    auto rows = rt::unpack<3>(vertices);
    return {rt::unpack<3>(rows[0]), rt::unpack<3>(rows[1]), rt::unpack<3>(rows[2])};
}

constexpr rt::Signature triangle_centroid_signature{self_parameter()};
Object triangle_centroid(const Arguments<triangle_centroid_signature>& f) {
    auto rows = vertex_rows(f.self());
    Object three = rt::steal(PyFloat_FromDouble(3.0));
    Object mean[3];
    for (std::size_t k = 0; k < 3; ++k) {
        PyObject* a = rows[0][k].ptr();
        PyObject* b = rows[1][k].ptr();
        PyObject* c = rows[2][k].ptr();
        if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b) && PyFloat_CheckExact(c)) {
            // float sums, left to right, without the partial sum as an object
            double sum = PyFloat_AS_DOUBLE(a) + PyFloat_AS_DOUBLE(b) + PyFloat_AS_DOUBLE(c);
            mean[k] = rt::steal(PyFloat_FromDouble(sum / 3.0));
            continue;
        }
        Object sum = arithmetic::add(rows[0][k], rows[1][k]);
        sum = arithmetic::add(sum, rows[2][k]);
        mean[k] = arithmetic::true_divide(sum, three);
    }
    return rt::tuple_of(mean[0], mean[1], mean[2]);
}

double as_double(Handle value) {
    Object number = rt::steal(PyNumber_Float(value.ptr()));
    return PyFloat_AS_DOUBLE(number.ptr());
}

// The centroidal second moments of area of the triangle's x-y projection,
// as numpy float64 scalars.
constexpr rt::Signature triangle_moment_of_inertia_signature{self_parameter()};
Object triangle_moment_of_inertia(const Arguments<triangle_moment_of_inertia_signature>& f) {
    auto rows = vertex_rows(f.self());
    double c[6];
    for (std::size_t k = 0; k < 3; ++k) {
        c[2 * k] = as_double(rows[k][0]);
        c[2 * k + 1] = as_double(rows[k][1]);
    }
    numeric::SecondMoments moments = numeric::second_moments(c[0], c[1], c[2], c[3], c[4], c[5]);
    Object float64 = rt::getattr(f.global(names::np), names::float64);
    Object about_x = rt::call(float64, rt::steal(PyFloat_FromDouble(moments.about_x)));
    Object about_y = rt::call(float64, rt::steal(PyFloat_FromDouble(moments.about_y)));
    return rt::tuple_of(about_x, about_y);
}

constexpr rt::Signature triangle_repr_signature{self_parameter()};
Object triangle_repr(const Arguments<triangle_repr_signature>& f) {
    auto corners = rt::unpack<3>(rt::getattr(f.self(), profile));
    Object a = rt::steal(PyObject_Str(corners[0].ptr()));
    Object b = rt::steal(PyObject_Str(corners[1].ptr()));
    Object c = rt::steal(PyObject_Str(corners[2].ptr()));
    return rt::steal(PyUnicode_FromFormat("<Triangle (%U, %U, %U)>", a.ptr(), b.ptr(), c.ptr()));
}

}  // namespace

extern const rt::ClassDefinition triangle_class = {
    .name = "Triangle",
    .doc = " Creates a Triangle object from 3D vertices. ",
    .members =
        {
            rt::method<triangle_init>({.name = "__init__", .doc = R"(
        :param point1: First vertex.
        :param point2: Second vertex.
        :param point3: Third vertex.
        )"}),
            rt::method<triangle_area>(
                {.name = "area", .return_annotation = "float", .doc = " Returns the area of the triangle. "}),
            rt::property<triangle_centroid>({.name = "centroid",
                                             .return_annotation = "Tuple[float, float, float]",
                                             .doc = " Returns the centroid (X, Y, Z) of the triangle. "}),
            rt::property<triangle_moment_of_inertia>(
                {.name = "moment_of_inertia",
                 .return_annotation = "Tuple[float, float]",
                 .doc = " Returns the moment of inertia (Ix, Iy) (only in x-y plane). "}),
            rt::method<triangle_repr>({.name = "__repr__", .return_annotation = "str"}),
        },
};

}  // namespace quarnel::geometry
