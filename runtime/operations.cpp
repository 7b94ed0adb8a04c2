/*
 * Moves exceptions between the interpreter's error indicator and C++ throws, and looks up context
 * manager methods on the type, where attributes of the instance are not seen.
 */
#include "operations.hpp"

namespace quarnel::runtime {

void raise_class(PyObject* cls) {
    PyErr_SetNone(cls);
    throw_current();
}

Object take_raised_exception() {
    set_python_error_from_current_exception();
    return steal(PyErr_GetRaisedException());
}

void reraise(Object exception) {
    PyErr_SetRaisedException(exception.release());
    // Error's constructor takes the exception straight back out of the indicator.
    throw Error();
}

Object context_manager_method(Handle manager, const Name& name) {
    PyTypeObject* type = Py_TYPE(manager.ptr());
    PyObject* method = _PyType_LookupRef(type, name.get());  // strong or null
    if (method == nullptr) {
        if (PyErr_Occurred()) throw_current();
        raise(PyExc_TypeError,
              "'%.200s' object does not support the context manager protocol (missed %s method)",
              type->tp_name, name.text());
    }
    Object unbound = adopt(method);
    // A plain function is a descriptor, so get binds it to manager, with unbound keeping it alive
    // meanwhile; an object without tp_descr_get is returned as found.
    if (descrgetfunc get = Py_TYPE(method)->tp_descr_get) {
        return steal(get(method, manager.ptr(), reinterpret_cast<PyObject*>(type)));
    }
    return unbound;
}

}  // namespace quarnel::runtime
