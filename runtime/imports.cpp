/*
 * Carries out import statements and keyword calls through the C API, throwing failures as Python
 * exceptions. The import system loads the module first; the from-forms then read attributes off
 * the result and either return one or bind them in the globals. Those globals also tell the import
 * system which package a relative import starts from.
 */
#include "imports.hpp"

#include "names.hpp"

namespace quarnel::runtime {

namespace {

Object import_level(Handle globals, const char* module, Handle fromlist, int level) {
    Object name = string(module);
    // The fromlist decides which module comes back: for "a.b", None gives the top-level a, while a
    // non-empty tuple gives a.b itself.
    return steal(PyImport_ImportModuleLevelObject(name.ptr(), globals.ptr(), nullptr, fromlist.ptr(), level));
}

// What `from X import name` does after importing X: the attribute, else
// ImportError naming the module.
Object take_name(Handle module, const char* name) {
    PyObject* value = PyObject_GetAttrString(module.ptr(), name);
    if (value != nullptr) return adopt(value);
    // Only a missing attribute becomes an ImportError; an exception of another kind goes on
    // unchanged.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
    PyErr_Clear();
    PyObject* module_name = PyObject_GetAttrString(module.ptr(), "__name__");
    if (module_name == nullptr) {
        PyErr_Clear();
        raise(PyExc_ImportError, "cannot import name '%s'", name);
    }
    Object owned = adopt(module_name);
    // %R adds the quotes, as in: cannot import name 'x' from 'a.b'. The exception is built by hand
    // so that its name attribute can be set before it is raised.
    Object message = steal(PyUnicode_FromFormat("cannot import name '%s' from %R", name, module_name));
    Object error = steal(PyObject_CallOneArg(PyExc_ImportError, message.ptr()));
    check(PyObject_SetAttrString(error.ptr(), "name", owned.ptr()));
    PyErr_SetObject(PyExc_ImportError, error.ptr());
    throw_current();
}

}  // namespace

Object import_module(Handle globals, const char* name) { return import_level(globals, name, none(), 0); }

Object import_name(Handle globals, const char* module, const char* name, int level) {
    Object fromlist = tuple_of(string(name));
    Object imported = import_level(globals, module, fromlist, level);
    return take_name(imported, name);
}

void import_from(Handle globals, const char* module, std::span<const char* const> names, int level) {
    Object fromlist = steal(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    Py_ssize_t i = 0;
    for (const char* name : names) PyTuple_SET_ITEM(fromlist.ptr(), i++, string(name).release());
    Object imported = import_level(globals, module, fromlist, level);
    // If the second of three names is missing, the first stays bound and the third is never tried.
    for (const char* name : names) {
        Object value = take_name(imported, name);
        check(PyDict_SetItemString(globals.ptr(), name, value.ptr()));
    }
}

Object call_with_keywords(Handle callable, std::initializer_list<Handle> positional,
                          std::initializer_list<std::pair<const Name*, Handle>> keywords) {
    constexpr std::size_t limit = 16;
    // Slot 0 is spare, because PY_VECTORCALL_ARGUMENTS_OFFSET lets the callee overwrite it during
    // the call. Two positional values and one keyword give null, p0, p1, k0, with a count of 2 and
    // a one-name kwnames tuple. The values are borrowed from the caller.
    PyObject* stack[limit + 1];
    std::size_t n = 0;
    if (positional.size() + keywords.size() > limit) raise(PyExc_SystemError, "too many call arguments");
    stack[n++] = nullptr;
    for (Handle value : positional) stack[n++] = value.ptr();
    Object kwnames;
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
