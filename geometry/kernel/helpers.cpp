#include "kernel.hpp"

namespace quarnel::geometry {

bool tolerant_isclose(const Frame& frame, py::handle a, py::handle b) {
    py::object isclose = rt::getattr(frame.global(names::math), names::isclose);
    py::object rel_tol = frame.global(names::isclose_rtol);
    py::object abs_tol = frame.global(names::isclose_atol);
    py::object result =
        rt::call_with_keywords(isclose, {a, b}, {{&names::rel_tol, rel_tol}, {&names::abs_tol, abs_tol}});
    return rt::check(PyObject_IsTrue(result.ptr())) != 0;
}

int coordinate_index(py::handle index) {
    PyObject* object = index.ptr();
    if (!PyLong_Check(object)) {
        py::object type_name = rt::steal(PyType_GetName(Py_TYPE(object)));
        rt::raise(PyExc_TypeError, "list indices must be integers, not %U", type_name.ptr());
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        int overflow = 0;
        long value = PyLong_AsLongAndOverflow(object, &overflow);
        if (!overflow && value >= 0 && value <= 2) return static_cast<int>(value);
    } else {
        // An int subclass compares by its own equality.
        for (long candidate = 0; candidate <= 2; ++candidate) {
            py::object number = rt::steal(PyLong_FromLong(candidate));
            if (rt::check(PyObject_RichCompareBool(object, number.ptr(), Py_EQ))) return static_cast<int>(candidate);
        }
    }
    rt::raise(PyExc_IndexError, "list index out of range");
}

py::object new_of_class(py::handle self, py::handle x, py::handle y, py::handle z) {
    py::object cls = rt::getattr(self, names::class_);
    return rt::call(cls, x, y, z);
}

}  // namespace quarnel::geometry
