#include "errors.hpp"

#include <cstdarg>

namespace quarnel::runtime {

void raise(PyObject* type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PyErr_FormatV(type, format, arguments);
    va_end(arguments);
    throw py::error_already_set();
}

void throw_current() {
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
    }
    throw py::error_already_set();
}

void raise_from(PyObject* type, const char* message, py::error_already_set& cause) {
    cause.restore();
    PyObject* cause_value = PyErr_GetRaisedException();                   // strong
    PyObject* error = PyObject_CallOneArg(type, py::str(message).ptr());  // strong
    if (error == nullptr) {
        Py_DECREF(cause_value);
        throw_current();
    }
    PyException_SetCause(error, cause_value);  // steals cause_value
    PyException_SetContext(error, Py_NewRef(cause_value));
    PyErr_SetRaisedException(error);  // steals error
    throw py::error_already_set();
}

void set_python_error_from_current_exception() noexcept {
    try {
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace quarnel::runtime
