// Interned attribute and global names, made once on first use.
#pragma once

#include "errors.hpp"

namespace quarnel::runtime {

// A name such as "x" or "np": an interned str made on first use and kept for
// the life of the process. Holds no module state, so it is safe to share.
class Name {
  public:
    constexpr explicit Name(const char* text) : text_(text) {}

    const char* text() const { return text_; }

    // borrowed; owner is this Name (never released)
    PyObject* get() const {
        if (object_ == nullptr) {
            object_ = PyUnicode_InternFromString(text_);
            if (object_ == nullptr) throw_current();
        }
        return object_;
    }
    py::handle handle() const { return get(); }
    // borrowed; null before the first get()
    PyObject* object() const { return object_; }
    operator py::handle() const { return get(); }

  private:
    const char* text_;
    mutable PyObject* object_ = nullptr;  // strong, immortal by intent
};

// Attribute access through interned names.
//
// A plain module (exactly ModuleType) keeps its attributes in its dict, and
// its type defines no descriptor for a name that does not start with "__",
// so for those names the dict entry is what attribute lookup returns. Names
// that are not found take the ordinary path (module __getattr__, errors).
inline py::object getattr(py::handle object, const Name& name) {
    if (PyModule_CheckExact(object.ptr()) && name.text()[0] != '_') {
        PyObject* value = nullptr;  // strong
        if (PyDict_GetItemRef(PyModule_GetDict(object.ptr()), name.get(), &value) > 0) {
            return py::reinterpret_steal<py::object>(value);
        }
        PyErr_Clear();
    }
    return steal(PyObject_GetAttr(object.ptr(), name.get()));
}
inline void setattr(py::handle object, const Name& name, py::handle value) {
    check(PyObject_SetAttr(object.ptr(), name.get(), value.ptr()));
}

// Calls through the vectorcall protocol.
template <class... Args>
inline py::object call(py::handle callable, const Args&... arguments) {
    PyObject* stack[sizeof...(Args) + 1] = {nullptr, py::handle(arguments).ptr()...};
    return steal(PyObject_Vectorcall(callable.ptr(), stack + 1,
                                     sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
template <class... Args>
inline py::object call_method(py::handle object, const Name& name, const Args&... arguments) {
    PyObject* stack[sizeof...(Args) + 1] = {object.ptr(), py::handle(arguments).ptr()...};
    return steal(PyObject_VectorcallMethod(name.get(), stack,
                                           (sizeof...(Args) + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                           nullptr));
}

// A call with keyword arguments: positional values, then keyword values in the
// order of `keyword_names` (a tuple of str).
py::object call_with_keywords(py::handle callable, std::initializer_list<py::handle> positional,
                              std::initializer_list<std::pair<const Name*, py::handle>> keywords);

}  // namespace quarnel::runtime
