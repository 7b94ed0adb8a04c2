// Python statements and operations that native bodies share: `for`, `with`,
// `try`/`finally`, isinstance, item access, truth, raising a class.
#pragma once

#include <type_traits>
#include <utility>

#include "names.hpp"

namespace quarnel::runtime {

// isinstance(object, cls)
inline bool is_instance(Handle object, Handle cls) {
    return check(PyObject_IsInstance(object.ptr(), cls.ptr())) != 0;
}

// `if value:`
inline bool is_true(Handle value) { return check(PyObject_IsTrue(value.ptr())) != 0; }

// object[key], object[key] = value, del object[key]
inline Object get_item(Handle object, Handle key) { return steal(PyObject_GetItem(object.ptr(), key.ptr())); }
inline Object get_item(Handle object, Py_ssize_t index) {
    Object key = steal(PyLong_FromSsize_t(index));
    return get_item(object, key);
}
inline void set_item(Handle object, Handle key, Handle value) {
    check(PyObject_SetItem(object.ptr(), key.ptr(), value.ptr()));
}
inline void delete_item(Handle object, Handle key) { check(PyObject_DelItem(object.ptr(), key.ptr())); }

// `key in container`
inline bool contains(Handle container, Handle key) {
    return check(PySequence_Contains(container.ptr(), key.ptr())) != 0;
}

// A binary operator of the number protocol (PyNumber_Add, ...) on two objects.
inline Object binary(PyObject* (*operation)(PyObject*, PyObject*), Handle a, Handle b) {
    return steal(operation(a.ptr(), b.ptr()));
}

// A long native loop answers Ctrl-C as the interpreter's own loops do: each
// step counts, and every `interval` steps the signal handlers run; one that
// raises (KeyboardInterrupt) ends the loop with its exception.
class SignalCheck {
  public:
    explicit SignalCheck(unsigned interval = 4096) : interval_(interval) {}
    void step() {
        if (++count_ < interval_) return;
        count_ = 0;
        if (PyErr_CheckSignals() < 0) throw_current();
    }

  private:
    unsigned interval_;
    unsigned count_ = 0;
};

// iter(iterable)
inline Object iterate(Handle iterable) { return steal(PyObject_GetIter(iterable.ptr())); }

// next(iterator), or a null Object when the iterator is exhausted.
inline Object next_item(Handle iterator) {
    PyObject* item = PyIter_Next(iterator.ptr());  // strong or null
    if (item == nullptr && PyErr_Occurred()) throw_current();
    return adopt(item);
}

// for item in iterable: body(item)
//
// The loop holds each item for its step. `body` takes the item (as a Handle,
// or as an Object it may keep) and returns nothing, or a bool: false leaves
// the loop (`break`). A long loop answers Ctrl-C (SignalCheck).
template <class Body>
void for_each(Handle iterable, Body&& body) {
    Object iterator = iterate(iterable);
    SignalCheck signals;
    while (Object item = next_item(iterator)) {
        signals.step();
        if constexpr (std::is_same_v<decltype(body(std::move(item))), bool>) {
            if (!body(std::move(item))) return;
        } else {
            body(std::move(item));
        }
    }
}

// `raise cls`: an instance made by calling the class without arguments.
[[noreturn, gnu::cold]] void raise_class(PyObject* cls);

// The exception being raised, taken out of the error indicator (a C++
// exception in flight is turned into its Python form first).
Object take_raised_exception();
// Raises `exception` again, keeping its traceback (a bare `raise`).
[[noreturn]] void reraise(Object exception);

// Runs `handler` while `exception` is the exception being handled, as inside
// an `except` or `finally` block: sys.exception() returns it, and an
// exception raised by the handler gets it as __context__ from the
// interpreter itself.
template <class Handler>
auto while_handling(Handle exception, Handler&& handler) {
    PyObject* previous = PyErr_GetHandledException();  // strong or null
    PyErr_SetHandledException(exception.ptr());
    struct Restore {
        PyObject* previous;
        ~Restore() {
            PyErr_SetHandledException(previous);
            Py_XDECREF(previous);
        }
    } restore{previous};
    return handler();
}

// The special-method lookup of the `with` statement: type(manager).name,
// bound to manager; TypeError when the type lacks it.
Object context_manager_method(Handle manager, const Name& name);

// with manager as value: body(value)
//
// Exactly the statement's steps: __exit__ and then __enter__ are looked up on
// the type (TypeError naming the missing one), __enter__ is called; if the body
// raises, __exit__(type, exception, traceback) runs while that exception is
// being handled, and a false result re-raises it; otherwise __exit__(None,
// None, None) runs. Returns false when __exit__ suppressed an exception.
template <class Body>
bool with_statement(Handle manager, Body&& body) {
    Object exit = context_manager_method(manager, names::exit);
    Object enter = context_manager_method(manager, names::enter);
    Object value = call(enter);
    try {
        body(Handle(value));
    } catch (...) {
        Object exception = take_raised_exception();
        Object type = borrow(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())));
        PyObject* traceback = PyException_GetTraceback(exception.ptr());  // strong or null
        Object trace = traceback ? adopt(traceback) : none();
        bool suppress =
            while_handling(exception, [&] { return is_true(call(exit, type, exception, trace)); });
        if (!suppress) reraise(std::move(exception));
        return false;
    }
    call(exit, none(), none(), none());
    return true;
}

// try: body()  finally: final()
//
// When the body raises, `final` runs while that exception is being handled
// and the exception is raised again after it; an exception raised by `final`
// replaces it (with it as __context__).
template <class Body, class Final>
void try_finally(Body&& body, Final&& final) {
    try {
        body();
    } catch (...) {
        Object exception = take_raised_exception();
        while_handling(exception, [&] { final(); });
        reraise(std::move(exception));
    }
    final();
}

}  // namespace quarnel::runtime
