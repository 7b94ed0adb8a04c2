#include "numpy_values.hpp"

#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <cstring>

namespace quarnel::geometry::numpy {

namespace {

// numpy's C API table is filled by importing numpy's core; it is done once
// in each interpreter lifetime, the first time any function here needs it.
unsigned imported_generation = 0;
PyObject* numpy_module = nullptr;  // strong, kept for the interpreter's lifetime

void ensure_imported() {
    if (imported_generation == rt::interpreter_generation) return;
    PyObject* module = PyImport_ImportModule("numpy");
    if (module == nullptr) rt::throw_current();
    if (_import_array() < 0) {
        Py_DECREF(module);
        rt::throw_current();
    }
    numpy_module = module;  // an earlier interpreter's reference went with it
    imported_generation = rt::interpreter_generation;
}

}  // namespace

Handle module() {
    ensure_imported();
    return numpy_module;
}

PyTypeObject* ndarray_type() {
    ensure_imported();
    return &PyArray_Type;
}

PyTypeObject* float64_type() {
    ensure_imported();
    return &PyDoubleArrType_Type;
}

bool is_float64_scalar(PyObject* object) { return Py_TYPE(object) == float64_type(); }

// Only for a scalar that is_float64_scalar accepted: the API is imported then.
double float64_value(PyObject* scalar) { return PyArrayScalar_VAL(scalar, Double); }

Object float64_scalar(double value) {
    ensure_imported();
    PyObject* scalar = PyArrayScalar_New(Double);  // strong or null
    if (scalar == nullptr) rt::throw_current();
    PyArrayScalar_ASSIGN(scalar, Double, value);
    return rt::adopt(scalar);
}

Object identity4() {
    ensure_imported();
    npy_intp dimensions[2] = {4, 4};
    // C order, owning its data, aligned and writeable: what numpy's identity(4) makes.
    Object matrix = rt::steal(PyArray_SimpleNew(2, dimensions, NPY_DOUBLE));
    auto* data = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(matrix.ptr())));
    for (int k = 0; k < 16; ++k) data[k] = k % 5 == 0 ? 1.0 : 0.0;
    return matrix;
}

bool read_doubles(Handle array, std::span<const Py_ssize_t> shape, double* out) {
    if (Py_TYPE(array.ptr()) != ndarray_type()) return false;
    auto* a = reinterpret_cast<PyArrayObject*>(array.ptr());
    if (PyArray_TYPE(a) != NPY_DOUBLE || !PyArray_ISNOTSWAPPED(a)) return false;
    int ndim = PyArray_NDIM(a);
    if (ndim != static_cast<int>(shape.size()) || ndim < 1 || ndim > 2) return false;
    const npy_intp* dimensions = PyArray_DIMS(a);
    for (int k = 0; k < ndim; ++k) {
        if (dimensions[k] != shape[static_cast<std::size_t>(k)]) return false;
    }
    const npy_intp* strides = PyArray_STRIDES(a);
    const char* data = static_cast<const char*>(PyArray_DATA(a));
    Py_ssize_t rows = shape[0], columns = ndim == 2 ? shape[1] : 1;
    if (PyArray_IS_C_CONTIGUOUS(a)) {
        std::memcpy(out, data, static_cast<std::size_t>(rows * columns) * sizeof(double));
        return true;
    }
    for (Py_ssize_t row = 0; row < rows; ++row) {
        for (Py_ssize_t column = 0; column < columns; ++column) {
            const char* at = data + row * strides[0] + (ndim == 2 ? column * strides[1] : 0);
            std::memcpy(&out[row * columns + column], at, sizeof(double));
        }
    }
    return true;
}

}  // namespace quarnel::geometry::numpy
