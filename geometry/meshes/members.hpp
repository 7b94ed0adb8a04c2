// Whether a class still holds what this module defined for it: the facts
// that let a fast path stand in for the members it would otherwise call.
#pragma once

#include "geometry/geometry.hpp"

namespace quarnel::geometry {

// `object` is a function of this module (defined with the globals of the
// running frame) with the given qualified name.
inline bool is_module_function(PyObject* object, const Frame& f, const char* qualname) {
    if (object == nullptr || !rt::is_native_function(object)) return false;
    auto* function = reinterpret_cast<rt::NativeFunction*>(object);
    return function->func_globals == f.globals().ptr() &&
           PyUnicode_EqualToUTF8(function->func_qualname, qualname);
}

// type.<name>, found along the MRO, is the module's function `qualname`.
inline bool has_module_method(PyTypeObject* type, const Name& name, const Frame& f, const char* qualname) {
    return is_module_function(_PyType_Lookup(type, name.get()), f, qualname);
}

// type.<name> is a plain property whose getter is the module's `qualname`.
inline bool has_module_property(PyTypeObject* type, const Name& name, const Frame& f, const char* qualname) {
    PyObject* descriptor = _PyType_Lookup(type, name.get());  // borrowed
    if (descriptor == nullptr || !Py_IS_TYPE(descriptor, &PyProperty_Type)) return false;
    static const Name fget{"fget"};
    Object getter = rt::getattr(descriptor, fget);
    return is_module_function(getter.ptr(), f, qualname);
}

// The module global `name` as a class made by plain `type`, or null.
inline PyTypeObject* global_class(const Frame& f, const Name& name) {
    Object cls = f.global(name);
    if (!PyType_CheckExact(reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr()))) || !PyType_Check(cls.ptr())) {
        return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(cls.ptr());  // borrowed; the module holds it
}

}  // namespace quarnel::geometry
