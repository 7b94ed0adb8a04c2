// Point: an immutable 3D point that keeps its coordinates as the very objects
// it was given, in the ordinary instance attributes _x, _y and _z.
#include "kernel.hpp"

namespace quarnel::geometry {

namespace {

const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name array_name{"array"};
const Name dtype_name{"dtype"};
const Name cartesian_to_spherical_name{"cartesian_to_spherical"};
const Name scientific_format{".3e"};

// The truth of `None == value`, None being the left operand. Exact ints and
// floats never compare equal to None, so they skip the comparison.
bool equals_none(py::handle value) {
    PyObject* object = value.ptr();
    if (object == Py_None) return true;
    if (PyFloat_CheckExact(object) || PyLong_CheckExact(object)) return false;
    py::object result = rt::steal(PyObject_RichCompare(Py_None, object, Py_EQ));
    return rt::check(PyObject_IsTrue(result.ptr())) != 0;
}

// (self._x, self._y, self._z)
py::object point_components(py::handle self) {
    py::object a = rt::getattr(self, stored_x), b = rt::getattr(self, stored_y), c = rt::getattr(self, stored_z);
    return py::make_tuple(a, b, c);
}

py::object point_init(Frame& f) {
    py::handle self = f[0];
    for (std::size_t i = 1; i <= 3; ++i) {
        if (equals_none(f[i])) rt::raise(PyExc_TypeError, "Cannot instantiate a Point with None.");
    }
    rt::setattr(self, stored_x, f[1]);
    rt::setattr(self, stored_y, f[2]);
    rt::setattr(self, stored_z, f[3]);
    return py::none();
}

py::object point_getitem(Frame& f) {
    switch (coordinate_index(f[1])) {
        case 0: return rt::getattr(f[0], stored_x);
        case 1: return rt::getattr(f[0], stored_y);
        default: return rt::getattr(f[0], stored_z);
    }
}

py::object point_iter(Frame& f) {
    return f.make_generator(std::make_unique<rt::SnapshotGenerator>(f[0], point_components));
}

py::object point_eq(Frame& f) {
    py::handle self = f[0], other = f[1];
    py::object cls = f.global(names::Point);
    if (!rt::check(PyObject_IsInstance(other.ptr(), cls.ptr()))) {
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    for (const Name* component : {&stored_x, &stored_y, &stored_z}) {
        py::object a = rt::getattr(self, *component), b = rt::getattr(other, *component);
        if (!tolerant_isclose(f, a, b)) return py::bool_(false);
    }
    return py::bool_(true);
}

py::object scientific(py::handle value) {
    return rt::steal(PyObject_Format(value.ptr(), scientific_format.get()));
}

py::object point_repr(Frame& f) {
    py::handle self = f[0];
    py::object a = scientific(rt::getattr(self, stored_x));
    py::object b = scientific(rt::getattr(self, stored_y));
    py::object c = scientific(rt::getattr(self, stored_z));
    return rt::steal(PyUnicode_FromFormat("Point(%U, %U, %U)", a.ptr(), b.ptr(), c.ptr()));
}

py::object point_x(Frame& f) { return rt::getattr(f[0], stored_x); }
py::object point_y(Frame& f) { return rt::getattr(f[0], stored_y); }
py::object point_z(Frame& f) { return rt::getattr(f[0], stored_z); }

// A new float64 array on every read, so writing into it never reaches the point.
py::object point_coordinates(Frame& f) {
    py::object array = rt::getattr(f.global(names::np), array_name);
    return rt::call_with_keywords(array, {point_components(f[0])}, {{&dtype_name, float_type()}});
}

py::object point_copy(Frame& f) {
    py::handle self = f[0];
    py::object a = rt::getattr(self, stored_x), b = rt::getattr(self, stored_y), c = rt::getattr(self, stored_z);
    return new_of_class(f, self, a, b, c);
}

py::object point_coincides_with(Frame& f) {
    return rt::steal(PyObject_RichCompare(f[0].ptr(), f[1].ptr(), Py_EQ));
}

// point[index] - stored, by the element's own subtraction.
py::object difference_at(py::handle point, long index, py::handle stored) {
    py::object position = rt::steal(PyLong_FromLong(index));
    py::object element = rt::steal(PyObject_GetItem(point.ptr(), position.ptr()));
    return rt::steal(PyNumber_Subtract(element.ptr(), stored.ptr()));
}

py::object point_vector_to(Frame& f) {
    py::handle self = f[0], point = f[1];
    py::object dx = difference_at(point, 0, rt::getattr(self, stored_x));
    py::object dy = difference_at(point, 1, rt::getattr(self, stored_y));
    py::object dz = difference_at(point, 2, rt::getattr(self, stored_z));
    return rt::call(f.global(names::Vector), dx, dy, dz);
}

// np.array(tuple(self)) - np.array(tuple(local_origin)), dtypes as numpy infers
// them; the truth of `spherical` is taken only after the subtraction.
py::object point_get_local_coordinates(Frame& f) {
    py::handle self = f[0], local_origin = f[1], spherical = f[2];
    py::object here = rt::call(rt::getattr(f.global(names::np), array_name), point_components(self));
    py::object origin_tuple = rt::steal(PySequence_Tuple(local_origin.ptr()));
    py::object origin = rt::call(rt::getattr(f.global(names::np), array_name), origin_tuple);
    py::object local = rt::steal(PyNumber_Subtract(here.ptr(), origin.ptr()));
    if (rt::check(PyObject_IsTrue(spherical.ptr()))) {
        return rt::call(f.global(cartesian_to_spherical_name), local);
    }
    return local;
}

constexpr const char* point_doc = R"(
    Point object made from 3-dimensional coordinates X, Y and Z. It forms the basis of many structural
    2D and 3D objects.

    Example: a 2D point (Z = 0)::

        >>> point = Point(1, 2)
        >>> point.z
        0
    )";



}  // namespace

extern const rt::ClassSpec point_class = {
    .name = "Point",
    .doc = point_doc,
    .members = {
        rt::method({.name = "__init__",
                    .parameters = {self_parameter(), positional("x", "float"), positional("y", "float"),
                                   positional("z", "float", defaults::integer(0))},
                    .doc = R"(
        :param x: X-coordinate.
        :param y: Y-coordinate.
        :param z: Z-coordinate (optional, default: 0).
        :raises TypeError: if the Point is instantiated with a None value.
        )",
                    .implementation = point_init}),
        rt::method({.name = "__getitem__",
                    .parameters = {self_parameter(), positional("index", "int")},
                    .return_annotation = "float",
                    .implementation = point_getitem}),
        rt::method({.name = "__iter__",
                    .parameters = {self_parameter()},
                    .return_annotation = "Iterator[float]",
                    .implementation = point_iter,
                    .generator = true}),
        rt::method({.name = "__eq__",
                    .parameters = {self_parameter(), positional("other", "object")},
                    .return_annotation = "bool",
                    .implementation = point_eq}),
        rt::method({.name = "__repr__", .parameters = {self_parameter()}, .return_annotation = "str",
                    .implementation = point_repr}),
        read_only_property("x", "float", "X-coordinate.", point_x),
        read_only_property("y", "float", "Y-coordinate.", point_y),
        read_only_property("z", "float", "Z-coordinate.", point_z),
        read_only_property("coordinates", "np.ndarray", "Coordinates of the Point as array (X, Y, Z).", point_coordinates),
        rt::method({.name = "copy",
                    .parameters = {self_parameter()},
                    .return_annotation = "'Point'",
                    .doc = "Returns a deep copy of the object.",
                    .implementation = point_copy}),
        rt::method({.name = "coincides_with",
                    .parameters = {self_parameter(), positional("other", "'Point'")},
                    .return_annotation = "bool",
                    .doc = R"(Given another Point object, this method determines whether the two points coincide.

        :param other: The other Point.
        )",
                    .implementation = point_coincides_with}),
        rt::method({.name = "vector_to",
                    .parameters = {self_parameter(),
                                   positional("point", "Union['Point', Tuple[float, float, float]]")},
                    .return_annotation = "Vector",
                    .doc = R"(Vector pointing from self to point.

        Example::

            >>> a = Point(1, 2, 3)
            >>> b = (0, 0, 0)
            >>> a.vector_to(b)
            Vector(-1, -2, -3)
        )",
                    .implementation = point_vector_to}),
        rt::method({.name = "get_local_coordinates",
                    .parameters = {self_parameter(),
                                   positional("local_origin", "Union['Point', Tuple[float, float, float]]"),
                                   positional("spherical", "bool", defaults::boolean(false))},
                    .return_annotation = "np.ndarray",
                    .doc = R"(Determines the local coordinates of the current point with respect to a local origin.

        :param local_origin: The local origin.
        :param spherical: True to return the local coordinates as spherical coordinates (r, theta, phi)
            instead of Cartesian coordinates (default: False).
        )",
                    .implementation = point_get_local_coordinates}),
    },
};

}  // namespace quarnel::geometry
