#include <cmath>

#include "arithmetic.hpp"
#include "geometry/geometry.hpp"
#include "geometry/kernel/numeric/isclose.hpp"
#include "runtime/guard.hpp"

namespace quarnel::geometry {

bool math_operand(PyObject* object, double& value) {
    if (exact_double(object, value)) return true;
    if (!PyFloat_Check(object) || !numpy::is_float64_scalar(object)) return false;
    value = numpy::float64_value(object);
    return true;
}

// math.isclose with the package tolerances, computed in place while `math`
// is the module that the body imported and its isclose the interpreter's
// builtin. The builtin reads a float (numpy's float64 is one) as the double
// it holds and a compact int exactly, and raises only for negative
// tolerances, which the call itself then reports.
const rt::FastPath package_isclose{
    "math.isclose with the package tolerances",
    {"Point.__eq__", "Vector.__eq__", "Line.horizontal", "Line.vertical", "Line.get_line_function_parameters",
     "Line.find_overlap", "calculate_intersection_bounded_lines"},
    {rt::relies_on::global(names::math), rt::relies_on::module_function(names::math, names::isclose)}};

bool tolerant_isclose(const Frame& frame, Handle a, Handle b) {
    rt::Guard& guard = frame.guard();
    if (!guard.may_run(package_isclose)) {
        Object isclose = rt::getattr(frame.global(names::math), names::isclose);
        Object rel_tol = frame.global(names::isclose_rtol);
        Object abs_tol = frame.global(names::isclose_atol);
        return rt::is_true(rt::call_with_keywords(isclose, {a, b},
                                                  {{&names::rel_tol, rel_tol}, {&names::abs_tol, abs_tol}}));
    }
    // The tolerances are globals read at every comparison, as the object path reads them.
    Object rel_tol = frame.global(names::isclose_rtol);
    Object abs_tol = frame.global(names::isclose_atol);
    double values[4];
    if (math_operand(a.ptr(), values[0]) && math_operand(b.ptr(), values[1]) &&
        exact_double(rel_tol.ptr(), values[2]) && exact_double(abs_tol.ptr(), values[3]) &&
        !(values[2] < 0.0 || values[3] < 0.0)) {
        return numeric::isclose(values[0], values[1], values[2], values[3]);
    }
    Object isclose = rt::borrow(guard.original(names::math, names::isclose));
    return rt::is_true(
        rt::call_with_keywords(isclose, {a, b}, {{&names::rel_tol, rel_tol}, {&names::abs_tol, abs_tol}}));
}

bool isclose_absolute(const Frame& frame, Handle a, Handle b) {
    Object isclose = rt::getattr(frame.global(names::math), names::isclose);
    Object abs_tol = frame.global(names::isclose_atol);
    return rt::is_true(rt::call_with_keywords(isclose, {a, b}, {{&names::abs_tol, abs_tol}}));
}

bool isclose_default(const Frame& frame, Handle a, Handle b) {
    Object isclose = rt::getattr(frame.global(names::math), names::isclose);
    return rt::is_true(rt::call(isclose, a, b));
}

numeric::Interrupt interrupt_on_signals(unsigned interval) {
    return numeric::Interrupt([] { return PyErr_CheckSignals() < 0; }, interval);
}

Object black_color(rt::DefinitionContext& context) {
    static const Name black{"black"};
    return rt::call(rt::getattr(context.lookup("Color"), black));
}

int coordinate_index(Handle index) {
    PyObject* object = index.ptr();
    if (!PyLong_Check(object)) {
        Object type_name = rt::steal(PyType_GetName(Py_TYPE(object)));
        rt::raise(PyExc_TypeError, "list indices must be integers, not %U", type_name.ptr());
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        // 0, 1 and 2 are compact; any other value is out of range
        auto* number = reinterpret_cast<PyLongObject*>(object);
        if (PyUnstable_Long_IsCompact(number)) {
            Py_ssize_t value = PyUnstable_Long_CompactValue(number);
            if (value >= 0 && value <= 2) return static_cast<int>(value);
        }
    } else {
        // An int subclass compares by its own equality.
        for (long candidate = 0; candidate <= 2; ++candidate) {
            Object number = rt::steal(PyLong_FromLong(candidate));
            if (rt::check(PyObject_RichCompareBool(object, number.ptr(), Py_EQ)))
                return static_cast<int>(candidate);
        }
    }
    rt::raise(PyExc_IndexError, "list index out of range");
}

}  // namespace quarnel::geometry
