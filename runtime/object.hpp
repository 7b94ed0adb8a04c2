// References to Python objects, and the C++ exception that carries a raised
// Python exception to the boundary where control returns to the interpreter.
//
// Handle is borrowed: it neither owns nor releases, and is valid for as long
// as whoever lent it keeps the object alive. Object is strong: it owns one
// reference and drops it when it goes. Object is a Handle, so a strong
// reference passes wherever a borrowed one is taken.
//
// Everything here runs with the GIL held: nothing takes it, nothing keeps
// global state, and a carried exception is the interpreter's own object.
#pragma once

#include <Python.h>

#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace quarnel::runtime {

class Handle {
  public:
    constexpr Handle() noexcept = default;
    constexpr Handle(PyObject* object) noexcept : object_(object) {}

    PyObject* ptr() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Identity, as `is` compares.
    bool is(Handle other) const noexcept { return object_ == other.object_; }
    bool is_none() const noexcept { return object_ == Py_None; }

  protected:
    PyObject* object_ = nullptr;  // borrowed here; strong in Object
};

class Object : public Handle {
  public:
    Object() noexcept = default;
    Object(const Object& other) noexcept : Handle(Py_XNewRef(other.object_)) {}
    Object(Object&& other) noexcept : Handle(std::exchange(other.object_, nullptr)) {}
    // The old value is dropped after the new one is in place (Py_SETREF's
    // order): its deallocation may run code that reads this reference.
    Object& operator=(const Object& other) noexcept {
        Object copy(other);
        swap(copy);
        return *this;
    }
    Object& operator=(Object&& other) noexcept {
        Object moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~Object() { Py_XDECREF(object_); }

    // Gives the reference away (to a C API call that steals it, say).
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    void swap(Object& other) noexcept { std::swap(object_, other.object_); }

    // Takes over a strong reference, which may be null.
    static Object adopt(PyObject* object) noexcept {
        Object result;
        result.object_ = object;
        return result;
    }
};

// Takes over a strong reference, which may be null.
inline Object adopt(PyObject* object) noexcept { return Object::adopt(object); }
// A new strong reference to a borrowed object (null stays null).
inline Object borrow(Handle object) noexcept { return Object::adopt(Py_XNewRef(object.ptr())); }
inline Object borrow(PyTypeObject* type) noexcept { return borrow(reinterpret_cast<PyObject*>(type)); }

// The Python exception being raised, taken out of the interpreter's error
// indicator when thrown and put back at the boundary (restore). Copies share
// the one exception object.
class Error {
  public:
    // Takes the raised exception (a SystemError when none is set, as the
    // interpreter reports an error return without one).
    Error() noexcept;
    Error(const Error& other) noexcept : exception_(Py_XNewRef(other.exception_)) {}
    Error(Error&& other) noexcept : exception_(std::exchange(other.exception_, nullptr)) {}
    Error& operator=(const Error&) = delete;
    ~Error() { Py_XDECREF(exception_); }

    // isinstance(exception, type), by the interpreter's exception matching.
    bool matches(PyObject* type) const noexcept {
        return exception_ != nullptr && PyErr_GivenExceptionMatches(exception_, type);
    }
    // borrowed; owner is this Error
    Handle exception() const noexcept { return exception_; }
    // Makes the carried exception the raised one again; this Error is then empty.
    void restore() noexcept { PyErr_SetRaisedException(std::exchange(exception_, nullptr)); }

  private:
    PyObject* exception_;  // strong, or null once restored
};

// Throws the Python exception that is already set.
[[noreturn, gnu::cold]] void throw_current();

// A new reference returned by the C API, thrown as the raised exception when null.
inline Object steal(PyObject* object) {
    if (object == nullptr) throw_current();
    return Object::adopt(object);
}

// Checks a C API status code (negative means an exception is set).
inline int check(int status) {
    if (status < 0) throw_current();
    return status;
}

// The constants and small values that native code makes.
inline Object none() noexcept { return borrow(Py_None); }
inline Object not_implemented() noexcept { return borrow(Py_NotImplemented); }
inline Object boolean(bool value) noexcept { return borrow(value ? Py_True : Py_False); }
inline Object integer(long long value) { return steal(PyLong_FromLongLong(value)); }
inline Object floating(double value) { return steal(PyFloat_FromDouble(value)); }
inline Object string(const char* text) { return steal(PyUnicode_FromString(text)); }
inline Object string(std::string_view text) {
    return steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// A new reference to a value given as an object or as a C++ number.
inline Object as_object(Handle value) noexcept { return borrow(value); }
inline Object as_object(const char* text) { return string(text); }
template <std::integral Number>
    requires(!std::same_as<Number, bool>)
Object as_object(Number value) {
    return integer(static_cast<long long>(value));
}
template <std::floating_point Number>
Object as_object(Number value) {
    return floating(static_cast<double>(value));
}

// (items...): objects, or numbers made into ints and floats.
template <class... Items>
Object tuple_of(const Items&... items) {
    Object tuple = steal(PyTuple_New(sizeof...(Items)));
    Py_ssize_t index = 0;
    ((PyTuple_SET_ITEM(tuple.ptr(), index++, as_object(items).release())), ...);
    return tuple;
}

// [items...]: objects, or numbers made into ints and floats.
template <class... Items>
Object list_of(const Items&... items) {
    Object list = steal(PyList_New(sizeof...(Items)));
    Py_ssize_t index = 0;
    ((PyList_SET_ITEM(list.ptr(), index++, as_object(items).release())), ...);
    return list;
}

// The items of a tuple (borrowed; alive while the tuple is, which cannot change them).
inline std::span<PyObject* const> tuple_items(Handle tuple) noexcept {
    return {&PyTuple_GET_ITEM(tuple.ptr(), 0), static_cast<std::size_t>(PyTuple_GET_SIZE(tuple.ptr()))};
}

// A list made here: empty, or of `size` slots for set() to fill, in order,
// before the list is seen by any other code.
class List : public Object {
  public:
    List() : Object(steal(PyList_New(0))) {}
    explicit List(Py_ssize_t size) : Object(steal(PyList_New(size))) {}
    // Takes over a list object made elsewhere (PySequence_List, say).
    explicit List(Object&& list) noexcept : Object(std::move(list)) {}

    // list.append(item)
    void append(Handle item) {
        if (PyList_Append(object_, item.ptr()) < 0) throw_current();
    }
    // Fills slot `index` of a list made with a size (the list takes `item`).
    void set(Py_ssize_t index, Object item) noexcept { PyList_SET_ITEM(object_, index, item.release()); }
    Py_ssize_t size() const noexcept { return PyList_GET_SIZE(object_); }
    bool empty() const noexcept { return size() == 0; }
};

}  // namespace quarnel::runtime
