// Small operations that the proxy and the connection share.
#include "wirelink.hpp"

namespace quarnel::wirelink {

namespace {

const Name underscore{"_"};
const rt::Constant empty_text{[] { return rt::steal(PyUnicode_FromStringAndSize("", 0)); }};

}  // namespace

Object join_text(std::initializer_list<Handle> pieces) {
    Object parts = rt::steal(PyTuple_New(static_cast<Py_ssize_t>(pieces.size())));
    Py_ssize_t i = 0;
    for (Handle piece : pieces) {
        // format(s, "") of an exact str is s itself
        PyObject* text = PyUnicode_CheckExact(piece.ptr()) ? Py_NewRef(piece.ptr())
                                                           : PyObject_Format(piece.ptr(), empty_text.get());
        if (text == nullptr) rt::throw_current();
        PyTuple_SET_ITEM(parts.ptr(), i++, text);
    }
    return rt::steal(PyUnicode_Join(empty_text.get(), parts.ptr()));
}

bool is_private_name(Handle name) {
    if (PyUnicode_CheckExact(name.ptr())) {
        return PyUnicode_GET_LENGTH(name.ptr()) > 0 && PyUnicode_READ_CHAR(name.ptr(), 0) == '_';
    }
    return rt::is_true(rt::call_method(name, names::startswith, underscore.handle()));
}

void raise_error(Object error) {
    if (!PyExceptionInstance_Check(error.ptr())) {
        rt::raise(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    rt::reraise(std::move(error));
}

namespace {

constexpr std::size_t max_super_arguments = 4;

// super().<name>(...) resolved here: the lookup is super's own (the classes
// after the defining one in the MRO of type(self), each one's namespace), and
// a Python or native function found is called with self first, which is
// what calling the method that super() binds does. Nothing it relies on
// beyond what it looks up at each call.
const rt::FastPath super_in_place{
    "super() calls resolved in place",
    {"_Wirelink.__init__", "_HandleConnection.__init__", "_HandleConnection.close", "_HandleConnection.open",
     "_HandleConnection.__getattr__"},
    {}};

// The attribute `name` of the first class after `start` in the MRO of
// type(self) that defines it, as super() finds it (strong), or null when
// `start` is not in that MRO or no class defines it.
PyObject* find_after(PyTypeObject* type, PyObject* start, const Name& name) {
    // Held: a lookup can run code (a str subclass key's __eq__) that assigns
    // __bases__ and so replaces the MRO being walked.
    Object mro = rt::borrow(type->tp_mro);
    if (!mro || !PyTuple_CheckExact(mro.ptr())) return nullptr;
    Py_ssize_t count = PyTuple_GET_SIZE(mro.ptr()), i = 0;
    while (i < count && PyTuple_GET_ITEM(mro.ptr(), i) != start) ++i;
    for (++i; i < count; ++i) {
        PyObject* base = PyTuple_GET_ITEM(mro.ptr(), i);  // borrowed; owner is the held MRO
        if (!PyType_Check(base)) return nullptr;
        Object dict = rt::steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(base)));
        PyObject* found = nullptr;  // strong
        if (PyDict_GetItemRef(dict.ptr(), name.get(), &found) < 0) rt::throw_current();
        if (found != nullptr) return found;
    }
    return nullptr;
}

}  // namespace

Object call_super(const Frame& frame, rt::Guard& guard, Handle self, const Name& name,
                  std::initializer_list<Handle> arguments) {
    if (arguments.size() > max_super_arguments)
        rt::raise(PyExc_SystemError, "too many arguments for super()");
    PyObject* stack[max_super_arguments + 2] = {nullptr};
    std::size_t n = 0;
    stack[1] = self.ptr();
    for (Handle argument : arguments) stack[2 + n++] = argument.ptr();
    Handle start = frame.defining_class();
    if (guard.may_run(super_in_place)) {
        PyObject* found = find_after(Py_TYPE(self.ptr()), start.ptr(), name);
        if (found != nullptr) {
            Object held = rt::adopt(found);
            if (PyFunction_Check(found) || rt::is_native_function(held)) {
                return rt::steal(
                    PyObject_Vectorcall(found, stack + 1, (n + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
            }
        }
    }
    PyObject* super_type = reinterpret_cast<PyObject*>(&PySuper_Type);
    Object bound = rt::call(super_type, start, self);
    Object method = rt::getattr(bound, name);
    return rt::steal(
        PyObject_Vectorcall(method.ptr(), stack + 2, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

namespace {

bool has_fixed_class(PyTypeObject* type) {
    return type == &PyLong_Type || type == &PyFloat_Type || type == &PyUnicode_Type || type == &PyBool_Type ||
           type == Py_TYPE(Py_None) || type == &PyList_Type || type == &PyTuple_Type ||
           type == &PyDict_Type || type == &PyBytes_Type;
}

}  // namespace

bool is_instance_of(Handle value, Handle cls) {
    PyTypeObject* type = Py_TYPE(value.ptr());
    if (reinterpret_cast<PyObject*>(type) == cls.ptr()) return true;
    if (Py_IS_TYPE(cls.ptr(), &PyType_Type) && has_fixed_class(type)) {
        return PyType_IsSubtype(type, reinterpret_cast<PyTypeObject*>(cls.ptr())) != 0;
    }
    return rt::is_instance(value, cls);
}

Object own_method(Handle self, const Name& name, rt::Implementation body) {
    PyObject* found = nullptr;  // strong
    if (PyObject_GetOptionalAttr(self.ptr(), name.get(), &found) < 0) rt::throw_current();
    Object held = rt::adopt(found);
    if (found == nullptr) return {};
    rt::NativeFunction* function = own_bound_function(held, self, body);
    return function ? rt::borrow(reinterpret_cast<PyObject*>(function)) : Object();
}

namespace {

// A private field stored as object.__setattr__ stores it, while the class's
// __setattr__ is this module's own, which does exactly that for private names.
const rt::FastPath private_field_in_place{
    "private fields stored in place", {"_Wirelink.__init__", "_HandleConnection.__init__"}, {}};

}  // namespace

void set_private_field(rt::Guard& guard, Handle self, const Name& name, Handle value,
                       rt::Implementation setattr_body) {
    if (guard.may_run(private_field_in_place)) {
        PyObject* setter = _PyType_LookupRef(Py_TYPE(self.ptr()), names::setattr_.get());  // strong or null
        Object held = rt::adopt(setter);
        if (setter == nullptr && PyErr_Occurred()) rt::throw_current();
        if (as_own_function(setter, setattr_body) != nullptr) {
            rt::check(PyObject_GenericSetAttr(self.ptr(), name.get(), value.ptr()));
            return;
        }
    }
    rt::setattr(self, name, value);
}

}  // namespace quarnel::wirelink
