// Point: an immutable 3D point that keeps its coordinates as the very objects
// it was given, in the ordinary instance attributes _x, _y and _z.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

// Implements the methods of a 3D point and the class table that publishes them to Python. The
// constructor refuses None and stores three objects unconverted; the other methods read those
// attributes back, so number types survive until an operation changes them. Equality is tolerant
// and works axis by axis, and coincides_with goes through it. Helper classes and functions such as
// Vector are looked up in the module globals at each call, so a rebinding there takes effect.
const Name stored_x{"_x"}, stored_y{"_y"}, stored_z{"_z"};
const Name scientific_format{".3e"};

// The truth of `None == value`, None being the left operand. Exact ints and
// floats never compare equal to None, so they skip the comparison.
bool equals_none(Handle value) {
    PyObject* object = value.ptr();
    if (object == Py_None) return true;
    // Only exact types take this shortcut: a subclass of float or int may define its own __eq__,
    // so it goes through the full comparison.
    if (PyFloat_CheckExact(object) || PyLong_CheckExact(object)) return false;
    // None has no answer of its own for a foreign type, so Python asks the value's reflected
    // __eq__, which may return something other than a bool.
    Object result = rt::steal(PyObject_RichCompare(Py_None, object, Py_EQ));
    // Taking the truth can itself fail: a numpy array of several elements compares elementwise and
    // has no single truth value, so such a coordinate raises here.
    return rt::check(PyObject_IsTrue(result.ptr())) != 0;
}

// (self._x, self._y, self._z)
Object point_components(Handle self) {
    Object a = rt::getattr(self, stored_x), b = rt::getattr(self, stored_y), c = rt::getattr(self, stored_z);
    return rt::tuple_of(a, b, c);
}

// The default for z is the integer 0, not 0.0, so Point(1, 2).z is the int 0.
constexpr rt::Signature point_init_signature{self_parameter(), positional("x", "float"),
                                             positional("y", "float"),
                                             positional("z", "float", defaults::integer(0))};
Object point_init(const Arguments<point_init_signature>& f) {
    Handle self = f.self();
    // All three are tested before the first is stored, so a refused call sets no attribute.
    // Point(1, None) passes x, raises at y and never looks at z.
    for (Handle coordinate : {f["x"], f["y"], f["z"]}) {
        if (equals_none(coordinate)) rt::raise(PyExc_TypeError, "Cannot instantiate a Point with None.");
    }
    rt::setattr(self, stored_x, f["x"]);
    rt::setattr(self, stored_y, f["y"]);
    rt::setattr(self, stored_z, f["z"]);
    return rt::none();
}

constexpr rt::Signature point_getitem_signature{self_parameter(), positional("index", "int")};
Object point_getitem(const Arguments<point_getitem_signature>& f) {
    // Indexing reads the stored attributes, not the x, y and z properties, so a subclass that
    // overrides a property does not change what point[0] returns.
    switch (coordinate_index(f["index"])) {
        case 0:
            return rt::getattr(f.self(), stored_x);
        case 1:
            return rt::getattr(f.self(), stored_y);
        default:
            return rt::getattr(f.self(), stored_z);
    }
}

constexpr rt::Signature point_iter_signature{self_parameter()};
Object point_iter(const Arguments<point_iter_signature>& f) {
    // Passes the function point_components along with the point rather than a finished tuple,
    // leaving the reading of the fields to the generator.
    return f.make_generator(std::make_unique<rt::SnapshotGenerator>(f.self(), point_components));
}

constexpr rt::Signature point_eq_signature{self_parameter(), positional("other", "object")};
Object point_eq(const Arguments<point_eq_signature>& f) {
    Handle self = f.self(), other = f["other"];
    Object cls = f.global(names::Point);
    if (!rt::check(PyObject_IsInstance(other.ptr(), cls.ptr()))) {
        // NotImplemented lets Python try the other operand's __eq__ and then fall back to
        // identity. Point(1, 2, 0) == (1, 2, 0) is therefore False and raises nothing.
        return rt::borrow(Py_NotImplemented);
    }
    // Each axis must be close by itself; no distance is computed. The first axis that differs
    // settles the answer, and later ones are not read.
    for (const Name* component : {&stored_x, &stored_y, &stored_z}) {
        Object a = rt::getattr(self, *component), b = rt::getattr(other, *component);
        if (!tolerant_isclose(f, a, b)) return rt::boolean(false);
    }
    return rt::boolean(true);
}

