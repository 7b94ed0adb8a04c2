#include "function.hpp"

#include "definitions.hpp"
#include "generator.hpp"

#include <cstddef>
#include <iterator>
#include <new>

namespace quarnel::runtime {

namespace {

constexpr int code_optimized = 0x0001;
constexpr int code_new_locals = 0x0002;
constexpr int code_var_positional = 0x0004;
constexpr int code_var_keyword = 0x0008;
constexpr int code_generator = 0x0020;

NativeFunction* as_function(PyObject* object) { return reinterpret_cast<NativeFunction*>(object); }

// ---------------------------------------------------------------------------
// Argument binding. Messages follow the module's documented argument errors;
// the counts include self or cls, as the caller passed them.

[[noreturn, gnu::cold]] void raise_positional_count(const NativeFunction* function, bool exact,
                                                    Py_ssize_t minimum, Py_ssize_t maximum,
                                                    Py_ssize_t found) {
    Py_ssize_t expected = found < minimum ? minimum : maximum;
    const char* more_or_less = exact ? "exactly" : (found < minimum ? "at least" : "at most");
    raise(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
          function->spec->name, more_or_less, expected, expected == 1 ? "" : "s", found);
}

[[noreturn, gnu::cold]] void raise_keyword_error(const NativeFunction* function, const char* format,
                                                 PyObject* keyword) {
    raise(PyExc_TypeError, format, function->spec->name, keyword);
}

bool same_name(PyObject* keyword, PyObject* name) {
    if (keyword == name) return true;
    return PyUnicode_Check(keyword) && PyUnicode_Compare(keyword, name) == 0;
}

// The arguments of one call, bound to parameters in code order.
class BoundArguments {
  public:
    BoundArguments(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

    PyObject* const* values() const { return values_.items; }

  private:
    void bind_positional(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs);
    void bind_missing_positional(NativeFunction* function, PyObject* const* keyword_values, PyObject* kwnames,
                                 Py_ssize_t nargs);
    void bind_keyword_only(NativeFunction* function, PyObject* const* keyword_values, PyObject* kwnames);
    void bind_remaining_keywords(NativeFunction* function, PyObject* const* keyword_values, PyObject* kwnames,
                                 Py_ssize_t nargs);
    PyObject* take_keyword(PyObject* name, PyObject* const* keyword_values, PyObject* kwnames);

    // Released by its own destructor, so a binding error part way through
    // (thrown from the constructor) still drops what was bound.
    // Only the first `size` items are in use: they start null.
    struct OwnedValues {
        explicit OwnedValues(std::size_t used) : size(used) {
            for (std::size_t i = 0; i < size; ++i) items[i] = nullptr;
        }
        ~OwnedValues() {
            for (std::size_t i = 0; i < size; ++i) Py_XDECREF(items[i]);
        }
        PyObject*& operator[](std::size_t i) { return items[i]; }
        PyObject*& operator[](Py_ssize_t i) { return items[i]; }
        std::size_t size;
        PyObject* items[max_parameters];  // strong
    } values_;
    std::size_t count_;
    std::uint64_t consumed_ = 0;  // keywords already bound (first 64)
    std::vector<bool> consumed_more_;
};

BoundArguments::BoundArguments(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames)
    : values_(static_cast<std::size_t>(PyTuple_GET_SIZE(function->parameter_names))), count_(values_.size) {
    Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    if (keyword_count > 64) consumed_more_.assign(static_cast<std::size_t>(keyword_count), false);
    PyObject* const* keyword_values = args + nargs;

    bind_positional(function, args, nargs);
    bind_missing_positional(function, keyword_values, kwnames, nargs);
    bind_keyword_only(function, keyword_values, kwnames);
    bind_remaining_keywords(function, keyword_values, kwnames, nargs);
}

void BoundArguments::bind_positional(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs) {
    Py_ssize_t positional = function->positional_count;
    if (nargs > positional && !function->has_var_positional) {
        Py_ssize_t defaults = function->func_defaults ? PyTuple_GET_SIZE(function->func_defaults) : 0;
        Py_ssize_t minimum = positional - (defaults < positional ? defaults : positional);
        raise_positional_count(function, minimum == positional, minimum, positional, nargs);
    }
    Py_ssize_t direct = nargs < positional ? nargs : positional;
    for (Py_ssize_t i = 0; i < direct; ++i) values_[i] = Py_NewRef(args[i]);
    if (function->has_var_positional) {
        Py_ssize_t extra = nargs > positional ? nargs - positional : 0;
        PyObject* rest = PyTuple_New(extra);  // strong
        if (rest == nullptr) throw_current();
        for (Py_ssize_t i = 0; i < extra; ++i) PyTuple_SET_ITEM(rest, i, Py_NewRef(args[positional + i]));
        values_[positional] = rest;
    }
}

PyObject* BoundArguments::take_keyword(PyObject* name, PyObject* const* keyword_values, PyObject* kwnames) {
    if (kwnames == nullptr) return nullptr;
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    // Interned names usually match by identity; fall back to equality.
    for (int pass = 0; pass < 2; ++pass) {
        for (Py_ssize_t j = 0; j < count; ++j) {
            PyObject* keyword = PyTuple_GET_ITEM(kwnames, j);
            bool match = pass == 0 ? keyword == name : same_name(keyword, name);
            if (!match) continue;
            bool already = j < 64 ? (consumed_ >> j) & 1 : consumed_more_[static_cast<std::size_t>(j)];
            if (already) continue;
            if (j < 64) consumed_ |= std::uint64_t{1} << j;
            else consumed_more_[static_cast<std::size_t>(j)] = true;
            return keyword_values[j];
        }
    }
    return nullptr;
}

void BoundArguments::bind_missing_positional(NativeFunction* function, PyObject* const* keyword_values,
                                             PyObject* kwnames, Py_ssize_t nargs) {
    Py_ssize_t positional = function->positional_count;
    if (nargs >= positional) return;
    PyObject* defaults = function->func_defaults;  // read live
    Py_ssize_t default_count = defaults ? PyTuple_GET_SIZE(defaults) : 0;
    Py_ssize_t minimum = positional - (default_count < positional ? default_count : positional);
    bool exact = minimum == positional && !function->has_var_positional;
    for (Py_ssize_t i = nargs; i < positional; ++i) {
        PyObject* name = PyTuple_GET_ITEM(function->parameter_names, i);
        if (PyObject* value = take_keyword(name, keyword_values, kwnames)) {
            values_[i] = Py_NewRef(value);
        } else if (i < minimum) {
            raise_positional_count(function, exact, minimum, positional, i);
        } else {
            values_[i] = Py_NewRef(PyTuple_GET_ITEM(defaults, i - (positional - default_count)));
        }
    }
}

void BoundArguments::bind_keyword_only(NativeFunction* function, PyObject* const* keyword_values,
                                       PyObject* kwnames) {
    Py_ssize_t first = function->positional_count + (function->has_var_positional ? 1 : 0);
    for (Py_ssize_t i = first; i < first + function->keyword_only_count; ++i) {
        PyObject* name = PyTuple_GET_ITEM(function->parameter_names, i);
        if (PyObject* value = take_keyword(name, keyword_values, kwnames)) {
            values_[i] = Py_NewRef(value);
            continue;
        }
        PyObject* value = nullptr;  // strong
        if (function->func_kwdefaults != nullptr) {
            check(PyDict_GetItemRef(function->func_kwdefaults, name, &value));
        }
        if (value == nullptr) {
            raise(PyExc_TypeError, "%s() needs keyword-only argument %U", function->spec->name, name);
        }
        values_[i] = value;
    }
}

void BoundArguments::bind_remaining_keywords(NativeFunction* function, PyObject* const* keyword_values,
                                             PyObject* kwnames, Py_ssize_t nargs) {
    py::object extra;
    if (function->has_var_keyword) extra = steal(PyDict_New());
    Py_ssize_t count = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    Py_ssize_t given_positional = nargs < function->positional_count ? nargs : function->positional_count;
    for (Py_ssize_t j = 0; j < count; ++j) {
        bool already = j < 64 ? (consumed_ >> j) & 1 : consumed_more_[static_cast<std::size_t>(j)];
        if (already) continue;
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, j);
        if (!PyUnicode_Check(keyword)) {
            raise(PyExc_TypeError, "%.200s() keywords must be strings", function->spec->name);
        }
        for (Py_ssize_t i = 0; i < given_positional; ++i) {
            if (same_name(keyword, PyTuple_GET_ITEM(function->parameter_names, i))) {
                raise_keyword_error(function, "%s() got multiple values for keyword argument '%U'", keyword);
            }
        }
        if (!function->has_var_keyword) {
            raise_keyword_error(function, "%s() got an unexpected keyword argument '%U'", keyword);
        }
        check(PyDict_SetItem(extra.ptr(), keyword, keyword_values[j]));
    }
    if (function->has_var_keyword) values_[count_ - 1] = extra.release().ptr();
}

// ---------------------------------------------------------------------------
// Type slots.

// Runs the body on arguments that are already in code order (borrowed).
PyObject* run_body(NativeFunction* function, PyObject* const* values) noexcept {
    return guard_object([&] {
        Frame frame(function, values);
        return function->spec->implementation(frame);
    });
}

// A call without keywords to a function of positional parameters only, with
// `nargs` between the required count and the parameter count: the missing
// ones take their defaults. The defaults tuple is held for the call, since
// the body may replace __defaults__ while it runs.
PyObject* call_with_positional_defaults(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* defaults) noexcept {
    Py_ssize_t positional = function->positional_count;
    Py_ssize_t first_default = positional - PyTuple_GET_SIZE(defaults);
    PyObject* values[max_parameters];  // borrowed
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    for (Py_ssize_t i = nargs; i < positional; ++i) values[i] = PyTuple_GET_ITEM(defaults, i - first_default);
    Py_INCREF(defaults);
    PyObject* result = run_body(function, values);
    Py_DECREF(defaults);
    return result;
}

PyObject* native_function_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                     PyObject* kwnames) noexcept {
    NativeFunction* function = as_function(callable);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    bool no_keywords = kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0;
    if (no_keywords && function->only_positional) {
        // The caller's array outlives the call, so it is the frame as it is.
        if (nargs == function->positional_count) return run_body(function, args);
        PyObject* defaults = function->func_defaults;  // read live
        if (nargs < function->positional_count && defaults != nullptr &&
            nargs >= function->positional_count - PyTuple_GET_SIZE(defaults)) {
            return call_with_positional_defaults(function, args, nargs, defaults);
        }
    }
    return guard_object([&] {
        BoundArguments bound(function, args, nargs, kwnames);
        Frame frame(function, bound.values());
        return function->spec->implementation(frame);
    });
}

PyObject* native_function_descr_get(PyObject* self, PyObject* obj, PyObject*) noexcept {
    if (obj == Py_None || obj == nullptr) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

PyObject* native_function_repr(PyObject* self) noexcept {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->func_qualname, self);
}

int native_function_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    NativeFunction* f = as_function(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->func_globals);
    Py_VISIT(f->func_module);
    Py_VISIT(f->func_doc);
    Py_VISIT(f->func_code);
    Py_VISIT(f->func_defaults);
    Py_VISIT(f->func_kwdefaults);
    Py_VISIT(f->func_annotations);
    Py_VISIT(f->func_annotate);
    Py_VISIT(f->func_dict);
    Py_VISIT(f->func_class);
    return 0;
}

