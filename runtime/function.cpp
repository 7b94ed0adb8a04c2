/*
 * Implements a Python callable type whose body is C++ code, with the attributes of an ordinary
 * function. make_function builds an instance from a FunctionDefinition. A call enters through
 * native_function_vectorcall, which puts the arguments in code order, directly or through
 * BoundArguments, and run_body then executes the implementation on a Frame. The Frame methods give
 * that body its globals, super, generators and nested functions. create_runtime_types must run
 * before make_function, because the type is kept in RuntimeState, where the Guard that global
 * lookups ask first is also found.
 */
#include "function.hpp"

#include <new>

#include "binder.hpp"
#include "code.hpp"
#include "definitions.hpp"
#include "generator.hpp"
#include "guard.hpp"

namespace quarnel::runtime {

namespace {

NativeFunction* as_function(PyObject* object) { return reinterpret_cast<NativeFunction*>(object); }

// ---------------------------------------------------------------------------
// Calls.

// How many native calls are running, in all threads together (it changes
// only with the GIL held). It is at least the nesting depth of any one
// thread, so while it is small no thread can be deep enough for its C stack
// to run short, and the interpreter's own check is needed only beyond it.
unsigned native_call_depth = 0;
// The count is raised before it is compared, so the 32nd running call still skips the
// interpreter's check and the 33rd makes it.
constexpr unsigned unchecked_depth = 32;

// Counts one native call for as long as it runs; beyond the unchecked depth
// it is a recursive call for the interpreter's stack check as well.
class CallDepth {
  public:
    // A refused call takes its count back and leaves entered_ false, so the destructor undoes
    // nothing. checked_ is remembered rather than worked out again on exit: other calls may have
    // moved the shared count across the limit by then, and Py_LeaveRecursiveCall must pair with a
    // successful enter.
    bool enter() noexcept {
        checked_ = ++native_call_depth > unchecked_depth;
        if (checked_ && Py_EnterRecursiveCall(" while calling a Python object")) {
            checked_ = false;
            --native_call_depth;
            return false;
        }
        entered_ = true;
        return true;
    }
    ~CallDepth() {
        if (!entered_) return;
        if (checked_) Py_LeaveRecursiveCall();
        --native_call_depth;
    }