// Uses the value's own __format__, so ints work as well as floats: 1500 becomes 1.500e+03. A
// coordinate whose type rejects this format makes repr raise.
Object scientific(Handle value) { return rt::steal(PyObject_Format(value.ptr(), scientific_format.get())); }

constexpr rt::Signature point_repr_signature{self_parameter()};
Object point_repr(const Arguments<point_repr_signature>& f) {
    Handle self = f.self();
    Object a = scientific(rt::getattr(self, stored_x));
    Object b = scientific(rt::getattr(self, stored_y));
    Object c = scientific(rt::getattr(self, stored_z));
    return rt::steal(PyUnicode_FromFormat("Point(%U, %U, %U)", a.ptr(), b.ptr(), c.ptr()));
}

constexpr rt::Signature point_x_signature{self_parameter()};
// Returns the stored object itself, so a point built from ints gives back ints despite the float
// annotation.
Object point_x(const Arguments<point_x_signature>& f) { return rt::getattr(f.self(), stored_x); }
constexpr rt::Signature point_y_signature{self_parameter()};
Object point_y(const Arguments<point_y_signature>& f) { return rt::getattr(f.self(), stored_y); }
constexpr rt::Signature point_z_signature{self_parameter()};
Object point_z(const Arguments<point_z_signature>& f) { return rt::getattr(f.self(), stored_z); }

// A new float64 array on every read, so writing into it never reaches the point.
constexpr rt::Signature point_coordinates_signature{self_parameter()};
Object point_coordinates(const Arguments<point_coordinates_signature>& f) {
    Object array = rt::getattr(f.global(names::np), names::array);
    // The explicit dtype turns stored ints into floats: Point(1, 2) gives [1.0, 2.0, 0.0].
    // get_local_coordinates passes no dtype and can yield integers.
    return rt::call_with_keywords(array, {point_components(f.self())}, {{&names::dtype, float_type()}});
}

constexpr rt::Signature point_copy_signature{self_parameter()};
Object point_copy(const Arguments<point_copy_signature>& f) {
    Handle self = f.self();
    Object a = rt::getattr(self, stored_x), b = rt::getattr(self, stored_y), c = rt::getattr(self, stored_z);
    // Calls the class of self with three positional coordinates, so a subclass whose constructor
    // takes other arguments needs its own copy. Other attributes set on the instance are not
    // passed on.
    return rt::call_class_of(f, self, {a, b, c});
}

constexpr rt::Signature point_coincides_with_signature{self_parameter(), positional("other", "'Point'")};
Object point_coincides_with(const Arguments<point_coincides_with_signature>& f) {
    // A full Python comparison instead of a direct call to point_eq: a subclass's __eq__ is
    // honoured, and NotImplemented is resolved to a bool before it can reach the caller.
    return rt::steal(PyObject_RichCompare(f.self().ptr(), f["other"].ptr(), Py_EQ));
}

// point[index] - stored, by the element's own subtraction.
Object difference_at(Handle point, long index, Handle stored) {
    Object position = rt::steal(PyLong_FromLong(index));
    // Plain item access serves points, tuples and arrays alike. A tuple that is too short raises
    // IndexError here.
    Object element = rt::steal(PyObject_GetItem(point.ptr(), position.ptr()));
    return rt::steal(PyNumber_Subtract(element.ptr(), stored.ptr()));
}

constexpr rt::Signature point_vector_to_signature{
    self_parameter(), positional("point", "Union['Point', Tuple[float, float, float]]")};
Object point_vector_to(const Arguments<point_vector_to_signature>& f) {
    Handle self = f.self(), point = f["point"];
    // Target minus self: from Point(1, 2, 3) to (4, 6, 3) the differences are 3, 4 and 0. Each
    // axis is read and subtracted before the next, so a two-element target fails only at the
    // third, before any Vector is made.
    Object dx = difference_at(point, 0, rt::getattr(self, stored_x));
    Object dy = difference_at(point, 1, rt::getattr(self, stored_y));
    Object dz = difference_at(point, 2, rt::getattr(self, stored_z));
    return rt::call(f.global(names::Vector), dx, dy, dz);
}

