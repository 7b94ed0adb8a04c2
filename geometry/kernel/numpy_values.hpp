// numpy's own types and values, read and made through numpy's C API. This
// is the one place that knows numpy's object layouts (numpy_values.cpp is
// the only source that includes numpy's headers).
#pragma once

#include <span>

#include "geometry/geometry.hpp"

namespace quarnel::geometry::numpy {

// numpy's module, its ndarray type and its float64 scalar type, as numpy
// itself defines them (whatever the module globals are bound to now).
Handle module();
PyTypeObject* ndarray_type();
PyTypeObject* float64_type();

// Whether `object` is an instance of exactly numpy's float64 scalar type;
// its value is then the double it holds.
bool is_float64_scalar(PyObject* object);
double float64_value(PyObject* scalar);

// A new numpy float64 scalar holding `value`.
Object float64_scalar(double value);

// A new 4x4 float64 identity matrix, the array that numpy's own
// identity(4) makes (C order, owning its data, writeable).
Object identity4();

// The elements of an exact ndarray of native float64 whose shape is
// `shape` (one or two dimensions), row by row into `out`; false, with
// nothing read, for any other object.
bool read_doubles(Handle array, std::span<const Py_ssize_t> shape, double* out);

}  // namespace quarnel::geometry::numpy