  private:
    bool entered_ = false;
    bool checked_ = false;
};

// Runs the body on arguments already in code order (borrowed). Like any
// Python call it is guarded against running the C stack out (RecursionError),
// and an error leaving it gets a traceback entry naming the function.
PyObject* run_body(NativeFunction* function, PyObject* const* values) noexcept {
    // native_function_clear nulls func_globals, so a function that the garbage collector has
    // cleared but that something can still call reports an error here instead of running without
    // globals.
    if (function->func_globals == nullptr) {
        PyErr_SetString(PyExc_SystemError, "call of a cleared native function");
        return nullptr;
    }
    PyObject* result;
    {
        CallDepth depth;
        if (!depth.enter()) return nullptr;
        result = guard_object([&] {
            Frame frame(function, values);
            return function->definition->implementation(frame);
        });
    }
    // The inner block has ended, so this call no longer counts towards the depth. A call refused
    // by enter has already returned and gets no entry.
    if (result == nullptr) add_traceback_entry(function);
    return result;
}

// A call without keywords to a function of positional parameters only, with
// `nargs` between the required count and the parameter count: the missing
// ones take their defaults. The defaults tuple is held for the call, since
// the body may replace __defaults__ while it runs.
PyObject* call_with_positional_defaults(NativeFunction* function, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* defaults) noexcept {
    Py_ssize_t positional = function->positional_count;
    // The defaults belong to the last parameters. With 4 parameters and 2 defaults, first_default
    // is 2, so a call with 3 arguments takes values[3] from defaults[1]. A tuple longer than the
    // parameter list also works: 1 parameter and 3 defaults give -2, and values[0] comes from
    // defaults[2].
    Py_ssize_t first_default = positional - PyTuple_GET_SIZE(defaults);
    PyObject* values[max_parameters];  // borrowed
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    for (Py_ssize_t i = nargs; i < positional; ++i) values[i] = PyTuple_GET_ITEM(defaults, i - first_default);
    Py_INCREF(defaults);
    PyObject* result = run_body(function, values);
    Py_DECREF(defaults);
    return result;
}

}  // namespace

PyObject* native_function_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf,
                                     PyObject* kwnames) noexcept {
    NativeFunction* function = as_function(callable);
    // The top bit of nargsf can be the PY_VECTORCALL_ARGUMENTS_OFFSET flag, which has to be
    // stripped before the number is used as a count.
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    bool no_keywords = kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0;
    if (no_keywords && function->only_positional) {
        // The caller's array outlives the call, so it is the frame as it is.
        if (nargs == function->positional_count) return run_body(function, args);
        PyObject* defaults = function->func_defaults;  // read live
        // With 3 parameters and 1 default, 2 arguments pass this test, while 1 argument falls
        // through to BoundArguments, as does a call with too many.
        if (nargs < function->positional_count && defaults != nullptr &&
            nargs >= function->positional_count - PyTuple_GET_SIZE(defaults)) {
            return call_with_positional_defaults(function, args, nargs, defaults);
        }
    }
    try {
        // The binder can throw, and no C++ exception may leave this noexcept function, hence the
        // try block. bound is a local so that it lives for as long as the body runs on its values.
        BoundArguments bound(function, args, nargs, kwnames);
        return run_body(function, bound.values());
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
}

namespace {

// ---------------------------------------------------------------------------
// Type slots.

PyObject* native_function_descr_get(PyObject* self, PyObject* obj, PyObject*) noexcept {
    // Access through the class passes no instance and gives the function itself; access through an
    // instance gives a bound method that passes the instance as first argument.
    if (obj == Py_None || obj == nullptr) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

PyObject* native_function_repr(PyObject* self) noexcept {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->func_qualname, self);
}

int native_function_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    NativeFunction* f = as_function(self);
    // An instance of a heap type owns a reference to its type, so the collector must be told of
    // it. The func_class visit below matters as much: a method and its class refer to each other,
    // a cycle that only the collector can free.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->func_globals);
    Py_VISIT(f->func_builtins);
    Py_VISIT(f->func_name);
    Py_VISIT(f->func_qualname);
    Py_VISIT(f->func_module);
    Py_VISIT(f->func_doc);
    Py_VISIT(f->func_code);
    Py_VISIT(f->func_defaults);
    Py_VISIT(f->func_kwdefaults);
    Py_VISIT(f->func_annotations);
    Py_VISIT(f->func_annotate);
    Py_VISIT(f->func_dict);
    Py_VISIT(f->func_class);
    Py_VISIT(f->parameter_names);
    Py_VISIT(f->traceback_code);
    return 0;
}

// As func_clear: every field that can take part in a cycle is dropped; the
// name and qualified name become empty strings and the code stays, since
// repr and the binder read them.
int native_function_clear(PyObject* self) noexcept {
    NativeFunction* f = as_function(self);
    Py_CLEAR(f->func_globals);
    Py_CLEAR(f->func_builtins);
    Py_CLEAR(f->func_module);
    Py_CLEAR(f->func_doc);
    Py_CLEAR(f->func_defaults);
    Py_CLEAR(f->func_kwdefaults);
    Py_CLEAR(f->func_annotations);
    Py_CLEAR(f->func_annotate);
    Py_CLEAR(f->func_dict);
    Py_CLEAR(f->func_class);
    // The replacement is made before either name is dropped, so neither field is ever null, even
    // when this allocation fails. The first Py_SETREF needs a reference of its own; the second
    // takes over the one returned here.
    PyObject* empty = PyUnicode_FromString("");
    if (empty == nullptr) return -1;
    Py_SETREF(f->func_name, Py_NewRef(empty));
    Py_SETREF(f->func_qualname, empty);
    return 0;
}

void native_function_dealloc(PyObject* self) noexcept {
    NativeFunction* f = as_function(self);
    PyTypeObject* type = Py_TYPE(self);
    // Untracking comes first so that the collector cannot traverse a half-destroyed object. Weak
    // references are cleared while the fields are still filled, since their callbacks can run
    // Python code. The type is read beforehand and released last, because self is gone after
    // PyObject_GC_Del.
    PyObject_GC_UnTrack(self);
    if (f->func_weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    native_function_clear(self);
    PyErr_Clear();
    // These are the references that native_function_clear keeps or replaces, so they are released
    // separately here.
    Py_CLEAR(f->func_name);
    Py_CLEAR(f->func_qualname);
    Py_CLEAR(f->func_code);
    Py_CLEAR(f->parameter_names);
    Py_CLEAR(f->traceback_code);
    PyObject_GC_Del(self);
    Py_DECREF(type);
}

// Functions pickle by reference, as Python functions do.
PyObject* native_function_reduce(PyObject* self, PyObject*) noexcept {
    // A string returned from __reduce__ tells pickle to store a global of that name, so loading
    // looks the qualified name up in the function's module instead of rebuilding the function.
    return Py_NewRef(as_function(self)->func_qualname);
}

// __module__ is an attribute of each function; the type's own __module__
// stays the string that names where the type lives.
bool is_module_name(PyObject* name) {
    // Comparing pointers is the quick test for the shared name object; an equal string in another
    // object is caught by comparing the text, which needs a str and so follows the type check.
    return name == names::module.get() ||
           (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "__module__") == 0);
}

PyObject* native_function_getattro(PyObject* self, PyObject* name) noexcept {
    try {
        if (is_module_name(name)) {
            PyObject* value = as_function(self)->func_module;
            return Py_NewRef(value ? value : Py_None);
        }
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
    return PyObject_GenericGetAttr(self, name);
}

int native_function_setattro(PyObject* self, PyObject* name, PyObject* value) noexcept {
    try {
        if (is_module_name(name)) {
            // Deletion arrives as a null value and leaves the field null, which
            // native_function_getattro reads back as None.
            Py_XSETREF(as_function(self)->func_module, Py_XNewRef(value));
            return 0;
        }
    } catch (...) {
        set_python_error_from_current_exception();
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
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
    // None and deletion (a null value) are both stored as null, which the call path takes to mean
    // that there are no defaults.
    if (value == Py_None) value = nullptr;
    if (value != nullptr && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Py_XSETREF(as_function(self)->func_defaults, Py_XNewRef(value));
    ++Guard::changes;  // a fast path may rely on the defaults it had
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
    ++Guard::changes;  // a fast path may rely on the defaults it had
    return 0;
}

// The annotations, as 3.14 functions give them: the stored dict; else what
// __annotate__(1) returns (stored from then on); else a new empty dict.
PyObject* native_function_get_annotations(PyObject* self, void*) noexcept {
    NativeFunction* f = as_function(self);
    if (f->func_annotations == nullptr) {
        if (f->func_annotate != nullptr && PyCallable_Check(f->func_annotate)) {
            PyObject* one = PyLong_FromLong(1);  // the VALUE format
            if (one == nullptr) return nullptr;
            PyObject* annotations = PyObject_CallOneArg(f->func_annotate, one);
            Py_DECREF(one);
            if (annotations == nullptr) return nullptr;
            // Only a dict is stored, so after a wrong result the field stays empty and the next
            // read calls __annotate__ again.
            if (!PyDict_Check(annotations)) {
                PyErr_Format(PyExc_TypeError, "__annotate__ returned non-dict of type '%.100s'",
                             Py_TYPE(annotations)->tp_name);
                Py_DECREF(annotations);
                return nullptr;
            }
            // The old value is released rather than assumed null, because __annotate__ can run
            // Python code that sets __annotations__ during the call.
            Py_XSETREF(f->func_annotations, annotations);
        } else {
            f->func_annotations = PyDict_New();
            if (f->func_annotations == nullptr) return nullptr;
        }
    }
    return Py_NewRef(f->func_annotations);
}

int native_function_set_annotations(PyObject* self, PyObject* value, void*) noexcept {
    if (value == Py_None) value = nullptr;
    if (value != nullptr && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    NativeFunction* f = as_function(self);
    Py_XSETREF(f->func_annotations, Py_XNewRef(value));
    // Setting or deleting the annotations also drops __annotate__. Otherwise a read after deletion
    // would compute the old annotations again; with None here it gives a new empty dict.
    Py_XSETREF(f->func_annotate, Py_NewRef(Py_None));
    return 0;
}

PyObject* native_function_get_annotate(PyObject* self, void*) noexcept {
    PyObject* value = as_function(self)->func_annotate;
    return Py_NewRef(value ? value : Py_None);
}

int native_function_set_annotate(PyObject* self, PyObject* value, void*) noexcept {
    NativeFunction* f = as_function(self);
    if (value == nullptr) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ cannot be deleted");
        return -1;
    }
    // None leaves a dict that was already computed in place, whereas a new callable clears it
    // below, so that the next read of __annotations__ calls the new one.
    if (value == Py_None) {
        Py_XSETREF(f->func_annotate, Py_NewRef(value));
        return 0;
    }
    if (!PyCallable_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotate__ must be callable or None");
        return -1;
    }
    Py_XSETREF(f->func_annotate, Py_NewRef(value));
    Py_CLEAR(f->func_annotations);
    return 0;
}

PyObject* native_function_get_name(PyObject* self, void*) noexcept {
    return Py_NewRef(as_function(self)->func_name);
}

int native_function_set_name(PyObject* self, PyObject* value, void*) noexcept {
    // A null value means deletion. It is refused because the field must always hold a str: the
    // getter and make_generator use it without a null test.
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
    // The same rule as for __name__ holds here: repr and make_nested_function format this field
    // with %U, which needs a str.
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
        return -1;
    }
    Py_SETREF(as_function(self)->func_qualname, Py_NewRef(value));
    return 0;
}

// __doc__ reads None once deleted, as a function's does.
PyObject* native_function_get_doc(PyObject* self, void*) noexcept {
    PyObject* value = as_function(self)->func_doc;
    return Py_NewRef(value ? value : Py_None);
}

int native_function_set_doc(PyObject* self, PyObject* value, void*) noexcept {
    Py_XSETREF(as_function(self)->func_doc, Py_XNewRef(value));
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
    {"__doc__", native_function_get_doc, native_function_set_doc, nullptr, nullptr},
    {"__type_params__", native_function_get_type_params, nullptr, nullptr, nullptr},
    {"__closure__", native_function_get_closure, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Py_T_OBJECT_EX raises AttributeError when the field is null, as it is after
// native_function_clear. The three offset entries are instructions to the type creation call,
// which takes from them where the instance dict, the weak reference list and the vectorcall
// pointer lie. Without them those features would not work on instances.
PyMemberDef native_function_members[] = {
    {"__globals__", Py_T_OBJECT_EX, offsetof(NativeFunction, func_globals), Py_READONLY, nullptr},
    {"__builtins__", Py_T_OBJECT_EX, offsetof(NativeFunction, func_builtins), Py_READONLY, nullptr},
    {"__dictoffset__", Py_T_PYSSIZET, offsetof(NativeFunction, func_dict), Py_READONLY, nullptr},
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(NativeFunction, func_weakreflist), Py_READONLY, nullptr},
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(NativeFunction, vectorcall), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// PyVectorcall_Call unpacks an argument tuple and keyword dict into a vectorcall, so both calling
// conventions end in native_function_vectorcall.
PyType_Slot native_function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(native_function_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(native_function_repr)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_getattro, reinterpret_cast<void*>(native_function_getattro)},
    {Py_tp_setattro, reinterpret_cast<void*>(native_function_setattro)},
    {Py_tp_traverse, reinterpret_cast<void*>(native_function_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(native_function_clear)},
    {Py_tp_descr_get, reinterpret_cast<void*>(native_function_descr_get)},
    {Py_tp_methods, native_function_methods},
    {Py_tp_getset, native_function_getset},
    {Py_tp_members, native_function_members},
    {0, nullptr},
};

// Py_TPFLAGS_METHOD_DESCRIPTOR promises that obj.f(x) means the same as f(obj, x), which lets the
// interpreter skip the bound method; native_function_descr_get has to keep that true. Since Python
// code cannot instantiate the type, instances come from make_function, which fills every field
// that the slots rely on.
PyType_Spec native_function_spec = {
    .name = "quarnel.native_function",
    .basicsize = sizeof(NativeFunction),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
             Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = native_function_slots,
};

RuntimeState& state_of(const NativeFunction* function) {
    // PyType_GetModuleState looks at the given type alone, not at its bases. That is enough
    // because the type lacks Py_TPFLAGS_BASETYPE and cannot be subclassed, so Py_TYPE is the very
    // type that was created with the module.
    auto* state = static_cast<RuntimeState*>(PyType_GetModuleState(Py_TYPE(function)));
    if (state == nullptr) throw_current();
    return *state;
}

// The filename that a function's code object names: the module's __file__,
// else its __name__.
Object code_filename(Handle globals) {
    PyObject* file = nullptr;  // strong
    check(PyDict_GetItemRef(globals.ptr(), names::file.get(), &file));
    if (file == nullptr) check(PyDict_GetItemRef(globals.ptr(), names::name.get(), &file));
    Object filename = file ? adopt(file) : string("<native>");
    // Python code can store any object under these names, but a code object needs a str. A
    // __file__ of None therefore gives "<native>" directly, without trying __name__.
    if (!PyUnicode_Check(filename.ptr())) filename = string("<native>");
    return filename;
}

}  // namespace

Handle Frame::defining_class() const {
    // func_class plays the part of the __class__ cell. It is null until set_defining_class fills
    // it, so a function made outside a class ends here.
    if (function_->func_class == nullptr) raise(PyExc_RuntimeError, "super(): __class__ cell not found");
    return function_->func_class;
}

Object Frame::super(Handle self) const {
    // Python's super() without arguments searches the running Python frame for the class and self;
    // a native body has no such frame, so both are passed explicitly.
    return call(reinterpret_cast<PyObject*>(&PySuper_Type), defining_class(), self);
}

Object builtins_of(Handle globals) {
    PyObject* builtins = nullptr;  // strong
    check(PyDict_GetItemRef(globals.ptr(), names::builtins.get(), &builtins));
    if (builtins != nullptr) {
        Object held = adopt(builtins);
        // __builtins__ may be the module or its dict, and callers get the dict in both cases. The
        // returned Object takes its own reference before held releases the module.
        if (PyModule_Check(builtins)) return borrow(PyModule_GetDict(builtins));
        return held;
    }
    // Globals without a __builtins__ entry use the builtins of the code that is running now.
    return borrow(PyEval_GetBuiltins());
}

Object lookup_global(Handle globals, Handle builtins, Handle name) {
    PyObject* value = nullptr;  // strong
    // A result of 0 means that the key is missing, which is different from a failed lookup, so
    // builtins are searched only when the globals really lack the name.
    if (check(PyDict_GetItemRef(globals.ptr(), name.ptr(), &value)) == 0) {
        if (PyDict_Check(builtins.ptr())) {
            check(PyDict_GetItemRef(builtins.ptr(), name.ptr(), &value));
        } else {
            value = PyObject_GetItem(builtins.ptr(), name.ptr());
            if (value == nullptr) {
                // A mapping that is not a dict reports a missing key with KeyError, which is
                // cleared here and becomes the NameError below. Other exceptions pass through
                // unchanged.
                if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_current();
                PyErr_Clear();
            }
        }
        if (value == nullptr) raise(PyExc_NameError, "name '%U' is not defined", name.ptr());
    }
    return adopt(value);
}

Object lookup_global(Handle globals, Handle name) {
    return lookup_global(globals, builtins_of(globals), name);
}

Object lookup_global(Handle globals, const Name& name) { return lookup_global(globals, name.handle()); }

Object Frame::global(const Name& name) const {
    Guard* guard = state_of(function_).guard;
    // Having no guard, or getting null from it, is not an error: the full lookup below then
    // decides and raises NameError if need be. The guard's answer is a borrowed pointer, so a
    // reference is taken before it is returned.
    if (guard != nullptr) {
        if (PyObject* value = guard->global(function_->func_globals, function_->func_builtins, name))
            return borrow(value);
    }
    return lookup_global(function_->func_globals, function_->func_builtins, name.handle());
}

Object Frame::find_global(const Name& name) const {
    Guard* guard = state_of(function_).guard;
    if (guard != nullptr) {
        if (PyObject* value = guard->global(function_->func_globals, function_->func_builtins, name))
            return borrow(value);
    }
    PyObject* value = nullptr;  // strong
    // Unlike global, a name that is not found gives a null Object instead of NameError, so the
    // caller has to test the result.
    if (check(PyDict_GetItemRef(function_->func_globals, name.get(), &value)) == 0 &&
        PyDict_Check(function_->func_builtins)) {
        check(PyDict_GetItemRef(function_->func_builtins, name.get(), &value));
    }
    return adopt(value);
}

// Call this only when the state has a guard; global and find_global also manage without one.
Guard& Frame::guard() const { return *state_of(function_).guard; }

Object Frame::make_generator(std::unique_ptr<GeneratorBody> body) const {
    // The names are read at the time of the call, so a function renamed through __name__ gives the
    // new name to generators it makes later.
    return new_generator(state_of(function_), std::move(body), function_->func_name, function_->func_qualname,
                         function_->func_code, function_->func_globals);
}

Object Frame::make_nested_function(const FunctionDefinition& definition) const {
    // Inside a function with the qualified name Vector.scale, a definition named step becomes
    // Vector.scale.<locals>.step.
    Object qualname =
        steal(PyUnicode_FromFormat("%U.<locals>.%s", function_->func_qualname, definition.name));
    // The null namespace marks this as outside a class body. The defaults are evaluated each time
    // the enclosing body gets here, as a def statement would, so a mutable default is not shared
    // between the functions made.
    DefinitionContext context(function_->func_globals, Handle());
    auto [defaults, kwdefaults] = context.evaluate_defaults(definition);
    Object function =
        make_function(state_of(function_), definition, function_->func_globals, qualname,
                      function_->func_module ? function_->func_module : Py_None, defaults, kwdefaults);
    // Passing the class on lets the nested body use super, just as nested Python functions share
    // the __class__ cell of the method around them.
    if (function_->func_class) set_defining_class(function, function_->func_class);
    return function;
}

void create_runtime_types(PyObject* module, RuntimeState& state) {
    // The type is stored in the state at once, so if making the generator type fails,
    // clear_runtime_state can still release this one.
    state.function_type = PyType_FromModuleAndSpec(module, &native_function_spec, nullptr);
    if (state.function_type == nullptr) throw_current();
    state.generator_type = create_generator_type(module);
}

int traverse_runtime_state(RuntimeState& state, visitproc visit, void* arg) {
    Py_VISIT(state.function_type);
    Py_VISIT(state.generator_type);
    // A nonzero result from a visitor must stop the traversal and reach the caller. Py_VISIT
    // returns it by itself, so the guard's result is returned here too.
    return state.guard ? state.guard->traverse(visit, arg) : 0;
}

void clear_runtime_state(RuntimeState& state) {
    if (state.guard) state.guard->clear();
    Py_CLEAR(state.function_type);
    Py_CLEAR(state.generator_type);
}

void free_runtime_state(RuntimeState& state) {
    clear_runtime_state(state);
    delete state.guard;
    // With the pointer nulled, a second call, or a later clear, finds nothing left to release.
    state.guard = nullptr;
}

Object make_function(const RuntimeState& state, const FunctionDefinition& definition, Handle globals,
                     Handle qualname, Handle module_name, Handle defaults, Handle kwdefaults) {
    // Calls copy arguments into arrays of max_parameters entries, as call_with_positional_defaults
    // does, so this limit keeps those copies within bounds.
    if (definition.parameters.size() > max_parameters)
        raise(PyExc_SystemError, "%s: too many parameters", definition.name);
    // A zeroed scratch record, not a Python object: it collects the counts and flags that
    // make_code is given before the real function exists.
    NativeFunction layout{};
    Object names = steal(PyTuple_New(static_cast<Py_ssize_t>(definition.parameters.size())));
    for (std::size_t i = 0; i < definition.parameters.size(); ++i) {
        const Parameter& parameter = definition.parameters[i];
        switch (parameter.kind) {
            case ParameterKind::positional:
                ++layout.positional_count;
                break;
            case ParameterKind::var_positional:
                layout.has_var_positional = true;
                break;
            case ParameterKind::keyword_only:
                ++layout.keyword_only_count;
                break;
            case ParameterKind::var_keyword:
                layout.has_var_keyword = true;
                break;
        }
        PyObject* name = PyUnicode_InternFromString(parameter.name);
        if (name == nullptr) throw_current();
        // The tuple takes over the reference. If a later name fails, names releases the part
        // already filled, as the remaining slots are still null.
        PyTuple_SET_ITEM(names.ptr(), static_cast<Py_ssize_t>(i), name);
    }
    // Each part is held by an Object until it is released into the function below, so a throw in
    // any of these steps frees the parts already made.
    Object code = make_code(definition, names, qualname, layout, code_filename(globals));
    Object annotations = make_annotations(definition);
    Object builtins = builtins_of(globals);
    Object name = steal(PyUnicode_InternFromString(definition.name));
    Object doc = definition.doc ? Object(string(definition.doc)) : Object(none());

    auto* type = reinterpret_cast<PyTypeObject*>(state.function_type);
    NativeFunction* f = PyObject_GC_New(NativeFunction, type);
    if (f == nullptr) throw_current();
    // No failures from this point on: dealloc expects every field set.
    f->vectorcall = native_function_vectorcall;
    // Only the address is kept, so the definition must live as long as the function does.
    f->definition = &definition;
    f->func_globals = Py_NewRef(globals.ptr());
    f->func_builtins = builtins.release();
    f->func_name = name.release();
    f->func_qualname = Py_NewRef(qualname.ptr());
    f->func_module = Py_NewRef(module_name.ptr());
    f->func_doc = doc.release();
    f->func_code = code.release();
    f->func_defaults = defaults ? Py_NewRef(defaults.ptr()) : nullptr;
    f->func_kwdefaults = kwdefaults ? Py_NewRef(kwdefaults.ptr()) : nullptr;
    f->func_annotations = annotations.release();
    f->func_annotate = Py_NewRef(Py_None);
    // PyObject_GC_New leaves the fields uninitialized, so the empty ones need an explicit null as
    // well; traverse and dealloc would otherwise follow garbage pointers.
    f->func_dict = nullptr;
    f->func_class = nullptr;
    f->func_weakreflist = nullptr;
    f->parameter_names = names.release();
    f->traceback_code = nullptr;
    f->positional_count = layout.positional_count;
    f->keyword_only_count = layout.keyword_only_count;
    f->has_var_positional = layout.has_var_positional;
    f->has_var_keyword = layout.has_var_keyword;
    // No constructor has run on this raw memory, so the member is constructed in place.
    new (&f->type_memo) TypeMemo();
    // For parameters (a, b, *args, c, **kw) the counts are 2 positional and 1 keyword-only with
    // both flags set, so this is false and calls go through BoundArguments. For (a, b) it is true.
    f->only_positional =
        layout.keyword_only_count == 0 && !layout.has_var_positional && !layout.has_var_keyword;
    // Tracking comes last because the collector may traverse the object from here on.
    PyObject_GC_Track(f);
    return adopt(reinterpret_cast<PyObject*>(f));
}

bool is_native_function(Handle object) {
    // Comparing the dealloc slot instead of the type needs no RuntimeState, and it recognizes
    // functions whose type belongs to another module's state.
    return Py_TYPE(object.ptr())->tp_dealloc == native_function_dealloc;
}

void set_defining_class(Handle function, Handle cls) {
    // Other objects, such as a property, have no func_class field and are left alone without an
    // error.
    if (!is_native_function(function)) return;
    Py_XSETREF(as_function(function.ptr())->func_class, Py_NewRef(cls.ptr()));
}

}  // namespace quarnel::runtime
