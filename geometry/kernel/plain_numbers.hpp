// Which Python numbers a fast path reads as doubles.
//
// A number is plain when the object path's own operations on it give what
// the numeric code computes on its double:
//   - an exact float: float's arithmetic is double arithmetic;
//   - a compact int (one digit, so below 2**30 in magnitude): float's
//     operations, math's functions and numpy convert it to a double exactly;
//   - numpy's float64 scalar, where a caller accepts it: its arithmetic is
//     double arithmetic too (float subclasses and other numpy types are not
//     plain).
// A range narrows that for one use; each range says why it is what it is.
#pragma once

#include <cmath>
#include <limits>

#include "geometry/kernel/numpy_values.hpp"

namespace quarnel::geometry {

struct NumberRange {
    // Floats other than zero are plain only within these magnitudes
    // (inclusive); a bounded range refuses infinities and nan.
    bool bounded = false;
    double smallest = 0.0;
    double largest = std::numeric_limits<double>::infinity();
    // Compact ints beyond +-int_limit are not plain.
    long long int_limit = std::numeric_limits<long long>::max();
    // numpy's float64 scalars are plain as well.
    bool float64_scalars = false;
};

namespace ranges {
// Any exact float (inf and nan included) or compact int: what float's own
// operations take exactly.
inline constexpr NumberRange exact{};
// The same, and numpy's float64 scalars: what the line functions turn into
// these doubles at every use.
inline constexpr NumberRange exact_or_float64{.float64_scalars = true};
// Polygon ring coordinates: floats far from overflow and underflow, so that
// squares, slopes and crossings of the ring code stay normal numbers, and
// ints small enough that sums and products of two differences stay exact.
inline constexpr NumberRange ring_coordinate{
    .bounded = true, .smallest = 1e-40, .largest = 1e40, .int_limit = 1 << 24};
// Polyline coordinates: finite and far beyond any drawing, so that the
// pruning margins stay meaningful and no line function overflows.
inline constexpr NumberRange polyline_coordinate{.bounded = true, .largest = 1e50, .float64_scalars = true};
}  // namespace ranges

// The value of `object` when it is a plain number within `range`.
[[gnu::always_inline]] inline bool plain_number(PyObject* object, const NumberRange& range, double& value) {
    if (PyFloat_CheckExact(object) || (range.float64_scalars && numpy::is_float64_scalar(object))) {
        value = PyFloat_CheckExact(object) ? PyFloat_AS_DOUBLE(object) : numpy::float64_value(object);
        if (!range.bounded) return true;
        double magnitude = std::fabs(value);
        return value == 0.0 || (magnitude >= range.smallest && magnitude <= range.largest);
    }
    if (PyLong_CheckExact(object) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(object))) {
        Py_ssize_t number = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(object));
        if (number < -range.int_limit || number > range.int_limit) return false;
        value = static_cast<double>(number);
        return true;
    }
    return false;
}

// An exact float or a compact int, which float's operations and math's
// functions take exactly; false for any other object.
[[gnu::always_inline]] inline bool exact_double(PyObject* object, double& value) {
    return plain_number(object, ranges::exact, value);
}

}  // namespace quarnel::geometry
