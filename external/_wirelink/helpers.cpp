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

// The attribute `name` of the first class after `start` in the MRO of
// type(self) that defines it, as super() finds it (strong), or null when
// `start` is not in that MRO or no class defines it.
PyObject* find_after(PyTypeObject* type, PyObject* start, const Name& name) {
    PyObject* mro = type->tp_mro;  // borrowed; owner is the type
    if (mro == nullptr || !PyTuple_CheckExact(mro)) return nullptr;
    Py_ssize_t count = PyTuple_GET_SIZE(mro), i = 0;
    while (i < count && PyTuple_GET_ITEM(mro, i) != start) ++i;
    for (++i; i < count; ++i) {
        PyObject* base = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(base)) return nullptr;
        Object dict = rt::steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(base)));
        PyObject* found = nullptr;  // strong
        if (PyDict_GetItemRef(dict.ptr(), name.get(), &found) < 0) rt::throw_current();
        if (found != nullptr) return found;
    }
    return nullptr;
}

}  // namespace

// super() of a plain instance resolves through the MRO after the defining
// class and binds what it finds to self; a Python or native function bound
// to self and called is the function called with self first, so that call
// is made directly. Everything else goes through a real super object.
Object call_super(const Frame& frame, Handle self, const Name& name,
                  std::initializer_list<Handle> arguments) {
    if (arguments.size() > max_super_arguments)
        rt::raise(PyExc_SystemError, "too many arguments for super()");
    PyObject* stack[max_super_arguments + 2] = {nullptr};
    std::size_t n = 0;
    stack[1] = self.ptr();
    for (Handle argument : arguments) stack[2 + n++] = argument.ptr();
    PyTypeObject* type = Py_TYPE(self.ptr());
    Handle start = frame.defining_class();
    PyObject* found = find_after(type, start.ptr(), name);
    if (found != nullptr) {
        Object held = rt::adopt(found);
        if (PyFunction_Check(found) || rt::is_native_function(held)) {
            return rt::steal(
                PyObject_Vectorcall(found, stack + 1, (n + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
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

rt::NativeFunction* as_own_function(PyObject* function, rt::Implementation body) {
    if (function == nullptr || !rt::is_native_function(function)) return nullptr;
    auto* native = reinterpret_cast<rt::NativeFunction*>(function);
    return native->definition->implementation == body ? native : nullptr;
}

Object own_method(Handle self, const Name& name, rt::Implementation body) {
    PyObject* found = nullptr;  // strong
    if (PyObject_GetOptionalAttr(self.ptr(), name.get(), &found) < 0) rt::throw_current();
    Object held = rt::adopt(found);
    if (found == nullptr || !PyMethod_Check(found) || PyMethod_GET_SELF(found) != self.ptr()) return {};
    PyObject* function = PyMethod_GET_FUNCTION(found);
    if (as_own_function(function, body) == nullptr) return {};
    return rt::borrow(function);
}

void set_private_field(Handle self, const Name& name, Handle value, rt::Implementation setattr_body) {
    PyObject* setter = _PyType_LookupRef(Py_TYPE(self.ptr()), names::setattr_.get());  // strong or null
    Object held = rt::adopt(setter);
    if (setter == nullptr && PyErr_Occurred()) rt::throw_current();
    if (as_own_function(setter, setattr_body) != nullptr) {
        rt::check(PyObject_GenericSetAttr(self.ptr(), name.get(), value.ptr()));
        return;
    }
    rt::setattr(self, name, value);
}

}  // namespace quarnel::wirelink
