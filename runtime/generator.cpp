/*
 * Implements Python's generator protocol over a C++ body that runs one step at a time. next(),
 * send() and a throw() into a suspended generator meet in run_step, which marks the generator as
 * running, turns a C++ exception into a Python error and frees the body once it ends. close() and
 * finalization call the body's closing() instead and then free it. The body pointer and the
 * started and running flags together form the state that these paths test first. Python code can
 * run inside a step, a destructor or an exception's constructor, so the order of the state changes
 * matters.
 */
#include "generator.hpp"

#include <frameobject.h>

#include "operations.hpp"

namespace quarnel::runtime {

// The exception leaves as a C++ throw, which run_step catches, so a body without its own handler
// ends at the throw.
Step GeneratorBody::thrown(Handle exception) { reraise(borrow(exception)); }

namespace {

// The state is read from three fields. A body with started false is newly made; a body with
// started true is suspended, or executing while running is true; a null body is finished, whatever
// started says.
struct NativeGenerator {
    PyObject_HEAD GeneratorBody* body;  // owned; null once finished or closed
    PyObject* name;                     // strong
    PyObject* qualname;                 // strong
    PyObject* code;                     // strong
    PyObject* globals;                  // strong: the defining module's dict
    PyObject* frame;                    // strong or null: the gi_frame stand-in, made when first asked for
    PyObject* weakreflist;              // weak references
    bool started;
    bool running;
};

NativeGenerator* as_generator(PyObject* object) { return reinterpret_cast<NativeGenerator*>(object); }

// Detaches the body before freeing it: whatever its destructor runs (a
// __del__ that advances this very generator, say) finds the generator
// finished, never a half-destroyed body.
void finish(NativeGenerator* generator) noexcept {
    // Works on a generator that is already finished too, since deleting a null body does nothing.
    // Callers can therefore finish without testing first.
    GeneratorBody* body = generator->body;
    generator->body = nullptr;
    Py_CLEAR(generator->frame);
    delete body;
}

// Returns null so that a caller can report the error and leave in one statement.
[[gnu::cold]] PyObject* already_executing() noexcept {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
}

// A StopIteration raised inside the body must not pass for the end of the
// iteration: it becomes RuntimeError, chained to it.
void replace_stop_iteration() noexcept {
    // Expects a Python error to be set already, and leaves an error other than StopIteration as it
    // is.
    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return;
    PyObject* stop = PyErr_GetRaisedException();                                             // strong
    PyObject* message = PyUnicode_FromString("generator raised StopIteration");              // strong or null
    PyObject* error = message ? PyObject_CallOneArg(PyExc_RuntimeError, message) : nullptr;  // strong or null
    Py_XDECREF(message);
    // If the replacement cannot be built, the error from that failure stays set and the
    // StopIteration is dropped.
    if (error == nullptr) {
        Py_DECREF(stop);
        return;
    }
    // Setting the cause steals a reference just as setting the context does, so the cause gets a
    // new one and the context takes the original.
    PyException_SetCause(error, Py_NewRef(stop));
    PyException_SetContext(error, stop);  // steals stop
    PyErr_SetRaisedException(error);
}

// The end of the body with `result`: what StopIteration carries. For
// tp_iternext a None result leaves no exception set.
PyObject* finished_with(Object result, bool for_iternext) noexcept {
    // A null return with no error set is how tp_iternext says that the iteration is over, which
    // saves making an exception for each plain loop. A body that returns 5 still raises
    // StopIteration(5), so that the value is not lost.
    if (for_iternext && result.is_none()) return nullptr;
    PyObject* value = result.ptr();
    // StopIteration(value) with the value as its only argument, even when
    // the value is a tuple or an exception.
    PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, value);
    if (stop != nullptr) PyErr_SetRaisedException(stop);
    return nullptr;
}

// Runs one step of the body (`step` calls it): the value to yield (new
// reference), or null with StopIteration or the body's error set, or null
// with nothing set at the end of an iteration (tp_iternext convention).
template <class Run>
PyObject* run_step(NativeGenerator* generator, bool for_iternext, Run&& step) noexcept {
    // Both flags are set before the body runs. Python code called from the step may come back to
    // this generator, and it must then be refused instead of entering the body a second time.
    generator->started = true;
    generator->running = true;
    Step result;
    bool failed = false;
    // The callers are C entry points of the interpreter and are noexcept, so an escaping C++
    // exception would terminate the process.
    try {
        result = step(generator->body);
    } catch (...) {
        set_python_error_from_current_exception();
        failed = true;
    }
    // Cleared before finish(), whose destructor calls may run Python code that looks at this
    // generator: it then sees a finished one, not a running one.
    generator->running = false;
    if (failed) {
        replace_stop_iteration();
        finish(generator);
        return nullptr;
    }
    // The caller takes over the reference to the yielded value. The body stays in place for the
    // next step.
    if (!result.finished) return result.value.release();
    finish(generator);
    return finished_with(std::move(result.value), for_iternext);
}

PyObject* advance(NativeGenerator* generator, PyObject* sent, bool for_iternext) noexcept {
    // The running test comes first, so a re-entrant call gets ValueError. A finished generator
    // keeps reporting its end: next() by a bare null, send() by a StopIteration without a value.
    if (generator->running) return already_executing();
    if (generator->body == nullptr) {
        if (!for_iternext) PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    return run_step(generator, for_iternext, [&](GeneratorBody* body) { return body->resume(sent); });
}

PyObject* native_generator_iternext(PyObject* self) noexcept {
    return advance(as_generator(self), Py_None, true);
}

PyObject* native_generator_send(PyObject* self, PyObject* value) noexcept {
    NativeGenerator* generator = as_generator(self);
    // No yield is waiting for a value before the first step, so only None is accepted. A finished
    // or running generator is let through to advance(), which reports StopIteration or ValueError
    // instead of this TypeError.
    if (!generator->started && value != Py_None && generator->body != nullptr && !generator->running) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    return advance(generator, value, false);
}

// The exception that gen.throw(type[, value[, traceback]]) raises, made as
// the interpreter makes it: an instance is used as it is; a class is called
// with the value (its items when a tuple), unless the value already is an
// instance of that class.
PyObject* exception_to_throw(PyObject* const* args, Py_ssize_t nargs) noexcept {
    PyObject* type = args[0];
    PyObject* value = nargs > 1 ? args[1] : Py_None;
    PyObject* traceback = nargs > 2 ? args[2] : Py_None;
    if (traceback != Py_None && !PyTraceBack_Check(traceback)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    PyObject* exception = nullptr;  // strong
    // For example, throw(ValueError, (1, 2)) makes ValueError(1, 2), throw(ValueError, "x") makes
    // ValueError("x"), and throw(ValueError, e) uses e itself when e is a ValueError.
    if (PyExceptionClass_Check(type)) {
        if (PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(type))) {
            exception = Py_NewRef(value);
        } else if (value == Py_None) {
            exception = PyObject_CallNoArgs(type);
        } else if (PyTuple_Check(value)) {
            exception = PyObject_Call(type, value, nullptr);
        } else {
            exception = PyObject_CallOneArg(type, value);
        }
        if (exception == nullptr) return nullptr;
        // A class may return something else from its __new__, so the result is checked before it
        // is used as an exception.
        if (!PyExceptionInstance_Check(exception)) {
            PyErr_Format(PyExc_TypeError,
                         "calling %R should have returned an instance of BaseException, not %s", type,
                         Py_TYPE(exception)->tp_name);
            Py_DECREF(exception);
            return nullptr;
        }
    } else if (PyExceptionInstance_Check(type)) {
        if (value != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        exception = Py_NewRef(type);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    // Without a traceback argument, or with None, the exception keeps the traceback it already
    // has.
    if (traceback != Py_None && PyException_SetTraceback(exception, traceback) < 0) {
        Py_DECREF(exception);
        return nullptr;
    }
    return exception;
}

PyObject* native_generator_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs < 1) {
        PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", nargs);
        return nullptr;
    }
    if (nargs > 3) {
        PyErr_Format(PyExc_TypeError, "throw expected at most 3 arguments, got %zd", nargs);
        return nullptr;
    }
    // The warning is raised before the generator is touched. When a warning filter turns it into
    // an error, the generator can still be advanced afterwards.
    if (nargs > 1 && PyErr_WarnEx(PyExc_DeprecationWarning,
                                  "the (type, exc, tb) signature of throw() is deprecated, "
                                  "use the single-arg signature instead.",
                                  1) < 0) {
        return nullptr;
    }
    NativeGenerator* generator = as_generator(self);
    // Making the exception can run Python code that advances or closes this very generator, so its
    // state is tested only after this call.
    PyObject* exception = exception_to_throw(args, nargs);  // strong
    if (exception == nullptr) return nullptr;
    if (generator->running) {
        Py_DECREF(exception);
        return already_executing();
    }
    if (generator->body == nullptr || !generator->started) {
        // Thrown before the first step, or after the last: raised at once,
        // and the generator is over.
        finish(generator);
        PyErr_SetRaisedException(exception);
        return nullptr;
    }
    // Owns the exception until run_step has returned, as the body receives it only as a handle.
    Object held = adopt(exception);
    // Passing false for for_iternext means that a body which catches the exception and then
    // returns reports StopIteration, even when its result is None.
    return run_step(generator, false, [&](GeneratorBody* body) { return body->thrown(held); });
}

// Runs the body's `finally` if it is suspended, then ends the generator.
int close_generator(NativeGenerator* generator) noexcept {
    if (generator->body == nullptr) return 0;
    // A body that has not begun has not entered any `finally`, so it is freed without calling
    // closing().
    if (!generator->started) {
        finish(generator);
        return 0;
    }
    // While closing() runs, a next(), send(), throw() or close() on this generator gets ValueError
    // instead of re-entering the body.
    generator->running = true;
    int status = guard(
        [&] {
            generator->body->closing();
            return 0;
        },
        -1);
    generator->running = false;
    // The body is freed whether or not closing() failed, so a second close() finds nothing to do
    // and returns None.
    finish(generator);
    return status;
}

PyObject* native_generator_close(PyObject* self, PyObject*) noexcept {
    NativeGenerator* generator = as_generator(self);
    if (generator->running) return already_executing();
    if (close_generator(generator) < 0) return nullptr;
    Py_RETURN_NONE;
}

// A generator dropped while suspended is closed first, as the interpreter's are.
void native_generator_finalize(PyObject* self) noexcept {
    NativeGenerator* generator = as_generator(self);
    if (generator->body == nullptr || !generator->started || generator->running) return;
    // Finalization can happen while another exception is on its way. It is put aside so that
    // closing() starts without an error set, and put back at the end.
    PyObject* pending = PyErr_GetRaisedException();  // strong or null
    // A finalizer has no caller to raise to, so the error is only reported.
    if (close_generator(generator) < 0) PyErr_WriteUnraisable(self);
    PyErr_SetRaisedException(pending);
}

PyObject* native_generator_repr(PyObject* self) noexcept {
    return PyUnicode_FromFormat("<generator object %U at %p>", as_generator(self)->qualname, self);
}

int native_generator_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    NativeGenerator* generator = as_generator(self);
    // An instance of a heap type owns a reference to its type, which the collector has to be told
    // about.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(generator->name);
    Py_VISIT(generator->qualname);
    Py_VISIT(generator->code);
    Py_VISIT(generator->globals);
    Py_VISIT(generator->frame);
    if (generator->body != nullptr) {
        // The body reports the objects it holds, so that a cycle running through them can be
        // found. A nonzero status from a visit stops the traversal and is passed on.
        if (int status = generator->body->traverse(visit, arg)) return status;
    }
    return 0;
}

int native_generator_clear(PyObject* self) noexcept {
    NativeGenerator* generator = as_generator(self);
    // A running body is still in use further up the stack and must not be freed here.
    if (!generator->running) finish(generator);
    // With the globals gone, gi_frame gives None. The code object is kept, because gi_code takes a
    // reference to it without a null test.
    Py_CLEAR(generator->globals);
    Py_CLEAR(generator->frame);
    // Never left null: repr and the getters read them.
    PyObject* empty = PyUnicode_FromString("");
    if (empty == nullptr) return -1;
    Py_SETREF(generator->name, Py_NewRef(empty));
    // The name took an extra reference to the string; the qualified name takes over the one it was
    // created with.
    Py_SETREF(generator->qualname, empty);
    return 0;
}

void native_generator_dealloc(PyObject* self) noexcept {
    NativeGenerator* generator = as_generator(self);
    // Read now because the object's memory is gone by the time the type's reference is released.
    PyTypeObject* type = Py_TYPE(self);
    // Only a suspended body has a `finally` to run; the finalizer closes it.
    if (generator->body != nullptr && generator->started && PyObject_CallFinalizerFromDealloc(self) < 0) {
        return;  // resurrected
    }
    // Untracked before any field is released, so the collector cannot traverse a half-emptied
    // object. The finalizer runs before this, while the object is still whole.
    PyObject_GC_UnTrack(self);
    if (generator->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    // Frees a body that was never started. After the finalizer has closed a suspended one, there
    // is nothing left to delete.
    finish(generator);
    Py_CLEAR(generator->name);
    Py_CLEAR(generator->qualname);
    Py_CLEAR(generator->code);
    Py_CLEAR(generator->globals);
    PyObject_GC_Del(self);
    // Gives back the reference to the heap type that the instance took when it was allocated.
    Py_DECREF(type);
}

int set_text(PyObject*& field, PyObject* value, const char* message) noexcept {
    // A null value means `del`, as in `del gen.__name__`. Refusing it keeps the field non-null,
    // which the getters and repr rely on.
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    Py_SETREF(field, Py_NewRef(value));
    return 0;
}

PyObject* native_generator_get_name(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->name);
}
int native_generator_set_name(PyObject* self, PyObject* value, void*) noexcept {
    return set_text(as_generator(self)->name, value, "__name__ must be set to a string object");
}
PyObject* native_generator_get_qualname(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->qualname);
}
int native_generator_set_qualname(PyObject* self, PyObject* value, void*) noexcept {
    return set_text(as_generator(self)->qualname, value, "__qualname__ must be set to a string object");
}

