// Calling a class whose __init__ is a native function, without type.__call__'s
// argument tuple and dict.
//
// Invariant of the fast path: it runs only while calling the class would do
// exactly object.__new__ and then that __init__. That holds while the
// metaclass is type itself, __new__ is object's, the class is not abstract
// and __init__ (looked up at every call, or guarded by the class's version
// tag) is a native function; anything else goes through type.__call__.
#include <array>
#include <iterator>
#include <new>

#include "definitions.hpp"
#include "guard.hpp"

namespace quarnel::runtime {

namespace {

[[gnu::cold]] PyObject* init_result_error(PyObject* result) noexcept {
    PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(result)->tp_name);
    Py_DECREF(result);
    return nullptr;
}

// type.__call__ itself: the arguments packed as a tuple and a dict.
PyObject* call_through_metaclass(PyObject* cls, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) noexcept {
    PyObject* positional = PyTuple_New(nargs);  // strong
    if (positional == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(positional, i, Py_NewRef(args[i]));
    PyObject* keywords = nullptr;  // strong
    Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    if (keyword_count > 0) {
        keywords = PyDict_New();
        for (Py_ssize_t j = 0; keywords != nullptr && j < keyword_count; ++j) {
            if (PyDict_SetItem(keywords, PyTuple_GET_ITEM(kwnames, j), args[nargs + j]) < 0)
                Py_CLEAR(keywords);
        }
        if (keywords == nullptr) {
            Py_DECREF(positional);
            return nullptr;
        }
    }
    PyObject* result = Py_TYPE(cls)->tp_call(cls, positional, keywords);
    Py_DECREF(positional);
    Py_XDECREF(keywords);
    return result;
}

// Runs `init` on a new instance of `type`, with self put before the caller's
// arguments (in the slot before them when the caller lends it).
PyObject* construct(PyTypeObject* type, PyObject* init, PyObject* const* args, std::size_t nargsf,
                    PyObject* kwnames) noexcept {
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    Py_ssize_t total = nargs + (kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames));
    PyObject* self = type->tp_alloc(type, 0);  // strong
    if (self == nullptr) return nullptr;
    PyObject* result;  // strong
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        PyObject** stack = const_cast<PyObject**>(args) - 1;
        PyObject* lent = stack[0];
        stack[0] = self;
        result = native_function_vectorcall(init, stack, static_cast<std::size_t>(nargs + 1), kwnames);
        stack[0] = lent;
    } else {
        PyObject* small[max_parameters + 1];
        std::unique_ptr<PyObject*[]> large;
        PyObject** stack = small;
        if (total + 1 > static_cast<Py_ssize_t>(std::size(small))) {
            large.reset(new (std::nothrow) PyObject*[static_cast<std::size_t>(total + 1)]);
            if (!large) {
                Py_DECREF(self);
                return PyErr_NoMemory();
            }
            stack = large.get();
        }
        stack[0] = self;
        for (Py_ssize_t i = 0; i < total; ++i) stack[i + 1] = args[i];
        result = native_function_vectorcall(init, stack, static_cast<std::size_t>(nargs + 1), kwnames);
    }
    if (result == nullptr) {
        Py_DECREF(self);
        return nullptr;
    }
    if (result != Py_None) {
        Py_DECREF(self);
        return init_result_error(result);
    }
    Py_DECREF(result);
    return self;
}

// Whether type.__call__ on `type` is object.__new__ and then __init__ with
// no further step: the metaclass is type itself, __new__ is object's and
// the class is not abstract.
bool plain_construction(PyTypeObject* type) {
    return Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type) &&
           type->tp_new == PyBaseObject_Type.tp_new && !PyType_HasFeature(type, Py_TPFLAGS_IS_ABSTRACT);
}

}  // namespace

Object Guard::new_instance(PyObject* cls, std::span<const Name* const> names,
                           std::span<PyObject* const> values) const {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    const ClassRecord* record = record_of(cls);
    if (record == nullptr || !record->made_by_module || !plain_construction(type) ||
        type->tp_setattro != PyObject_GenericSetAttr)
        return Object();
    // Held across the allocation, which can collect garbage and so run code.
    std::array<Object, 8> held;
    if (values.size() > held.size()) return Object();
    for (std::size_t i = 0; i < values.size(); ++i) held[i] = borrow(values[i]);
    Object self = steal(type->tp_alloc(type, 0));
    // The stores of __init__, through no __setattr__ of the class's own.
    for (std::size_t i = 0; i < names.size(); ++i)
        check(PyObject_GenericSetAttr(self.ptr(), names[i]->get(), held[i].ptr()));
    return self;
}

namespace {

// The vectorcall of a class whose __init__ is a native function.
PyObject* native_class_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                  PyObject* kwnames) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(callable);
    if (plain_construction(type)) {
        PyObject* init = nullptr;  // strong
        try {
            init = _PyType_LookupRef(type, names::init.get());
        } catch (...) {
            set_python_error_from_current_exception();
            return nullptr;
        }
        if (init != nullptr && is_native_function(init)) {
            PyObject* result = construct(type, init, args, nargsf, kwnames);
            Py_DECREF(init);
            return result;
        }
        Py_XDECREF(init);
    }
    return call_through_metaclass(callable, args, PyVectorcall_NARGS(nargsf), kwnames);
}

// The native __init__ (borrowed from the class) through which calling `cls`
// is object.__new__ and then that __init__ alone, or null.
PyObject* native_initializer(PyTypeObject* cls) {
    if (!plain_construction(cls)) return nullptr;
    PyObject* init = _PyType_Lookup(cls, names::init.get());  // borrowed
    return init != nullptr && is_native_function(init) ? init : nullptr;
}

// type(self) is what reading self.__class__ gives: the class has the generic
// attribute lookup and its __class__ is object's own descriptor.
bool class_attribute_is_type(PyTypeObject* type) {
    if (type->tp_getattro != PyObject_GenericGetAttr) return false;
    PyObject* descriptor = _PyType_Lookup(type, names::class_.get());  // borrowed
    return descriptor != nullptr && Py_IS_TYPE(descriptor, &PyGetSetDescr_Type) &&
           PyDescr_TYPE(descriptor) == &PyBaseObject_Type;
}

}  // namespace

void enable_native_construction(Handle cls) {
    if (!PyType_Check(cls.ptr()) || !Py_IS_TYPE(cls.ptr(), &PyType_Type)) return;
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_vectorcall = native_class_vectorcall;
}

Object call_class_of(const Frame& frame, Handle self, std::initializer_list<Handle> arguments) {
    if (arguments.size() > max_parameters) raise(PyExc_SystemError, "too many arguments");
    PyObject* stack[max_parameters + 1];
    std::size_t nargs = 0;
    stack[0] = nullptr;
    for (Handle argument : arguments) stack[++nargs] = argument.ptr();

    PyTypeObject* type = Py_TYPE(self.ptr());
    TypeMemo& memo = frame.function()->type_memo;
    if (!memo.holds(type)) {
        if (!class_attribute_is_type(type)) {
            Object cls = getattr(self, names::class_);
            return steal(
                PyObject_Vectorcall(cls.ptr(), stack + 1, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        }
        memo.remember(type, native_initializer(type));
    }
    // The memo holds: reading __class__ gives the type, and the subject is
    // its native __init__ if plain construction applied when remembered.
    PyObject* init = memo.subject();
    if (init != nullptr && plain_construction(type)) {
        Object held = borrow(init);
        return steal(construct(type, init, stack + 1, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    }
    return steal(PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), stack + 1,
                                     nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

}  // namespace quarnel::runtime