int native_function_clear(PyObject* self) noexcept {
    NativeFunction* f = as_function(self);
    Py_CLEAR(f->func_globals);
    Py_CLEAR(f->func_module);
    Py_CLEAR(f->func_doc);
    Py_CLEAR(f->func_defaults);
    Py_CLEAR(f->func_kwdefaults);
    Py_CLEAR(f->func_annotations);
    Py_CLEAR(f->func_annotate);
    Py_CLEAR(f->func_dict);
    Py_CLEAR(f->func_class);
    return 0;
}

void native_function_dealloc(PyObject* self) noexcept {
    NativeFunction* f = as_function(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (f->func_weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    native_function_clear(self);
    Py_CLEAR(f->func_name);
    Py_CLEAR(f->func_qualname);
    Py_CLEAR(f->func_code);
    Py_CLEAR(f->parameter_names);
    PyObject_GC_Del(self);
    Py_DECREF(type);
}

// Functions pickle by reference, as Python functions do.
PyObject* native_function_reduce(PyObject* self, PyObject*) noexcept {
    return Py_NewRef(as_function(self)->func_qualname);
}

// ---------------------------------------------------------------------------
// Class calls.

const Name init_name{"__init__"};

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
            if (PyDict_SetItem(keywords, PyTuple_GET_ITEM(kwnames, j), args[nargs + j]) < 0) Py_CLEAR(keywords);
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
    return Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type) && type->tp_new == PyBaseObject_Type.tp_new &&
           !PyType_HasFeature(type, Py_TPFLAGS_IS_ABSTRACT);
}

