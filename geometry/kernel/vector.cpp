// Vector: a 3D vector whose components are whatever objects it was given;
// all arithmetic is the interpreter's number protocol on those objects.
#include <cmath>

#include "arithmetic.hpp"
#include "geometry/geometry.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

namespace {

using names::x;
using names::y;
using names::z;

// These three names are looked up on the instance at run time, not bound to the C++ functions
// below. A subclass that overrides `__mul__`, `squared_magnitude` or `magnitude` therefore also
// changes reverse multiplication, `magnitude` or `normalize`, in that order.
const Name squared_magnitude_name{"squared_magnitude"};
const Name magnitude_name{"magnitude"};
const Name mul_name{"__mul__"};

// The default z is the integer 0, not 0.0, so Vector(1, 2) keeps three ints and its arithmetic
// stays in ints until a component or operand of another type takes part.
constexpr rt::Signature init_signature{self_parameter(), positional("x", "float"), positional("y", "float"),
                                       positional("z", "float", defaults::integer(0))};
// Stores the arguments as given, with no conversion to float. The assignments run in the order x,
// y, z through ordinary attribute setting; if one raises, those before it have already been made.
Object vector_init(const Arguments<init_signature>& f) {
    rt::setattr(f.self(), x, f["x"]);
    rt::setattr(f.self(), y, f["y"]);
    rt::setattr(f.self(), z, f["z"]);
    return rt::none();
}

constexpr rt::Signature getitem_signature{self_parameter(), positional("index", "int")};
Object vector_getitem(const Arguments<getitem_signature>& f) {
    // The switch rejects nothing itself: whatever `coordinate_index` returns other than 0 or 1
    // reads z. Only the chosen component is looked up.
    switch (coordinate_index(f["index"])) {
        case 0:
            return rt::getattr(f.self(), x);
        case 1:
            return rt::getattr(f.self(), y);
        default:
            return rt::getattr(f.self(), z);
    }
}

// The tuple of three new references.
Object triple(Object a, Object b, Object c) {
    PyObject* tuple = PyTuple_New(3);  // strong
    // If the allocation fails, a, b and c still own their references and drop them as the
    // exception unwinds.
    if (tuple == nullptr) rt::throw_current();
    // PyTuple_SET_ITEM takes over the reference without adding one, hence `release()`; passing
    // `ptr()` would leave two owners for one reference. The macro is meant only for filling a new
    // tuple that no other code has seen.
    PyTuple_SET_ITEM(tuple, 0, a.release());
    PyTuple_SET_ITEM(tuple, 1, b.release());
    PyTuple_SET_ITEM(tuple, 2, c.release());
    return rt::adopt(tuple);
}

// The first step reads all three components; later assignments do not
// reach an iteration already started.
Object vector_components(Handle self) {
    // Separate declarators are evaluated left to right, so x is read before y and y before z.
    // Moving the reads into the call to `triple` would lose that order, as C++ leaves the order of
    // function arguments open.
    Object a = rt::getattr(self, x), b = rt::getattr(self, y), c = rt::getattr(self, z);
    return triple(std::move(a), std::move(b), std::move(c));
}

constexpr rt::Signature self_signature{self_parameter()};
constexpr rt::Signature other_signature{self_parameter(), positional("other", "'Vector'")};

Object vector_iter(const Arguments<self_signature>& f) {
    // Hands over the reader function, not a finished tuple, so a component assigned between
    // creating the iterator and its first step is still seen.
    return f.make_generator(std::make_unique<rt::SnapshotGenerator>(f.self(), vector_components));
}

constexpr rt::Signature eq_signature{self_parameter(), positional("other", "object")};
Object vector_eq(const Arguments<eq_signature>& f) {
    Handle self = f.self(), other = f["other"];
    Object cls = f.global(names::Vector);
    // For an object that is no Vector, NotImplemented lets the interpreter try the other operand's
    // comparison and then fall back to identity, so comparing with a tuple gives False instead of
    // an AttributeError for a missing x.
    if (!rt::check(PyObject_IsInstance(other.ptr(), cls.ptr()))) return rt::borrow(Py_NotImplemented);
    for (const Name* component : {&x, &y, &z}) {
        Object a = rt::getattr(self, *component), b = rt::getattr(other, *component);
        // The first pair found not close ends the comparison, and the components after it are not
        // read.
        if (!tolerant_isclose(f, a, b)) return rt::boolean(false);
    }
    return rt::boolean(true);
}

Object vector_repr(const Arguments<self_signature>& f) {
    Object empty = rt::string("");
    // PyObject_Format goes through the component's own `__format__` and returns a str, which the
    // %U conversions below require. The temporary from `getattr` lives until the end of the
    // statement, so its pointer stays valid during the call.
    Object a = rt::steal(PyObject_Format(rt::getattr(f.self(), x).ptr(), empty.ptr()));
    Object b = rt::steal(PyObject_Format(rt::getattr(f.self(), y).ptr(), empty.ptr()));
    Object c = rt::steal(PyObject_Format(rt::getattr(f.self(), z).ptr(), empty.ptr()));
    return rt::steal(PyUnicode_FromFormat("Vector(%U, %U, %U)", a.ptr(), b.ptr(), c.ptr()));
}

Object vector_neg(const Arguments<self_signature>& f) {
    Handle self = f.self();
    Object a = arithmetic::negative(rt::getattr(self, x));
    Object b = arithmetic::negative(rt::getattr(self, y));
    Object c = arithmetic::negative(rt::getattr(self, z));
    return rt::call_class_of(f, self, {a, b, c});
}

// (self.x OP other.x, self.y OP other.y, self.z OP other.z), pair by pair.
template <Object (*operation)(Handle, Handle)>
Object componentwise(const Arguments<other_signature>& f) {
    Handle self = f.self(), other = f["other"];
    // Reading self's component in its own statement fixes it before other's; as two arguments of
    // one call, the reads could happen in either order.
    Object a = rt::getattr(self, x);
    a = operation(a, rt::getattr(other, x));
    Object b = rt::getattr(self, y);
    b = operation(b, rt::getattr(other, y));
    Object c = rt::getattr(self, z);
    c = operation(c, rt::getattr(other, z));
    return rt::call_class_of(f, self, {a, b, c});
}

Object vector_add(const Arguments<other_signature>& f) { return componentwise<arithmetic::add>(f); }
Object vector_sub(const Arguments<other_signature>& f) { return componentwise<arithmetic::subtract>(f); }

constexpr rt::Signature factor_signature{self_parameter(), positional("other", "float")};
// The component is the left operand and the factor the right one, which matters for types whose
// multiplication depends on the side.
Object vector_mul(const Arguments<factor_signature>& f) {
    Handle self = f.self(), factor = f["other"];
    Object a = arithmetic::multiply(rt::getattr(self, x), factor);
    Object b = arithmetic::multiply(rt::getattr(self, y), factor);
    Object c = arithmetic::multiply(rt::getattr(self, z), factor);
    return rt::call_class_of(f, self, {a, b, c});
}

Object vector_rmul(const Arguments<factor_signature>& f) {
    // Delegating to `__mul__` keeps the component on the left here too: 3 * Vector(1, 2, 3)
    // computes 1 * 3, 2 * 3 and 3 * 3.
    return rt::call_method(f.self(), mul_name, f["other"]);
}

Object vector_squared_magnitude(const Arguments<self_signature>& f) {
    Handle self = f.self();
    Sum sum;
    for (const Name* component : {&x, &y, &z}) {
        Object value = rt::getattr(self, *component);
        double square;
        // `square` has a value only once `float_square` has returned true, so it may be used in
        // this branch alone. Vector(3.0, 4.0, 0.0) adds 9.0, 16.0 and 0.0 to give 25.0; a
        // component that does not qualify is squared as an object instead.
        if (sum.on_doubles() && float_square(value.ptr(), square)) {
            sum.add(square);
        } else {
            sum.add(arithmetic::square(value));
        }
    }
    return sum.result();
}

// math.sqrt of a plain number, computed in place while `math` is the module
// that the body imported and its sqrt the interpreter's builtin: it reads a
// float (numpy's float64 is one) as its double and a compact int exactly,
// and gives a non-negative finite one its correctly rounded square root, as
// the C library's sqrt does; other values are its own to refuse.
const rt::FastPath builtin_sqrt{
    "math.sqrt of a plain number",
    {"Vector.magnitude", "Vector.normalize", "Arc.radius", "ArcRevolve.surface_area"},
    {rt::relies_on::global(names::math), rt::relies_on::module_function(names::math, names::sqrt)}};

Object vector_magnitude(const Arguments<self_signature>& f) {
    rt::Guard& guard = f.guard();
    if (!guard.may_run(builtin_sqrt)) {
        // The function is fetched before the squared magnitude is read, the same order as in the
        // fast path below.
        Object sqrt = rt::getattr(f.global(names::math), names::sqrt);
        return rt::call(sqrt, rt::getattr(f.self(), squared_magnitude_name));
    }
    // math.sqrt is looked up before the square is read, so what the object
    // path would call is the builtin, whatever reading the square does.
    Object sqrt = rt::borrow(guard.original(names::math, names::sqrt));
    Object squared = rt::getattr(f.self(), squared_magnitude_name);
    double value;
    // Only a finite, non-negative square is computed here, so 25.0 gives 5.0. Negative zero passes
    // the test as well and keeps its sign, as the builtin would have it.
    if (math_operand(squared.ptr(), value) && std::isfinite(value) && value >= 0.0)
        return rt::steal(PyFloat_FromDouble(std::sqrt(value)));
    // Reuses the square already read, so a property with side effects runs once. The builtin
    // decides the remaining cases: it raises ValueError for -1.0 and returns infinity for
    // infinity.
    return rt::call(sqrt, squared);
}

// Reads the components at once, where `__iter__` waits for its first step; both use the same
// reader and so agree on order.
Object vector_coordinates(const Arguments<self_signature>& f) { return vector_components(f.self()); }

Object vector_normalize(const Arguments<self_signature>& f) {
    Handle self = f.self();
    // Read outside the try block, so a ZeroDivisionError raised by an overridden `magnitude`
    // passes through unchanged instead of being reported as a null vector.
    Object magnitude = rt::getattr(self, magnitude_name);
    try {
        // True division turns int components into floats: Vector(3, 4) has magnitude 5.0 and
        // becomes 0.6, 0.8 and 0.0.
        Object a = arithmetic::true_divide(rt::getattr(self, x), magnitude);
        Object b = arithmetic::true_divide(rt::getattr(self, y), magnitude);
        Object c = arithmetic::true_divide(rt::getattr(self, z), magnitude);
        // The construction lies inside the try block, so a ZeroDivisionError from a subclass's
        // constructor is converted too.
        return rt::call_class_of(f, self, {a, b, c});
    } catch (rt::Error& error) {
        if (!error.matches(PyExc_ZeroDivisionError)) throw;
        rt::raise_from(PyExc_ValueError, "Null vector can't be normalized", error);
    }
}

Object vector_dot(const Arguments<other_signature>& f) {
    Handle self = f.self(), other = f["other"];
    Sum sum;
    for (const Name* component : {&x, &y, &z}) {
        Object a = rt::getattr(self, *component);
        Object b = rt::getattr(other, *component);
        double u, v;
        // The choice is made anew for each pair, and u and v are set only when `float_operands`
        // succeeds. Both components of a pair are read before either branch multiplies them.
        if (sum.on_doubles() && float_operands(a.ptr(), b.ptr(), u, v)) {
            sum.add(u * v);
        } else {
            sum.add(arithmetic::multiply(a, b));
        }
    }
    return sum.result();
}

// self.p * other.q - self.q * other.p, the operands read in that order; a
// float product stays a double until the subtraction.
Object cross_term(Handle self, Handle other, const Name& p, const Name& q) {
    Object a = rt::getattr(self, p);
    Object b = rt::getattr(other, q);
    double u, v;
    if (float_operands(a.ptr(), b.ptr(), u, v)) {
        // The first product must be saved before the second `float_operands` call overwrites u and
        // v.
        double left = u * v;
        Object c = rt::getattr(self, q);
        Object d = rt::getattr(other, p);
        if (float_operands(c.ptr(), d.ptr(), u, v)) return rt::steal(PyFloat_FromDouble(left - u * v));
        Object right = arithmetic::multiply(c, d);
        // With a float first pair and a second pair of other types, the saved product becomes a
        // float object again so that the subtraction follows the number protocol.
        return arithmetic::subtract(rt::steal(PyFloat_FromDouble(left)), right);
    }
    // The first product is formed before the second pair is read, as in the float branch, so an
    // error in it leaves that pair unread.
    Object left = arithmetic::multiply(a, b);
    Object c = rt::getattr(self, q);
    Object d = rt::getattr(other, p);
    return arithmetic::subtract(left, arithmetic::multiply(c, d));
}

Object vector_cross(const Arguments<other_signature>& f) {
    Handle self = f.self(), other = f["other"];
    // The name pairs run cyclically, and swapping one pair would flip that component's sign. For
    // (1, 2, 3) and (4, 5, 6) the terms are 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 *
    // 4 = -3.
    Object a = cross_term(self, other, y, z);
    Object b = cross_term(self, other, z, x);
    Object c = cross_term(self, other, x, y);
    return rt::call_class_of(f, self, {a, b, c});
}

constexpr const char* vector_doc = R"(
    A 3-dimensional vector in space.

