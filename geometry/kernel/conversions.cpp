// Conversions of one coordinate triple between Cartesian, spherical and
// cylindrical coordinates. The components keep their own arithmetic (Python
// numbers, numpy scalars, ...); only the final array makes them float64.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

namespace {

// Annotation text shared by the four signatures. The arithmetic below runs on whatever numbers the
// triple holds, and float64 is imposed only by float_array.
constexpr const char* triple = "Tuple[float, float, float]";

// math.<name>, with `math` looked up as a module global at each use.
Object math_function(const Frame& f, const Name& name) { return rt::getattr(f.global(names::math), name); }

// value ** 2, by the power operator with the integer exponent.
Object square(Handle value) {
    // Goes through the power operator even for exact floats, unlike arithmetic::square, which has
    // a shortcut on doubles. An int therefore stays an int: 3 gives the int 9.
    Object two = rt::steal(PyLong_FromLong(2));
    // Py_None as the third argument means no modulus, as in the two-argument pow.
    return rt::steal(PyNumber_Power(value.ptr(), two.ptr(), Py_None));
}

// np.array([a, b, c], dtype=float)
Object float_array(const Frame& f, Handle a, Handle b, Handle c) {
    Object array = rt::getattr(f.global(names::np), names::array);
    Object values = rt::steal(PyList_New(3));
    // PyList_SET_ITEM takes over a reference, while a, b and c are only borrowed here, so each
    // needs Py_NewRef. Without it the list and the caller would both release the same reference.
    // All three slots are filled before any Python code can see the list.
    PyList_SET_ITEM(values.ptr(), 0, Py_NewRef(a.ptr()));
    PyList_SET_ITEM(values.ptr(), 1, Py_NewRef(b.ptr()));
    PyList_SET_ITEM(values.ptr(), 2, Py_NewRef(c.ptr()));
    Handle float_type = reinterpret_cast<PyObject*>(&PyFloat_Type);
    // The components become doubles at this call, so a value that cannot be converted raises here,
    // after the arithmetic has succeeded.
    return rt::call_with_keywords(array, {values}, {{&names::dtype, float_type}});
}

// coordinates[index], read afresh with the argument's own item access.
Object element(Handle coordinates, long index) {
    // A new index object and a full item access on each call, so a container with its own
    // __getitem__ sees every read.
    Object position = rt::steal(PyLong_FromLong(index));
    return rt::steal(PyObject_GetItem(coordinates.ptr(), position.ptr()));
}

// Must be constexpr because it is a template argument of Arguments, and the parameter name must
// match the key used with f[...] in the body.
constexpr rt::Signature spherical_to_cartesian_signature{positional("spherical_coordinates", triple)};
Object spherical_to_cartesian(const Arguments<spherical_to_cartesian_signature>& f) {
    // With (2, pi/2, 0), r * sin(theta) is 2, so x is 2 and y is 0, while z is about 1.2e-16
    // because pi/2 is rounded.
    auto [r, theta, phi] = rt::unpack<3>(f["spherical_coordinates"]);
    // (r * sin(theta)) * cos(phi), (r * sin(theta)) * sin(phi), r * cos(theta)
    Object x = rt::binary(PyNumber_Multiply, r, rt::call(math_function(f, names::sin), theta));
    // Multiplies the finished product r * sin(theta) by cos(phi). Grouping the factors differently
    // could change the last bit of a float result.
    x = rt::binary(PyNumber_Multiply, x, rt::call(math_function(f, names::cos), phi));
    // Computed again rather than taken from x, so math.sin is looked up and called anew for theta.
    Object y = rt::binary(PyNumber_Multiply, r, rt::call(math_function(f, names::sin), theta));
    y = rt::binary(PyNumber_Multiply, y, rt::call(math_function(f, names::sin), phi));
    Object z = rt::binary(PyNumber_Multiply, r, rt::call(math_function(f, names::cos), theta));
    return float_array(f, x, y, z);
}

constexpr rt::Signature cartesian_to_spherical_signature{positional("cartesian_coordinates", triple)};
Object cartesian_to_spherical(const Arguments<cartesian_to_spherical_signature>& f) {
    Handle c = f["cartesian_coordinates"];
    // sqrt((c[0] ** 2 + c[1] ** 2) + c[2] ** 2), unscaled
    Object sqrt = math_function(f, names::sqrt);
    // For (1, 2, 2) the sum is 1 + 4 + 4 = 9 and r is 3.0. A Python float such as 1e200 raises
    // OverflowError when squared, although the length itself would fit in a double.
    Object sum = square(element(c, 0));
    sum = rt::binary(PyNumber_Add, sum, square(element(c, 1)));
    sum = rt::binary(PyNumber_Add, sum, square(element(c, 2)));
    Object r = rt::call(sqrt, sum);
    // The quotient reaches acos unclamped; a zero r divides by zero under the
    // element's own rules (an error for Python numbers, nan for numpy scalars).
    Object acos = math_function(f, names::acos);
    // Reads the third component a second time. With (1, 2, 2) this is acos(2/3), about 0.841.
    Object theta = rt::call(acos, rt::binary(PyNumber_TrueDivide, element(c, 2), r));
    Object atan2 = math_function(f, names::atan2);
    // Held in a variable so that component 1 is read before component 0; C++ does not fix the
    // order in which the arguments of one call are evaluated.
    Object y = element(c, 1);
    Object phi = rt::call(atan2, y, element(c, 0));
    return float_array(f, r, theta, phi);
}

constexpr rt::Signature cylindrical_to_cartesian_signature{positional("cylindrical_coordinates", triple)};
Object cylindrical_to_cartesian(const Arguments<cylindrical_to_cartesian_signature>& f) {
    // (2, pi/2, 5) gives x of about 1.2e-16, y = 2 and z = 5. z takes no part in the arithmetic
    // and changes only when the array makes it float64.
    auto [rho, phi, z] = rt::unpack<3>(f["cylindrical_coordinates"]);
    Object x = rt::binary(PyNumber_Multiply, rho, rt::call(math_function(f, names::cos), phi));
    Object y = rt::binary(PyNumber_Multiply, rho, rt::call(math_function(f, names::sin), phi));
    return float_array(f, x, y, z);
}

constexpr rt::Signature cartesian_to_cylindrical_signature{positional("cartesian_coordinates", triple)};
Object cartesian_to_cylindrical(const Arguments<cartesian_to_cylindrical_signature>& f) {
    auto [x, y, z] = rt::unpack<3>(f["cartesian_coordinates"]);
    Object sqrt = math_function(f, names::sqrt);
    // (3, 4, 5) gives rho = sqrt(9 + 16) = 5.0 and, below, phi = atan2(4, 3), about 0.927.
    Object rho = rt::call(sqrt, rt::binary(PyNumber_Add, square(x), square(y)));
    // atan2 accepts two zeros, so a point on the axis such as (0, 0, 5) gets phi 0.0 and raises
    // nothing, whereas cartesian_to_spherical divides by r.
    Object phi = rt::call(math_function(f, names::atan2), y, x);
    return float_array(f, rho, phi, z);
}

}  // namespace