PyObject* native_generator_get_running(PyObject* self, void*) noexcept {
    return PyBool_FromLong(as_generator(self)->running);
}

PyObject* native_generator_get_suspended(PyObject* self, void*) noexcept {
    NativeGenerator* generator = as_generator(self);
    // False before the first step as well as during a step and after the end.
    return PyBool_FromLong(generator->started && !generator->running && generator->body != nullptr);
}

PyObject* native_generator_get_code(PyObject* self, void*) noexcept {
    return Py_NewRef(as_generator(self)->code);
}

// A frame object of the generator's code while it can still run, None once
// it has finished: what inspect.getgeneratorstate tells the states by.
PyObject* native_generator_get_frame(PyObject* self, void*) noexcept {
    NativeGenerator* generator = as_generator(self);
    // PyFrame_New needs a globals dict, so a generator whose globals the collector has cleared is
    // answered like a finished one.
    if (generator->body == nullptr || generator->globals == nullptr) Py_RETURN_NONE;
    if (generator->frame == nullptr) {
        PyFrameObject* frame =
            PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(generator->code),
                        generator->globals, nullptr);
        if (frame == nullptr) return nullptr;
        // Kept so that repeated reads give the same frame object, until finish() drops it. After a
        // failure the field is still null and the next read tries again.
        generator->frame = reinterpret_cast<PyObject*>(frame);
    }
    return Py_NewRef(generator->frame);
}