    The following operations are supported:

    - Negation::

        >>> -Vector(1, 2, 3)
        Vector(-1, -2, -3)

    - Addition::

        >>> Vector(1, 2, 3) + Vector(1, 2, 3)
        Vector(2, 4, 6)

    - Subtraction::

        >>> Vector(1, 2, 3) - Vector(1, 2, 3)
        Vector(0, 0, 0)

    - (reverse) Multiplication::

        >>> Vector(1, 2, 3) * 3
        Vector(3, 6, 9)
        >>> 3 * Vector(1, 2, 3)
        Vector(3, 6, 9)

    - Dot product::

        >>> Vector(1, 2, 3).dot(Vector(1, 2, 3))
        14

    - Cross product::

        >>> Vector(1, 0, 0).cross(Vector(0, 1, 0))
        Vector(0, 0, 1)
    )";

}  // namespace

// A const object at namespace scope is local to its source file by default; `extern` lets others
// link to it. The member names must match those looked up above, and `magnitude` and
// `squared_magnitude` must stay properties, since their readers use the attribute's value without
// calling it.
extern const rt::ClassDefinition vector_class = {
    .name = "Vector",
    .doc = vector_doc,
    .members =
        {
            rt::method<vector_init>({.name = "__init__", .doc = R"(
        :param x: X-coordinate.
        :param y: Y-coordinate.
        :param z: Z-coordinate (default: 0).
        )"}),
            rt::method<vector_getitem>({.name = "__getitem__", .return_annotation = "float"}),
            rt::method<vector_iter>(
                {.name = "__iter__", .return_annotation = "Iterator[float]", .generator = true}),
            rt::method<vector_eq>({.name = "__eq__", .return_annotation = "bool"}),
            rt::method<vector_repr>({.name = "__repr__", .return_annotation = "str"}),
            rt::method<vector_neg>({.name = "__neg__", .return_annotation = "'Vector'"}),
            rt::method<vector_add>({.name = "__add__", .return_annotation = "'Vector'"}),
            rt::method<vector_sub>({.name = "__sub__", .return_annotation = "'Vector'"}),
            rt::method<vector_mul>({.name = "__mul__", .return_annotation = "'Vector'"}),
            rt::method<vector_rmul>({.name = "__rmul__", .return_annotation = "'Vector'"}),
            rt::property<vector_squared_magnitude>(
                {.name = "squared_magnitude",
                 .return_annotation = "float",
                 .doc = "Vector magnitude without square root; faster than magnitude."}),
            rt::property<vector_magnitude>(
                {.name = "magnitude", .return_annotation = "float", .doc = "Magnitude of the Vector."}),
            rt::property<vector_coordinates>({.name = "coordinates",
                                              .return_annotation = "Tuple[float, float, float]",
                                              .doc = "Coordinates of the Vector as tuple (X, Y, Z)."}),
            rt::method<vector_normalize>({.name = "normalize",
                                          .return_annotation = "'Vector'",
                                          .doc = R"(Return the normalized vector (with unit-length).

        :raises ValueError: if vector is a null-vector.
        )"}),
            rt::method<vector_dot>(
                {.name = "dot", .return_annotation = "float", .doc = R"(Scalar product of two vectors.

        :param other: Second Vector
        )"}),
            rt::method<vector_cross>(
                {.name = "cross", .return_annotation = "'Vector'", .doc = R"(Vector product of two vectors.

        :param other: Second Vector
        )"}),
        },
};

}  // namespace quarnel::geometry
