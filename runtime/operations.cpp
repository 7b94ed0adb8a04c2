#include "operations.hpp"

namespace quarnel::runtime {

void raise_class(PyObject* cls) {
    PyErr_SetNone(cls);
    throw_current();
}

py::object take_raised_exception() {
    set_python_error_from_current_exception();
    return steal(PyErr_GetRaisedException());
}

void reraise(py::object exception) {
    PyErr_SetRaisedException(exception.release().ptr());
    throw py::error_already_set();
}

py::object context_manager_method(py::handle manager, const Name& name) {
    PyTypeObject* type = Py_TYPE(manager.ptr());
    PyObject* method = _PyType_LookupRef(type, name.get());  // strong or null
    if (method == nullptr) {
        if (PyErr_Occurred()) throw_current();
        raise(PyExc_TypeError,
              "'%.200s' object does not support the context manager protocol (missed %s method)",
              type->tp_name, name.text());
    }
    py::object unbound = py::reinterpret_steal<py::object>(method);
    if (descrgetfunc get = Py_TYPE(method)->tp_descr_get) {
        return steal(get(method, manager.ptr(), reinterpret_cast<PyObject*>(type)));
    }
    return unbound;
}

}  // namespace quarnel::runtime