// The vectorcall of a class whose __init__ is a native function: while
// plain_construction holds and its __init__ (looked up at this call) is a
// native function, does what type.__call__ does (object.__new__, then
// __init__, which must return None) without packing the arguments;
// otherwise it is type.__call__ itself.
PyObject* native_class_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                  PyObject* kwnames) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(callable);
    if (plain_construction(type)) {
        PyObject* init = _PyType_LookupRef(type, init_name.object());  // strong
        if (init != nullptr && is_native_function(init)) {
            PyObject* result = construct(type, init, args, nargsf, kwnames);
            Py_DECREF(init);
            return result;
        }
        Py_XDECREF(init);
    }
    return call_through_metaclass(callable, args, PyVectorcall_NARGS(nargsf), kwnames);
}

// ---------------------------------------------------------------------------
// Attributes with CPython's setter rules.

PyObject* native_function_get_code(PyObject* self, void*) noexcept {
    return Py_NewRef(as_function(self)->func_code);
}

PyObject* native_function_get_defaults(PyObject* self, void*) noexcept {
    PyObject* value = as_function(self)->func_defaults;
    return Py_NewRef(value ? value : Py_None);
}

int native_function_set_defaults(PyObject* self, PyObject* value, void*) noexcept {
    if (value == Py_None) value = nullptr;
    if (value != nullptr && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Py_XSETREF(as_function(self)->func_defaults, Py_XNewRef(value));
    return 0;
}

PyObject* native_function_get_kwdefaults(PyObject* self, void*) noexcept {
    PyObject* value = as_function(self)->func_kwdefaults;
    return Py_NewRef(value ? value : Py_None);
}

int native_function_set_kwdefaults(PyObject* self, PyObject* value, void*) noexcept {
    if (value == Py_None) value = nullptr;
    if (value != nullptr && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->func_kwdefaults, Py_XNewRef(value));
    return 0;
}

PyObject* native_function_get_annotations(PyObject* self, void*) noexcept {
    NativeFunction* f = as_function(self);
    if (f->func_annotations == nullptr) {
        f->func_annotations = PyDict_New();
        if (f->func_annotations == nullptr) return nullptr;
    }
    return Py_NewRef(f->func_annotations);
}

int native_function_set_annotations(PyObject* self, PyObject* value, void*) noexcept {
    if (value == Py_None) value = nullptr;
    if (value != nullptr && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->func_annotations, Py_XNewRef(value));
    return 0;
}

PyObject* native_function_get_annotate(PyObject* self, void*) noexcept {
    PyObject* value = as_function(self)->func_annotate;
    return Py_NewRef(value ? value : Py_None);
}

int native_function_set_annotate(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ cannot be deleted");
        return -1;
    }
    if (value != Py_None && !PyCallable_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ must be callable or None");
        return -1;
    }
    Py_XSETREF(as_function(self)->func_annotate, value == Py_None ? nullptr : Py_NewRef(value));
    return 0;
}