// A const at namespace scope is local to its source file unless declared extern; without the
// keyword the reference in definitions.cpp would not link.
extern const rt::FunctionDefinition spherical_to_cartesian_function =
    rt::function_definition<spherical_to_cartesian>(
        {.name = "spherical_to_cartesian", .return_annotation = "np.ndarray", .doc = R"(
    Converts spherical coordinates to Cartesian coordinates.

    Using ISO/physical convention: r is the radial distance, theta the polar angle measured from the
    positive z-axis and phi the azimuthal angle in the xy-plane, measured from the positive x-axis
    (angles in radians).

    :param spherical_coordinates: Spherical coordinates (r, theta, phi).
    :return: Cartesian coordinates (x, y, z).
    )"});

// The .name string has to agree with names::cartesian_to_spherical in geometry.hpp, since callers
// find the function by looking that name up in the module globals.
extern const rt::FunctionDefinition cartesian_to_spherical_function =
    rt::function_definition<cartesian_to_spherical>(
        {.name = "cartesian_to_spherical", .return_annotation = "np.ndarray", .doc = R"(
    Converts Cartesian coordinates to spherical coordinates.

    Using ISO/physical convention: r is the radial distance, theta the polar angle measured from the
    positive z-axis and phi the azimuthal angle in the xy-plane, measured from the positive x-axis
    (angles in radians).

    :param cartesian_coordinates: Cartesian coordinates (x, y, z).
    :return: Spherical coordinates (r, theta, phi).
    )"});

extern const rt::FunctionDefinition cylindrical_to_cartesian_function =
    rt::function_definition<cylindrical_to_cartesian>(
        {.name = "cylindrical_to_cartesian", .return_annotation = "np.ndarray", .doc = R"(
    Converts cylindrical coordinates to Cartesian coordinates.

    Using ISO convention: the reference plane is the former Cartesian xy-plane and the cylindrical
    axis is the Cartesian z-axis (angles in radians).

    :param cylindrical_coordinates: Cylindrical coordinates (rho, phi, z).
    :return: Cartesian coordinates (x, y, z).
    )"});

// The function works through math.atan2, which is where the range of phi promised in the doc
// string comes from.
extern const rt::FunctionDefinition cartesian_to_cylindrical_function =
    rt::function_definition<cartesian_to_cylindrical>(
        {.name = "cartesian_to_cylindrical", .return_annotation = "np.ndarray", .doc = R"(
    Converts Cartesian coordinates to cylindrical coordinates.

    Using ISO convention: the reference plane is the former Cartesian xy-plane and the cylindrical
    axis is the Cartesian z-axis (angles in radians).

    :param cartesian_coordinates: Cartesian coordinates (x, y, z).
    :return: Cylindrical coordinates (rho, phi, z), with phi between -pi and +pi.
    )"});

}  // namespace quarnel::geometry
