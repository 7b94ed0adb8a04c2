// Test support for the reference-leak hunt (tests/refleaks.py), built only
// for the debug interpreter: counts the objects created whose type belongs to
// numpy. A release-ABI extension such as Debian's numpy does not update the
// debug interpreter's total reference count, so that total drifts whenever
// numpy runs; the hunt compares it only for tests that created no such object.
//
// Raw C API on purpose: the counter runs inside object creation, where it
// may not allocate or touch any object other than the new one's type.
#include <Python.h>

#include <cstring>

namespace {

Py_ssize_t numpy_objects = 0;

int count_creation(PyObject* object, PyRefTracerEvent event, void*) {
    if (event == PyRefTracer_CREATE) {
        const char* name = Py_TYPE(object)->tp_name;
        if (name != nullptr && std::strncmp(name, "numpy.", 6) == 0) ++numpy_objects;
    }
    return 0;
}

PyObject* start(PyObject*, PyObject*) {
    void* data = nullptr;
    PyRefTracer current = PyRefTracer_GetTracer(&data);
    if (current != nullptr && current != count_creation) {
        PyErr_SetString(PyExc_RuntimeError, "another reference tracer is installed");
        return nullptr;
    }
    if (PyRefTracer_SetTracer(count_creation, nullptr) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* numpy_objects_created(PyObject*, PyObject*) { return PyLong_FromSsize_t(numpy_objects); }

PyMethodDef methods[] = {
    {"start", start, METH_NOARGS, "Start counting the numpy objects created."},
    {"numpy_objects_created", numpy_objects_created, METH_NOARGS,
     "The number of numpy objects created since start()."},
    {nullptr, nullptr, 0, nullptr},
};

// The counter is process-wide: one interpreter only.
PyModuleDef_Slot slots[] = {
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module = {
    PyModuleDef_HEAD_INIT,
    "refcount_probe",
    "Counts numpy object creations for the leak hunt.",
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_refcount_probe() { return PyModuleDef_Init(&module); }