// np.array(tuple(self)) - np.array(tuple(local_origin)), dtypes as numpy infers
// them; the truth of `spherical` is taken only after the subtraction.
constexpr rt::Signature point_get_local_coordinates_signature{
    self_parameter(), positional("local_origin", "Union['Point', Tuple[float, float, float]]"),
    positional("spherical", "bool", defaults::boolean(false))};
Object point_get_local_coordinates(const Arguments<point_get_local_coordinates_signature>& f) {
    Handle self = f.self(), local_origin = f["local_origin"], spherical = f["spherical"];
    Object here = rt::call(rt::getattr(f.global(names::np), names::array), point_components(self));
    // Goes through iteration, not indexing, so a Point works by its __iter__ and numpy receives a
    // flat tuple of numbers.
    Object origin_tuple = rt::steal(PySequence_Tuple(local_origin.ptr()));
    Object origin = rt::call(rt::getattr(f.global(names::np), names::array), origin_tuple);
    // Numpy's broadcasting applies, as the origin's length is not checked: a one-element origin
    // (5,) is subtracted from all three coordinates, while a two-element one raises. With ints on
    // both sides the result stays integer.
    Object local = rt::steal(PyNumber_Subtract(here.ptr(), origin.ptr()));
    if (rt::check(PyObject_IsTrue(spherical.ptr()))) {
        return rt::call(f.global(names::cartesian_to_spherical), local);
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

// A namespace-scope const has internal linkage by default; extern is what lets other sources refer
// to this table. The generator flag on __iter__ goes with point_iter returning a generator object.
extern const rt::ClassDefinition point_class = {
    .name = "Point",
    .doc = point_doc,
    .members =
        {
            rt::method<point_init>({.name = "__init__", .doc = R"(
        :param x: X-coordinate.
        :param y: Y-coordinate.
        :param z: Z-coordinate (optional, default: 0).
        :raises TypeError: if the Point is instantiated with a None value.
        )"}),
            rt::method<point_getitem>({.name = "__getitem__", .return_annotation = "float"}),
            rt::method<point_iter>(
                {.name = "__iter__", .return_annotation = "Iterator[float]", .generator = true}),
            rt::method<point_eq>({.name = "__eq__", .return_annotation = "bool"}),
            rt::method<point_repr>({.name = "__repr__", .return_annotation = "str"}),
            rt::property<point_x>({.name = "x", .return_annotation = "float", .doc = "X-coordinate."}),
            rt::property<point_y>({.name = "y", .return_annotation = "float", .doc = "Y-coordinate."}),
            rt::property<point_z>({.name = "z", .return_annotation = "float", .doc = "Z-coordinate."}),
            rt::property<point_coordinates>({.name = "coordinates",
                                             .return_annotation = "np.ndarray",
                                             .doc = "Coordinates of the Point as array (X, Y, Z)."}),
            rt::method<point_copy>({.name = "copy",
                                    .return_annotation = "'Point'",
                                    .doc = "Returns a deep copy of the object."}),
            rt::method<point_coincides_with>(
                {.name = "coincides_with",
                 .return_annotation = "bool",
                 .doc = R"(Given another Point object, this method determines whether the two points coincide.

        :param other: The other Point.
        )"}),
            rt::method<point_vector_to>({.name = "vector_to",
                                         .return_annotation = "Vector",
                                         .doc = R"(Vector pointing from self to point.

        Example::

            >>> a = Point(1, 2, 3)
            >>> b = (0, 0, 0)
            >>> a.vector_to(b)
            Vector(-1, -2, -3)
        )"}),
            rt::method<point_get_local_coordinates>(
                {.name = "get_local_coordinates",
                 .return_annotation = "np.ndarray",
                 .doc =
                     R"(Determines the local coordinates of the current point with respect to a local origin.

        :param local_origin: The local origin.
        :param spherical: True to return the local coordinates as spherical coordinates (r, theta, phi)
            instead of Cartesian coordinates (default: False).
        )"}),
        },
};

}  // namespace quarnel::geometry
