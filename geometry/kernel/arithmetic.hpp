// Python arithmetic on stored components, done on doubles wherever that gives
// bit for bit what the interpreter gives: between exact floats, and between an
// exact float and a small int (float's own operations convert such an int
// exactly). Everything else is the number protocol on the objects themselves,
// so ints stay ints, numpy scalars stay numpy scalars and every error is the
// operator's own. The build forbids contraction into fused multiply-adds and
// fast-math, so each double operation rounds exactly as float's does.
#pragma once

#include <cmath>

#include "geometry/geometry.hpp"
#include "geometry/kernel/plain_numbers.hpp"

namespace quarnel::geometry {

// Both operands as doubles, when float's own operation would take them:
// one is an exact float and the other an exact float or a small int.
[[gnu::always_inline]] inline bool float_operands(PyObject* a, PyObject* b, double& x, double& y) {
    if (!PyFloat_CheckExact(a) && !PyFloat_CheckExact(b)) return false;
    return exact_double(a, x) && exact_double(b, y);
}

// Operations on objects, each result made at once.
namespace arithmetic {

template <double (*on_doubles)(double, double), PyObject* (*protocol)(PyObject*, PyObject*)>
[[gnu::always_inline]] inline Object binary(Handle a, Handle b) {
    double x, y;
    if (float_operands(a.ptr(), b.ptr(), x, y)) return rt::steal(PyFloat_FromDouble(on_doubles(x, y)));
    return rt::steal(protocol(a.ptr(), b.ptr()));
}

inline double double_add(double x, double y) { return x + y; }
inline double double_subtract(double x, double y) { return x - y; }
inline double double_multiply(double x, double y) { return x * y; }

inline Object add(Handle a, Handle b) { return binary<double_add, PyNumber_Add>(a, b); }
inline Object subtract(Handle a, Handle b) { return binary<double_subtract, PyNumber_Subtract>(a, b); }
inline Object multiply(Handle a, Handle b) { return binary<double_multiply, PyNumber_Multiply>(a, b); }

// a / b; float division by zero raises, so a zero divisor takes the protocol.
inline Object true_divide(Handle a, Handle b) {
    double x, y;
    if (float_operands(a.ptr(), b.ptr(), x, y) && y != 0.0) return rt::steal(PyFloat_FromDouble(x / y));
    return rt::steal(PyNumber_TrueDivide(a.ptr(), b.ptr()));
}

inline Object negative(Handle a) {
    if (PyFloat_CheckExact(a.ptr())) return rt::steal(PyFloat_FromDouble(-PyFloat_AS_DOUBLE(a.ptr())));
    return rt::steal(PyNumber_Negative(a.ptr()));
}

}  // namespace arithmetic

// A sum of terms from the left, kept as a plain double while every term so
// far was a float made on doubles (no float object is made for a partial
// sum), and as an object from the first term that is not.
class Sum {
  public:
    // Adds a float term given as its double.
    void add(double term) {
        if (object_) {
            object_ = arithmetic::add(object_, rt::steal(PyFloat_FromDouble(term)));
        } else {
            value_ = empty_ ? term : value_ + term;
        }
        empty_ = false;
    }
    // Adds a term that is an object.
    void add(Object term) {
        if (empty_) {
            object_ = std::move(term);
        } else {
            object_ = arithmetic::add(object_ ? object_ : rt::steal(PyFloat_FromDouble(value_)), term);
        }
        empty_ = false;
    }
    bool on_doubles() const { return !object_; }
    Object result() const { return object_ ? object_ : rt::steal(PyFloat_FromDouble(value_)); }

  private:
    Object object_;  // null while on doubles
    double value_ = 0.0;
    bool empty_ = true;
};

// value ** 2 as a double, when Python's float power would compute it as the
// C library's pow(|value|, 2.0): value is an exact float whose magnitude
// lies between 1e-150 and 1e150, so that none of the power's own special
// cases (0, 1, infinities, nan) applies and the square neither overflows
// nor underflows. (Not value * value, which can differ in the last bit.)
inline bool float_square(PyObject* value, double& square) {
    if (!PyFloat_CheckExact(value)) return false;
    double magnitude = std::fabs(PyFloat_AS_DOUBLE(value));
    if (!(magnitude >= 1e-150 && magnitude <= 1e150)) return false;
    // volatile: the compiler would otherwise turn pow(m, 2.0) into m * m
    volatile double exponent = 2.0;
    square = std::pow(magnitude, exponent);
    return true;
}

namespace arithmetic {

// value ** 2 with the integer exponent 2.
inline Object square(Handle value) {
    double result;
    if (float_square(value.ptr(), result)) return rt::steal(PyFloat_FromDouble(result));
    Object two = rt::steal(PyLong_FromLong(2));
    return rt::steal(PyNumber_Power(value.ptr(), two.ptr(), Py_None));
}

}  // namespace arithmetic

}  // namespace quarnel::geometry
