/*
 * Fills a caller's array from an iterable, reading exact tuples and lists directly and iterating
 * over the rest; both paths report a wrong length through the same two raising helpers.
 */
#include "unpack.hpp"

#include "operations.hpp"

namespace quarnel::runtime {

void raise_too_many_values(Py_ssize_t expected) {
    raise(PyExc_ValueError, "too many values to unpack (expected %zd)", expected);
}

void raise_need_more_values(Py_ssize_t found) {
    raise(PyExc_ValueError, "need more than %zd value%.1s to unpack", found, found == 1 ? "" : "s");
}

void unpack_into(Handle iterable, Object* out, Py_ssize_t count) {
    PyObject* object = iterable.ptr();
    // Subclasses may override __iter__, so they take the iterator path below.
    if (PyTuple_CheckExact(object) || PyList_CheckExact(object)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(object);
        if (size > count) raise_too_many_values(count);
        if (size < count) raise_need_more_values(size);
        PyObject** items = PySequence_Fast_ITEMS(object);
        for (Py_ssize_t i = 0; i < count; ++i) out[i] = borrow(items[i]);
        return;
    }
    Object iterator = iterate(object);
    for (Py_ssize_t i = 0; i < count; ++i) {
        out[i] = next_item(iterator);
        // Here i equals the number already stored: two items with count 3 raise with 2, after
        // out[0] and out[1] were assigned.
        if (!out[i]) raise_need_more_values(i);
    }
    if (next_item(iterator)) raise_too_many_values(count);
}

}  // namespace quarnel::runtime
