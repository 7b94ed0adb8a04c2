#include "imports.hpp"

#include "names.hpp"

namespace quarnel::runtime {

namespace {

py::object import_level(py::handle globals, const char* module, py::handle fromlist, int level) {
    py::object name = py::str(module);
    return steal(PyImport_ImportModuleLevelObject(name.ptr(), globals.ptr(), nullptr, fromlist.ptr(), level));
}

// What `from X import name` does after importing X: the attribute, else
// ImportError naming the module.
py::object take_name(py::handle module, const char* name) {
    PyObject* value = PyObject_GetAttrString(module.ptr(), name);
    if (value != nullptr) return py::reinterpret_steal<py::object>(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
    PyErr_Clear();
    PyObject* module_name = PyObject_GetAttrString(module.ptr(), "__name__");
    if (module_name == nullptr) {
        PyErr_Clear();
        raise(PyExc_ImportError, "cannot import name '%s'", name);
    }
    py::object owned = py::reinterpret_steal<py::object>(module_name);
    py::object message = steal(PyUnicode_FromFormat("cannot import name '%s' from %R", name, module_name));
    py::object error = steal(PyObject_CallOneArg(PyExc_ImportError, message.ptr()));
    check(PyObject_SetAttrString(error.ptr(), "name", owned.ptr()));
    PyErr_SetObject(PyExc_ImportError, error.ptr());
    throw_current();
}

}  // namespace

py::object import_module(py::handle globals, const char* name) {
    return import_level(globals, name, py::none(), 0);
}

py::object import_name(py::handle globals, const char* module, const char* name, int level) {
    py::tuple fromlist = py::make_tuple(py::str(name));
    py::object imported = import_level(globals, module, fromlist, level);
    return take_name(imported, name);
}

void import_from(py::handle globals, const char* module, std::span<const char* const> names, int level) {
    py::tuple fromlist(static_cast<Py_ssize_t>(names.size()));
    Py_ssize_t i = 0;
    for (const char* name : names) fromlist[i++] = py::str(name);
    py::object imported = import_level(globals, module, fromlist, level);
    for (const char* name : names) {
        py::object value = take_name(imported, name);
        check(PyDict_SetItemString(globals.ptr(), name, value.ptr()));
    }
}

py::object call_with_keywords(py::handle callable, std::initializer_list<py::handle> positional,
                              std::initializer_list<std::pair<const Name*, py::handle>> keywords) {
    constexpr std::size_t limit = 16;
    PyObject* stack[limit + 1];
    std::size_t n = 0;
    if (positional.size() + keywords.size() > limit) raise(PyExc_SystemError, "too many call arguments");
    stack[n++] = nullptr;
    for (py::handle value : positional) stack[n++] = value.ptr();
    py::object kwnames;
    if (keywords.size() > 0) {
        kwnames = steal(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
        Py_ssize_t k = 0;
        for (const auto& [name, value] : keywords) {
            PyTuple_SET_ITEM(kwnames.ptr(), k++, Py_NewRef(name->get()));
            stack[n++] = value.ptr();
        }
    }
    return steal(PyObject_Vectorcall(callable.ptr(), stack + 1,
                                     positional.size() | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                     kwnames ? kwnames.ptr() : nullptr));
}

}  // namespace quarnel::runtime
