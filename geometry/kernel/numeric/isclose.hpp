// math.isclose on doubles, as CPython computes it, for the numeric code that run
// on plain data. Python-free.
#pragma once

#include <cmath>

namespace quarnel::geometry::numeric {

// The package tolerances, as read from ISCLOSE_RTOL and ISCLOSE_ATOL.
struct Tolerances {
    double relative, absolute;
};

// The default relative tolerance of math.isclose, which stays in force where
// only abs_tol is passed.
inline constexpr double default_relative_tolerance = 1e-9;

// math.isclose(a, b, rel_tol=relative, abs_tol=absolute): equal values (equal
// infinities too) are close; otherwise an infinity is close to nothing and
// nan to nothing; otherwise |a - b| against the two relative bounds and the
// absolute one, in that order. Tolerances must be >= 0 (callers refuse
// others, as math.isclose raises for them).
inline bool isclose(double a, double b, double relative, double absolute) {
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    double difference = std::fabs(b - a);
    return std::islessequal(difference, std::fabs(relative * b))     // close relative to b
           || std::islessequal(difference, std::fabs(relative * a))  // close relative to a
           || std::islessequal(difference, absolute);                // close in absolute terms
}

// isclose with both package tolerances.
inline bool isclose(double a, double b, const Tolerances& tolerances) {
    return isclose(a, b, tolerances.relative, tolerances.absolute);
}

// isclose with abs_tol=ISCLOSE_ATOL alone.
inline bool isclose_absolute(double a, double b, const Tolerances& tolerances) {
    return isclose(a, b, default_relative_tolerance, tolerances.absolute);
}

}  // namespace quarnel::geometry::numeric
