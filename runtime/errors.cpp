/*
 * Carries Python exceptions through C++ as Error objects and back. The raising functions set the
 * interpreter's error indicator and throw an Error, whose constructor takes the exception out
 * again, so the indicator is clear while C++ unwinds. At the boundary the last function puts it
 * back.
 */
#include "errors.hpp"

#include <cstdarg>
#include <exception>

namespace quarnel::runtime {

Error::Error() noexcept : exception_(PyErr_GetRaisedException()) {
    if (exception_ == nullptr) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
        exception_ = PyErr_GetRaisedException();
    }
}

void throw_current() { throw Error(); }

void raise(PyObject* type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PyErr_FormatV(type, format, arguments);
    va_end(arguments);
    throw Error();
}

void raise_from(PyObject* type, const char* message, Error& cause) {
    Object cause_value = borrow(cause.exception());
    Object text = string(message);
    Object error = steal(PyObject_CallOneArg(type, text.ptr()));
    PyException_SetCause(error.ptr(), Py_NewRef(cause_value.ptr()));  // steals the new reference
    PyException_SetContext(error.ptr(), cause_value.release());       // steals
    PyErr_SetRaisedException(error.release());                        // steals
    throw Error();
}

void set_python_error_from_current_exception() noexcept {
    try {
        // Rethrows the exception being handled so that its type picks the branch, so this must be
        // called inside a catch block. std::bad_alloc derives from std::exception and has to come
        // first.
        throw;
    } catch (Error& error) {
        error.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace quarnel::runtime