// Stays None even while a body is drawing its values from another iterator.
PyObject* native_generator_get_none(PyObject*, void*) noexcept { Py_RETURN_NONE; }

// The throw function takes an argument array and a count, as METH_FASTCALL requires, so its
// pointer has to be cast to the table's type. The flag must keep matching the real signature.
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
    {"gi_frame", native_generator_get_frame, nullptr, nullptr, nullptr},
    {"gi_yieldfrom", native_generator_get_none, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Tells the type where each instance keeps its list of weak references; without this entry the
// instances could not be weakly referenced.
PyMemberDef native_generator_members[] = {
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(NativeGenerator, weakreflist), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot native_generator_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(native_generator_dealloc)},
    {Py_tp_finalize, reinterpret_cast<void*>(native_generator_finalize)},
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

// Instances come only from new_generator(), which fills in every field; calling the type from
// Python is refused. Py_TPFLAGS_HAVE_GC requires the traverse slot and allocation through the GC
// functions.
PyType_Spec native_generator_spec = {
    .name = "quarnel.native_generator",
    .basicsize = sizeof(NativeGenerator),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
             Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = native_generator_slots,
};

}  // namespace

// With a three-item tuple, the first three steps yield items 0, 1 and 2, and the fourth finds
// next_ at 3 and finishes with None. An empty tuple finishes on the first step. The sent value is
// ignored.
Step SnapshotGenerator::resume(Handle) {
    if (!items_) {
        // Runs on the first step, not when the generator is made, so the snapshot shows the
        // subject as it is then. The result must be a tuple, because the size and item macros
        // below do not check.
        items_ = snapshot_(subject_);
        subject_ = Object();
    }
    if (next_ >= PyTuple_GET_SIZE(items_.ptr())) return Step::finish();
    return Step::yield(borrow(PyTuple_GET_ITEM(items_.ptr(), next_++)));
}

