// Raising Python exceptions from C++ and the one boundary through which
// every entry from Python returns.
#pragma once

#include <pybind11/pybind11.h>

#include <new>

namespace quarnel::runtime {

namespace py = pybind11;

// Sets a Python exception from a printf-style format (PyErr_Format rules)
// and throws it as error_already_set, so C++ unwinds to the boundary.
[[noreturn, gnu::cold]] void raise(PyObject* type, const char* format, ...);

// Throws the Python exception that is already set.
[[noreturn, gnu::cold]] void throw_current();

// Raises `type` with `cause` as its explicit __cause__ (`raise X from cause`).
[[noreturn, gnu::cold]] void raise_from(PyObject* type, const char* message, py::error_already_set& cause);

// Translates the C++ exception in flight into the Python error indicator.
void set_python_error_from_current_exception() noexcept;

// The exception boundary: runs `body`, and turns any C++ exception into a
// Python error, returning `failure` in that case. Python errors carried by
// error_already_set are restored unchanged.
template <class Body, class Result = decltype(std::declval<Body>()())>
inline auto guard(Body&& body, Result failure) noexcept -> Result {
    try {
        return body();
    } catch (...) {
        set_python_error_from_current_exception();
        return failure;
    }
}

// Returns a new reference (or nullptr with an exception set).
template <class Body>
inline PyObject* guard_object(Body&& body) noexcept {
    try {
        py::object result = body();
        return result.release().ptr();
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
}

// Wraps a new reference returned by the C API, throwing when it is null.
inline py::object steal(PyObject* object) {
    if (object == nullptr) throw_current();
    return py::reinterpret_steal<py::object>(object);
}

// Checks a C API status code (negative means an exception is set).
inline int check(int status) {
    if (status < 0) throw_current();
    return status;
}

}  // namespace quarnel::runtime
