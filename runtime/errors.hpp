// Raising Python exceptions from C++ and the one boundary through which
// every entry from Python returns.
#pragma once

#include <new>

#include "object.hpp"

namespace quarnel::runtime {

// Sets a Python exception from a printf-style format (PyErr_Format rules)
// and throws it as an Error, so C++ unwinds to the boundary.
[[noreturn, gnu::cold]] void raise(PyObject* type, const char* format, ...);

// Raises `type` with `cause` as its explicit __cause__ (`raise X from cause`).
[[noreturn, gnu::cold]] void raise_from(PyObject* type, const char* message, Error& cause);

// Translates the C++ exception in flight into the Python error indicator.
void set_python_error_from_current_exception() noexcept;

// The exception boundary: runs `body`, and turns any C++ exception into a
// Python error, returning `failure` in that case. Python errors carried by
// an Error are restored unchanged.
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
        Object result = body();
        return result.release();
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
}

}  // namespace quarnel::runtime
