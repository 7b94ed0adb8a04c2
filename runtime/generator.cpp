#include "generator.hpp"

namespace quarnel::runtime {

namespace {

struct NativeGenerator {
    PyObject_HEAD
    GeneratorBody* body;        // owned; null once finished
    PyObject* name;             // strong
    PyObject* qualname;         // strong
    PyObject* code;             // strong
    PyObject* weakreflist;      // weak references
    bool started;
    bool running;
};

NativeGenerator* as_generator(PyObject* object) { return reinterpret_cast<NativeGenerator*>(object); }

void finish(NativeGenerator* generator) {
    delete generator->body;
    generator->body = nullptr;
}

// One step: the next value (new reference), or null with StopIteration left
// unset when exhausted (tp_iternext convention), or null with an error set.
PyObject* advance(NativeGenerator* generator) noexcept {
    if (generator->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    if (generator->body == nullptr) return nullptr;
    generator->started = true;
    generator->running = true;
    PyObject* value = guard_object([&] {
        py::object next = generator->body->resume();
        if (!next) return py::object(py::reinterpret_steal<py::object>(nullptr));
        return next;
    });
    generator->running = false;
    if (value == nullptr) finish(generator);
    return value;
}

PyObject* native_generator_iternext(PyObject* self) noexcept { return advance(as_generator(self)); }

PyObject* native_generator_send(PyObject* self, PyObject* value) noexcept {
    NativeGenerator* generator = as_generator(self);
    if (!generator->started && value != Py_None && generator->body != nullptr) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    PyObject* result = advance(generator);
    if (result == nullptr && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return result;
}

// The bodies have no handlers of their own: a thrown exception ends the
// generator and propagates to the caller.
PyObject* native_generator_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs < 1 || nargs > 3) {
        PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", nargs);
        return nullptr;
    }
    NativeGenerator* generator = as_generator(self);
    if (generator->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    PyObject* type = args[0];
    PyObject* value = nargs > 1 ? args[1] : Py_None;
    PyObject* exception = nullptr;  // strong
    if (PyExceptionInstance_Check(type)) {
        if (value != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        exception = Py_NewRef(type);
    } else if (PyExceptionClass_Check(type)) {
        if (PyExceptionInstance_Check(value)) {
            exception = Py_NewRef(value);
        } else {
            exception = value == Py_None ? PyObject_CallNoArgs(type)
                        : PyTuple_Check(value) ? PyObject_Call(type, value, nullptr)
                                               : PyObject_CallOneArg(type, value);
            if (exception == nullptr) return nullptr;
        }
    } else {
        PyErr_Format(PyExc_TypeError,
                     "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    if (nargs > 2 && args[2] != Py_None) {
        if (PyException_SetTraceback(exception, args[2]) < 0) {
            Py_DECREF(exception);
            return nullptr;
        }
    }
    finish(generator);
    PyErr_SetRaisedException(exception);
    return nullptr;
}

PyObject* native_generator_close(PyObject* self, PyObject*) noexcept {
    NativeGenerator* generator = as_generator(self);
    if (generator->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    finish(generator);
    Py_RETURN_NONE;
}

PyObject* native_generator_repr(PyObject* self) noexcept {
    return PyUnicode_FromFormat("<generator object %U at %p>", as_generator(self)->qualname, self);
}

int native_generator_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    NativeGenerator* generator = as_generator(self);
    Py_VISIT(Py_TYPE(self));
    if (generator->body != nullptr) {
        if (int status = generator->body->traverse(visit, arg)) return status;
    }
    return 0;
}

int native_generator_clear(PyObject* self) noexcept {
    NativeGenerator* generator = as_generator(self);
    if (!generator->running) finish(generator);
    return 0;
}

void native_generator_dealloc(PyObject* self) noexcept {
    NativeGenerator* generator = as_generator(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (generator->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    finish(generator);
    Py_CLEAR(generator->name);
    Py_CLEAR(generator->qualname);
    Py_CLEAR(generator->code);
    PyObject_GC_Del(self);
    Py_DECREF(type);
}

PyObject* native_generator_get_name(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->name);
}

int native_generator_set_name(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__name__ must be set to a string object");
        return -1;
    }
    Py_SETREF(as_generator(self)->name, Py_NewRef(value));
    return 0;
}

PyObject* native_generator_get_qualname(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->qualname);
}

int native_generator_set_qualname(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
        return -1;
    }
    Py_SETREF(as_generator(self)->qualname, Py_NewRef(value));
    return 0;
}

PyObject* native_generator_get_running(PyObject* self, void*) noexcept {
    return PyBool_FromLong(as_generator(self)->running);
}

PyObject* native_generator_get_suspended(PyObject* self, void*) noexcept {
    NativeGenerator* generator = as_generator(self);
    return PyBool_FromLong(generator->started && !generator->running && generator->body != nullptr);
}

PyObject* native_generator_get_code(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->code);
}

PyObject* native_generator_get_none(PyObject*, void*) noexcept { Py_RETURN_NONE; }

PyMethodDef native_generator_methods[] = {
    {"send", native_generator_send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(native_generator_throw)),
     METH_FASTCALL, nullptr},
    {"close", native_generator_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef native_generator_getset[] = {
    {"__name__", native_generator_get_name, native_generator_set_name, nullptr, nullptr},
    {"__qualname__", native_generator_get_qualname, native_generator_set_qualname, nullptr, nullptr},
    {"gi_running", native_generator_get_running, nullptr, nullptr, nullptr},
    {"gi_suspended", native_generator_get_suspended, nullptr, nullptr, nullptr},
    {"gi_code", native_generator_get_code, nullptr, nullptr, nullptr},
    {"gi_frame", native_generator_get_none, nullptr, nullptr, nullptr},
    {"gi_yieldfrom", native_generator_get_none, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef native_generator_members[] = {
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(NativeGenerator, weakreflist), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot native_generator_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(native_generator_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(native_generator_repr)},
    {Py_tp_traverse, reinterpret_cast<void*>(native_generator_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(native_generator_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(native_generator_iternext)},
    {Py_tp_methods, native_generator_methods},
    {Py_tp_getset, native_generator_getset},
    {Py_tp_members, native_generator_members},
    {0, nullptr},
};

PyType_Spec native_generator_spec = {
    .name = "quarnel.native_generator",
    .basicsize = sizeof(NativeGenerator),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
             Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = native_generator_slots,
};

}  // namespace

py::object SnapshotGenerator::resume() {
    if (!items_) {
        items_ = snapshot_(subject_);
        subject_ = py::object();
    }
    if (next_ >= PyTuple_GET_SIZE(items_.ptr())) return py::object();
    return py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(items_.ptr(), next_++));
}

int SnapshotGenerator::traverse(visitproc visit, void* arg) {
    Py_VISIT(subject_.ptr());
    Py_VISIT(items_.ptr());
    return 0;
}

PyObject* create_generator_type(PyObject* module) {
    PyObject* type = PyType_FromModuleAndSpec(module, &native_generator_spec, nullptr);
    if (type == nullptr) throw_current();
    return type;
}

py::object new_generator(const RuntimeState& state, std::unique_ptr<GeneratorBody> body, py::handle name,
                         py::handle qualname, py::handle code) {
    auto* type = reinterpret_cast<PyTypeObject*>(state.generator_type);
    NativeGenerator* generator = PyObject_GC_New(NativeGenerator, type);
    if (generator == nullptr) throw_current();
    generator->body = body.release();
    generator->name = Py_NewRef(name.ptr());
    generator->qualname = Py_NewRef(qualname.ptr());
    generator->code = Py_NewRef(code.ptr());
    generator->weakreflist = nullptr;
    generator->started = false;
    generator->running = false;
    PyObject_GC_Track(generator);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(generator));
}

}  // namespace quarnel::runtime