PyObject* native_function_get_name(PyObject* self, void*) noexcept {
    return Py_NewRef(as_function(self)->func_name);
}

int native_function_set_name(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__name__ must be set to a string object");
        return -1;
    }
    Py_SETREF(as_function(self)->func_name, Py_NewRef(value));
    return 0;
}

PyObject* native_function_get_qualname(PyObject* self, void*) noexcept {
    return Py_NewRef(as_function(self)->func_qualname);
}

int native_function_set_qualname(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
        return -1;
    }
    Py_SETREF(as_function(self)->func_qualname, Py_NewRef(value));
    return 0;
}

PyObject* native_function_get_type_params(PyObject*, void*) noexcept { return PyTuple_New(0); }

PyObject* native_function_get_closure(PyObject*, void*) noexcept { Py_RETURN_NONE; }

PyMethodDef native_function_methods[] = {
    {"__reduce__", native_function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef native_function_getset[] = {
    {"__code__", native_function_get_code, nullptr, nullptr, nullptr},
    {"__defaults__", native_function_get_defaults, native_function_set_defaults, nullptr, nullptr},
    {"__kwdefaults__", native_function_get_kwdefaults, native_function_set_kwdefaults, nullptr, nullptr},
    {"__annotations__", native_function_get_annotations, native_function_set_annotations, nullptr, nullptr},
    {"__annotate__", native_function_get_annotate, native_function_set_annotate, nullptr, nullptr},
    {"__name__", native_function_get_name, native_function_set_name, nullptr, nullptr},
    {"__qualname__", native_function_get_qualname, native_function_set_qualname, nullptr, nullptr},
    {"__type_params__", native_function_get_type_params, nullptr, nullptr, nullptr},
    {"__closure__", native_function_get_closure, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef native_function_members[] = {
    {"__module__", Py_T_OBJECT_EX, offsetof(NativeFunction, func_module), 0, nullptr},
    {"__doc__", Py_T_OBJECT_EX, offsetof(NativeFunction, func_doc), 0, nullptr},
    {"__globals__", Py_T_OBJECT_EX, offsetof(NativeFunction, func_globals), Py_READONLY, nullptr},
    {"__dictoffset__", Py_T_PYSSIZET, offsetof(NativeFunction, func_dict), Py_READONLY, nullptr},
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(NativeFunction, func_weakreflist), Py_READONLY, nullptr},
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(NativeFunction, vectorcall), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot native_function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(native_function_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(native_function_repr)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_traverse, reinterpret_cast<void*>(native_function_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(native_function_clear)},
    {Py_tp_descr_get, reinterpret_cast<void*>(native_function_descr_get)},
    {Py_tp_methods, native_function_methods},
    {Py_tp_getset, native_function_getset},
    {Py_tp_members, native_function_members},
    {0, nullptr},
};

PyType_Spec native_function_spec = {
    .name = "quarnel.native_function",
    .basicsize = sizeof(NativeFunction),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
             Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = native_function_slots,
};

// ---------------------------------------------------------------------------
// Construction.

const Name replace_name{"replace"};

py::object make_code(const FunctionSpec& spec, py::handle parameter_names, py::handle qualname,
                     const NativeFunction& layout, py::handle filename) {
    py::object empty = steal(reinterpret_cast<PyObject*>(
        PyCode_NewEmpty(PyUnicode_AsUTF8(filename.ptr()), spec.name, 1)));
    int flags = code_optimized | code_new_locals;
    if (layout.has_var_positional) flags |= code_var_positional;
    if (layout.has_var_keyword) flags |= code_var_keyword;
    if (spec.generator) flags |= code_generator;
    py::dict changes;
    changes["co_argcount"] = py::int_(layout.positional_count);
    changes["co_posonlyargcount"] = py::int_(0);
    changes["co_kwonlyargcount"] = py::int_(layout.keyword_only_count);
    changes["co_nlocals"] = py::int_(PyTuple_GET_SIZE(parameter_names.ptr()));
    changes["co_varnames"] = parameter_names;
    changes["co_flags"] = py::int_(flags);
    changes["co_qualname"] = qualname;
    py::object replace = getattr(empty, replace_name);
    py::tuple no_positional;
    return steal(PyObject_Call(replace.ptr(), no_positional.ptr(), changes.ptr()));
}

py::object make_annotations(const FunctionSpec& spec) {
    py::object annotations = steal(PyDict_New());
    for (const Parameter& parameter : spec.parameters) {
        if (parameter.annotation == nullptr) continue;
        check(PyDict_SetItemString(annotations.ptr(), parameter.name, py::str(parameter.annotation).ptr()));
    }
    if (spec.return_annotation != nullptr) {
        check(PyDict_SetItemString(annotations.ptr(), "return", py::str(spec.return_annotation).ptr()));
    }
    return annotations;
}

const Name file_name{"__file__"};
const Name name_name{"__name__"};

}  // namespace

py::handle Frame::defining_class() const {
    if (function_->func_class == nullptr) {
        raise(PyExc_RuntimeError, "super(): __class__ cell not found");
    }
    return function_->func_class;
}

py::object lookup_global(py::handle globals, py::handle name) {
    PyObject* value = nullptr;  // strong
    if (check(PyDict_GetItemRef(globals.ptr(), name.ptr(), &value)) == 0) {
        PyObject* builtins = PyEval_GetFrameBuiltins();  // strong
        if (builtins == nullptr) throw_current();
        int found = PyDict_GetItemRef(builtins, name.ptr(), &value);
        Py_DECREF(builtins);
        check(found);
        if (found == 0) raise(PyExc_NameError, "name '%U' is not defined", name.ptr());
    }
    return py::reinterpret_steal<py::object>(value);
}

py::object lookup_global(py::handle globals, const Name& name) { return lookup_global(globals, name.handle()); }

py::object Frame::global(const Name& name) const { return lookup_global(function_->func_globals, name); }

py::object Frame::make_generator(std::unique_ptr<GeneratorBody> body) const {
    auto* state = static_cast<RuntimeState*>(PyType_GetModuleState(Py_TYPE(function_)));
    if (state == nullptr) throw_current();
    return new_generator(*state, std::move(body), function_->func_name, function_->func_qualname,
                         function_->func_code);
}

py::object Frame::make_nested_function(const FunctionSpec& spec) const {
    auto* state = static_cast<RuntimeState*>(PyType_GetModuleState(Py_TYPE(function_)));
    if (state == nullptr) throw_current();
    py::object qualname = steal(PyUnicode_FromFormat("%U.<locals>.%s", function_->func_qualname, spec.name));
    DefinitionContext context(function_->func_globals, py::handle());
    auto [defaults, kwdefaults] = context.evaluate_defaults(spec);
    py::object function = make_function(*state, spec, function_->func_globals, qualname,
                                        function_->func_module ? function_->func_module : Py_None,
                                        defaults, kwdefaults);
    if (function_->func_class) set_defining_class(function, function_->func_class);
    return function;
}

void create_runtime_types(PyObject* module, RuntimeState& state) {
    state.function_type = PyType_FromModuleAndSpec(module, &native_function_spec, nullptr);
    if (state.function_type == nullptr) throw_current();
    state.generator_type = create_generator_type(module);
}

int traverse_runtime_state(RuntimeState& state, visitproc visit, void* arg) {
    Py_VISIT(state.function_type);
    Py_VISIT(state.generator_type);
    return 0;
}

void clear_runtime_state(RuntimeState& state) {
    Py_CLEAR(state.function_type);
    Py_CLEAR(state.generator_type);
}

py::object make_function(const RuntimeState& state, const FunctionSpec& spec, py::handle globals,
                         py::handle qualname, py::handle module_name, py::handle defaults,
                         py::handle kwdefaults) {
    if (spec.parameters.size() > max_parameters) {
        raise(PyExc_SystemError, "%s: too many parameters", spec.name);
    }
    NativeFunction layout{};
    py::object names = steal(PyTuple_New(static_cast<Py_ssize_t>(spec.parameters.size())));
    for (std::size_t i = 0; i < spec.parameters.size(); ++i) {
        const Parameter& parameter = spec.parameters[i];
        switch (parameter.kind) {
            case ParameterKind::positional: ++layout.positional_count; break;
            case ParameterKind::var_positional: layout.has_var_positional = true; break;
            case ParameterKind::keyword_only: ++layout.keyword_only_count; break;
            case ParameterKind::var_keyword: layout.has_var_keyword = true; break;
        }
        PyObject* name = PyUnicode_InternFromString(parameter.name);
        if (name == nullptr) throw_current();
        PyTuple_SET_ITEM(names.ptr(), static_cast<Py_ssize_t>(i), name);
    }
    py::object filename;
    {
        PyObject* file = nullptr;  // strong
        check(PyDict_GetItemRef(globals.ptr(), file_name.get(), &file));
        if (file == nullptr) check(PyDict_GetItemRef(globals.ptr(), name_name.get(), &file));
        filename = file ? py::reinterpret_steal<py::object>(file) : py::str("<native>");
        if (!PyUnicode_Check(filename.ptr())) filename = py::str("<native>");
    }
    py::object code = make_code(spec, names, qualname, layout, filename);
    py::object annotations = make_annotations(spec);
    py::object name = steal(PyUnicode_InternFromString(spec.name));
    py::object doc = spec.doc ? py::object(py::str(spec.doc)) : py::object(py::none());

    auto* type = reinterpret_cast<PyTypeObject*>(state.function_type);
    NativeFunction* f = PyObject_GC_New(NativeFunction, type);
    if (f == nullptr) throw_current();
    // No failures from this point on: dealloc expects every field set.
    f->vectorcall = native_function_vectorcall;
    f->spec = &spec;
    f->func_globals = Py_NewRef(globals.ptr());
    f->func_name = name.release().ptr();
    f->func_qualname = Py_NewRef(qualname.ptr());
    f->func_module = Py_NewRef(module_name.ptr());
    f->func_doc = doc.release().ptr();
    f->func_code = code.release().ptr();
    f->func_defaults = defaults ? Py_NewRef(defaults.ptr()) : nullptr;
    f->func_kwdefaults = kwdefaults ? Py_NewRef(kwdefaults.ptr()) : nullptr;
    f->func_annotations = annotations.release().ptr();
    f->func_annotate = nullptr;
    f->func_dict = nullptr;
    f->func_class = nullptr;
    f->func_weakreflist = nullptr;
    f->parameter_names = names.release().ptr();
    f->positional_count = layout.positional_count;
    f->keyword_only_count = layout.keyword_only_count;
    f->has_var_positional = layout.has_var_positional;
    f->has_var_keyword = layout.has_var_keyword;
    new (&f->type_memo) TypeMemo();
    f->only_positional = layout.keyword_only_count == 0 && !layout.has_var_positional && !layout.has_var_keyword;
    PyObject_GC_Track(f);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(f));
}

bool is_native_function(py::handle object) {
    return Py_TYPE(object.ptr())->tp_dealloc == native_function_dealloc;
}

void enable_native_construction(py::handle cls) {
    if (!PyType_Check(cls.ptr()) || !Py_IS_TYPE(cls.ptr(), &PyType_Type)) return;
    init_name.get();  // made here, so that class calls find it made
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_vectorcall = native_class_vectorcall;
}

PyObject* native_initializer(PyTypeObject* cls) {
    if (!plain_construction(cls)) return nullptr;
    PyObject* init = _PyType_Lookup(cls, init_name.get());  // borrowed
    return init != nullptr && is_native_function(init) ? init : nullptr;
}

py::object construct_instance(PyTypeObject* cls, PyObject* init, PyObject** stack, std::size_t nargs) {
    if (!plain_construction(cls)) {
        return steal(PyObject_Vectorcall(reinterpret_cast<PyObject*>(cls), stack + 1,
                                         nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    }
    py::object held = py::reinterpret_borrow<py::object>(init);
    return steal(construct(cls, init, stack + 1, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

void set_defining_class(py::handle function, py::handle cls) {
    if (!is_native_function(function)) return;
    Py_XSETREF(as_function(function.ptr())->func_class, Py_NewRef(cls.ptr()));
}

}  // namespace quarnel::runtime