// Either field can be null, depending on whether the first step has run; Py_VISIT skips null.
int SnapshotGenerator::traverse(visitproc visit, void* arg) {
    Py_VISIT(subject_.ptr());
    Py_VISIT(items_.ptr());
    return 0;
}

// The caller receives a strong reference to the type.
PyObject* create_generator_type(PyObject* module) {
    PyObject* type = PyType_FromModuleAndSpec(module, &native_generator_spec, nullptr);
    if (type == nullptr) throw_current();
    return type;
}

Object new_generator(const RuntimeState& state, std::unique_ptr<GeneratorBody> body, Handle name,
                     Handle qualname, Handle code, Handle globals) {
    auto* type = reinterpret_cast<PyTypeObject*>(state.generator_type);
    // The memory of the new object's own fields is not zeroed, so each one has to be assigned
    // below before anything reads it.
    NativeGenerator* generator = PyObject_GC_New(NativeGenerator, type);
    if (generator == nullptr) throw_current();
    // Ownership passes from the unique_ptr only once the allocation has succeeded; until then a
    // failure frees the body on the way out.
    generator->body = body.release();
    generator->name = Py_NewRef(name.ptr());
    generator->qualname = Py_NewRef(qualname.ptr());
    generator->code = Py_NewRef(code.ptr());
    // Only the globals may be null. The code must be a real code object, since gi_frame casts it
    // without a check.
    generator->globals = Py_XNewRef(globals.ptr());
    generator->frame = nullptr;
    generator->weakreflist = nullptr;
    generator->started = false;
    generator->running = false;
    // Tracked last, because from here on a collection may traverse the object and read its fields.
    PyObject_GC_Track(generator);
    return adopt(reinterpret_cast<PyObject*>(generator));
}

}  // namespace quarnel::runtime
