// Small operations that the proxy and the connection share.
#include "wirelink.hpp"

namespace quarnel::wirelink {

namespace {

const Name underscore{"_"};
const rt::Constant empty_text{[] { return rt::steal(PyUnicode_FromStringAndSize("", 0)); }};

}  // namespace

py::object join_text(std::initializer_list<py::handle> pieces) {
    py::object parts = rt::steal(PyTuple_New(static_cast<Py_ssize_t>(pieces.size())));
    Py_ssize_t i = 0;
    for (py::handle piece : pieces) {
        // format(s, "") of an exact str is s itself
        PyObject* text = PyUnicode_CheckExact(piece.ptr()) ? Py_NewRef(piece.ptr())
                                                             : PyObject_Format(piece.ptr(), empty_text.get());
        if (text == nullptr) rt::throw_current();
        PyTuple_SET_ITEM(parts.ptr(), i++, text);
    }
    return rt::steal(PyUnicode_Join(empty_text.get(), parts.ptr()));
}

bool is_private_name(py::handle name) {
    if (PyUnicode_CheckExact(name.ptr())) {
        return PyUnicode_GET_LENGTH(name.ptr()) > 0 && PyUnicode_READ_CHAR(name.ptr(), 0) == '_';
    }
    return rt::is_true(rt::call_method(name, names::startswith, underscore.handle()));
}

void raise_error(py::object error) {
    if (!PyExceptionInstance_Check(error.ptr())) {
        rt::raise(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    rt::reraise(std::move(error));
}

py::object call_super(const Frame& frame, py::handle self, const Name& name,
                      std::initializer_list<py::handle> arguments) {
    PyObject* super_type = reinterpret_cast<PyObject*>(&PySuper_Type);
    py::object bound = rt::call(super_type, frame.defining_class(), self);
    py::object method = rt::getattr(bound, name);
    PyObject* stack[8] = {nullptr};
    std::size_t n = 0;
    for (py::handle argument : arguments) stack[1 + n++] = argument.ptr();
    return rt::steal(PyObject_Vectorcall(method.ptr(), stack + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

}  // namespace quarnel::wirelink
